#pragma once

// The native text field of a CTextEdit in a wx window: a wxTextCtrl over the edit's rectangle in
// the edit's font, colours and alignment. Return, Enter, Escape and Tab go to the edit; losing the
// keyboard focus commits. Closing gives the focus back to the host window. Deleting this object
// hides the control (after its focus event, when deleted inside one) and destroys it later, since
// it may be deleted from inside one of the control's own events.

#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "platform/view/PlatformTextEdit.h"

namespace VSTGUI {

class CTextEdit;

class CWxTextEdit : public IPlatformTextEdit {
 public:
  CWxTextEdit(wxWindow* host, CTextEdit* edit);
  ~CWxTextEdit() override;

  std::string getText() const override;
  void setText(const std::string& text) override;
  void updateSize() override;

  wxTextCtrl* getControl() const { return control.get(); }

 private:
  void onKeyDown(wxKeyEvent& event);
  void onKillFocus(wxFocusEvent& event);

  CTextEdit* edit;
  wxWeakRef<wxTextCtrl> control;
  // Focus events of fields being handled (the fields' objects may go inside them).
  static int focusEvents;
};

}  // namespace VSTGUI
