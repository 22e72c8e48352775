// The fold-down and group-formats pages and the generator and import dialogs as the user sees them,
// on real profile models; the generator also run modally with clicks and keys through the display.
// Pictures: screens/profile-folddown.png (a 5.1>St matrix), screens/profile-formats.png,
// screens/format-generator.png, screens/format-generator-<case>.png and screens/import-profile.png.

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "IKvParams.h"
#include "app/dialogs/wx/WxPageControls.h"
#include "app/dialogs/wx/WxReportList.h"
#include "app/profile_editor/wx/WxImpProfDlg.h"
#include "app/profile_editor/wx/WxMonCtrlFoldDown.h"
#include "app/profile_editor/wx/WxMonCtrlGroupFormats.h"
#include "platform/loop/GLibLoop.h"
#include "profile_editor/PageFakes.h"
#include "support/WxDialogs.h"
#include "tests/support/HangGuard.h"
#include "tests/support/XKeys.h"

namespace editor_test {
namespace {

using kvtest::RunUntil;
using wxdialogs::Capture;
using wxdialogs::StartWx;

// A frame that holds one page window, as a tab of the sheet would.
template <class Window, class Page>
Window* ShowPage(wxFrame*& frame, Page& page, const wxString& title) {
  // The frame goes back to the caller through the reference, because the caller must destroy it.
  // The page window is its child and goes with it.
  frame = new wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(700, 460));
  auto* window = new Window(frame, page);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // Proportion 1 with wxEXPAND makes the page fill the frame in both directions.
  sizer->Add(window, 1, wxEXPAND);
  frame->SetSizer(sizer);
  frame->Layout();
  frame->Show();
  // A failure is recorded but the window is still returned, since a fatal assertion cannot be used
  // in a function that returns a value.
  EXPECT_TRUE(wxdialogs::WaitForDrawing(frame, {window}));
  return window;
}

class ProfileEditorWx : public ::testing::Test {
 protected:
  // Needs the inventory to be built already, which holds because members are built in the order
  // they are declared. Moving the profile above the inventory would break this.
  ProfileEditorWx() : profile(MakeProfile(inventory)) {}
  CGLibLoop loop;
  profiletest::FakeInventory inventory;
  std::unique_ptr<CProfileManager> profile;
};

TEST_F(ProfileEditorWx, TheFoldDownPageShowsAndEditsAMatrix) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  CMonCtrlFoldDown page(profile.get(), profile.get());
  profile->RegisterGrpCallback(&page);
  // A first matrix puts the one under test in row 1, so the checks below also show that the
  // selected row decides what the grid holds.
  profile->AddGroup(L"Near field", GT_MATRIX, 0x20, 0x10, 0, -1, false);
  const int id = profile->AddGroup(L"5.1>St", GT_MATRIX, 0x50, 0x20, 0, -1, false);
  ASSERT_TRUE(profile->ResetFoldDown(id));
  wxFrame* frame = nullptr;
  auto* window = ShowPage<CWxMonCtrlFoldDown>(frame, page, "Fold down");
  IReportList& list = *window->GetList();
  ASSERT_EQ(list.GetItemCount(), 2);
  // The first argument after the row gives the new states and the second says which states to
  // change, so the row becomes both selected and focused.
  list.SetItemState(1, LIST_STATE_SELECTED | LIST_STATE_FOCUSED, LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
  kvtest::RunUntilIdle();
  CWxGridCtrl& grid = *window->GridWindow();
  // One heading row plus the six channels of 5.1 gives 7 rows; one heading column plus the two
  // stereo outputs gives 3 columns.
  ASSERT_EQ(grid.GetNumberRows(), 7);
  ASSERT_EQ(grid.GetNumberCols(), 3);
  EXPECT_EQ(grid.GetCellValue(0, 2), "R");
  EXPECT_EQ(grid.GetCellValue(6, 0), "Lfe");
  // The heading row refuses edits, while the first level cell at (1, 1) takes them.
  EXPECT_TRUE(grid.IsReadOnly(0, 1));
  EXPECT_FALSE(grid.IsReadOnly(1, 1));
  EXPECT_EQ(window->ComboWindow(IDC_FOLDDOWN_INPUT)->GetStringSelection(), "5.1");

  // A typed cell reaches the page through the grid's end-of-edit event.
  grid.SetCellValue(2, 2, "-6");
  wxGridEvent changed(grid.GetId(), wxEVT_GRID_CELL_CHANGED, &grid, 2, 2);
  grid.GetEventHandler()->ProcessEvent(changed);
  // The two decimals show that the page read the typed text and wrote the cell again in its own
  // form.
  EXPECT_EQ(grid.GetCellValue(2, 2), "-6.00");
  u32 row = 0;
  float level = 0;
  // The group id sits above bit 16 and the cell number below it, so an id of 5 would give 0x50003.
  // For cell (2, 2) the number 3 equals (2 - 1) * 2 + (2 - 1): counted from 0, input 1 of
  // two-output rows, output 1.
  ASSERT_EQ(profile->GetMonitorParams(0)->FindParam(0x3021010, static_cast<u32>(id) << 16 | 3, &row), KV_OK);
  profile->GetMonitorParams(0)->GetValue(row, &level, nullptr);
  EXPECT_FLOAT_EQ(level, -6.0f);
  // The list rows and the grid cells are windows of their own, so both are waited for before the
  // picture is taken.
  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {window->ListWindow()->RowsWindow(), grid.GetGridWindow()}));
  EXPECT_TRUE(Capture(frame, "profile-folddown"));
  // A frame's Destroy is carried out later, when the loop is idle. The run that follows lets it
  // happen, and the page, which is still alive, must then have let go of its window.
  frame->Destroy();
  kvtest::RunUntilIdle();
  EXPECT_FALSE(page.HasWindow());
}

TEST_F(ProfileEditorWx, TheGroupFormatsPageShowsAFormatsChannelsAndMovesThem) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  // The two zeros leave channels 7 and 8 unassigned, which is what makes the note below appear.
  const int codes[8] = {0x100, 0x200, 0x300, 0x600, 0x800, 0x900, 0, 0};
  const int id = profile->AddFormat(8, L"Room 7.1 spare", codes);
  ASSERT_GT(id, 0);
  RecordingSheet sheet;
  CMonCtrlGroupFormats page(&sheet, profile.get(), profile.get());
  wxFrame* frame = nullptr;
  auto* window = ShowPage<CWxMonCtrlGroupFormats>(frame, page, "Group formats");
  CWxTreeCtrl& tree = *window->TreeWindow();
  // Item 0 stands for the top of the tree, whose two children are the preset and custom roots.
  ASSERT_EQ(tree.GetChildren(0).size(), 2u);
  EXPECT_EQ(tree.GetChildren(page.PresetRoot()).size(), 16u);
  const auto custom = tree.GetChildren(page.CustomRoot());
  ASSERT_EQ(custom.size(), 1u);
  tree.SelectItem(custom[0]);
  kvtest::RunUntilIdle();
  IReportList& channels = *window->GetChannelList();
  ASSERT_EQ(channels.GetItemCount(), 8);
  // Row 4 is the fifth channel and shows the name for code 0x800.
  EXPECT_EQ(channels.GetItemText(4, 1), "Left side 1");
  EXPECT_TRUE(window->NoteWindow()->IsShown());
  EXPECT_EQ(window->NoteWindow()->GetLabel(), "NOTE: Unassigned channels are not connected");
  EXPECT_TRUE(window->FindWindow(IDC_FORMATS_MOVE_DOWN)->IsEnabled());

  // A press on "Move down" moves the selected channel at once.
  channels.SetItemState(0, LIST_STATE_SELECTED | LIST_STATE_FOCUSED,
                        LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
  // The press alone makes the move and the release ends the repeating. Nothing pumps the loop
  // between them, so no repeat can add a second step.
  wxMouseEvent press(wxEVT_LEFT_DOWN);
  wxWindow* down = window->FindWindow(IDC_FORMATS_MOVE_DOWN);
  press.SetEventObject(down);
  down->GetEventHandler()->ProcessEvent(press);
  wxMouseEvent release(wxEVT_LEFT_UP);
  release.SetEventObject(down);
  down->GetEventHandler()->ProcessEvent(release);
  EXPECT_EQ(channels.GetItemText(0, 1), "Right");
  EXPECT_EQ(channels.GetItemText(1, 1), "Left");
  // The selection follows the moved channel to row 1, so another press would carry the same
  // channel further.
  EXPECT_EQ(channels.GetNextSelected(-1), 1);
  EXPECT_FALSE(page.IsRepeating());
  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {window}));
  EXPECT_TRUE(Capture(frame, "profile-formats"));

  // A rename in the tree's label editor reaches the model; presets refuse the editor.
  tree.EditLabel(tree.GetChildren(page.PresetRoot())[0]);
  // Gives a label editor the chance to open, so that the check for none means something.
  kvtest::RunUntilIdle();
  EXPECT_FALSE(tree.IsEditingLabel());
  tree.EditLabel(custom[0]);
  // The label editor opens when the toolkit gets to it: wait for it, not for a time.
  ASSERT_TRUE(kvtest::RunUntil([&] { return tree.IsEditingLabel(); }));
  tree.Tree()->GetEditControl()->SetValue("Room 5.1 spare");
  // The tree wrapper hands out items as plain numbers, and the toolkit's own id is made again from
  // that number.
  tree.Tree()->EndEditLabel(wxTreeItemId(reinterpret_cast<void*>(static_cast<std::uintptr_t>(custom[0]))));
  kvtest::RunUntilIdle();
  int count = 0;
  // The call on the left fills the count before the index is worked out, an order C++17 guarantees
  // for the subscript. The last entry is the custom format, the only one added.
  EXPECT_EQ(profile->GetFormatList(&count)[count - 1].name, L"Room 5.1 spare");
  EXPECT_EQ(tree.GetItemText(custom[0]), "Room 5.1 spare");
  frame->Destroy();
  kvtest::RunUntilIdle();
}

TEST_F(ProfileEditorWx, TheFormatGeneratorCountsTheChosenChannels) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  int id = -1;
  std::wstring name;
  // Made with new because Destroy deletes it later. OK writes its results through the two
  // pointers, so the id and the name must outlive the dialog.
  auto* dialog = new CWxGrpFrmtGen(nullptr, profile.get(), &id, &name);
  dialog->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  // With no channels chosen there is no format to make, so OK starts disabled.
  EXPECT_FALSE(dialog->FindWindow(wxID_OK)->IsEnabled());
  for (int box : {IDC_GEN_LEFT, IDC_GEN_CENTER, IDC_GEN_RIGHT}) {
    auto* check = dynamic_cast<wxCheckBox*>(dialog->FindWindow(box));
    ASSERT_NE(check, nullptr);
    check->SetValue(true);
    // SetValue on a check box sends no event, so the dialog would not learn of the tick without
    // this one.
    wxCommandEvent event(wxEVT_CHECKBOX, box);
    event.SetEventObject(check);
    check->GetEventHandler()->ProcessEvent(event);
  }
  dialog->SetText(IDC_GEN_SIDE_PAIRS, "2");
  // Setting the text only fills the edit; the commit stands for leaving it.
  dialog->Rules().CommitEdit(IDC_GEN_SIDE_PAIRS);
  dialog->SetText(IDC_GEN_SUBWOOFERS, "1");
  dialog->Rules().CommitEdit(IDC_GEN_SUBWOOFERS);
  dialog->SetText(IDC_GEN_NAME, "Room 5.1 wide");
  // Left, center and right make 3, two side pairs add 4 and the subwoofer adds 1, which gives 8.
  EXPECT_EQ(dialog->GetText(IDC_GEN_TOTAL), "8");
  EXPECT_TRUE(dialog->FindWindow(wxID_OK)->IsEnabled());
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  EXPECT_TRUE(Capture(dialog, "format-generator"));
  ASSERT_TRUE(dialog->Rules().OnOK());
  EXPECT_GT(id, 0x10000);
  EXPECT_EQ(name, L"Room 5.1 wide");
  dialog->Destroy();
  kvtest::RunUntilIdle();
}

// Runs the dialog modally, as the program does, and once it is on the screen and drawn acts on it
// as the user would; what its modal run returned. A dialog that act left open ends as Cancel.
int RunModalAs(wxDialog& dialog, const std::function<void()>& act) {
  // A dialog that never comes up fails the test, which ends it: nothing else would end the loop.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
  // ShowModal does not return until the dialog closes, so the actions have to run from inside its
  // own event loop. The one-shot timer starts itself again every 20 ms until the dialog is modal
  // and on the screen.
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (!dialog.IsModal() || !dialog.IsShownOnScreen()) {
      if (std::chrono::steady_clock::now() > end) FAIL() << "the dialog did not come up";
      timer.StartOnce(20);
      return;
    }
    EXPECT_TRUE(wxdialogs::WaitForDrawing(&dialog, {&dialog}));
    act();
    // A fatal assertion inside act returns only from act. Ending the dialog here lets ShowModal
    // return, and the Cancel result then fails the caller's check for OK.
    if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
  });
  timer.StartOnce(20);
  return dialog.ShowModal();
}

// A left click in the middle of a window, through the display.
bool ClickOn(wxWindow* window) {
  // Accepts null so that callers can pass the result of a lookup directly and get false for a
  // missing window.
  if (!window) return false;
  // Screen coordinates are needed because the click goes through the display and not to the window
  // itself.
  const wxRect area = window->GetScreenRect();
  return xkeys::Click(area.x + area.width / 2, area.y + area.height / 2);
}

// What the user does in the generator: the boxes ticked, then counts typed, each ended with a key
// ("Tab", "Return") or, with none, by the click on OK that follows; and what it must give: the
// total shown once the count is typed (before the edit is left) and again after the key, what the
// edit shows then, and the channel codes of the format OK makes.
struct SGeneratorCase {
  // Also becomes the test's name and part of the picture's file name, so it must be unique and
  // made of letters, digits or underscores.
  const char* name;
  std::vector<int> ticked;
  struct STyped {
    int edit;
    const char* text;
    // Expected twice: as soon as the text is complete, and again after the edit has been left.
    const char* total;
    // Null leaves the edit focused, so the click on OK has to take in the count. In that case the
    // shown text is not compared.
    const char* endKey;
    const char* shown;
  };
  std::vector<STyped> typed;
  // In channel order, with 0 for a channel that has no assignment.
  std::vector<int> codes;
};

// The codes do not follow the order of typing: the subwoofer's 0x600 comes last even where it was
// typed before the side pairs. A second pair adds 1 to both codes of the first, so 0x800 and 0x900
// are followed by 0x801 and 0x901.
std::vector<SGeneratorCase> GeneratorCases() {
  // In the second case "2.9" counts as 2 pairs, so the total goes from 2 to 6, and the subwoofer
  // makes 7. In the last case left and one top pair make 3. The "20" rear pairs count as 8, which
  // gives 3 + 16 = 19, and the edit shows 8 once it is left. Raising the total to 21 then adds two
  // unassigned channels, the two zeros at the end.
  return {
      {"LeftRightAndASidePair",
       {IDC_GEN_LEFT, IDC_GEN_RIGHT},
       {{IDC_GEN_SIDE_PAIRS, "1", "4", "Tab", "1"}},
       {0x100, 0x200, 0x800, 0x900}},
      {"TwoSidePairsAndASubwooferTypedLastThenOk",
       {IDC_GEN_LEFT, IDC_GEN_RIGHT},
       {{IDC_GEN_SIDE_PAIRS, "2.9", "6", "Return", "2"}, {IDC_GEN_SUBWOOFERS, "1", "7", nullptr, nullptr}},
       {0x100, 0x200, 0x800, 0x900, 0x801, 0x901, 0x600}},
      {"CenterASubwooferAndTwoSidePairs",
       {IDC_GEN_CENTER},
       {{IDC_GEN_SUBWOOFERS, "1", "2", "Tab", "1"}, {IDC_GEN_SIDE_PAIRS, "2", "6", "Return", "2"}},
       {0x300, 0x800, 0x900, 0x801, 0x901, 0x600}},
      {"TopAndRearPairsAndARaisedTotal",
       {IDC_GEN_LEFT},
       {{IDC_GEN_TOP_PAIRS, "1", "3", "Tab", "1"},
        {IDC_GEN_REAR_PAIRS, "20", "19", "Return", "8"},
        {IDC_GEN_TOTAL, "21", "21", "Return", "21"}},
       {0x100, 0xC00, 0xD00, 0xA00, 0xB00, 0xA01, 0xB01, 0xA02, 0xB02, 0xA03, 0xB03,
        0xA04, 0xB04, 0xA05, 0xB05, 0xA06, 0xB06, 0xA07, 0xB07, 0,     0}},
  };
}

class FormatGeneratorTyped : public ProfileEditorWx, public testing::WithParamInterface<SGeneratorCase> {};

TEST_P(FormatGeneratorTyped, TheTotalFollowsEachTypedCountAndOkMakesEveryChannel) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  const SGeneratorCase& c = GetParam();
  int id = -1;
  std::wstring name;
  // Lives on the stack, since a dialog run modally needs no Destroy and is still there for the
  // checks that follow.
  CWxGrpFrmtGen dialog(nullptr, profile.get(), &id, &name);
  auto* total = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(IDC_GEN_TOTAL));
  ASSERT_NE(total, nullptr);
  const int result = RunModalAs(dialog, [&] {
    for (int box : c.ticked) {
      auto* check = dynamic_cast<wxCheckBox*>(dialog.FindWindow(box));
      ASSERT_TRUE(check && ClickOn(check)) << "the display's test extension";
      // The click reaches the box by way of the display, so the tick appears some time after the
      // call returns.
      ASSERT_TRUE(RunUntil([check] { return check->GetValue(); })) << "box " << box << " not ticked";
    }
    for (const auto& typed : c.typed) {
      auto* edit = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(typed.edit));
      ASSERT_TRUE(edit && ClickOn(edit));
      // Typed keys go to whichever window has the focus, so typing must wait for it.
      ASSERT_TRUE(RunUntil([edit] { return wxWindow::FindFocus() == edit; })) << "edit " << typed.edit;
      // Selects the old count so that the typed text replaces it and is not added to it.
      edit->SelectAll();
      ASSERT_TRUE(xkeys::Type(typed.text));
      // The characters arrive one by one; only the complete text may be compared with the expected
      // total.
      ASSERT_TRUE(RunUntil([&] { return edit->GetValue() == typed.text; }))
          << "edit " << typed.edit << " holds \"" << edit->GetValue() << "\"";
      // The edit still has the focus here, so this shows that the total follows the typing and
      // does not wait for the edit to be left.
      EXPECT_EQ(total->GetValue().ToStdString(), typed.total) << "as edit " << typed.edit << " is typed";
      if (!typed.endKey) continue;
      ASSERT_TRUE(xkeys::Press(typed.endKey));
      // Return has to move the focus on just as Tab does, without pressing the dialog's default
      // button.
      ASSERT_TRUE(RunUntil([edit] { return wxWindow::FindFocus() != edit; })) << typed.endKey;
      // Lets events caused by leaving the edit finish before the total and the corrected text are
      // read.
      ASSERT_TRUE(kvtest::RunUntilIdle());
      EXPECT_EQ(total->GetValue().ToStdString(), typed.total) << "after edit " << typed.edit;
      EXPECT_EQ(edit->GetValue().ToStdString(), typed.shown);
      EXPECT_TRUE(dialog.IsModal()) << typed.endKey << " closed the dialog";
    }
    ASSERT_TRUE(wxdialogs::WaitForDrawing(&dialog, {&dialog}));
    Capture(&dialog, std::string("format-generator-") + c.name);
    wxWindow* ok = dialog.FindWindow(wxID_OK);
    ASSERT_TRUE(ok->IsEnabled());
    ASSERT_TRUE(ClickOn(ok));
    EXPECT_TRUE(RunUntil([&] { return !dialog.IsModal(); })) << "OK left the dialog open";
  });
  // Cancel here means that the actions stopped early and RunModalAs closed the dialog.
  EXPECT_EQ(result, wxID_OK);
  ASSERT_GT(id, 0x10000);
  // The name was never typed in this test, so the format gets the dialog's own default.
  EXPECT_EQ(name, L"New Group Format");
  int count = 0;
  const SGroupFormat* formats = profile->GetFormatList(&count);
  const SGroupFormat* made = nullptr;
  // Searches by the returned id, so the test does not depend on where the new format lands in the
  // list.
  for (int f = 0; f < count; ++f)
    if (formats[f].id == id) made = &formats[f];
  ASSERT_NE(made, nullptr);
  std::vector<int> codes;
  // Covers every channel of the format, so a wrong channel count fails the comparison as well as a
  // wrong code.
  for (int ch = 0; ch < made->channelCount; ++ch) codes.push_back(made->layout[ch].code);
  EXPECT_EQ(codes, c.codes);
}

// Names each test after its case in place of a running number.
INSTANTIATE_TEST_SUITE_P(Generator, FormatGeneratorTyped, testing::ValuesIn(GeneratorCases()),
                         [](const testing::TestParamInfo<SGeneratorCase>& info) { return info.param.name; });

TEST_F(ProfileEditorWx, TheImportDialogShowsAReadFilesGroupsAndFormats) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  // A second profile that exists only to be written to a file; what is imported goes into the
  // fixture's profile.
  auto source = MakeProfile(inventory);
  const int lcr[3] = {0x100, 0x300, 0x200};
  // The returned id serves as the format of "Mains" below, so that importing this group involves a
  // custom format.
  const int wide = source->AddFormat(3, L"LCR wide", lcr);
  const int quad[4] = {0x100, 0x200, 0x800, 0x900};
  source->AddFormat(4, L"Quad", quad);
  source->AddGroup(L"DAW", GT_INPUT_SET, 0x20, 0, 0, 0, false);
  source->AddGroup(L"Playback 5.1", GT_INPUT_SET, 0x50, 0, 0, 0, false);
  source->AddGroup(L"Mains", GT_OUTPUT_SET, wide, 0, 0, 0, false);
  const int down = source->AddGroup(L"5.1>St", GT_MATRIX, 0x50, 0x20, 0, -1, false);
  source->ResetFoldDown(down);
  // Must be a writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/kvimportwx-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string path = dir + "/studio.kvprof";
  ASSERT_TRUE(source->SaveProfile(path));

  // The folder is captured by reference, so it has to outlive the dialog.
  auto* dialog = new CWxImpProfDlg(nullptr, profile.get(), [&dir] { return dir; });
  dialog->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  // Hands the path straight to the dialog's rules, so no file chooser has to be operated.
  dialog->Rules().OpenFile(path);
  IReportList& groups = *dialog->GetList(IDC_IMPORT_GROUPS);
  // The rows follow the order of the AddGroup calls above, so row 2 is "Mains" and row 3 the
  // 5.1>St matrix. The talkback input is not offered.
  ASSERT_EQ(groups.GetItemCount(), 4);
  EXPECT_EQ(groups.GetItemText(2, 1), "Output set");
  EXPECT_EQ(groups.GetItemText(2, 2), "LCR wide");
  EXPECT_EQ(groups.GetItemText(3, 3), "Stereo");
  EXPECT_EQ(dialog->GetList(IDC_IMPORT_FORMATS)->GetItemCount(), 2);
  groups.SetCheck(2, true);
  groups.SetCheck(3, true);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  EXPECT_TRUE(Capture(dialog, "import-profile"));
  // Called directly in place of a click on OK; it brings the two ticked groups into the profile.
  ASSERT_TRUE(dialog->Rules().DoDataExchange(true));
  int count = 0;
  profile->GetGroupList(&count);
  EXPECT_EQ(count, 3) << "the talkback input and the two imported groups";
  dialog->Destroy();
  kvtest::RunUntilIdle();
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace editor_test
