#pragma once

// The fold-down page's window: the list of matrices on the left, the input and output format
// combos and the level grid on the right. It binds itself to the page for its lifetime.

#include <wx/panel.h>

#include <memory>

#include "app/profile_editor/MonCtrlFoldDown.h"

class CWxComboBox;
class CWxDialogUi;
class CWxGridCtrl;
class CWxReportList;

class CWxMonCtrlFoldDown final : public wxPanel, public IFoldDownWindow {
 public:
  CWxMonCtrlFoldDown(wxWindow* parent, CMonCtrlFoldDown& page);
  ~CWxMonCtrlFoldDown() override;

  IReportList* GetList() override;
  IComboBox* GetCombo(int id) override;
  IGridCtrl* GetGrid() override;

  CMonCtrlFoldDown& Page() { return m_page; }
  CWxReportList* ListWindow() const { return m_list; }
  CWxGridCtrl* GridWindow() const { return m_grid; }
  CWxComboBox* ComboWindow(int id) const { return id == IDC_FOLDDOWN_INPUT ? m_input : m_output; }

 private:
  CMonCtrlFoldDown& m_page;
  std::unique_ptr<CWxDialogUi> m_ui;
  CWxReportList* m_list = nullptr;
  CWxComboBox* m_input = nullptr;
  CWxComboBox* m_output = nullptr;
  CWxGridCtrl* m_grid = nullptr;
};
