#pragma once

// A drop-down choice: a list of entries (with titles and tags), the value being the index of the
// current entry. A left or right press opens the host's popup menu over the control; choosing an
// entry sets the value and reports the change inside a begin/end edit. kCheckStyle marks the
// current entry in the popup; kPopupStyle opens the popup over the control instead of below it.
// The face shows the current entry's title (or the value-to-string procedure's text) over the
// background, or over the click background while the popup is open.

#include <vector>

#include "MenuItem.h"
#include "ParamDisplay.h"

namespace VSTGUI {

class COptionMenu : public CParamDisplay {
 public:
  COptionMenu(const CRect& size, CControlListener* listener, int32 tag, CBitmap* background = nullptr,
              CBitmap* bgWhenClick = nullptr, const int32 style = 0);
  ~COptionMenu() override;

  // Appends (index -1) or inserts an entry; the menu takes a reference. A title of "-" makes a
  // separator. The maximum follows the entry count.
  CMenuItem* addEntry(CMenuItem* item, int32 index = -1);
  CMenuItem* addEntry(UTF8StringPtr title, int32 index = -1, int32 itemFlags = CMenuItem::kNoFlags);
  CMenuItem* addSeparator(int32 index = -1);
  CMenuItem* getEntry(int32 index) const;
  int32 getNbEntries() const { return static_cast<int32>(entries.size()); }
  bool removeEntry(int32 index);
  bool removeAllEntry();
  CMenuItem* getCurrent() const { return getEntry(getCurrentIndex()); }
  int32 getCurrentIndex() const;
  bool setCurrent(int32 index);

  void setValue(float value) override;
  // Opens the popup and waits for the user; true when an entry was chosen.
  virtual bool popup();
  int32 getLastResult() const { return lastResult; }
  bool isInPopup() const { return inPopup; }
  void setBackgroundWhenClick(CBitmap* bitmap);
  CBitmap* getBackgroundWhenClick() const { return bgWhenClick; }

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  int32 onKeyDown(VstKeyCode& keyCode) override;

 protected:
  void setInPopup(bool state);

 private:
  std::vector<CMenuItem*> entries;
  CBitmap* bgWhenClick = nullptr;
  int32 lastResult = -1;
  bool inPopup = false;
};

}  // namespace VSTGUI
