// The monitor-profile sheet as the user sees it: the groups page of a studio's profile with two
// monitors, their sets and the talkback input; a monitor renamed in the tree with a character the
// tree does not take; the five tabs of a desk controller's profile; a desk controller's profile
// with a monitor, on which the toolkit has nothing to complain about, also under a window manager
// whose frame around the sheet changes once the sheet is up, while tabs come and pages are rebuilt
// (tests/support/WindowManager.h); every in-place rename of the sheet typed on the display's
// keyboard (or its text cleared) and ended with Return, a click on another row, Escape, or another
// row's Rename, Remove or Add chosen from that row's menu with the mouse, started by the program and
// chosen with the mouse from the sheet's menus in a sheet opened from a menu; the group tree's menu
// opened with the right button and its add, remove and move chosen on the keyboard; the column
// tree's label edit when items go, and one asked for while another is open; a fold-down rename
// after work on another tab; a value typed for the selected set whose edit ends after the
// selection moved on, or with Escape, which leaves the sheet open; renames and values left open in a sheet
// run modally and closed by its close button, or by a window manager (openbox) on Alt+F4; keys typed in a
// tree, which open no search box; a tree's rename from its menu whose field loses the keyboard and gets it
// back before the loop runs. Pictures go to screens/profile-groups.png, screens/profile-sheet-selva.png,
// screens/profile-sheet-desk.png, screens/profile-rename-<case>.png, screens/profile-menu-rename-<case>.png,
// screens/profile-groups-menu-<case>.png, screens/profile-fold-down-rename-after-<case>.png,
// screens/profile-typed-<case>.png, screens/profile-closed-renaming-<case>.png,
// screens/profile-tree-typing-<case>.png, screens/profile-focus-round-trip-rename-<case>.png and
// screens/profile-wm-<case>.png; on a screen scaled twice the sheet fits it
// (screens/profile-scaled-twice.png).

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "EditorTestSupport.h"
#include "RemotePagesSupport.h"
#include "app/dialogs/wx/WxPageControls.h"
#include "app/dialogs/wx/WxReportList.h"
#include "app/profile_editor/wx/WxBassMngtPreset.h"
#include "app/profile_editor/wx/WxColumnTree.h"
#include "app/profile_editor/wx/WxMonCtrlConf.h"
#include "app/profile_editor/wx/WxMonCtrlFoldDown.h"
#include "app/profile_editor/wx/WxMonCtrlGroupFormats.h"
#include "app/profile_editor/wx/WxMonCtrlGroups.h"
#include "app/profile_editor/wx/WxMonCtrlGulmo.h"
#include "app/profile_editor/wx/WxPageTree.h"
#include "app/shell/wx/ToolkitFunction.h"
#include "support/WxDialogs.h"
#include "tests/support/WindowManager.h"
#include "tests/support/WxAltF4.h"
#include "tests/support/XKeys.h"

using namespace editor_test;

namespace {

using kvtest::RunUntil;

// The children of an item and an item's text (of column 0), for each of the sheet's trees.
std::vector<TreeItem> ChildrenOf(IColumnTree& tree, TreeItem under) {
  std::vector<TreeItem> children;
  for (TreeItem c = tree.GetChildItem(under); c; c = tree.GetNextSiblingItem(c)) children.push_back(c);
  return children;
}
std::vector<TreeItem> ChildrenOf(IPageTree& tree, TreeItem under) {
  return tree.GetChildren(under);
}
std::vector<TreeItem> ChildrenOf(ITreeCtrl& tree, TreeItem under) {
  return tree.GetChildren(under);
}
std::string TextOf(IColumnTree& tree, TreeItem item) {
  return tree.GetItemText(item, 0);
}
std::string TextOf(IPageTree& tree, TreeItem item) {
  return tree.GetItemText(item, 0);
}
std::string TextOf(ITreeCtrl& tree, TreeItem item) {
  return tree.GetItemText(item);
}

// The texts of a tree's items, depth first, indented by their level.
template <class Tree>
void TreeTexts(Tree& tree, TreeItem under, const std::string& indent, std::vector<std::string>* out) {
  for (TreeItem c : ChildrenOf(tree, under)) {
    out->push_back(indent + TextOf(tree, c));
    TreeTexts(tree, c, indent + "  ", out);
  }
}

// The first item of that text, depth first; 0 when none.
template <class Tree>
TreeItem ItemOfText(Tree& tree, const std::string& text, TreeItem under = 0) {
  for (TreeItem c : ChildrenOf(tree, under)) {
    if (TextOf(tree, c) == text) return c;
    if (const TreeItem below = ItemOfText(tree, text, c)) return below;
  }
  return 0;
}

// The item at a path of labels ("Control Room/Sources/Player"); 0 when there is none.
TreeItem ItemAt(IColumnTree& tree, const std::string& path) {
  TreeItem item = 0;
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t to = std::min(path.find('/', from), path.size());
    const std::string label = path.substr(from, to - from);
    TreeItem c = tree.GetChildItem(item);
    while (c && tree.GetItemText(c, 0) != label) c = tree.GetNextSiblingItem(c);
    if (!c) return 0;
    item = c;
    from = to + 1;
  }
  return item;
}

class SheetWx : public EditorFixture {
 protected:
  // A studio: the converter rack as profile unit, a control room and a booth monitor with their
  // speaker sets, two sources and a fold-down matrix.
  void MakeStudio() {
    Unit(L"VR0193", L"Varro", US_READY, 1, L"Main rack");
    Unit(L"BR0221", L"Brana", US_IDENTITY, 2, L"Booth rack");
    ASSERT_EQ(profile->SetProfileUnit(L"VR0193", false, -1), S_OK);
    const int room = profile->AddGroup(L"Control Room", GT_OUTPUTS, 0, 0, 32, -1, false);
    const int booth = profile->AddGroup(L"Booth", GT_OUTPUTS, 0, 0, 32, -1, false);
    const int roomSources = profile->AddGroup(L"Sources", GT_SOURCES, 0, 0, 16, 0, false);
    profile->AddGroup(L"Meters", GT_METERS, 0, 0, 40, 0, false);
    const int roomFold = profile->AddGroup(L"Fold down", GT_FOLD_DOWN, 0, 0, 16, 0, false);
    const int boothSources = profile->AddGroup(L"Sources", GT_SOURCES, 0, 0, 48, 1, false);
    profile->AddGroup(L"Meters", GT_METERS, 0, 0, 40, 1, false);
    const int daw = profile->AddGroup(L"DAW 1-6", GT_INPUT_SET, 0x50, 0, 0, -1, false);
    const int player = profile->AddGroup(L"Player", GT_INPUT_SET, 0x20, 0, 0, -1, false);
    const int mains = profile->AddGroup(L"Mains 5.1", GT_OUTPUT_SET, 0x50, 0, 0, -1, false);
    const int near = profile->AddGroup(L"Nearfield", GT_OUTPUT_SET, 0x20, 0, 0, -1, false);
    const int cue = profile->AddGroup(L"Cue speakers", GT_OUTPUT_SET, 0x20, 0, 0, -1, false);
    const int matrix = profile->AddGroup(L"5.1 to Stereo", GT_MATRIX, 0x50, 0x20, 0, -1, false);
    AddRef(roomSources, daw);
    AddRef(roomSources, player);
    AddRef(room, mains);
    AddRef(room, near);
    if (matrix > 0) AddRef(roomFold, matrix);
    AddRef(boothSources, player);
    AddRef(boothSources, room);
    AddRef(booth, cue);
    Write(MP_EUCON_MODE, 0, 1);
    Write(MP_EUCON_MODE, 1, 2);
    Write(MP_MONITOR_MODE, 0, 1);
  }
  // A router as the profile unit, whose first six output channels are labelled "Main 1" to "Main 6".
  void MakeRouter() {
    router = std::make_unique<ChannelUnit>(L"MS0301", L"Mesko");
    router->limits[0x180008] = {0, 1, {L"Analog", L"AES"}};
    router->Set(0x180008, 0, 0);
    for (u32 c = 0; c < 8; ++c) {
      router->Set(0x180020, c, 0);
      router->Set(0x180030, c, 0, c < 6 ? std::wstring(L"Main ") + std::to_wstring(c + 1) : L"");
      router->Set(0x180010, c, 0);
    }
    SDevInfo* dev = inv.Discover(L"MS0301", L"Mesko", 2);
    dev->name = L"Router";
    inv.Connect(dev, router.get());
    ASSERT_EQ(profile->SetProfileUnit(L"MS0301", false, -1), S_OK);
  }
  // The set's channels are the router's first six outputs.
  void OnRouterOutputs(int set) {
    for (u32 r = 0; r < 6; ++r) {
      SElement e;
      e.kind = EK_CHANNEL;
      e.ref = r + 1;
      e.unit = 2;
      profile->SetElement(static_cast<unsigned>(set), r, &e, false);
    }
  }
  ~SheetWx() override {
    // The profile holds the units of the fixtures: it goes before them.
    sheet.reset();
    profile.reset();
  }
  // The sheet shown and drawn.
  CWxMonCtrlConf* Open(CMonCtrlConf::PageMaker pages = {}) {
    sheet = std::make_unique<CMonCtrlConf>(profile.get(), profile.get(), Env(), std::move(pages));
    auto* dialog = new CWxMonCtrlConf(nullptr, *sheet);
    dialog->Show();
    EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
    return dialog;
  }
  // The sheet's page of that window class, shown and drawn.
  template <class Window>
  Window* ShowTab(CWxMonCtrlConf* dialog) {
    wxNotebook* tabs = dialog->Notebook();
    for (std::size_t p = 0; p < tabs->GetPageCount(); ++p)
      if (auto* page = dynamic_cast<Window*>(tabs->GetPage(p))) {
        tabs->SetSelection(p);
        wxdialogs::WaitForDrawing(dialog, {page});
        return page;
      }
    ADD_FAILURE() << "the sheet has no such page";
    return nullptr;
  }

  static CWxMonCtrlGroups* GroupsWindowOf(CWxMonCtrlConf* dialog) {
    return dynamic_cast<CWxMonCtrlGroups*>(dialog->Notebook()->GetPage(0));
  }
  static void ExpandAll(IColumnTree& tree, TreeItem under = 0) {
    for (TreeItem c = tree.GetChildItem(under); c; c = tree.GetNextSiblingItem(c)) {
      tree.Expand(c);
      ExpandAll(tree, c);
    }
  }
  // The window goes before the sheet it shows: the loop runs until it is deleted.
  static void Close(wxWindow* dialog) {
    dialog->Destroy();
    EXPECT_TRUE(RunUntil([dialog] { return !wxTopLevelWindows.Find(dialog); })) << "the window stayed";
  }

  // The sheet run as the program runs it: modally, its window deleted as soon as its loop has
  // ended. `work` runs in that loop once the window is shown and drawn, and ends by closing the
  // window as its close button does (the toolkit is asked to close it, as a window manager asks
  // it); a window still open a while after `work` fails the test. With `keptByAltF4`, the display
  // has a window manager instead, which closes the window on Alt+F4 with the keyboard where `work`
  // left it, and what `work` typed must be kept by the time the window is hidden (WxAltF4.h).
  void RunSheetModally(const std::function<void(CWxMonCtrlConf*)>& work,
                       const std::function<bool()>& keptByAltF4 = nullptr) {
    std::optional<kvtest::CWindowManager> manager;
    if (keptByAltF4) {
      manager.emplace();
      ASSERT_TRUE(manager->Runs()) << "openbox does not run (scripts/deps installs it)";
    }
    sheet = std::make_unique<CMonCtrlConf>(profile.get(), profile.get(), Env());
    CWxMonCtrlConf dialog(nullptr, *sheet);
    if (keptByAltF4) {
      wxdialogs::RunAndCloseWithAltF4([&dialog] { dialog.ShowModal(); },
                                      [&dialog, &work](wxDialog*) { work(&dialog); }, keptByAltF4);
      return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
    bool worked = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (worked) {
        ADD_FAILURE() << "the close button left the window open";
        dialog.EndModal(wxID_CANCEL);
        return;
      }
      if (!dialog.IsModal() || !dialog.IsShownOnScreen()) {
        if (std::chrono::steady_clock::now() > end) FAIL() << "the sheet did not come up";
        timer.StartOnce(50);
        return;
      }
      EXPECT_TRUE(wxdialogs::WaitForDrawing(&dialog, {&dialog}));
      work(&dialog);
      worked = true;
      using CloseRequest = void (*)(void*);
      static const auto close = ToolkitFunction<CloseRequest>("gtk_window_close");
      ASSERT_NE(close, nullptr);
      close(dialog.GetHandle());
      timer.StartOnce(kvtest::kHangGuardMs);
    });
    timer.StartOnce(50);
    dialog.ShowModal();
    timer.Stop();
    EXPECT_TRUE(worked);
  }

  std::unique_ptr<ChannelUnit> router;
  std::unique_ptr<RemoteUnit> remote;
  std::vector<std::unique_ptr<RemoteUnit>> otherRemotes;
};

TEST_F(SheetWx, PictureOfTheGroupsPage) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  MakeStudio();
  CWxMonCtrlConf* dialog = Open();
  EXPECT_EQ(dialog->GetTitle(), "Monitor Profile Configuration");
  ASSERT_EQ(dialog->Notebook()->GetPageCount(), 4u);
  EXPECT_EQ(dialog->Notebook()->GetPageText(0), "Groups");
  CWxMonCtrlGroups* page = GroupsWindowOf(dialog);
  ASSERT_NE(page, nullptr);
  IColumnTree& tree = *page->GetTree();
  ExpandAll(tree);
  const TreeItem room = tree.GetNextSiblingItem(tree.GetChildItem(0));
  ASSERT_NE(room, 0u);
  EXPECT_EQ(tree.GetItemText(room, 0), "Control Room");
  EXPECT_EQ(tree.GetItemText(room, 2), "Control Room");
  tree.SelectItem(room);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  EXPECT_TRUE(wxdialogs::Capture(dialog, "profile-groups"));
  Close(dialog);
}

// On a desktop scaled to twice its size (a 1600 x 1200 screen that holds 800 x 600), the sheet comes
// up within the screen, its tabs and page within the window.
TEST_F(SheetWx, OnAScreenScaledTwiceTheSheetFitsTheScreen) {
  setenv("GDK_SCALE", "2", 1);  // a process of its own: read as the toolkit starts
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  const wxRect screen = wxDisplay(0u).GetClientArea();
  ASSERT_EQ(screen.GetSize(), wxSize(800, 600)) << "the toolkit did not take the scale";
  MakeStudio();
  CWxMonCtrlConf* dialog = Open();
  EXPECT_TRUE(screen.Contains(dialog->GetScreenRect()))
      << "the sheet is " << dialog->GetSize().x << "x" << dialog->GetSize().y << " on a screen of "
      << screen.width << "x" << screen.height;
  const wxRect client(dialog->ClientToScreen(wxPoint(0, 0)), dialog->GetClientSize());
  EXPECT_TRUE(client.Contains(dialog->Notebook()->GetScreenRect()));
  EXPECT_TRUE(client.Contains(dialog->Notebook()->GetCurrentPage()->GetScreenRect()));
  EXPECT_TRUE(wxdialogs::Capture(dialog, "profile-scaled-twice"));
  Close(dialog);
}

TEST_F(SheetWx, AMonitorIsRenamedInTheTree) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  MakeStudio();
  CWxMonCtrlConf* dialog = Open();
  CWxMonCtrlGroups* page = GroupsWindowOf(dialog);
  ASSERT_NE(page, nullptr);
  IColumnTree& tree = *page->GetTree();
  const TreeItem booth = tree.GetNextSiblingItem(tree.GetNextSiblingItem(tree.GetChildItem(0)));
  ASSERT_EQ(tree.GetItemText(booth, 0), "Booth");
  tree.EditLabel(booth);
  wxTextCtrl* editor = page->TreeWindow()->LabelEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetValue(), "Booth");
  editor->ChangeValue("Vocal booth");
  auto type = [editor](int key, wxChar character) {
    wxKeyEvent event(wxEVT_CHAR);
    event.m_keyCode = key;
    event.m_uniChar = character;
    event.SetEventObject(editor);
    editor->GetEventHandler()->ProcessEvent(event);
  };
  editor->SetInsertionPointEnd();
  type(WXK_NONE, 0xE9);  // dropped: the tree takes 7-bit text only
  type(WXK_RETURN, WXK_RETURN);
  EXPECT_EQ(page->TreeWindow()->LabelEditor(), nullptr);
  ASSERT_NE(GroupNamed(L"Vocal booth", GT_OUTPUTS), nullptr);
  EXPECT_EQ(tree.GetItemText(booth, 0), "Vocal booth");
  Close(dialog);
}

TEST_F(SheetWx, PictureOfADeskControllersFiveTabs) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  Unit(L"SV0412", L"Selva", US_READY, 1, L"Desk");
  ASSERT_EQ(profile->SetProfileUnit(L"SV0412", false, -1), S_OK);
  profile->AddGroup(L"Control Room", GT_OUTPUTS, 0, 0, 32, -1, false);
  profile->AddGroup(L"Sources", GT_SOURCES, 0, 0, 16, 0, false);
  std::vector<std::string> log;
  CWxMonCtrlConf* dialog = Open([&](CMonCtrlConf& s) {
    SMonCtrlPages pages;
    pages.fixed.push_back(std::make_unique<CMonCtrlGroups>(&s, s.Groups(), s.ProfileManager(), s.Env()));
    for (const char* title : {"Fold down", "Group formats", "Gulmo"})
      pages.fixed.push_back(std::make_unique<RecordingPage>(title, &log));
    pages.selva = std::make_unique<RecordingPage>("Selva", &log);
    return pages;
  });
  ASSERT_EQ(dialog->Notebook()->GetPageCount(), 5u);
  EXPECT_EQ(dialog->Notebook()->GetPageText(4), "Selva");
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  EXPECT_TRUE(wxdialogs::Capture(dialog, "profile-sheet-selva"));
  Close(dialog);
}

TEST_F(SheetWx, PictureOfA51SetInFilterView) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  MakeRouter();
  const int room = profile->AddGroup(L"Control Room", GT_OUTPUTS, 0, 0, 32, -1, false);
  profile->AddGroup(L"Sources", GT_SOURCES, 0, 0, 16, 0, false);
  const int mains = profile->AddGroup(L"Mains 5.1", GT_OUTPUT_SET, 0x50, 0, 0, -1, false);
  AddRef(room, mains);
  OnRouterOutputs(mains);
  sheet = std::make_unique<CMonCtrlConf>(profile.get(), profile.get(), Env());
  auto* dialog = new CWxMonCtrlConf(nullptr, *sheet);
  dialog->SetClientSize(dialog->FromDIP(wxSize(1180, 380)));
  dialog->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  CWxMonCtrlGroups* page = GroupsWindowOf(dialog);
  ASSERT_NE(page, nullptr);
  // The preset sets up the filters and the sub mix of the whole set.
  CWxBassMngtPreset preset(nullptr, profile.get(), mains);
  preset.Rules().Apply(nullptr);
  IColumnTree& tree = *page->GetTree();
  ExpandAll(tree);
  const TreeItem set = ItemOfText(tree, "Mains 5.1");
  ASSERT_NE(set, 0u);
  tree.SelectItem(set);
  IReportList& list = *page->GetChannelList();
  ASSERT_EQ(list.GetColumnCount(), 11);
  ASSERT_EQ(list.GetItemCount(), 6);
  EXPECT_EQ(list.GetItemText(0, 5), "80");
  // The first four columns fill the list's width and the filter columns lie right of them; for
  // the picture every column is narrowed to show them all.
  const int widths[] = {82, 92, 56, 64, 110, 50, 72, 100, 50, 72, 100};
  for (int c = 0; c < 11; ++c) list.SetColumnWidth(c, widths[c]);
  auto* listWindow = dynamic_cast<CWxReportList*>(page->FindWindow(IDC_GROUPS_CHANNELS));
  ASSERT_NE(listWindow, nullptr);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {listWindow->RowsWindow()}));
  EXPECT_TRUE(wxdialogs::Capture(dialog, "profile-channels"));
  Close(dialog);
}

// Clicks a check box or button as the toolkit reports a click: the control's own event.
void Click(wxWindow* control) {
  ASSERT_NE(control, nullptr);
  auto* box = dynamic_cast<wxCheckBox*>(control);
  if (box) box->SetValue(!box->GetValue());
  wxCommandEvent event(box ? wxEVT_CHECKBOX : wxEVT_BUTTON, control->GetId());
  if (box) event.SetInt(box->GetValue() ? 1 : 0);
  event.SetEventObject(control);
  control->ProcessWindowEvent(event);
}

// Chooses the entry that starts with `text` in a choice control, as the toolkit reports it.
void Choose(wxWindow* control, const wxString& text) {
  auto* choice = dynamic_cast<wxChoice*>(control);
  ASSERT_NE(choice, nullptr);
  int entry = wxNOT_FOUND;
  for (unsigned i = 0; i < choice->GetCount() && entry == wxNOT_FOUND; ++i)
    if (choice->GetString(i).StartsWith(text)) entry = static_cast<int>(i);
  ASSERT_NE(entry, wxNOT_FOUND) << text;
  choice->SetSelection(entry);
  wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
  event.SetInt(entry);
  event.SetEventObject(choice);
  choice->ProcessWindowEvent(event);
}

// A desk controller's profile with a monitor, as the user works on it: the desk chosen as the
// profile unit in the open sheet, the sheet opened again, the monitor switched on, the desk
// unticked and ticked again in the Device List (opened from the sheet), and the desk's tab shown.
// While the sheet makes, lays out and draws its pages the toolkit has nothing to complain about:
// no page lays out its lists at a size it does not have in the sheet.
TEST_F(SheetWx, ADesksProfileWithAMonitorGivesTheToolkitNothingToComplainAbout) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  SDevInfo* desk = Unit(L"SV0412", L"Selva", US_READY, 1, L"Desk");
  FakeUnit* deskUnit = units.back().get();
  const int room = profile->AddGroup(L"Control Room", GT_OUTPUTS, 0, 0, 32, -1, false);
  profile->AddGroup(L"Sources", GT_SOURCES, 0, 0, 16, 0, false);
  const int near = profile->AddGroup(L"Nearfield", GT_OUTPUT_SET, 0x20, 0, 0, -1, false);
  AddRef(room, near);
  ASSERT_FALSE(profile->IsMonitorActive(0));

  CWxMonCtrlConf* dialog = nullptr;
  auto open = [&] {
    SMonCtrlEnv env = Env();
    // The Device List: the desk is unticked (its unit closes) and ticked again.
    env.openDeviceList = [this, desk, deskUnit] {
      inv.Disconnect(desk);
      inv.Connect(desk, deskUnit, US_READY);
      inv.Report(desk, US_READY);
    };
    sheet = std::make_unique<CMonCtrlConf>(profile.get(), profile.get(), std::move(env));
    dialog = new CWxMonCtrlConf(nullptr, *sheet);
    dialog->Show();
  };
  auto control = [&dialog](int id) { return GroupsWindowOf(dialog)->FindWindow(id); };
  struct SStep {
    const char* what;
    std::function<void()> act;
  };
  const SStep steps[] = {
      {"the sheet opens on a profile without unit", open},
      {"the desk is chosen as the profile unit", [&] { Choose(control(IDC_GROUPS_UNIT), "Desk"); }},
      {"the sheet opens on the desk's profile",
       [&] {
         Close(dialog);
         open();
       }},
      {"Enable monitor is ticked", [&] { Click(control(IDC_GROUPS_ENABLE_MONITOR)); }},
      {"the desk is ticked in the Device List", [&] { Click(control(IDC_GROUPS_DEVICE_LIST)); }},
      {"the desk's tab is shown",
       [&] {
         ASSERT_EQ(dialog->Notebook()->GetPageCount(), 5u);
         dialog->Notebook()->SetSelection(4);
       }},
  };
  for (const SStep& step : steps) {
    SCOPED_TRACE(step.what);
    testing::internal::CaptureStderr();
    step.act();
    const bool drawn = dialog && wxdialogs::WaitForDrawing(dialog, {dialog});
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(wxdialogs::ToolkitComplaints(printed), "");
  }
  EXPECT_EQ(profile->GetProfileUnitName(), L"SV0412");
  EXPECT_TRUE(profile->IsMonitorActive(0));
  EXPECT_EQ(dialog->Notebook()->GetPageText(dialog->Notebook()->GetSelection()), "Selva");
  EXPECT_TRUE(wxdialogs::Capture(dialog, "profile-sheet-desk"));
  Close(dialog);
}

// Under a window manager, whose frame around the sheet changes once the sheet is up (as it does
// when the manager tells the frame's size late, after a first start), the sheet's tabs come and go
// and its pages are rebuilt: on a new profile the desk chosen as the profile unit (its tab comes),
// Enable monitor ticked and a monitor added from the group tree's menu; on the desk's profile
// opened again, a monitor added. The sheet lays out and draws every step without a word of the
// toolkit, and every tab gets the notebook's page size. The window's layout after the frame's
// change left a request for a new size standing on the notebook, with nothing to answer it, and
// no later change inside the notebook reached the window: the desk's tab without a place in the tab
// bar (the toolkit's warning at each drawing), the group tree drawn at its old layout, until the
// window was resized. Pictures go to screens/profile-wm-<case>.png.
TEST_F(SheetWx, UnderAWindowManagerTheSheetLaysOutEveryChangeOfItsPages) {
  kvtest::CWindowManager manager;
  ASSERT_TRUE(manager.Runs()) << manager.Failure();
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  Unit(L"SV0412", L"Selva", US_READY, 1, L"Desk");
  CWxMonCtrlConf* dialog = nullptr;
  auto control = [&dialog](int id) { return GroupsWindowOf(dialog)->FindWindow(id); };
  auto open = [&] {
    sheet = std::make_unique<CMonCtrlConf>(profile.get(), profile.get(), Env());
    dialog = new CWxMonCtrlConf(nullptr, *sheet);
    dialog->Show();
  };
  auto frameChanges = [&] {
    ASSERT_TRUE(kvtest::CWindowManager::GrowFrame(wxdialogs::TopLevelXWindow(dialog), 8));
  };
  auto addMonitor = [&] { sheet->FindPage<CMonCtrlGroups>()->RunGroupCommand(0, ID_GROUP_ADD_MONITOR); };
  struct SStep {
    const char* what;
    std::function<void()> act;
  };
  struct SCase {
    const char* name;
    std::vector<SStep> steps;
  };
  const SCase cases[] = {
      {"new-profile",
       {{"the sheet opens on a new profile", open},
        {"the manager's frame changes", frameChanges},
        {"the desk is chosen as the profile unit", [&] { Choose(control(IDC_GROUPS_UNIT), "Desk"); }},
        {"Enable monitor is ticked", [&] { Click(control(IDC_GROUPS_ENABLE_MONITOR)); }},
        {"a monitor is added", addMonitor}}},
      {"desk-profile",
       {{"the sheet opens on the desk's profile", open},
        {"the manager's frame changes", frameChanges},
        {"a monitor is added", addMonitor}}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const SStep& step : c.steps) {
      SCOPED_TRACE(step.what);
      testing::internal::CaptureStderr();
      step.act();
      const bool drawn = dialog && wxdialogs::WaitForDrawing(dialog, {dialog});
      const std::string printed = testing::internal::GetCapturedStderr();
      ASSERT_TRUE(drawn);
      EXPECT_EQ(printed, "");
      wxNotebook* tabs = dialog->Notebook();
      auto sizeOf = [tabs](std::size_t p) {
        const wxSize size = tabs->GetPage(p)->GetSize();
        return std::to_string(size.x) + "x" + std::to_string(size.y);
      };
      for (std::size_t p = 1; p < tabs->GetPageCount(); ++p)
        EXPECT_EQ(sizeOf(p), sizeOf(0)) << tabs->GetPageText(p);
    }
    EXPECT_EQ(dialog->Notebook()->GetPageCount(), 5u);
    EXPECT_EQ(profile->GetProfileUnitName(), L"SV0412");
    EXPECT_TRUE(wxdialogs::Capture(dialog, std::string("profile-wm-") + c.name));
    Close(dialog);
    dialog = nullptr;
  }
}

TEST_F(SheetWx, PictureOfTheBassManagementPreset) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  const int set = profile->AddGroup(L"Mains 5.1", GT_OUTPUT_SET, 0x50, 0, 0, -1, false);
  auto* dialog = new CWxBassMngtPreset(nullptr, profile.get(), set);
  dialog->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  EXPECT_EQ(dialog->GetTitle(), "Bass Management Preset");
  EXPECT_EQ(dialog->GetText(IDC_BM_LFE_LP_FREQUENCY), "120");
  EXPECT_TRUE(dialog->GetCheck(IDC_BM_LFE_GAIN));
  EXPECT_TRUE(wxdialogs::Capture(dialog, "bm-preset"));
  Close(dialog);
}

// ---- in-place renames on the keyboard and with the mouse ----------------------------------------

// What is renamed: an item of one of the sheet's trees, a row of one of its lists.
enum class ERenamed { Monitor, SourceSet, OutputSet, FoldDown, Format, Remote, ChannelLabel };
// How the edit ends; or that it is left open, and the sheet then closed by its close button
// (LeftOpen) or by a window manager on Alt+F4 (AltF4); or, with the field still open, by the menu of
// another row opened with the right button, and that row's Rename, its Remove or an Add chosen
// from it with the mouse (AnotherRowsRename, AnotherRowsRemove, AnotherRowsAdd).
enum class EEnd {
  Return,
  ClickOnAnotherRow,
  Escape,
  LeftOpen,
  AltF4,
  AnotherRowsRename,
  AnotherRowsRemove,
  AnotherRowsAdd
};

bool ByAnotherRowsMenu(EEnd end) {
  return end == EEnd::AnotherRowsRename || end == EEnd::AnotherRowsRemove || end == EEnd::AnotherRowsAdd;
}

struct SRenameCase {
  ERenamed renamed;
  EEnd end;
  std::string from, to;  // the text before and the typed one; none: the old text cleared
};

std::string CaseName(const testing::TestParamInfo<SRenameCase>& info) {
  static const char* const kRenamed[] = {"Monitor", "SourceSet", "OutputSet",   "FoldDown",
                                         "Format",  "Remote",    "ChannelLabel"};
  static const char* const kEnds[] = {"Return",
                                      "ClickOnAnotherRow",
                                      "Escape",
                                      "LeftOpen",
                                      "AltF4",
                                      "AnotherRowsRename",
                                      "AnotherRowsRemove",
                                      "AnotherRowsAdd"};
  return std::string(kRenamed[static_cast<int>(info.param.renamed)]) + "_" +
         (info.param.to.empty() ? "Emptied" : "") + kEnds[static_cast<int>(info.param.end)];
}

std::vector<SRenameCase> RenameCases() {
  const struct {
    ERenamed renamed;
    const char *from, *to;
  } renames[] = {
      {ERenamed::Monitor, "Booth", "Vocal booth"},
      // The second of two sets of a monitor's part; the source set is a source of both monitors.
      {ERenamed::SourceSet, "Player", "Mix B"},
      {ERenamed::OutputSet, "Nearfield", "Mix B"},
      {ERenamed::FoldDown, "5.1 to Stereo", "Down mix"},
      {ERenamed::Format, "Room 5.1", "Room B"},
      {ERenamed::Remote, "Producer desk", "Engineer desk"},
      {ERenamed::ChannelLabel, "Main 1", "Left main"},
  };
  std::vector<SRenameCase> cases;
  for (const auto& r : renames) {
    for (EEnd end : {EEnd::Return, EEnd::ClickOnAnotherRow, EEnd::Escape})
      cases.push_back({r.renamed, end, r.from, r.to});
    // Another row's menu used while the field is open; a channel row offers no add.
    for (EEnd end : {EEnd::AnotherRowsRename, EEnd::AnotherRowsRemove, EEnd::AnotherRowsAdd})
      if (r.renamed != ERenamed::ChannelLabel || end != EEnd::AnotherRowsAdd)
        cases.push_back({r.renamed, end, r.from, r.to});
    // The old name cleared and Return: a name is kept (a channel's label may be cleared).
    if (r.renamed != ERenamed::ChannelLabel) cases.push_back({r.renamed, EEnd::Return, r.from, ""});
  }
  return cases;
}

wxPoint ScreenCentre(wxWindow* window, const wxRect& rect) {
  return window->ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
}

// The screen centre of an item's first cell in a tree on the toolkit's data view.
wxPoint RowCentre(wxDataViewCtrl* view, TreeItem item) {
  const wxDataViewItem at(reinterpret_cast<void*>(item));
  view->EnsureVisible(at);
  return ScreenCentre(view->GetMainWindow(), view->GetItemRect(at, view->GetColumn(0)));
}
wxPoint RowCentre(CWxReportList* list, int row, int column = 0) {
  wxRect rect;
  list->GetSubItemRect(row, column, rect, wxLIST_RECT_BOUNDS);
  return ScreenCentre(list, rect);
}
wxPoint RowCentre(CWxTreeCtrl* tree, TreeItem item) {
  wxRect rect;
  tree->Tree()->GetBoundingRect(wxTreeItemId(reinterpret_cast<void*>(item)), rect, true);
  return ScreenCentre(tree->Tree(), rect);
}

// A screen point of a tree's empty place below its rows, in a tree whose rows leave room there.
wxPoint BelowTheRows(wxDataViewCtrl* view) {
  wxWindow* rows = view->GetMainWindow();
  const wxSize size = rows->GetClientSize();
  return rows->ClientToScreen(wxPoint(size.x / 2, size.y - 6));
}

// The screen centre of a grid's cell.
wxPoint CellCentre(wxGrid* grid, int row, int column) {
  const wxRect cell = grid->CellToRect(row, column);
  wxPoint at;
  grid->CalcScrolledPosition(cell.x, cell.y, &at.x, &at.y);
  return ScreenCentre(grid->GetGridWindow(), wxRect(at, cell.GetSize()));
}

// The screen centre of a notebook's tab, from the points the notebook's hit test gives it; none
// when no point does.
std::optional<wxPoint> TabCentre(wxNotebook* tabs, int page) {
  wxPoint sum;
  int hits = 0;
  const wxSize size = tabs->GetSize();
  for (int y = 0; y < std::min(size.y, 80); y += 2)
    for (int x = 0; x < size.x; x += 2)
      if (tabs->HitTest(wxPoint(x, y)) == page) {
        sum += wxPoint(x, y);
        ++hits;
      }
  if (hits == 0) return std::nullopt;
  return tabs->ClientToScreen(wxPoint(sum.x / hits, sum.y / hits));
}

// The menu that is open, as the toolkit tells the windows it is shown for, and where its entries
// lie on the screen: an entry is chosen with the mouse as the user does it. A popup menu holds the
// program in a loop of its own until it closes, so the choice is made from a timer of that loop,
// which looks for the laid-out entry.
class COpenMenu {
 public:
  // Listens to the window and every window in it.
  explicit COpenMenu(wxWindow* top) {
    Listen(top);
    m_look.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
  }
  // The entry of that text is clicked once a menu is open and has laid it out; a menu without it
  // is closed with Escape.
  void ChooseWhenOpen(const wxString& entry) {
    ChooseWhenOpen(std::vector<std::string>{entry.utf8_string()});
  }
  // The entries one after the other: a submenu's title, then an entry of the submenu once it shows.
  void ChooseWhenOpen(const std::vector<std::string>& entries) {
    m_path = entries;
    m_step = 0;
    m_outcome = m_path.empty() ? EOutcome::NotInTheMenu : EOutcome::Waiting;
    if (!m_path.empty()) m_look.Start(10);
  }
  enum class EOutcome { Waiting, Chosen, NotInTheMenu };
  EOutcome Outcome() const { return m_outcome; }
  ~COpenMenu() {
    m_look.Stop();
    for (const wxWeakRef<wxWindow>& window : m_windows)
      if (window) {
        window->Unbind(wxEVT_MENU_OPEN, &COpenMenu::OnOpen, this);
        window->Unbind(wxEVT_MENU_CLOSE, &COpenMenu::OnClose, this);
      }
  }

 private:
  void Listen(wxWindow* window) {
    window->Bind(wxEVT_MENU_OPEN, &COpenMenu::OnOpen, this);
    window->Bind(wxEVT_MENU_CLOSE, &COpenMenu::OnClose, this);
    m_windows.emplace_back(window);
    for (wxWindow* child : window->GetChildren()) Listen(child);
  }
  // The screen centre of the open menu's entry of that text once the toolkit has laid it out.
  std::optional<wxPoint> EntryCentre(const wxString& text) const {
    using Widget = void* (*)(void*);
    using Flag = int (*)(void*);
    using Allocation = void (*)(void*, int*);
    using Origin = int (*)(void*, int*, int*);
    static const auto windowOf = ToolkitFunction<Widget>("gtk_widget_get_window");
    static const auto mapped = ToolkitFunction<Flag>("gtk_widget_get_mapped");
    static const auto allocation = ToolkitFunction<Allocation>("gtk_widget_get_allocation");
    static const auto origin = ToolkitFunction<Origin>("gdk_window_get_origin");
    if (!m_menu || !windowOf || !mapped || !allocation || !origin) return std::nullopt;
    const int id = m_menu->FindItem(text);
    wxMenuItem* entry = id == wxNOT_FOUND ? nullptr : m_menu->FindItem(id);
    void* widget = entry ? entry->GetMenuItem() : nullptr;
    if (!widget || !mapped(widget) || !windowOf(widget)) return std::nullopt;
    int box[4] = {0, 0, 0, 0};  // x, y, width, height in the menu's drawing window
    allocation(widget, box);
    int x = 0, y = 0;
    origin(windowOf(widget), &x, &y);
    if (box[2] <= 1 || box[3] <= 1) return std::nullopt;
    return wxPoint(x + box[0] + box[2] / 2, y + box[1] + box[3] / 2);
  }
  void OnOpen(wxMenuEvent& e) {
    e.Skip();
    if (e.GetMenu()) m_menu = e.GetMenu();
  }
  void Look() {
    if (m_outcome != EOutcome::Waiting || !m_menu) return;
    const wxString wanted = wxString::FromUTF8(m_path[m_step]);
    if (m_menu->FindItem(wanted) == wxNOT_FOUND) {
      m_outcome = EOutcome::NotInTheMenu;
      m_look.Stop();
      // Each open submenu and the menu close.
      for (std::size_t n = 0; n <= m_step; ++n) xkeys::Press("Escape");
      return;
    }
    const std::optional<wxPoint> at = EntryCentre(wanted);
    if (!at) return;
    if (m_step + 1 < m_path.size()) {
      // A submenu's title: the pointer over it selects it and the right key opens the submenu
      // (a click on it opens nothing); its entry is looked for once the submenu shows.
      if (xkeys::MovePointer(at->x, at->y) && xkeys::Press("Right")) {
        ++m_step;
        return;
      }
      m_outcome = EOutcome::NotInTheMenu;
    } else {
      m_outcome = xkeys::Click(at->x, at->y) ? EOutcome::Chosen : EOutcome::NotInTheMenu;
    }
    m_look.Stop();
  }
  void OnClose(wxMenuEvent& e) {
    e.Skip();
    if (e.GetMenu() == m_menu) m_menu = nullptr;
  }

  std::vector<wxWeakRef<wxWindow>> m_windows;
  wxMenu* m_menu = nullptr;
  wxTimer m_look;
  std::vector<std::string> m_path;
  std::size_t m_step = 0;
  EOutcome m_outcome = EOutcome::Waiting;
};

class SheetRenames : public SheetWx, public testing::WithParamInterface<SRenameCase> {
 protected:
  // The studio on the router, the control room's 5.1 set on the router's first six outputs, a
  // second fold-down matrix, a custom format and a hardware remote.
  void MakeRenameStudio() {
    MakeRouter();
    const int room = profile->AddGroup(L"Control Room", GT_OUTPUTS, 0, 0, 32, -1, false);
    profile->AddGroup(L"Booth", GT_OUTPUTS, 0, 0, 32, -1, false);
    const int roomSources = profile->AddGroup(L"Sources", GT_SOURCES, 0, 0, 16, 0, false);
    const int roomFold = profile->AddGroup(L"Fold down", GT_FOLD_DOWN, 0, 0, 16, 0, false);
    const int boothSources = profile->AddGroup(L"Sources", GT_SOURCES, 0, 0, 48, 1, false);
    const int daw = profile->AddGroup(L"DAW 1-6", GT_INPUT_SET, 0x50, 0, 0, -1, false);
    const int player = profile->AddGroup(L"Player", GT_INPUT_SET, 0x20, 0, 0, -1, false);
    const int mains = profile->AddGroup(L"Mains 5.1", GT_OUTPUT_SET, 0x50, 0, 0, -1, false);
    const int near = profile->AddGroup(L"Nearfield", GT_OUTPUT_SET, 0x20, 0, 0, -1, false);
    const int matrix = profile->AddGroup(L"5.1 to Stereo", GT_MATRIX, 0x50, 0x20, 0, -1, false);
    profile->AddGroup(L"Mono check", GT_MATRIX, 0x20, 0x20, 0, -1, false);
    AddRef(roomSources, daw);
    AddRef(roomSources, player);
    AddRef(room, mains);
    AddRef(room, near);
    AddRef(roomFold, matrix);
    AddRef(boothSources, player);
    OnRouterOutputs(mains);
    // A custom format with the stereo preset's channels.
    int formats = 0;
    const SGroupFormat* list = profile->GetFormatList(&formats);
    std::vector<int> codes;
    for (int f = 0; f < formats; ++f)
      if (list[f].id == 0x20)
        for (int j = 0; j < list[f].channelCount; ++j) codes.push_back(list[f].layout[j].code);
    ASSERT_FALSE(codes.empty());
    ASSERT_GT(profile->AddFormat(static_cast<unsigned>(codes.size()), L"Room 5.1", codes.data()),
              kFirstCustomFormat);
    ASSERT_GT(profile->AddFormat(static_cast<unsigned>(codes.size()), L"Studio 2.0", codes.data()),
              kFirstCustomFormat);
    // Two hardware remotes of the profile, and a third in the inventory that can be added.
    remote = ConnectRemote(L"R-10233", L"Producer desk", 3);
    ASSERT_EQ(profile->SetProfileUnit(L"R-10233", true, -1), S_OK);
    otherRemotes.push_back(ConnectRemote(L"R-10234", L"Tracking desk", 4));
    ASSERT_EQ(profile->SetProfileUnit(L"R-10234", true, -1), S_OK);
    otherRemotes.push_back(ConnectRemote(L"R-10235", L"Spare desk", 5));
  }
  // A remote whose name in the inventory follows its unit's name, as the program's inventory keeps
  // it: the pages read it from there when they fill their rows anew.
  class InventoriedRemote final : public RemoteUnit {
   public:
    InventoriedRemote(const std::wstring& serial, const std::wstring& name, FakeInventory& inventory,
                      SDevInfo* device)
        : RemoteUnit(serial, L"Ralda", name), m_inventory(inventory), m_device(device) {}
    tKvResult SetValue(u32 index, float value, std::wstring* text, u32 skip, bool always, u8 link, int owner,
                       bool localOnly, bool force) override {
      const tKvResult result =
          RemoteUnit::SetValue(index, value, text, skip, always, link, owner, localOnly, force);
      if (text && index == nameRow) {
        m_device->name = *text;
        m_inventory.ReportParam(m_device, index);
      }
      return result;
    }

   private:
    FakeInventory& m_inventory;
    SDevInfo* m_device;
  };
  // A ready remote in the inventory.
  std::unique_ptr<RemoteUnit> ConnectRemote(const std::wstring& serial, const std::wstring& name, int id) {
    SDevInfo* device = inv.Discover(serial, L"Ralda", id);
    auto unit = std::make_unique<InventoriedRemote>(serial, name, inv, device);
    device->name = name;
    inv.Connect(device, unit.get());
    inv.records[device].guiParams = unit.get();
    return unit;
  }

  // The texts of a tree's items, as a case reads them.
  template <class Tree>
  static std::function<std::vector<std::string>()> TextsOf(Tree& tree) {
    return [&tree] {
      std::vector<std::string> texts;
      TreeTexts(tree, 0, "", &texts);
      return texts;
    };
  }

  // What a case needs of the window it edits in: the texts it shows, how the edit starts, the
  // field while it is open, and where the edited and another row lie on the screen.
  struct SEditPlace {
    std::function<std::vector<std::string>()> texts;
    std::function<void()> start;
    std::function<wxTextCtrl*()> editor;
    std::function<wxPoint()> row, anotherRow;
    // The menu entry that starts the edit, and what the menu needs first (a list's menu is the
    // one of its selected row).
    std::string renameEntry = "Rename";
    std::function<void()> select = [] {};
    // In the groups tree: the selected item's text, empty while it lies in a closed part.
    std::function<std::string()> selected;
    // The window that draws the rows where the toolkit reports its paints; a native tree does
    // not, and the sheet's own paint stands for it.
    wxWindow* rows = nullptr;
    // The menu of another row, by the command a case chooses from it: where the right button
    // opens it, the entries clicked (a submenu's title, then its entry), and the text of the row
    // whose field the command opens, or that it removes or adds.
    struct SMenuUse {
      std::function<wxPoint()> at;
      std::vector<std::string> entries;
      std::string row;
    };
    std::map<EEnd, SMenuUse> otherMenus;
    wxWindow* sheet = nullptr;
  };

  // The menus of the groups tree's rows at those paths: another row of the renamed one's kind
  // (Rename, Remove) and the part or head whose menu adds one (Add).
  static void GroupsTreeMenus(SEditPlace& place, CWxColumnTree* tree, const std::string& another,
                              const std::string& remove, const std::string& adder, const std::string& add,
                              const std::string& added) {
    auto at = [tree](const std::string& path) {
      return [tree, path] { return RowCentre(tree->GetDataView(), ItemAt(tree->Face(), path)); };
    };
    const std::string anotherRow = another.substr(another.rfind('/') + 1);
    place.otherMenus[EEnd::AnotherRowsRename] = {at(another), {"Rename"}, anotherRow};
    place.otherMenus[EEnd::AnotherRowsRemove] = {at(another), {remove}, anotherRow};
    place.otherMenus[EEnd::AnotherRowsAdd] = {at(adder), {add}, added};
  }

  SEditPlace GroupsTreePlace(CWxMonCtrlConf* dialog, const std::string& from) {
    CWxMonCtrlGroups* window = ShowTab<CWxMonCtrlGroups>(dialog);
    if (!window) return {};
    CWxColumnTree* tree = window->TreeWindow();
    ExpandAll(tree->Face());
    SEditPlace place;
    place.texts = TextsOf(tree->Face());
    place.start = [this, tree, from] {
      // The first item of that text, as the group menu's Rename starts it.
      const TreeItem item = ItemOfText(tree->Face(), from);
      ASSERT_NE(item, 0u) << from;
      tree->Face().SelectItem(item);
      sheet->FindPage<CMonCtrlGroups>()->RunGroupCommand(item, ID_GROUP_RENAME);
    };
    place.editor = [tree] { return tree->LabelEditor(); };
    place.row = [tree, from] { return RowCentre(tree->GetDataView(), ItemOfText(tree->Face(), from)); };
    place.selected = [tree] {
      IColumnTree& face = tree->Face();
      const TreeItem item = face.GetSelectedItem();
      for (TreeItem p = face.GetParentItem(item); p; p = face.GetParentItem(p))
        if (!face.IsExpanded(p)) return std::string();
      return face.GetItemText(item, 0);
    };
    // The talkback input, the first row.
    place.anotherRow = [tree] { return RowCentre(tree->GetDataView(), tree->Face().GetChildItem(0)); };
    // The other monitor; the set before the renamed one in the control room's part.
    if (from == "Booth")
      GroupsTreeMenus(place, tree, "Control Room", "Remove monitor", "Control Room", "Add monitor",
                      "Monitor");
    else if (from == "Player")
      GroupsTreeMenus(place, tree, "Control Room/Sources/DAW 1-6", "Remove set", "Control Room/Sources",
                      "Add new source", "New input set");
    else if (from == "Nearfield")
      GroupsTreeMenus(place, tree, "Control Room/Outputs/Mains 5.1", "Remove set", "Control Room/Outputs",
                      "Add new set", "New output set");
    return place;
  }

  // A list of the sheet: the rows' texts of a column, and another row's first cell.
  static SEditPlace ListPlace(CWxReportList* list, CEditListCtrl& rules, int column, int row, int otherRow) {
    SEditPlace place;
    place.texts = [list, column] {
      std::vector<std::string> texts;
      for (int r = 0; r < list->Face().GetItemCount(); ++r)
        texts.push_back(list->Face().GetItemText(r, column));
      return texts;
    };
    place.select = [list, row] {
      list->Face().SetItemState(row, LIST_STATE_SELECTED | LIST_STATE_FOCUSED,
                                LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
    };
    place.start = [select = place.select, &rules, column, row] {
      select();
      rules.BeginEdit(row, column);
    };
    place.editor = [list, &rules] { return rules.IsEditing() ? list->EditorWindow() : nullptr; };
    place.rows = list->RowsWindow();
    place.row = [list, row, column] { return RowCentre(list, row, column); };
    place.anotherRow = [list, otherRow] { return RowCentre(list, otherRow); };
    return place;
  }

  SEditPlace PlaceOf(CWxMonCtrlConf* dialog, const SRenameCase& c) {
    SEditPlace place = PlaceIn(dialog, c);
    place.sheet = dialog;
    return place;
  }

  SEditPlace PlaceIn(CWxMonCtrlConf* dialog, const SRenameCase& c) {
    switch (c.renamed) {
      case ERenamed::Monitor:
      case ERenamed::SourceSet:
      case ERenamed::OutputSet:
        return GroupsTreePlace(dialog, c.from);
      case ERenamed::ChannelLabel: {
        CWxMonCtrlGroups* window = ShowTab<CWxMonCtrlGroups>(dialog);
        if (!window) return {};
        ExpandAll(window->TreeWindow()->Face());
        auto* list = dynamic_cast<CWxReportList*>(window->FindWindow(IDC_GROUPS_CHANNELS));
        EXPECT_NE(list, nullptr);
        if (!list) return {};
        // The set's channels show once its item is selected.
        IColumnTree& tree = window->TreeWindow()->Face();
        const TreeItem set = ItemOfText(tree, "Mains 5.1");
        EXPECT_NE(set, 0u);
        tree.SelectItem(set);
        EXPECT_EQ(list->Face().GetItemText(0, 2), "Main 1");
        SEditPlace place = ListPlace(list, sheet->FindPage<CMonCtrlGroups>()->ChannelList(), 2, 0, 3);
        place.otherMenus[EEnd::AnotherRowsRename] = {place.anotherRow, {"Rename"}, "Main 4"};
        place.otherMenus[EEnd::AnotherRowsRemove] = {place.anotherRow, {"Remove"}, "Main 4"};
        return place;
      }
      case ERenamed::FoldDown: {
        CWxMonCtrlFoldDown* window = ShowTab<CWxMonCtrlFoldDown>(dialog);
        if (!window) return {};
        CEditListCtrl& rules = window->Page().List();
        const int row = FindRowByText(window->ListWindow()->Face(), c.from);
        SEditPlace place = ListPlace(window->ListWindow(), rules, 0, row, row == 0 ? 1 : 0);
        // The other matrix.
        const std::string other = window->ListWindow()->Face().GetItemText(row == 0 ? 1 : 0, 0);
        place.otherMenus[EEnd::AnotherRowsRename] = {place.anotherRow, {"Rename"}, other};
        place.otherMenus[EEnd::AnotherRowsRemove] = {place.anotherRow, {"Remove matrix"}, other};
        place.otherMenus[EEnd::AnotherRowsAdd] = {place.anotherRow, {"Add new matrix"}, "New fold down"};
        return place;
      }
      case ERenamed::Format: {
        CWxMonCtrlGroupFormats* window = ShowTab<CWxMonCtrlGroupFormats>(dialog);
        if (!window) return {};
        CWxTreeCtrl* tree = window->TreeWindow();
        SEditPlace place;
        place.texts = TextsOf(*tree);
        place.start = [tree, from = c.from] {
          const TreeItem item = ItemOfText(*tree, from);
          tree->SelectItem(item);
          tree->EditLabel(item);
        };
        place.editor = [tree] { return tree->Tree()->GetEditControl(); };
        place.rows = tree->Tree();
        place.row = [tree, from = c.from] { return RowCentre(tree, ItemOfText(*tree, from)); };
        // The first preset format.
        place.anotherRow = [tree] { return RowCentre(tree, tree->GetChildren(tree->GetChildren(0)[0])[0]); };
        place.renameEntry = "Rename format";
        // The other custom format; a copy of it is the one added.
        auto studio = [tree] { return RowCentre(tree, ItemOfText(*tree, "Studio 2.0")); };
        place.otherMenus[EEnd::AnotherRowsRename] = {studio, {"Rename format"}, "Studio 2.0"};
        place.otherMenus[EEnd::AnotherRowsRemove] = {studio, {"Delete format"}, "Studio 2.0"};
        place.otherMenus[EEnd::AnotherRowsAdd] = {studio, {"Copy format"}, "Studio 2.0 Copy"};
        return place;
      }
      case ERenamed::Remote: {
        CWxMonCtrlGulmo* window = ShowTab<CWxMonCtrlGulmo>(dialog);
        if (!window) return {};
        CWxPageTree* tree = window->TreeWindow();
        SEditPlace place;
        place.texts = TextsOf(tree->Face());
        place.start = [tree] { tree->Face().EditLabel(tree->Face().GetChildren(0)[0]); };
        place.editor = [tree] { return tree->LabelEditor(); };
        place.row = [tree] { return RowCentre(tree->GetDataView(), tree->Face().GetChildren(0)[0]); };
        // The remote's first layer.
        place.anotherRow = [tree] {
          return RowCentre(tree->GetDataView(), tree->Face().GetChildren(tree->Face().GetChildren(0)[0])[0]);
        };
        // The other remote of the profile; the spare one is added on the empty place below the rows.
        auto tracking = [tree] { return RowCentre(tree->GetDataView(), tree->Face().GetChildren(0)[1]); };
        place.otherMenus[EEnd::AnotherRowsRename] = {tracking, {"Rename"}, "Tracking desk"};
        place.otherMenus[EEnd::AnotherRowsRemove] = {tracking, {"Remove"}, "Tracking desk"};
        place.otherMenus[EEnd::AnotherRowsAdd] = {
            [tree] {
              // The other remote's layers fold away: the rows leave an empty place below them.
              tree->Collapse(wxTreeListItem(reinterpret_cast<wxTreeListModelNode*>(
                  static_cast<std::uintptr_t>(tree->Face().GetChildren(0)[1]))));
              return BelowTheRows(tree->GetDataView());
            },
            {"Add new GULMO", "Spare desk, ID: 5, SN: R-10235"},
            "Spare desk"};
        return place;
      }
    }
    return {};
  }

  static int FindRowByText(IReportList& list, const std::string& text) {
    for (int r = 0; r < list.GetItemCount(); ++r)
      if (list.GetItemText(r, 0) == text) return r;
    return -1;
  }

  // The name the model holds for what the case renames.
  bool ModelHolds(const SRenameCase& c, const std::string& name) {
    const std::wstring wide(name.begin(), name.end());
    switch (c.renamed) {
      case ERenamed::Monitor:
        return GroupNamed(wide, GT_OUTPUTS) != nullptr;
      case ERenamed::SourceSet:
        return GroupNamed(wide, GT_INPUT_SET) != nullptr;
      case ERenamed::OutputSet:
        return GroupNamed(wide, GT_OUTPUT_SET) != nullptr;
      case ERenamed::FoldDown:
        return GroupNamed(wide, GT_MATRIX) != nullptr;
      case ERenamed::Format: {
        int count = 0;
        const SGroupFormat* formats = profile->GetFormatList(&count);
        for (int f = 0; f < count; ++f)
          if (formats[f].name == wide) return true;
        return false;
      }
      case ERenamed::Remote:
        return remote->rows[remote->nameRow].text == wide;
      case ERenamed::ChannelLabel:
        return router->rows[router->Row(0x180030, 0)].text == wide;
    }
    return false;
  }

  // What the case starts from: the rows show the old text and the model holds it.
  std::vector<std::string> TextsBefore(const SRenameCase& c, SEditPlace& place) {
    EXPECT_TRUE(place.texts);
    if (!place.texts) return {};
    const std::vector<std::string> before = place.texts();
    EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const std::string& text) {
      return text.size() >= c.from.size() &&
             text.compare(text.size() - c.from.size(), c.from.size(), c.from) == 0;
    })) << c.from;
    EXPECT_TRUE(ModelHolds(c, c.from));
    return before;
  }

  // Once the edit has started: the field shows, takes the case's name typed on the display's
  // keyboard, and the edit ends as the case says; then the field is gone and what the end left
  // for the loop has run.
  void TypeAndEnd(const SRenameCase& c, SEditPlace& place) {
    ASSERT_TRUE(RunUntil([&] { return place.editor() && place.editor()->IsShownOnScreen(); }))
        << "no label editor";
    wxTextCtrl* editor = place.editor();
    // The field opens with its whole text selected: what is typed replaces it.
    long selectedFrom = -1, selectedTo = -1;
    editor->GetSelection(&selectedFrom, &selectedTo);
    EXPECT_EQ(selectedFrom, 0);
    EXPECT_EQ(selectedTo, editor->GetLastPosition()) << "not the whole text is selected";
    // The keyboard goes where the pointer is: the display has no window manager that gives it to
    // the sheet.
    const wxRect field = editor->GetScreenRect();
    ASSERT_TRUE(xkeys::MovePointer(field.x + field.width / 2, field.y + field.height / 2));
    // A name typed, or the whole text cleared with one key.
    ASSERT_TRUE(c.to.empty() ? xkeys::Press("BackSpace") : xkeys::Type(c.to))
        << "the display's test extension";
    ASSERT_TRUE(RunUntil([&] { return place.editor() == editor && editor->GetValue() == c.to; }))
        << "the field holds \"" << (place.editor() ? place.editor()->GetValue() : wxString()) << "\"";
    switch (c.end) {
      case EEnd::Return:
        ASSERT_TRUE(xkeys::Press("Return"));
        break;
      case EEnd::ClickOnAnotherRow: {
        const wxPoint at = place.anotherRow();
        ASSERT_TRUE(xkeys::Click(at.x, at.y));
        break;
      }
      case EEnd::Escape:
        ASSERT_TRUE(xkeys::Press("Escape"));
        break;
      case EEnd::LeftOpen:
      case EEnd::AltF4:
        return;
      case EEnd::AnotherRowsRename:
      case EEnd::AnotherRowsRemove:
      case EEnd::AnotherRowsAdd: {
        const auto use = place.otherMenus.find(c.end);
        ASSERT_NE(use, place.otherMenus.end()) << "no other row's menu for the case";
        COpenMenu menu(place.sheet);
        menu.ChooseWhenOpen(use->second.entries);
        const wxPoint at = use->second.at();
        ASSERT_TRUE(xkeys::Click(at.x, at.y, 3));
        ASSERT_TRUE(RunUntil([&] { return menu.Outcome() != COpenMenu::EOutcome::Waiting; })) << "no menu";
        ASSERT_EQ(menu.Outcome(), COpenMenu::EOutcome::Chosen)
            << "no \"" << use->second.entries.back() << "\" in the menu";
        if (c.end == EEnd::AnotherRowsRename) {
          // The other row's field opens with its own text; Escape closes it again.
          ASSERT_TRUE(RunUntil([&] {
            wxTextCtrl* other = place.editor();
            return other && other->IsShownOnScreen() && other->GetValue() == use->second.row &&
                   wxWindow::FindFocus() == other && !wxTheApp->HasPendingEvents();
          })) << "no field with \""
              << use->second.row << "\" and the keyboard; the field holds \""
              << (place.editor() ? place.editor()->GetValue() : wxString("(none)")) << "\"";
          ASSERT_TRUE(xkeys::Press("Escape"));
        }
        break;
      }
    }
    ASSERT_TRUE(RunUntil([&] { return !place.editor() && !wxTheApp->HasPendingEvents(); }))
        << "the edit stayed open";
  }

  // After the edit: the picture, the rows with the typed or the old text, the model and the saved
  // profile with the same, and the sheet still open.
  void ExpectRenamedOrKept(const SRenameCase& c, SEditPlace& place, const std::vector<std::string>& before,
                           CWxMonCtrlConf* dialog, const std::string& picture) {
    EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {place.rows ? place.rows : dialog}));
    wxdialogs::Capture(dialog, picture + "-" + CaseName(testing::TestParamInfo<SRenameCase>(c, 0)));
    if (ByAnotherRowsMenu(c.end)) return ExpectRenamedAndTheCommandDone(c, place, before, dialog);
    // A cleared name is no name: the old one stays.
    const bool committed = c.end != EEnd::Escape && !c.to.empty();
    std::vector<std::string> expected = before;
    for (std::string& text : expected) {
      const std::size_t at = text.find_first_not_of(' ');
      if (committed && at != std::string::npos && text.compare(at, std::string::npos, c.from) == 0)
        text = text.substr(0, at) + c.to;
    }
    EXPECT_EQ(place.texts(), expected);
    // A renamed item stays in sight and selected; a click selects the row clicked.
    if (place.selected && c.renamed != ERenamed::ChannelLabel)
      EXPECT_EQ(place.selected(), c.end == EEnd::ClickOnAnotherRow ? "Talkback" : committed ? c.to : c.from);
    EXPECT_EQ(ModelHolds(c, c.to), committed);
    EXPECT_EQ(ModelHolds(c, c.from), !committed);
    if (c.renamed != ERenamed::Remote && c.renamed != ERenamed::ChannelLabel) {
      const std::string saved = profile->BuildProfileText();
      if (!c.to.empty()) EXPECT_EQ(saved.find(c.to) != std::string::npos, committed) << saved;
      EXPECT_EQ(saved.find(c.from) != std::string::npos, !committed) << saved;
      EXPECT_FALSE(SavesAnEmptyName(saved)) << saved;
    }
    EXPECT_TRUE(dialog->IsShown()) << "the sheet closed";
  }

  static bool SavesAnEmptyName(const std::string& saved) {
    return saved.find("group_name=\n") != std::string::npos ||
           saved.find("group_name=\r") != std::string::npos;
  }

  // After another row's menu was used while the field was open: the typed name is shown where the
  // old one was and the model and the saved profile hold it, the other row's field was opened (and
  // closed again), the other row is gone or one was added, and the sheet is still open.
  void ExpectRenamedAndTheCommandDone(const SRenameCase& c, SEditPlace& place,
                                      const std::vector<std::string>& before, CWxMonCtrlConf* dialog) {
    auto rowsOf = [](const std::vector<std::string>& texts, const std::string& text) {
      return std::count_if(texts.begin(), texts.end(), [&text](const std::string& t) {
        const std::size_t at = t.find_first_not_of(' ');
        return at != std::string::npos && t.compare(at, std::string::npos, text) == 0;
      });
    };
    const std::vector<std::string> after = place.texts();
    EXPECT_EQ(rowsOf(after, c.to), rowsOf(before, c.from)) << testing::PrintToString(after);
    EXPECT_EQ(rowsOf(after, c.from), 0) << testing::PrintToString(after);
    const SEditPlace::SMenuUse& use = place.otherMenus.at(c.end);
    const long change = c.end == EEnd::AnotherRowsRemove ? -1 : c.end == EEnd::AnotherRowsAdd ? 1 : 0;
    EXPECT_EQ(rowsOf(after, use.row), rowsOf(before, use.row) + change)
        << "\"" << use.row << "\" in " << testing::PrintToString(after);
    EXPECT_TRUE(ModelHolds(c, c.to));
    EXPECT_FALSE(ModelHolds(c, c.from));
    if (c.renamed != ERenamed::Remote && c.renamed != ERenamed::ChannelLabel) {
      const std::string saved = profile->BuildProfileText();
      EXPECT_NE(saved.find(c.to), std::string::npos) << saved;
    }
    EXPECT_TRUE(dialog->IsShown()) << "the sheet closed";
  }
};

TEST_P(SheetRenames, TheTypedNameIsShownAndSavedOrTheOldOneKept) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  const SRenameCase& c = GetParam();
  MakeRenameStudio();
  CWxMonCtrlConf* dialog = Open();
  // The window goes before the sheet it shows, however the test ends.
  const std::unique_ptr<wxWindow, void (*)(wxWindow*)> closing(dialog, Close);
  SEditPlace place = PlaceOf(dialog, c);
  const std::vector<std::string> before = TextsBefore(c, place);
  ASSERT_FALSE(HasFailure());
  place.start();
  ASSERT_NO_FATAL_FAILURE(TypeAndEnd(c, place));
  ExpectRenamedOrKept(c, place, before, dialog, "profile-rename");
}

INSTANTIATE_TEST_SUITE_P(EveryRename, SheetRenames, testing::ValuesIn(RenameCases()), CaseName);

// Every rename left open in a sheet run as the program runs it, whose window is then closed by its
// close button, or by a window manager on Alt+F4 while the field still has the keyboard: the typed
// name is taken, as when the field loses the keyboard to another control.
class SheetClosedWhileRenaming : public SheetRenames {};

TEST_P(SheetClosedWhileRenaming, TheTypedNameIsKept) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  const SRenameCase& c = GetParam();
  MakeRenameStudio();
  RunSheetModally(
      [&](CWxMonCtrlConf* dialog) {
        SEditPlace place = PlaceOf(dialog, c);
        TextsBefore(c, place);
        ASSERT_FALSE(HasFailure());
        place.start();
        ASSERT_NO_FATAL_FAILURE(TypeAndEnd(c, place));
        wxdialogs::Capture(dialog,
                           "profile-closed-renaming-" + CaseName(testing::TestParamInfo<SRenameCase>(c, 0)));
      },
      c.end == EEnd::AltF4 ? std::function<bool()>([&] { return ModelHolds(c, c.to); }) : nullptr);
  // A cleared name is no name: the old one stays.
  const bool taken = !c.to.empty();
  EXPECT_EQ(ModelHolds(c, c.to), taken);
  EXPECT_EQ(ModelHolds(c, c.from), !taken);
  if (c.renamed != ERenamed::Remote && c.renamed != ERenamed::ChannelLabel) {
    const std::string saved = profile->BuildProfileText();
    EXPECT_NE(saved.find(taken ? c.to : c.from), std::string::npos) << saved;
    EXPECT_FALSE(SavesAnEmptyName(saved)) << saved;
  }
}

// Each rename left open with the typed name; with its text cleared, left open in a sheet closed by
// its close button.
std::vector<SRenameCase> ClosedWhileRenamingCases(EEnd closed) {
  std::vector<SRenameCase> cases;
  for (const SRenameCase& c : RenameCases())
    if (c.end == EEnd::Return && (!c.to.empty() || closed == EEnd::LeftOpen))
      cases.push_back({c.renamed, closed, c.from, c.to});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(ByItsCloseButton, SheetClosedWhileRenaming,
                         testing::ValuesIn(ClosedWhileRenamingCases(EEnd::LeftOpen)), CaseName);
INSTANTIATE_TEST_SUITE_P(ByTheWindowManager, SheetClosedWhileRenaming,
                         testing::ValuesIn(ClosedWhileRenamingCases(EEnd::AltF4)), CaseName);

// ---- the group tree's menu with the mouse and the keyboard ----------------------------------------

// A case: a row clicked first (the selection and the tree's cursor go there), then the menu of a
// row opened with the right button and its n-th command chosen with the arrow keys and Return.
struct SMenuCase {
  const char* name;
  const char* clicked;
  const char* menuOn;
  int command;  // 1: the menu's first command
  // Afterwards: the item selected, and the control room's sources as the tree shows them.
  const char* selected;
  std::vector<std::string> sources;
};

std::string MenuCaseName(const testing::TestParamInfo<SMenuCase>& info) {
  return info.param.name;
}
void PrintTo(const SMenuCase& c, std::ostream* out) {
  *out << c.name;
}

// A source set added to the control room's sources, one removed, and one moved up and one to the
// bottom; before each, another row was clicked.
std::vector<SMenuCase> MenuCases() {
  return {
      {"AddNewSource",
       "Control Room/Sources/DAW 1-6",
       "Control Room/Sources",
       1,
       "Control Room/Sources",
       {"DAW 1-6", "Player", "New input set"}},
      {"RemoveSet",
       "Control Room/Sources/DAW 1-6",
       "Control Room/Sources/Player",
       2,
       "Control Room/Sources",
       {"DAW 1-6"}},
      {"MoveUp",
       "Control Room/Sources",
       "Control Room/Sources/Player",
       3,
       "Control Room/Sources/Player",
       {"Player", "DAW 1-6"}},
      {"MoveToBottom",
       "Control Room/Sources/Player",
       "Control Room/Sources/DAW 1-6",
       6,
       "Control Room/Sources/DAW 1-6",
       {"Player", "DAW 1-6"}},
  };
}

class SheetGroupMenu : public SheetWx, public testing::WithParamInterface<SMenuCase> {
 protected:
  // Opens the menu of the row at that path with the right button; while the menu is up,
  // whileOpen runs and the keys choose its n-th command. Returns once the menu is closed and
  // what it left for the loop has run.
  void ChooseFromMenu(CWxMonCtrlGroups* page, const std::string& path, int command,
                      const std::function<void()>& whileOpen = {}) {
    CWxColumnTree* tree = page->TreeWindow();
    const TreeItem item = ItemAt(tree->Face(), path);
    ASSERT_NE(item, 0u) << path;
    bool opened = false, closed = false;
    auto onOpen = [&](wxMenuEvent& e) {
      e.Skip();
      if (opened) return;
      opened = true;
      // The keys go once the menu has taken the keyboard, which it does before the loop runs on.
      page->CallAfter([&, command] {
        if (whileOpen) whileOpen();
        for (int n = 0; n < command; ++n) xkeys::Press("Down");
        xkeys::Press("Return");
      });
    };
    auto onClose = [&](wxMenuEvent& e) {
      e.Skip();
      closed = opened;
    };
    page->Bind(wxEVT_MENU_OPEN, onOpen);
    page->Bind(wxEVT_MENU_CLOSE, onClose);
    const wxPoint at = RowCentre(tree, item);
    EXPECT_TRUE(xkeys::Click(at.x, at.y, 3));
    EXPECT_TRUE(RunUntil([&] { return closed && !wxTheApp->HasPendingEvents(); })) << "the menu stayed";
    page->Unbind(wxEVT_MENU_OPEN, onOpen);
    page->Unbind(wxEVT_MENU_CLOSE, onClose);
  }

  static wxPoint RowCentre(CWxColumnTree* tree, TreeItem item) {
    wxDataViewCtrl* view = tree->GetDataView();
    const wxRect rect = view->GetItemRect(wxDataViewItem(reinterpret_cast<void*>(item)), view->GetColumn(0));
    return ScreenCentre(view->GetMainWindow(), rect);
  }

  // The labels of the items below the one at that path.
  static std::vector<std::string> ChildrenOf(IColumnTree& tree, const std::string& path) {
    std::vector<std::string> labels;
    const TreeItem item = ItemAt(tree, path);
    for (TreeItem c = item ? tree.GetChildItem(item) : 0; c; c = tree.GetNextSiblingItem(c))
      labels.push_back(tree.GetItemText(c, 0));
    return labels;
  }

  // The row shown below an item in a tree whose items are all expanded.
  static TreeItem RowBelow(IColumnTree& tree, TreeItem item) {
    if (const TreeItem child = tree.GetChildItem(item)) return child;
    for (; item; item = tree.GetParentItem(item))
      if (const TreeItem next = tree.GetNextSiblingItem(item)) return next;
    return 0;
  }

  // The path of labels of an item.
  static std::string PathOf(IColumnTree& tree, TreeItem item) {
    std::string path;
    for (; item; item = tree.GetParentItem(item))
      path = tree.GetItemText(item, 0) + (path.empty() ? "" : "/" + path);
    return path;
  }

  // The studio's sheet, open on the groups page with every item open.
  CWxMonCtrlGroups* OpenOnStudio() {
    MakeStudio();
    dialog = Open();
    closing.reset(dialog);
    CWxMonCtrlGroups* page = GroupsWindowOf(dialog);
    if (!page) return nullptr;
    ExpandAll(page->TreeWindow()->Face());
    EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
    return page;
  }

  CWxMonCtrlConf* dialog = nullptr;
  // The window goes before the sheet it shows, however the test ends.
  std::unique_ptr<wxWindow, void (*)(wxWindow*)> closing{nullptr, Close};
};

// The selection after the menu's add, remove and move: the clicked part keeps it after an add,
// the part of a removed set takes it, a moved set keeps it. The channel list shows the selected
// set's channels (none for a part), and the tree's cursor is on the selected row.
TEST_P(SheetGroupMenu, TheSelectionIsWhereTheCommandLeavesIt) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  const SMenuCase& c = GetParam();
  CWxMonCtrlGroups* page = OpenOnStudio();
  ASSERT_NE(page, nullptr);
  CWxColumnTree* window = page->TreeWindow();
  IColumnTree& tree = window->Face();

  const TreeItem clicked = ItemAt(tree, c.clicked);
  ASSERT_NE(clicked, 0u) << c.clicked;
  const wxPoint at = RowCentre(window, clicked);
  ASSERT_TRUE(xkeys::Click(at.x, at.y));
  ASSERT_TRUE(RunUntil([&] { return tree.GetSelectedItem() == clicked; })) << "the click selected nothing";

  ChooseFromMenu(page, c.menuOn, c.command);
  EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  wxdialogs::Capture(dialog, std::string("profile-groups-menu-") + c.name);

  EXPECT_EQ(ChildrenOf(tree, "Control Room/Sources"), c.sources);
  const TreeItem selected = tree.GetSelectedItem();
  EXPECT_EQ(PathOf(tree, selected), c.selected);
  const std::string label = tree.GetItemText(selected, 0);
  const SGroup* set = GroupNamed(std::wstring(label.begin(), label.end()), GT_INPUT_SET);
  EXPECT_EQ(page->GetChannelList()->GetItemCount(), set ? static_cast<int>(set->count) : 0);

  // The tree's cursor is on the selected row: the down key goes on from there.
  const TreeItem below = RowBelow(tree, selected);
  ASSERT_NE(below, 0u);
  window->GetDataView()->GetMainWindow()->SetFocus();
  const wxPoint over = RowCentre(window, selected);
  ASSERT_TRUE(xkeys::MovePointer(over.x, over.y));
  ASSERT_TRUE(xkeys::Press("Down"));
  EXPECT_TRUE(RunUntil([&] { return tree.GetSelectedItem() != selected; })) << "the key moved nothing";
  EXPECT_EQ(PathOf(tree, tree.GetSelectedItem()), PathOf(tree, below));
}

INSTANTIATE_TEST_SUITE_P(AddRemoveMove, SheetGroupMenu, testing::ValuesIn(MenuCases()), MenuCaseName);

// While the menu is up, the model takes the clicked set out of its part (its row goes): the chosen
// command then does nothing.
TEST_F(SheetGroupMenu, ACommandForARowThatWentWhileTheMenuWasUpDoesNothing) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  CWxMonCtrlGroups* page = OpenOnStudio();
  ASSERT_NE(page, nullptr);
  IColumnTree& tree = page->TreeWindow()->Face();
  const int roomSources = GroupNamed(L"Sources", GT_SOURCES)->id;
  ASSERT_EQ(GroupNamed(L"Sources", GT_SOURCES)->number, 0);

  // "Remove set", the menu's second command.
  ChooseFromMenu(page, "Control Room/Sources/Player", 2, [&] {
    ASSERT_EQ(profile->RemoveElement(static_cast<unsigned>(roomSources), 1, false), S_OK);
  });
  EXPECT_EQ(ChildrenOf(tree, "Control Room/Sources"), std::vector<std::string>{"DAW 1-6"});
  EXPECT_EQ(ChildrenOf(tree, "Booth/Sources"), (std::vector<std::string>{"Player", "Control Room"}));
  EXPECT_EQ(profile->GetGroup(roomSources, nullptr)->count, 1u);
}

// The label edit of an item ends, unwritten, when the item goes or one above it does; another
// item's going leaves it open.
TEST(ColumnTreeWx, AnEditEndsUnwrittenWhenItsItemOrOneAboveItGoes) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  struct SEvents final : IColumnTreeEvents {
    std::vector<std::string> ends;  // the texts taken; "" for a cancelled edit
    void OnTreeRightClick(TreeItem) override {}
    void OnTreeSelChanged(TreeItem) override {}
    bool OnTreeBeginLabelEdit(TreeItem) override { return true; }
    bool OnTreeEndLabelEdit(TreeItem, const std::string* text) override {
      ends.push_back(text ? *text : "");
      return true;
    }
  };
  const struct {
    const char* deleted;
    bool ends;
  } cases[] = {{"Monitor/Sources/Player", true},
               {"Monitor/Sources", true},
               {"Monitor", true},
               {"Monitor/Outputs", false},
               {"Talkback", false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.deleted);
    SEvents events;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Groups");
    auto* window = new CWxColumnTree(frame, wxID_ANY);
    IColumnTree& tree = window->Face();
    tree.SetEvents(&events);
    tree.InsertColumn(0, "Groups");
    tree.InsertItem(0, "Talkback");
    const TreeItem head = tree.InsertItem(0, "Monitor");
    const TreeItem sources = tree.InsertItem(head, "Sources");
    tree.InsertItem(head, "Outputs");
    const TreeItem player = tree.InsertItem(sources, "Player");
    frame->Show();
    // The rows stay closed: the toolkit's tree keeps a few bytes for good when an open row goes
    // at once with the rows below it.
    ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {frame}));
    tree.EditLabel(player);
    ASSERT_NE(window->LabelEditor(), nullptr);
    window->LabelEditor()->ChangeValue("Mix B");

    tree.DeleteItem(ItemAt(tree, k.deleted));
    EXPECT_EQ(tree.IsEditingLabel(), !k.ends);
    EXPECT_EQ(events.ends, k.ends ? std::vector<std::string>{""} : std::vector<std::string>{});
    // Return, as the page passes it on.
    tree.EndLabelEdit(false);
    EXPECT_EQ(events.ends, std::vector<std::string>{k.ends ? "" : "Mix B"});
    if (!k.ends) EXPECT_EQ(tree.GetItemText(player, 0), "Mix B");
    tree.SetEvents(nullptr);
    frame->Destroy();
    EXPECT_TRUE(RunUntil([frame] { return !wxTopLevelWindows.Find(frame); }));
  }
}

// A label edit asked for while another is open ends that one with its typed text first; when the
// owner, taking that text, deletes the item asked for or one above it, no edit opens (and nothing
// reads the item that went); another item's going leaves the asked edit to open.
TEST(ColumnTreeWx, AnEditAskedForWhileAnotherIsOpenOpensOnlyOnAnItemThatStayed) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  struct SEvents final : IColumnTreeEvents {
    std::function<void()> onEnd;  // what the owner does while it takes the text
    std::vector<std::string> ends;
    void OnTreeRightClick(TreeItem) override {}
    void OnTreeSelChanged(TreeItem) override {}
    bool OnTreeBeginLabelEdit(TreeItem) override { return true; }
    bool OnTreeEndLabelEdit(TreeItem, const std::string* text) override {
      ends.push_back(text ? *text : "");
      if (onEnd) std::exchange(onEnd, nullptr)();
      return true;
    }
  };
  const struct {
    const char* deleted;  // on the first edit's end; none: nothing goes
    bool opens;
  } cases[] = {{nullptr, true},
               {"Monitor/Outputs/OutB", false},
               {"Monitor/Outputs", false},
               {"Monitor/Outputs/OutA", true},
               {"Talkback", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.deleted ? k.deleted : "nothing");
    SEvents events;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Groups");
    auto* window = new CWxColumnTree(frame, wxID_ANY);
    IColumnTree& tree = window->Face();
    tree.SetEvents(&events);
    tree.InsertColumn(0, "Groups");
    tree.InsertItem(0, "Talkback");
    const TreeItem head = tree.InsertItem(0, "Monitor");
    const TreeItem outputs = tree.InsertItem(head, "Outputs");
    const TreeItem first = tree.InsertItem(outputs, "OutA");
    const TreeItem second = tree.InsertItem(outputs, "OutB");
    frame->Show();
    ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {frame}));
    tree.EditLabel(first);
    ASSERT_NE(window->LabelEditor(), nullptr);
    window->LabelEditor()->ChangeValue("Mix B");
    if (k.deleted)
      events.onEnd = [&tree, path = std::string(k.deleted)] { tree.DeleteItem(ItemAt(tree, path)); };

    tree.EditLabel(second);
    EXPECT_EQ(events.ends, std::vector<std::string>{"Mix B"});
    EXPECT_EQ(tree.IsEditingLabel(), k.opens);
    if (k.opens) EXPECT_EQ(window->LabelEditor()->GetValue(), "OutB");
    tree.SetEvents(nullptr);
    frame->Destroy();
    EXPECT_TRUE(RunUntil([frame] { return !wxTopLevelWindows.Find(frame); }));
  }
}

// ---- renames chosen from the menus of a sheet opened from the main window's menu ----------------

// The renames the sheet's trees and the fold-down list start from their menus, ended with Return; a
// tree's and a list's also with Escape.
std::vector<SRenameCase> MenuRenameCases() {
  std::vector<SRenameCase> cases;
  for (const SRenameCase& c : RenameCases())
    if (c.renamed != ERenamed::ChannelLabel && !c.to.empty() &&
        (c.end == EEnd::Return ||
         (c.end == EEnd::Escape && (c.renamed == ERenamed::Monitor || c.renamed == ERenamed::FoldDown))))
      cases.push_back(c);
  return cases;
}

class SheetMenuRenames : public SheetRenames {
 protected:
  // The sheet as the program opens it: from the Settings menu of the main window, with the mouse.
  CWxMonCtrlConf* OpenFromMenu() {
    mainWindow = new wxFrame(nullptr, wxID_ANY, "Korvan", wxPoint(30, 30), wxSize(420, 160));
    auto* settings = new wxMenu;
    const int command = settings->Append(wxID_ANY, "Monitor Profile...")->GetId();
    auto* bar = new wxMenuBar;
    bar->Append(settings, "Settings");
    mainWindow->SetMenuBar(bar);
    CWxMonCtrlConf* dialog = nullptr;
    mainWindow->Bind(
        wxEVT_MENU,
        [this, &dialog](wxCommandEvent&) {
          sheet = std::make_unique<CMonCtrlConf>(profile.get(), profile.get(), Env());
          dialog = new CWxMonCtrlConf(mainWindow, *sheet);
          dialog->Show();
        },
        command);
    mainWindow->Show();
    EXPECT_TRUE(wxdialogs::WaitForDrawing(mainWindow, {mainWindow}));
    COpenMenu menu(mainWindow);
    menu.ChooseWhenOpen("Monitor Profile...");
    const wxRect titles = bar->GetScreenRect();
    EXPECT_TRUE(xkeys::Click(titles.x + 30, titles.y + titles.height / 2));
    EXPECT_TRUE(RunUntil([&] { return menu.Outcome() == COpenMenu::EOutcome::Chosen; }));
    EXPECT_TRUE(RunUntil([&] { return dialog && dialog->IsShownOnScreen(); })) << "no sheet";
    if (dialog) EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
    return dialog;
  }

  wxFrame* mainWindow = nullptr;
};

// The field of a rename chosen from a menu shows and takes the typed name, and Escape leaves the
// model untold, in a sheet whose window has had the keyboard only through the pointer: opened from
// the menu of another window, on a display without a window manager.
TEST_P(SheetMenuRenames, TheFieldOfARenameChosenFromTheMenuShows) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  const SRenameCase& c = GetParam();
  MakeRenameStudio();
  CWxMonCtrlConf* dialog = OpenFromMenu();
  // The sheet goes before the main window, and both before the sheet's rules.
  const std::unique_ptr<wxWindow, void (*)(wxWindow*)> closingMain(mainWindow, Close);
  const std::unique_ptr<wxWindow, void (*)(wxWindow*)> closing(dialog, Close);
  ASSERT_NE(dialog, nullptr);
  SEditPlace place = PlaceOf(dialog, c);
  const std::vector<std::string> before = TextsBefore(c, place);
  ASSERT_FALSE(HasFailure());
  std::vector<std::string> heard;
  RecordingPage model("model", &heard);
  const unsigned listening = profile->RegisterGrpCallback(&model);
  const std::unique_ptr<TestProfile, std::function<void(TestProfile*)>> stopListening(
      profile.get(), [listening](TestProfile* p) { p->UnregisterGrpCallback(listening); });

  place.select();
  COpenMenu menu(dialog);
  menu.ChooseWhenOpen(place.renameEntry);
  const wxPoint row = place.row();
  ASSERT_TRUE(xkeys::Click(row.x, row.y, 3));
  ASSERT_TRUE(RunUntil([&] { return menu.Outcome() != COpenMenu::EOutcome::Waiting; })) << "no menu";
  ASSERT_EQ(menu.Outcome(), COpenMenu::EOutcome::Chosen) << "no \"" << place.renameEntry << "\" in the menu";
  ASSERT_NO_FATAL_FAILURE(TypeAndEnd(c, place));
  ExpectRenamedOrKept(c, place, before, dialog, "profile-menu-rename");
  if (c.end == EEnd::Escape) EXPECT_EQ(heard, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(FromTheMenus, SheetMenuRenames, testing::ValuesIn(MenuRenameCases()), CaseName);

// A fold-down matrix renamed from the list's menu after work on another tab: the field opens with
// its text selected and takes the typed name, whatever the other tab left: a rename of a set or of
// a channel label on the groups tab ended with Return or still open, a remote's rename on its tab
// still open (an open rename ends with its typed text when the keyboard leaves it).
class SheetRenamesAfterWorkOnAnotherTab : public SheetMenuRenames {
 protected:
  // The work on the other tab: the set's rename chosen from its menu, the label's and the
  // remote's begun by the program, the name typed and, as the case says, Return.
  void WorkOnAnotherTab(CWxMonCtrlConf* dialog, const SRenameCase& c) {
    SEditPlace place = PlaceOf(dialog, c);
    if (c.renamed == ERenamed::OutputSet) {
      place.select();
      COpenMenu menu(dialog);
      menu.ChooseWhenOpen("Rename");
      const wxPoint row = place.row();
      ASSERT_TRUE(xkeys::Click(row.x, row.y, 3));
      ASSERT_TRUE(RunUntil([&] { return menu.Outcome() != COpenMenu::EOutcome::Waiting; })) << "no menu";
    } else {
      place.start();
    }
    ASSERT_TRUE(RunUntil([&] { return place.editor() && place.editor()->IsShownOnScreen(); })) << "no field";
    const wxRect field = place.editor()->GetScreenRect();
    ASSERT_TRUE(xkeys::MovePointer(field.x + field.width / 2, field.y + field.height / 2));
    ASSERT_TRUE(xkeys::Type(c.to));
    ASSERT_TRUE(RunUntil([&] { return place.editor() && place.editor()->GetValue() == c.to; }));
    if (c.end == EEnd::Return) {
      ASSERT_TRUE(xkeys::Press("Return"));
      ASSERT_TRUE(RunUntil([&] { return !place.editor() && !wxTheApp->HasPendingEvents(); }));
    }
  }

  static int MatrixRow(CWxMonCtrlFoldDown* foldDown) {
    IReportList& rows = foldDown->ListWindow()->Face();
    for (int r = 0; r < rows.GetItemCount(); ++r)
      if (rows.GetItemText(r, 0) == "5.1 to Stereo") return r;
    return -1;
  }

  // Once the matrix's rename has begun: its field shows with the whole name selected, takes the
  // name typed on the keyboard and Return; then the model holds the matrix's and the other tab's
  // new names.
  void TypeTheMatrixName(CWxMonCtrlConf* dialog, CWxMonCtrlFoldDown* foldDown, const SRenameCase& c) {
    CEditListCtrl& rules = foldDown->Page().List();
    wxTextCtrl* editor = nullptr;
    ASSERT_TRUE(RunUntil([&] {
      editor = rules.IsEditing() ? foldDown->ListWindow()->EditorWindow() : nullptr;
      return editor && editor->IsShownOnScreen() && !wxTheApp->HasPendingEvents();
    })) << "no field";
    long from = -1, to = -1;
    editor->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, editor->GetLastPosition()) << "not the whole text is selected";
    const wxRect field = editor->GetScreenRect();
    ASSERT_TRUE(xkeys::MovePointer(field.x + field.width / 2, field.y + field.height / 2));
    ASSERT_TRUE(xkeys::Type("Mix F"));
    EXPECT_TRUE(RunUntil([&] { return editor->GetValue() == "Mix F"; }))
        << "the field holds \"" << editor->GetValue() << "\"; the keyboard is in a "
        << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetClassInfo()->GetClassName() : L"nothing");
    ASSERT_TRUE(xkeys::Press("Return"));
    ASSERT_TRUE(RunUntil([&] { return !rules.IsEditing() && !wxTheApp->HasPendingEvents(); }));
    EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {foldDown->ListWindow()->RowsWindow()}));
    EXPECT_NE(GroupNamed(L"Mix F", GT_MATRIX), nullptr);
    EXPECT_TRUE(ModelHolds(c, c.to));
    EXPECT_TRUE(dialog->IsShown()) << "the sheet closed";
  }
};

// The fold-down tab, the matrix's row and Rename from the row's menu chosen with the mouse.
TEST_P(SheetRenamesAfterWorkOnAnotherTab, AFoldDownRenameTakesTheTypedName) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  const SRenameCase& c = GetParam();
  MakeRenameStudio();
  CWxMonCtrlConf* dialog = OpenFromMenu();
  const std::unique_ptr<wxWindow, void (*)(wxWindow*)> closingMain(mainWindow, Close);
  const std::unique_ptr<wxWindow, void (*)(wxWindow*)> closing(dialog, Close);
  ASSERT_NE(dialog, nullptr);
  ASSERT_NO_FATAL_FAILURE(WorkOnAnotherTab(dialog, c));

  auto* foldDown = dynamic_cast<CWxMonCtrlFoldDown*>(dialog->Notebook()->GetPage(1));
  ASSERT_NE(foldDown, nullptr);
  const std::optional<wxPoint> tab = TabCentre(dialog->Notebook(), 1);
  ASSERT_TRUE(tab.has_value());
  ASSERT_TRUE(xkeys::Click(tab->x, tab->y));
  ASSERT_TRUE(RunUntil([&] { return dialog->Notebook()->GetSelection() == 1; }));
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {foldDown->ListWindow()->RowsWindow()}));
  const int matrix = MatrixRow(foldDown);
  ASSERT_GE(matrix, 0);
  const wxPoint at = RowCentre(foldDown->ListWindow(), matrix);
  ASSERT_TRUE(xkeys::Click(at.x, at.y));
  ASSERT_TRUE(RunUntil([&] {
    return foldDown->ListWindow()->Face().GetNextSelected(-1) == matrix && !wxTheApp->HasPendingEvents();
  }));
  COpenMenu menu(dialog);
  menu.ChooseWhenOpen("Rename");
  ASSERT_TRUE(xkeys::Click(at.x, at.y, 3));
  ASSERT_TRUE(RunUntil([&] { return menu.Outcome() != COpenMenu::EOutcome::Waiting; })) << "no menu";
  ASSERT_EQ(menu.Outcome(), COpenMenu::EOutcome::Chosen);
  TypeTheMatrixName(dialog, foldDown, c);
  wxdialogs::Capture(dialog,
                     "profile-fold-down-rename-after-" + CaseName(testing::TestParamInfo<SRenameCase>(c, 0)));
}

// The tab switch, the row's selection and the rename come before the loop got to the field's
// loss of the keyboard, as the user's clicks do on a busy machine: the field of the other tab
// hears of it only once the matrix's field has the keyboard, and its end leaves the keyboard there.
TEST_P(SheetRenamesAfterWorkOnAnotherTab, AFoldDownRenameBegunAtOnceTakesTheTypedName) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  const SRenameCase& c = GetParam();
  MakeRenameStudio();
  CWxMonCtrlConf* dialog = OpenFromMenu();
  const std::unique_ptr<wxWindow, void (*)(wxWindow*)> closingMain(mainWindow, Close);
  const std::unique_ptr<wxWindow, void (*)(wxWindow*)> closing(dialog, Close);
  ASSERT_NE(dialog, nullptr);
  ASSERT_NO_FATAL_FAILURE(WorkOnAnotherTab(dialog, c));

  auto* foldDown = dynamic_cast<CWxMonCtrlFoldDown*>(dialog->Notebook()->GetPage(1));
  ASSERT_NE(foldDown, nullptr);
  const int matrix = MatrixRow(foldDown);
  ASSERT_GE(matrix, 0);
  dialog->Notebook()->SetSelection(1);
  foldDown->ListWindow()->Face().SetItemState(matrix, LIST_STATE_SELECTED | LIST_STATE_FOCUSED,
                                              LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
  foldDown->Page().List().BeginEdit(matrix, 0);
  TypeTheMatrixName(dialog, foldDown, c);
}

INSTANTIATE_TEST_SUITE_P(
    FoldDown, SheetRenamesAfterWorkOnAnotherTab,
    testing::Values(SRenameCase{ERenamed::OutputSet, EEnd::Return, "Nearfield", "Mix B"},
                    SRenameCase{ERenamed::OutputSet, EEnd::LeftOpen, "Nearfield", "Mix B"},
                    SRenameCase{ERenamed::ChannelLabel, EEnd::Return, "Main 1", "Left main"},
                    SRenameCase{ERenamed::ChannelLabel, EEnd::LeftOpen, "Main 1", "Left main"},
                    SRenameCase{ERenamed::Remote, EEnd::LeftOpen, "Producer desk", "Engineer desk"}),
    CaseName);

// ---- keys typed in a tree, and a rename whose field loses the keyboard for a moment -------------

// The toolkit's popup windows that are shown (a tree's type-ahead search box is one).
int ShownPopups() {
  struct SList {
    void* data;
    SList* next;
    SList* prev;
  };
  using Toplevels = SList* (*)();
  using Free = void (*)(SList*);
  using Type = int (*)(void*);
  using Flag = int (*)(void*);
  static const auto toplevels = ToolkitFunction<Toplevels>("gtk_window_list_toplevels");
  static const auto freeList = ToolkitFunction<Free>("g_list_free");
  static const auto typeOf = ToolkitFunction<Type>("gtk_window_get_window_type");
  static const auto visible = ToolkitFunction<Flag>("gtk_widget_get_visible");
  if (!toplevels || !freeList || !typeOf || !visible) return -1;
  SList* windows = toplevels();
  int shown = 0;
  for (SList* w = windows; w; w = w->next)
    if (typeOf(w->data) == 1 /* a popup */ && visible(w->data)) ++shown;
  freeList(windows);
  return shown;
}

// Keys typed in the groups tree and in the remote tree, which have the keyboard after a click on a
// row, typed alone and after the toolkit's search key (Control+F): no search box opens for them, the
// selection stays on the clicked row and the rows keep their texts.
class SheetTreeTyping : public SheetRenames {};

TEST_P(SheetTreeTyping, KeysTypedInATreeOpenNoSearchBox) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  const SRenameCase& c = GetParam();
  MakeRenameStudio();
  CWxMonCtrlConf* dialog = Open();
  const std::unique_ptr<wxWindow, void (*)(wxWindow*)> closing(dialog, Close);
  SEditPlace place = PlaceOf(dialog, c);
  ASSERT_FALSE(HasFailure());
  const std::vector<std::string> before = place.texts();
  const int popups = ShownPopups();
  ASSERT_GE(popups, 0) << "the toolkit's functions";
  const wxPoint row = place.row();
  ASSERT_TRUE(xkeys::Click(row.x, row.y));
  wxDataViewCtrl* view = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    view = dynamic_cast<wxDataViewCtrl*>(wxWindow::FindFocus());
    return view && view->GetSelection().IsOk() && !wxTheApp->HasPendingEvents();
  })) << "the click gave the tree no keyboard";
  const wxDataViewItem selected = view->GetSelection();
  // The keys the tree hears; the toolkit's own handling of a key follows right after.
  std::size_t heard = 0;
  auto count = [&heard](wxKeyEvent& e) {
    ++heard;
    e.Skip();
  };
  view->Bind(wxEVT_KEY_DOWN, count);
  // A search box takes the keys after the one that opened it, and closes again after a while: the
  // wait for the keys ends after a while, and the popups are counted while it lasts.
  auto typedKeysReachTheTree = [&](std::size_t keys) {
    int mostPopups = popups;
    const bool allHeard = RunUntil(
        [&] {
          mostPopups = std::max(mostPopups, ShownPopups());
          return heard >= keys && !wxTheApp->HasPendingEvents();
        },
        kvtest::kHangGuardMs);
    EXPECT_EQ(mostPopups, popups) << "a search box opened";
    EXPECT_TRUE(allHeard) << "the tree heard " << heard << " of " << keys << " keys";
  };
  ASSERT_TRUE(xkeys::Type(c.to));
  typedKeysReachTheTree(c.to.size());
  // Nor does the toolkit's search key open one.
  ASSERT_TRUE(xkeys::PressWith("Control_L", "f"));
  ASSERT_TRUE(xkeys::Type(c.to));
  typedKeysReachTheTree(2 * c.to.size() + 2);
  view->Unbind(wxEVT_KEY_DOWN, count);
  EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  wxdialogs::Capture(dialog, "profile-tree-typing-" + CaseName(testing::TestParamInfo<SRenameCase>(c, 0)));
  EXPECT_TRUE(view->GetSelection() == selected) << "the selection moved";
  EXPECT_EQ(place.texts(), before);
  EXPECT_TRUE(dialog->IsShown()) << "the sheet closed";
}

// The keys, without Shift, are the first letters of another row's text.
INSTANTIATE_TEST_SUITE_P(GroupsAndRemotes, SheetTreeTyping,
                         testing::Values(SRenameCase{ERenamed::Monitor, EEnd::Return, "Booth", "talk"},
                                         SRenameCase{ERenamed::Remote, EEnd::Return, "Producer desk", "lay"}),
                         CaseName);

// A rename chosen from a tree's menu whose field loses the keyboard to the tree and gets it back
// before the loop has run what the loss left for it, as a busy loop delivers the focus changes of
// the menu's and the window's hand-overs: the field stays open with the keyboard, takes the typed
// name and Return.
class SheetRenamesWithAFocusRoundTrip : public SheetMenuRenames {};

TEST_P(SheetRenamesWithAFocusRoundTrip, TheFieldStaysOpenAndTakesTheName) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  const SRenameCase& c = GetParam();
  MakeRenameStudio();
  CWxMonCtrlConf* dialog = OpenFromMenu();
  const std::unique_ptr<wxWindow, void (*)(wxWindow*)> closingMain(mainWindow, Close);
  const std::unique_ptr<wxWindow, void (*)(wxWindow*)> closing(dialog, Close);
  ASSERT_NE(dialog, nullptr);
  SEditPlace place = PlaceOf(dialog, c);
  const std::vector<std::string> before = TextsBefore(c, place);
  ASSERT_FALSE(HasFailure());
  place.select();
  COpenMenu menu(dialog);
  menu.ChooseWhenOpen(place.renameEntry);
  const wxPoint row = place.row();
  ASSERT_TRUE(xkeys::Click(row.x, row.y, 3));
  ASSERT_TRUE(RunUntil([&] { return menu.Outcome() != COpenMenu::EOutcome::Waiting; })) << "no menu";
  ASSERT_EQ(menu.Outcome(), COpenMenu::EOutcome::Chosen);
  ASSERT_TRUE(RunUntil([&] {
    return place.editor() && wxWindow::FindFocus() == place.editor() && !wxTheApp->HasPendingEvents();
  })) << "the field has no keyboard";
  wxTextCtrl* editor = place.editor();
  auto* tree = dynamic_cast<wxTreeListCtrl*>(editor->GetParent());
  ASSERT_NE(tree, nullptr);
  tree->GetDataView()->SetFocus();
  editor->SetFocus();
  ASSERT_NO_FATAL_FAILURE(TypeAndEnd(c, place));
  ExpectRenamedOrKept(c, place, before, dialog, "profile-focus-round-trip-rename");
}

INSTANTIATE_TEST_SUITE_P(
    GroupsAndRemotes, SheetRenamesWithAFocusRoundTrip,
    testing::Values(SRenameCase{ERenamed::OutputSet, EEnd::Return, "Nearfield", "Mix B"},
                    SRenameCase{ERenamed::Remote, EEnd::Return, "Producer desk", "Engineer desk"}),
    CaseName);

// ---- a value typed for the selected set, and the selection moved on before the edit ended ---------

// Where the value is typed: the left trim in the channel list of the selected output set, the first
// level in the grid of the matrix selected in the fold-down list.
enum class ETyped { ChannelTrim, FoldDownLevel };
// How the edit ends: Return, a click on the other set (the other matrix), a click on a row of the
// tree that is no set, a click on another tab of the sheet, the window's close button, Alt+F4 to a
// window manager; or Escape, which drops the typed value.
enum class ETypedEnd {
  Return,
  ClickOnTheOtherSet,
  ClickOnAPart,
  ClickOnAnotherTab,
  CloseButton,
  Escape,
  AltF4
};

struct STypedCase {
  ETyped typed;
  ETypedEnd end;
};

std::string TypedCaseName(const testing::TestParamInfo<STypedCase>& info) {
  static const char* const kTyped[] = {"ChannelTrim", "FoldDownLevel"};
  static const char* const kEnds[] = {
      "Return", "ClickOnTheOtherSet", "ClickOnAPart", "ClickOnAnotherTab", "CloseButton", "Escape", "AltF4"};
  return std::string(kTyped[static_cast<int>(info.param.typed)]) + "_" +
         kEnds[static_cast<int>(info.param.end)];
}
void PrintTo(const STypedCase& c, std::ostream* out) {
  *out << TypedCaseName(testing::TestParamInfo<STypedCase>(c, 0));
}

std::vector<STypedCase> TypedCases() {
  std::vector<STypedCase> cases;
  for (ETyped typed : {ETyped::ChannelTrim, ETyped::FoldDownLevel})
    for (ETypedEnd end : {ETypedEnd::Return, ETypedEnd::ClickOnTheOtherSet, ETypedEnd::ClickOnAPart,
                          ETypedEnd::ClickOnAnotherTab, ETypedEnd::Escape})
      // The fold-down list has no rows besides its matrices.
      if (typed != ETyped::FoldDownLevel || end != ETypedEnd::ClickOnAPart) cases.push_back({typed, end});
  return cases;
}

class SheetTypedValues : public SheetWx, public testing::WithParamInterface<STypedCase> {
 protected:
  static constexpr u32 kActive = 0x3021000, kLevel = 0x3021010;

  // The router's studio: the control room's outputs OutA on the router's outputs 1-2 and OutB on
  // 3-4, and the fold-down matrices FdA and FdB, stereo to stereo.
  void MakeTwoSetStudio() {
    MakeRouter();
    const int room = profile->AddGroup(L"Control Room", GT_OUTPUTS, 0, 0, 32, -1, false);
    profile->AddGroup(L"Sources", GT_SOURCES, 0, 0, 16, 0, false);
    outA = profile->AddGroup(L"OutA", GT_OUTPUT_SET, 0x20, 0, 0, -1, false);
    outB = profile->AddGroup(L"OutB", GT_OUTPUT_SET, 0x20, 0, 0, -1, false);
    AddRef(room, outA);
    AddRef(room, outB);
    for (int set : {outA, outB})
      for (u32 r = 0; r < 2; ++r) {
        SElement e;
        e.kind = EK_CHANNEL;
        e.ref = (set == outA ? 1 : 3) + r;
        e.unit = 2;
        profile->SetElement(static_cast<unsigned>(set), r, &e, false);
      }
    fdA = profile->AddGroup(L"FdA", GT_MATRIX, 0x20, 0x20, 0, -1, false);
    fdB = profile->AddGroup(L"FdB", GT_MATRIX, 0x20, 0x20, 0, -1, false);
  }

  static int TabOf(CWxMonCtrlConf* dialog, wxWindow* page) {
    wxNotebook* tabs = dialog->Notebook();
    for (std::size_t p = 0; p < tabs->GetPageCount(); ++p)
      if (tabs->GetPage(p) == page) return static_cast<int>(p);
    return -1;
  }

  // What a case needs of the page it types in: where the value is typed, the field while it is
  // open, where the other set and a part lie on the screen, the tab of another page, and whether
  // the other set is the selected one.
  struct SPlace {
    std::function<wxPoint()> cell, otherSet, part;
    // The text the cell shows.
    std::function<std::string()> cellText;
    std::function<wxTextCtrl*()> editor;
    std::function<bool()> otherSelected;
    int otherTab = -1;
    wxWindow* rows = nullptr;
    // The control the other set and the part lie in: a click there leaves it the keyboard.
    wxWindow* selector = nullptr;
  };

  // OutB selected in the groups tree; the value goes to its left trim.
  SPlace TrimPlace(CWxMonCtrlConf* dialog) {
    CWxMonCtrlGroups* window = ShowTab<CWxMonCtrlGroups>(dialog);
    if (!window) return {};
    CWxColumnTree* tree = window->TreeWindow();
    ExpandAll(tree->Face());
    const TreeItem setB = ItemAt(tree->Face(), "Control Room/Outputs/OutB");
    const TreeItem setA = ItemAt(tree->Face(), "Control Room/Outputs/OutA");
    const TreeItem outputs = ItemAt(tree->Face(), "Control Room/Outputs");
    EXPECT_TRUE(setA && setB && outputs) << "the tree lacks the sets";
    tree->Face().SelectItem(setB);
    auto* list = dynamic_cast<CWxReportList*>(window->FindWindow(IDC_GROUPS_CHANNELS));
    EXPECT_NE(list, nullptr);
    if (!list) return {};
    EXPECT_EQ(list->Face().GetItemCount(), 2);
    EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {list->RowsWindow()}));
    CEditListCtrl& rules = sheet->FindPage<CMonCtrlGroups>()->ChannelList();
    SPlace place;
    place.cell = [list] { return RowCentre(list, 0, 3); };
    place.cellText = [list] { return list->Face().GetItemText(0, 3); };
    place.editor = [list, &rules] { return rules.IsEditing() ? list->EditorWindow() : nullptr; };
    place.otherSet = [tree, setA] { return RowCentre(tree->GetDataView(), setA); };
    place.part = [tree, outputs] { return RowCentre(tree->GetDataView(), outputs); };
    place.otherSelected = [tree, setA] { return tree->Face().GetSelectedItem() == setA; };
    place.otherTab = TabOf(dialog, dialog->Notebook()->GetPage(1));
    place.rows = list->RowsWindow();
    place.selector = tree;
    return place;
  }

  // FdB selected in the fold-down list; the value goes to the level of its first cross point.
  SPlace LevelPlace(CWxMonCtrlConf* dialog) {
    CWxMonCtrlFoldDown* window = ShowTab<CWxMonCtrlFoldDown>(dialog);
    if (!window) return {};
    CWxReportList* list = window->ListWindow();
    IReportList& rows = list->Face();
    int rowA = -1, rowB = -1;
    for (int r = 0; r < rows.GetItemCount(); ++r) {
      if (rows.GetItemText(r, 0) == "FdA") rowA = r;
      if (rows.GetItemText(r, 0) == "FdB") rowB = r;
    }
    EXPECT_TRUE(rowA >= 0 && rowB >= 0) << "the list lacks the matrices";
    if (rowA < 0 || rowB < 0) return {};
    rows.SetItemState(rowB, LIST_STATE_SELECTED | LIST_STATE_FOCUSED,
                      LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
    CWxGridCtrl* grid = window->GridWindow();
    EXPECT_EQ(grid->GetRowCount(), 3);
    EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {grid->GetGridWindow()}));
    SPlace place;
    place.cell = [grid] { return CellCentre(grid, 1, 1); };
    place.cellText = [grid] { return grid->GetItemText(1, 1); };
    place.editor = [grid]() -> wxTextCtrl* {
      if (!grid->IsCellEditControlShown()) return nullptr;
      wxGridCellEditor* editor = grid->GetCellEditor(grid->GetGridCursorRow(), grid->GetGridCursorCol());
      auto* field = dynamic_cast<wxTextCtrl*>(editor->GetWindow());
      editor->DecRef();
      return field;
    };
    place.otherSet = [list, rowA] { return RowCentre(list, rowA); };
    place.otherSelected = [&rows, rowA] { return rows.GetNextSelected(-1) == rowA; };
    place.otherTab = TabOf(dialog, dialog->Notebook()->GetPage(0));
    place.rows = grid->GetGridWindow();
    place.selector = list;
    return place;
  }

  // 6.5 typed into the place's cell: a click on the cell opens the list's field; the grid's opens
  // with the first key typed.
  static void TypeTheValue(SPlace& place, bool trim) {
    const wxPoint cell = place.cell();
    ASSERT_TRUE(xkeys::Click(cell.x, cell.y));
    if (trim) {
      ASSERT_TRUE(RunUntil([&] { return place.editor() && place.editor()->IsShownOnScreen(); }))
          << "no field";
      // The keyboard goes where the pointer is: the display has no window manager.
      const wxRect field = place.editor()->GetScreenRect();
      ASSERT_TRUE(xkeys::MovePointer(field.x + field.width / 2, field.y + field.height / 2));
    } else {
      // The keys go out once the grid has taken the click and the keyboard with it: typed at once,
      // they were now and then lost under a window manager.
      wxWindow* grid = place.rows->GetParent();
      ASSERT_TRUE(RunUntil([&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == grid || grid->IsDescendant(focus));
      })) << "the grid has no keyboard";
      ASSERT_TRUE(kvtest::RunUntilIdle());
    }
    ASSERT_TRUE(xkeys::Type("6.5"));
    ASSERT_TRUE(RunUntil([&] { return place.editor() && place.editor()->GetValue() == "6.5"; }))
        << "the field holds \"" << (place.editor() ? place.editor()->GetValue() : wxString()) << "\"";
  }

  int outA = -1, outB = -1, fdA = -1, fdB = -1;
};

// The value goes to the row, the column and the set it was typed for, however its edit ends: a
// click on the other set or on a part of the tree selects that row before the field hears that it
// lost the keyboard, and the other set keeps its value. Escape drops it and leaves the sheet open;
// a second Escape, with no field open, closes the sheet.
TEST_P(SheetTypedValues, AValueGoesToTheSetItWasTypedFor) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  const STypedCase& c = GetParam();
  MakeTwoSetStudio();
  CWxMonCtrlConf* dialog = Open();
  const std::unique_ptr<wxWindow, void (*)(wxWindow*)> closing(dialog, Close);
  SPlace place = c.typed == ETyped::ChannelTrim ? TrimPlace(dialog) : LevelPlace(dialog);
  ASSERT_FALSE(HasFailure());
  const bool trim = c.typed == ETyped::ChannelTrim;
  const u32 typedKey = static_cast<u32>(trim ? outB : fdB) << 16;
  const u32 otherKey = static_cast<u32>(trim ? outA : fdA) << 16;
  ASSERT_EQ(Read(kLevel, typedKey), 0.0f);
  const std::string textBefore = place.cellText();

  ASSERT_NO_FATAL_FAILURE(TypeTheValue(place, trim));

  switch (c.end) {
    case ETypedEnd::Return:
      ASSERT_TRUE(xkeys::Press("Return"));
      break;
    case ETypedEnd::ClickOnTheOtherSet: {
      const wxPoint at = place.otherSet();
      ASSERT_TRUE(xkeys::Click(at.x, at.y));
      ASSERT_TRUE(RunUntil([&] { return place.otherSelected(); })) << "the click selected nothing";
      break;
    }
    case ETypedEnd::ClickOnAPart: {
      const wxPoint at = place.part();
      ASSERT_TRUE(xkeys::Click(at.x, at.y));
      break;
    }
    case ETypedEnd::ClickOnAnotherTab: {
      const std::optional<wxPoint> at = TabCentre(dialog->Notebook(), place.otherTab);
      ASSERT_TRUE(at.has_value()) << "no tab " << place.otherTab;
      ASSERT_TRUE(xkeys::Click(at->x, at->y));
      ASSERT_TRUE(RunUntil([&] { return dialog->Notebook()->GetSelection() == place.otherTab; }))
          << "the tab stayed";
      break;
    }
    case ETypedEnd::CloseButton:
    case ETypedEnd::AltF4:
      FAIL() << "a sheet closed while typing is SheetClosedWhileTyping's case";
    case ETypedEnd::Escape:
      ASSERT_TRUE(xkeys::Press("Escape"));
      break;
  }
  ASSERT_TRUE(RunUntil([&] { return !place.editor() && !wxTheApp->HasPendingEvents(); }))
      << "the edit stayed open";
  // Escape ends only the field: the sheet stays, the cell keeps its text and the model its value.
  ASSERT_TRUE(dialog->IsShown()) << "the sheet closed";
  EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  wxdialogs::Capture(dialog, "profile-typed-" + TypedCaseName(testing::TestParamInfo<STypedCase>(c, 0)));

  if (c.end == ETypedEnd::Escape) {
    EXPECT_EQ(place.cellText(), textBefore);
    EXPECT_EQ(Read(kLevel, typedKey), 0.0f) << "the escaped value was taken";
    if (!trim) EXPECT_LT(Read(kActive, typedKey), 0.5f);
  } else {
    EXPECT_EQ(Read(kLevel, typedKey), 6.5f) << "the set the value was typed for";
    if (!trim) EXPECT_GT(Read(kActive, typedKey), 0.5f);
  }
  EXPECT_EQ(Read(kLevel, otherKey), 0.0f) << "the other set";
  if (!trim) EXPECT_LT(Read(kActive, otherKey), 0.5f);
  if (c.end == ETypedEnd::ClickOnTheOtherSet || c.end == ETypedEnd::ClickOnAPart) {
    wxWindow* focus = wxWindow::FindFocus();
    EXPECT_TRUE(focus && (focus == place.selector || place.selector->IsDescendant(focus)))
        << "the keyboard is not where the click went";
  }
  // With no field open, Escape closes the sheet.
  if (c.end == ETypedEnd::Escape) {
    ASSERT_TRUE(xkeys::Press("Escape"));
    EXPECT_TRUE(RunUntil([&] { return !dialog->IsShown(); })) << "the sheet stayed";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, SheetTypedValues, testing::ValuesIn(TypedCases()), TypedCaseName);

// A value left typed in a sheet run as the program runs it, whose window is then closed by its
// close button, or by a window manager on Alt+F4 while the field still has the keyboard: the value
// goes to the set it was typed for, as when the field loses the keyboard.
class SheetClosedWhileTyping : public SheetTypedValues {};

TEST_P(SheetClosedWhileTyping, TheTypedValueIsKept) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  const STypedCase& c = GetParam();
  MakeTwoSetStudio();
  const bool trim = c.typed == ETyped::ChannelTrim;
  const u32 typedKey = static_cast<u32>(trim ? outB : fdB) << 16;
  const u32 otherKey = static_cast<u32>(trim ? outA : fdA) << 16;
  ASSERT_EQ(Read(kLevel, typedKey), 0.0f);
  RunSheetModally(
      [&](CWxMonCtrlConf* dialog) {
        SPlace place = trim ? TrimPlace(dialog) : LevelPlace(dialog);
        ASSERT_FALSE(HasFailure());
        ASSERT_NO_FATAL_FAILURE(TypeTheValue(place, trim));
        wxdialogs::Capture(dialog,
                           "profile-typed-" + TypedCaseName(testing::TestParamInfo<STypedCase>(c, 0)));
      },
      c.end == ETypedEnd::AltF4 ? std::function<bool()>([&] { return Read(kLevel, typedKey) == 6.5f; })
                                : nullptr);
  EXPECT_EQ(Read(kLevel, typedKey), 6.5f) << "the set the value was typed for";
  EXPECT_EQ(Read(kLevel, otherKey), 0.0f) << "the other set";
  if (!trim) {
    EXPECT_GT(Read(kActive, typedKey), 0.5f);
    EXPECT_LT(Read(kActive, otherKey), 0.5f);
  }
}

INSTANTIATE_TEST_SUITE_P(ByItsCloseButton, SheetClosedWhileTyping,
                         testing::Values(STypedCase{ETyped::ChannelTrim, ETypedEnd::CloseButton},
                                         STypedCase{ETyped::FoldDownLevel, ETypedEnd::CloseButton}),
                         TypedCaseName);
INSTANTIATE_TEST_SUITE_P(ByTheWindowManager, SheetClosedWhileTyping,
                         testing::Values(STypedCase{ETyped::ChannelTrim, ETypedEnd::AltF4},
                                         STypedCase{ETyped::FoldDownLevel, ETypedEnd::AltF4}),
                         TypedCaseName);

}  // namespace
