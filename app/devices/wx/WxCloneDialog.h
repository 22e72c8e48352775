#pragma once

// The "Clone Settings" window in wx (310 x 171 dialog units): the target list, the radio pair of
// the source kind with "Open File...", the source list, OK and Cancel. It owns the dialog's rules
// and feeds them its events. ShowCloneDialog is what the main window's "Clone Settings..." command
// runs.

#include <wx/dialog.h>

#include <functional>
#include <memory>

#include "app/devices/CloneDialog.h"

class CWxDialogUi;
class CWxSortedCombo;

class CWxCloneDialog final : public wxDialog, public ICloneWindow {
 public:
  CWxCloneDialog(wxWindow* parent, IKvInvent* inventory, ICloneSetup* setup, std::function<void()> openFile);
  ~CWxCloneDialog() override;

  CloneDialog& Rules() { return *m_rules; }

  // ---- ICloneWindow ----
  ISortedComboBox* GetCombo(int id) override;
  bool IsChecked(int id) override;
  void SetCheck(int id, bool checked) override;
  void EnableControl(int id, bool enable) override;
  void CloseDialog(int result) override;

 private:
  std::unique_ptr<CWxSortedCombo> m_targets, m_sources;
  std::unique_ptr<CWxDialogUi> m_ui;
  std::unique_ptr<CloneDialog> m_rules;
};

// Runs the dialog modally over the program's main window with the setup object's stored units as
// file sources; openFile lets the user read another setting file for cloning.
void ShowCloneDialog(IKvInvent* inventory, CKvSetup* setup, std::function<void()> openFile);
