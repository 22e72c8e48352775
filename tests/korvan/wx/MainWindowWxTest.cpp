// The main window as the user sees it: title, menus with their texts and the recent lists, the
// editor of the GUI library in its client view, Ctrl+comma, a setting file from the command line,
// the close with what it stores, and an editor's field still open when the profile closes.
// Pictures go to screens/korvan-*.png.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <glib.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <chrono>
#include "GuiMaster.h"
#include "XMapState.h"
#include "XWheel.h"
#include "app/inventory/InventoryMaster.h"
#include "app/shell/RegistrySettings.h"
#include "app/shell/core/KorvanApp.h"
#include "app/shell/core/MainFrame.h"
#include "app/shell/frame/ChildView.h"
#include "app/shell/frame/ProgramIcon.h"
#include "app/shell/frame/WxMainFrame.h"
#include "app/shell/frame/WxShellDialogs.h"
#include "app/shell/wx/ModalDialogs.h"
#include "app/shell/wx/ToolkitFunction.h"
#include "app/shell/wx/WxLoadingStatusView.h"
#include "gui/editor/KvGuiMaster.h"
#include "gui/editor/VstEditor.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/GLibLoop.h"
#include "platform/registry/Registry.h"
#include "support/FakeLibraryMasters.h"
#include "support/KorvanStart.h"
#include "support/NetNamespace.h"
#include "tests/setup/SettingFileBuilder.h"
#include "tests/support/HangGuard.h"
#include "tests/support/WxDialogs.h"
#include "tests/support/XKeys.h"
#include "tools/unitsim/UnitSim.h"

namespace fs = std::filesystem;

// Positions in failure messages as x,y (wxPoint lives in the global namespace).
void PrintTo(const wxPoint& p, std::ostream* out) {
  *out << p.x << "," << p.y;
}

namespace {

bool StartWx() {
  static const bool started = [] {
    if (!kvstart::StartWx("korvan_wx_test")) return false;
    kvtest::EndAtOnceOnFailure();
    wxdialogs::WindowPixels();  // before the first window
    wxImage::AddHandler(new wxPNGHandler);
    return true;
  }();
  return started;
}

class WxTeardown : public ::testing::Environment {
 public:
  void TearDown() override {
    if (wxTheApp) wxEntryCleanup();
  }
};
const auto* const kWxTeardown = ::testing::AddGlobalTestEnvironment(new WxTeardown);

using kvtest::RunUntil;

// Runs the loop until what is queued has run (tests/support/WxTestRun.h).
void Pump() {
  kvtest::RunUntilIdle();
}

// The client view of a main window, which holds the editor's window; null when there is none.
CChildView* ClientView(wxFrame* frame) {
  CChildView* view = nullptr;
  for (wxWindow* child : frame->GetChildren())
    if (auto* v = dynamic_cast<CChildView*>(child)) view = v;
  return view;
}

// Runs the loop until the main window has drawn its editor (the window of the GUI library's frame
// in the view's window), or the view where there is no editor to draw, for a picture of it.
bool WaitForEditorDrawn(wxFrame* frame) {
  CChildView* view = ClientView(frame);
  if (!view) return false;
  wxWindow* drawn = view;
  for (wxWindow* editor : view->GuiWindow()->GetChildren())
    if (editor->IsShown() && editor->GetSize().x > 0 && editor->GetSize().y > 0) drawn = editor;
  return wxdialogs::WaitForDrawing(frame, {drawn});
}

// The open text field of an edit: a shown text control inside the window; null when none is.
wxTextCtrl* OpenTextField(wxWindow* window) {
  for (wxWindow* child : window->GetChildren()) {
    if (auto* text = dynamic_cast<wxTextCtrl*>(child); text && text->IsShown()) return text;
    if (wxTextCtrl* text = OpenTextField(child)) return text;
  }
  return nullptr;
}

// Closes the main window, ends the program and then its loops.
void EndProgram(std::unique_ptr<CKorvanApp>& app, wxFrame* frame,
                std::unique_ptr<wxEventLoopActivator>& active, std::unique_ptr<wxGUIEventLoop>& events,
                std::unique_ptr<CGLibLoop>& loop) {
  if (app) {
    if (frame) frame->Close();
    Pump();
    app.reset();
    Pump();
  }
  active.reset();
  events.reset();
  loop.reset();
}

// The size the toolkit has laid a window's widget out at (GTK 3, which wx draws with here, looked
// up in the process so that the tests need no GTK headers).
wxSize ToolkitAllocation(wxWindow* window) {
  using Get = int (*)(void*);
  static const auto width = ToolkitFunction<Get>("gtk_widget_get_allocated_width");
  static const auto height = ToolkitFunction<Get>("gtk_widget_get_allocated_height");
  if (!width || !height || !window || !window->GetHandle()) return wxDefaultSize;
  return wxSize(width(window->GetHandle()), height(window->GetHandle()));
}

// How many different colours a bitmap's opaque pixels show.
std::size_t ColourCount(const wxBitmap& bitmap) {
  if (!bitmap.IsOk()) return 0;
  const wxImage image = bitmap.ConvertToImage();
  std::set<unsigned> colours;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) {
      if (image.HasAlpha() && image.GetAlpha(x, y) < 128) continue;
      colours.insert((unsigned(image.GetRed(x, y)) << 16) | (unsigned(image.GetGreen(x, y)) << 8) |
                     image.GetBlue(x, y));
    }
  return colours.size();
}

// Runs act on the dialog find() gives once its modal loop runs and it is on the screen (a timer of
// that loop). A dialog that never comes up fails the test, which ends it (tests/support/WxTestRun.h):
// nothing else would end the loop that waits for it.
void WhenDialogOpens(std::function<wxDialog*()> find, std::function<void(wxDialog*)> act) {
  auto* timer = new wxTimer;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
  timer->Bind(wxEVT_TIMER, [timer, find, act, end](wxTimerEvent&) {
    wxDialog* dialog = find();
    if (!dialog || !dialog->IsShownOnScreen()) {
      if (std::chrono::steady_clock::now() > end) FAIL() << "the dialog did not come up";
      return;
    }
    timer->Stop();
    // Deleted once act has returned: the timer holds this handler and its copy of act, and a
    // loop that act runs (a box's) may take in the calls queued before it.
    act(dialog);
    wxTheApp->CallAfter([timer] { delete timer; });
  });
  timer->Start(50);
}

CMidiMaster* MakeMidi() {
  return new kv_fakes::FakeMidiMaster;
}
CEuConMaster* MakeEuCon() {
  return new kv_fakes::FakeEuConMaster;
}

// The program started on an empty setting file given on its command line, with the Options and
// About commands run by the real dialogs; each test is a process of its own.
class MainWindowWx : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StartWx()) GTEST_SKIP() << "no display";
    char pattern[] = "/tmp/kv_korvan_wx_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    KvRegReset();
    setup = folder + "/Studio A.kvs";
    std::ofstream(setup, std::ios::binary).flush();

    loop = std::make_unique<CGLibLoop>();
    events = std::make_unique<wxGUIEventLoop>();
    active = std::make_unique<wxEventLoopActivator>(events.get());
    SAppParts parts;
    parts.makeWindow = [](CMainFrame& frame) { return MakeWxFrameWindow(frame); };
    parts.makeMidi = MakeMidi;
    parts.makeEuCon = MakeEuCon;
    parts.makeGui = KvGuiMain;
    parts.watchInterfaces = false;
    // As the program's: its main loop is the test's (the passes of RunUntil); a dialog's or a
    // box's loop runs inside one of its callbacks.
    parts.atMainLoop = [this] {
      return wxEventLoopBase::GetActive() == events.get() && kvtest::LoopCallbackDepth() <= 1;
    };
    parts.endInnermostModal = [this] { modals.EndInnermost(); };
    parts.hooks.optionsDialog = [this](CKorvanApp& a) {
      ++options;
      if (inOptions) WhenDialogOpens(GetOptionsDialog, inOptions);
      ShowOptionsDialog(a);
    };
    parts.hooks.aboutDialog = [this](CKorvanApp& a) {
      if (inAbout) WhenDialogOpens(GetAboutDialog, inAbout);
      ShowAboutDialog(a.GetInventory(),
                      shell::SLibraryVersions{KvGuiVersion(), "5.8.1.6", "5.8.1.6", "5.8.1.6", L""});
    };
    parts.hooks.makeTrayMenu = [this](CKorvanApp& a, int mode) -> std::unique_ptr<IShellObject> {
      return makeTray ? makeTray(a, mode) : nullptr;
    };
    app = std::make_unique<CKorvanApp>(std::move(parts));
    ASSERT_TRUE(app->InitInstance({"korvan", setup}));
    Pump();
    frame = GetWxMainFrame(app->GetMainFrame()->Window());
    ASSERT_NE(frame, nullptr);
  }

  void TearDown() override {
    EndProgram(app, frame, active, events, loop);
    KvRegReset();
    if (!folder.empty()) {
      std::error_code ec;
      fs::remove_all(folder, ec);
    }
  }

  std::string folder, setup;
  // The modal dialogs open, as the program keeps them to end them when it is told to end.
  CModalDialogs modals;
  std::unique_ptr<CGLibLoop> loop;
  std::unique_ptr<wxGUIEventLoop> events;
  std::unique_ptr<wxEventLoopActivator> active;
  std::unique_ptr<CKorvanApp> app;
  wxFrame* frame = nullptr;
  int options = 0;
  // What a test does in each dialog once it is up.
  std::function<void(wxDialog*)> inOptions, inAbout;
  // The tray icon a tray mode makes (none unless a test says).
  std::function<std::unique_ptr<IShellObject>(CKorvanApp&, int)> makeTray;

  // Stores tray mode 2, "System tray only", and makes its icon with makeTray.
  void TrayOnly() {
    SGuiSettings options = CRegistrySettings::ReadOptions();
    options.trayMode = 2;
    ASSERT_EQ(CRegistrySettings::WriteOptions(options, {}), 0u);
    app->SetTrayMode(2);
    ASSERT_NE(app->GetTrayMenu(), nullptr);
  }
};

TEST_F(MainWindowWx, ShowsMenusEditorAndTheFileFromTheCommandLine) {
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(frame->GetTitle(), "Korvan 5.8.1.6 - Studio A.kvs");
  EXPECT_EQ(frame->GetClientSize(), wxSize(538, 558));
  wxMenuBar* bar = frame->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetMenuCount(), 3u);
  EXPECT_EQ(bar->GetMenuLabel(0), "&File");
  EXPECT_EQ(bar->GetMenuLabel(1), "&Settings");
  EXPECT_EQ(bar->GetMenuLabel(2), "&Help");
  wxMenu* file = bar->GetMenu(0);
  EXPECT_EQ(file->FindItemByPosition(0)->GetItemLabel(), "&Open...\tCtrl+O");
  // The recent list is rebuilt when the menu opens.
  wxMenuEvent open(wxEVT_MENU_OPEN, 0, file);
  frame->GetEventHandler()->ProcessEvent(open);
  wxMenu* recent = file->FindItemByPosition(1)->GetSubMenu();
  ASSERT_NE(recent, nullptr);
  ASSERT_EQ(recent->GetMenuItemCount(), 1u);
  EXPECT_EQ(recent->FindItemByPosition(0)->GetItemLabelText(), wxString::FromUTF8(setup));
  wxMenu* profiles = file->FindItemByPosition(8)->GetSubMenu();
  ASSERT_NE(profiles, nullptr);
  EXPECT_EQ(profiles->FindItemByPosition(0)->GetItemLabelText(), "<empty>");
  EXPECT_FALSE(profiles->FindItemByPosition(0)->IsEnabled());
  EXPECT_NE(app->GetViewStates(), nullptr) << "the GUI library is open in the client view";
  ASSERT_TRUE(WaitForEditorDrawn(frame));
  EXPECT_TRUE(wxdialogs::Capture(frame, "korvan-main"));

  // Closing stores the placement and ends the application's objects.
  frame->Close();
  Pump();
  u32 right = 0;
  EXPECT_TRUE(CRegistrySettings::ReadSetting("WindowRight", &right));
  EXPECT_EQ(app->GetInventory(), nullptr);
  frame = nullptr;
}

TEST_F(MainWindowWx, CtrlCommaOpensTheOptionsAndOkStoresThem) {
  frame->Raise();
  frame->SetFocus();
  Pump();
  bool optionsSeen = false;
  inOptions = [&](wxDialog* dialog) {
    optionsSeen = true;
    EXPECT_EQ(dialog->GetTitle(), "Options");
    auto* colours = dynamic_cast<wxChoice*>(dialog->FindWindow(1061));
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->GetStringSelection(), "Grey");
    colours->SetSelection(0);
    const wxRect client(dialog->GetClientSize());
    for (int id : {wxID_OK, wxID_CANCEL}) {
      wxWindow* button = dialog->FindWindow(id);
      ASSERT_NE(button, nullptr);
      EXPECT_TRUE(client.Contains(button->GetRect())) << "button " << id << " lies inside the dialog";
    }
    ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
    EXPECT_TRUE(wxdialogs::Capture(dialog, "korvan-options"));
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(dialog->FindWindow(wxID_OK));
    dialog->GetEventHandler()->ProcessEvent(ok);
  };
  // The simulated key goes to the X input focus: without a window manager that is the window
  // under the pointer, so the pointer goes over the frame first, and the key is sent once the
  // frame has the focus (a busy machine can take a while to get there).
  wxUIActionSimulator sim;
  sim.MouseMove(frame->GetScreenRect().GetPosition() + frame->GetClientSize() / 2);
  ASSERT_TRUE(RunUntil([&] { return kvtest::HasFocusIn(frame); })) << "the frame takes the keyboard";
  sim.Char(',', wxMOD_CONTROL);
  EXPECT_TRUE(RunUntil([&] { return options > 0; }));
  Pump();
  EXPECT_EQ(options, 1);
  EXPECT_TRUE(optionsSeen);
  u32 layout = 9;
  EXPECT_TRUE(CRegistrySettings::ReadSetting("GuiLayout", &layout));
  EXPECT_EQ(layout, 0u) << "confirmed: the colour scheme is stored";
  EXPECT_NE(app->GetViewStates(), nullptr) << "the GUI library is open again after the reconnect";
}

// A tray icon that a tray host has taken in, as the icon's object tells (the shell's default).
class CIconInATray : public IShellObject {};

// Tells the main window what the toolkit tells when the window manager has minimised or restored
// it, at the moment the test chooses: the toolkit passes that word on whenever the program gets to
// it, after whatever the program did meanwhile.
void TellIconized(wxFrame* frame, bool iconized) {
  wxIconizeEvent told(frame->GetId(), iconized);
  told.SetEventObject(frame);
  frame->HandleWindowEvent(told);
}

// In the tray only, a minimise goes into the tray, but a show that came after the program's own
// minimise (the tray-only start's) and before the toolkit told of it stands: the click on the icon
// that brought the window back is not undone. A minimise by the user after that goes into the tray
// again.
TEST_F(MainWindowWx, InTheTrayOnlyAShowIsNotUndoneByAMinimiseToldAfterIt) {
  makeTray = [](CKorvanApp&, int) { return std::make_unique<CIconInATray>(); };
  TrayOnly();
  ASSERT_FALSE(HasFatalFailure());
  IFrameWindow* window = app->GetMainFrame()->Window();
  enum class EStep { Minimise, Show, ToldMinimised, ToldRestored };
  using enum EStep;
  struct SCase {
    const char* what;
    std::vector<EStep> steps;
    bool shown;
  };
  const SCase cases[] = {
      {"minimised by the program, told: into the tray", {Minimise, ToldMinimised}, false},
      {"minimised, shown from the icon, then told of the minimise", {Minimise, Show, ToldMinimised}, true},
      {"the same, restored, then minimised by the user", {Minimise, Show, ToldMinimised, ToldRestored, ToldMinimised},
       false},
      {"minimised by the user, told, shown from the icon", {ToldMinimised, Show}, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    ShowMainWindow(frame);
    TellIconized(frame, false);
    // Drawn: the toolkit has had the server's word that the window is mapped. Told of it later,
    // after a hide, wx would take the window for shown again.
    ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {frame}));
    Pump();
    ASSERT_TRUE(frame->IsShown());
    // Each step comes once the server's word on the hide or show of the one before is in, as a
    // user's next click comes after what the server said before it: on a busy machine a step
    // taken at once would meet that word late, out of order. The word that the window was
    // minimised is the test's own, told when the case says.
    for (EStep step : c.steps) {
      if (step == Minimise) window->Minimize();
      if (step == Show) ShowMainWindow(frame);
      if (step == ToldMinimised || step == ToldRestored) TellIconized(frame, step == ToldMinimised);
      ASSERT_TRUE(RunUntil([&] { return xmapstate::Agree(frame->GetHandle(), frame->IsShown()); }))
          << "the window's mapping on the server and in the toolkit agrees with its being shown";
    }
    Pump();
    EXPECT_EQ(frame->IsShown(), c.shown);
  }
  ShowMainWindow(frame);
  TellIconized(frame, false);
  Pump();
}

// In the tray only, a minimise told after a show of the window hidden into the tray, before the
// window is mapped again, is a late word of the window manager on the window as it was before the
// show (one that had not yet done with an earlier minimise): the window the user brought back
// stays. Once the window is mapped, the user's own minimise goes into the tray.
TEST_F(MainWindowWx, InTheTrayOnlyAMinimiseToldBeforeTheShownWindowIsMappedDoesNotHideIt) {
  makeTray = [](CKorvanApp&, int) { return std::make_unique<CIconInATray>(); };
  TrayOnly();
  ASSERT_FALSE(HasFatalFailure());
  struct SCase {
    const char* what;
    bool mappedFirst;  // the minimise is told once the program has had the server's map
    bool shown;
  };
  const SCase cases[] = {
      {"told before the map, then a restore", false, true},
      {"told once the window is mapped: the user's own minimise", true, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    ShowMainWindow(frame);
    TellIconized(frame, false);
    ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {frame}));
    Pump();
    // Minimised by the user: into the tray, and the server's unmap told.
    TellIconized(frame, true);
    ASSERT_TRUE(RunUntil([&] { return !frame->IsShown() && xmapstate::Agree(frame->GetHandle(), false); }));
    Pump();
    // Shown from the icon; the word of a minimise comes before the program has the server's map,
    // or after the window has drawn (the server mapped it).
    ShowMainWindow(frame);
    if (c.mappedFirst) ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {frame}));
    TellIconized(frame, true);
    if (!c.mappedFirst) TellIconized(frame, false);
    ASSERT_EQ(frame->IsShown(), c.shown);
    ASSERT_TRUE(RunUntil([&] { return xmapstate::Agree(frame->GetHandle(), frame->IsShown()); }));
    Pump();
    EXPECT_EQ(frame->IsShown(), c.shown);
  }
  ShowMainWindow(frame);
  TellIconized(frame, false);
  Pump();
}

// In the tray only, the window minimised while a dialog was open and shown again (from the icon)
// before the toolkit tells of the restore stays shown: the wait that would put it into the tray
// once the dialog has closed ends with the show. The user's own minimise after that goes into the
// tray.
TEST_F(MainWindowWx, InTheTrayOnlyAShowEndsTheWaitToHideTheWindowMinimisedUnderADialog) {
  makeTray = [](CKorvanApp&, int) { return std::make_unique<CIconInATray>(); };
  TrayOnly();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {frame}));
  inOptions = [&](wxDialog* dialog) {
    TellIconized(frame, true);
    dialog->EndModal(wxID_CANCEL);
  };
  app->GetMainFrame()->OnCommand(ID_OPTIONS);
  ASSERT_EQ(GetOptionsDialog(), nullptr);
  // The dialog is gone, and the loop has not run since: the wait, which looks again only from the
  // loop, has not yet put the window into the tray.
  ASSERT_TRUE(frame->IsShown());
  ASSERT_TRUE(MainWindowWaitsForTray(frame)) << "the minimise under the dialog set no wait for the tray";
  // Shown at once, as the dialog closes. The wait goes on until it hides the window or it ends
  // without: its end, not a time, is what the test waits for.
  ShowMainWindow(frame);
  ASSERT_TRUE(RunUntil([&] { return !frame->IsShown() || !MainWindowWaitsForTray(frame); }));
  ASSERT_TRUE(frame->IsShown()) << "the window just shown went into the tray";
  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {frame}));
  TellIconized(frame, true);
  EXPECT_TRUE(RunUntil([&] { return !frame->IsShown(); })) << "the user's minimise after the show is undone";
  ShowMainWindow(frame);
  TellIconized(frame, false);
  Pump();
}

// In the tray only, a minimise while a dialog is open leaves the window where the window manager
// has it, and under the dialog: hidden into the tray, it would leave the dialog over nothing. Once
// the dialog has closed, the minimised window goes into the tray.
TEST_F(MainWindowWx, InTheTrayOnlyAMinimiseWhileADialogIsOpenGoesIntoTheTrayOnlyOnceItCloses) {
  makeTray = [](CKorvanApp&, int) { return std::make_unique<CIconInATray>(); };
  TrayOnly();
  ASSERT_FALSE(HasFatalFailure());
  bool seen = false;
  inOptions = [&](wxDialog* dialog) {
    seen = true;
    TellIconized(frame, true);
    EXPECT_TRUE(frame->IsShown()) << "hidden into the tray with Options open over it";
    dialog->EndModal(wxID_CANCEL);
  };
  app->GetMainFrame()->OnCommand(ID_OPTIONS);
  EXPECT_TRUE(seen);
  EXPECT_EQ(GetOptionsDialog(), nullptr);
  EXPECT_TRUE(RunUntil([&] { return !frame->IsShown(); })) << "the minimised window stays out of the tray";
  ShowMainWindow(frame);
  TellIconized(frame, false);
  Pump();
}

// The tray icon that goes (Options set "Taskbar", or another tray mode) brings back the window
// hidden into it: nothing else could.
TEST_F(MainWindowWx, TheTrayIconThatGoesBringsBackTheWindowHiddenIntoIt) {
  makeTray = [](CKorvanApp& a, int mode) { return MakeTrayMenu(a, mode); };
  for (int mode : {0, 1}) {
    SCOPED_TRACE("to tray mode " + std::to_string(mode));
    TrayOnly();
    ASSERT_FALSE(HasFatalFailure());
    frame->Hide();
    Pump();
    app->SetTrayMode(mode);
    Pump();
    EXPECT_TRUE(frame->IsShown());
  }
}

// The X window of a top-level window (GTK 3, looked up in the process as above).
unsigned long XWindowOf(wxWindow* window) {
  using GetWindow = void* (*)(void*);
  using GetXid = unsigned long (*)(void*);
  static const auto windowOf = ToolkitFunction<GetWindow>("gtk_widget_get_window");
  static const auto xid = ToolkitFunction<GetXid>("gdk_x11_window_get_xid");
  void* native = windowOf && window && window->GetHandle() ? windowOf(window->GetHandle()) : nullptr;
  return native && xid ? xid(native) : 0;
}

// Records every mouse button pressed in window or a window inside it.
void RecordClicks(wxWindow* window, const std::shared_ptr<std::vector<std::string>>& reached) {
  window->Bind(wxEVT_LEFT_DOWN, [reached, window](wxMouseEvent& event) {
    event.Skip();
    reached->push_back("click in " + wxString(window->GetClassInfo()->GetClassName()).ToStdString());
  });
  for (wxWindow* child : window->GetChildren()) RecordClicks(child, reached);
}

// While the loading dialog of a setting file waits for a unit that is not there, nothing the user
// does reaches the main window or the editor behind it: Ctrl+O, Ctrl+Q, a click on the File menu, a
// click in the editor and the window manager's close request, each sent through the X server as a
// user's would come. The window stays disabled through the idle passes that answer its menus'
// states (it used to be enabled again at the first, so that all of it reached the window). Escape,
// the dialog's Cancel, ends the load, which names no file; the window is usable again.
// Picture: screens/korvan-loading-over-the-window.png.
TEST_F(MainWindowWx, NothingReachesTheWindowBehindAWaitingLoadingDialog) {
  const std::vector<u8> bytes =
      setup_test::FileBuilder().Header().Unit("ZZ9999", 3, "Booth", "Varro", "198.51.100.99", {}).End().bytes;
  const std::string gone = folder + "/gone.kvs";
  std::ofstream(gone, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Kept by the handlers: the window's end at the test's end comes through them too.
  const auto reached = std::make_shared<std::vector<std::string>>();
  frame->Bind(wxEVT_MENU, [reached](wxCommandEvent& event) {
    event.Skip();
    reached->push_back("command " + std::to_string(event.GetId()));
  });
  frame->Bind(wxEVT_MENU_OPEN, [reached](wxMenuEvent& event) {
    event.Skip();
    reached->push_back("menu opened");
  });
  frame->Bind(wxEVT_CLOSE_WINDOW, [reached](wxCloseEvent& event) {
    event.Skip();
    reached->push_back("close");
  });
  CChildView* view = ClientView(frame);
  ASSERT_NE(view, nullptr);
  RecordClicks(view, reached);
  ASSERT_TRUE(WaitForEditorDrawn(frame));
  const unsigned long xWindow = XWindowOf(frame);
  ASSERT_NE(xWindow, 0u);
  const wxRect menus = frame->GetMenuBar()->GetScreenRect();
  const wxPoint fileMenu(menus.x + 15, menus.y + menus.height / 2);
  const wxPoint editor = view->GetScreenRect().GetPosition() + view->GetSize() / 2;

  bool tried = false, disabled = false;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    wxWindow* box = GetWxLoadingStatusWindow();
    if (!box || !box->IsShownOnScreen()) {
      timer.StartOnce(50);
      return;
    }
    EXPECT_TRUE(wxdialogs::WaitForDrawing(box, {box}));
    // The idle passes that ask the window and its menus for their states.
    for (int pass = 0; pass < 3; ++pass) {
      wxWakeUpIdle();
      Pump();
    }
    disabled = !frame->IsEnabled();
    EXPECT_TRUE(wxdialogs::Capture(box, "korvan-loading-over-the-window"));
    // Without a window manager the keyboard goes to the window under the pointer.
    EXPECT_TRUE(xkeys::MovePointer(editor.x, editor.y));
    EXPECT_TRUE(xkeys::PressWith("Control_L", "o"));
    EXPECT_TRUE(xkeys::PressWith("Control_L", "q"));
    EXPECT_TRUE(xkeys::Click(fileMenu.x, fileMenu.y));
    EXPECT_TRUE(xkeys::Click(editor.x, editor.y));
    EXPECT_TRUE(xkeys::AskToClose(xWindow));
    // The dialog's own key comes after all of it: once it has been handled, so has the rest.
    const wxPoint inBox = box->GetScreenRect().GetPosition() + box->GetSize() / 2;
    EXPECT_TRUE(xkeys::MovePointer(inBox.x, inBox.y));
    EXPECT_TRUE(xkeys::Press("Escape"));
    tried = true;
    if (!RunUntil([] { return GetWxLoadingStatusWindow() == nullptr; })) {
      ADD_FAILURE() << "Escape did not reach the loading dialog";
      LoadingStatusDialog::CancelRunning();
    }
  });
  timer.StartOnce(50);
  app->GetMainFrame()->OpenSetupFile(gone, false);
  timer.Stop();
  Pump();
  EXPECT_TRUE(tried) << "the loading dialog did not come up";
  EXPECT_TRUE(disabled) << "the window was enabled behind the dialog";
  EXPECT_EQ(*reached, std::vector<std::string>{}) << "reached the window behind the dialog";
  EXPECT_EQ(GetWxLoadingStatusWindow(), nullptr);
  EXPECT_TRUE(frame->IsEnabled()) << "the window is usable again";
  EXPECT_EQ(app->SetupPath(), "") << "the cancelled file is named as the document";
  EXPECT_EQ(frame->GetTitle(), "Korvan 5.8.1.6");
}

// The window carries the program icon at every size the desktop may ask for, each drawn from
// the vector picture (several colours, not a scaled square); screens/program-icon-<size>.png.
TEST_F(MainWindowWx, CarriesTheProgramIconAtEverySize) {
  const wxIconBundle& icons = frame->GetIcons();
  ASSERT_EQ(icons.GetIconCount(), shell::ProgramIconSizes().size());
  for (int size : shell::ProgramIconSizes()) {
    SCOPED_TRACE(size);
    const wxIcon icon = icons.GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NONE);
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetWidth(), size);
    EXPECT_EQ(icon.GetHeight(), size);
    wxBitmap bitmap;
    bitmap.CopyFromIcon(icon);
    EXPECT_GE(ColourCount(bitmap), 6u);
    const wxImage image = bitmap.ConvertToImage();
    // Transparent corners around an opaque face.
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_LT(image.GetAlpha(0, 0), 64);
    EXPECT_EQ(image.GetAlpha(size / 2, size / 2), 255);
    EXPECT_TRUE(
        bitmap.SaveFile(wxdialogs::ScreenPath("program-icon-" + std::to_string(size)), wxBITMAP_TYPE_PNG));
  }
}

TEST_F(MainWindowWx, AboutShowsTheVersions) {
  bool aboutSeen = false;
  inAbout = [&](wxDialog* dialog) {
    aboutSeen = true;
    EXPECT_EQ(dialog->GetTitle(), "About Korvan");
    auto* title = dynamic_cast<wxStaticText*>(dialog->FindWindow(1029));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetLabel(), "Korvan 5.8");
    auto* info = dynamic_cast<wxStaticText*>(dialog->FindWindow(1024));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->GetLabel().StartsWith("5.8.1.6 f8e70b17 (Pipeline ID 534)"));
    // The program's icon, not a flat square.
    wxStaticBitmap* icon = nullptr;
    for (wxWindow* child : dialog->GetChildren())
      if (auto* b = dynamic_cast<wxStaticBitmap*>(child)) icon = b;
    ASSERT_NE(icon, nullptr);
    EXPECT_GE(ColourCount(icon->GetBitmap()), 6u);
    ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
    EXPECT_TRUE(wxdialogs::Capture(dialog, "korvan-about"));
    dialog->EndModal(wxID_OK);
  };
  app->GetMainFrame()->OnCommand(ID_APP_ABOUT);
  EXPECT_TRUE(aboutSeen);
}

// The modal dialogs open now, innermost last, as wx reports them (a message box is the toolkit's
// own dialog, which no window list of wx's holds), and the texts of the boxes asked.
class COpenDialogs final : public wxModalDialogHook {
 public:
  COpenDialogs() { Register(); }
  std::vector<wxDialog*> open;
  std::vector<std::string> asked;

 protected:
  int Enter(wxDialog* dialog) override {
    open.push_back(dialog);
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) asked.push_back(box->GetMessage().utf8_string());
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override {
    const auto last = std::find(open.rbegin(), open.rend(), dialog);
    if (last != open.rend()) open.erase(std::next(last).base());
  }
};

// Whether a modal dialog is on the screen: wx shows a message box through the toolkit alone.
bool DialogOnScreen(wxDialog* dialog) {
  using GetFlag = int (*)(void*);
  static const auto mapped = ToolkitFunction<GetFlag>("gtk_widget_get_mapped");
  if (!dynamic_cast<wxMessageDialog*>(dialog)) return dialog->IsShownOnScreen();
  return mapped && dialog->GetHandle() && mapped(dialog->GetHandle());
}

// Answers a message box as its button would (wxYES, wxNO or wxCANCEL); a dialog ends with Cancel.
void AnswerDialog(wxDialog* dialog, int answer) {
  using Respond = void (*)(void*, int);
  static const auto respond = ToolkitFunction<Respond>("gtk_dialog_response");
  constexpr int kCancel = -6, kYes = -8, kNo = -9;  // the toolkit's responses of the buttons
  if (!dynamic_cast<wxMessageDialog*>(dialog))
    dialog->EndModal(wxID_CANCEL);
  else if (respond && dialog->GetHandle())
    respond(dialog->GetHandle(), answer == wxYES ? kYes : answer == wxNO ? kNo : kCancel);
}

// A wait inside a dialog's or a box's loop, which RunUntil's bound does not reach: the test cannot
// go on while a loop runs for good, so it ends here with why once the hang guard's time is over.
class CLoopGuard {
 public:
  void Check(const std::string& what, std::size_t open) const {
    if (std::chrono::steady_clock::now() > m_end)
      kvtest::EndTestNow(what + "; still open: " + std::to_string(open) + " dialogs");
  }

 private:
  const std::chrono::steady_clock::time_point m_end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
};

// Runs fn once from whatever loop runs when its timer comes (a dialog's, a box's), as the toolkit
// runs an event's handler; the timer goes once fn has returned.
void FromTheLoop(std::function<void()> fn) {
  auto* timer = new wxTimer;
  timer->Bind(wxEVT_TIMER, [timer, fn](wxTimerEvent&) {
    fn();
    wxTheApp->CallAfter([timer] { delete timer; });
  });
  timer->StartOnce(1);
}

// The session's query or its end, as the desktop's would come to the main window: a close event
// of its own. Whether the window let the session go on (a query not refused).
bool DeliverSessionEvent(wxFrame* frame, wxEventType type) {
  wxCloseEvent event(type, frame->GetId());
  event.SetEventObject(frame);
  event.SetCanVeto(type == wxEVT_QUERY_END_SESSION);
  frame->GetEventHandler()->ProcessEvent(event);
  return !event.GetVeto();
}

// Options that the settings file cannot take, its disk full (a small file system of its own,
// filled, in a mount namespace of the test's), are not kept: OK shows a box over the Options that
// says so and why, as a setting file's save does, and the Options stay open with what was chosen.
// Once the disk has room again, the same OK stores them and closes the dialog.
TEST_F(MainWindowWx, OptionsTheSettingsFileCannotTakeAreSaidToBeNotSavedAndTheDialogStays) {
  // Only this thread (the program's UI thread, which stores the settings) sees the mount.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "no mount namespace: " << std::strerror(errno);
  const std::string settingsFolder = folder + "/korvan", settings = settingsFolder + "/settings.ini";
  std::string kept;
  {
    std::ifstream in(settings, std::ios::binary);
    kept.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_FALSE(kept.empty()) << "the start stored its first values";
  ASSERT_EQ(::mount("tmpfs", settingsFolder.c_str(), "tmpfs", 0, "size=64k,mode=0700"), 0) << std::strerror(errno);
  struct SUnmount {
    std::string at;
    ~SUnmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{settingsFolder};
  std::ofstream(settings, std::ios::binary) << kept;
  const std::string filler = settingsFolder + "/filler";
  {
    std::ofstream out(filler, std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 1024 && out; ++i) out << block << std::flush;
  }
  // What the file system has room for, and the names in the folder with their sizes and links:
  // said where a save went through that should not have.
  const auto space = [&] {
    struct statvfs vfs {};
    std::string text = ::statvfs(settingsFolder.c_str(), &vfs) == 0
                           ? std::to_string(vfs.f_bavail) + " of " + std::to_string(vfs.f_blocks) + " blocks free"
                           : std::string("no statvfs: ") + std::strerror(errno);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(settingsFolder, ec)) {
      struct stat st {};
      ::lstat(entry.path().c_str(), &st);
      text += "; " + entry.path().filename().string() + " " + std::to_string(st.st_size) + " bytes, " +
              std::to_string(st.st_nlink) + " links";
    }
    return text;
  };
  {
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(settingsFolder.c_str(), &vfs), 0) << std::strerror(errno);
    ASSERT_EQ(vfs.f_bavail, 0u) << "the file system is not full: " << space();
  }

  COpenDialogs dialogs;
  std::vector<wxWindow*> boxParents;
  const CLoopGuard guard;
  wxTimer user;
  user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    guard.Check("a box was not answered", dialogs.open.size());
    if (dialogs.open.empty() || !dynamic_cast<wxMessageDialog*>(dialogs.open.back()) ||
        !DialogOnScreen(dialogs.open.back()))
      return;
    wxDialog* box = dialogs.open.back();
    boxParents.push_back(box->GetParent());
    EXPECT_TRUE(wxdialogs::Capture(box, "korvan-options-not-saved"));
    AnswerDialog(box, wxCANCEL);
  });
  user.Start(50);
  bool stayed = false, stored = false;
  std::string savedOnTheFullDisk;
  wxWindow* optionsDialog = nullptr;
  inOptions = [&](wxDialog* dialog) {
    optionsDialog = dialog;
    auto* colours = dynamic_cast<wxChoice*>(dialog->FindWindow(1061));
    ASSERT_NE(colours, nullptr);
    ASSERT_EQ(colours->GetSelection(), 1);
    colours->SetSelection(0);
    auto ok = [&] {
      wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
      press.SetEventObject(dialog->FindWindow(wxID_OK));
      dialog->GetEventHandler()->ProcessEvent(press);
    };
    ok();
    // Ended as if kept: the dialog goes once its loop is back, and nothing of it is read again.
    if (!dialog->IsModal()) {
      std::ifstream in(settings, std::ios::binary);
      savedOnTheFullDisk = space() + "; the settings file:\n" + std::string(std::istreambuf_iterator<char>(in), {});
      return;
    }
    stayed = dialog->IsShown() && colours->GetSelection() == 0;
    if (stayed) {
      EXPECT_TRUE(wxdialogs::Capture(dialog, "korvan-options-after-not-saved"));
      fs::remove(filler);
      ok();
      stored = !dialog->IsModal();
    }
  };
  FromTheLoop([&] { app->GetMainFrame()->OnCommand(ID_OPTIONS); });
  ASSERT_TRUE(RunUntil([&] { return options > 0 && !GetOptionsDialog(); })) << "the Options did not end";
  user.Stop();
  ASSERT_EQ(savedOnTheFullDisk, "") << "OK on the full disk closed the Options as if the options were kept";
  EXPECT_EQ(dialogs.asked,
            std::vector<std::string>{"The options could not be saved to the settings file\n" + settings +
                                     "\nError code: 0x0000001C (No space left on device)"});
  ASSERT_EQ(boxParents.size(), 1u);
  EXPECT_EQ(boxParents[0], optionsDialog) << "the box is not over the Options";
  EXPECT_TRUE(stayed) << "the Options closed as if kept";
  EXPECT_TRUE(stored) << "OK with room on the disk did not close the Options";
  u32 layout = 9;
  EXPECT_TRUE(CRegistrySettings::ReadSetting("GuiLayout", &layout));
  EXPECT_EQ(layout, 0u) << "the colour scheme is stored once there is room";
  EXPECT_NE(app->GetViewStates(), nullptr) << "the GUI library is open after the reconnect";
}

// What waits in its modal loop when the session's end comes, and the answer to the question the
// end's close asks.
enum class EWaiting { QueryQuestion, CloseQuestion, Options };
struct SSessionEndCase {
  const char* name;
  EWaiting waiting;
  int endAnswer;  // wxYES or wxNO
};

class SessionEndWx : public MainWindowWx, public ::testing::WithParamInterface<SSessionEndCase> {};

// The session's end that comes while the program waits in one of its modal loops, a save
// question or a dialog, with the setting file changed and "Ask" as its save option. The end does
// not close the window from inside that loop (the box would return into a window that is gone):
// it ends what is open, from the inside out, as its Cancel would, and closes as a close does once
// the program is back at its main loop, with the question a close asks. The question ended so
// reads as Cancel: what asked it stops and saves nothing. The program ends, the setting file saved
// only on a Yes to the end's own question, the settings stored as a close stores them.
TEST_P(SessionEndWx, AQuestionOrDialogThatWaitsIsClosedFirst) {
  const SSessionEndCase& c = GetParam();
  const std::string question = "Do you want to save the changes to the setting file: Studio A.kvs?";
  app->SetSetupModified(true);
  const SPlacement placement = app->GetMainFrame()->Window()->GetPlacement();
  const u32 notStored = 0xDEAD;
  CRegistrySettings::WriteRegistryValue(HKEY_CURRENT_USER, "Settings", "WindowRight", REG_DWORD, &notStored,
                                        "");
  u32 layout = 9;
  const bool layoutStored = CRegistrySettings::ReadSetting("GuiLayout", &layout);
  COpenDialogs dialogs;
  IFrameWindow* window = app->GetMainFrame()->Window();
  wxDialog* first = nullptr;  // what waits when the end comes
  bool endSent = false, endReturned = false, laterAnswered = false, firstLeftToTheUser = false;
  bool goneUnderADialog = false;
  std::string opener = "not returned";
  // Boxes are answered as a user would, the innermost first: every box after the first with the
  // case's answer; the first (or the dialog) only if it is still open once a later box has been
  // answered, with No (Cancel).
  const CLoopGuard guard;
  wxTimer user;
  user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    guard.Check("the program did not end", dialogs.open.size());
    if (!window->Exists() && !dialogs.open.empty()) goneUnderADialog = true;
    if (dialogs.open.empty() || !DialogOnScreen(dialogs.open.back())) return;
    wxDialog* innermost = dialogs.open.back();
    if (!first) {
      first = innermost;
      return;
    }
    if (innermost == first && !endSent) {
      endSent = true;
      FromTheLoop([&] {
        DeliverSessionEvent(frame, wxEVT_END_SESSION);
        endReturned = true;
      });
      return;
    }
    if (innermost != first) {
      AnswerDialog(innermost, c.endAnswer);
      laterAnswered = true;
    } else if (laterAnswered) {
      firstLeftToTheUser = true;
      AnswerDialog(innermost, wxNO);
    }
  });
  user.Start(20);
  FromTheLoop([&] {
    switch (c.waiting) {
      case EWaiting::QueryQuestion:
        opener = DeliverSessionEvent(frame, wxEVT_QUERY_END_SESSION) ? "query accepted" : "query refused";
        break;
      case EWaiting::CloseQuestion:
        opener = frame->Close() ? "close accepted" : "close refused";
        break;
      case EWaiting::Options:
        app->GetMainFrame()->OnCommand(ID_OPTIONS);
        opener = "options returned";
        break;
    }
  });
  EXPECT_TRUE(RunUntil([&] { return app->GetMainFrame() == nullptr && endReturned; }))
      << "the program did not end; " << dialogs.open.size() << " dialogs open";
  user.Stop();
  frame = nullptr;
  ASSERT_TRUE(endSent) << "the first question or dialog did not come up";
  const char* stopped = c.waiting == EWaiting::QueryQuestion   ? "query refused"
                        : c.waiting == EWaiting::CloseQuestion ? "close refused"
                                                               : "options returned";
  EXPECT_FALSE(goneUnderADialog) << "the window was closed while a dialog or box over it waited";
  EXPECT_FALSE(firstLeftToTheUser) << "what waited was still open after the end's own question";
  EXPECT_EQ(opener, stopped);
  const std::vector<std::string> asked = c.waiting == EWaiting::Options
                                             ? std::vector<std::string>{question}
                                             : std::vector<std::string>{question, question};
  EXPECT_EQ(dialogs.asked, asked);
  // The file was empty: a save writes at least its header.
  if (c.endAnswer == wxYES)
    EXPECT_GT(fs::file_size(setup), 0u) << "the end's own Yes saves the file";
  else
    EXPECT_EQ(fs::file_size(setup), 0u) << "saved by a question that was closed, or after No";
  u32 right = notStored;
  EXPECT_TRUE(CRegistrySettings::ReadSetting("WindowRight", &right));
  EXPECT_EQ(right, static_cast<u32>(placement.right)) << "the settings are stored as on a close";
  EXPECT_EQ(options, c.waiting == EWaiting::Options ? 1 : 0);
  EXPECT_EQ(CRegistrySettings::ReadSetting("GuiLayout", &layout), layoutStored)
      << "the Options the end closed stored their settings";
}

INSTANTIATE_TEST_SUITE_P(
    Waiting, SessionEndWx,
    ::testing::Values(SSessionEndCase{"QueryQuestionNo", EWaiting::QueryQuestion, wxNO},
                      SSessionEndCase{"QueryQuestionYes", EWaiting::QueryQuestion, wxYES},
                      SSessionEndCase{"CloseQuestionNo", EWaiting::CloseQuestion, wxNO},
                      SSessionEndCase{"OptionsDialogNo", EWaiting::Options, wxNO}),
    [](const ::testing::TestParamInfo<SSessionEndCase>& info) { return std::string(info.param.name); });

// The session's query that comes while a save question waits for its answer (an earlier query's,
// the close's) is refused at once: the same question is not asked again over it. The question
// that waits goes on as before: No lets the earlier query's session end, Cancel stops the close.
TEST_F(MainWindowWx, ASessionQueryWhileASaveQuestionWaitsIsRefusedWithoutAsking) {
  const std::string question = "Do you want to save the changes to the setting file: Studio A.kvs?";
  struct SCase {
    const char* what;
    bool query;  // the earlier query's question, else the close's
    int answer;  // to that question
    const char* outcome;
  };
  const SCase cases[] = {
      {"an earlier query's question, No", true, wxNO, "accepted"},
      {"the close's question, Cancel", false, wxCANCEL, "refused"},
  };
  app->SetSetupModified(true);
  COpenDialogs dialogs;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.asked.clear();
    wxDialog* waiting = nullptr;
    std::string first = "not returned", second = "not returned";
    bool secondSent = false;
    // The question that waits is answered once the second query has returned; a question that
    // query asked (over it) is answered No.
    const CLoopGuard guard;
    wxTimer user;
    user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      guard.Check("the question was not answered", dialogs.open.size());
      if (dialogs.open.empty() || !DialogOnScreen(dialogs.open.back())) return;
      wxDialog* innermost = dialogs.open.back();
      if (!waiting) waiting = innermost;
      if (innermost != waiting) {
        AnswerDialog(innermost, wxNO);
      } else if (!secondSent) {
        secondSent = true;
        FromTheLoop(
            [&] { second = DeliverSessionEvent(frame, wxEVT_QUERY_END_SESSION) ? "accepted" : "refused"; });
      } else if (second != "not returned") {
        AnswerDialog(innermost, c.answer);
      }
    });
    user.Start(20);
    FromTheLoop([&] {
      if (c.query)
        first = DeliverSessionEvent(frame, wxEVT_QUERY_END_SESSION) ? "accepted" : "refused";
      else
        first = frame->Close() ? "accepted" : "refused";
    });
    EXPECT_TRUE(RunUntil([&] { return first != "not returned"; })) << "the question was not answered";
    user.Stop();
    EXPECT_EQ(second, "refused");
    EXPECT_EQ(first, c.outcome);
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{question});
  }
  EXPECT_NE(app->GetMainFrame(), nullptr) << "the program goes on";
  EXPECT_TRUE(app->IsSetupModified());
  EXPECT_EQ(fs::file_size(setup), 0u) << "saved";
  app->SetSetupModified(false);  // the close at the test's end asks nothing
}

// The demo's studio: three simulated units on a studio link of a private namespace, named in the
// settings' devices, are found and brought to "Unit ready" and shown by the editor. The window's
// first picture comes before any of them is taken on: their connects wait behind it.
class StudioWx : public NetNamespaceTest {
 protected:
  // The simulator serves the demo's units on the studio link, and the program starts on fresh
  // settings whose stored devices name them; `watch` sees the main window before the loop turns.
  // The window's work waits for its first picture at most `firstDrawWaitMs`.
  void Start(const std::function<void(wxFrame*)>& watch = {}, int firstDrawWaitMs = kFirstDrawWaitMs) {
    ASSERT_TRUE(AddStudioLink({"198.51.100.11", "198.51.100.14", "198.51.100.15"}));
    sim = std::make_unique<unitsim::CUnitSim>();
    kvstart::AddToSimulator(*sim, kvstart::kDemoUnits);
    ASSERT_TRUE(sim->Start());

    settings = std::make_unique<kvstart::CFreshSettings>("kv_korvan_studio");
    ASSERT_TRUE(settings->Ok());
    for (const kvstart::SStudioUnit& u : kvstart::kDemoUnits) serials.push_back(u.serial);
    kvstart::WantUnits(serials);

    loop = std::make_unique<CGLibLoop>();
    events = std::make_unique<wxGUIEventLoop>();
    active = std::make_unique<wxEventLoopActivator>(events.get());
    SAppParts parts = kvstart::MakeParts();
    parts.makeWindow = [firstDrawWaitMs](CMainFrame& f) { return MakeWxFrameWindow(f, firstDrawWaitMs); };
    app = std::make_unique<CKorvanApp>(std::move(parts));
    ASSERT_TRUE(app->InitInstance({"korvan"}));
    frame = GetWxMainFrame(app->GetMainFrame()->Window());
    ASSERT_NE(frame, nullptr);
    if (watch) watch(frame);
  }

  bool AllReady() { return kvstart::ReadyCount(*app, serials) == static_cast<int>(serials.size()); }

  // The client view that scrolls the editor, its window made half the editor's size each way so
  // that both bars show; null when the frame holds none.
  CChildView* HalfSizeClientView() {
    CChildView* view = ClientView(frame);
    if (!view) return nullptr;
    // The editor builds the ready units' sections at its next ticks: it then holds more than the
    // window shows. It outgrows the window before it has built the last of them, which makes it
    // larger again and its lines and pages with it.
    if (!WaitUntilSectionsBuilt()) return nullptr;
    const wxSize client = frame->GetClientSize();
    RunUntil([&] {
      const wxSize editor = view->GuiWindow()->GetSize();
      return editor.x > client.x && editor.y > client.y;
    });
    frame->SetClientSize(view->GuiWindow()->GetSize() / 2);
    // The toolkit gives the window its new size when it gets to it.
    RunUntil([&] { return view->CanScroll(wxVERTICAL) && view->CanScroll(wxHORIZONTAL); });
    Pump();
    return view;
  }

  // Runs the loop until the editor has heard of every unit of its list as ready and has built its
  // sections for them (no rebuild waits); whether it has. A unit that comes ready (or whose
  // channels change) has all the sections built anew at the editor's next tick, which closes a
  // field open in one of them: a click on a name before that opens a field that closes again at
  // once. The editor outgrows the window before it has built the last unit.
  bool WaitUntilSectionsBuilt() {
    CChildView* view = ClientView(frame);
    auto* master = view ? dynamic_cast<CKvGuiMaster*>(view->Gui().GetMaster()) : nullptr;
    if (!master) return false;
    return RunUntil([&] {
      const CVstEditor* editor = master->GetEditor();
      if (!editor || editor->GetPendingLevel() != 0 || editor->IsBuilding() ||
          editor->GetUnitCount() != serials.size())
        return false;
      for (unsigned i = 0; i < editor->GetUnitCount(); ++i) {
        const SGuiUnit* unit = editor->GetUnit(i);
        if (unit->state != USTATE_READY) return false;
      }
      return true;
    });
  }

  // Runs the loop until every stored unit is ready; whether they are. The bound is for a wait
  // that would never end: a loaded machine takes tens of seconds for the sanitizer build's
  // simulator and program to find and connect three units.
  bool WaitUntilReady() {
    return RunUntil([this] { return AllReady(); }, kvtest::kHangGuardMs);
  }

  void TearDown() override {
    EndProgram(app, frame, active, events, loop);
    settings.reset();
    if (sim) sim->Stop();
  }

  std::unique_ptr<unitsim::CUnitSim> sim;
  std::unique_ptr<kvstart::CFreshSettings> settings;
  std::vector<std::string> serials;
  std::unique_ptr<CGLibLoop> loop;
  std::unique_ptr<wxGUIEventLoop> events;
  std::unique_ptr<wxEventLoopActivator> active;
  std::unique_ptr<CKorvanApp> app;
  wxFrame* frame = nullptr;
};

TEST_F(StudioWx, StoredDevicesAreFoundAndShown) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  // The units the inventory holds when the window (the frame or a window in it) is first painted.
  int unitsAtFirstPaint = -1;
  std::function<void(wxWindow*)> watch = [&](wxWindow* window) {
    window->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
      event.Skip();
      if (unitsAtFirstPaint < 0)
        unitsAtFirstPaint = static_cast<int>(app->GetInventory()->GetUnitRecordCount());
    });
    for (wxWindow* child : window->GetChildren()) watch(child);
  };
  // The search waits for the window's first picture, or for half a second should no picture come
  // (a window the desktop never maps). A loaded machine may paint later than that, so the wait
  // here lasts beyond the test's life: the search then starts on the first picture in every run,
  // and every unit it finds is taken on after it.
  Start(watch, std::numeric_limits<int>::max());
  EXPECT_TRUE(WaitUntilReady()) << "every stored unit reaches Unit ready";
  EXPECT_EQ(unitsAtFirstPaint, 0) << "units taken on before the window's first picture";
  // Shown: the editor's window has drawn the units once they were ready.
  ASSERT_TRUE(WaitForEditorDrawn(frame));
  EXPECT_TRUE(wxdialogs::Capture(frame, "korvan-studio"));
}

// The user can make the main window as small as the toolkit lets, down to its menu bar, and the
// editor's sections hold more than it shows. At no size has the toolkit anything to complain
// about: the client view used to be given the client area however small, and its scroll bars
// less than their least length, a critical on stderr each time.
TEST_F(StudioWx, NoSizeOfTheWindowGivesTheToolkitAnythingToComplainAbout) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  Start();
  ASSERT_TRUE(WaitUntilReady());
  CChildView* view = ClientView(frame);
  ASSERT_NE(view, nullptr);
  // Both bars are there: the editor builds the ready units' sections at its next ticks.
  ASSERT_TRUE(RunUntil([&] {
    const wxSize editor = view->GuiWindow()->GetSize(), client = frame->GetClientSize();
    return editor.x > client.x && editor.y > client.y;
  }));
  // Outer sizes, each of another width than the one before, so that each needs a layout of its own.
  const wxSize sizes[] = {
      {154, 25},  // the menu bar alone
      {300, 60},  // a strip below it
      {1, 1},     // less than the toolkit lets the window be: it keeps the menu bar
      {560, 45}, {154, 80}, {300, 100}, {120, 400}, {560, 620},
  };
  for (const wxSize& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
    testing::internal::CaptureStderr();
    frame->SetSize(size);
    // The toolkit has given the window the size it took (the virtual display has no window manager
    // to add a border), and the view the size the frame gave it.
    const bool laidOut = RunUntil([&] {
      return ToolkitAllocation(frame) == frame->GetSize() && ToolkitAllocation(view) == view->GetSize() &&
             view->GetSize().x == frame->GetClientSize().x;
    });
    Pump();
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(laidOut) << "window " << frame->GetSize().x << " x " << frame->GetSize().y << ", view "
                         << view->GetSize().x << " x " << view->GetSize().y;
    EXPECT_EQ(wxdialogs::ToolkitComplaints(printed), "");
    if (size == wxSize(300, 60)) {
      ASSERT_TRUE(WaitForEditorDrawn(frame));
      EXPECT_TRUE(wxdialogs::Capture(frame, "korvan-studio-300x60"));
    }
  }
  // At a size with room for the bars the view fills the client area, no more.
  EXPECT_EQ(view->GetSize(), frame->GetClientSize());
}

// The wheel over the demo's editor scrolls the client view three lines a notch, a line being a
// hundredth of the editor's size on the wheel's axis: a notch used to move three pixels, so that
// the editor took a hundred notches from top to bottom. The bars' arrows move a line and their
// troughs a page, a tenth of the size.
TEST_F(StudioWx, TheWheelScrollsTheEditorThreeLinesOfAHundredthOfItsSizeANotch) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  Start();
  ASSERT_TRUE(WaitUntilReady());
  Pump();
  CChildView* view = HalfSizeClientView();
  ASSERT_NE(view, nullptr);
  // A line is a hundredth of the editor's size, a page a tenth, of its size at the time: it grows
  // while the units' sections are built.
  auto line = [&] {
    return wxPoint(view->GuiWindow()->GetSize().x / 100, view->GuiWindow()->GetSize().y / 100);
  };
  auto page = [&] {
    return wxPoint(view->GuiWindow()->GetSize().x / 10, view->GuiWindow()->GetSize().y / 10);
  };
  ASSERT_TRUE(view->CanScroll(wxVERTICAL) && view->CanScroll(wxHORIZONTAL))
      << "editor " << view->GuiWindow()->GetSize().x << " x " << view->GuiWindow()->GetSize().y;
  ASSERT_GE(line().x, 3);
  ASSERT_GE(line().y, 3);
  auto position = [&] { return view->GetViewStart(); };
  ASSERT_EQ(position(), wxPoint(0, 0));

  // The pointer over the editor between two strips' controls, where no control takes the wheel.
  wxUIActionSimulator pointer;
  pointer.MouseMove(view->GetScreenPosition() + wxPoint(2, view->GetClientSize().y / 2));
  Pump();
  // Each turn moves the view by three lines a notch, from where it was (the first from the top left).
  struct Turn {
    xwheel::tWheel wheel;
    int notches;
    wxPoint lines;
  } turns[] = {
      {xwheel::tWheel::Down, 2, wxPoint(0, 6)},
      {xwheel::tWheel::Up, 1, wxPoint(0, -3)},
      {xwheel::tWheel::Right, 1, wxPoint(3, 0)},
      {xwheel::tWheel::Left, 1, wxPoint(-3, 0)},
  };
  for (const Turn& t : turns) {
    SCOPED_TRACE(static_cast<int>(t.wheel));
    const wxPoint from = position(), step = line();
    const wxPoint then = from + wxPoint(t.lines.x * step.x, t.lines.y * step.y);
    ASSERT_TRUE(xwheel::Turn(t.wheel, t.notches)) << "the display's test extension";
    RunUntil([&] { return position() == then; });
    EXPECT_EQ(position(), then) << "a line is " << step.x << " x " << step.y;
  }

  // The vertical bar: a line down, then a page down.
  const wxPoint before = position(), lineNow = line(), pageNow = page();
  for (wxEventType type : {wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEDOWN}) {
    wxScrollWinEvent step(type, 0, wxVERTICAL);
    step.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(step);
  }
  EXPECT_EQ(position(), before + wxPoint(0, lineNow.y + pageNow.y));
  ASSERT_TRUE(WaitForEditorDrawn(frame));
  EXPECT_TRUE(wxdialogs::Capture(frame, "korvan-wheel-scrolled"));
}

// When the editor's size changes (a matrix's cross-point detail closes, a setting file is opened),
// the view's scroll position stays inside what there is to show, and the editor lies where that
// position says: scrolled to the bottom of a taller editor, the view used to keep the editor
// shifted up by the old position while taking itself to be at the top, with an empty band below
// it that neither the wheel nor a resize took away.
TEST_F(StudioWx, TheScrollPositionStaysInsideTheEditorWhenItsSizeChanges) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  Start();
  ASSERT_TRUE(WaitUntilReady());
  Pump();
  CChildView* view = HalfSizeClientView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->CanScroll(wxVERTICAL) && view->CanScroll(wxHORIZONTAL));
  auto position = [&] { return view->GetViewStart(); };
  wxWindow* editor = view->GuiWindow();
  // Once the editor has built the sections of its ready units it asks for no other size by
  // itself. A size that merely held for a while told nothing on a loaded machine, where the
  // editor's ticks come further apart.
  ASSERT_TRUE(WaitUntilSectionsBuilt());
  const wxSize client = view->GetClientSize();
  const wxSize full = editor->GetSize();
  // The editor's size requests go through the GUI host (scaled by the display's scale, one here).
  ASSERT_EQ(app->DisplayScale(), 1.0);
  // The editor asks for a size, or the window is given another one.
  struct Change {
    const char* what;
    wxSize editor;
    wxSize window;  // client size of the main window
  } changes[] = {
      {"a third shorter", wxSize(full.x, full.y * 2 / 3), client},
      {"narrower and shorter than the window", wxSize(client.x / 2, client.y / 2), client},
      {"its full size again", full, client},
      {"the window larger than the editor", full, full + wxSize(40, 40)},
      {"the window back to half the editor", full, client},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // Scrolled to the bottom right of what there is to show.
    const wxSize room = editor->GetSize() - view->GetClientSize();
    view->Scroll(std::max(0, room.x), std::max(0, room.y));
    Pump();
    ASSERT_EQ(editor->GetPosition(), -position());
    if (change.editor != editor->GetSize())
      view->Gui().SetSize(static_cast<unsigned>(change.editor.x), static_cast<unsigned>(change.editor.y));
    if (change.window != frame->GetClientSize()) {
      frame->SetClientSize(change.window);
      RunUntil([&] {
        return ToolkitAllocation(view) == view->GetSize() && frame->GetClientSize() == change.window;
      });
    }
    Pump();
    ASSERT_EQ(editor->GetSize(), change.editor);
    // Inside the bars' range, which is empty where the editor fits: up to its last position.
    const wxSize now = view->GetClientSize();
    auto end = [&](int orientation) {
      return std::max(0, view->GetScrollRange(orientation) - view->GetScrollThumb(orientation));
    };
    const wxPoint last(end(wxHORIZONTAL), end(wxVERTICAL));
    if (change.editor.x <= now.x) EXPECT_EQ(last.x, 0);
    if (change.editor.y <= now.y) EXPECT_EQ(last.y, 0);
    EXPECT_TRUE(position().x >= 0 && position().x <= last.x && position().y >= 0 && position().y <= last.y)
        << "at " << position().x << "," << position().y << ", the last " << last.x << "," << last.y;
    // The editor lies where the position says: its top left that far above and left of the view's.
    EXPECT_EQ(editor->GetScreenPosition() - view->GetScreenPosition(), -position());
    EXPECT_EQ(editor->GetPosition(), -position());
    if (change.editor == full && change.window == client) {
      // The wheel scrolls it up to its top again.
      wxUIActionSimulator pointer;
      pointer.MouseMove(view->GetScreenPosition() + wxPoint(2, now.y / 2));
      Pump();
      ASSERT_TRUE(xwheel::Turn(xwheel::tWheel::Up, 100)) << "the display's test extension";
      RunUntil([&] { return position().y == 0; });
      EXPECT_EQ(position().y, 0);
      EXPECT_EQ(editor->GetScreenPosition().y, view->GetScreenPosition().y);
    }
    if (change.editor.y < now.y && change.editor.x < now.x) {
      ASSERT_TRUE(WaitForEditorDrawn(frame));
      EXPECT_TRUE(wxdialogs::Capture(frame, change.window == client ? "korvan-editor-smaller-than-window"
                                                                    : "korvan-window-larger-than-editor"));
    }
  }
}

// A click on a unit's name in a section header opens a text field over it. However the field
// closes (Escape, Return, or the window losing the keyboard focus, which the pointer takes along
// without a window manager), the focus goes back to the editor, so that Home, PageDown and the
// arrows scroll it by the bars' steps: they did nothing until the editor was clicked, and the
// arrows took the focus off the editor instead of scrolling.
TEST_F(StudioWx, KeysScrollTheEditorAfterTheHeaderNameFieldCloses) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  Start();
  ASSERT_TRUE(WaitUntilReady());
  Pump();
  CChildView* view = HalfSizeClientView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->CanScroll(wxVERTICAL) && view->CanScroll(wxHORIZONTAL));
  auto position = [&] { return view->GetViewStart(); };
  const auto field = OpenTextField;
  auto waitFor = [](const std::function<bool()>& done) { return RunUntil(done); };
  // The name field of the first AD unit's header: 28 px into the header, which follows the
  // section's 42 px button panel, 6 px down; 83 x 16 px.
  const wxPoint name = view->GetScreenPosition() + wxPoint(42 + 28 + 40, 6 + 8);
  const wxPoint outside = frame->GetScreenRect().GetTopRight() + wxPoint(40, 40);
  ASSERT_FALSE(frame->GetScreenRect().Contains(outside));

  struct Close {
    const char* how;
    int key;  // 0: the pointer leaves the window and comes back
  } closes[] = {{"Escape", WXK_ESCAPE}, {"Return", WXK_RETURN}, {"focus lost", 0}};
  wxUIActionSimulator sim;
  for (const Close& close : closes) {
    SCOPED_TRACE(close.how);
    ASSERT_TRUE(WaitUntilSectionsBuilt());
    view->Scroll(0, 0);
    Pump();
    sim.MouseMove(name);
    Pump();
    sim.MouseClick();
    ASSERT_TRUE(waitFor([&] { return field(view) && wxWindow::FindFocus() == field(view); }))
        << "the name field opens with the focus";
    const wxString text = field(view)->GetValue();
    EXPECT_TRUE(text == "Router B" || text == "Desk" || text == "Converter") << text;
    if (close.key == WXK_ESCAPE) {
      ASSERT_TRUE(WaitForEditorDrawn(frame));
      EXPECT_TRUE(wxdialogs::Capture(frame, "korvan-name-field-open"));
    }
    if (close.key) {
      sim.Char(close.key);
    } else {
      sim.MouseMove(outside);
      ASSERT_TRUE(waitFor([&] { return !field(view); }))
          << "the field closes when the window loses the focus";
      sim.MouseMove(name);
    }
    ASSERT_TRUE(waitFor([&] { return !field(view); })) << "the field closes";
    // The keys go out once the editor has the keyboard again.
    EXPECT_TRUE(waitFor([&] {
      wxWindow* focus = wxWindow::FindFocus();
      return focus && view->IsDescendant(focus);
    })) << "the focus is back in the editor";
    // The bars' steps: a line is a hundredth of the editor, a page a tenth, of its size now (it
    // grows while the units' sections are built).
    const wxSize editor = view->GuiWindow()->GetSize();
    const wxPoint line(editor.x / 100, editor.y / 100), page(editor.x / 10, editor.y / 10);
    view->Scroll(0, editor.y / 4);
    Pump();
    sim.Char(WXK_HOME);
    EXPECT_TRUE(waitFor([&] { return position() == wxPoint(0, 0); }))
        << "Home: " << position().x << "," << position().y;
    struct Press {
      int key;
      wxPoint then;
    } presses[] = {{WXK_PAGEDOWN, wxPoint(0, page.y)},
                   {WXK_DOWN, wxPoint(0, page.y + line.y)},
                   {WXK_RIGHT, wxPoint(line.x, page.y + line.y)},
                   {WXK_UP, wxPoint(line.x, page.y)},
                   {WXK_LEFT, wxPoint(0, page.y)}};
    for (const Press& press : presses) {
      sim.Char(press.key);
      EXPECT_TRUE(waitFor([&] { return position() == press.then; }))
          << "key " << press.key << ": " << position().x << "," << position().y;
    }
  }
  ASSERT_TRUE(WaitForEditorDrawn(frame));
  EXPECT_TRUE(wxdialogs::Capture(frame, "korvan-keys-after-name-field"));
}

// A name typed into a field of the editor that is still open when the profile closes (File >
// Close Profile, on its key) or when the setting file is saved (File > Save, on its key and from
// the menu) is taken before the command goes on, as when the field loses the keyboard: it used to
// stay open, and the profile closed without the name and without a question, the file was written
// without it.
TEST_F(StudioWx, AFieldOpenWhenTheProfileClosesEndsWithItsText) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  Start();
  ASSERT_TRUE(WaitUntilReady());
  Pump();
  // The units' sections are built.
  CChildView* view = HalfSizeClientView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(WaitForEditorDrawn(frame));
  // The name field of the first AD unit's header (KeysScrollTheEditorAfterTheHeaderNameFieldCloses).
  const wxPoint name = view->GetScreenPosition() + wxPoint(42 + 28 + 40, 6 + 8);
  const std::string setup = settings->Folder() + "/Studio.kvs";
  app->SetupPath() = setup;
  // A case that fails leaves the file changed under this name, and the close at the end would ask
  // whether to save it, with nobody to answer: the test would wait until ctest ends it. Without a
  // name the close asks nothing.
  struct SForgetPath {
    CKorvanApp& app;
    ~SForgetPath() { app.SetupPath().clear(); }
  } forgetPath{*app};
  std::vector<int> commands;
  frame->Bind(wxEVT_MENU, [&](wxCommandEvent& event) {
    event.Skip();
    commands.push_back(event.GetId());
  });
  struct Case {
    const char* how;
    const char* item;  // of the File menu
    int key;           // 0: the menu item's command
    int modifiers;
    const char* typed;
  } cases[] = {
      {"Close Profile by its key", "Close Profile", 'w', wxMOD_CONTROL | wxMOD_ALT, "Mix room"},
      {"Save by its key", "Save", 's', wxMOD_CONTROL, "Edit room"},
      {"Save from the menu", "Save", 0, 0, "Live room"},
  };
  wxUIActionSimulator sim;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(WaitUntilSectionsBuilt());
    sim.MouseMove(name);
    Pump();
    sim.MouseClick();
    ASSERT_TRUE(RunUntil([&] { return OpenTextField(view) && wxWindow::FindFocus() == OpenTextField(view); }))
        << "the name field opens with the focus";
    // The unit whose name the field shows (an earlier case's typed name, or the demo's).
    std::wstring serial;
    const std::wstring shown = OpenTextField(view)->GetValue().ToStdWstring();
    for (const kvstart::SStudioUnit& u : kvstart::kDemoUnits) {
      const std::wstring candidate(u.serial, u.serial + std::strlen(u.serial));
      const SDevInfo* device = app->GetInventory()->FindDevice(candidate);
      if (device && device->name == shown) serial = candidate;
    }
    ASSERT_FALSE(serial.empty()) << "the field holds " << OpenTextField(view)->GetValue();
    // Typed over the selected name.
    sim.Text(c.typed);
    ASSERT_TRUE(RunUntil([&] { return OpenTextField(view) && OpenTextField(view)->GetValue() == c.typed; }))
        << "the field holds " << (OpenTextField(view) ? OpenTextField(view)->GetValue() : wxString());
    if (c.key == 'w') {
      ASSERT_TRUE(WaitForEditorDrawn(frame));
      EXPECT_TRUE(wxdialogs::Capture(frame, "korvan-name-typed-before-close-profile"));
    }

    const int item = frame->GetMenuBar()->FindMenuItem("File", c.item);
    ASSERT_NE(item, wxNOT_FOUND);
    commands.clear();
    std::error_code ec;
    fs::remove(setup, ec);
    if (c.key) {
      sim.Char(c.key, c.modifiers);
    } else {
      wxCommandEvent chosen(wxEVT_MENU, item);
      chosen.SetEventObject(frame);
      frame->GetEventHandler()->ProcessEvent(chosen);
    }
    ASSERT_TRUE(RunUntil([&] { return !commands.empty(); })) << "no command";
    EXPECT_EQ(commands, std::vector<int>{item});
    EXPECT_TRUE(RunUntil([&] { return OpenTextField(view) == nullptr; })) << "the field stayed open";
    if (std::strcmp(c.item, "Save") == 0) {
      std::ifstream in(setup, std::ios::binary);
      const std::string saved(std::istreambuf_iterator<char>(in), {});
      std::string wide;  // UTF-16LE, as the file holds names
      for (const char* t = c.typed; *t; ++t) wide += std::string{*t, '\0'};
      EXPECT_TRUE(saved.find(c.typed) != std::string::npos || saved.find(wide) != std::string::npos)
          << "the file was written without the typed name (" << saved.size() << " bytes)";
    }
    EXPECT_TRUE(RunUntil([&] {
      const SDevInfo* device = app->GetInventory()->FindDevice(serial);
      return device && device->name == wxString::FromUTF8(c.typed).ToStdWstring();
    })) << "the unit did not take the typed name";
  }
}

}  // namespace
