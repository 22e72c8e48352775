// The application and its main frame with a window double on the manual loop: start-up order and
// the first run's values, a second instance, stored devices and ports, the save prompts, the
// file commands, the recent lists, the error box, the close (also from inside a loading dialog
// that waits) and the exit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "DevInfo.h"
#include "GuiMaster.h"
#include "GuiSettings.h"
#include "ManualLoopUntil.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/KvSetup.h"
#include "app/profile/ProfileManager.h"
#include "app/shell/LoadingStatusDialog.h"
#include "app/shell/RegistrySettings.h"
#include "app/shell/core/GuiHost.h"
#include "app/shell/core/KorvanApp.h"
#include "app/shell/core/MainFrame.h"
#include "app/shell/core/ShellText.h"
#include "app/shell/core/SingleInstance.h"
#include "platform/loop/ManualLoop.h"
#include "platform/loop/ModalLoop.h"
#include "platform/registry/AtomicFile.h"
#include "platform/registry/Registry.h"
#include "shared/Conversions.h"
#include "platform/session/ISessionInhibitor.h"
#include "setup/SettingFileBuilder.h"
#include "support/FakeLibraryMasters.h"
#include "support/HostileFiles.h"
#include "support/NetNamespace.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string>* g_log = nullptr;
void Log(const std::string& s) {
  if (g_log) g_log->push_back(s);
}
// The warning boxes shown.
std::vector<std::wstring>* g_warnings = nullptr;

kv_fakes::FakeMidiMaster* g_midi = nullptr;
CMidiMaster* MakeMidi() {
  Log("midi made");
  g_midi = new kv_fakes::FakeMidiMaster;
  return g_midi;
}
kv_fakes::FakeEuConMaster* g_euCon = nullptr;
CEuConMaster* MakeEuCon() {
  Log("eucon made");
  g_euCon = new kv_fakes::FakeEuConMaster;
  return g_euCon;
}

// The window: records what is done to it and answers boxes and file dialogs from queues.
class FakeWindow : public IFrameWindow {
 public:
  explicit FakeWindow(CMainFrame& frame) : frame(frame) {}
  bool Create() override {
    Log("window created");
    exists = true;
    return true;
  }
  bool Exists() override { return exists; }
  void Destroy() override {
    Log("window destroyed");
    exists = false;
  }
  void SetTitle(const std::string& t) override {
    title = t;
    Log("title " + t);
  }
  SPlacement GetPlacement() override { return placement; }
  SPlacement PlacementForClient(int left, int top, int width, int height) override {
    // 4-pixel borders and a 20-pixel caption.
    return SPlacement{false, left, top, left + width + 8, top + height + 24};
  }
  void ApplyPlacement(const SPlacement& p) override {
    placement = p;
    shown = true;
    Log("placed");
  }
  void Minimize() override { minimized = true; }
  bool IsMinimized() override { return minimized; }
  void Hide() override { shown = false; }
  bool IsShown() override { return shown; }
  void BringToFront() override {
    minimized = false;
    shown = true;
    Log("front");
  }
  EAnswer AskYesNoCancel(const std::string& text) override {
    questions.push_back(text);
    if (answers.empty()) return EAnswer::Cancel;
    const EAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  void ShowError(const std::string& text) override {
    errors.push_back(text);
    if (onError) onError();
  }
  EPromptAnswer AskAbortRetryIgnore(const std::wstring&) override {
    if (onBox) onBox();
    return EPromptAnswer::Abort;
  }
  void ShowWarning(const std::wstring& text) override {
    Log(exists ? "warning over the window" : "warning without the window");
    if (g_warnings) g_warnings->push_back(text);
    if (onBox) onBox();
  }
  bool ChooseFile(EFileDialog, const std::string& folder, const std::string& name,
                  std::string* path) override {
    dialogs.push_back(folder + "|" + name);
    if (files.empty()) return false;
    *path = files.front();
    files.pop_front();
    return true;
  }
  void SetBusy(bool) override {}
  LoadingStatusDialog::ViewFactory LoadingView() override { return nullptr; }
  bool ReconnectGui() override {
    ++reconnects;
    return true;
  }
  // A field that is open ends once, with what it holds.
  void EndOpenEdit() override {
    Log("open edit ended");
    if (!openField) return;
    const std::function<void()> commit = std::move(openField);
    openField = nullptr;
    commit();
  }
  void DisplayLost() override { Log("display lost"); }
  int reconnects = 0;
  std::function<void()> openField;

  CMainFrame& frame;
  bool exists = false, shown = false, minimized = false;
  std::string title;
  SPlacement placement{false, 5, 6, 7, 8};
  std::deque<EAnswer> answers;
  std::deque<std::string> files;
  std::vector<std::string> questions, errors, dialogs;
  std::function<void()> onError;
  // While an abort-retry-ignore question or a warning is open.
  std::function<void()> onBox;
};

class ShellApp : public testing::Test {
 protected:
  void SetUp() override {
    // The program's inventory binds the units' answer port, which only one program on a machine
    // may have: the tests run side by side each in a network namespace of its own, as programs on
    // machines of their own. Where the system makes no namespace (no root, no user namespace),
    // the tests skip with the reason.
    if (ns.Refused()) GTEST_SKIP() << ns.Error();
    ASSERT_TRUE(ns.Ok()) << ns.Error();
    char pattern[] = "/tmp/kv_korvan_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    KvRegReset();
    g_log = &log;
    g_warnings = &warnings;
  }
  void TearDown() override {
    app.reset();
    g_log = nullptr;
    g_warnings = nullptr;
    KvSetAtomicWriteFault(nullptr);
    KvRegReset();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  SAppParts Parts() {
    SAppParts parts;
    parts.makeWindow = [this](CMainFrame& frame) {
      auto w = std::make_unique<FakeWindow>(frame);
      window = w.get();
      return w;
    };
    parts.makeMidi = MakeMidi;
    parts.makeEuCon = MakeEuCon;
    parts.makeLinkFactory = [] { return std::make_unique<CLinkFactory>(); };
    parts.watchInterfaces = false;
    parts.instancePath = instancePath;
    parts.atMainLoop = atMainLoop;
    parts.endInnermostModal = endInnermostModal;
    parts.hooks = hooks;
    return parts;
  }
  bool Start(std::vector<std::string> args = {"korvan"}) {
    app = std::make_unique<CKorvanApp>(Parts());
    return app->InitInstance(args);
  }
  static u32 Dword(const std::string& name, bool* present = nullptr) {
    u32 v = 0xDEADu;
    const bool p = CRegistrySettings::ReadSetting(name, &v);
    if (present) *present = p;
    return v;
  }
  static std::string Text(const std::string& name) {
    std::string t = "<absent>";
    CRegistrySettings::ReadSetting(name, &t);
    return t;
  }
  static void SetDword(const std::string& name, u32 v) {
    CRegistrySettings::WriteRegistryValue(HKEY_CURRENT_USER, "Settings", name, REG_DWORD, &v, "");
  }
  static void SetText(const std::string& subkey, const std::string& name, const std::string& t) {
    CRegistrySettings::WriteRegistryValue(HKEY_CURRENT_USER, subkey, name, REG_SZ, nullptr, t);
  }
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The master side of a new pseudo-terminal, its slave ready to be opened; -1 where none could
  // be made.
  static int OpenPty() {
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && (::grantpt(fd) != 0 || ::unlockpt(fd) != 0)) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  CMainFrame& Frame() { return *app->GetMainFrame(); }
  // The ways a run ends that the end's line is about; `why` is the display's loss's reason.
  enum EEnd { kClose, kSessionEnd, kTerminate, kDisplayLost, kDisplayLostAfterClose };
  void End(EEnd way, const std::string& why) {
    switch (way) {
      case kClose:
        EXPECT_TRUE(Frame().OnClose());
        break;
      case kSessionEnd:
        Frame().OnEndSession(true);
        break;
      case kTerminate:
        Frame().OnTerminate();
        break;
      case kDisplayLost:
        app->OnDisplayLost(why);
        break;
      case kDisplayLostAfterClose:
        EXPECT_TRUE(Frame().OnClose());
        EXPECT_FALSE(window->exists);
        app->OnDisplayLost(why);
        break;
    }
  }
  // The bytes of a setting file that names one unit, ZZ9999, that is not there: its loading dialog
  // waits for it.
  static std::string GoneSetupBytes() {
    const std::vector<u8> bytes = setup_test::FileBuilder()
                                      .Header()
                                      .Unit("ZZ9999", 3, "Booth", "Varro", "198.51.100.99", {})
                                      .End()
                                      .bytes;
    return std::string(bytes.begin(), bytes.end());
  }
  // A profile of the unit `serial`.
  static std::string ProfileText(const std::string& serial) {
    return "program_name=Korvan\r\nfile_ver=1.2\r\nprofile_unit=" + serial +
           ",3,Booth\r\nprofile_type=mon_proc,0\r\ngroup_desc=21,2,32,0,0,0,0,2\r\ngroup_name=Speakers\r\n"
           "elem_desc=65,1,3\r\nelem_desc=66,1,3\r\ngroup_desc=60,32,128,0,32,0,0,1\r\n"
           "group_name=Control Room\r\nelem_desc=21,2,3\r\n";
  }
  // Profiles load through the profile manager, as in the program; `loaded` gets each path.
  void LoadProfilesThroughTheManager(std::vector<std::string>* loaded) {
    hooks.loadProfile = [this, loaded](const std::string& path, LoadingStatusDialog& dialog,
                                       bool noWait) -> HRESULT {
      loaded->push_back(path);
      return app->GetProfileManager()->LoadProfile(path, dialog, noWait);
    };
  }
  static std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs what the loop has until done() holds, while another thread works.
  bool RunLoopUntil(const std::function<bool()>& done) { return kvtest::RunManualLoopUntil(loop, done); }

  CNetNamespace ns;
  CManualLoop loop{1000};
  std::string folder;
  std::string instancePath;
  std::function<bool()> atMainLoop;
  std::function<void()> endInnermostModal;
  SShellHooks hooks;
  std::vector<std::string> log;
  std::vector<std::wstring> warnings;
  std::unique_ptr<CKorvanApp> app;
  FakeWindow* window = nullptr;
};

TEST_F(ShellApp, FirstRunStartsInOrderAndWritesTheDefaults) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(app->IsStartupComplete());
  const std::vector<std::string> expected{"window created", "title Korvan 5.8.1.6", "placed", "midi made"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(window->placement.left, 100);
  EXPECT_EQ(window->placement.top, 100);
  EXPECT_EQ(window->placement.right - window->placement.left - 8, 538) << "client width";
  EXPECT_EQ(window->placement.bottom - window->placement.top - 24, 558) << "client height";
  EXPECT_EQ(Dword("WindowMax"), 0u);
  EXPECT_EQ(Dword("WindowLeft"), 100u);
  EXPECT_EQ(Dword("WindowRight"), 646u);
  EXPECT_EQ(Dword("WindowTop"), 100u);
  EXPECT_EQ(Dword("WindowBottom"), 682u);
  EXPECT_EQ(Dword("EuCon"), 0u);
  EXPECT_EQ(Dword("MidiInID"), 0xFFFFFFFFu);
  EXPECT_EQ(Dword("MidiOutID"), 0xFFFFFFFFu);
  EXPECT_EQ(Dword("MidiMode"), 0u);
  EXPECT_EQ(Text("WorkDir"), fs::current_path().string());
  ASSERT_NE(app->GetMidiMaster(), nullptr);
  const std::vector<std::string> midi{"Init", "OpenInput -1 0", "OpenOutput -1 0", "SetMode 0"};
  EXPECT_EQ(g_midi->calls.size(), 4u);
  EXPECT_EQ(g_midi->calls.front(), "Init");
  EXPECT_EQ(app->GetEuConMaster(), nullptr);
}

TEST_F(ShellApp, StoredPlacementEuConAndMidiAreUsed) {
  SetDword("WindowMax", 1);
  SetDword("WindowLeft", 10);
  SetDword("WindowRight", 400);
  SetDword("WindowTop", 20);
  SetDword("WindowBottom", 300);
  SetDword("EuCon", 1);
  SetDword("MidiMode", 1);
  ASSERT_TRUE(Start());
  EXPECT_TRUE(window->placement.maximized);
  EXPECT_EQ(window->placement.left, 10);
  EXPECT_EQ(window->placement.bottom, 300);
  ASSERT_NE(app->GetEuConMaster(), nullptr);
  EXPECT_EQ(g_midi->mode, 1);
  // The close stores EuCon on (it comes on again) and switches it off.
  EXPECT_TRUE(Frame().OnClose());
  EXPECT_EQ(app->GetEuConMaster(), nullptr);
  EXPECT_EQ(Dword("EuCon"), 1u);
  EXPECT_EQ(Dword("WindowMax"), 1u) << "still maximised at close";
}

// A settings file that exists but cannot be read (a folder in its place) keeps its settings: nothing
// of the run is saved to it. The user is told once, in a box, as soon as the run has something to
// store (the start's first values), with the file and why; the close, which stores the window and
// the wanted units, tells nothing more. A file that could be read at the start and no longer can
// at the end is refused first by what the end stores: a close by the user tells it in the box
// while the window is still there; an end told by a signal or by the session's end waits for no
// box, and the store's line on stderr says it.
TEST_F(ShellApp, ASettingsFileThatCannotBeReadIsToldOnceInABox) {
  enum class EEnd { Close, Terminate, SessionEnd };
  struct Case {
    const char* name;
    bool unreadableAtStart;
    EEnd end;
  };
  const Case cases[] = {
      {"unreadable at the start", true, EEnd::Close},
      {"unreadable since, closed by the user", false, EEnd::Close},
      {"unreadable since, told to end", false, EEnd::Terminate},
      {"unreadable since, the session ends", false, EEnd::SessionEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvRegReset();
    log.clear();
    warnings.clear();
    const std::string settings = KvRegFilePath();
    std::error_code ec;
    fs::remove_all(settings, ec);
    const std::wstring box = L"The settings file\n" + fs::path(settings).wstring() +
                             L"\ncould not be read (Is a directory).\nSettings changed in this run are not "
                             L"saved to it.";
    if (c.unreadableAtStart) fs::create_directories(settings);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Start());
    loop.RunPending();
    if (c.unreadableAtStart) {
      EXPECT_EQ(warnings, std::vector<std::wstring>{box});
    } else {
      EXPECT_TRUE(warnings.empty());
      ASSERT_TRUE(fs::is_regular_file(settings));
      fs::remove(settings);
      fs::create_directories(settings);
    }
    log.clear();
    switch (c.end) {
      case EEnd::Close:
        EXPECT_TRUE(Frame().OnClose());
        break;
      case EEnd::Terminate:
        Frame().OnTerminate();
        break;
      case EEnd::SessionEnd:
        Frame().OnEndSession(true);
        break;
    }
    loop.RunPending();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(window->exists);
    const bool toldAtClose = !c.unreadableAtStart && c.end == EEnd::Close;
    EXPECT_EQ(warnings.size(), c.unreadableAtStart || toldAtClose ? 1u : 0u) << "told once, or never";
    if (toldAtClose) {
      EXPECT_EQ(warnings, std::vector<std::wstring>{box});
      EXPECT_EQ(std::count(log.begin(), log.end(), "warning over the window"), 1);
      EXPECT_LT(std::find(log.begin(), log.end(), "warning over the window") - log.begin(),
                std::find(log.begin(), log.end(), "window destroyed") - log.begin())
          << "told after the window went";
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), "warning without the window"), 0);
    EXPECT_EQ(said,
              "korvan: " + settings + " could not be read (Is a directory); settings are not saved to it\n");
    EXPECT_TRUE(fs::is_directory(settings));
    Frame().OnWindowDeleted();
    app.reset();
    fs::remove_all(settings, ec);
  }
}

// A running instance: a socket that answers every hand-over with `answer` and keeps what it got.
class FakeRunningInstance {
 public:
  explicit FakeRunningInstance(const std::string& path, u8 answer = 0) {
    fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 4);
    thread = std::thread([this, answer] {
      for (;;) {
        const int c = accept(fd, nullptr, nullptr);
        if (c < 0) return;
        u8 buffer[4096];
        const ssize_t n = recv(c, buffer, sizeof buffer, 0);
        if (n > 0) {
          received.assign(buffer, buffer + n);
          const u8 word[4] = {answer, 0, 0, 0};
          send(c, word, 4, MSG_NOSIGNAL);
        }
        close(c);
      }
    });
  }
  ~FakeRunningInstance() {
    shutdown(fd, SHUT_RDWR);
    close(fd);
    thread.join();
  }
  int fd;
  std::thread thread;
  std::vector<u8> received;
};

TEST_F(ShellApp, SecondInstanceHandsOverAndTouchesNoSettings) {
  instancePath = folder + "/instance";
  {
    FakeRunningInstance running(instancePath);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Start({"korvan", "-M", "/tmp/x.kvs"})) << "\"-M\" is no switch";
    EXPECT_EQ(app->EndStatus(), 0) << "the running one took it";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    app.reset();
    EXPECT_FALSE(fs::exists(folder + "/korvan/settings.ini")) << "no settings read or written";
    auto args = shell::DecodeHandOver(running.received.data(), running.received.size());
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, (std::vector<std::string>{"korvan", "-M", "/tmp/x.kvs"}));
    EXPECT_TRUE(Start({"korvan", "-m"})) << "a further instance with -m";
  }
}

TEST_F(ShellApp, SecondInstanceThatIsNotTakenEndsWithOneAndSaysWhy) {
  instancePath = folder + "/instance";
  FakeRunningInstance refusing(instancePath, 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Start({"korvan", "/tmp/x.kvs"}));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(app->EndStatus(), 1);
  EXPECT_NE(said.find("could not be handed to the running instance: it refused"), std::string::npos) << said;
  app.reset();
  EXPECT_FALSE(fs::exists(folder + "/korvan/settings.ini")) << "no settings read or written";
}

TEST_F(ShellApp, RunningInstanceOpensWhatASecondOneNames) {
  instancePath = folder + "/instance";
  ASSERT_TRUE(Start());
  const std::string empty = WriteFile("s.kvs", "");
  window->minimized = true;
  shell::SHandOver answer;
  std::thread second([&] { answer = shell::ForwardCommandLine(instancePath, {"korvan", empty}); });
  RunLoopUntil([&] { return !app->SetupPath().empty(); });
  second.join();
  EXPECT_TRUE(answer.taken) << answer.failure;
  EXPECT_EQ(app->SetupPath(), empty);
  EXPECT_FALSE(window->minimized);
  EXPECT_TRUE(shell::FindRunningInstance(instancePath));
}

// What later starts hand over waits while the program is not at its main loop (a dialog, a box
// or another file's load runs), and then opens one list at a time, oldest first, never inside the
// open of another: a second damaged file's error box comes after the first one's. Told to end,
// the program drops what still waits, and what was answered but not taken in yet, and names it on
// stderr.
TEST_F(ShellApp, HandedFilesOpenInTurnOnlyFromTheMainLoop) {
  instancePath = folder + "/instance";
  bool atMain = false;
  atMainLoop = [&] { return atMain; };
  ASSERT_TRUE(Start());
  const std::string bad1 = WriteFile("bad1.kvs", "garbage that is no setting file");
  const std::string bad2 = WriteFile("bad2.kvs", "more garbage that is no setting file");
  const std::string good = WriteFile("good.kvs", "");
  const std::string late = WriteFile("late.kvs", "");
  auto handOver = [&](const std::string& path) {
    shell::SHandOver answer;
    std::thread later([&] { answer = shell::ForwardCommandLine(instancePath, {"korvan", path}); });
    const std::size_t before = app->PendingHandOvers();
    RunLoopUntil([&] { return app->PendingHandOvers() != before; });
    later.join();
    EXPECT_TRUE(answer.taken) << path << ": " << answer.failure;
  };
  for (const std::string& path : {bad1, bad2, good}) handOver(path);
  loop.Advance(10 * CKorvanApp::kHandOverRetryMs);
  EXPECT_EQ(app->PendingHandOvers(), 3u);
  EXPECT_TRUE(window->errors.empty()) << "opened under a modal loop";
  // Back at the main loop; each error box is a modal loop of its own, in which nothing opens.
  std::vector<std::size_t> waitingAtBox;
  window->onError = [&] {
    atMain = false;
    loop.Advance(10 * CKorvanApp::kHandOverRetryMs);
    waitingAtBox.push_back(app->PendingHandOvers());
    atMain = true;
  };
  atMain = true;
  loop.Advance(CKorvanApp::kHandOverRetryMs);
  EXPECT_EQ(window->errors.size(), 1u);
  EXPECT_EQ(waitingAtBox, std::vector<std::size_t>{2}) << "bad2 and good wait behind bad1's box";
  loop.Advance(CKorvanApp::kHandOverRetryMs);
  EXPECT_EQ(window->errors.size(), 2u) << "bad2's box after bad1's";
  EXPECT_TRUE(app->SetupPath().empty());
  loop.Advance(CKorvanApp::kHandOverRetryMs);
  EXPECT_EQ(app->SetupPath(), good);
  EXPECT_EQ(app->PendingHandOvers(), 0u);
  // Told to end with a list still waiting, and one answered that the loop has not taken in yet.
  atMain = false;
  handOver(late);
  const std::string answered = WriteFile("answered.kvs", "");
  EXPECT_TRUE(shell::ForwardCommandLine(instancePath, {"korvan", answered}).taken);
  testing::internal::CaptureStderr();
  app->StopHandOvers();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "korvan: ending before opening what later starts handed over: " + late + ", " + answered + "\n");
  EXPECT_EQ(app->PendingHandOvers(), 0u);
  EXPECT_FALSE(shell::FindRunningInstance(instancePath)) << "a later start becomes the running instance";
  atMain = true;
  loop.Advance(10 * CKorvanApp::kHandOverRetryMs);
  EXPECT_EQ(app->SetupPath(), good);
}

TEST_F(ShellApp, DevicesAndPortsAreStoredAndRestored) {
  ASSERT_TRUE(Start());
  app->GetInventory()->AddWantedDevice(L"VR0002");
  app->GetInventory()->AddWantedDevice(L"AB0001");
  EXPECT_EQ(app->SaveDevicesAndPorts(), S_OK);
  std::string sn;
  ASSERT_EQ(CRegistrySettings::ReadRegistryValue(HKEY_CURRENT_USER, "Settings\\Devices\\Device0", "DevSN",
                                                 nullptr, nullptr, &sn),
            S_OK);
  EXPECT_EQ(sn, "AB0001") << "ascending order";
  std::string ip = "x";
  CRegistrySettings::ReadRegistryValue(HKEY_CURRENT_USER, "Settings\\Devices\\Device1", "DevIP", nullptr,
                                       nullptr, &ip);
  EXPECT_EQ(ip, "") << "not discovered now";
  app.reset();

  // A subkey without DevSN counts too; a gap at Port0 restores no port.
  SetText("Settings\\Devices\\Odd", "Other", "x");
  SetText("Settings\\Ports\\Port1", "PortName", "/dev/ttyS0");
  SetText("Settings\\Ports\\Port1", "PortDesc", "d");
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->RestoreDevices(), 3);
  EXPECT_EQ(app->RestorePorts(), 0);
  auto wanted = app->GetInventory()->GetWantedDevices();
  EXPECT_EQ(wanted.size(), 2u);
}

TEST_F(ShellApp, RecentListRule) {
  ASSERT_TRUE(Start());
  auto list = [&] { return Frame().RecentItems(false); };
  for (const char* p : {"C", "B", "A"}) Frame().AddRecentFile(p);
  EXPECT_EQ(list(), (std::vector<std::string>{"A", "B", "C"}));
  Frame().AddRecentFile("B");
  EXPECT_EQ(list(), (std::vector<std::string>{"B", "A", "C"}));
  Frame().AddRecentFile("B");
  EXPECT_EQ(list(), (std::vector<std::string>{"B", "A", "C"}));
  for (const char* p : {"F", "E", "D", "C", "B", "A"}) Frame().AddRecentFile(p);
  Frame().AddRecentFile("G");
  EXPECT_EQ(list(), (std::vector<std::string>{"G", "A", "B", "C", "D", "E"}));
  EXPECT_TRUE(Frame().RecentItems(true).empty()) << "the grayed <empty> item";
  EXPECT_FALSE(Frame().IsCommandEnabled(ID_PROFILE_MRU_FIRST));
}

TEST_F(ShellApp, CommandLineOpensTheFirstSettingFile) {
  const std::string a = WriteFile("a.KVS", "");
  const std::string b = WriteFile("b.kvs", "");
  ASSERT_TRUE(Start({"korvan", "-m", a, b}));
  EXPECT_EQ(app->SetupPath(), a);
  EXPECT_EQ(window->title, "Korvan 5.8.1.6 - a.KVS");
  EXPECT_EQ(Text("LastFile"), a);
  EXPECT_EQ(Text("MRU0"), a);
  EXPECT_EQ(Text("WorkDir"), folder);
  EXPECT_EQ(Text("MRU1"), "<absent>");
}

// The process's working folder changed for a scope, and put back.
class CInFolder {
 public:
  explicit CInFolder(const std::string& folder) : m_before(fs::current_path()) { fs::current_path(folder); }
  ~CInFolder() { fs::current_path(m_before); }
  CInFolder(const CInFolder&) = delete;
  CInFolder& operator=(const CInFolder&) = delete;

 private:
  fs::path m_before;
};

// Names given relative on the command line are made whole against the working folder of the
// process that got them, before anything uses them: a first start and a further one ("-m") open
// and store the whole names (the last file and profile, the recent lists), and a later start hands
// the whole names to the running instance, which works in another folder. The other folder holds
// files of the same names, which nothing may open.
TEST_F(ShellApp, RelativeNamesOnTheCommandLineAreMadeWholeWhereTheyWereGiven) {
  fs::create_directories(folder + "/A");
  fs::create_directories(folder + "/B/sub");
  for (const char* name : {"A/plain.kvs", "B/plain.kvs", "B/my set.kvs", "plain.kvs"}) WriteFile(name, "");
  for (const char* name : {"A/p.kvprof", "B/sub/p.kvprof"}) WriteFile(name, ProfileText("AB12"));
  std::vector<std::string> loaded;
  hooks.loadProfile = [&](const std::string& path, LoadingStatusDialog&, bool) -> HRESULT {
    loaded.push_back(path);
    return S_OK;
  };
  struct SCase {
    std::vector<std::string> args;
    std::string setup, profile;
  };
  const std::string b = folder + "/B";
  const SCase cases[] = {
      {{"korvan", "plain.kvs", "sub/p.kvprof"}, b + "/plain.kvs", b + "/sub/p.kvprof"},
      {{"korvan", "-m", "./my set.kvs", "sub/../sub/p.kvprof"}, b + "/my set.kvs", b + "/sub/../sub/p.kvprof"},
      {{"korvan", "../plain.kvs"}, folder + "/plain.kvs", ""},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.args.back());
    KvRegReset();
    std::error_code ec;
    fs::remove_all(folder + "/korvan", ec);
    loaded.clear();
    {
      CInFolder inB(b);
      ASSERT_TRUE(Start(c.args));
    }
    EXPECT_EQ(app->SetupPath(), c.setup);
    EXPECT_EQ(Text("LastFile"), c.setup);
    EXPECT_EQ(Text("MRU0"), c.setup);
    EXPECT_EQ(Text("WorkDir"), fs::path(c.profile.empty() ? c.setup : c.profile).parent_path().string());
    EXPECT_EQ(app->ProfilePath(), c.profile);
    EXPECT_EQ(Text("LastProfile"), c.profile.empty() ? "<absent>" : c.profile);
    EXPECT_EQ(Text("RecentProfiles0"), c.profile.empty() ? "<absent>" : c.profile);
    EXPECT_EQ(loaded, c.profile.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.profile});
    EXPECT_TRUE(window->errors.empty()) << window->errors.front();
    app.reset();
  }

  // A later start in A hands its names over whole.
  instancePath = folder + "/instance";
  FakeRunningInstance running(instancePath);
  {
    CInFolder inA(folder + "/A");
    EXPECT_FALSE(Start({"korvan", "plain.kvs", "-M", "p.kvprof"}));
  }
  EXPECT_EQ(app->EndStatus(), 0);
  app.reset();
  auto args = shell::DecodeHandOver(running.received.data(), running.received.size());
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, (std::vector<std::string>{"korvan", folder + "/A/plain.kvs", "-M", folder + "/A/p.kvprof"}));
}

// Names stored relative by older versions (the last file and profile, the recent lists) say
// nothing of the folder they were relative to: they open nothing, whatever the working folder
// holds under that name, and the open says the file was not found; the stored names stay. Handed
// over relative (by an older version's start), a name is not found either.
TEST_F(ShellApp, AStoredOrHandedRelativeNameOpensNothingInTheWorkingFolder) {
  WriteFile("plain.kvs", "");
  WriteFile("p.kvprof", ProfileText("AB12"));
  SetDword("OpenLast", 1);
  SetDword("OpenProfile", 1);
  for (const char* name : {"LastFile", "MRU0"}) SetText("Settings", name, "plain.kvs");
  for (const char* name : {"LastProfile", "RecentProfiles0"}) SetText("Settings", name, "p.kvprof");
  std::vector<std::string> loaded;
  hooks.loadProfile = [&](const std::string& path, LoadingStatusDialog&, bool) -> HRESULT {
    loaded.push_back(path);
    return S_OK;
  };
  instancePath = folder + "/instance";
  CInFolder here(folder);
  ASSERT_TRUE(Start());
  const std::string setupNotFound = "The file could not be opened.\nFile not found.\nError code: 0x00000002";
  const std::string profileNotFound = "File open failed.\nNo such file or directory.\nError code: 0x80004005";
  EXPECT_EQ(window->errors, (std::vector<std::string>{setupNotFound, profileNotFound}));
  Frame().OnCommand(ID_FILE_MRU_FIRST);
  Frame().OnCommand(ID_PROFILE_MRU_FIRST);
  std::thread later([&] { EXPECT_TRUE(shell::ForwardCommandLine(instancePath, {"korvan", "plain.kvs"}).taken); });
  RunLoopUntil([&] { return window->errors.size() == 5; });
  later.join();
  EXPECT_EQ(window->errors, (std::vector<std::string>{setupNotFound, profileNotFound, setupNotFound,
                                                      profileNotFound, setupNotFound}));
  EXPECT_TRUE(loaded.empty());
  EXPECT_EQ(app->SetupPath(), "");
  EXPECT_EQ(app->ProfilePath(), "");
  EXPECT_EQ(window->title, "Korvan 5.8.1.6");
  for (const char* name : {"LastFile", "MRU0"}) EXPECT_EQ(Text(name), "plain.kvs") << name;
  for (const char* name : {"LastProfile", "RecentProfiles0"}) EXPECT_EQ(Text(name), "p.kvprof") << name;
  EXPECT_EQ(Text("MRU1"), "<absent>");
}

// A setting file whose load the user gave up part way (Cancel in its loading dialog, Abort at a
// port's question) left the units with some of it and some of what was there before: no file is
// named as the document any more, neither that one nor the one before. The title names none, the
// last file and the recent list stay as they were, the set-up counts as changed but the close and
// File > Open ask nothing and "Always save file" writes nothing, as for a set-up never saved, and
// Save asks for a name: no file is written over with the set-up unasked.
TEST_F(ShellApp, ACancelledLoadNamesNoFileAsTheDocument) {
  const std::vector<u8> portBytes = setup_test::FileBuilder().Header().Port("ttyGone", "Gone", 1).End().bytes;
  const std::string gone = GoneSetupBytes();
  const std::string port(portBytes.begin(), portBytes.end());
  struct SCase {
    const char* name;
    const std::string* bytes;  // the file given up
    bool before;               // a file was open before (an empty one: it opens at once)
    bool changedBefore;        // and changed (the open asks; answered No)
  } cases[] = {
      {"Cancel, nothing open before", &gone, false, false},
      {"Cancel, a file open before", &gone, true, false},
      {"Cancel, a changed file open before", &gone, true, true},
      {"Abort at a port's question, a file open before", &port, true, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    app.reset();
    SetDword("SaveSettings", 0);  // "Ask"
    const std::string before = WriteFile("before.kvs", "");
    const std::string given = WriteFile("given.kvs", *c.bytes);
    int dialogs = 0;
    loop.SetModalPump([&] {
      ++dialogs;
      LoadingStatusDialog::CancelRunning();
    });
    ASSERT_TRUE(
        Start(c.before ? std::vector<std::string>{"korvan", before} : std::vector<std::string>{"korvan"}));
    ASSERT_EQ(app->SetupPath(), c.before ? before : "");
    if (c.changedBefore) {
      app->SetSetupModified(true);
      window->answers = {EAnswer::No};
    }
    window->files = {given};
    Frame().OnCommand(ID_FILE_OPEN);
    EXPECT_EQ(window->questions.size(), c.changedBefore ? 1u : 0u);
    EXPECT_EQ(dialogs, c.bytes == &gone ? 1 : 0);
    EXPECT_EQ(app->SetupPath(), "");
    EXPECT_EQ(window->title, "Korvan 5.8.1.6");
    EXPECT_EQ(Text("LastFile"), c.before ? before : "<absent>");
    EXPECT_EQ(Text("MRU0"), c.before ? before : "<absent>");
    EXPECT_EQ(Text("MRU1"), "<absent>");
    EXPECT_TRUE(app->IsSetupModified());
    // Under "Ask", neither File > Open (its chooser cancelled here) nor a close asks about it.
    window->questions.clear();
    window->dialogs.clear();
    Frame().OnCommand(ID_FILE_OPEN);
    EXPECT_EQ(window->dialogs.size(), 1u) << "File > Open showed no chooser";
    EXPECT_TRUE(Frame().QuerySaveChanges(0));
    EXPECT_TRUE(window->questions.empty()) << "asked about a set-up without a file";
    SetDword("SaveSettings", 1);  // "Always save file"
    // Save asks for a name; cancelled, nothing is written.
    window->questions.clear();
    window->dialogs.clear();
    Frame().OnCommand(ID_FILE_SAVE);
    EXPECT_EQ(window->dialogs.size(), 1u) << "Save did not ask for a name";
    EXPECT_EQ(ReadWhole(before), "");
    EXPECT_EQ(ReadWhole(given), *c.bytes);
    // Told to end under "Always save file", and the user's close: nothing is asked or written.
    EXPECT_TRUE(Frame().QuerySaveChanges(0));
    EXPECT_TRUE(window->questions.empty());
    Frame().OnTerminate();
    EXPECT_FALSE(window->exists);
    EXPECT_EQ(ReadWhole(before), "");
    EXPECT_EQ(ReadWhole(given), *c.bytes);
    Frame().OnWindowDeleted();
    loop.SetModalPump(nullptr);
  }
}

// Told to end while the loading dialog of a setting file waits, as a signal tells it (later starts
// are no longer served and the dialog is cancelled; the end itself comes back at the main loop):
// the profile named with the setting file is not opened.
TEST_F(ShellApp, ToldToEndWhileASettingFileLoadsTheProfileNamedWithItIsNotOpened) {
  std::vector<std::string> loaded;
  LoadProfilesThroughTheManager(&loaded);
  const std::string setup = WriteFile("gone.kvs", GoneSetupBytes());
  const std::string profile = WriteFile("gone.kvprof", ProfileText("ZZ9999"));
  int dialogs = 0;
  loop.SetModalPump([&] {
    ++dialogs;
    app->StopHandOvers();
    LoadingStatusDialog::CancelRunning();
  });
  ASSERT_TRUE(Start());
  Frame().OpenFromCommandLine({"korvan", setup, profile});
  EXPECT_EQ(dialogs, 1) << "a loading dialog of the profile came";
  EXPECT_TRUE(loaded.empty()) << "the profile was opened";
  EXPECT_EQ(app->ProfilePath(), "");
  loop.SetModalPump(nullptr);
}

TEST_F(ShellApp, OpenErrorsShowTheCauseAndChangeNothing) {
  ASSERT_TRUE(Start());
  Frame().OpenSetupFile(folder + "/missing.kvs", false);
  ASSERT_EQ(window->errors.size(), 1u);
  EXPECT_EQ(window->errors[0], "The file could not be opened.\nFile not found.\nError code: 0x00000002");
  EXPECT_TRUE(app->SetupPath().empty());
  const std::string bad = WriteFile("bad.kvs", "garbage that is no setting file");
  Frame().OpenSetupFile(bad, false);
  ASSERT_EQ(window->errors.size(), 2u);
  EXPECT_EQ(window->errors[1].rfind("File open failed.\nError code: 0x", 0), 0u) << window->errors[1];
  EXPECT_TRUE(app->SetupPath().empty());
  EXPECT_EQ(Text("WorkDir"), folder) << "the work folder follows a file that was read";
}

// A name typed into an open dialog can name a file of any kind: one of another kind than the
// dialog asks for opens nothing, and a box says why. The extension counts in any case of letters.
TEST_F(ShellApp, OpenDialogsSayWhyAFileOfAnotherKindDoesNotOpen) {
  std::vector<std::string> loaded;
  hooks.loadProfile = [&](const std::string& path, LoadingStatusDialog&, bool) -> HRESULT {
    loaded.push_back(path);
    return S_OK;
  };
  int clonePicks = 0;
  hooks.cloneDialog = [&](auto*, auto*, std::function<void()> pick) {
    ++clonePicks;
    pick();
  };
  ASSERT_TRUE(Start());
  for (const char* name : {"studio.KVS", "room.kvprof", "unit.flash", "notes"}) WriteFile(name, "");
  const std::string notSetup = "The file could not be opened.\n%s is not a setting file (*.kvs).";
  const std::string notProfile = "The file could not be opened.\n%s is not a monitor profile (*.kvprof).";
  struct Case {
    int command;
    const char* chosen;
    bool setupKind;  // the box names the kind the dialog asked for
  };
  const Case refused[] = {
      {ID_FILE_OPEN, "unit.flash", true},     {ID_FILE_OPEN, "room.kvprof", true},
      {ID_FILE_OPEN, "notes", true},          {ID_FILE_CLONE, "unit.flash", true},
      {ID_PROFILE_OPEN, "studio.KVS", false}, {ID_PROFILE_OPEN, "unit.flash", false},
      {ID_PROFILE_IMPORT, "notes", false},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(std::to_string(c.command) + " " + c.chosen);
    window->errors.clear();
    window->dialogs.clear();
    window->files.push_back(folder + "/" + c.chosen);
    Frame().OnCommand(c.command);
    EXPECT_EQ(window->dialogs.size(), 1u);
    std::string box = c.setupKind ? notSetup : notProfile;
    box.replace(box.find("%s"), 2, c.chosen);
    EXPECT_EQ(window->errors, std::vector<std::string>{box});
    EXPECT_EQ(app->SetupPath(), "");
    EXPECT_EQ(Text("MRU0"), "<absent>");
    EXPECT_TRUE(loaded.empty());
  }
  EXPECT_EQ(clonePicks, 1);
  // The kind asked for opens, without a box.
  window->errors.clear();
  window->files.push_back(folder + "/studio.KVS");
  Frame().OnCommand(ID_FILE_OPEN);
  EXPECT_EQ(app->SetupPath(), folder + "/studio.KVS");
  window->files.push_back(folder + "/room.kvprof");
  Frame().OnCommand(ID_PROFILE_OPEN);
  EXPECT_EQ(loaded, std::vector<std::string>{folder + "/room.kvprof"});
  EXPECT_TRUE(window->errors.empty()) << window->errors.front();
}

// What is no setting file to read whole (a pipe, a socket, a device, a folder, a file larger than
// 16 units take) is refused at once with the open error and its reason after the code; the
// document, its title and the recent list stay as they were.
TEST_F(ShellApp, OnlyARegularFileOfASettingFilesSizeIsOpened) {
  ASSERT_TRUE(Start());
  const std::string studio = WriteFile("studio.kvs", "");
  Frame().OpenSetupFile(studio, false);
  ASSERT_EQ(app->SetupPath(), studio);
  hostile::CFiles files;
  for (const hostile::SCase& c : hostile::kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = files.Make(c.kind, "kvs", CKvSetup::kMaxFileBytes, "");
    ASSERT_FALSE(path.empty());
    window->errors.clear();
    Frame().OpenSetupFile(path, false);
    if (c.err == 0) {
      EXPECT_TRUE(window->errors.empty());
      EXPECT_EQ(app->SetupPath(), path);
      EXPECT_EQ(Text("MRU0"), path);
      continue;
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", c.code);
    EXPECT_EQ(window->errors.size(), 1u);
    if (window->errors.size() != 1u) continue;
    EXPECT_EQ(window->errors[0],
              std::string("The file could not be opened.\nError code: ") + code + " (" + c.reason + ")");
    EXPECT_EQ(app->SetupPath(), studio);
    EXPECT_EQ(window->title, "Korvan 5.8.1.6 - studio.kvs");
    EXPECT_EQ(Text("LastFile"), studio);
    EXPECT_EQ(Frame().RecentItems(false), std::vector<std::string>{studio});
  }
}

TEST_F(ShellApp, ErrorBoxGuardDropsASecondBox) {
  ASSERT_TRUE(Start());
  window->onError = [&] { Frame().ShowFileError("second", 1); };
  Frame().ShowFileError("first", 2);
  ASSERT_EQ(window->errors.size(), 1u);
  EXPECT_EQ(window->errors[0], "first\nError code: 0x00000002");
  EXPECT_FALSE(Frame().IsErrorBoxOpen());
}

TEST_F(ShellApp, SavePromptMatrix) {
  struct Case {
    u32 option;
    std::vector<EAnswer> answers;
    bool result;
    bool saved;
    std::size_t questions;
  };
  const Case cases[] = {
      {0, {EAnswer::Yes}, true, true, 1},
      {0, {EAnswer::No}, true, false, 1},
      {0, {EAnswer::Cancel}, false, false, 1},
      {1, {}, true, true, 0},
      {2, {}, true, false, 0},
  };
  ASSERT_TRUE(Start());
  const std::string path = folder + "/s.kvs";
  for (const Case& c : cases) {
    std::remove(path.c_str());
    SetDword("SaveSettings", c.option);
    app->SetupPath() = path;
    app->SetSetupModified(true);
    window->questions.clear();
    window->answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(Frame().QuerySaveChanges(0), c.result) << c.option;
    EXPECT_EQ(fs::exists(path), c.saved) << c.option;
    EXPECT_EQ(app->IsSetupModified(), !c.saved) << c.option;
    ASSERT_EQ(window->questions.size(), c.questions);
    if (c.questions) {
      EXPECT_EQ(window->questions[0], "Do you want to save the changes to the setting file: s.kvs?");
    }
  }
  // A never-saved setting file is not asked for.
  app->SetupPath().clear();
  app->SetSetupModified(true);
  SetDword("SaveSettings", 0);
  window->questions.clear();
  EXPECT_TRUE(Frame().QuerySaveChanges(0));
  EXPECT_TRUE(window->questions.empty());
}

// A serial port with nothing behind it (a pseudo-terminal nobody answers on), opened with the real
// unit library until its row reads "No Unit found": Save As writes the set-up, the port's record
// as an open port, and the file opens again. Under "Always save file" the close writes it too.
TEST_F(ShellApp, APortWithNoUnitBehindItCostsNoSave) {
  const int master = OpenPty();
  ASSERT_GE(master, 0);
  const std::string slave = ::ptsname(master);
  ::setenv("KORVAN_SERIAL_PORTS", slave.c_str(), 1);
  const bool started = Start();
  ::unsetenv("KORVAN_SERIAL_PORTS");
  ASSERT_TRUE(started);
  CInventoryMaster* inventory = app->GetInventory();
  const std::wstring name = CConversions::Utf8ToWideLenient(slave.substr(5));  // "pts/N"
  SSerialInfo* port = nullptr;
  for (unsigned i = 0; i < inventory->GetPortCount(); ++i)
    if (inventory->GetPort(i) && inventory->GetPort(i)->portName == name) port = inventory->GetPort(i);
  ASSERT_NE(port, nullptr);
  ASSERT_EQ(inventory->AddUnit(port, nullptr), S_OK);
  int state = -1;
  for (int second = 0; second < 10 && state != USTATE_NO_UNIT; ++second) {
    loop.Advance(1000);
    loop.RunPending();
    inventory->GetUnitState(name, &state);
  }
  ASSERT_EQ(state, USTATE_NO_UNIT);

  const std::string path = folder + "/port.kvs";
  window->files.push_back(path);
  Frame().OnCommand(ID_FILE_SAVE_AS);
  EXPECT_EQ(window->errors, std::vector<std::string>{});
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(app->SetupPath(), path);
  // The port's record: its name in UTF-16, then its description, then 1 for open.
  std::string record;
  for (char c : slave.substr(5)) record += std::string{c, '\0'};
  const std::string bytes = ReadWhole(path);
  const std::size_t at = bytes.find(record);
  ASSERT_NE(at, std::string::npos);
  const std::size_t description = std::string("Pseudo-terminal").size();
  ASSERT_LT(at + record.size() + 2 + 2 * description + 2, bytes.size());
  EXPECT_EQ(bytes[at + record.size() + 2 + 2 * description + 2], '\1');

  // Opened again with the port closed: no box, the file opens the port, the document is the file.
  ASSERT_EQ(inventory->RemoveUnit(port, nullptr), S_OK);
  ASSERT_EQ(port->dataCom, nullptr);
  app->SetSetupModified(false);
  Frame().OpenSetupFile(path, false);
  EXPECT_EQ(window->errors, std::vector<std::string>{});
  EXPECT_EQ(app->SetupPath(), path);
  EXPECT_NE(port->dataCom, nullptr) << "the file did not open its port";

  // "Always save file": the close writes it.
  fs::remove(path);
  app->SetSetupModified(true);
  SetDword("SaveSettings", 1);
  EXPECT_TRUE(Frame().QuerySaveChanges(0));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(app->IsSetupModified());
  fs::remove(path);
  app->SetSetupModified(true);
  EXPECT_TRUE(Frame().OnClose());
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(window->errors, std::vector<std::string>{});
  app.reset();
  ::close(master);
}

// The same port with no unit behind it, ticked in a changed set-up under "Always save file", when
// the program is told to end (SIGTERM and SIGHUP end it through one handler: the hand-overs stop
// and the end runs from the main loop) or loses its display: the file is written with the port's
// record, nothing is said on stderr but the display's loss, and a later start opens the file and
// with it the port.
TEST_F(ShellApp, APortWithNoUnitBehindItIsSavedAtASignalAndAtTheDisplaysLoss) {
  const int master = OpenPty();
  ASSERT_GE(master, 0);
  const std::string slave = ::ptsname(master);
  const std::wstring name = CConversions::Utf8ToWideLenient(slave.substr(5));  // "pts/N"
  const auto portOf = [&](CInventoryMaster* inventory) -> SSerialInfo* {
    for (unsigned i = 0; inventory && i < inventory->GetPortCount(); ++i)
      if (inventory->GetPort(i) && inventory->GetPort(i)->portName == name) return inventory->GetPort(i);
    return nullptr;
  };
  enum class EEnd { Signal, DisplayLost };
  const struct {
    const char* what;
    EEnd end;
  } cases[] = {
      {"told to end by a signal", EEnd::Signal},
      {"the display lost", EEnd::DisplayLost},
  };
  const std::string why = "the display :9 has gone; the program ends";
  ::setenv("KORVAN_SERIAL_PORTS", slave.c_str(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetDword("SaveSettings", 1);
    SetDword("OpenLast", 0);
    const std::string path = folder + "/port.kvs";
    fs::remove(path);
    ASSERT_TRUE(Start());
    CInventoryMaster* inventory = app->GetInventory();
    SSerialInfo* port = portOf(inventory);
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(inventory->AddUnit(port, nullptr), S_OK);
    int state = -1;
    for (int second = 0; second < 10 && state != USTATE_NO_UNIT; ++second) {
      loop.Advance(1000);
      loop.RunPending();
      inventory->GetUnitState(name, &state);
    }
    ASSERT_EQ(state, USTATE_NO_UNIT);
    app->SetupPath() = path;
    app->SetSetupModified(true);
    testing::internal::CaptureStderr();
    if (c.end == EEnd::Signal) {
      // As the program's end on a signal does.
      app->StopHandOvers();
      app->EndModalLoopsThen([this] {
        if (CMainFrame* frame = app->GetMainFrame()) frame->OnTerminate();
      });
      loop.RunPending();
    } else {
      app->OnDisplayLost(why);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, c.end == EEnd::Signal ? "" : "korvan: " + why + "\n");
    EXPECT_EQ(window->errors, std::vector<std::string>{});
    ASSERT_TRUE(fs::exists(path)) << "the set-up was not saved";
    if (app->GetMainFrame()) Frame().OnWindowDeleted();
    app.reset();

    // A later start (which opens the port as the settings stored it) with the port closed opens
    // the file, and the file the port.
    ASSERT_TRUE(Start());
    SSerialInfo* again = portOf(app->GetInventory());
    ASSERT_NE(again, nullptr);
    if (again->dataCom) ASSERT_EQ(app->GetInventory()->RemoveUnit(again, nullptr), S_OK);
    ASSERT_EQ(again->dataCom, nullptr);
    app->SetSetupModified(false);
    Frame().OpenSetupFile(path, false);
    EXPECT_EQ(window->errors, std::vector<std::string>{});
    EXPECT_EQ(app->SetupPath(), path);
    EXPECT_NE(again->dataCom, nullptr) << "the saved file did not open its port";
    app.reset();
  }
  ::unsetenv("KORVAN_SERIAL_PORTS");
  ::close(master);
}

// A port stored as open that cannot be opened at the start (another program holds it): a line on
// stderr names the port and why, the inventory keeps the reason for the Device List's row, and the
// stored choice stays for the next start, which opens the port once it is free.
TEST_F(ShellApp, AStoredPortThatCannotBeOpenedAtTheStartSaysWhyAndStaysStored) {
  const int master = OpenPty();
  ASSERT_GE(master, 0);
  const std::string slave = ::ptsname(master);
  const std::string portName = slave.substr(5);  // "pts/N"
  const std::wstring name = CConversions::Utf8ToWideLenient(portName);
  // Another program's hold on the port.
  const int holder = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  SetText("Settings\\Ports\\Port0", "PortName", portName);
  SetText("Settings\\Ports\\Port0", "PortDesc", "Pseudo-terminal");
  ::setenv("KORVAN_SERIAL_PORTS", slave.c_str(), 1);
  testing::internal::CaptureStderr();
  const bool started = Start();
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started);
  EXPECT_NE(said.find("korvan: cannot open serial port " + portName + " (Pseudo-terminal): Port in use"),
            std::string::npos)
      << said;
  CInventoryMaster* inventory = app->GetInventory();
  SSerialInfo* port = nullptr;
  for (unsigned i = 0; i < inventory->GetPortCount(); ++i)
    if (inventory->GetPort(i) && inventory->GetPort(i)->portName == name) port = inventory->GetPort(i);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->dataCom, nullptr);
  EXPECT_EQ(inventory->PortRefusal(name), HRESULT_FROM_WIN32(32));
  // The settings written at the exit keep the choice.
  EXPECT_EQ(app->SaveDevicesAndPorts(), S_OK);
  std::string stored;
  ASSERT_EQ(CRegistrySettings::ReadRegistryValue(HKEY_CURRENT_USER, "Settings\\Ports\\Port0", "PortName",
                                                 nullptr, nullptr, &stored),
            S_OK);
  EXPECT_EQ(stored, portName);
  // The user's own later try that fails again (a tick in the Device List) leaves the row unticked
  // as any refused tick: the choice is the user's now and is no longer stored.
  EXPECT_EQ(inventory->AddUnit(port, nullptr), HRESULT_FROM_WIN32(32));
  EXPECT_EQ(app->SaveDevicesAndPorts(), S_OK);
  EXPECT_NE(CRegistrySettings::ReadRegistryValue(HKEY_CURRENT_USER, "Settings\\Ports\\Port0", "PortName",
                                                 nullptr, nullptr, &stored),
            S_OK);
  app.reset();

  // The port free again: the next start opens what the settings store, without a word.
  SetText("Settings\\Ports\\Port0", "PortName", portName);
  SetText("Settings\\Ports\\Port0", "PortDesc", "Pseudo-terminal");
  ::close(holder);
  ::setenv("KORVAN_SERIAL_PORTS", slave.c_str(), 1);
  testing::internal::CaptureStderr();
  const bool again = Start();
  const std::string quiet = testing::internal::GetCapturedStderr();
  ::unsetenv("KORVAN_SERIAL_PORTS");
  ASSERT_TRUE(again);
  EXPECT_EQ(quiet.find("cannot open serial port"), std::string::npos) << quiet;
  inventory = app->GetInventory();
  port = nullptr;
  for (unsigned i = 0; i < inventory->GetPortCount(); ++i)
    if (inventory->GetPort(i) && inventory->GetPort(i)->portName == name) port = inventory->GetPort(i);
  ASSERT_NE(port, nullptr);
  EXPECT_NE(port->dataCom, nullptr);
  EXPECT_EQ(inventory->PortRefusal(name), S_OK);
  app.reset();
  ::close(master);
}

// A port stored as open whose device is missing at the start (a USB converter left unplugged; a
// pseudo-terminal closed here): a line on stderr says so as for a refused port, and the stored
// choice stays, beside a stored port that opens, across starts while it is missing. Once it is
// back, the next start opens it.
TEST_F(ShellApp, AStoredPortMissingAtTheStartIsSaidAndStaysStored) {
  const int present = OpenPty();
  ASSERT_GE(present, 0);
  const std::string presentPath = ::ptsname(present);
  // The missing port is named by a path of the test's own, where nothing is now (a link to a
  // pseudo-terminal once it is back): a closed pseudo-terminal's number may be taken again at
  // once by another test's.
  const std::string gonePath = folder + "/converter";
  ASSERT_FALSE(fs::exists(gonePath));
  const std::string presentName = presentPath.substr(5), goneName = gonePath;
  SetText("Settings\\Ports\\Port0", "PortName", goneName);
  SetText("Settings\\Ports\\Port0", "PortDesc", "Serial port");
  SetText("Settings\\Ports\\Port1", "PortName", presentName);
  SetText("Settings\\Ports\\Port1", "PortDesc", "Pseudo-terminal");
  ::setenv("KORVAN_SERIAL_PORTS", (presentPath + ":" + gonePath).c_str(), 1);
  const auto stored = [] {
    std::set<std::pair<std::string, std::string>> ports;
    for (int n = 0; n < 4; ++n) {
      const std::string key = "Settings\\Ports\\Port" + std::to_string(n);
      std::string name, description;
      if (CRegistrySettings::ReadRegistryValue(HKEY_CURRENT_USER, key, "PortName", nullptr, nullptr, &name) !=
              S_OK ||
          CRegistrySettings::ReadRegistryValue(HKEY_CURRENT_USER, key, "PortDesc", nullptr, nullptr,
                                               &description) != S_OK)
        break;
      ports.emplace(name, description);
    }
    return ports;
  };
  const std::set<std::pair<std::string, std::string>> both = {{goneName, "Serial port"},
                                                              {presentName, "Pseudo-terminal"}};
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    testing::internal::CaptureStderr();
    const bool started = Start();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started);
    EXPECT_NE(said.find("korvan: cannot open serial port " + goneName +
                        " (Serial port): Port not found: its device is gone.\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find(presentName + " "), std::string::npos) << said;
    CInventoryMaster* inventory = app->GetInventory();
    bool opened = false;
    for (unsigned i = 0; i < inventory->GetPortCount(); ++i)
      if (SSerialInfo* port = inventory->GetPort(i))
        opened = opened || (port->portName == CConversions::Utf8ToWideLenient(presentName) && port->dataCom);
    EXPECT_TRUE(opened);
    // The settings written at the exit keep both.
    EXPECT_EQ(app->SaveDevicesAndPorts(), S_OK);
    EXPECT_EQ(stored(), both);
    app.reset();
  }

  // Back (plugged in again): the next start opens it without a word.
  const int back = OpenPty();
  ASSERT_GE(back, 0);
  fs::create_symlink(::ptsname(back), gonePath);
  ::setenv("KORVAN_SERIAL_PORTS", (presentPath + ":" + gonePath).c_str(), 1);
  testing::internal::CaptureStderr();
  const bool again = Start();
  const std::string quiet = testing::internal::GetCapturedStderr();
  ::unsetenv("KORVAN_SERIAL_PORTS");
  ASSERT_TRUE(again);
  EXPECT_EQ(quiet.find("cannot open serial port"), std::string::npos) << quiet;
  app.reset();
  ::close(back);
  ::close(present);
}

// A converter unplugged while its port is open (the port leaves the system's list) was not given
// up by the user: the settings written at the exit keep its port, and the next start says it.
TEST_F(ShellApp, AnOpenPortUnpluggedDuringTheRunStaysStored) {
  const int master = OpenPty();
  ASSERT_GE(master, 0);
  // Named by a link of the test's own: the pseudo-terminal's number may be taken again by
  // another test's as soon as it is closed.
  const std::string path = folder + "/converter", name = path;
  fs::create_symlink(::ptsname(master), path);
  SetText("Settings\\Ports\\Port0", "PortName", name);
  SetText("Settings\\Ports\\Port0", "PortDesc", "Serial port");
  ::setenv("KORVAN_SERIAL_PORTS", path.c_str(), 1);
  ASSERT_TRUE(Start());
  CInventoryMaster* inventory = app->GetInventory();
  const auto openHere = [&] {
    for (unsigned i = 0; i < inventory->GetPortCount(); ++i)
      if (SSerialInfo* port = inventory->GetPort(i))
        if (port->portName == CConversions::Utf8ToWideLenient(name)) return port->dataCom != nullptr;
    return false;
  };
  ASSERT_TRUE(openHere());
  // Unplugged: the node goes, as a USB converter's does.
  ::close(master);
  fs::remove(path);
  ASSERT_FALSE(fs::exists(path));
  Frame().OnDeviceChange(1);
  EXPECT_FALSE(openHere());
  EXPECT_EQ(app->SaveDevicesAndPorts(), S_OK);
  std::string stored, description;
  EXPECT_EQ(CRegistrySettings::ReadRegistryValue(HKEY_CURRENT_USER, "Settings\\Ports\\Port0", "PortName", nullptr,
                                                 nullptr, &stored),
            S_OK);
  EXPECT_EQ(CRegistrySettings::ReadRegistryValue(HKEY_CURRENT_USER, "Settings\\Ports\\Port0", "PortDesc", nullptr,
                                                 nullptr, &description),
            S_OK);
  EXPECT_EQ(stored, name);
  EXPECT_EQ(description, "Serial port");
  app.reset();
  testing::internal::CaptureStderr();
  const bool again = Start();
  const std::string said = testing::internal::GetCapturedStderr();
  ::unsetenv("KORVAN_SERIAL_PORTS");
  ASSERT_TRUE(again);
  EXPECT_NE(said.find("korvan: cannot open serial port " + name + " (Serial port): Port not found"),
            std::string::npos)
      << said;
}

TEST_F(ShellApp, FailedSaveKeepsTheOldFileTheFlagAndStopsTheClose) {
  ASSERT_TRUE(Start());
  const std::string path = WriteFile("s.kvs", "old contents");
  app->SetupPath() = path;
  app->SetSetupModified(true);
  SetDword("SaveSettings", 1);
  // Killed midway: the write step fails.
  KvSetAtomicWriteFault([](EAtomicWriteStep step) { return step == EAtomicWriteStep::Write ? ENOSPC : 0; });
  EXPECT_FALSE(Frame().QuerySaveChanges(0));
  EXPECT_FALSE(Frame().OnClose()) << "the window stays";
  EXPECT_TRUE(window->exists);
  std::ifstream in(path, std::ios::binary);
  std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(now, "old contents");
  EXPECT_TRUE(app->IsSetupModified());
  ASSERT_FALSE(window->errors.empty());
  EXPECT_EQ(window->errors[0].rfind("The file could not be saved.\nError code: 0x0000001C", 0), 0u)
      << window->errors[0];
  KvSetAtomicWriteFault(nullptr);
  EXPECT_TRUE(Frame().OnClose());
  EXPECT_FALSE(app->IsSetupModified());
}

// A read-only setting file is never written, by any way into a save: Save (Ctrl+S), Save As
// chosen over it, the close's question answered Yes, "Always save file" at the close, the
// session's end, a signal's end and the display's loss. Where a box can be shown it says the file
// is read-only, the set-up stays changed and the program stays open; at a signal or the display's
// loss one line on stderr names what was not saved. The file keeps its inode and bytes, also when
// it is reached through a link. Save As to another name then works and opens again.
TEST_F(ShellApp, AReadOnlySettingFileIsNeverWritten) {
  enum EWay { kSave, kSaveAsOver, kCloseAsks, kCloseAlways, kSessionEnd, kTerminate, kDisplayLost };
  struct SCase {
    const char* name;
    EWay way;
    bool throughLink;
  };
  const SCase cases[] = {
      {"Save", kSave, false},
      {"Save through a link", kSave, true},
      {"Save As over it", kSaveAsOver, false},
      {"the close's question, Yes", kCloseAsks, false},
      {"Always save file at the close", kCloseAlways, true},
      {"the session's end", kSessionEnd, false},
      {"told to end under Always save file", kTerminate, false},
      {"told to end, through a link", kTerminate, true},
      {"the display lost under Always save file", kDisplayLost, false},
  };
  const std::string why = "the display :9 has gone; the program ends";
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(folder + "/ref");
    const std::string real = folder + "/ref/studio.kvs";
    std::error_code ec;
    fs::remove(real, ec);
    fs::remove(folder + "/link.kvs", ec);
    // A set-up saved by the program, then marked read-only.
    SetDword("SaveSettings", c.way == kCloseAsks ? 0 : 1);
    SetDword("OpenLast", 0);
    ASSERT_TRUE(Start());
    window->files.push_back(real);
    Frame().OnCommand(ID_FILE_SAVE_AS);
    ASSERT_TRUE(fs::exists(real));
    app.reset();
    ::chmod(real.c_str(), 0444);
    std::string name = real;
    if (c.throughLink) {
      name = folder + "/link.kvs";
      fs::create_symlink("ref/studio.kvs", name);
    }
    const std::string bytes = ReadWhole(real);
    struct stat before {};
    ::stat(real.c_str(), &before);
    ASSERT_TRUE(Start({"korvan", name}));
    ASSERT_EQ(app->SetupPath(), name);
    app->SetSetupModified(true);
    window->errors.clear();
    std::string said;
    testing::internal::CaptureStderr();
    switch (c.way) {
      case kSave:
        Frame().OnCommand(ID_FILE_SAVE);
        EXPECT_FALSE(Frame().SaveSucceeded());
        break;
      case kSaveAsOver:
        window->files.push_back(real);
        Frame().OnCommand(ID_FILE_SAVE_AS);
        EXPECT_FALSE(Frame().SaveSucceeded());
        break;
      case kCloseAsks:
        window->answers.push_back(EAnswer::Yes);
        EXPECT_FALSE(Frame().OnClose());
        EXPECT_EQ(window->questions.size(), 1u);
        break;
      case kCloseAlways:
        EXPECT_FALSE(Frame().OnClose());
        break;
      case kSessionEnd:
        EXPECT_FALSE(Frame().OnQueryEndSession());
        break;
      case kTerminate:
        Frame().OnTerminate();
        break;
      case kDisplayLost:
        app->OnDisplayLost(why);
        break;
    }
    said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadWhole(real), bytes);
    struct stat after {};
    ::stat(real.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    if (c.throughLink) EXPECT_TRUE(fs::is_symlink(name));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder + "/ref"), fs::directory_iterator()), 1)
        << "something was left beside the file";
    EXPECT_TRUE(app->IsSetupModified());
    if (c.way == kTerminate || c.way == kDisplayLost) {
      EXPECT_TRUE(window->errors.empty());
      const std::string start = c.way == kTerminate ? "korvan: told to end" : "korvan: " + why;
      EXPECT_EQ(said, start + "; the changes to the setting file " + shell::FileNameOfPath(name) +
                          " (read-only) were not saved\n");
    } else {
      EXPECT_TRUE(window->exists) << "the program ended";
      ASSERT_EQ(window->errors.size(), 1u);
      EXPECT_EQ(window->errors[0], "The file could not be saved.\n" + shell::FileNameOfPath(name) +
                                       " is read-only; nothing was written.\nError code: 0x00000005");
      EXPECT_EQ(app->SetupPath(), name);
      EXPECT_EQ(window->title, "Korvan 5.8.1.6 - " + shell::FileNameOfPath(name) + "*");
      EXPECT_EQ(said, "");
      // Save As to another name works, and the file it wrote opens.
      const std::string other = folder + "/copy.kvs";
      window->files.push_back(other);
      Frame().OnCommand(ID_FILE_SAVE_AS);
      EXPECT_EQ(window->errors.size(), 1u);
      EXPECT_EQ(app->SetupPath(), other);
      EXPECT_FALSE(app->IsSetupModified());
      EXPECT_EQ(ReadWhole(other), bytes);
      window->errors.clear();
      Frame().OpenSetupFile(other, false);
      EXPECT_TRUE(window->errors.empty());
      EXPECT_EQ(app->SetupPath(), other);
      fs::remove(other);
    }
    if (window->exists) Frame().OnWindowDeleted();
    app.reset();
    ::chmod(real.c_str(), 0644);
  }
}

// Saved through a link, the set-up replaces the file the link ends at and the link stays; the file
// opens again through the link and by its own name.
TEST_F(ShellApp, ASaveThroughALinkWritesTheFileItEndsAt) {
  SetDword("OpenLast", 0);
  fs::create_directories(folder + "/ref");
  const std::string real = WriteFile("ref/studio.kvs", "");
  const std::string link = folder + "/link.kvs";
  fs::create_symlink("ref/studio.kvs", link);
  ASSERT_TRUE(Start({"korvan", link}));
  ASSERT_EQ(app->SetupPath(), link);
  app->SetSetupModified(true);
  Frame().OnCommand(ID_FILE_SAVE);
  EXPECT_TRUE(window->errors.empty());
  EXPECT_FALSE(app->IsSetupModified());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "ref/studio.kvs");
  const std::string saved = ReadWhole(real);
  EXPECT_FALSE(saved.empty());
  EXPECT_EQ(ReadWhole(link), saved);
  EXPECT_EQ(Text("LastFile"), link);
  for (const std::string& name : {link, real}) {
    Frame().OpenSetupFile(name, false);
    EXPECT_TRUE(window->errors.empty()) << name;
    EXPECT_EQ(app->SetupPath(), name);
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder + "/ref")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"studio.kvs"});
}

// A settings file marked read-only is read, never replaced, and said once on stderr at the end:
// every end says in one line all it leaves unsaved, the settings file with the setting file whose
// changes were not saved (read-only under "Always save file", or asked about under "Ask" with no
// one to answer): the user's close and the session's end (which save or ask about the setting
// file themselves), a signal's end and the display's loss, also once the window's close was
// accepted (the program then ends with that line, without its shut-down).
TEST_F(ShellApp, AReadOnlySettingsFileIsSaidOnceAtTheEnd) {
  enum EFile { kNone, kReadOnlyAlwaysSave, kAsked };
  struct SCase {
    const char* name;
    EEnd way;
    EFile file;
    const char* start;  // the line's start before the settings file's part
  };
  const std::string why = "the display :9 has gone; the program ends";
  const SCase cases[] = {
      {"the user's close", kClose, kNone, ""},
      {"the session's end", kSessionEnd, kNone, ""},
      {"told to end", kTerminate, kNone, "told to end; "},
      {"told to end, a read-only setting file changed", kTerminate, kReadOnlyAlwaysSave,
       "told to end; the changes to the setting file studio.kvs (read-only) were not saved; "},
      {"told to end, a setting file changed under Ask", kTerminate, kAsked,
       "told to end; the changes to the setting file studio.kvs were not saved; "},
      {"the display lost", kDisplayLost, kNone, "the display :9 has gone; the program ends; "},
      {"the display lost, a read-only setting file changed", kDisplayLost, kReadOnlyAlwaysSave,
       "the display :9 has gone; the program ends; the changes to the setting file studio.kvs (read-only) "
       "were not saved; "},
      {"the display lost after the window's close", kDisplayLostAfterClose, kNone,
       "the display :9 has gone; the program ends; "},
  };
  const std::string settings = KvRegFilePath();
  const std::string real = folder + "/studio.kvs";
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    ::chmod(settings.c_str(), 0644);
    KvRegReset();
    SetDword("OpenLast", 0);
    SetDword("WindowLeft", 7);
    SetDword("SaveSettings", c.file == kAsked ? 0 : 1);
    std::vector<std::string> args = {"korvan"};
    if (c.file != kNone) {
      std::ofstream(real, std::ios::binary | std::ios::trunc) << "";
      ::chmod(real.c_str(), c.file == kReadOnlyAlwaysSave ? 0444 : 0644);
      args.push_back(real);
    }
    const std::string bytes = ReadWhole(settings);
    ::chmod(settings.c_str(), 0444);
    KvRegReset();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Start(args));
    window->placement = SPlacement{false, 21, 22, 321, 422};
    if (c.file != kNone) app->SetSetupModified(true);
    End(c.way, why);
    EXPECT_TRUE(window->errors.empty());
    if (window->exists) Frame().OnWindowDeleted();
    app.reset();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "korvan: " + std::string(c.start) + "the settings file " + settings +
                        " is read-only; the settings of this run were not saved\n");
    EXPECT_EQ(ReadWhole(settings), bytes);
    if (c.file != kNone) EXPECT_EQ(ReadWhole(real), "") << "the setting file was written";
    ::chmod(settings.c_str(), 0644);
    KvRegReset();
    EXPECT_EQ(Dword("WindowLeft"), 7u);
  }
  std::error_code ec;
  fs::remove(real, ec);
}

// A settings file that the end's store cannot write for another cause than its mode (a full disk,
// a file system gone read-only) is named with the cause once, in the end's one line, by every end:
// the user's close and the session's end (at the shut-down), a signal's end, the display's loss,
// also after the window's close. The file stays as it was. A write refused earlier in the run (its
// own box said so) is not the end's: an end whose store succeeds says nothing of it.
TEST_F(ShellApp, ASettingsFileTheEndCannotWriteIsNamedWithTheCauseOnce) {
  struct SCause {
    const char* name;
    EAtomicWriteStep step;
    int err;
  };
  const SCause causes[] = {{"a full disk", EAtomicWriteStep::Write, ENOSPC},
                           {"a file system gone read-only", EAtomicWriteStep::Create, EROFS}};
  struct SCase {
    const char* name;
    EEnd way;
    const char* start;  // the line's start before the settings file's part
  };
  const std::string why = "the display :9 has gone; the program ends";
  const SCase cases[] = {
      {"the user's close", kClose, ""},
      {"the session's end", kSessionEnd, ""},
      {"told to end", kTerminate, "told to end; "},
      {"the display lost", kDisplayLost, "the display :9 has gone; the program ends; "},
      {"the display lost after the window's close", kDisplayLostAfterClose,
       "the display :9 has gone; the program ends; "},
  };
  const std::string settings = KvRegFilePath();
  for (const SCause& cause : causes) {
    for (const SCase& c : cases) {
      for (bool duringTheRun : {false, true}) {
        SCOPED_TRACE(std::string(cause.name) + ", " + c.name +
                     (duringTheRun ? ", refused during the run" : ""));
        // A first run: the start stores its placement.
        std::error_code ec;
        fs::remove(settings, ec);
        KvRegReset();
        SetDword("OpenLast", 0);
        ASSERT_TRUE(Start());
        window->placement = SPlacement{false, 21, 22, 321, 422};
        const std::string bytes = ReadWhole(settings);
        const u32 left = Dword("WindowLeft");
        ASSERT_NE(left, 21u);
        KvSetAtomicWriteFault([&](EAtomicWriteStep step) { return step == cause.step ? cause.err : 0; });
        if (duringTheRun) {
          const u32 top = 9;
          EXPECT_NE(CRegistrySettings::WriteRegistryValue(HKEY_CURRENT_USER, "Settings", "WindowTop",
                                                          REG_DWORD, &top, ""),
                    S_OK)
              << "the fault did not reach the settings file";
          KvSetAtomicWriteFault(nullptr);
        }
        testing::internal::CaptureStderr();
        End(c.way, why);
        EXPECT_TRUE(window->errors.empty());
        if (window->exists) Frame().OnWindowDeleted();
        app.reset();
        const std::string said = testing::internal::GetCapturedStderr();
        KvSetAtomicWriteFault(nullptr);
        if (duringTheRun) {
          EXPECT_EQ(said, c.way == kClose || c.way == kSessionEnd || c.way == kTerminate
                              ? ""
                              : "korvan: " + why + "\n");
          KvRegReset();
          EXPECT_EQ(Dword("WindowLeft"), 21u) << "the end's store was lost";
          continue;
        }
        EXPECT_EQ(said, "korvan: " + std::string(c.start) + "the settings file " + settings +
                            " could not be written (" + std::strerror(cause.err) +
                            "); the settings of this run were not saved\n");
        EXPECT_EQ(ReadWhole(settings), bytes);
        KvRegReset();
        EXPECT_EQ(Dword("WindowLeft"), left);
      }
    }
  }
}

TEST_F(ShellApp, SaveAsAppendsTheExtensionUnlessExactlyKvs) {
  ASSERT_TRUE(Start());
  struct Case {
    const char* typed;
    const char* saved;
  };
  const Case cases[] = {{"a", "a.kvs"}, {"b.KVS", "b.KVS.kvs"}, {"c.kvs", "c.kvs"}};
  for (const Case& c : cases) {
    window->files.push_back(folder + "/" + c.typed);
    Frame().OnCommand(ID_FILE_SAVE_AS);
    EXPECT_EQ(app->SetupPath(), folder + "/" + c.saved);
    EXPECT_TRUE(fs::exists(folder + "/" + c.saved)) << c.saved;
    EXPECT_EQ(Text("MRU0"), folder + "/" + c.saved);
  }
  // Cancelling the dialog clears save-succeeded, so a prompt that triggered it stops.
  app->SetSetupModified(true);
  SetDword("SaveSettings", 1);
  app->SetupPath().clear();
  EXPECT_TRUE(Frame().QuerySaveChanges(0)) << "never-saved: no prompt";
  Frame().OnCommand(ID_FILE_SAVE);
  EXPECT_FALSE(Frame().SaveSucceeded());
}

// A Save As whose file cannot be written (a full disk) leaves the document what it was: its name,
// title, modified flag, stored name and recent list, so the close asks about the file it still
// is. The box gives the system's reason after the code.
TEST_F(ShellApp, AFailedSaveAsKeepsTheDocumentItWas) {
  ASSERT_TRUE(Start());
  const std::string studio = WriteFile("studio.kvs", "");
  Frame().OpenSetupFile(studio, false);
  app->SetSetupModified(true);
  ASSERT_EQ(window->title, "Korvan 5.8.1.6 - studio.kvs*");
  // The disk of new.kvs is full; the settings are on another.
  KvSetAtomicWriteFault([writes = 0](EAtomicWriteStep step) mutable {
    return step == EAtomicWriteStep::Write && writes++ == 0 ? ENOSPC : 0;
  });
  window->files.push_back(folder + "/new.kvs");
  Frame().OnCommand(ID_FILE_SAVE_AS);
  EXPECT_FALSE(Frame().SaveSucceeded());
  ASSERT_EQ(window->errors.size(), 1u);
  EXPECT_EQ(window->errors[0],
            "The file could not be saved.\nError code: 0x0000001C (No space left on device)");
  EXPECT_FALSE(fs::exists(folder + "/new.kvs"));
  EXPECT_EQ(app->SetupPath(), studio);
  EXPECT_EQ(window->title, "Korvan 5.8.1.6 - studio.kvs*");
  EXPECT_TRUE(app->IsSetupModified());
  EXPECT_EQ(Text("LastFile"), studio);
  EXPECT_EQ(Frame().RecentItems(false), std::vector<std::string>{studio});
  SetDword("SaveSettings", 0);
  window->answers.push_back(EAnswer::Cancel);
  EXPECT_FALSE(Frame().OnClose());
  ASSERT_EQ(window->questions.size(), 1u);
  EXPECT_EQ(window->questions[0], "Do you want to save the changes to the setting file: studio.kvs?");

  // A name the file system refuses (a ':' on a FAT stick): the box gives the system's reason.
  KvSetAtomicWriteFault([creates = 0](EAtomicWriteStep step) mutable {
    return step == EAtomicWriteStep::Create && creates++ == 0 ? EINVAL : 0;
  });
  window->errors.clear();
  window->files.push_back(folder + "/new:1.kvs");
  Frame().OnCommand(ID_FILE_SAVE_AS);
  EXPECT_FALSE(Frame().SaveSucceeded());
  ASSERT_EQ(window->errors.size(), 1u);
  EXPECT_EQ(window->errors[0], "The file could not be saved.\nError code: 0x00000016 (Invalid argument)");
  EXPECT_EQ(app->SetupPath(), studio);

  // With room again, the same Save As makes new.kvs the document.
  KvSetAtomicWriteFault(nullptr);
  window->files.push_back(folder + "/new.kvs");
  Frame().OnCommand(ID_FILE_SAVE_AS);
  EXPECT_TRUE(fs::exists(folder + "/new.kvs"));
  EXPECT_EQ(app->SetupPath(), folder + "/new.kvs");
  EXPECT_EQ(window->title, "Korvan 5.8.1.6 - new.kvs");
  EXPECT_EQ(Frame().RecentItems(false), (std::vector<std::string>{folder + "/new.kvs", studio}));
}

// A session inhibitor that records what the frame asks of it.
class RecordingInhibitor : public ISessionInhibitor {
 public:
  explicit RecordingInhibitor(std::vector<std::string>& calls) : calls(calls) {}
  ~RecordingInhibitor() override { calls.push_back("gone"); }
  void Hold(const std::string& reason) override {
    if (!held) calls.push_back("hold " + reason);
    held = true;
  }
  void Release() override {
    if (held) calls.push_back("release");
    held = false;
  }
  std::vector<std::string>& calls;
  bool held = false;
};

// While the setting file has changes the close would ask about, the session's log-out is held;
// saving or dropping them gives it back, and so does the window's end.
TEST_F(ShellApp, UnsavedChangesHoldTheSessionsLogOut) {
  std::vector<std::string> holds;
  auto parts = Parts();
  parts.makeSessionInhibitor = [&holds] { return std::make_unique<RecordingInhibitor>(holds); };
  app = std::make_unique<CKorvanApp>(std::move(parts));
  ASSERT_TRUE(app->InitInstance({"korvan"}));
  EXPECT_TRUE(holds.empty());

  app->SetSetupModified(true);
  EXPECT_TRUE(holds.empty()) << "a setting file never saved is not asked about";
  app->SetSetupModified(false);
  app->SetupPath() = folder + "/s.kvs";
  app->SetSetupModified(true);
  EXPECT_EQ(holds, (std::vector<std::string>{"hold Changed files need to be saved."}));
  Frame().OnCommand(ID_FILE_SAVE);
  ASSERT_FALSE(app->IsSetupModified());
  EXPECT_EQ(holds.back(), "release");

  app->SetSetupModified(true);
  EXPECT_EQ(holds.back(), "hold Changed files need to be saved.");
  SetDword("SaveSettings", 0);
  window->answers.push_back(EAnswer::No);  // the changes are dropped
  EXPECT_TRUE(Frame().OnClose());
  app.reset();
  EXPECT_EQ(holds.back(), "gone");
}

// Another window (the firmware dialog) changes the working folder in the settings: the next file
// dialog of the frame starts there, without a restart.
TEST_F(ShellApp, AWorkingFolderChosenElsewhereIsWhereTheNextFileDialogStarts) {
  ASSERT_TRUE(Start());
  SetText("Settings", "WorkDir", "/firmware/images");
  Frame().OnCommand(ID_FILE_OPEN);
  ASSERT_FALSE(window->dialogs.empty());
  EXPECT_EQ(window->dialogs.back(), "/firmware/images|");
  SetText("Settings", "WorkDir", "/settings");
  Frame().OnCommand(ID_FILE_SAVE_AS);
  EXPECT_EQ(window->dialogs.back().rfind("/settings|", 0), 0u) << window->dialogs.back();
}

// The dialog asks about replacing the name as typed; the name with the extension appended is asked
// about again when it exists: Yes replaces it, No shows the dialog again, Cancel saves nothing.
TEST_F(ShellApp, SaveAsAsksBeforeReplacingTheCompletedName) {
  ASSERT_TRUE(Start());
  struct Case {
    std::vector<EAnswer> answers;
    std::vector<std::string> typed;
    const char* saved;  // null: nothing saved
  };
  const Case cases[] = {
      {{EAnswer::Yes}, {"studio"}, "studio.kvs"},
      {{EAnswer::No}, {"studio", "other"}, "other.kvs"},
      {{EAnswer::Cancel}, {"studio"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.back());
    const std::string existing = WriteFile("studio.kvs", "old contents");
    std::error_code ec;
    fs::remove(folder + "/other.kvs", ec);
    app->SetupPath() = folder + "/before.kvs";
    window->questions.clear();
    window->answers.assign(c.answers.begin(), c.answers.end());
    for (const std::string& t : c.typed) window->files.push_back(folder + "/" + t);
    Frame().OnCommand(ID_FILE_SAVE_AS);
    ASSERT_EQ(window->questions.size(), 1u);
    EXPECT_EQ(window->questions[0], "studio.kvs already exists.\nDo you want to replace it?");
    EXPECT_TRUE(window->files.empty()) << "the dialog was shown again after No";
    std::ifstream in(existing, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (c.saved == nullptr) {
      EXPECT_EQ(app->SetupPath(), folder + "/before.kvs");
      EXPECT_FALSE(Frame().SaveSucceeded());
      EXPECT_EQ(now, "old contents");
    } else {
      EXPECT_EQ(app->SetupPath(), folder + "/" + c.saved);
      EXPECT_EQ(now == "old contents", std::string(c.saved) != "studio.kvs");
      EXPECT_TRUE(fs::exists(folder + "/" + c.saved));
    }
  }
}

TEST_F(ShellApp, ProfileLoadResults) {
  HRESULT next = 0;
  std::vector<std::string> loaded;
  hooks.loadProfile = [&](const std::string& path, LoadingStatusDialog&, bool noWait) {
    loaded.push_back(path + (noWait ? " import" : ""));
    return next;
  };
  ASSERT_TRUE(Start());
  Frame().OpenProfile("/p/a.kvprof", false);
  EXPECT_EQ(app->ProfilePath(), "/p/a.kvprof");
  EXPECT_EQ(window->title, "Korvan 5.8.1.6 - a.kvprof");
  EXPECT_EQ(Text("LastProfile"), "/p/a.kvprof");
  EXPECT_EQ(Text("RecentProfiles0"), "/p/a.kvprof");
  EXPECT_EQ(Text("WorkDir"), "/p");

  // Not loaded at all: the path, title, registry and list stay.
  next = E_FAIL;
  errno = 0;
  Frame().OpenProfile("/q/b.kvprof", false);
  EXPECT_EQ(app->ProfilePath(), "/p/a.kvprof");
  ASSERT_EQ(window->errors.size(), 1u);
  EXPECT_EQ(window->errors[0], "File open failed.\nError code: 0x80004005");
  // Failed after the model was replaced: the path is cleared, so a save asks for a name.
  next = static_cast<HRESULT>(0x80000003u);
  Frame().OpenProfile("/q/c.kvprof", false);
  EXPECT_EQ(app->ProfilePath(), "");
  EXPECT_EQ(window->title, "Korvan 5.8.1.6");
  ASSERT_EQ(window->errors.size(), 2u);
  EXPECT_EQ(window->errors[1], "File open failed.\nError parsing file.\nError code: 0x80000003");
  EXPECT_EQ(Text("LastProfile"), "/p/a.kvprof");
  EXPECT_EQ(Text("RecentProfiles0"), "/p/a.kvprof");
  EXPECT_EQ(Text("RecentProfiles1"), "<absent>");
}

// A profile whose wait for its units is cancelled, however it came (chosen, from the recent list,
// handed over by a later start), is named nowhere: not in the title, not as the last profile, not
// in the recent list; the profile open before is no longer named either.
TEST_F(ShellApp, ACancelledProfileLoadNamesNoProfile) {
  const std::string opened = WriteFile("a.kvprof", ProfileText("AB12"));
  // Its unit, ZZ9999, is not there: the load waits for it.
  const std::string given = WriteFile("b.kvprof", ProfileText("ZZ9999"));
  enum class EWay { Chosen, Recent, HandedOver, CommandLine };
  const struct {
    const char* name;
    EWay way;
  } cases[] = {
      {"File > Open Profile", EWay::Chosen},
      {"Open Recent Profile", EWay::Recent},
      {"handed over by a later start", EWay::HandedOver},
      // With "Open last profile at startup": the last one does not open after it, and the start
      // does not take itself for a first run (whose device list would come up).
      {"named on the command line", EWay::CommandLine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.reset();
    KvRegReset();
    std::error_code ec;
    fs::remove(folder + "/korvan/settings.ini", ec);
    std::vector<std::string> loaded;
    // The open one loads without waiting; the given one through the manager, which waits.
    hooks.loadProfile = [&](const std::string& path, LoadingStatusDialog& dialog, bool noWait) -> HRESULT {
      loaded.push_back(path);
      return app->GetProfileManager()->LoadProfile(path, dialog, noWait || path == opened);
    };
    int dialogs = 0;
    loop.SetModalPump([&] {
      ++dialogs;
      LoadingStatusDialog::CancelRunning();
    });
    instancePath = folder + "/instance";
    int deviceLists = 0;
    hooks.deviceList = [&] { ++deviceLists; };
    if (c.way == EWay::Recent) SetText("Settings", "RecentProfiles0", given);
    if (c.way == EWay::CommandLine) {
      SetText("Settings", "LastProfile", opened);
      SetText("Settings", "RecentProfiles0", opened);
      SetDword("OpenProfile", 1);
      loaded.push_back(opened);  // as the others had it open before
      ASSERT_TRUE(Start({"korvan", given}));
      loop.Advance(1000);
    } else {
      ASSERT_TRUE(Start());
      Frame().OpenProfile(opened, false);
      ASSERT_EQ(app->ProfilePath(), opened);
      ASSERT_EQ(dialogs, 0);
    }
    switch (c.way) {
      case EWay::CommandLine:
        break;
      case EWay::Chosen:
        window->files = {given};
        Frame().OnCommand(ID_PROFILE_OPEN);
        break;
      case EWay::Recent:
        ASSERT_EQ(Text("RecentProfiles1"), given);
        Frame().OnCommand(ID_PROFILE_MRU_FIRST + 1);
        break;
      case EWay::HandedOver: {
        shell::SHandOver answer;
        std::thread later([&] { answer = shell::ForwardCommandLine(instancePath, {"korvan", given}); });
        RunLoopUntil([&] { return dialogs > 0; });
        later.join();
        EXPECT_TRUE(answer.taken) << answer.failure;
        break;
      }
    }
    EXPECT_EQ(loaded, (std::vector<std::string>{opened, given}));
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(window->errors.empty());
    EXPECT_EQ(app->ProfilePath(), "");
    EXPECT_EQ(window->title, "Korvan 5.8.1.6");
    EXPECT_EQ(Text("LastProfile"), opened);
    EXPECT_EQ(Text("RecentProfiles0"), opened);
    EXPECT_EQ(Text("RecentProfiles1"), c.way == EWay::Recent ? given : "<absent>");
    if (c.way == EWay::CommandLine) EXPECT_EQ(deviceLists, 0) << "the start took itself for a first run";
    Frame().OnTerminate();
    Frame().OnWindowDeleted();
    loop.SetModalPump(nullptr);
  }
}

// Open Profile of what is no profile file to read: the profile's own reader refuses it before
// reading, and the box names the reason; the profile path and title stay.
TEST_F(ShellApp, OnlyARegularFileOfAProfilesSizeIsOpenedAsProfile) {
  hooks.loadProfile = [this](const std::string& path, LoadingStatusDialog& dialog, bool noWait) -> HRESULT {
    return app->GetProfileManager()->LoadProfile(path, dialog, noWait);
  };
  ASSERT_TRUE(Start());
  hostile::CFiles files;
  for (const hostile::SCase& c : hostile::kCases) {
    SCOPED_TRACE(c.name);
    // The regular file is empty: read, and refused as no profile.
    const std::string path = files.Make(c.kind, "kvprof", CProfileManager::kMaxFileBytes, "");
    ASSERT_FALSE(path.empty());
    window->errors.clear();
    Frame().OpenProfile(path, false);
    EXPECT_EQ(window->errors.size(), 1u);
    if (window->errors.size() != 1u) continue;
    const std::string why = c.err ? std::string(c.reason) : "Error parsing file";
    EXPECT_EQ(window->errors[0].substr(0, window->errors[0].find("\nError code:")),
              "File open failed.\n" + why + ".");
    EXPECT_EQ(app->ProfilePath(), "");
    EXPECT_EQ(window->title, "Korvan 5.8.1.6");
  }
}

// An open profile with changes not saved yet, then Open Profile (the changes not saved when asked)
// of files the profile reader refuses: a line longer than a line can be anywhere, a file cut,
// empty or foreign, a folder. Each is refused with its box, and the open profile stays as it was:
// its groups and unit, its changes, its name in the title with the changed mark, the last profile.
TEST_F(ShellApp, ARefusedProfileLeavesTheOpenOneWithItsChanges) {
  const std::string studio = folder + "/studio.kvprof";
  // The open profile loads without waiting for its unit: a wait given up would name no profile.
  hooks.loadProfile = [&](const std::string& path, LoadingStatusDialog& dialog, bool noWait) -> HRESULT {
    return app->GetProfileManager()->LoadProfile(path, dialog, noWait || path == studio);
  };
  ASSERT_TRUE(Start());
  CProfileManager& profiles = *app->GetProfileManager();
  SDevInfo unit;
  unit.serial = L"AB12";
  unit.typeName = L"Varro";
  unit.unitId = 3;
  ASSERT_EQ(app->GetInventory()->OnUnitDiscovered(&unit), S_OK);
  auto profile = [](const std::string& serial, const std::string& speakers) {
    return "program_name=Korvan\r\nfile_ver=1.2\r\nprofile_unit=" + serial +
           ",3,Booth\r\nprofile_type=mon_proc,0\r\ngroup_desc=21,2,32,0,0,0,0,2\r\ngroup_name=" + speakers +
           "\r\nelem_desc=65,1,3\r\nelem_desc=66,1,3\r\n"
           "group_desc=60,32,128,0,32,0,0,1\r\ngroup_name=Control Room\r\nelem_desc=21,2,3\r\n";
  };
  WriteFile("studio.kvprof", profile("AB12", "Speakers"));
  // The refused files are of another profile, so that anything of them read shows.
  const std::string other = profile("CD34", "Far field");
  const std::string tooLong(CProfileManager::kMaxLineLength + 1, 'x');
  std::string longName = other;
  longName.insert(other.find("\r\n", other.find("group_name=")), tooLong);
  const char* parsing = "Error parsing file.\nError code: 0x8007000D";
  struct Case {
    const char* name;
    std::string text;
    const char* box;  // after "File open failed.\n"
    bool folder = false;
  };
  const Case cases[] = {
      {"a group name longer than a line can be", longName, parsing},
      {"last line longer than a line can be, with its line end", other + tooLong + "\r\n", parsing},
      {"last line longer than a line can be, without line end", other + tooLong, parsing},
      {"cut inside the groups", other.substr(0, other.find("elem_desc=")), parsing},
      {"empty", "", parsing},
      {"foreign text", "[Settings]\nWindowMax=1\n", parsing},
      {"a folder", "", "Is a directory.\nError code: 0x80004005", true},
  };
  loop.SetModalPump([] { LoadingStatusDialog::CancelRunning(); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The open profile: loaded, its unit discovered (not connected: the profile names it), a set
    // renamed.
    window->errors.clear();
    Frame().OpenProfile(studio, false);
    ASSERT_TRUE(window->errors.empty());
    ASSERT_EQ(app->ProfilePath(), studio);
    profiles.SetProfileUnit(L"AB12", false, 0);
    ASSERT_EQ(profiles.GetProfileUnitName(), L"AB12");
    SGroup* speakers = profiles.FindGroupByNumber(GT_OUTPUT_SET, 0);
    ASSERT_NE(speakers, nullptr);
    ASSERT_EQ(profiles.SetGroupName(static_cast<unsigned>(speakers->id), L"Near field", false), S_OK);
    ASSERT_TRUE(app->IsProfileModified());
    const std::string changed = profiles.BuildProfileText();
    ASSERT_NE(changed.find("group_name=Near field\r\n"), std::string::npos);
    ASSERT_EQ(window->title, "Korvan 5.8.1.6 - studio.kvprof*");

    const std::string path = folder + "/refused.kvprof";
    std::error_code ec;
    fs::remove_all(path, ec);
    if (c.folder)
      fs::create_directory(path);
    else
      WriteFile("refused.kvprof", c.text);
    window->questions.clear();
    window->answers = {EAnswer::No};
    window->files = {path};
    Frame().OnCommand(ID_PROFILE_OPEN);
    EXPECT_EQ(window->questions,
              std::vector<std::string>{"Do you want to save the changes to the profile: studio.kvprof?"});
    ASSERT_EQ(window->errors.size(), 1u);
    EXPECT_EQ(window->errors[0], std::string("File open failed.\n") + c.box);
    EXPECT_TRUE(profiles.BuildProfileText() == changed) << "the open profile was replaced";
    EXPECT_EQ(profiles.GetProfileUnitName(), L"AB12");
    EXPECT_TRUE(app->IsProfileModified());
    EXPECT_EQ(app->ProfilePath(), studio);
    EXPECT_EQ(window->title, "Korvan 5.8.1.6 - studio.kvprof*");
    EXPECT_EQ(Text("LastProfile"), studio);
  }
}

// A tray icon double that counts the icons alive.
int g_trayIcons = 0;
std::vector<int> g_trayModes;
class FakeTray : public IShellObject {
 public:
  FakeTray() { ++g_trayIcons; }
  ~FakeTray() override { --g_trayIcons; }
};

TEST_F(ShellApp, OptionsWriteOnlyChangesAndApplyTrayAndColours) {
  g_trayIcons = 0;
  g_trayModes.clear();
  hooks.makeTrayMenu = [](CKorvanApp&, int mode) -> std::unique_ptr<IShellObject> {
    g_trayModes.push_back(mode);
    return std::make_unique<FakeTray>();
  };
  SetDword("GuiLayout", 7);  // outside its list: the default is used, nothing is written for it
  ASSERT_TRUE(Start());
  EXPECT_EQ(g_trayIcons, 0);
  SGuiSettings options = CRegistrySettings::ReadOptions();
  EXPECT_EQ(options.theme, 1);
  options.openLastFile = 1;
  options.saveProfile = 2;
  app->WriteOptions(options);
  EXPECT_EQ(Dword("OpenLast"), 1u);
  EXPECT_EQ(Dword("SaveProfile"), 2u);
  EXPECT_EQ(Dword("GuiLayout"), 7u) << "unchanged fields are not written";
  bool present = true;
  Dword("SystemTrayIcon", &present);
  EXPECT_FALSE(present);
  EXPECT_EQ(window->reconnects, 0);
  EXPECT_EQ(g_trayIcons, 0);

  options.trayMode = 2;
  app->WriteOptions(options);
  EXPECT_EQ(g_trayIcons, 1);
  options.trayMode = 1;
  app->WriteOptions(options);
  EXPECT_EQ(g_trayIcons, 1) << "replaced";
  EXPECT_EQ(g_trayModes, (std::vector<int>{2, 1}));
  options.trayMode = 0;
  app->WriteOptions(options);
  EXPECT_EQ(g_trayIcons, 0) << "removed";

  options.theme = 0;
  app->WriteOptions(options);
  EXPECT_EQ(window->reconnects, 1) << "a colour-scheme change reconnects the GUI library once";
  EXPECT_EQ(Dword("GuiLayout"), 0u);
}

// A tray icon double whose tray is there or not, and takes the icon in or not.
class FakeTrayPlace : public IShellObject {
 public:
  FakeTrayPlace(bool tray, bool inTray) : m_tray(tray), m_inTray(inTray) {}
  bool ShowsIcon() const override { return m_inTray; }
  bool HasTray() const override { return m_tray; }

 private:
  bool m_tray, m_inTray;
};

TEST_F(ShellApp, TheTrayOnlyStartMinimisesAndAMinimiseHidesOnlyWhereTheTrayIsThere) {
  struct SCase {
    const char* what;
    bool tray, inTray;
    bool minimisedAtStart, hiddenByAMinimise;
  };
  const SCase cases[] = {
      {"a tray host that has taken the icon in", true, true, true, true},
      {"a tray host that has not taken the icon in yet", true, false, true, false},
      {"no tray host", false, false, false, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    hooks.makeTrayMenu = [c](CKorvanApp&, int) -> std::unique_ptr<IShellObject> {
      return std::make_unique<FakeTrayPlace>(c.tray, c.inTray);
    };
    SetDword("SystemTrayIcon", 2);
    ASSERT_TRUE(Start());
    EXPECT_EQ(window->minimized, c.minimisedAtStart);
    window->shown = true;
    Frame().OnSize(true);
    EXPECT_EQ(window->shown, !c.hiddenByAMinimise);
    app.reset();
  }
}

// Options that the settings file cannot take (a full disk, a folder that may not be written, the
// settings folder's place taken by a file, a file that can no longer be read) are not kept: nothing
// is stored and nothing takes effect (no tray icon, no reconnection of the GUI library), and the
// box's text says so as a setting file's save does, naming the settings file; the notice of an
// unreadable file, due with this first refusal, is said in the same box and not again. Once the
// file can be written the same options are stored.
TEST_F(ShellApp, OptionsTheSettingsFileCannotTakeAreRefusedWithTheReason) {
  enum class EFault { FullDisk, FolderNotWritable, FolderIsAFile, FileUnreadable };
  const struct {
    const char* name;
    EFault fault;
    std::string said;  // after the box's first two lines
  } cases[] = {
      {"a full disk", EFault::FullDisk, "Error code: 0x0000001C (No space left on device)"},
      {"a folder that may not be written", EFault::FolderNotWritable, "File access denied.\nError code: 0x00000005"},
      // The file under it cannot be read either: the store's notice of that is due too.
      {"the folder's place taken by a file", EFault::FolderIsAFile,
       "File not found.\nError code: 0x00000003\n\nThe settings file\n" + KvRegFilePath() +
           "\ncould not be read (Not a directory).\nSettings changed in this run are not saved to it."},
      {"a file that can no longer be read", EFault::FileUnreadable,
       "Error code: 0x00000015 (Is a directory)\n\nThe settings file\n" + KvRegFilePath() +
           "\ncould not be read (Is a directory).\nSettings changed in this run are not saved to it."},
  };
  g_trayIcons = 0;
  hooks.makeTrayMenu = [](CKorvanApp&, int) -> std::unique_ptr<IShellObject> { return std::make_unique<FakeTray>(); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvRegReset();
    warnings.clear();
    const std::string settings = KvRegFilePath(), settingsFolder = fs::path(settings).parent_path();
    std::error_code ec;
    fs::remove_all(settingsFolder, ec);
    ASSERT_TRUE(Start());
    loop.RunPending();
    ASSERT_TRUE(fs::is_regular_file(settings)) << "the start stores its first values";
    const std::string before = ReadWhole(settings);
    switch (c.fault) {
      case EFault::FullDisk:
        KvSetAtomicWriteFault([](EAtomicWriteStep step) { return step == EAtomicWriteStep::Write ? ENOSPC : 0; });
        break;
      case EFault::FolderNotWritable:
        KvSetAtomicWriteFault([](EAtomicWriteStep step) { return step == EAtomicWriteStep::Create ? EACCES : 0; });
        break;
      case EFault::FolderIsAFile:
        fs::remove_all(settingsFolder);
        std::ofstream(settingsFolder, std::ios::binary) << "not a folder";
        break;
      case EFault::FileUnreadable:
        fs::remove(settings);
        fs::create_directories(settings);
        break;
    }
    SGuiSettings options = CRegistrySettings::ReadOptions();
    options.openLastFile = true;
    options.trayMode = 1;
    options.theme = 0;
    std::string refusal;
    EXPECT_FALSE(app->WriteOptions(options, &refusal));
    EXPECT_EQ(refusal, "The options could not be saved to the settings file\n" + settings + "\n" + c.said);
    EXPECT_EQ(g_trayIcons, 0) << "a tray icon for options not kept";
    EXPECT_EQ(window->reconnects, 0) << "the GUI library reconnected for options not kept";
    loop.RunPending();
    EXPECT_TRUE(warnings.empty()) << "told again";

    KvSetAtomicWriteFault(nullptr);
    if (c.fault == EFault::FolderIsAFile || c.fault == EFault::FileUnreadable) {
      EXPECT_TRUE(c.fault == EFault::FileUnreadable ? fs::is_directory(settings) : fs::is_regular_file(settingsFolder));
      fs::remove_all(settingsFolder);
      fs::create_directories(settingsFolder);
      std::ofstream(settings, std::ios::binary) << before;
      KvRegReset();
    } else {
      EXPECT_EQ(ReadWhole(settings), before) << "the settings file changed";
    }
    EXPECT_TRUE(app->WriteOptions(options, &refusal)) << "stored once the file can be written";
    EXPECT_EQ(Dword("OpenLast"), 1u);
    EXPECT_EQ(Dword("SystemTrayIcon"), 1u);
    EXPECT_EQ(g_trayIcons, 1);
    EXPECT_EQ(window->reconnects, 1);
    Frame().OnWindowDeleted();
    app.reset();
    EXPECT_EQ(g_trayIcons, 0);
  }
}

TEST_F(ShellApp, MinimisingHidesOnlyWithAShownTrayIcon) {
  ASSERT_TRUE(Start());
  SetDword("SystemTrayIcon", 2);
  window->shown = true;
  Frame().OnSize(true);
  EXPECT_TRUE(window->shown) << "no tray icon: the window must stay reachable";
}

TEST_F(ShellApp, DialogCommandsWaitForTheirHooks) {
  int deviceLists = 0;
  hooks.deviceList = [&] { ++deviceLists; };
  ASSERT_TRUE(Start());
  EXPECT_EQ(deviceLists, 0) << "the device list waits for the window on the screen and the loop";
  loop.RunPending();
  EXPECT_EQ(deviceLists, 1) << "nothing restored: the device list opens at start-up";
  for (int id : {ID_FILE_CLONE, ID_ROUTING_PRESETS, ID_MONITOR_PROFILE, ID_PROFILE_OPEN, ID_PROFILE_SAVE})
    EXPECT_FALSE(Frame().IsCommandEnabled(id)) << id;
  EXPECT_TRUE(Frame().IsCommandEnabled(ID_DEVICE_LIST));
  Frame().OnCommand(ID_EUCON);
  EXPECT_TRUE(Frame().IsCommandChecked(ID_EUCON));
  Frame().OnCommand(ID_EUCON);
  EXPECT_FALSE(Frame().IsCommandChecked(ID_EUCON));
}

// A close accepted before the loop gets to the first start's device list (posted once the window is
// drawn) leaves it unopened, although the toolkit deletes the window only at its next idle pass;
// an error box then comes as a line on stderr, not over the window that goes.
TEST_F(ShellApp, NothingOpensOverAWindowWhoseCloseWasAccepted) {
  int deviceLists = 0;
  hooks.deviceList = [&] { ++deviceLists; };
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Frame().OnClose());
  ASSERT_FALSE(window->exists);
  loop.RunPending();
  EXPECT_EQ(deviceLists, 0) << "the device list opened over a window that goes";
  Frame().OnCommand(ID_DEVICE_LIST);
  EXPECT_EQ(deviceLists, 0);
  ::testing::internal::CaptureStderr();
  Frame().ShowFileError("The file could not be saved.", 5);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(window->errors.empty()) << "a box over a window that goes";
  EXPECT_EQ(said, "korvan: The file could not be saved. Error code: 0x00000005\n");
  Frame().OnWindowDeleted();
}

TEST_F(ShellApp, CloseStoresAndExitRunsTwice) {
  ASSERT_TRUE(Start());
  window->placement = SPlacement{true, 1, 2, 301, 402};
  g_midi->inputId = 3;
  EXPECT_TRUE(Frame().OnClose());
  EXPECT_FALSE(window->exists);
  EXPECT_EQ(Dword("WindowMax"), 1u);
  EXPECT_EQ(Dword("WindowRight"), 301u);
  EXPECT_EQ(Dword("MidiInID"), 3u);
  Frame().OnWindowDeleted();
  EXPECT_EQ(app->GetMidiMaster(), nullptr);
  EXPECT_EQ(app->GetInventory(), nullptr);
  EXPECT_EQ(app->GetMainFrame(), nullptr);
  app->SetSetupModified(true);  // no frame is touched any more
  EXPECT_EQ(app->ExitInstance(), 0);
  EXPECT_EQ(app->SaveDevicesAndPorts(), E_POINTER);
}

// Told to end (a signal), the program stores what a close stores but asks nothing: the changed
// setting file the close would ask about stays as it was on disk, and one line says so.
TEST_F(ShellApp, TerminateStoresTheSettingsAndLeavesChangedFilesUnsaved) {
  ASSERT_TRUE(Start());
  const std::string path = WriteFile("Studio A.kvs", "old contents");
  app->SetupPath() = path;
  app->SetSetupModified(true);
  SetDword("SaveSettings", 0);  // "ask": no one is there to answer now
  window->placement = SPlacement{false, 11, 12, 311, 412};
  testing::internal::CaptureStderr();
  Frame().OnTerminate();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(window->exists);
  EXPECT_TRUE(window->questions.empty());
  EXPECT_EQ(Dword("WindowRight"), 311u);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "old contents");
  EXPECT_EQ(said, "korvan: told to end; the changes to the setting file Studio A.kvs were not saved\n");

  // Nothing changed: nothing is said.
  Frame().OnWindowDeleted();
  app.reset();
  ASSERT_TRUE(Start());
  testing::internal::CaptureStderr();
  Frame().OnTerminate();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(window->exists);
}

// The loading dialog of a setting file or a profile waits for a unit that is not there (the units
// vanished) when the window is closed from inside the dialog's loop, as the session's end reaches
// it (the user's close does not: see the next test). The toolkit deletes the window, and with it the
// setting-file object and the profile manager that the dialog's callbacks call, at the next turn
// of that loop; the dialog must have ended by then, so it ends with the close (its next poll would
// call into what is gone). What would open after the file that waited (a profile handed over with
// it, the last file of the other kind at the start) is neither asked about nor opened any more.
TEST_F(ShellApp, ACloseWhileALoadingDialogWaitsEndsItBeforeItsLoadersGo) {
  std::vector<std::string> profilesLoaded;
  LoadProfilesThroughTheManager(&profilesLoaded);
  const std::string setupFile = WriteFile("gone.kvs", GoneSetupBytes());
  const std::string profileFile = WriteFile("gone.kvprof", ProfileText("ZZ9999"));
  const std::string studioFile = WriteFile("studio.kvprof", ProfileText("AB12"));
  struct SEnd {
    const char* name;
    std::function<void(CMainFrame&)> close;
  } ends[] = {
      {"the session's end", [](CMainFrame& frame) { frame.OnEndSession(true); }},
  };
  struct SOpen {
    const char* name;
    std::vector<std::string> start;   // the start's command line
    std::vector<std::string> handed;  // handed over once started (empty: nothing)
    bool openLast;                    // the start opens the last files of the kinds it does not name
    bool changedProfile;              // a profile of a unit, with changes, is open before (the close asks)
    std::size_t profilesLoaded;
  } opens[] = {
      {"a handed setting file", {"korvan"}, {"korvan", setupFile}, false, false, 0},
      {"a handed profile", {"korvan"}, {"korvan", profileFile}, false, false, 1},
      {"a setting file handed with a profile, a changed one open",
       {"korvan"},
       {"korvan", setupFile, profileFile},
       false,
       true,
       0},
      {"the start's setting file, the last profile to follow", {"korvan", setupFile}, {}, true, false, 0},
      {"the start's profile, the last setting file to follow", {"korvan", profileFile}, {}, true, false, 1},
  };
  for (const SEnd& end : ends) {
    for (const SOpen& open : opens) {
      SCOPED_TRACE(std::string(end.name) + ", " + open.name);
      app.reset();
      profilesLoaded.clear();
      SetDword("OpenLast", open.openLast ? 1 : 0);
      SetDword("OpenProfile", open.openLast ? 1 : 0);
      SetText("Settings", "LastFile", setupFile);
      SetText("Settings", "LastProfile", profileFile);
      // The dialog's loop, a poll of the dialog at each turn: the close comes in the first turn,
      // the toolkit deletes the window in the next. A dialog that still waits after that is
      // cancelled.
      CMainFrame* frame = nullptr;
      int turns = 0;
      auto closeInTheDialog = [&] {
        ++turns;
        if (turns == 1) {
          frame = app->GetMainFrame();
          window->placement.right = 1234;
          end.close(*frame);
        } else if (turns == 2 && !window->exists) {
          frame->OnWindowDeleted();
        } else if (turns > 4) {
          LoadingStatusDialog::CancelRunning();
          return;
        }
        loop.Advance(LoadingStatusDialog::Pimpl::kPollMs);
      };
      loop.SetModalPump(closeInTheDialog);
      ASSERT_TRUE(Start(open.start));
      if (open.changedProfile) {
        // Its unit discovered, not connected: its own loading dialog is given up.
        SDevInfo unit;
        unit.serial = L"AB12";
        unit.typeName = L"Varro";
        unit.unitId = 3;
        ASSERT_EQ(app->GetInventory()->OnUnitDiscovered(&unit), S_OK);
        loop.SetModalPump([] { LoadingStatusDialog::CancelRunning(); });
        Frame().OpenProfile(studioFile, false);
        loop.SetModalPump(closeInTheDialog);
        app->GetProfileManager()->SetProfileUnit(L"AB12", false, 0);
        ASSERT_EQ(app->GetProfileManager()->GetProfileUnitName(), L"AB12");
        app->SetProfileModified(true);
        window->answers = {EAnswer::No};
        profilesLoaded.clear();
      }
      if (!open.handed.empty()) EXPECT_EQ(Frame().OnCopyData(open.handed), 0);
      EXPECT_EQ(turns, 1) << "the dialog waited on after the close";
      EXPECT_FALSE(window->exists);
      EXPECT_EQ(Dword("WindowRight"), 1234u) << "the close stored nothing";
      EXPECT_EQ(profilesLoaded.size(), open.profilesLoaded);
      EXPECT_EQ(window->questions.size(), open.changedProfile ? 1u : 0u) << "asked over a window that goes";
      // The toolkit's idle pass, back at the main loop.
      if (frame && app->GetMainFrame()) frame->OnWindowDeleted();
      loop.SetModalPump(nullptr);
      loop.Advance(LoadingStatusDialog::Pimpl::kPollMs);
    }
  }
}

// While the loading dialog of a setting file or a profile waits for a unit that is not there, the
// window behind it takes no command and no close from the user (File > Exit, its key, the close
// button, the tray's Quit): nothing is stored, asked or opened, the window stays, and a window hidden
// in the tray comes up with the dialog. Cancel is the way out; the files that were to follow open
// in turn, and Exit then ends the program as it does without a dialog.
TEST_F(ShellApp, TheUsersCloseDoesNotReachTheWindowWhileALoadingDialogWaits) {
  std::vector<std::string> profilesLoaded;
  LoadProfilesThroughTheManager(&profilesLoaded);
  const std::string setupFile = WriteFile("gone.kvs", GoneSetupBytes());
  const std::string profileFile = WriteFile("gone.kvprof", ProfileText("ZZ9999"));
  struct SOpen {
    const char* name;
    std::vector<std::string> start;   // the start's command line
    std::vector<std::string> handed;  // handed over once started (empty: nothing)
    bool openLast;                    // the start opens the last files of the kinds it does not name
    int dialogs;                      // the loading dialogs that wait in turn
    std::size_t profilesLoaded;
  } opens[] = {
      {"a handed setting file", {"korvan"}, {"korvan", setupFile}, false, 1, 0},
      {"a handed profile", {"korvan"}, {"korvan", profileFile}, false, 1, 1},
      {"a setting file handed with a profile", {"korvan"}, {"korvan", setupFile, profileFile}, false, 2, 1},
      {"the start's setting file, the last profile to follow", {"korvan", setupFile}, {}, true, 2, 1},
  };
  for (const SOpen& open : opens) {
    SCOPED_TRACE(open.name);
    app.reset();
    profilesLoaded.clear();
    SetDword("WindowRight", 640);
    SetDword("OpenLast", open.openLast ? 1 : 0);
    SetDword("OpenProfile", open.openLast ? 1 : 0);
    SetText("Settings", "LastFile", setupFile);
    SetText("Settings", "LastProfile", profileFile);
    // In each dialog's loop the user closes the window in every way, tries a command, and then
    // presses Cancel.
    int dialogs = 0;
    auto inTheDialog = [&] {
      ++dialogs;
      CMainFrame& frame = *app->GetMainFrame();
      window->placement.right = 1234;
      window->shown = dialogs != 1;  // the first time hidden in the tray
      log.clear();
      EXPECT_FALSE(frame.OnClose()) << "File > Exit, its key or the close button reached the window";
      EXPECT_TRUE(window->exists);
      EXPECT_TRUE(window->shown) << "the window hidden in the tray stays hidden, and the dialog with it";
      EXPECT_NE(Dword("WindowRight"), 1234u) << "the close stored the settings";
      for (int id : {ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_MRU_FIRST, ID_DEVICE_LIST, ID_OPTIONS}) {
        EXPECT_FALSE(frame.IsCommandEnabled(id)) << id;
        frame.OnCommand(id);
      }
      EXPECT_TRUE(window->dialogs.empty()) << "a file dialog opened behind the loading dialog";
      EXPECT_TRUE(window->questions.empty()) << "asked behind the loading dialog";
      LoadingStatusDialog::CancelRunning();
    };
    loop.SetModalPump(inTheDialog);
    ASSERT_TRUE(Start(open.start));
    if (!open.handed.empty()) EXPECT_EQ(Frame().OnCopyData(open.handed), 0);
    loop.SetModalPump(nullptr);
    EXPECT_EQ(dialogs, open.dialogs);
    EXPECT_EQ(profilesLoaded.size(), open.profilesLoaded) << "what was to follow did not open after Cancel";
    ASSERT_TRUE(window->exists);
    EXPECT_TRUE(Frame().IsCommandEnabled(ID_FILE_OPEN));
    // Exit, now that no dialog waits.
    window->answers = {EAnswer::No, EAnswer::No};
    EXPECT_TRUE(Frame().OnClose());
    EXPECT_FALSE(window->exists);
    EXPECT_EQ(Dword("WindowRight"), 1234u) << "the close stored nothing";
    Frame().OnWindowDeleted();
    EXPECT_EQ(app->GetMainFrame(), nullptr);
  }
}

// The desktop ends the session while the loading dialog of a setting file waits for a unit that is
// not there, a file (before.kvs) having been open before it, and the units that came having taken
// their settings (the set-up counts as changed). Its question whether the session may end is
// refused, as the user's close is: nothing is asked, saved or stored, the dialog waits on, and a
// window hidden in the tray comes up with it. The end itself cannot be refused: the dialog is
// cancelled first, as its Cancel would, and the close then sees the set-up as a given-up load
// leaves it, with no file named. Neither the file open before nor the one given up is asked about
// or written over, whatever the option; what a close stores is stored, the window goes, and a
// profile handed over with the file is not opened.
TEST_F(ShellApp, TheSessionsEndWhileALoadingDialogWaitsWritesOverNoFile) {
  std::vector<std::string> profilesLoaded;
  LoadProfilesThroughTheManager(&profilesLoaded);
  const std::string gone = GoneSetupBytes();
  const std::string setupFile = WriteFile("gone.kvs", gone);
  const std::string profileFile = WriteFile("gone.kvprof", ProfileText("ZZ9999"));
  struct SCase {
    const char* name;
    u32 saveSettings;  // 0 "Ask", 1 "Always save file"
    bool inTray;       // the window hidden in the tray while the dialog waits
    std::vector<std::string> handed;
  } cases[] = {
      {"Ask", 0, false, {"korvan", setupFile}},
      {"Always save file", 1, false, {"korvan", setupFile}},
      {"Always save file, the window in the tray, a profile handed with the file",
       1,
       true,
       {"korvan", setupFile, profileFile}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    app.reset();
    profilesLoaded.clear();
    SetDword("SaveSettings", c.saveSettings);
    SetDword("OpenLast", 0);
    SetDword("OpenProfile", 0);
    SetDword("WindowRight", 640);
    // An empty setting file opens at once; whatever a save writes is more.
    const std::string before = WriteFile("before.kvs", "");
    ASSERT_TRUE(Start({"korvan", before}));
    ASSERT_EQ(app->SetupPath(), before);
    int turns = 0;
    bool stillWaits = false;
    loop.SetModalPump([&] {
      ++turns;
      if (turns == 1) {
        app->SetSetupModified(true);
        window->shown = !c.inTray;
        window->placement.right = 1234;
        log.clear();
        EXPECT_FALSE(Frame().OnQueryEndSession()) << "the session may end while the dialog waits";
        EXPECT_TRUE(window->exists);
        EXPECT_TRUE(window->shown) << "the window hidden in the tray stays hidden, and the dialog with it";
        EXPECT_TRUE(window->questions.empty()) << "asked about the file open before";
        EXPECT_EQ(ReadWhole(before), "") << "the file open before was written over";
        EXPECT_NE(Dword("WindowRight"), 1234u) << "the question stored the settings";
        stillWaits = LoadingStatusDialog::AnyRunning();
        Frame().OnEndSession(true);
      } else if (turns > 4) {
        LoadingStatusDialog::CancelRunning();
        return;
      }
      loop.Advance(LoadingStatusDialog::Pimpl::kPollMs);
    });
    CMainFrame* frame = app->GetMainFrame();
    EXPECT_EQ(Frame().OnCopyData(c.handed), 0);
    loop.SetModalPump(nullptr);
    EXPECT_TRUE(stillWaits) << "the refused question ended the dialog";
    EXPECT_EQ(turns, 1) << "the dialog waited on after the session's end";
    EXPECT_FALSE(window->exists) << "the window stayed at the session's end";
    EXPECT_TRUE(window->questions.empty()) << "asked about a file at the session's end";
    EXPECT_EQ(ReadWhole(before), "") << "the file open before was written over";
    EXPECT_EQ(ReadWhole(setupFile), gone) << "the file given up was written over";
    EXPECT_EQ(Dword("WindowRight"), 1234u) << "the end stored nothing";
    EXPECT_EQ(app->SetupPath(), "");
    EXPECT_TRUE(app->IsSetupModified());
    EXPECT_EQ(Text("LastFile"), before);
    EXPECT_EQ(Text("MRU0"), before);
    EXPECT_TRUE(profilesLoaded.empty()) << "the profile handed with the file opened";
    // The toolkit's idle pass, back at the main loop.
    if (app->GetMainFrame()) frame->OnWindowDeleted();
    loop.Advance(LoadingStatusDialog::Pimpl::kPollMs);
  }
}

// The session's end that comes while modal loops run below (a dialog, a question over it) does not
// close from inside them: each pass ends the innermost, one a pass, and the close runs, with its
// question, once the program is back at its main loop. A signal's end that comes meanwhile, or
// before, is the one that runs: the window goes without a question, as that end goes. Each loop
// ended so finds the program ending already: what its dialog asked was not answered.
TEST_F(ShellApp, TheSessionsEndInsideModalLoopsClosesOnceBackAtTheMainLoop) {
  int loops = 0, ended = 0;
  bool endingTold = true;  // every loop ended found the program ending (what its dialog asks)
  atMainLoop = [&] { return loops == 0; };
  // An ended loop returns a moment later, when the toolkit runs it again.
  endInnermostModal = [&] {
    ++ended;
    endingTold = endingTold && app->IsEnding();
    auto timer = std::make_shared<UINT_PTR>(0);
    *timer = KvSetTimer(0, 1, [&loops, timer] {
      KillTimer(nullptr, *timer);
      --loops;
    });
  };
  enum class EOrder { EndOnly, EndThenSignal, SignalThenEnd };
  struct SCase {
    const char* name;
    EOrder order;
  } cases[] = {
      {"the session's end alone", EOrder::EndOnly},
      {"a signal after the session's end", EOrder::EndThenSignal},
      {"the session's end after a signal", EOrder::SignalThenEnd},
  };
  const std::string question = "Do you want to save the changes to the setting file: Studio A.kvs?";
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    app.reset();
    ASSERT_TRUE(Start());
    const std::string path = WriteFile("Studio A.kvs", "old contents");
    app->SetupPath() = path;
    app->SetSetupModified(true);
    SetDword("SaveSettings", 0);
    SetDword("WindowRight", 640);
    window->placement = SPlacement{false, 11, 12, 311, 412};
    window->answers = {EAnswer::No};
    loops = 2;
    ended = 0;
    // As the program's end on a signal does.
    const auto signal = [this] {
      app->StopHandOvers();
      app->EndModalLoopsThen([this] {
        if (CMainFrame* frame = app->GetMainFrame()) frame->OnTerminate();
      });
    };
    testing::internal::CaptureStderr();
    if (c.order == EOrder::SignalThenEnd) signal();
    Frame().OnEndSession(true);
    if (c.order == EOrder::EndThenSignal) signal();
    EXPECT_EQ(ended, 1) << "not one loop a pass";
    EXPECT_TRUE(window->exists) << "closed inside the loops";
    EXPECT_TRUE(window->questions.empty()) << "asked inside the loops";
    loop.Advance(3 * CKorvanApp::kEndModalPassMs);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ended, 2);
    EXPECT_TRUE(endingTold) << "a dialog ended by the end could take its close for an answer";
    EXPECT_FALSE(window->exists);
    const bool bySignal = c.order != EOrder::EndOnly;
    EXPECT_EQ(window->questions, bySignal ? std::vector<std::string>{} : std::vector<std::string>{question});
    EXPECT_EQ(said, bySignal
                        ? "korvan: told to end; the changes to the setting file Studio A.kvs were not saved\n"
                        : "");
    EXPECT_EQ(ReadWhole(path), "old contents");
    EXPECT_EQ(Dword("WindowRight"), 311u) << "the settings were not stored";
    if (app->GetMainFrame()) Frame().OnWindowDeleted();
  }
}

// Told to end while a dialog's loop runs, the end goes on pass by pass until the program is back
// at its main loop, whatever a pass's end leads to: where ending the dialog runs a loop in turn,
// inside that pass (a box its going opens), the next pass comes inside that loop and ends it, and
// the window then goes.
TEST_F(ShellApp, ALoopThatAPassesEndRunsInTurnIsEndedByTheNextPass) {
  constexpr int kEnded = 2;
  int loops = 1;  // the dialog's
  int passes = 0;
  CModalLoop* box = nullptr;
  int boxReturned = 0;
  atMainLoop = [&] { return loops == 0; };
  endInnermostModal = [&] {
    ++passes;
    if (box) {
      box->End(kEnded);
      return;
    }
    CModalLoop shown;
    box = &shown;
    ++loops;
    int turns = 0;
    loop.SetModalPump([&] {
      // Nothing but a pass ends the box: without one it would wait for good.
      if (++turns > 20) shown.End(-1);
      loop.Advance(CKorvanApp::kEndModalPassMs);
    });
    boxReturned = shown.Run();
    loop.SetModalPump(nullptr);
    box = nullptr;
    loops -= 2;  // the box's, then the dialog's
  };
  ASSERT_TRUE(Start());
  window->placement = SPlacement{false, 11, 12, 311, 412};
  // As the program's end on a signal does.
  app->StopHandOvers();
  app->EndModalLoopsThen([this] {
    if (CMainFrame* frame = app->GetMainFrame()) frame->OnTerminate();
  });
  loop.Advance(3 * CKorvanApp::kEndModalPassMs);
  EXPECT_EQ(boxReturned, kEnded) << "no pass came inside the box's loop";
  EXPECT_EQ(passes, 2);
  EXPECT_FALSE(window->exists);
  EXPECT_EQ(Dword("WindowRight"), 311u) << "the settings were not stored";
  if (app->GetMainFrame()) Frame().OnWindowDeleted();
}

// The session's end that comes while a setting file's loading dialog waits, in the dialog's loop:
// the dialog is cancelled, and nothing opens while the end waits to get back to the main loop,
// neither the profile handed with the file nor a file a later start handed over (which the end
// then names as not opened). The close finds the load given up: it asks about no file and writes
// over none.
TEST_F(ShellApp, TheSessionsEndFromALoadingDialogOpensNothingBeforeItCloses) {
  instancePath = folder + "/instance";
  bool atMain = false, inOpen = false;
  atMainLoop = [&] { return atMain && !inOpen; };
  std::vector<std::string> profilesLoaded;
  LoadProfilesThroughTheManager(&profilesLoaded);
  const std::string gone = GoneSetupBytes();
  const std::string setupFile = WriteFile("gone.kvs", gone);
  const std::string profileFile = WriteFile("gone.kvprof", ProfileText("ZZ9999"));
  const std::string later = WriteFile("later.kvs", "");
  SetDword("SaveSettings", 0);
  SetDword("WindowRight", 640);
  const std::string before = WriteFile("before.kvs", "");
  ASSERT_TRUE(Start({"korvan", before}));
  // Handed over while a modal loop runs, the file waits for the main loop.
  shell::SHandOver answer;
  std::thread start([&] { answer = shell::ForwardCommandLine(instancePath, {"korvan", later}); });
  RunLoopUntil([&] { return app->PendingHandOvers() == 1; });
  start.join();
  ASSERT_TRUE(answer.taken) << answer.failure;
  atMain = true;
  // The file waits on until its next look, after the end's first pass at the main loop.
  loop.Advance(CKorvanApp::kHandOverRetryMs - CKorvanApp::kEndModalPassMs + 10);
  app->SetSetupModified(true);
  window->answers = {EAnswer::No};  // save the file open before?
  window->placement.right = 1234;
  int turns = 0;
  loop.SetModalPump([&] {
    if (++turns == 1) {
      Frame().OnEndSession(true);
      EXPECT_TRUE(window->exists) << "closed inside the dialog's loop";
      return;
    }
    if (turns > 4) LoadingStatusDialog::CancelRunning();
    loop.Advance(LoadingStatusDialog::Pimpl::kPollMs);
  });
  inOpen = true;
  EXPECT_EQ(Frame().OnCopyData({"korvan", setupFile, profileFile}), 0);
  inOpen = false;
  loop.SetModalPump(nullptr);
  EXPECT_EQ(turns, 1) << "the dialog waited on after the session's end";
  EXPECT_TRUE(window->exists);
  testing::internal::CaptureStderr();
  loop.Advance(3 * CKorvanApp::kEndModalPassMs);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "korvan: ending before opening what later starts handed over: " + later + "\n");
  EXPECT_FALSE(window->exists) << "the window stayed at the session's end";
  EXPECT_EQ(window->questions.size(), 1u) << "asked at the session's end";
  EXPECT_TRUE(profilesLoaded.empty()) << "the profile handed with the file opened";
  EXPECT_EQ(app->SetupPath(), "") << "a file is named for the load given up";
  EXPECT_EQ(Text("LastFile"), before);
  EXPECT_EQ(ReadWhole(before), "") << "the file open before was written over";
  EXPECT_EQ(ReadWhole(setupFile), gone) << "the file given up was written over";
  EXPECT_EQ(Dword("WindowRight"), 1234u) << "the settings were not stored";
  if (app->GetMainFrame()) Frame().OnWindowDeleted();
}

// A field of the window still open when the profile or the program closes ends with its typed text
// first, so that the save question sees the change: a profile unchanged until then is asked about,
// and Yes saves it with the typed name. Told to end, the program ends the field too, and "Always
// save file" saves the name.
TEST_F(ShellApp, AnOpenFieldEndsWithItsTextBeforeTheSaveQuestion) {
  hooks.saveProfile = [this](const std::string& path) -> HRESULT {
    return app->GetProfileManager()->SaveProfile(path) ? S_OK : E_FAIL;
  };
  enum class EClose { CloseProfile, Exit, Terminate };
  for (EClose close : {EClose::CloseProfile, EClose::Exit, EClose::Terminate}) {
    SCOPED_TRACE(static_cast<int>(close));
    SetDword("SaveSettings", 0);
    SetDword("SaveProfile", close == EClose::Terminate ? 1 : 0);
    ASSERT_TRUE(Start());
    SDevInfo unit;
    unit.serial = L"AB12";
    unit.typeName = L"Varro";
    unit.unitId = 3;
    ASSERT_EQ(app->GetInventory()->OnUnitDiscovered(&unit), S_OK);
    CProfileManager* profiles = app->GetProfileManager();
    profiles->SetProfileUnit(L"AB12", false, 0);
    const int booth = profiles->GetGroups()->AddGroup(L"Booth", GT_OUTPUTS, 0, 0, 32, -1, false);
    ASSERT_GT(booth, 0);
    const std::string path = WriteFile("Main.kvprof", "old contents");
    app->ProfilePath() = path;
    app->SetProfileModified(false);
    // The monitor's name field, "Vocal booth" typed into it.
    window->openField = [&] {
      profiles->GetGroups()->SetGroupName(static_cast<unsigned>(booth), L"Vocal booth", false);
    };
    window->answers = {EAnswer::Yes};
    switch (close) {
      case EClose::CloseProfile:
        Frame().OnCommand(ID_PROFILE_CLOSE);
        break;
      case EClose::Exit:
        EXPECT_TRUE(Frame().OnClose());
        break;
      case EClose::Terminate:
        Frame().OnTerminate();
        break;
    }
    EXPECT_FALSE(window->openField) << "the field is still open";
    EXPECT_EQ(window->questions,
              close == EClose::Terminate
                  ? std::vector<std::string>{}
                  : std::vector<std::string>{"Do you want to save the changes to the profile: "
                                             "Main.kvprof?"});
    std::ifstream in(path, std::ios::binary);
    const std::string saved(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(saved.find("Vocal booth"), std::string::npos) << saved;
    EXPECT_FALSE(app->IsProfileModified());
    if (close != EClose::CloseProfile) Frame().OnWindowDeleted();
    app.reset();
  }
}

// A monitor profile is saved through a link into the file it ends at; a read-only profile is not
// written by Save Profile (a box says it is read-only, the profile stays changed) nor at a signal's
// end under "Always save" (one line names it).
TEST_F(ShellApp, AProfileIsSavedThroughALinkAndNeverOverAReadOnlyFile) {
  hooks.saveProfile = [this](const std::string& path) -> HRESULT {
    return app->GetProfileManager()->SaveProfile(path) ? S_OK : E_FAIL;
  };
  SetDword("SaveSettings", 0);
  SetDword("SaveProfile", 1);
  ASSERT_TRUE(Start());
  SDevInfo unit;
  unit.serial = L"AB12";
  unit.typeName = L"Varro";
  unit.unitId = 3;
  ASSERT_EQ(app->GetInventory()->OnUnitDiscovered(&unit), S_OK);
  CProfileManager* profiles = app->GetProfileManager();
  profiles->SetProfileUnit(L"AB12", false, 0);
  ASSERT_GT(profiles->GetGroups()->AddGroup(L"Booth", GT_OUTPUTS, 0, 0, 32, -1, false), 0);
  fs::create_directories(folder + "/ref");
  const std::string real = WriteFile("ref/Main.kvprof", "old contents");
  const std::string link = folder + "/Main.kvprof";
  fs::create_symlink("ref/Main.kvprof", link);
  app->ProfilePath() = link;
  app->SetProfileModified(true);
  Frame().OnCommand(ID_PROFILE_SAVE);
  EXPECT_TRUE(window->errors.empty());
  EXPECT_TRUE(fs::is_symlink(link));
  const std::string saved = ReadWhole(real);
  EXPECT_NE(saved.find("Booth"), std::string::npos) << saved;
  EXPECT_EQ(ReadWhole(link), saved);
  EXPECT_FALSE(app->IsProfileModified());

  ::chmod(real.c_str(), 0444);
  app->SetProfileModified(true);
  Frame().OnCommand(ID_PROFILE_SAVE);
  ASSERT_EQ(window->errors.size(), 1u);
  EXPECT_EQ(window->errors[0],
            "The file could not be saved.\nMain.kvprof is read-only; nothing was written.\n"
            "Error code: 0x00000005");
  EXPECT_TRUE(app->IsProfileModified());
  testing::internal::CaptureStderr();
  Frame().OnTerminate();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "korvan: told to end; the changes to the profile Main.kvprof (read-only) were not saved\n");
  EXPECT_EQ(window->errors.size(), 1u);
  EXPECT_EQ(ReadWhole(real), saved);
  EXPECT_TRUE(fs::is_symlink(link));
}

// Every save, by its menu item or its key, ends a field still open with its typed text before it
// writes, as the close does: the file holds the text, and the document is not changed again by a
// Return after its save. Clone Settings ends it before its dialog copies a unit's settings.
TEST_F(ShellApp, EverySaveEndsAnOpenFieldWithItsTextFirst) {
  hooks.saveProfile = [this](const std::string& path) -> HRESULT {
    return app->GetProfileManager()->SaveProfile(path) ? S_OK : E_FAIL;
  };
  bool fieldOpenAtClone = true;
  hooks.cloneDialog = [&](auto*, auto*, std::function<void()>) {
    fieldOpenAtClone = bool(window->openField);
  };
  struct Case {
    int command;
    bool profile;  // the profile's file, else the setting file
    bool named;    // the document has its file already (Save As asks for one)
  };
  const Case cases[] = {
      {ID_FILE_SAVE, false, true},   {ID_FILE_SAVE, false, false},   {ID_FILE_SAVE_AS, false, true},
      {ID_PROFILE_SAVE, true, true}, {ID_PROFILE_SAVE, true, false}, {ID_PROFILE_SAVE_AS, true, true},
      {ID_FILE_CLONE, false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + (c.named ? " named" : " unnamed"));
    ASSERT_TRUE(Start());
    SDevInfo unit;
    unit.serial = L"AB12";
    unit.typeName = L"Varro";
    unit.unitId = 3;
    ASSERT_EQ(app->GetInventory()->OnUnitDiscovered(&unit), S_OK);
    CProfileManager* profiles = app->GetProfileManager();
    profiles->SetProfileUnit(L"AB12", false, 0);
    const int booth = profiles->GetGroups()->AddGroup(L"Booth", GT_OUTPUTS, 0, 0, 32, -1, false);
    ASSERT_GT(booth, 0);
    const std::string target = folder + "/save" + std::to_string(++n) + (c.profile ? ".kvprof" : ".kvs");
    if (c.named) (c.profile ? app->ProfilePath() : app->SetupPath()) = target;
    if (!c.named || c.command == ID_FILE_SAVE_AS || c.command == ID_PROFILE_SAVE_AS) window->files = {target};
    app->SetSetupModified(false);
    app->SetProfileModified(false);
    // A name typed into a field of the window: the monitor's (a change of the profile) or a unit's
    // (a change of the setting file).
    bool endedBeforeTheWrite = false;
    window->openField = [&] {
      endedBeforeTheWrite = !fs::exists(target);
      if (c.profile)
        profiles->GetGroups()->SetGroupName(static_cast<unsigned>(booth), L"Vocal booth", false);
      else
        app->SetSetupModified(true);
    };
    fieldOpenAtClone = true;
    Frame().OnCommand(c.command);
    EXPECT_FALSE(window->openField) << "the field is still open";
    if (c.command == ID_FILE_CLONE) {
      EXPECT_FALSE(fieldOpenAtClone) << "the clone dialog came with the field open";
    } else {
      EXPECT_TRUE(endedBeforeTheWrite) << "the file was written before the field ended";
      ASSERT_TRUE(fs::exists(target));
      if (c.profile) {
        std::ifstream in(target, std::ios::binary);
        const std::string saved(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(saved.find("Vocal booth"), std::string::npos) << saved;
      }
      EXPECT_FALSE(c.profile ? app->IsProfileModified() : app->IsSetupModified()) << "changed after its save";
    }
    window->openField = nullptr;
    app->SetSetupModified(false);
    app->SetProfileModified(false);
    Frame().OnWindowDeleted();
    app.reset();
  }
}

// Told to end, the program saves what the session's end saves under "Always save file", each kind
// of file by its own option; under "Ask before saving file" the changes stay unsaved (no one is
// there to answer) and under "Don't save file" they are dropped. The log-out hold is taken only
// for changes the close would ask about, and follows the option when the Options dialog changes it.
TEST_F(ShellApp, TerminateAndTheLogOutHoldFollowTheSaveOptions) {
  struct Case {
    bool profile;  // the profile changed, else the setting file
    u32 option;    // SaveProfile or SaveSettings
    bool held;
    bool saved;
  };
  const Case cases[] = {
      {false, 0, true, false}, {false, 1, false, true}, {false, 2, false, false},
      {true, 0, true, false},  {true, 1, false, true},  {true, 2, false, false},
  };
  hooks.saveProfile = [this](const std::string& path) -> HRESULT {
    return app->GetProfileManager()->SaveProfile(path) ? S_OK : E_FAIL;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.profile ? "profile, option " : "setting file, option ") + std::to_string(c.option));
    SetDword("SaveSettings", 0);
    SetDword("SaveProfile", 0);
    std::vector<std::string> holds;
    RecordingInhibitor* hold = nullptr;
    auto parts = Parts();
    parts.makeSessionInhibitor = [&] {
      auto made = std::make_unique<RecordingInhibitor>(holds);
      hold = made.get();
      return made;
    };
    app = std::make_unique<CKorvanApp>(std::move(parts));
    ASSERT_TRUE(app->InitInstance({"korvan"}));
    ASSERT_NE(hold, nullptr);

    const std::string path = WriteFile(c.profile ? "Main.kvprof" : "Studio A.kvs", "old contents");
    if (c.profile) {
      // A profile on a unit that was discovered (not connected: the profile still names it).
      SDevInfo unit;
      unit.serial = L"AB12";
      unit.typeName = L"Varro";
      unit.unitId = 3;
      ASSERT_EQ(app->GetInventory()->OnUnitDiscovered(&unit), S_OK);
      app->GetProfileManager()->SetProfileUnit(L"AB12", false, 0);
      ASSERT_EQ(app->GetProfileManager()->GetProfileUnitName(), L"AB12");
      app->ProfilePath() = path;
      app->SetProfileModified(true);
    } else {
      app->SetupPath() = path;
      app->SetSetupModified(true);
    }
    EXPECT_TRUE(hold->held) << "asked about under the first option";
    // The options as the dialog stores them; the other kind of file gets another choice.
    SGuiSettings options = CRegistrySettings::ReadOptions();
    options.saveSettings = static_cast<int>(c.profile ? (c.option == 1 ? 0 : 1) : c.option);
    options.saveProfile = static_cast<int>(c.profile ? c.option : (c.option == 1 ? 0 : 1));
    app->WriteOptions(options);
    EXPECT_EQ(hold->held, c.held);

    testing::internal::CaptureStderr();
    Frame().OnTerminate();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(window->exists);
    EXPECT_TRUE(window->questions.empty());
    EXPECT_TRUE(window->errors.empty());
    std::ifstream in(path, std::ios::binary);
    const std::string now(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(now != "old contents", c.saved);
    if (c.saved) EXPECT_EQ(now.rfind(c.profile ? "program_name=Korvan\r\n" : "\x01", 0), 0u);
    const std::string file = c.profile ? "the profile Main.kvprof" : "the setting file Studio A.kvs";
    EXPECT_EQ(said, c.option == 0 ? "korvan: told to end; the changes to " + file + " were not saved\n" : "");
    Frame().OnWindowDeleted();
    app.reset();
  }
}

// The display gone, the program keeps what a close keeps without the window, which is told first
// and is neither destroyed nor asked anything: the placement last known is stored, then under
// "Always save file" the changed setting file is written (the placement is in the settings when the
// file's write begins: a write that hangs loses nothing stored), under "ask" it stays as it was.
// One line says so, with what was not saved. While a setting file's load runs, no file is written:
// while its loading dialog waits, and while a question of its own (a port it cannot find, a damaged
// file), shown before that dialog, is open.
TEST_F(ShellApp, TheDisplaysLossSavesAndStoresWithoutTheWindow) {
  const std::string gone = WriteFile("gone.kvs", GoneSetupBytes());
  const std::vector<u8> port = setup_test::FileBuilder()
                                   .Header()
                                   .Port("ttyGONE9", "Gone converter", 1)
                                   .Unit("ZZ9999", 3, "Booth", "Varro", "198.51.100.99", {})
                                   .End()
                                   .bytes;
  const std::string lostPort = WriteFile("port.kvs", std::string(port.begin(), port.end()));
  const std::vector<u8> damaged = setup_test::FileBuilder().Header().U8(3).U32(100000).U32(0).bytes;
  const std::string cutShort = WriteFile("damaged.kvs", std::string(damaged.begin(), damaged.end()));
  enum ELoad { kNone, kLoadingDialog, kPortQuestion, kDamagedWarning };
  struct SCase {
    const char* name;
    u32 saveSettings;  // 0 "Ask", 1 "Always save file"
    ELoad load;        // lost while this load of another file runs
  } cases[] = {
      {"Always save file", 1, kNone},
      {"Ask", 0, kNone},
      {"Always save file, while a load waits", 1, kLoadingDialog},
      {"Always save file, while a load asks for a port it cannot find", 1, kPortQuestion},
      {"Always save file, while a load warns of a damaged file", 1, kDamagedWarning},
  };
  const std::string why = "the display :9 has gone; the program ends";
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetDword("SaveSettings", c.saveSettings);
    SetDword("OpenLast", 0);
    const std::string path = WriteFile("Studio A.kvs", "");
    ASSERT_TRUE(Start({"korvan", path}));
    ASSERT_EQ(app->SetupPath(), path);
    // The placement stored when the setting file's write begins (its temporary file is there).
    std::optional<u32> storedAtWrite;
    KvSetAtomicWriteFault([&](EAtomicWriteStep step) {
      if (step != EAtomicWriteStep::Write) return 0;
      for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("Studio A.kvs.", 0) == 0) storedAtWrite = Dword("WindowLeft");
      return 0;
    });
    std::string said;
    int losses = 0;
    const auto lose = [&] {
      ++losses;
      app->SetSetupModified(true);
      window->placement = SPlacement{false, 21, 22, 321, 422};
      log.clear();
      testing::internal::CaptureStderr();
      app->OnDisplayLost(why);
      said = testing::internal::GetCapturedStderr();
    };
    if (c.load == kLoadingDialog) {
      int turns = 0;
      loop.SetModalPump([&] {
        if (++turns == 1) lose();
        if (turns > 2) return LoadingStatusDialog::CancelRunning();
        loop.Advance(LoadingStatusDialog::Pimpl::kPollMs);
      });
      EXPECT_EQ(Frame().OnCopyData({"korvan", gone}), 0);
      loop.SetModalPump(nullptr);
      EXPECT_GT(turns, 0) << "no load waited";
    } else if (c.load != kNone) {
      window->onBox = [&] {
        window->onBox = nullptr;
        lose();
      };
      // Nothing to wait for after the question: a loading dialog would end at once.
      loop.SetModalPump([] { LoadingStatusDialog::CancelRunning(); });
      EXPECT_EQ(Frame().OnCopyData({"korvan", c.load == kPortQuestion ? lostPort : cutShort}), 0);
      loop.SetModalPump(nullptr);
      window->onBox = nullptr;
    } else {
      lose();
    }
    KvSetAtomicWriteFault(nullptr);
    ASSERT_EQ(losses, 1);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "display lost");
    EXPECT_EQ(std::count(log.begin(), log.end(), "window destroyed"), 0);
    EXPECT_TRUE(window->questions.empty());
    EXPECT_TRUE(window->errors.empty());
    EXPECT_EQ(Dword("WindowLeft"), 21u);
    EXPECT_EQ(Dword("WindowBottom"), 422u);
    const bool written = c.saveSettings == 1 && c.load == kNone;
    EXPECT_EQ(ReadWhole(path).empty(), !written) << "the set-up of a load under way was written over the file";
    if (written) EXPECT_EQ(storedAtWrite, std::optional<u32>(21u)) << "the placement was stored after the file";
    EXPECT_EQ(ReadWhole(gone), GoneSetupBytes());
    EXPECT_EQ(said, written ? "korvan: " + why + "\n"
                            : "korvan: " + why + "; the changes to the setting file Studio A.kvs were not saved\n");
    Frame().OnWindowDeleted();
    app.reset();
  }
}

// A save that fails when the program is told to end opens no box: the reason goes to stderr, the
// old file stays, and the program ends all the same. The disk is full for the settings file too:
// the end's line names it.
TEST_F(ShellApp, ASaveThatFailsOnTerminateIsSaidOnStderr) {
  SetDword("SaveSettings", 1);
  ASSERT_TRUE(Start());
  const std::string path = WriteFile("Studio A.kvs", "old contents");
  app->SetupPath() = path;
  app->SetSetupModified(true);
  KvSetAtomicWriteFault([](EAtomicWriteStep step) { return step == EAtomicWriteStep::Write ? ENOSPC : 0; });
  testing::internal::CaptureStderr();
  Frame().OnTerminate();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(window->exists);
  EXPECT_TRUE(window->errors.empty());
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old contents");
  EXPECT_EQ(said.rfind("korvan: The file could not be saved. ", 0), 0u) << said;
  const std::string unsaved =
      "korvan: told to end; the changes to the setting file Studio A.kvs were not saved; the settings file " +
      KvRegFilePath() +
      " could not be written (No space left on device); the settings of this run were not saved\n";
  EXPECT_NE(said.find("Error code: 0x0000001C (No space left on device)\n" + unsaved), std::string::npos)
      << said;
}

// ---- GUI host ----------------------------------------------------------------------------------

class FakeMasterLog {
 public:
  static inline int opens = 0, closes = 0, idles = 0, updates = 0;
};
class FakeMaster : public CGuiMaster {
 public:
  bool Open(IKvInvent*, IKvProfMan*, void*, IGuiCont*, const SGuiSettings*) override {
    ++FakeMasterLog::opens;
    open = true;
    return true;
  }
  bool IsOpen() override { return open; }
  bool Close() override {
    ++FakeMasterLog::closes;
    open = false;
    return true;
  }
  void Idle() override { ++FakeMasterLog::idles; }
  void Update() override { ++FakeMasterLog::updates; }
  ILOParams* GetLOParams() override { return nullptr; }
  void SetSize(int, int) override {}
  bool open = false;
};
CGuiMaster* MakeFakeMaster() {
  return new FakeMaster;
}

class FakeGuiWindow : public IGuiFrameWindow {
 public:
  void* NativeWindow() override { return this; }
  void GetFrameSize(int* w, int* h) override {
    *w = width;
    *h = height;
  }
  void SetFrameSize(int w, int h) override {
    width = w;
    height = h;
  }
  void InvalidateRightOf(int x) override { right = x; }
  void InvalidateBelow(int y, int) override { below = y; }
  void UpdateScrollSizes() override { ++scrollUpdates; }
  int width = 0, height = 0, right = -1, below = -1, scrollUpdates = 0;
};

TEST_F(ShellApp, GuiHostScalesConnectsOnceAndTicks) {
  ASSERT_TRUE(Start());
  SAppParts parts = Parts();
  parts.makeGui = MakeFakeMaster;
  CKorvanApp host(std::move(parts));
  host.SetDpi(144);
  EXPECT_DOUBLE_EQ(host.DisplayScale(), 1.5);
  FakeGuiWindow window;
  CGuiFrame gui(host, window);
  FakeMasterLog::opens = FakeMasterLog::closes = FakeMasterLog::idles = FakeMasterLog::updates = 0;
  EXPECT_EQ(gui.Connect(true, nullptr), E_POINTER);
  EXPECT_EQ(gui.Connect(true, &window), S_OK);
  EXPECT_EQ(gui.Connect(true, &window), S_OK);
  EXPECT_EQ(FakeMasterLog::opens, 1) << "a connect while a master exists changes nothing";
  gui.SetSize(539, 401);
  EXPECT_EQ(window.width, 809);
  EXPECT_EQ(window.height, 602);
  gui.SetSize(400, 300);
  EXPECT_EQ(window.right, 600);
  EXPECT_EQ(window.below, 450);
  loop.Advance(600);
  EXPECT_EQ(FakeMasterLog::idles, 3);
  EXPECT_EQ(FakeMasterLog::updates, 1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(gui.Connect(false, &window), S_OK);
    EXPECT_EQ(gui.Connect(true, &window), S_OK);
  }
  EXPECT_EQ(FakeMasterLog::opens, 3);
  EXPECT_EQ(FakeMasterLog::closes, 2);
  EXPECT_EQ(CGuiFrame::Scale(400, 1.5), 600);
}

}  // namespace
