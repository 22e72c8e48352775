#pragma once

// The "Fold down" page of the monitor-profile sheet: the profile's fold-down matrices in a list, and
// for the selected one its input and output formats and the level of every cross point in a grid
// (one fixed row of output channels, one fixed column of input channels). The page keeps nothing of
// its own: every edit goes into the group model or the monitor set, and it redraws from them.
//
// The page exists with the sheet; its window (wx/WxMonCtrlFoldDown, or a stand-in in tests) comes
// and goes and binds itself with OnInitDialog / OnDestroyWindow. Group events may arrive while it
// has no window. UI thread only.

#include <string>

#include "IKvGrpCallback.h"
#include "app/dialogs/DialogUi.h"
#include "app/dialogs/EditListCtrl.h"
#include "app/dialogs/PageControls.h"
#include "app/profile_editor/MonCtrlPage.h"
#include "shared/Conversions.h"

class IKvGroups;
class IKvParams;
class IKvProfMan;
struct SGroup;

// Control ids of the page.
enum : int {
  IDC_FOLDDOWN_OUTPUT = 1062,
  IDC_FOLDDOWN_INPUT = 1063,
  IDC_FOLDDOWN_LIST = 1087,
  IDC_FOLDDOWN_OUTPUT_LABEL = 1090,
  IDC_FOLDDOWN_INPUT_LABEL = 1091,
  IDC_FOLDDOWN_GRID = 1136,
};

// The page's window as its rules use it.
class IFoldDownWindow {
 public:
  virtual IReportList* GetList() = 0;
  // IDC_FOLDDOWN_INPUT or IDC_FOLDDOWN_OUTPUT.
  virtual IComboBox* GetCombo(int id) = 0;
  virtual IGridCtrl* GetGrid() = 0;

 protected:
  ~IFoldDownWindow() = default;
};

class CMonCtrlFoldDown : public CMonCtrlPage,
                         public IKvGrpCallback,
                         public IEditListParent,
                         public CConversions {
 public:
  // Context-menu ids.
  enum : u32 { ID_ADD_MATRIX = 1, ID_REMOVE_MATRIX = 2, ID_RENAME = 3, ID_PRESET_BASE = 4 };

  CMonCtrlFoldDown(IKvGroups* groups, IKvProfMan* profileManager);
  ~CMonCtrlFoldDown() override;
  CMonCtrlFoldDown(const CMonCtrlFoldDown&) = delete;
  CMonCtrlFoldDown& operator=(const CMonCtrlFoldDown&) = delete;

  std::string Title() const override { return "Fold down"; }

  // The window is made: binds its controls, fills the list and lays it out.
  bool OnInitDialog(IFoldDownWindow* window, IDialogUi* ui);
  // The window is going.
  void OnDestroyWindow();
  bool HasWindow() const { return m_window != nullptr; }

  void FillList();
  void RefreshMatrix();

  // ---- the window's events ----
  // The grid ended a cell edit; the typed text is in the cell.
  void OnCellEditDone(int row, int column);
  // A right click in the list.
  void OnContextMenu();
  // The user chose another entry in a format combo.
  void OnFormatChanged(int comboId);
  void OnSize();
  // A key pressed on the page: true when it was Return or Escape for an open rename (the rename
  // ended and the key is swallowed).
  bool PreTranslateKey(bool isReturn, bool isEscape);

  // ---- IKvGrpCallback ----
  HRESULT OnGroupChanged(unsigned event, int groupId, int element) override;
  HRESULT OnProfileChanged(unsigned flags, unsigned profile) override;

  // ---- IEditListParent (the list) ----
  void OnEditListDone(bool commit, const SEditListResult& result) override;
  void OnEditListClick(const SEditListClick&) override {}
  void OnEditListItemChanged(int controlId, const SListItemChange& change) override;
  void OnEditListDoubleClick(int, int, int) override {}
  void OnEditListRightClick(int controlId, int row, int column) override;

  CEditListCtrl& List() { return m_list; }
  IKvParams* MonitorParams() const { return m_monitorParams; }

 private:
  // The group of the selected list row, or null.
  SGroup* SelectedGroup(int* row = nullptr) const;
  int SelectedRow() const;
  void SizeListColumn();
  // The row of one of an element's parameters in the monitor set; false when it has none.
  bool ElementRow(const SGroup& group, unsigned element, u32 paramId, u32* row) const;

  IKvGroups* m_groups;
  IKvProfMan* m_profileManager;
  IKvParams* m_monitorParams = nullptr;
  IFoldDownWindow* m_window = nullptr;
  IDialogUi* m_ui = nullptr;
  CEditListCtrl m_list;
};
