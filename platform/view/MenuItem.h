#pragma once

// An entry of an option menu: a title, a tag, flags (disabled, checked, separator, title), and
// optionally a picture before the title, with another one for when the entry is the chosen one.

#include <string>

#include "BaseObject.h"
#include "Bitmap.h"
#include "SharedPointer.h"

namespace VSTGUI {

class CMenuItem : public CBaseObject {
 public:
  enum Flags : int32 {
    kNoFlags = 0,
    kDisabled = 1 << 0,
    kTitle = 1 << 1,
    kChecked = 1 << 2,
    kSeparator = 1 << 3
  };

  explicit CMenuItem(UTF8StringPtr title, int32 tag = 0);

  void setTitle(UTF8StringPtr newTitle) { title = newTitle ? newTitle : ""; }
  UTF8StringPtr getTitle() const { return title.c_str(); }
  void setTag(int32 newTag) { tag = newTag; }
  int32 getTag() const { return tag; }
  void setEnabled(bool state) { setFlag(kDisabled, !state); }
  bool isEnabled() const { return !(flags & kDisabled); }
  void setChecked(bool state) { setFlag(kChecked, state); }
  bool isChecked() const { return (flags & kChecked) != 0; }
  void setIsSeparator(bool state) { setFlag(kSeparator, state); }
  bool isSeparator() const { return (flags & kSeparator) != 0; }
  void setIsTitle(bool state) { setFlag(kTitle, state); }
  bool isTitle() const { return (flags & kTitle) != 0; }
  int32 getFlags() const { return flags; }
  void setFlags(int32 newFlags) { flags = newFlags; }
  // The picture shown before the title, and the one shown instead while the entry is checked or
  // the menu's current entry (none: the first picture).
  void setIcon(CBitmap* bitmap) { icon = bitmap; }
  CBitmap* getIcon() const { return icon.get(); }
  void setCheckedIcon(CBitmap* bitmap) { checkedIcon = bitmap; }
  CBitmap* getCheckedIcon() const { return checkedIcon ? checkedIcon.get() : icon.get(); }

 private:
  void setFlag(int32 flag, bool state) { flags = state ? (flags | flag) : (flags & ~flag); }

  std::string title;
  int32 tag;
  int32 flags = kNoFlags;
  SharedPointer<CBitmap> icon;
  SharedPointer<CBitmap> checkedIcon;
};

}  // namespace VSTGUI
