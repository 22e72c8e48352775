#pragma once

// The hardware-remote page's window: the tree of remotes and layers above the key list of the
// selected layer. The page's rules (CMonCtrlGulmo) live with the sheet; this window binds its
// controls to them while it exists.

#include <wx/panel.h>

#include <memory>

#include "app/profile_editor/MonCtrlGulmo.h"

class CWxDialogUi;
class CWxPageTree;
class CWxReportList;

class CWxMonCtrlGulmo final : public wxPanel {
 public:
  CWxMonCtrlGulmo(wxWindow* parent, CMonCtrlGulmo& page);
  ~CWxMonCtrlGulmo() override;

  CMonCtrlGulmo& Page() { return m_page; }
  CWxPageTree* TreeWindow() const { return m_tree; }
  CWxReportList* SwitchWindow() const { return m_switches; }

 private:
  CMonCtrlGulmo& m_page;
  std::weak_ptr<bool> m_pageAlive;
  CWxPageTree* m_tree = nullptr;
  CWxReportList* m_switches = nullptr;
  std::unique_ptr<CWxDialogUi> m_ui;
};
