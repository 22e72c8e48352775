#pragma once

// The "Import from profile" dialog's rules: another profile file is read by the profile manager into
// its import lists, shown in two lists with check boxes (the file's source sets, output sets and
// fold-down matrices; its custom group formats), and on OK the ticked items are copied into the
// current profile, each group with the custom formats it uses and the values of its elements and
// speaker EQ bands. A group whose custom format the profile cannot take is left out with its
// values, and the user is told which groups and formats were not imported.
//
// The window (wx/WxImpProfDlg, or a stand-in in tests) gives it the two lists and the file dialog;
// message boxes and the wait cursor go through IDialogUi. UI thread only.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/dialogs/DialogUi.h"
#include "app/dialogs/EditListCtrl.h"
#include "shared/Conversions.h"

class CProfileManager;
struct GroupFormatDef;

// Control ids of the dialog.
enum : int {
  IDC_IMPORT_OPEN = 1064,
  IDC_IMPORT_GROUPS = 1111,
  IDC_IMPORT_FORMATS = 1112,
};

class IImpProfWindow {
 public:
  // IDC_IMPORT_GROUPS or IDC_IMPORT_FORMATS.
  virtual IReportList* GetList(int id) = 0;
  // The open-file dialog for a profile, starting in folder; the chosen path, or empty on Cancel.
  virtual std::string ChooseProfileFile(const std::string& folder) = 0;

 protected:
  ~IImpProfWindow() = default;
};

class CImpProfDlg final : public IEditListParent, public CConversions {
 public:
  // workFolder gives the folder the file dialog starts in (the "WorkDir" setting).
  CImpProfDlg(CProfileManager* profileManager, IDialogUi* ui, std::function<std::string()> workFolder = {});
  ~CImpProfDlg();
  CImpProfDlg(const CImpProfDlg&) = delete;
  CImpProfDlg& operator=(const CImpProfDlg&) = delete;

  bool OnInitDialog(IImpProfWindow* window);
  void OnDestroy();
  void OnSize() { LayoutColumns(); }

  void OnOpenFile();
  // Reads the file and fills the lists; an error box on failure. Also what OnOpenFile runs.
  void OpenFile(const std::string& path);
  void FillGroupList();
  void FillFormatList();
  void LayoutColumns();
  // OK: the import (save true). Returns true: the dialog may end.
  bool DoDataExchange(bool save);

  CEditListCtrl& GroupList() { return m_groupList; }
  CEditListCtrl& FormatList() { return m_formatList; }
  // The pairs (id in the file, id in the profile) of the last import.
  const std::vector<std::pair<int, int>>& FormatMap() const { return m_formatMap; }
  const std::vector<std::pair<int, int>>& GroupMap() const { return m_groupMap; }

  // ---- IEditListParent ----
  void OnEditListDone(bool, const SEditListResult&) override {}
  void OnEditListClick(const SEditListClick&) override {}
  void OnEditListItemChanged(int, const SListItemChange&) override {}
  void OnEditListDoubleClick(int, int, int) override {}
  void OnEditListRightClick(int, int, int) override {}

 private:
  // The name of a format id: the profile's table below the custom ids, the file's above; "-".
  std::string FormatName(int id) const;
  // The profile's custom format with that name and those codes, or -1.
  int FindSameFormat(const GroupFormatDef& format) const;
  // Maps the file's custom format (every one with that file id not yet dealt with).
  void ImportFormatsOf(int fileId, std::vector<bool>& dealt, std::vector<std::string>& refused);
  // The profile id of a file's custom format id; false when it has none (or the model refused it).
  bool MappedFormat(int fileId, int* id) const;

  CProfileManager* m_profileManager;
  IDialogUi* m_ui;
  std::function<std::string()> m_workFolder;
  IImpProfWindow* m_window = nullptr;
  CEditListCtrl m_groupList;
  CEditListCtrl m_formatList;
  std::vector<std::pair<int, int>> m_formatMap;
  std::vector<std::pair<int, int>> m_groupMap;
};
