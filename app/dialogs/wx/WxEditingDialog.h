#pragma once

// The dialogs whose controls edit in place (a field laid over a list's cell, a tree's label or a
// grid's cell): however such a dialog closes (its close button, Alt+F4 or another close by the
// window manager, Escape, Close, a close by the program), every edit still open in it ends with its
// typed text before the window goes, as the field's loss of the keyboard to another control would
// end it. A close by the window manager needs this: the manager takes the keyboard from the whole
// window first, which ends no edit (FieldFocus.h), and the field then hears nothing more before its
// window is gone.

#include <wx/dialog.h>

// A control with an in-place field of its own.
class IWxInPlaceEdit {
 public:
  // Ends the control's open edit with its typed text and reports it to the owner before it
  // returns; nothing when no edit is open.
  virtual void EndInPlaceEdit() = 0;

 protected:
  ~IWxInPlaceEdit() = default;
};

class CWxEditingDialog : public wxDialog {
 public:
  using wxDialog::wxDialog;

  // Hiding ends the open edits first: every close of a dialog hides it (a modal one's end too).
  bool Show(bool show = true) override;

  // Ends the edits open in the window or in a window inside it.
  static void EndInPlaceEdits(wxWindow* window);
};
