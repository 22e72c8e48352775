#pragma once

// A text label the user can edit: taking the focus (a left click, or Tab) opens a native text
// field over it; Return commits and closes it, Escape closes it and keeps the old text, Tab
// commits and moves the focus on, and losing the focus commits. A commit takes the typed text,
// passes it through the string-to-value procedure when one is set (the value, and with it the
// shown text, changes only when the procedure writes one), and reports the change to the listener
// inside a begin/end edit. A field closed without a change and without Return reports nothing.
// setValue shows the value as text (the value-to-string procedure, or the precision).

#include <memory>

#include "PlatformTextEdit.h"
#include "TextLabel.h"

namespace VSTGUI {

using CTextEditStringToValueProc = bool (*)(UTF8StringPtr txt, float& result, void* userData);

class CTextEdit : public CTextLabel {
 public:
  CTextEdit(const CRect& size, CControlListener* listener, int32 tag, UTF8StringPtr txt = nullptr,
            CBitmap* background = nullptr, const int32 style = 0);
  ~CTextEdit() override;

  void setStringToValueProc(CTextEditStringToValueProc proc, void* userData = nullptr);
  CTextEditStringToValueProc getStringToValueProc() const { return stringToValue; }
  void setValue(float value) override;

  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  int32 onKeyDown(VstKeyCode& keyCode) override;
  void takeFocus() override;
  void looseFocus() override;
  bool removed(CViewContainer* parent) override;
  void setViewSize(const CRect& rect, bool invalid = true) override;

  bool isOpen() const { return platformControl != nullptr; }
  IPlatformTextEdit* getPlatformTextEdit() const { return platformControl.get(); }
  bool wasReturnPressed() const { return bWasReturnPressed; }

  // From the native field: it lost its focus (returnPressed: by Return), or saw a key that the
  // edit handles (Return, Enter, Escape, Tab). True when the key was handled.
  void platformLooseFocus(bool returnPressed);
  bool platformOnKeyDown(VstKeyCode& keyCode);

 protected:
  std::unique_ptr<IPlatformTextEdit> platformControl;
  // The field was committed by Return (or by a subclass's Tab).
  bool bWasReturnPressed = false;

 private:
  CTextEditStringToValueProc stringToValue = nullptr;
  void* stringToValueUserData = nullptr;
  bool cancelled = false;
};

}  // namespace VSTGUI
