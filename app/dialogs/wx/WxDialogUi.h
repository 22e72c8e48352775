#pragma once

// The dialog UI in wx: message boxes of the shell, popup menus at the mouse, the busy cursor.

#include <vector>

#include "app/dialogs/DialogUi.h"

class wxDialog;
class wxWindow;

class CWxDialogUi final : public IDialogUi {
 public:
  // The boxes and menus belong to that window (null: boxes centred on the screen, no menus).
  explicit CWxDialogUi(wxWindow* owner) : m_owner(owner) {}

  EPromptResult MessageBox(const std::wstring& text, EPromptButtons buttons, EPromptIcon icon,
                           bool defaultNo) override;
  void CloseMessageBox() override;
  u32 TrackPopupMenu(const CPopupMenu& menu) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;

 private:
  wxWindow* m_owner;
  // The boxes open now, innermost last: each holds its box while the box is shown.
  std::vector<wxDialog**> m_open;
};
