// korvan: the program. One instance per user (a later start hands its files to the running one
// unless "-m" or "/m" is given); the wx frame runs on the UI loop shared with GLib.

#include <gio/gio.h>
#include <glib-unix.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/toplevel.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "EuConMaster.h"
#include "GuiMaster.h"
#include "KvUnitMain.h"
#include "MidiMaster.h"
#include "app/devices/FlashProg.h"
#include "app/devices/wx/WxCloneDialog.h"
#include "app/devices/wx/WxDeviceListDialog.h"
#include "app/devices/wx/WxRoutingPresetDialog.h"
#include "app/dialogs/wx/VisibleScrollBars.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/ThunderboltManager.h"
#include "app/profile/ProfileManager.h"
#include "app/profile_editor/wx/WxMonCtrlConf.h"
#include "app/shell/LoadingStatusDialog.h"
#include "app/shell/core/KorvanApp.h"
#include "app/shell/core/MainFrame.h"
#include "app/shell/core/SingleInstance.h"
#include "app/shell/frame/WxMainFrame.h"
#include "app/shell/frame/WxShellDialogs.h"
#include "app/shell/wx/ModalDialogs.h"
#include "app/shell/wx/ToolkitFunction.h"
#include "platform/loop/GLibLoop.h"
#include "platform/session/SessionInhibitor.h"

struct _XDisplay;
struct wl_display;

namespace {

std::vector<std::string> g_args;
// The hang-up was ignored when the program started: whoever started it (`nohup`) wants it to
// outlast the terminal it was started from.
bool g_hangUpIgnored = false;
// The exit status once the display has gone: the program did not end as asked to, as the
// toolkit's own end at that loss says.
constexpr int kDisplayLostStatus = 1;
// The longest the end after the display's loss may take: its saves write files, which a file
// system that hangs would hold up (stderr too may hold up its line); the alarm then ends the
// program, with the same status.
constexpr unsigned kDisplayLostEndSeconds = 30;
// The exit status of a start that ended before the main loop (a hand-over to the running one).
std::optional<int> g_startEnd;

// Why the toolkit found no display, from the variables that name one.
std::string NoDisplayText() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!wayland || !*wayland))
    return "no display to open: DISPLAY and WAYLAND_DISPLAY are not set";
  std::string named;
  if (x && *x) named = std::string("DISPLAY=") + x;
  if (wayland && *wayland) named += std::string(named.empty() ? "" : ", ") + "WAYLAND_DISPLAY=" + wayland;
  return "cannot open the display (" + named + ")";
}

class CKorvanWxApp : public wxApp {
 public:
  ~CKorvanWxApp() override { s_running = nullptr; }
  // Where the toolkit cannot open a display, wx reports it in a message box, which needs that
  // very display: the toolkit's criticals and a trap would end the program. One line on stderr
  // says why instead, and the start ends with 1.
  bool Initialize(int& argc, wxChar** argv) override {
    bool started;
    {
      wxLogNull quiet;
      started = wxApp::Initialize(argc, argv);
    }
    if (!started) {
      std::fprintf(stderr, "korvan: %s\n", NoDisplayText().c_str());
      g_startEnd = 1;
    }
    return started;
  }

  bool OnInit() override {
    wxInitAllImageHandlers();
    SAppParts parts;
    parts.makeWindow = [](CMainFrame& frame) { return MakeWxFrameWindow(frame); };
    parts.makeEuCon = KvEuConMain;
    parts.makeMidi = KvMidiMain;
    parts.makeGui = KvGuiMain;
    parts.instancePath = shell::InstanceSocketPath();
    parts.signalsEndTheWait = true;
    parts.atMainLoop = [this] { return AtMainLoop(); };
    // One modal dialog a call, the innermost (ModalDialogs.h), with the toolkit's boxes.
    parts.endInnermostModal = [this] { m_modalDialogs.EndInnermost(); };
    parts.makeSessionInhibitor = [] { return std::make_unique<CSessionInhibitor>(); };
    // The toolkit's main loop would run on while any top-level window is left, and a tray icon's
    // popup menu leaves a hidden one.
    parts.windowGone = [this] { ExitAtMainLoop(); };
    parts.hooks.optionsDialog = [](CKorvanApp& app) { ShowOptionsDialog(app); };
    parts.hooks.makeTrayMenu = [](CKorvanApp& app, int mode) { return MakeTrayMenu(app, mode); };
    parts.hooks.aboutDialog = [](CKorvanApp& app) {
      const shell::SLibraryVersions versions{KvGuiVersion(), KvUnitVersion(), KvMidiVersion(),
                                             KvEuConVersion(), GetThunderboltDriverVersion()};
      ShowAboutDialog(app.GetInventory(), versions);
    };
    parts.hooks.deviceList = [this] {
      CInventoryMaster* inventory = m_app->GetInventory();
      ShowDeviceList(wxTheApp->GetTopWindow(), inventory,
                     MakeDeviceListEnv(inventory, [this] { return m_app && m_app->IsEnding(); }));
    };
    parts.hooks.cloneDialog = [](CInventoryMaster* inventory, CKvSetup* setup,
                                 std::function<void()> pickFile) {
      ShowCloneDialog(inventory, setup, std::move(pickFile));
    };
    parts.hooks.routingPresets = [this] {
      SRoutingPresetEnv env;
      env.openDeviceList = [this] {
        if (CMainFrame* frame = m_app->GetMainFrame()) frame->OnCommand(ID_DEVICE_LIST);
      };
      ShowRoutingPresets(nullptr, m_app->GetInventory(), std::move(env));
    };
    parts.hooks.monitorProfile = [this](IKvGroups* groups, IKvProfMan* profiles) {
      CInventoryMaster* inventory = m_app->GetInventory();
      ShowMonitorProfile(wxTheApp->GetTopWindow(), groups, profiles,
                         MakeMonCtrlEnv(inventory, inventory, [this] {
                           if (CMainFrame* frame = m_app->GetMainFrame()) frame->OnCommand(ID_DEVICE_LIST);
                         }));
    };
    parts.hooks.loadProfile = [this](const std::string& path, LoadingStatusDialog& dialog,
                                     bool noWait) -> HRESULT {
      CProfileManager* profiles = m_app->GetProfileManager();
      return profiles ? profiles->LoadProfile(path, dialog, noWait) : E_FAIL;
    };
    parts.hooks.saveProfile = [this](const std::string& path) -> HRESULT {
      CProfileManager* profiles = m_app->GetProfileManager();
      if (profiles && profiles->SaveProfile(path)) return S_OK;
      return E_FAIL;
    };
    m_app = std::make_unique<CKorvanApp>(std::move(parts));
    // Told to end (log-out, kill, Ctrl+C): the close path on this thread, so the settings are kept;
    // from the start on, whose dialogs (the device list, a file's loading) run before the main loop.
    // A later start's wait for the running instance, which runs no loop, catches them itself.
    // A hang-up (the terminal that started it closed) ends it as SIGTERM does, unless it was
    // ignored at the start: it then stays ignored.
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
      if (sig != SIGHUP || !g_hangUpIgnored) m_signalSources.push_back(g_unix_signal_add(sig, OnSignal, this));
    WatchForTheDisplaysLoss();
    if (!m_app->InitInstance(g_args)) {
      g_startEnd = m_app->EndStatus();
      RemoveSignalSources();
      m_app.reset();
      return false;
    }
    return true;
  }
  int OnExit() override {
    RemoveSignalSources();
    if (m_exitSource) g_source_remove(m_exitSource);
    m_exitSource = 0;
    if (m_app) m_app->ExitInstance();
    m_app.reset();
    return wxApp::OnExit();
  }

 private:
  static gboolean OnSignal(gpointer self) {
    static_cast<CKorvanWxApp*>(self)->Terminate();
    return G_SOURCE_CONTINUE;
  }

  // The toolkit ends the program at once when its connection to the display fails (the X server
  // ended, as at the end of the desktop session): nothing a close keeps would be kept. Xlib calls
  // this handler instead, from inside the request that failed, where the connection may still be
  // locked: the saves run from what the program holds without a further call of the toolkit, and
  // the program ends there, as nothing below can go on without its display.
  void WatchForTheDisplaysLoss() {
    using Handler = int (*)(_XDisplay*);
    using SetHandler = Handler (*)(Handler);
    static const auto setHandler = ToolkitFunction<SetHandler>("XSetIOErrorHandler");
    s_running = this;
    if (setHandler) setHandler(OnDisplayLost);
    WatchForTheCompositorsLoss();
  }

  // On a Wayland display the toolkit has no handler to call: where its connection to the
  // compositor fails (the compositor ended, as at the end of the desktop session), it says so in a
  // message of its own (domain "Gdk", level message, through GLib's structured log, which no
  // domain's handler sees) and ends the program right after, by _exit. Every log entry comes here
  // first: at that message, when the connection is in error, the program ends as it ends without
  // its X server, before the toolkit's code goes on. Every other entry is written as GLib writes it.
  // GLib takes one writer a process, set once: wx sets none unless asked to
  // (GTKAllowDiagnosticsControl), which this program never does.
  void WatchForTheCompositorsLoss() {
    using Display = void*;
    static const auto defaultDisplay = ToolkitFunction<Display (*)()>("gdk_display_get_default");
    static const auto waylandType = ToolkitFunction<GType (*)()>("gdk_wayland_display_get_type");
    static const auto connectionOf =
        ToolkitFunction<wl_display* (*)(Display)>("gdk_wayland_display_get_wl_display");
    s_connectionError = ToolkitFunction<int (*)(wl_display*)>("wl_display_get_error");
    s_connectionSocket = ToolkitFunction<int (*)(wl_display*)>("wl_display_get_fd");
    if (s_connection || !defaultDisplay || !waylandType || !connectionOf || !s_connectionError ||
        !s_connectionSocket)
      return;
    const Display display = defaultDisplay();
    if (!display || !g_type_check_instance_is_a(static_cast<GTypeInstance*>(display), waylandType())) return;
    s_connection = connectionOf(display);
    if (!s_connection) return;
    // The name the toolkit connected by, as libwayland-client takes it.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    s_compositorName = name && *name ? name : "wayland-0";
    g_log_set_writer_func(OnLogEntry, nullptr, nullptr);
  }

  static GLogWriterOutput OnLogEntry(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    if ((level & G_LOG_LEVEL_MASK) == G_LOG_LEVEL_MESSAGE && FromTheToolkitsDisplay(fields, count) &&
        ConnectionFailed())
      EndWithoutTheDisplay(s_compositorName.c_str());
    return g_log_writer_default(level, fields, count, nullptr);
  }

  // Whether the entry is GDK's own (its log domain).
  static bool FromTheToolkitsDisplay(const GLogField* fields, gsize count) {
    for (gsize i = 0; i < count; ++i) {
      if (std::strcmp(fields[i].key, "GLIB_DOMAIN") != 0 || !fields[i].value) continue;
      const char* value = static_cast<const char*>(fields[i].value);
      const std::string_view domain =
          fields[i].length < 0 ? std::string_view(value)
                               : std::string_view(value, static_cast<std::size_t>(fields[i].length));
      return domain == "Gdk";
    }
    return false;
  }

  // Whether the connection to the compositor is in error: libwayland-client has taken it as failed
  // (the compositor closed it while events were read, or broke the protocol), or its socket is hung
  // up (a write found the compositor gone, which libwayland-client leaves for the next read).
  static bool ConnectionFailed() {
    if (!s_connection) return false;
    if (s_connectionError(s_connection) != 0) return true;
    // Hang-up and error are reported whatever is asked for.
    pollfd socket{s_connectionSocket(s_connection), 0, 0};
    return poll(&socket, 1, 0) == 1 && (socket.revents & (POLLHUP | POLLERR)) != 0;
  }

  static int OnDisplayLost(_XDisplay*) { EndWithoutTheDisplay(std::getenv("DISPLAY")); }

  // The program's end without its display `name`, from inside the toolkit's call that found it
  // gone: it does not return.
  [[noreturn]] static void EndWithoutTheDisplay(const char* name) {
    // A second failure (another connection, or a request made while ending) ends at once.
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) _exit(kDisplayLostStatus);
    struct sigaction bound {};
    bound.sa_handler = [](int) { _exit(kDisplayLostStatus); };
    sigemptyset(&bound.sa_mask);
    sigaction(SIGALRM, &bound, nullptr);
    alarm(kDisplayLostEndSeconds);
    // A firmware stage that runs gets its end first: it needs no display, and a unit left in the
    // middle of one waits for records that never come.
    CFlashProg::EndRunningStagesAtOnce();
    const std::string why = std::string("the display ") + (name ? name : "") + " has gone; the program ends";
    if (s_running && s_running->m_app)
      s_running->m_app->OnDisplayLost(why);
    else
      std::fprintf(stderr, "korvan: %s\n", why.c_str());
    std::fflush(nullptr);
    _exit(kDisplayLostStatus);
  }

  void RemoveSignalSources() {
    for (guint source : m_signalSources) g_source_remove(source);
    m_signalSources.clear();
  }

  // Whether this runs straight from the main loop: no dialog's loop (wx modal dialogs, the
  // loading dialog, the toolkit's message boxes) runs below, and the start is over.
  bool AtMainLoop() {
    wxEventLoopBase* main = GetMainLoop();
    return main && main->IsRunning() && wxEventLoopBase::GetActive() == main && g_main_depth() <= 1;
  }

  // Open dialogs are cancelled first, as their Cancel or close buttons would; the frame closes
  // once their loops have returned and the main loop runs.
  void Terminate() {
    if (!m_app) return;
    // Told to end, the program opens nothing more that later starts hand over.
    m_app->StopHandOvers();
    m_app->EndModalLoopsThen([this] {
      if (CMainFrame* frame = m_app->GetMainFrame())
        frame->OnTerminate();
      else
        ExitAtMainLoop();
      // The frame goes at the next idle pass, and a signal is no window event that brings one.
      WakeUpIdle();
    });
  }

  // Ends the main loop once no other loop runs inside it and no window of the program is left:
  // asked from inside a dialog's loop, the toolkit would end that loop instead, and the main one
  // would run on; a box still going, shown or not (a firmware update's end), finishes its work
  // first. The bare hidden window a tray icon's popup menu leaves does not count.
  bool EndsNow() {
    if (!AtMainLoop()) return false;
    for (wxWindow* window : wxTopLevelWindows)
      if (!window->IsBeingDeleted() &&
          (window->IsShown() || wxDynamicCast(window, wxDialog) || wxDynamicCast(window, wxFrame)))
        return false;
    return true;
  }
  // Looked at from a later turn of the loop: the window that went is still being taken down when
  // it tells.
  void ExitAtMainLoop() {
    if (m_exitSource) return;
    m_exitSource = g_timeout_add(
        50,
        [](gpointer self) -> gboolean {
          auto* app = static_cast<CKorvanWxApp*>(self);
          if (!app->EndsNow()) return G_SOURCE_CONTINUE;
          app->m_exitSource = 0;
          app->ExitMainLoop();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // Every modal dialog from the start on, the device list of a start without units among them.
  CModalDialogs m_modalDialogs;
  std::unique_ptr<CKorvanApp> m_app;
  std::vector<guint> m_signalSources;
  static inline CKorvanWxApp* s_running = nullptr;
  // The connection to the compositor, on a Wayland display, and what tells whether it failed.
  static inline wl_display* s_connection = nullptr;
  static inline int (*s_connectionError)(wl_display*) = nullptr;
  static inline int (*s_connectionSocket)(wl_display*) = nullptr;
  static inline std::string s_compositorName;
  guint m_exitSource = 0;
};

}  // namespace

int main(int argc, char** argv) {
  g_args.assign(argv, argv + argc);
  struct sigaction hangUp {};
  g_hangUpIgnored = sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler == SIG_IGN;
  // GIO reads its MIME tables at the first guess of a type, and reads them again over the first
  // ones, which it never frees, when its MIME folders are first asked for: a file dialog listing a
  // file with content did both, in that order (104 bytes in the leak checker's report at the end).
  // Asked for here, before anything guesses, the folders are set once and the tables read once.
  g_content_type_get_mime_dirs();
  // A write to a display whose server has gone would end the program by SIGPIPE before the
  // toolkit sees the loss; ignored, the write fails and the loss takes its way (OnDisplayLost).
  signal(SIGPIPE, SIG_IGN);
  UseVisibleScrollBars();
  CGLibLoop loop;
  wxApp::SetInstance(new CKorvanWxApp);
  const int status = wxEntry(argc, argv);
  // wx ends a start whose initialisation returned false with -1 (255), whatever the reason.
  return g_startEnd ? *g_startEnd : status;
}
