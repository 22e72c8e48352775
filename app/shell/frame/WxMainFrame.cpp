#include "app/shell/frame/WxMainFrame.h"

#include <wx/accel.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <functional>
#include <vector>

#include "app/shell/core/KorvanApp.h"
#include "app/shell/core/MainFrame.h"
#include "app/shell/core/ScreenPlacement.h"
#include "app/shell/core/ShellText.h"
#include "app/shell/frame/ChildView.h"
#include "app/shell/frame/ProgramIcon.h"
#include "app/shell/frame/WxShellDialogs.h"
#include "app/shell/wx/ToolkitFunction.h"
#include "app/shell/wx/WxLoadingStatusView.h"
#include "app/shell/wx/WxPrompts.h"

namespace {

// The Latin character (capital for a letter) that the hardware key `keycode` gives in the first
// keyboard layout that has one on it at its first level; 0 where none has. Under a layout of
// another script (Cyrillic) wx gives such a key no key code, so it matches no accelerator; the
// toolkit's own fallback over the layouts finds the letters of the menus but not "," (that
// layout has a comma elsewhere, on another level).
int LatinKeyOf(unsigned keycode) {
  struct SKeymapKey {
    unsigned keycode;
    int group;
    int level;
  };
  using Display = void* (*)();
  using KeymapOf = void* (*)(void*);
  using Entries = int (*)(void*, unsigned, SKeymapKey**, unsigned**, int*);
  using Free = void (*)(void*);
  static const auto display = ToolkitFunction<Display>("gdk_display_get_default");
  static const auto keymapOf = ToolkitFunction<KeymapOf>("gdk_keymap_get_for_display");
  static const auto entries = ToolkitFunction<Entries>("gdk_keymap_get_entries_for_keycode");
  static const auto release = ToolkitFunction<Free>("g_free");
  if (!display || !keymapOf || !entries || !release || !display()) return 0;
  SKeymapKey* keys = nullptr;
  unsigned* keyvals = nullptr;
  int count = 0;
  if (!entries(keymapOf(display()), keycode, &keys, &keyvals, &count)) return 0;
  int latin = 0, group = 0;
  for (int i = 0; i < count; ++i) {
    if (keys[i].level != 0 || keyvals[i] <= 0x20 || keyvals[i] >= 0x7f) continue;
    if (latin && keys[i].group >= group) continue;
    latin = static_cast<int>(keyvals[i]);
    group = keys[i].group;
  }
  release(keys);
  release(keyvals);
  return latin >= 'a' && latin <= 'z' ? latin - 'a' + 'A' : latin;
}

class CWxFrameWindow;

// The main window.
class CMainWindow : public wxFrame {
 public:
  CMainWindow(CWxFrameWindow& owner, CMainFrame& frame, int firstDrawWaitMs);
  ~CMainWindow() override;
  CChildView* View() { return m_view; }
  bool CreateView();
  wxRect NormalRect() const { return m_normal; }
  // Gives the window its restored rectangle (outer edges); the window keeps it until it is shown.
  void Place(const wxRect& rect);
  // Gives the native window, until it is first mapped, the window's place and size.
  void PlaceNativeWindow();
  void Detach() {
    m_owner = nullptr;
    m_drawFallback.Stop();
    m_trayWait.Stop();
    m_afterDraw.clear();
  }
  void WhenDrawn(std::function<void()> then);
  // The view fills the client area, but never gets less than its scroll bars need: the toolkit
  // complains of a bar given less than its least length, and the frame's own layout would
  // stretch its one child over a client area however small.
  bool Layout() override;
  // The program minimises the window (the tray-only start); the toolkit tells of it later.
  void MinimiseAsked() {
    m_minimiseUntold = true;
    m_minimiseCancelled = false;
    m_showUnseen = false;
  }
  // The window is shown (ShowMainWindow): a minimise asked before and not yet told of is
  // overtaken by it, a wait to put the window into the tray ends, and a window that is not on the
  // screen now waits for its map.
  void ShowAsked() {
    if (m_minimiseUntold) m_minimiseCancelled = true;
    m_trayWait.Stop();
    m_showUnseen = !(m_mapped && IsShown() && !IsIconized());
  }
  // Whether a show is on its way that the toolkit has not confirmed yet: the window may still
  // read as minimised, from before the show.
  bool ShowPending() const { return m_showUnseen || m_minimiseCancelled; }
  // Whether the window, minimised while a dialog was open, waits to go into the tray.
  bool WaitsForTray() const { return m_trayWait.IsRunning(); }
  // The toolkit tells that the server mapped or unmapped the window.
  void OnMapped(bool mapped) {
    m_mapped = mapped;
    if (!mapped) return;
    m_showUnseen = false;
    m_everMapped = true;
    // Mapped after its dialogs (made before it came up, or while it was in the tray): where no
    // window manager stacks them over it, the window now lies over them, unseen.
    if (m_owner) RaiseOpenDialogs();
  }

 private:
  void OnIconize(bool iconized);
  wxMenuBar* BuildMenus();
  void FillRecent(wxMenu* menu, bool profiles);
  void TrackNormal();
  void WatchPaints(wxWindow* window);
  void RunAfterDraw();

  CWxFrameWindow* m_owner;
  CMainFrame& m_frame;
  CChildView* m_view = nullptr;
  wxMenu* m_recent = nullptr;
  wxMenu* m_recentProfiles = nullptr;
  wxRect m_normal;
  bool m_placed = false;
  bool m_nativeMapped = false;
  // Work waiting for the first picture of the window, and the timer that runs it should no
  // picture come (a window the desktop never maps).
  std::vector<std::function<void()>> m_afterDraw;
  wxTimer m_drawFallback;
  const int m_firstDrawWaitMs;
  bool m_drawn = false;
  bool m_drawPosted = false;
  // A minimise of the program's own that the toolkit has not told of yet, and whether a show
  // came after it: told late (a busy program, a window manager that maps the window minimised
  // only now), it would hide the window the user has just brought back.
  bool m_minimiseUntold = false;
  bool m_minimiseCancelled = false;
  // A show whose window the server has not mapped yet, or (mapped while minimised) that the
  // toolkit has not told restored yet; it ends with the map, the restore or the window's
  // activation. A minimise told meanwhile is no user's (the user cannot reach a window that is not
  // on the screen): it is a late word of the window manager on the window as it was before the
  // show, and would hide the window just brought back.
  bool m_showUnseen = false;
  bool m_mapped = false;
  bool m_everMapped = false;
  unsigned long m_mapHandlers[2] = {0, 0};
  // A minimise into the tray that waits for the open dialogs to close, while the toolkit's last
  // word was that the window is minimised.
  wxTimer m_trayWait;
  bool m_toldMinimised = false;
};

extern "C" void PlaceNativeWindowOnRealize(void*, void* data) {
  static_cast<CMainWindow*>(data)->PlaceNativeWindow();
}

void PlaceNativeWindowWhenMade(CMainWindow* window) {
  using Connect = unsigned long (*)(void*, const char*, void (*)(void*, void*), void*, void*, int);
  static const auto connect = ToolkitFunction<Connect>("g_signal_connect_data");
  if (connect && window->GetHandle())
    connect(window->GetHandle(), "realize", PlaceNativeWindowOnRealize, window, nullptr, 1 /* after */);
}

extern "C" int MainWindowMapEvent(void*, void*, void* data) {
  static_cast<CMainWindow*>(data)->OnMapped(true);
  return 0;
}
extern "C" int MainWindowUnmapEvent(void*, void*, void* data) {
  static_cast<CMainWindow*>(data)->OnMapped(false);
  return 0;
}

class CWxFrameWindow : public IFrameWindow {
 public:
  CWxFrameWindow(CMainFrame& frame, int firstDrawWaitMs)
      : m_frame(frame), m_firstDrawWaitMs(firstDrawWaitMs) {}
  ~CWxFrameWindow() override {
    if (m_window) {
      m_window->Detach();
      m_window->Destroy();
    }
  }
  void WindowGone() { m_window = nullptr; }
  CMainWindow* Window() { return m_window; }

  bool Create() override {
    m_window = new CMainWindow(*this, m_frame, m_firstDrawWaitMs);
    if (!m_window->CreateView()) {
      m_window->Detach();
      m_window->Destroy();
      m_window = nullptr;
      return false;
    }
    return true;
  }
  // A window whose close was accepted no longer counts, although the toolkit deletes it only at
  // its next idle pass: nothing is shown over it or asked of it any more.
  bool Exists() override { return m_window != nullptr && !m_destroyed; }
  void Destroy() override {
    if (!m_window) return;
    m_destroyed = true;
    if (!m_displayLost) m_window->Destroy();
  }
  void SetTitle(const std::string& title) override {
    if (Live()) m_window->SetTitle(wxString::FromUTF8(title));
  }
  // From what the window kept as it moved and the state the toolkit holds in memory: no request to
  // the display, so also once it has gone.
  SPlacement GetPlacement() override {
    SPlacement p;
    if (!m_window) return p;
    p.maximized = m_window->IsMaximized();
    const wxRect r = m_window->NormalRect();
    p.left = r.x;
    p.top = r.y;
    p.right = r.x + r.width;
    p.bottom = r.y + r.height;
    return p;
  }
  SPlacement PlacementForClient(int left, int top, int width, int height) override {
    SPlacement p;
    wxSize outer(width, height);
    if (Live()) {
      const wxSize client = m_window->GetClientSize();
      const wxSize size = m_window->GetSize();
      outer = wxSize(width + (size.x - client.x), height + (size.y - client.y));
    }
    p.left = left;
    p.top = top;
    p.right = left + outer.x;
    p.bottom = top + outer.y;
    return p;
  }
  void ApplyPlacement(const SPlacement& stored) override {
    if (!Live()) return;
    std::vector<SScreenArea> areas;
    for (unsigned n = 0; n < wxDisplay::GetCount(); ++n) {
      const wxRect a = wxDisplay(n).GetClientArea();
      areas.push_back({a.GetLeft(), a.GetTop(), a.GetRight() + 1, a.GetBottom() + 1});
    }
    const SPlacement p = PlacedOnScreen(stored, areas);
    m_window->Place(wxRect(p.left, p.top, p.right - p.left, p.bottom - p.top));
    m_window->Show();
    if (p.maximized) m_window->Maximize();
  }
  void Minimize() override {
    if (!Live()) return;
    m_window->MinimiseAsked();
    m_window->Iconize(true);
  }
  bool IsMinimized() override { return Live() && m_window->IsIconized(); }
  void Hide() override {
    if (Live()) m_window->Hide();
  }
  bool IsShown() override { return Live() && m_window->IsShown(); }
  void BringToFront() override {
    if (Live()) ShowMainWindow(m_window);
  }
  EAnswer AskYesNoCancel(const std::string& text) override {
    if (m_displayLost) return EAnswer::Cancel;
    const int r =
        wxMessageBox(wxString::FromUTF8(text), "Korvan", wxYES_NO | wxCANCEL | wxICON_QUESTION, m_window);
    return r == wxYES ? EAnswer::Yes : r == wxNO ? EAnswer::No : EAnswer::Cancel;
  }
  void ShowError(const std::string& text) override {
    if (m_displayLost) return;
    wxMessageBox(wxString::FromUTF8(text), "Korvan", wxOK | wxICON_ERROR, m_window);
  }
  EPromptAnswer AskAbortRetryIgnore(const std::wstring& text) override {
    return m_displayLost ? EPromptAnswer::Abort : WxAbortRetryIgnoreBox(m_window, text);
  }
  void ShowWarning(const std::wstring& text) override {
    if (!m_displayLost) WxWarningBox(m_window, text);
  }
  void ShowWarningOnTop(const std::wstring& text) override {
    if (m_displayLost) return;
    // A box of the main window would raise it above an open dialog, which then waits behind it.
    wxWindow* parent = m_window;
    for (wxWindow* window : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal() && dialog->IsShown())
        parent = dialog;
    WxWarningBox(parent, text);
  }
  bool ChooseFile(EFileDialog kind, const std::string& folder, const std::string& name,
                  std::string* path) override {
    if (m_displayLost) return false;
    const bool setup = kind == EFileDialog::OpenSetup || kind == EFileDialog::SaveSetup;
    const bool save = kind == EFileDialog::SaveSetup || kind == EFileDialog::SaveProfile;
    const wxString filter = setup ? "Korvan Setup (*.kvs)|*.kvs" : "Korvan Profile (*.kvprof)|*.kvprof";
    wxString title = wxFileSelectorPromptStr;
    if (kind == EFileDialog::OpenProfile) title = "Open Profile";
    if (kind == EFileDialog::ImportProfile) title = "Import Profile";
    if (save) title = "Save As";
    wxFileDialog dialog(save ? m_window : nullptr, title, wxString::FromUTF8(folder),
                        wxString::FromUTF8(name), filter,
                        save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST));
    if (dialog.ShowModal() != wxID_OK) return false;
    *path = dialog.GetPath().utf8_string();
    return true;
  }
  void SetBusy(bool busy) override {
    if (m_displayLost) return;
    if (busy)
      wxBeginBusyCursor();
    else if (wxIsBusy())
      wxEndBusyCursor();
  }
  LoadingStatusDialog::ViewFactory LoadingView() override { return MakeWxLoadingStatusView(m_window); }
  void WhenDrawn(std::function<void()> then) override {
    if (Live())
      m_window->WhenDrawn(std::move(then));
    else
      then();
  }
  bool ReconnectGui() override {
    if (!Live() || !m_window->View()) return false;
    m_window->View()->ReconnectGui(false);
    return m_window->View()->ReconnectGui(true) == S_OK;
  }
  void EndOpenEdit() override {
    // The editor's text fields are native fields over its views that end with their text when
    // they lose the keyboard. A command from the menu or a key leaves the keyboard where it was,
    // and the editor lives in a library of its own: the open field is told of that loss as the
    // toolkit tells it.
    if (!Live()) return;
    auto* field = dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
    if (!field || wxGetTopLevelParent(field) != m_window) return;
    wxFocusEvent lost(wxEVT_KILL_FOCUS, field->GetId());
    lost.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(lost);
  }
  void DisplayLost() override { m_displayLost = true; }

 private:
  bool Live() const { return m_window && !m_displayLost; }

  CMainFrame& m_frame;
  const int m_firstDrawWaitMs;
  CMainWindow* m_window = nullptr;
  bool m_destroyed = false;
  bool m_displayLost = false;
};

// wx takes item ids below 0x8000 only: the command ids are offset for the menus and keys.
constexpr int kWxIdOffset = 30000;
constexpr int W(int command) {
  return command - kWxIdOffset;
}
constexpr int Command(int wxId) {
  return wxId + kWxIdOffset;
}

CMainWindow::CMainWindow(CWxFrameWindow& owner, CMainFrame& frame, int firstDrawWaitMs)
    : wxFrame(nullptr, wxID_ANY, shell::kProgramTitle, wxDefaultPosition, wxSize(560, 620),
              wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN, shell::kMainWindowClass),
      m_owner(&owner),
      m_frame(frame),
      m_firstDrawWaitMs(firstDrawWaitMs) {
  SetIcons(shell::ProgramIcons());
  SetMenuBar(BuildMenus());
  PlaceNativeWindowWhenMade(this);
  // The server's map and unmap of the window, as the toolkit gets them (wx tells neither). Its
  // moves and sizes come through wx's own move and size events (TrackNormal).
  using Connect = unsigned long (*)(void*, const char*, int (*)(void*, void*, void*), void*, void*, int);
  if (const auto connect = ToolkitFunction<Connect>("g_signal_connect_data"); connect && GetHandle()) {
    m_mapHandlers[0] = connect(GetHandle(), "map-event", MainWindowMapEvent, this, nullptr, 0);
    m_mapHandlers[1] = connect(GetHandle(), "unmap-event", MainWindowUnmapEvent, this, nullptr, 0);
  }
  // The keys of the command table (the menu texts show them too).
  static const wxAcceleratorEntry keys[] = {
      {wxACCEL_CTRL, 'O', W(ID_FILE_OPEN)},
      {wxACCEL_CTRL, 'S', W(ID_FILE_SAVE)},
      {wxACCEL_CTRL | wxACCEL_SHIFT, 'S', W(ID_FILE_SAVE_AS)},
      {wxACCEL_CTRL | wxACCEL_ALT, 'O', W(ID_PROFILE_OPEN)},
      {wxACCEL_CTRL | wxACCEL_ALT, 'I', W(ID_PROFILE_IMPORT)},
      {wxACCEL_CTRL | wxACCEL_ALT, 'S', W(ID_PROFILE_SAVE)},
      {wxACCEL_CTRL | wxACCEL_ALT | wxACCEL_SHIFT, 'S', W(ID_PROFILE_SAVE_AS)},
      {wxACCEL_CTRL | wxACCEL_ALT, 'W', W(ID_PROFILE_CLOSE)},
      {wxACCEL_CTRL, 'Q', W(ID_APP_EXIT)},
      {wxACCEL_CTRL | wxACCEL_SHIFT, 'L', W(ID_DEVICE_LIST)},
      {wxACCEL_CTRL | wxACCEL_SHIFT, 'M', W(ID_MONITOR_PROFILE)},
      {wxACCEL_CTRL | wxACCEL_SHIFT, 'R', W(ID_ROUTING_PRESETS)},
      {wxACCEL_CTRL, ',', W(ID_OPTIONS)},
  };
  SetAcceleratorTable(wxAcceleratorTable(sizeof keys / sizeof keys[0], keys));
  // A key that wx gives no code (one of another script) takes the command of the Latin key that
  // the same key gives in another layout, whatever the layout in use, for every key of the table.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    const int latin = event.GetKeyCode() == WXK_NONE ? LatinKeyOf(event.GetRawKeyFlags()) : 0;
    const int flags = (event.ControlDown() ? wxACCEL_CTRL : 0) | (event.AltDown() ? wxACCEL_ALT : 0) |
                      (event.ShiftDown() ? wxACCEL_SHIFT : 0);
    for (const wxAcceleratorEntry& key : keys) {
      if (latin && key.GetKeyCode() == latin && key.GetFlags() == flags) {
        ProcessCommand(key.GetCommand());
        return;
      }
    }
    event.Skip();
  });

  Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
    if (Command(event.GetId()) == ID_APP_EXIT) {
      Close(false);
      return;
    }
    m_frame.OnCommand(Command(event.GetId()));
  });
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
    // Only the items of the menus are answered here. The window's own enable check comes here too
    // (and those of the windows inside it that have no handler of their own): answered, it would
    // enable the window at every idle pass, also while a loading dialog keeps it disabled.
    if (!GetMenuBar() || !GetMenuBar()->FindItem(event.GetId())) {
      event.Skip();
      return;
    }
    const int id = Command(event.GetId());
    event.Enable(m_frame.IsCommandEnabled(id));
    if (id == ID_EUCON) event.Check(m_frame.IsCommandChecked(id));
  });
  Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
    event.Skip();
    FillRecent(m_recent, false);
    FillRecent(m_recentProfiles, true);
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (!m_owner) {
      event.Skip();
      return;
    }
    if (!m_frame.OnClose() && event.CanVeto()) event.Veto();
  });
  Bind(wxEVT_QUERY_END_SESSION, [this](wxCloseEvent& event) {
    // The desktop asks before it logs off: changed files need to be saved first.
    if (m_owner && !m_frame.OnQueryEndSession() && event.CanVeto()) event.Veto();
  });
  Bind(wxEVT_END_SESSION, [this](wxCloseEvent&) {
    if (m_owner) m_frame.OnEndSession(true);
  });
  Bind(wxEVT_ICONIZE, [this](wxIconizeEvent& event) {
    event.Skip();
    OnIconize(event.IsIconized());
  });
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
    event.Skip();
    // In front with the keyboard: no minimise of before is still on its way.
    if (event.GetActive()) m_minimiseUntold = m_minimiseCancelled = m_showUnseen = false;
  });
  m_trayWait.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (!m_owner || !IsShown() || !m_toldMinimised) {
      m_trayWait.Stop();
      return;
    }
    if (DialogsOpen()) return;
    m_trayWait.Stop();
    m_frame.OnSize(true);
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();  // the frame's own handler lays the view out (Layout)
    TrackNormal();
    // Once the manager's frame is known, the toolkit takes the frame off the window's size just
    // before it maps the window.
    PlaceNativeWindow();
  });
  Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
    event.Skip();
    TrackNormal();
  });
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    event.Skip();
    m_frame.OnDpiChanged(event.GetNewDPI().y);
  });
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    if (m_view) m_view->SetFocus();
  });
  m_drawFallback.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RunAfterDraw(); });
  m_normal = GetRect();
}

// The toolkit tells that the window was minimised or restored, by the window manager, the user or
// the program. Told of a minimise of the program's own that a show has overtaken since, or of one
// that comes after a show before the server has mapped the window, the window stays shown; while
// a dialog waits over it, it stays with the window manager's own minimise and goes into the tray
// only once no dialog is open (WxShellDialogs.h), so that no dialog is left over a window that is
// gone, or hidden with it. A restore brings the open dialogs over it.
void CMainWindow::OnIconize(bool iconized) {
  const bool overtaken = iconized && (m_minimiseCancelled || m_showUnseen);
  m_minimiseUntold = m_minimiseCancelled = false;
  // Restored while on the screen: the show has been seen. A window manager that keeps a
  // minimised window mapped (for its thumbnails) maps nothing on the restore, and a show waiting
  // for a map would take the user's next minimise for a late word and undo it.
  if (!iconized && m_mapped) m_showUnseen = false;
  m_toldMinimised = iconized;
  if (!iconized) {
    m_trayWait.Stop();
    Layout();
    if (m_owner) RaiseOpenDialogs();
  }
  if (!m_owner) return;
  if (overtaken) {
    // Asked again now that the toolkit knows the window minimised: the restore asked before
    // this was told may have found nothing to restore yet.
    ShowMainWindow(this);
    return;
  }
  if (iconized && DialogsOpen()) {
    m_trayWait.Start(100);
    return;
  }
  m_frame.OnSize(iconized);
}

void CMainWindow::WhenDrawn(std::function<void()> then) {
  if (m_drawn || !IsShown() || IsIconized()) {
    then();
    return;
  }
  m_afterDraw.push_back(std::move(then));
  if (m_afterDraw.size() > 1) return;
  WatchPaints(this);
  m_drawFallback.StartOnce(m_firstDrawWaitMs);
}

// The first paint of the frame or any window in it (the editor fills the client area).
void CMainWindow::WatchPaints(wxWindow* window) {
  window->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
    event.Skip();
    // After the paint: a call the pending-event pass makes, which is cancelled with the window.
    if (m_drawn || m_drawPosted || m_afterDraw.empty()) return;
    m_drawPosted = true;
    CallAfter([this] { RunAfterDraw(); });
  });
  for (wxWindow* child : window->GetChildren()) WatchPaints(child);
}

void CMainWindow::RunAfterDraw() {
  if (m_drawn) return;
  m_drawn = true;
  m_drawFallback.Stop();
  std::vector<std::function<void()>> work = std::move(m_afterDraw);
  m_afterDraw.clear();
  for (auto& then : work) then();
}

CMainWindow::~CMainWindow() {
  using Disconnect = void (*)(void*, unsigned long);
  if (const auto disconnect = ToolkitFunction<Disconnect>("g_signal_handler_disconnect"); disconnect && GetHandle())
    for (unsigned long handler : m_mapHandlers)
      if (handler) disconnect(GetHandle(), handler);
  if (!m_owner) return;
  m_frame.OnDestroy();
  // The view (and with it the editor) goes while the inventory still exists.
  if (m_view) m_view->Destroy();
  m_view = nullptr;
  CWxFrameWindow* owner = m_owner;
  m_owner = nullptr;
  owner->WindowGone();
  m_frame.OnWindowDeleted();
}

bool CMainWindow::Layout() {
  if (!m_view || IsBeingDeleted()) return wxFrame::Layout();
  // A minimised window has no client area for the toolkit (0 x 0): laid out to it, the editor
  // shrank to the least its scroll bars take, and a window that the toolkit sizes before it reads
  // as restored again (the first show of a window started into the tray) kept it so. The view
  // keeps its size until the window is restored, and is laid out then.
  if (IsIconized()) return true;
  m_view->SetSize(wxRect(wxPoint(0, 0), m_view->SizeIn(GetClientSize())));
  return true;
}

void CMainWindow::Place(const wxRect& rect) {
  m_placed = true;
  SetSize(rect);
  PlaceNativeWindow();
}

// Under a window manager wx shows a top-level window only once it knows the manager's frame: its
// first Show() makes the native window, asks the manager for the frame's size and maps the window
// when the answer comes. The native window is made at the screen's corner at 2 x 1 pixels, and
// the manager takes it at the place and size it has on the server when it is mapped: the window
// came up at the corner whatever place it was given, with 2 pixels for its menus (a critical on
// stderr); sized as the window was before the frame's size was known (its outer size), a window
// shown maximised came back that much too large when it was restored. Until it is mapped, the
// native window gets the window's place and the size the toolkit has for it.
void CMainWindow::PlaceNativeWindow() {
  using GetWindow = void* (*)(void*);
  using IsVisible = int (*)(void*);
  using GetSize = void (*)(void*, int*, int*);
  using Resize = void (*)(void*, int, int);
  using MoveResize = void (*)(void*, int, int, int, int);
  static const auto windowOf = ToolkitFunction<GetWindow>("gtk_widget_get_window");
  static const auto mapped = ToolkitFunction<IsVisible>("gdk_window_is_visible");
  static const auto sizeOf = ToolkitFunction<GetSize>("gtk_window_get_size");
  static const auto resize = ToolkitFunction<Resize>("gdk_window_resize");
  static const auto moveResize = ToolkitFunction<MoveResize>("gdk_window_move_resize");
  if (!windowOf || !mapped || !sizeOf || !resize || !moveResize || !GetHandle()) return;
  void* native = windowOf(GetHandle());
  if (!native || m_nativeMapped) return;
  // Only the first map: a window hidden later (to the tray) keeps what it was given since.
  if (mapped(native)) {
    m_nativeMapped = true;
    return;
  }
  int width = 0, height = 0;
  sizeOf(GetHandle(), &width, &height);
  if (width <= 0 || height <= 0) return;
  if (!m_placed) {
    resize(native, width, height);
    return;
  }
  const wxPoint at = GetPosition();
  moveResize(native, at.x, at.y, width, height);
}

// Under a window manager wx reckons the window's place from where the server puts the window
// inside the manager's frame, less the frame's edges as wx last heard them of any window of the
// same decorations: one cache for all. openbox sets the edges of a window it lets go (hidden,
// closed) to nothing, and wx takes that into the cache: after a file's loading box had gone, wx
// placed the main window at the corner inside its frame as soon as it next heard of it (a box
// over it), and the end stored that. The frame's place is asked of the server instead, with the
// window's own edges; until the window is first mapped it is where it was placed, and while it is
// not on the screen (hidden into the tray) it stays where it was.
void CMainWindow::TrackNormal() {
  if (IsMaximized() || IsIconized() || IsFullScreen()) return;
  const wxRect rect = GetRect();
  if (!m_everMapped) {
    m_normal = rect;
    return;
  }
  m_normal.SetSize(rect.GetSize());
  if (!m_mapped) return;
  struct SRectangle {
    int x, y, width, height;
  };
  using GetWindow = void* (*)(void*);
  using FrameOf = void (*)(void*, SRectangle*);
  static const auto windowOf = ToolkitFunction<GetWindow>("gtk_widget_get_window");
  static const auto frameOf = ToolkitFunction<FrameOf>("gdk_window_get_frame_extents");
  void* native = windowOf && frameOf && GetHandle() ? windowOf(GetHandle()) : nullptr;
  if (!native) {
    m_normal.SetPosition(rect.GetPosition());
    return;
  }
  SRectangle frame{};
  frameOf(native, &frame);
  m_normal.SetPosition(wxPoint(frame.x, frame.y));
}

bool CMainWindow::CreateView() {
  CKorvanApp& app = m_frame.App();
  const int dpi = static_cast<int>(GetDPIScaleFactor() * 96.0 + 0.5);
  if (dpi != app.Dpi()) app.SetDpi(dpi);
  m_view = new CChildView(this, app);
  if (!m_view->ConnectGui()) {
    m_view->Destroy();
    m_view = nullptr;
    return false;
  }
  Layout();
  m_view->Show();
  return true;
}

wxMenuBar* CMainWindow::BuildMenus() {
  auto* file = new wxMenu;
  file->Append(W(ID_FILE_OPEN), "&Open...\tCtrl+O");
  m_recent = new wxMenu;
  file->AppendSubMenu(m_recent, "Open &Recent");
  file->Append(W(ID_FILE_SAVE), "&Save\tCtrl+S");
  file->Append(W(ID_FILE_SAVE_AS), "Save &As...\tCtrl+Shift+S");
  file->AppendSeparator();
  file->Append(W(ID_FILE_CLONE), "Clone Settings...");
  file->AppendSeparator();
  file->Append(W(ID_PROFILE_OPEN), "Open &Profile...\tCtrl+Alt+O");
  m_recentProfiles = new wxMenu;
  file->AppendSubMenu(m_recentProfiles, "Open Recent Profile");
  file->Append(W(ID_PROFILE_IMPORT), "&Import Profile...\tCtrl+Alt+I");
  file->Append(W(ID_PROFILE_SAVE), "Save P&rofile\tCtrl+Alt+S");
  file->Append(W(ID_PROFILE_SAVE_AS), "Save Pro&file As...\tCtrl+Shift+Alt+S");
  file->Append(W(ID_PROFILE_CLOSE), "&Close Profile\tCtrl+Alt+W");
  file->AppendSeparator();
  file->Append(W(ID_APP_EXIT), "E&xit\tCtrl+Q");
  FillRecent(m_recent, false);
  FillRecent(m_recentProfiles, true);

  auto* settings = new wxMenu;
  settings->Append(W(ID_DEVICE_LIST), "&Device List...\tCtrl+Shift+L");
  settings->Append(W(ID_MONITOR_PROFILE), "&Monitor Profile...\tCtrl+Shift+M");
  settings->Append(W(ID_ROUTING_PRESETS), "&Routing Presets...\tCtrl+Shift+R");
  settings->Append(W(ID_MIDI), "&Midi...");
  settings->AppendCheckItem(W(ID_EUCON), "&EuCon");
  settings->AppendSeparator();
  settings->Append(W(ID_OPTIONS), "&Options...\tCtrl+,");

  auto* help = new wxMenu;
  help->Append(W(ID_APP_ABOUT), "&About Korvan...");

  auto* bar = new wxMenuBar;
  bar->Append(file, "&File");
  bar->Append(settings, "&Settings");
  bar->Append(help, "&Help");
  return bar;
}

void CMainWindow::FillRecent(wxMenu* menu, bool profiles) {
  if (!menu) return;
  while (menu->GetMenuItemCount() > 0) menu->Destroy(menu->FindItemByPosition(0));
  const int first = profiles ? ID_PROFILE_MRU_FIRST : ID_FILE_MRU_FIRST;
  const std::vector<std::string> items = m_frame.RecentItems(profiles);
  for (std::size_t n = 0; n < items.size(); ++n)
    menu->Append(W(first) + static_cast<int>(n), wxString::FromUTF8(items[n]));
  if (items.empty()) menu->Append(W(first), "<empty>")->Enable(false);
}

}  // namespace

std::unique_ptr<IFrameWindow> MakeWxFrameWindow(CMainFrame& frame, int firstDrawWaitMs) {
  return std::make_unique<CWxFrameWindow>(frame, firstDrawWaitMs);
}

void MainWindowShowAsked(wxFrame* window) {
  if (auto* main = dynamic_cast<CMainWindow*>(window)) main->ShowAsked();
}

bool MainWindowShowPending(wxFrame* window) {
  auto* main = dynamic_cast<CMainWindow*>(window);
  return main && main->ShowPending();
}

bool MainWindowWaitsForTray(wxFrame* window) {
  auto* main = dynamic_cast<CMainWindow*>(window);
  return main && main->WaitsForTray();
}

wxFrame* GetWxMainFrame(IFrameWindow* window) {
  auto* w = dynamic_cast<CWxFrameWindow*>(window);
  return w ? w->Window() : nullptr;
}
