/*
 * Counts references in a plain integer without locking, so holders on several threads must
 * synchronise.
 */
#include "BaseObject.h"

namespace VSTGUI {

void CBaseObject::forget() {
  if (--nbReference == 0) delete this;
}

void CBaseObject::remember() {
  ++nbReference;
}

CMessageResult CBaseObject::notify(CBaseObject*, const char*) {
  return kMessageUnknown;
}

}  // namespace VSTGUI
