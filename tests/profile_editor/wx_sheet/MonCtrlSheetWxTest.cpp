// The monitor-profile sheet as the user sees it: the groups page of a studio's profile with two
// monitors, their sets and the talkback input; a monitor renamed in the tree with a character the
// tree does not take; the five tabs of a desk controller's profile; a desk controller's profile with
// a monitor, on which the toolkit has nothing to complain about. Pictures go to
// screens/profile-groups.png, screens/profile-sheet-selva.png and screens/profile-sheet-desk.png.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/notebook.h>
#include <wx/timer.h>

#include "EditorTestSupport.h"
#include "app/dialogs/wx/WxReportList.h"
#include "app/profile_editor/wx/WxBassMngtPreset.h"
#include "app/profile_editor/wx/WxColumnTree.h"
#include "app/profile_editor/wx/WxMonCtrlConf.h"
#include "app/profile_editor/wx/WxMonCtrlGroups.h"
#include "support/WxDialogs.h"

#include <functional>
#include <sstream>

using namespace editor_test;

namespace {

void Settle(int ms = 400) {
  wxGUIEventLoop loop;
  wxTimer stop;
  stop.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
  stop.StartOnce(ms);
  loop.Run();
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
  CWxMonCtrlConf* Open(CMonCtrlConf::PageMaker pages = {}) {
    sheet = std::make_unique<CMonCtrlConf>(profile.get(), profile.get(), Env(), std::move(pages));
    auto* dialog = new CWxMonCtrlConf(nullptr, *sheet);
    dialog->Show();
    Settle();
    return dialog;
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
  static void Close(CWxMonCtrlConf* dialog) {
    dialog->Destroy();
    for (int round = 0; round < 200 && wxTheApp->IsScheduledForDestruction(dialog); ++round) Settle(100);
  }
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
  Settle();
  EXPECT_TRUE(wxdialogs::Capture(dialog, "profile-groups"));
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
  Settle();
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
  Settle();
  EXPECT_TRUE(wxdialogs::Capture(dialog, "profile-sheet-selva"));
  Close(dialog);
}

TEST_F(SheetWx, PictureOfA51SetInFilterView) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  auto router = std::make_unique<ChannelUnit>(L"MS0301", L"Mesko");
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
  const int room = profile->AddGroup(L"Control Room", GT_OUTPUTS, 0, 0, 32, -1, false);
  profile->AddGroup(L"Sources", GT_SOURCES, 0, 0, 16, 0, false);
  const int mains = profile->AddGroup(L"Mains 5.1", GT_OUTPUT_SET, 0x50, 0, 0, -1, false);
  AddRef(room, mains);
  for (u32 r = 0; r < 6; ++r) {
    SElement e;
    e.kind = EK_CHANNEL;
    e.ref = r + 1;
    e.unit = 2;
    profile->SetElement(static_cast<unsigned>(mains), r, &e, false);
  }
  sheet = std::make_unique<CMonCtrlConf>(profile.get(), profile.get(), Env());
  auto* dialog = new CWxMonCtrlConf(nullptr, *sheet);
  dialog->SetClientSize(dialog->FromDIP(wxSize(1180, 380)));
  dialog->Show();
  Settle();
  CWxMonCtrlGroups* page = GroupsWindowOf(dialog);
  ASSERT_NE(page, nullptr);
  // The preset sets up the filters and the sub mix of the whole set.
  CWxBassMngtPreset preset(nullptr, profile.get(), mains);
  preset.Rules().Apply(nullptr);
  IColumnTree& tree = *page->GetTree();
  ExpandAll(tree);
  TreeItem set = 0;
  for (TreeItem head = tree.GetChildItem(0); head && !set; head = tree.GetNextSiblingItem(head))
    for (TreeItem part = tree.GetChildItem(head); part && !set; part = tree.GetNextSiblingItem(part))
      for (TreeItem item = tree.GetChildItem(part); item; item = tree.GetNextSiblingItem(item))
        if (tree.GetItemText(item, 0) == "Mains 5.1") set = item;
  ASSERT_NE(set, 0u);
  tree.SelectItem(set);
  IReportList& list = *page->GetChannelList();
  ASSERT_EQ(list.GetColumnCount(), 11);
  ASSERT_EQ(list.GetItemCount(), 6);
  EXPECT_EQ(list.GetItemText(0, 5), "80");
  Settle();
  // The first four columns fill the list's width and the filter columns lie right of them; for
  // the picture every column is narrowed to show them all.
  const int widths[] = {82, 92, 56, 64, 110, 50, 72, 100, 50, 72, 100};
  for (int c = 0; c < 11; ++c) list.SetColumnWidth(c, widths[c]);
  Settle();
  EXPECT_TRUE(wxdialogs::Capture(dialog, "profile-channels"));
  Close(dialog);
}

// The toolkit's warnings and criticals among what was printed on stderr, whatever their domain
// ("Gtk-CRITICAL **: ..."), one a line.
std::string ToolkitComplaints(const std::string& printed) {
  std::istringstream lines(printed);
  std::string line, complaints;
  while (std::getline(lines, line))
    if (line.find("-WARNING **") != std::string::npos || line.find("-CRITICAL **") != std::string::npos)
      complaints += line + "\n";
  return complaints;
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
    EXPECT_EQ(ToolkitComplaints(printed), "");
  }
  EXPECT_EQ(profile->GetProfileUnitName(), L"SV0412");
  EXPECT_TRUE(profile->IsMonitorActive(0));
  EXPECT_EQ(dialog->Notebook()->GetPageText(dialog->Notebook()->GetSelection()), "Selva");
  EXPECT_TRUE(wxdialogs::Capture(dialog, "profile-sheet-desk"));
  Close(dialog);
}

TEST_F(SheetWx, PictureOfTheBassManagementPreset) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  const int set = profile->AddGroup(L"Mains 5.1", GT_OUTPUT_SET, 0x50, 0, 0, -1, false);
  auto* dialog = new CWxBassMngtPreset(nullptr, profile.get(), set);
  dialog->Show();
  Settle();
  EXPECT_EQ(dialog->GetTitle(), "Bass Management Preset");
  EXPECT_EQ(dialog->GetText(IDC_BM_LFE_LP_FREQUENCY), "120");
  EXPECT_TRUE(dialog->GetCheck(IDC_BM_LFE_GAIN));
  EXPECT_TRUE(wxdialogs::Capture(dialog, "bm-preset"));
  dialog->Destroy();
  Settle(100);
}

}  // namespace
