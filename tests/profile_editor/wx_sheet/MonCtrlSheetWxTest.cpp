// The monitor-profile sheet as the user sees it: the groups page of a studio's profile with two
// monitors, their sets and the talkback input; a monitor renamed in the tree with a character the
// tree does not take; the five tabs of a desk controller's profile. Pictures go to
// screens/profile-groups.png and screens/profile-sheet-selva.png.

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/notebook.h>
#include <wx/timer.h>

#include "EditorTestSupport.h"
#include "app/profile_editor/wx/WxColumnTree.h"
#include "app/profile_editor/wx/WxMonCtrlConf.h"
#include "app/profile_editor/wx/WxMonCtrlGroups.h"
#include "support/WxDialogs.h"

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
  static void Close(CWxMonCtrlConf* dialog) {
    dialog->Destroy();
    Settle(100);
  }
};

TEST_F(SheetWx, PictureOfTheGroupsPage) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  MakeStudio();
  CWxMonCtrlConf* dialog = Open();
  EXPECT_EQ(dialog->GetTitle(), "Monitor Profile Configuration");
  ASSERT_EQ(dialog->Notebook()->GetPageCount(), 1u);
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

}  // namespace
