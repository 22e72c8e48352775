#pragma once

// The "Monitor Profile Configuration" sheet in wx: a modal dialog with the pages as tabs of a
// notebook and no OK, Cancel or Apply row. Tabs come and go as the sheet's rules say; each page
// gets its window when its tab is made. An in-place edit open when the sheet closes ends with its
// typed text (WxEditingDialog.h).

#include <memory>

#include "app/dialogs/wx/WxEditingDialog.h"
#include "app/profile_editor/MonCtrlConf.h"

class CWxDialogUi;
class wxNotebook;

class CWxMonCtrlConf final : public CWxEditingDialog, public IMonCtrlSheetWindow {
 public:
  CWxMonCtrlConf(wxWindow* parent, CMonCtrlConf& sheet);
  ~CWxMonCtrlConf() override;

  wxNotebook* Notebook() const { return m_notebook; }

  // ---- IMonCtrlSheetWindow ----
  void InsertPage(unsigned position, CMonCtrlPage* page) override;
  void RemovePage(unsigned position) override;

  // The window of a page: the page's own wx window where it has one.
  static wxWindow* MakePageWindow(wxWindow* parent, CMonCtrlPage& page);

 private:
  CMonCtrlConf& m_sheet;
  wxNotebook* m_notebook = nullptr;
  unsigned long m_layoutHandler = 0;  // the toolkit's handler of the window's layouts
  std::unique_ptr<CWxDialogUi> m_ui;
};

// The sheet's surroundings in the program: the inventory and its links, and the main window's
// device-list command.
SMonCtrlEnv MakeMonCtrlEnv(IKvInvent* inventory, IKvInventParam* inventoryParam,
                           std::function<void()> openDeviceList);

// Builds the sheet on the profile's faces, runs it modally and deletes it (parent may be null).
void ShowMonitorProfile(wxWindow* parent, IKvGroups* groups, IKvProfMan* profiles, SMonCtrlEnv env);
