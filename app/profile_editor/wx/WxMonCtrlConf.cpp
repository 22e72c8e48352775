// The monitor-profile sheet's wx window.

#include "app/profile_editor/wx/WxMonCtrlConf.h"

#include <wx/app.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

#include <vector>

#include "app/dialogs/wx/ScreenFit.h"
#include "app/dialogs/wx/WxDialogUi.h"
#include "app/dialogs/wx/WxPageControls.h"
#include "app/profile_editor/MonCtrlFoldDown.h"
#include "app/profile_editor/MonCtrlGroupFormats.h"
#include "app/profile_editor/MonCtrlGroups.h"
#include "app/profile_editor/MonCtrlGulmo.h"
#include "app/profile_editor/MonCtrlSelva.h"
#include "app/profile_editor/wx/WxBassMngtPreset.h"
#include "app/profile_editor/wx/WxColumnTree.h"
#include "app/profile_editor/wx/WxImpProfDlg.h"
#include "app/profile_editor/wx/WxMonCtrlFoldDown.h"
#include "app/profile_editor/wx/WxMonCtrlGroupFormats.h"
#include "app/profile_editor/wx/WxMonCtrlGroups.h"
#include "app/profile_editor/wx/WxMonCtrlGulmo.h"
#include "app/profile_editor/wx/WxMonCtrlSelva.h"
#include "app/profile_editor/wx/WxPageTree.h"
#include "app/shell/wx/ToolkitFunction.h"

namespace {

// The end of a layout of the sheet's window: the notebook is asked its size. Under a window
// manager, a layout of the window for a change of the manager's frame (which comes after a first
// start, when the manager tells the frame's size late) left a request for the notebook's size
// standing that nothing answered, and the toolkit then passed no later request from inside the
// notebook on to the window: a tab that came got no place in the tab bar (the toolkit's warning at
// each drawing) and a page's rebuilt tree was drawn at its old layout, until the window was
// resized. Asking the size answers what stands; the layout it asks for has been queued by then.
extern "C" void AskNotebookSize(void* /*window*/, void* /*allocation*/, void* sheet) {
  struct SRequisition {
    int width, height;
  };
  using Measure = void (*)(void*, SRequisition*, SRequisition*);
  static const auto measure = ToolkitFunction<Measure>("gtk_widget_get_preferred_size");
  wxWindow* notebook = static_cast<CWxMonCtrlConf*>(sheet)->Notebook();
  SRequisition least{}, natural{};
  if (measure && notebook && notebook->GetHandle()) measure(notebook->GetHandle(), &least, &natural);
}

}  // namespace

CWxMonCtrlConf::CWxMonCtrlConf(wxWindow* parent, CMonCtrlConf& sheet)
    : CWxEditingDialog(parent, wxID_ANY, CMonCtrlConf::kCaption, wxDefaultPosition, wxDefaultSize,
                       wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_sheet(sheet) {
  m_notebook = new wxNotebook(this, wxID_ANY);
  using Connect = unsigned long (*)(void*, const char*, void (*)(void*, void*, void*), void*, void*, int);
  static const auto connect = ToolkitFunction<Connect>("g_signal_connect_data");
  if (connect && GetHandle())
    m_layoutHandler = connect(GetHandle(), "size-allocate", AskNotebookSize, this, nullptr, 1 /* after */);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_notebook, 1, wxEXPAND);
  SetSizer(sizer);
  SetClientSize(FromDIP(wxSize(820, 520)));
  SetSize(CapToScreen(this, GetSize()));  // a desktop scaled up can be smaller
  SetMinClientSize(FromDIP(wxSize(560, 360)));
  wxDialog::Layout();
  m_ui = std::make_unique<CWxDialogUi>(this);
  // Escape closes the sheet as the window's close box does, although the sheet shows no Cancel
  // button for the toolkit to press. A page with an in-place edit open takes the key first (its
  // own key hook ends the edit) and does not pass it on.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE) {
      Close();
      return;
    }
    e.Skip();
  });
  m_sheet.OnInitDialog(this, m_ui.get());
  CentreOnParent();
}

CWxMonCtrlConf::~CWxMonCtrlConf() {
  using Disconnect = void (*)(void*, unsigned long);
  static const auto disconnect = ToolkitFunction<Disconnect>("g_signal_handler_disconnect");
  if (disconnect && m_layoutHandler && GetHandle()) disconnect(GetHandle(), m_layoutHandler);
  m_layoutHandler = 0;
  // The sheet leaves the model and the inventory before the pages' windows go.
  m_sheet.OnDestroy();
}

wxWindow* CWxMonCtrlConf::MakePageWindow(wxWindow* parent, CMonCtrlPage& page) {
  if (auto* groups = dynamic_cast<CMonCtrlGroups*>(&page)) return new CWxMonCtrlGroups(parent, *groups);
  if (auto* foldDown = dynamic_cast<CMonCtrlFoldDown*>(&page)) return new CWxMonCtrlFoldDown(parent, *foldDown);
  if (auto* formats = dynamic_cast<CMonCtrlGroupFormats*>(&page))
    return new CWxMonCtrlGroupFormats(parent, *formats);
  if (auto* remotes = dynamic_cast<CMonCtrlGulmo*>(&page)) return new CWxMonCtrlGulmo(parent, *remotes);
  if (auto* desk = dynamic_cast<CMonCtrlSelva*>(&page)) return new CWxMonCtrlSelva(parent, *desk);
  return new wxPanel(parent, wxID_ANY);
}

void CWxMonCtrlConf::InsertPage(unsigned position, CMonCtrlPage* page) {
  if (!page) return;
  wxWindow* window = MakePageWindow(m_notebook, *page);
  const wxString title = wxString::FromUTF8(page->Title());
  if (position >= m_notebook->GetPageCount()) {
    m_notebook->AddPage(window, title);
  } else {
    m_notebook->InsertPage(position, window, title);
  }
}

void CWxMonCtrlConf::RemovePage(unsigned position) {
  if (position < m_notebook->GetPageCount()) m_notebook->DeletePage(position);
}

SMonCtrlEnv MakeMonCtrlEnv(IKvInvent* inventory, IKvInventParam* inventoryParam,
                           std::function<void()> openDeviceList) {
  SMonCtrlEnv env;
  env.inventory = inventory;
  env.inventoryParam = inventoryParam;
  env.openDeviceList = std::move(openDeviceList);
  env.bassPreset = [](IKvProfMan* profileManager, int groupId) {
    // Over the window that has the focus: the sheet, which runs modally itself.
    wxWindow* focus = wxWindow::FindFocus();
    RunBassMngtPreset(focus ? wxGetTopLevelParent(focus) : nullptr, profileManager, groupId);
  };
  return env;
}

void ShowMonitorProfile(wxWindow* parent, IKvGroups* groups, IKvProfMan* profiles, SMonCtrlEnv env) {
  // The import runs over the sheet's window, which exists by the time a page asks for it.
  wxWindow* sheetWindow = nullptr;
  if (!env.importProfile)
    env.importProfile = [&sheetWindow, groups, profiles] {
      return RunImportProfileDialog(sheetWindow, groups, profiles);
    };
  CMonCtrlConf sheet(groups, profiles, std::move(env));
  CWxMonCtrlConf dialog(parent, sheet);
  sheetWindow = &dialog;
  dialog.ShowModal();
}
