/*
 * Constructs a menu entry, storing a null title as empty text.
 */
#include "MenuItem.h"

namespace VSTGUI {

CMenuItem::CMenuItem(UTF8StringPtr title, int32 tag) : title(title ? title : ""), tag(tag) {}

}  // namespace VSTGUI
