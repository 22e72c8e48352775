// Escape in every dialog of the program, pressed on the keyboard of the test's own display. Each
// dialog is opened for real and modally, through the function the program runs it with, on
// stand-in units and profiles, and Escape must end its modal loop as its Cancel, Close or only
// button would. Where an in-place edit is open, Escape ends the edit and keeps what the field held,
// and the dialog stays until the next Escape; in the middle of a firmware transfer Escape asks
// first, as Cancel does. Opening a dialog gives the toolkit nothing to complain about. Pictures:
// screens/escape-<dialog>.png, each dialog as the key went down.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/wx/WxCloneDialog.h"
#include "app/devices/wx/WxDeviceListDialog.h"
#include "app/devices/wx/WxFlashProg.h"
#include "app/devices/wx/WxNetworkSettingsDialog.h"
#include "app/devices/wx/WxRoutingPresetDialog.h"
#include "app/dialogs/wx/WxReportList.h"
#include "app/profile_editor/wx/WxBassMngtPreset.h"
#include "app/profile_editor/wx/WxColumnTree.h"
#include "app/profile_editor/wx/WxImpProfDlg.h"
#include "app/profile_editor/wx/WxMonCtrlConf.h"
#include "app/profile_editor/wx/WxMonCtrlGroupFormats.h"
#include "app/profile_editor/wx/WxMonCtrlGroups.h"
#include "app/profile_editor/wx/WxMonCtrlGulmo.h"
#include "app/profile_editor/wx/WxPageTree.h"
#include "app/shell/core/KorvanApp.h"
#include "app/shell/frame/WxShellDialogs.h"
#include "devices/DeviceDialogDoubles.h"
#include "devices/FlashTestFiles.h"
#include "midi/MidiMasterImpl.h"
#include "midi/MidiTestDoubles.h"
#include "midi/wx/WxMidiSetup.h"
#include "platform/loop/GLibLoop.h"
#include "platform/midi/memory/MemoryMidi.h"
#include "platform/registry/Registry.h"
#include "profile_editor/PageFakes.h"
#include "profile_editor/RemotePagesSupport.h"
#include "support/WxDialogs.h"
#include "tests/support/HangGuard.h"
#include "tests/support/XKeys.h"

namespace {

namespace fs = std::filesystem;

// The end code given to a dialog that Escape left open, so that the test goes on.
constexpr int kLeftOpen = 0x7e57;

// The dialog whose modal loop runs and that is on the screen.
wxDialog* ModalDialog() {
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<wxDialog*>(window);
        dialog && dialog->IsModal() && dialog->IsShownOnScreen())
      return dialog;
  return nullptr;
}

using kvtest::RunUntil;

// One dialog of the table: how the program runs it and, where the first Escape must not close it,
// what brings it there once it is up (an in-place edit opened, a transfer started), whether that
// still waits for the key, and whether the key did what it must instead (the edit cancelled with
// the value from before it, the question asked).
struct SEscapeRow {
  std::string dialog;
  std::function<void()> run;
  std::function<void(wxDialog*)> prepare;
  std::function<bool()> waiting;
  std::function<bool()> firstEscapeDone;
};

// A row of a dialog that the first Escape closes.
SEscapeRow Plain(std::string dialog, std::function<void()> run) {
  SEscapeRow row;
  row.dialog = std::move(dialog);
  row.run = std::move(run);
  return row;
}

// What became of a row.
struct SEscapeOutcome {
  bool opened = false;
  bool closedByEscape = false;
  // Where the first Escape must not close the dialog: it was taken, did what it must, and the
  // dialog stayed.
  bool firstEscapeTaken = false, firstEscapeDone = false, stayedAfterFirst = false;
  std::string complaints;  // what the toolkit printed while the dialog opened
};

// Runs the row's dialog, and once it is up and drawn, presses Escape on it (twice where the first
// must not close it).
SEscapeOutcome PressEscapeIn(const SEscapeRow& row) {
  SEscapeOutcome outcome;
  // A dialog that never comes up fails the test, which ends it (tests/support/WxTestRun.h):
  // nothing else would end the loop that waits for it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
  wxTimer timer;
  testing::internal::CaptureStderr();
  bool capturing = true;
  auto endCapture = [&] {
    if (!capturing) return;
    capturing = false;
    outcome.complaints = testing::internal::GetCapturedStderr();
  };
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    wxDialog* dialog = ModalDialog();
    if (!dialog) {
      if (std::chrono::steady_clock::now() > end) FAIL() << "the dialog did not come up";
      timer.StartOnce(50);
      return;
    }
    outcome.opened = true;
    EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
    endCapture();
    if (row.prepare) {
      row.prepare(dialog);
      EXPECT_TRUE(kvtest::RunUntilIdle())
          << "waited for the loop to run what preparing the dialog queued; it had not come to it "
             "within the hang guard";
      if (!row.waiting()) ADD_FAILURE() << "the dialog is not where Escape must not close it";
    }
    wxdialogs::Capture(dialog, "escape-" + row.dialog);
    // The keyboard goes where the pointer is: the display has no window manager that gives it to
    // the dialog.
    const wxRect area = dialog->GetScreenRect();
    xkeys::MovePointer(area.x + area.width / 2, area.y + area.height / 2);
    // The display has taken the move when MovePointer returns; the key goes out once the loop has
    // taken in what the move made (the dialog's enter and focus events).
    EXPECT_TRUE(kvtest::RunUntilIdle())
        << "waited for the loop to take in the pointer's move; it had not come to it within the "
           "hang guard";
    if (!xkeys::Press("Escape")) ADD_FAILURE() << "the display's test extension";
    if (row.prepare) {
      EXPECT_TRUE(RunUntil([&] { return !row.waiting() || !dialog->IsModal(); }))
          << "waited for the first Escape to be taken or to close the dialog; after the hang guard it is "
          << (dialog->IsModal() ? "open" : "closed") << " and "
          << (row.waiting() ? "still waits where Escape must not close it" : "no longer waits");
      // What the key's handling left for the loop has run too (a close or a write it queued),
      // before the dialog is looked at for what the key must not have done.
      EXPECT_TRUE(kvtest::RunUntilIdle())
          << "waited for the loop to run what the first Escape queued; it had not come to it within "
             "the hang guard";
      outcome.firstEscapeTaken = !row.waiting();
      outcome.firstEscapeDone = row.firstEscapeDone();
      outcome.stayedAfterFirst = dialog->IsModal();
      if (!dialog->IsModal()) return;
      xkeys::Press("Escape");
    }
    outcome.closedByEscape = RunUntil([&] { return !dialog->IsModal(); });
    if (!outcome.closedByEscape) dialog->EndModal(kLeftOpen);
  });
  timer.StartOnce(100);
  row.run();
  timer.Stop();
  endCapture();
  return outcome;
}

// A studio of stand-ins for the dialogs: network units behind the real inventory, a profile with
// two monitors on the real group model, MIDI ports in memory, and fresh settings.
class DialogEscapeWx : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
    char pattern[] = "/tmp/kv_escape_wx_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    KvRegReset();
    MakeUnits();
    MakeProfile();
    midi->SetPorts({"Surface In"}, {"Surface Out"});
    SetMidiBackend(midi);
    midiMaster = std::make_unique<CMidiMasterImpl>(MidiMapperFactory{}, MakeWxMidiSetupRunner());
    ASSERT_TRUE(midiMaster->Init(&midiInventory, midiWindow.GetHandle()));
  }

  void TearDown() override {
    if (midiMaster) midiMaster->Exit();
    midiMaster.reset();
    SetMidiBackend(nullptr);
    list.reset();
    inventory.reset();
    profile.reset();
    KvRegReset();
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }

  // A connected network unit with a main interface and its firmware versions, a second one whose
  // name can be edited, and a firmware file for the first.
  void MakeUnits() {
    inventory = std::make_unique<CInventoryMaster>([] {}, [](bool) {},
                                                   std::make_unique<dev_test::DevFactory>(script));
    unit = Connect(L"A-10233", L"198.51.100.20", L"Control Room", 1);
    live = Connect(L"A-10871", L"198.51.100.21", L"Live Room", 2);
    liveUnit = script->units.back();
    firmware =
        flashFolder.Write("varro-2.3.0.0.flash",
                          flash_test::FlashText("Varro", "2.3.0.0", flash_test::Addresses(0x1000000, 200)));
    list = std::make_unique<CSerialList>(inventory.get(), &listUi);
    ASSERT_TRUE(list->OnInitDialog(&listWindow));
  }
  SDevInfo* Connect(const std::wstring& serial, const std::wstring& ip, const std::wstring& name, int id) {
    SDevInfo reply;
    reply.serial = serial;
    reply.ip = ip;
    reply.appMode = 1;
    reply.typeName = L"Varro";
    reply.name = name;
    reply.unitId = id;
    inventory->OnUnitDiscovered(&reply);
    SDevInfo* device = inventory->FindDevice(serial);
    std::vector<dev_test::SDevRow> rows = dev_test::BaseRows(L"Varro", static_cast<float>(id), name, serial);
    dev_test::AddInterface(rows, 0, false, ip, L"255.255.255.0", L"198.51.100.1");
    rows.push_back({0x1000068, 0, 0, L"cpufw: 2.2.0.0, recovery: 1.2.0.0", VT_STRING});
    script->unitRows.push_back(rows);
    EXPECT_EQ(inventory->AddUnit(nullptr, device), S_OK);
    script->units.back()->SetStatus(US_READY);
    return device;
  }

  // The converter rack as the profile's unit, a control room and a booth with their sources, a
  // 5.1 speaker set, and a hardware remote.
  void MakeProfile() {
    profile = editor_test::MakeProfile(profileInventory);
    profileUnits.push_back(std::make_unique<profiletest::FakeUnit>(L"VR0193", L"Varro"));
    SDevInfo* device = profileInventory.Discover(L"VR0193", L"Varro", 1);
    device->name = L"Main rack";
    profileInventory.Connect(device, profileUnits.back().get());
    ASSERT_EQ(profile->SetProfileUnit(L"VR0193", false, -1), S_OK);
    const int room = profile->AddGroup(L"Control Room", GT_OUTPUTS, 0, 0, 32, -1, false);
    profile->AddGroup(L"Booth", GT_OUTPUTS, 0, 0, 32, -1, false);
    profile->AddGroup(L"Sources", GT_SOURCES, 0, 0, 16, 0, false);
    profile->AddGroup(L"Sources", GT_SOURCES, 0, 0, 48, 1, false);
    mains = profile->AddGroup(L"Mains 5.1", GT_OUTPUT_SET, 0x50, 0, 0, -1, false);
    SElement element;
    element.kind = EK_GROUP;
    element.ref = static_cast<u32>(mains);
    profile->AddElement(static_cast<unsigned>(room), &element, false);
    remote = std::make_unique<editor_test::RemoteUnit>(L"R-10233", L"Ralda", L"Producer desk");
    SDevInfo* remoteDevice = profileInventory.Discover(L"R-10233", L"Ralda", 3);
    remoteDevice->name = L"Producer desk";
    profileInventory.Connect(remoteDevice, remote.get());
    profileInventory.records[remoteDevice].guiParams = remote.get();
    ASSERT_EQ(profile->SetProfileUnit(L"R-10233", true, -1), S_OK);
  }

  void ShowSheet() {
    SMonCtrlEnv env = MakeMonCtrlEnv(&profileInventory, &profileInventory, {});
    env.unitRecordOf = [this](const SDevInfo* device) {
      return profileInventory.RecordOf(const_cast<SDevInfo*>(device));
    };
    ShowMonitorProfile(nullptr, profile.get(), profile.get(), std::move(env));
  }

  // The sheet's groups page and, in its tree, the booth monitor.
  static CWxMonCtrlGroups* GroupsPage(wxDialog* dialog) {
    auto* sheet = dynamic_cast<CWxMonCtrlConf*>(dialog);
    return sheet ? dynamic_cast<CWxMonCtrlGroups*>(sheet->Notebook()->GetPage(0)) : nullptr;
  }
  static TreeItem Booth(IColumnTree& tree) {
    for (TreeItem item = tree.GetChildItem(0); item; item = tree.GetNextSiblingItem(item))
      if (tree.GetItemText(item, 0) == "Booth") return item;
    return 0;
  }

  std::vector<SEscapeRow> Rows() {
    std::vector<SEscapeRow> rows;
    rows.push_back(Plain("options", [this] { ShowOptionsDialog(app); }));
    rows.push_back(Plain("about", [] {
      ShowAboutDialog(nullptr, shell::SLibraryVersions{"5.8.1.6", "5.8.1.6", "5.8.1.6", "5.8.1.6", L""});
    }));
    rows.push_back(Plain("device-list", [this] {
      ShowDeviceList(nullptr, inventory.get(), MakeDeviceListEnv(inventory.get()));
    }));
    rows.push_back(Plain("routing-presets", [this] { ShowRoutingPresets(nullptr, inventory.get(), {}); }));
    rows.push_back(Plain("midi", [this] { midiMaster->ShowSetupDialog(); }));
    rows.push_back(Plain("clone-settings", [this] {
      // The window ShowCloneDialog runs, on a stand-in of the setup object it wraps.
      CWxCloneDialog dialog(nullptr, inventory.get(), &cloneSetup, [] {});
      dialog.ShowModal();
    }));
    rows.push_back(Plain("network-settings", [this] { RunNetworkSettings(*list, unit, inventory.get()); }));
    rows.push_back(
        Plain("firmware-update", [this] { RunFirmwareUpdate(nullptr, inventory.get(), *list, unit); }));
    rows.push_back(
        Plain("import-profile", [this] { RunImportProfileDialog(nullptr, profile.get(), profile.get()); }));
    rows.push_back(
        Plain("bass-management-preset", [this] { RunBassMngtPreset(nullptr, profile.get(), mains); }));
    rows.push_back(Plain("format-generator", [this] {
      int format = 0;
      std::wstring name;
      RunFormatGenerator(nullptr, profile.get(), &format, &name);
    }));
    rows.push_back(Plain("monitor-profile", [this] { ShowSheet(); }));

    // An in-place edit of a unit's name in the device list's report list.
    auto deviceList = [](wxDialog* dialog) { return dynamic_cast<CWxDeviceListDialog*>(dialog); };
    rows.push_back({"device-list-editing",
                    [this] { ShowDeviceList(nullptr, inventory.get(), MakeDeviceListEnv(inventory.get())); },
                    [this, deviceList](wxDialog* dialog) {
                      CWxDeviceListDialog* window = deviceList(dialog);
                      ASSERT_NE(window, nullptr);
                      editedList = window;
                      IReportList& ip = *window->GetList(IDC_DEVLIST_IP);
                      for (int r = 0; r < ip.GetItemCount(); ++r)
                        if (ip.GetItemText(r, 6) == "A-10871")
                          window->Rules().OnEditListClick({IDC_DEVLIST_IP, r, 5});
                      if (wxTextCtrl* editor = window->ListWindow(IDC_DEVLIST_IP)->EditorWindow())
                        editor->ChangeValue("Vocal Booth");
                    },
                    [this] { return editedList && editedList->Rules().IpList().IsEditing(); },
                    [this] { return live->name == L"Live Room" && liveUnit->writes.empty(); }});
    // A monitor renamed in the sheet's tree.
    rows.push_back({"monitor-profile-renaming", [this] { ShowSheet(); },
                    [this](wxDialog* dialog) {
                      editedPage = GroupsPage(dialog);
                      ASSERT_NE(editedPage, nullptr);
                      IColumnTree& tree = *editedPage->GetTree();
                      const TreeItem booth = Booth(tree);
                      ASSERT_NE(booth, 0u);
                      tree.EditLabel(booth);
                      if (wxTextCtrl* editor = editedPage->TreeWindow()->LabelEditor())
                        editor->ChangeValue("Vocal booth");
                    },
                    [this] { return editedPage && editedPage->TreeWindow()->LabelEditor() != nullptr; },
                    [this] {
                      int count = 0;
                      SGroup* groups = profile->GetGroupList(&count);
                      for (int g = 0; g < count; ++g)
                        if (groups[g].name == L"Vocal booth") return false;
                      return editedPage && Booth(*editedPage->GetTree()) != 0;
                    }});
    // A hardware remote renamed in the tree of the sheet's remotes page.
    rows.push_back({"monitor-profile-remote-renaming", [this] { ShowSheet(); },
                    [this](wxDialog* dialog) {
                      auto* sheet = dynamic_cast<CWxMonCtrlConf*>(dialog);
                      ASSERT_NE(sheet, nullptr);
                      wxNotebook* tabs = sheet->Notebook();
                      for (std::size_t p = 0; p < tabs->GetPageCount(); ++p)
                        if (auto* page = dynamic_cast<CWxMonCtrlGulmo*>(tabs->GetPage(p))) {
                          tabs->SetSelection(p);
                          editedRemotes = page;
                        }
                      ASSERT_NE(editedRemotes, nullptr);
                      ASSERT_TRUE(RunUntil([this] { return editedRemotes->IsShownOnScreen(); }))
                          << "waited for the remotes page to be on the screen; it is not after the "
                             "hang guard";
                      ASSERT_TRUE(kvtest::RunUntilIdle())
                          << "waited for the loop to run what showing the remotes page queued; it had "
                             "not come to it within the hang guard";
                      IPageTree& tree = editedRemotes->TreeWindow()->Face();
                      ASSERT_FALSE(tree.GetChildren(0).empty());
                      tree.EditLabel(tree.GetChildren(0)[0]);
                      if (wxTextCtrl* editor = editedRemotes->TreeWindow()->LabelEditor())
                        editor->ChangeValue("Engineer desk");
                    },
                    [this] { return editedRemotes && editedRemotes->TreeWindow()->LabelEditor() != nullptr; },
                    [this] {
                      IPageTree& tree = editedRemotes->TreeWindow()->Face();
                      return tree.GetItemText(tree.GetChildren(0)[0], 0) == "Producer desk";
                    }});
    // A firmware update in the middle of its transfer: Escape asks whether to interrupt it (the
    // stand-in answers No, then Yes).
    rows.push_back({"firmware-update-transferring",
                    [this] {
                      SFlashProgEnv env;
                      env.chooseFiles = [this](const std::string&, std::vector<std::string>* paths) {
                        *paths = {firmware};
                        return true;
                      };
                      CWxFlashProg dialog(nullptr, inventory.get(), unit, env, &flashUi);
                      dialog.ShowModal();
                    },
                    [this](wxDialog* dialog) {
                      transferring = dynamic_cast<CWxFlashProg*>(dialog);
                      ASSERT_NE(transferring, nullptr);
                      transferring->Rules().OnFileOpen();
                      ASSERT_TRUE(transferring->Rules().IsProgramming());
                      questions = flashUi.boxes.size();
                      flashUi.answers = {EPromptResult::No};
                    },
                    [this] { return flashUi.boxes.size() == questions; },
                    [this] {
                      return flashUi.boxes.size() == questions + 1 &&
                             flashUi.boxes.back().text.find(L"interrupt the firmware update") !=
                                 std::wstring::npos &&
                             transferring->Rules().IsProgramming();
                    }});
    return rows;
  }

  std::string folder;
  CGLibLoop loop;
  CKorvanApp app{SAppParts{}};
  std::shared_ptr<dev_test::SScript> script = std::make_shared<dev_test::SScript>();
  std::unique_ptr<CInventoryMaster> inventory;
  SDevInfo* unit = nullptr;
  SDevInfo* live = nullptr;
  dev_test::DevUnit* liveUnit = nullptr;
  dev_test::FakeWindow listWindow;
  dev_test::FakeDialogUi listUi;
  std::unique_ptr<CSerialList> list;  // the device list's rules, whose unit commands open two dialogs
  dev_test::FakeCloneSetup cloneSetup;
  flash_test::TempFolder flashFolder;
  std::string firmware;            // a firmware file for the first unit
  dev_test::FakeDialogUi flashUi;  // answers the firmware update's questions
  std::size_t questions = 0;       // how many it had asked when the transfer began
  profiletest::FakeInventory profileInventory;
  std::vector<std::unique_ptr<profiletest::FakeUnit>> profileUnits;
  std::unique_ptr<editor_test::RemoteUnit> remote;
  std::unique_ptr<CProfileManager> profile;  // goes before the units it holds
  int mains = 0;
  std::shared_ptr<CMemoryMidi> midi = std::make_shared<CMemoryMidi>();
  FakeInventory midiInventory;
  QuietWindow midiWindow;
  std::unique_ptr<CMidiMasterImpl> midiMaster;
  // The windows of the open in-place edits.
  CWxDeviceListDialog* editedList = nullptr;
  CWxMonCtrlGroups* editedPage = nullptr;
  CWxMonCtrlGulmo* editedRemotes = nullptr;
  CWxFlashProg* transferring = nullptr;
};

TEST_F(DialogEscapeWx, EscapeClosesEveryDialogAsItsCancelDoesAndAnInPlaceEditFirst) {
  for (const SEscapeRow& row : Rows()) {
    SCOPED_TRACE(row.dialog);
    editedList = nullptr;
    editedPage = nullptr;
    editedRemotes = nullptr;
    transferring = nullptr;
    const SEscapeOutcome outcome = PressEscapeIn(row);
    ASSERT_TRUE(outcome.opened);
    if (row.prepare) {
      EXPECT_TRUE(outcome.firstEscapeTaken) << "the first Escape went past the edit or the transfer";
      EXPECT_TRUE(outcome.firstEscapeDone) << "the first Escape did not cancel the edit or ask";
      EXPECT_TRUE(outcome.stayedAfterFirst) << "the first Escape closed the dialog";
    }
    if (!row.prepare || outcome.stayedAfterFirst)
      EXPECT_TRUE(outcome.closedByEscape) << "Escape left the dialog open";
    // The toolkit's warnings and criticals, whatever their domain ("Gtk-WARNING **: ...").
    for (const char* complaint : {"-WARNING **", "-CRITICAL **"})
      EXPECT_EQ(outcome.complaints.find(complaint), std::string::npos) << outcome.complaints;
  }
}

}  // namespace
