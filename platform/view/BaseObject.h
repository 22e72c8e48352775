#pragma once

// Reference counting of the framework's objects. Creation gives the creator one reference;
// every holder takes one with remember() and gives it back with forget(); the last forget()
// deletes the object.

#include "ViewTypes.h"

namespace VSTGUI {

class CBaseObject {
 public:
  CBaseObject() = default;
  CBaseObject(const CBaseObject&) = delete;
  CBaseObject& operator=(const CBaseObject&) = delete;
  virtual ~CBaseObject() = default;

  virtual void forget();
  virtual void remember();
  virtual int32 getNbReference() const { return nbReference; }
  // Two hooks for subclasses; both answer "nothing" by default.
  virtual CMessageResult notify(CBaseObject* sender, const char* message);
  virtual CBaseObject* newCopy() const { return nullptr; }

 private:
  int32 nbReference = 1;
};

}  // namespace VSTGUI
