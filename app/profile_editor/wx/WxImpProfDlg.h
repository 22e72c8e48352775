#pragma once

// The "Import from profile" dialog's window, and the function the monitor-profile sheet runs it
// with.

#include <wx/dialog.h>

#include <memory>

#include "app/profile_editor/ImpProfDlg.h"

class CWxDialogUi;
class CWxReportList;
class IKvGroups;
class IKvProfMan;

class CWxImpProfDlg final : public wxDialog, public IImpProfWindow {
 public:
  CWxImpProfDlg(wxWindow* parent, CProfileManager* profileManager, std::function<std::string()> workFolder);
  ~CWxImpProfDlg() override;

  IReportList* GetList(int id) override;
  std::string ChooseProfileFile(const std::string& folder) override;

  CImpProfDlg& Rules() { return *m_rules; }

 private:
  std::unique_ptr<CWxDialogUi> m_ui;
  std::unique_ptr<CImpProfDlg> m_rules;
  CWxReportList* m_groups = nullptr;
  CWxReportList* m_formats = nullptr;
};

// Runs the import dialog modally over the profile's group model and manager (the profile manager of
// the sheet), starting its file dialog in the "WorkDir" folder. True when it ended with OK, after
// the import; the sheet then rebuilds its group-formats and fold-down pages.
bool RunImportProfileDialog(wxWindow* parent, IKvGroups* groups, IKvProfMan* profileManager);
