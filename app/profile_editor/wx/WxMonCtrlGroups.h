#pragma once

// The "Groups" page in wx: the unit combo with "Enable monitor" and "Open device list...", the
// group tree on the left, the channel list on the right, and "Remove unused groups" and "Import
// from profile..." below; the page's rules own what they show.

#include <wx/panel.h>

#include <vector>

#include "app/profile_editor/MonCtrlGroups.h"

class CWxColumnTree;
class CWxDialogUi;
class CWxReportList;
class wxChoice;

class CWxMonCtrlGroups final : public wxPanel, public IGroupsPageWindow {
 public:
  CWxMonCtrlGroups(wxWindow* parent, CMonCtrlGroups& page);
  ~CWxMonCtrlGroups() override;

  CWxColumnTree* TreeWindow() const { return m_tree; }

  // ---- IGroupsPageWindow ----
  IColumnTree* GetTree() override;
  IReportList* GetChannelList() override;
  IDialogUi* GetUi() override;
  void ComboReset() override;
  void ComboAdd(const std::string& text, u64 data) override;
  void ComboSetSelection(int index) override;
  int ComboGetSelection() const override;
  int ComboGetCount() const override { return static_cast<int>(m_unitData.size()); }
  u64 ComboGetData(int index) const override;
  void EnableControl(int id, bool enable) override;
  void SetCheck(int id, bool checked) override;
  bool GetCheck(int id) const override;

 private:
  CMonCtrlGroups& m_page;
  wxChoice* m_units = nullptr;
  std::vector<u64> m_unitData;
  CWxColumnTree* m_tree = nullptr;
  CWxReportList* m_list = nullptr;
  CWxDialogUi* m_ui = nullptr;
  bool m_initialised = false;
};
