#pragma once

// What a dialog asks of the user besides its own controls: message boxes, a popup menu at the
// mouse, and the wait cursor. The wx dialogs use wx/WxDialogUi; tests a recording stand-in that
// answers boxes and picks menu entries as a test tells it. UI thread only.

#include <string>

#include "app/dialogs/PopupMenu.h"
#include "app/inventory/Prompts.h"

class IDialogUi {
 public:
  virtual ~IDialogUi() = default;
  // A message box; with defaultNo a Yes/No box starts on No. The text is shown as it stands.
  virtual EPromptResult MessageBox(const std::wstring& text, EPromptButtons buttons, EPromptIcon icon,
                                   bool defaultNo = false) = 0;
  // Answers the innermost message box this UI has open as its close button would: that
  // MessageBox returns Cancel, or No for a Yes/No box. Called while the box runs the loop (from
  // what the loop runs under it); nothing when no box of this UI is open. A UI whose boxes answer
  // at once never has one open.
  virtual void CloseMessageBox() {}
  // Shows the menu at the mouse and returns the chosen entry's id, or 0 when it was dismissed.
  virtual u32 TrackPopupMenu(const CPopupMenu& menu) = 0;
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
};

// The wait cursor for the life of a scope.
class CWaitCursor {
 public:
  explicit CWaitCursor(IDialogUi& ui) : m_ui(ui) { m_ui.BeginWaitCursor(); }
  ~CWaitCursor() { m_ui.EndWaitCursor(); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 private:
  IDialogUi& m_ui;
};

// "%s\nError code: 0x%08X": the dialogs' failure text where a result code exists.
std::wstring ErrorCodeText(const std::wstring& text, u32 code);
