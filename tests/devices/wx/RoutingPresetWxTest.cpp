// The routing-presets dialog as the user sees it: a unit with a preset whose sets carry names,
// coloured triggers and a header image, the window at its minimum size, Return and Escape in an
// open edit, an edit ended by a click of the mouse on another preset or below the presets, and
// an edit left open in the dialog run modally under a window manager that closes it on Alt+F4.
// The pictures go to screens/routing-presets-dialog.png, screens/routing-presets-clicked-<case>.png
// and screens/routing-presets-closing-<field>.png. On a screen scaled twice the dialog fits it
// (screens/routing-presets-scaled-twice.png).

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <string>

#include "app/devices/wx/WxRoutingPresetDialog.h"
#include "app/dialogs/wx/WxReportList.h"
#include "devices/RoutingPresetFixture.h"
#include "support/WxDialogs.h"
#include "tests/support/WindowManager.h"
#include "tests/support/WxAltF4.h"
#include "tests/support/XKeys.h"

namespace rtpre_test {
namespace {

using namespace rtpre;

void PressKey(wxWindow* dialog, int key) {
  wxKeyEvent event(wxEVT_CHAR_HOOK);
  event.m_keyCode = key;
  event.SetEventObject(dialog);
  dialog->GetEventHandler()->ProcessEvent(event);
}

class RoutingPresetWx : public RoutingPresetTest {
 protected:
  // Two presets on one unit; "Film mix" has named sets, triggers on and off, and set 2 active.
  PresetUnit* MakeStudio() {
    PresetUnit* unit = OneUnit({{0, L"Film mix", true, 1, 6}, {3, L"Broadcast", false, 2, 2}}, 32, 32);
    const wchar_t* sets[] = {L"Console", L"Playback", L"Tape", L""};
    for (u32 s = 0; s < 4; ++s) unit->Find(kSetName, s)->text = sets[s];
    unit->Find(kPriority, 1)->value = 2;
    for (u32 c = 16; c < 32; ++c) unit->Find(kInputType, c)->value = 2;
    unit->AddText(kInputName, 16, L"Dialog");
    unit->AddText(kOutputName, 0, L"Left");
    unit->AddText(kOutputName, 1, L"Right");
    for (u32 o = 0; o < 6; ++o) {
      unit->Find(kOutput, o)->value = static_cast<float>(o + 1);
      unit->Find(kInput, o)->value = static_cast<float>(o + 1);
      unit->Find(kInput, 256 + o)->value = static_cast<float>(o + 17);
    }
    auto trigger = [&](u32 key, float type, float bank, float sel, float state) {
      unit->Find(kTriggerType, key)->value = type;
      unit->Find(kTriggerBank, key)->value = bank;
      unit->Find(kTriggerSelect, key)->value = sel;
      unit->Find(kTriggerState, key)->value = state;
    };
    trigger(0, 2, 0, 3, 0);   // set 1: channel trigger, off
    trigger(4, 3, 0, 2, 1);   // set 2: port trigger, on
    trigger(5, 1, 0, 17, 1);  // set 2: tarn trigger, on
    unit->Find(kActiveSet, 0)->value = 2;
    return unit;
  }
};

TEST_F(RoutingPresetWx, ShowsAPresetAtTheMinimumSizeAndEditsInPlace) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  PresetUnit* unit = MakeStudio();
  MakeInventory();
  auto* dialog = new CWxRoutingPresetDialog(nullptr, inventory.get(), {});
  dialog->SetSize(1080, 540);
  dialog->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  EXPECT_EQ(dialog->GetMinSize(), wxSize(1080, 540));
  EXPECT_EQ(dialog->UnitBox()->GetSelection(), 0) << "the only unit is chosen";
  IReportList& presets = *dialog->GetList(IDC_RTPRE_PRESETS);
  ASSERT_EQ(presets.GetItemCount(), 2);
  presets.SetItemState(0, LIST_STATE_SELECTED | LIST_STATE_FOCUSED, LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
  dialog->Rules().FillSourceSets();
  dialog->Rules().FillOutputs();
  EXPECT_EQ(dialog->GetList(IDC_RTPRE_SETS)->GetItemCount(), 6);
  EXPECT_EQ(dialog->GetList(IDC_RTPRE_OUTPUTS)->GetItemCount(), 6);
  wxListItem column;
  column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE);
  ASSERT_TRUE(dialog->ListWindow(IDC_RTPRE_OUTPUTS)->GetColumn(3, column));
  EXPECT_EQ(column.GetText(), "Playback");
  EXPECT_EQ(column.GetImage(), IMAGE_GREEN);
  // The lists fill the window: the output list reaches near its bottom right.
  const wxRect outputs = dialog->ListWindow(IDC_RTPRE_OUTPUTS)->GetRect();
  const wxSize client = dialog->GetClientSize();
  EXPECT_LT(client.x - outputs.GetRight(), 30);
  EXPECT_LT(client.y - outputs.GetBottom(), 30);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog->ListWindow(IDC_RTPRE_PRESETS)->RowsWindow(),
                                                 dialog->ListWindow(IDC_RTPRE_OUTPUTS)->RowsWindow()}));
  EXPECT_TRUE(wxdialogs::Capture(dialog, "routing-presets-dialog"));

  // Return commits an open edit, Escape cancels it; neither closes the dialog.
  dialog->Rules().PresetList().BeginEdit(0, 1);
  auto* editor = dialog->ListWindow(IDC_RTPRE_PRESETS)->EditorWindow();
  ASSERT_NE(editor, nullptr);
  editor->ChangeValue("Film mix 2");
  PressKey(dialog, WXK_RETURN);
  kvtest::RunUntilIdle();
  EXPECT_EQ(unit->Text(kName, 0), L"Film mix 2");
  EXPECT_TRUE(dialog->IsShown());
  dialog->Rules().PresetList().BeginEdit(0, 1);
  editor->ChangeValue("Nothing");
  PressKey(dialog, WXK_ESCAPE);
  kvtest::RunUntilIdle();
  EXPECT_EQ(unit->Text(kName, 0), L"Film mix 2");
  EXPECT_TRUE(dialog->IsShown());
  dialog->Destroy();
  kvtest::RunUntilIdle();
}

// On a desktop scaled to twice its size (a 1600 x 1200 screen that holds 800 x 600), the dialog's
// least size is wider than the screen: it comes up within the screen, can't be made larger than
// it by its least size, and every control lies within it (a list's corner at least: the lists
// shrink and scroll).
TEST_F(RoutingPresetWx, OnAScreenScaledTwiceEveryControlCanBeReached) {
  setenv("GDK_SCALE", "2", 1);  // a process of its own: read as the toolkit starts
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  const wxRect screen = wxDisplay(0u).GetClientArea();
  ASSERT_EQ(screen.GetSize(), wxSize(800, 600)) << "the toolkit did not take the scale";
  MakeStudio();
  MakeInventory();
  auto* dialog = new CWxRoutingPresetDialog(nullptr, inventory.get(), {});
  dialog->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog->ListWindow(IDC_RTPRE_PRESETS)->RowsWindow(),
                                                 dialog->ListWindow(IDC_RTPRE_OUTPUTS)->RowsWindow()}));
  EXPECT_TRUE(screen.Contains(dialog->GetScreenRect())) << "the dialog is larger than the screen";
  EXPECT_LE(dialog->GetMinSize().x, screen.width);
  EXPECT_LE(dialog->GetMinSize().y, screen.height);
  EXPECT_TRUE(wxdialogs::Capture(dialog, "routing-presets-scaled-twice"));
  const wxRect client(dialog->ClientToScreen(wxPoint(0, 0)), dialog->GetClientSize());
  for (int id : {IDC_RTPRE_SELECT_LABEL, IDC_RTPRE_UNITS, IDC_RTPRE_OPEN_DEVICE_LIST, IDC_RTPRE_PRESETS,
                 IDC_RTPRE_SETS, IDC_RTPRE_OUTPUTS}) {
    SCOPED_TRACE(id);
    wxWindow* control = dialog->FindWindow(id);
    ASSERT_NE(control, nullptr);
    const wxRect at = control->GetScreenRect();
    const wxRect corner(at.GetTopLeft(), wxSize(std::min(at.width, 40), std::min(at.height, 20)));
    EXPECT_TRUE(client.Contains(corner) && client.Contains(at.GetTopLeft()) &&
                (dynamic_cast<CWxReportList*>(control) || client.Contains(at)))
        << "at " << at.x << "," << at.y << " " << at.width << "x" << at.height << ", the dialog's client "
        << client.x << "," << client.y << " " << client.width << "x" << client.height;
  }
  dialog->Destroy();
  kvtest::RunUntilIdle();
}

// A name typed with the keyboard, a source set's or a preset's, and the edit ended by a click of
// the mouse on the other preset or on the empty part of the preset list below the presets (which
// takes the selection away): the name goes to the preset it was typed for, and the preset shows
// it when it is chosen again (the picture). The set's name is begun by a click on its cell.
TEST_F(RoutingPresetWx, ANameEndedByAClickInThePresetListStaysWithItsPreset) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  struct SCase {
    const char* name;
    bool setName;       // a source set's name, else the preset's
    bool belowPresets;  // the click lands below the presets, else on the other preset
  };
  for (const SCase& c :
       {SCase{"set-name-below-the-presets", true, true}, SCase{"set-name-on-the-other-preset", true, false},
        SCase{"preset-name-below-the-presets", false, true},
        SCase{"preset-name-on-the-other-preset", false, false}}) {
    SCOPED_TRACE(c.name);
    [&] {
      TearDown();
      script = std::make_shared<SRtScript>();
      window = FakeRtWindow();
      PresetUnit* unit = MakeStudio();
      MakeInventory();
      auto* dialog = new CWxRoutingPresetDialog(nullptr, inventory.get(), {});
      dialog->SetSize(1080, 540);
      dialog->Show();
      CWxReportList* presets = dialog->ListWindow(IDC_RTPRE_PRESETS);
      CWxReportList* sets = dialog->ListWindow(IDC_RTPRE_SETS);
      ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {presets->RowsWindow(), sets->RowsWindow()}));
      auto centre = [](CWxReportList* list, int row, int column) {
        wxRect cell;
        list->GetSubItemRect(row, column, cell, wxLIST_RECT_BOUNDS);
        return list->ClientToScreen(wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2));
      };
      auto click = [](const wxPoint& at) { return xkeys::Click(at.x, at.y); };
      // Preset 1 ("Film mix") is chosen with the mouse; its sets fill the set list.
      ASSERT_TRUE(click(centre(presets, 0, 1)));
      ASSERT_TRUE(kvtest::RunUntil([&] { return dialog->GetList(IDC_RTPRE_SETS)->GetItemCount() == 6; }));
      ASSERT_EQ(dialog->GetList(IDC_RTPRE_PRESETS)->GetNextSelected(-1), 0);
      CEditListCtrl& rules = c.setName ? dialog->Rules().SetList() : dialog->Rules().PresetList();
      if (c.setName) {
        ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {sets->RowsWindow()}));
        ASSERT_TRUE(click(centre(sets, 0, 2)));
      } else {
        dialog->Rules().PresetList().BeginEdit(0, 1);
      }
      ASSERT_TRUE(kvtest::RunUntil([&] { return rules.IsEditing(); })) << "no edit opened";
      wxTextCtrl* editor = (c.setName ? sets : presets)->EditorWindow();
      ASSERT_TRUE(kvtest::RunUntil([&] { return editor->HasFocus(); })) << "the field has no keyboard";
      ASSERT_TRUE(xkeys::Type("SsX1"));
      ASSERT_TRUE(kvtest::RunUntil([&] { return editor->GetValue() == "SsX1"; }))
          << "the field holds \"" << editor->GetValue() << "\"";
      // The other preset's row, or a point below the last row.
      wxPoint at = centre(presets, 1, 1);
      if (c.belowPresets) at.y += 3 * presets->GetCharHeight() * 2;
      ASSERT_TRUE(presets->RowsWindow()->GetScreenRect().Contains(at));
      ASSERT_TRUE(click(at));
      ASSERT_TRUE(kvtest::RunUntil([&] { return !rules.IsEditing() && !wxTheApp->HasPendingEvents(); }))
          << "the edit did not end";
      EXPECT_EQ(dialog->GetList(IDC_RTPRE_PRESETS)->GetNextSelected(-1), c.belowPresets ? -1 : 1);
      const u32 id = c.setName ? kSetName : kName;
      EXPECT_EQ(unit->Text(id, 0), L"SsX1") << "the typed name was lost";
      // The other preset is preset 3: its name is key 3, its first source set key 3 * 4.
      const u32 otherKey = c.setName ? 3 * 4 : 3;
      EXPECT_NE(unit->Text(id, otherKey), L"SsX1") << "the name went to the other preset";
      for (const SWrite& w : unit->WritesOf(id))
        EXPECT_EQ(w.key, 0u) << "a name was written to key " << w.key;
      // Preset 1 chosen again shows the name.
      ASSERT_TRUE(click(centre(presets, 0, 1)));
      ASSERT_TRUE(kvtest::RunUntil([&] {
        return dialog->GetList(IDC_RTPRE_PRESETS)->GetNextSelected(-1) == 0 &&
               dialog->GetList(IDC_RTPRE_SETS)->GetItemCount() == 6 && !wxTheApp->HasPendingEvents();
      }));
      EXPECT_EQ(
          dialog->GetList(c.setName ? IDC_RTPRE_SETS : IDC_RTPRE_PRESETS)->GetItemText(0, c.setName ? 2 : 1),
          "SsX1");
      // The picture: Preset 1 chosen again, with the name.
      ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {presets->RowsWindow(), sets->RowsWindow()}));
      EXPECT_TRUE(wxdialogs::Capture(dialog, std::string("routing-presets-clicked-") + c.name));
      dialog->Destroy();
      kvtest::RunUntilIdle();
    }();
  }
}

// A preset's name and a source set's name, each typed and left open in the dialog run as the
// program runs it, closed by the window manager on Alt+F4 while the field still has the keyboard:
// the typed name goes to the unit, as when the field loses the keyboard to the close button's
// click.
TEST_F(RoutingPresetWx, ANameLeftOpenIsWrittenWhenTheWindowManagerClosesTheDialog) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  kvtest::CWindowManager manager;
  ASSERT_TRUE(manager.Runs()) << "openbox does not run (scripts/deps installs it)";
  PresetUnit* unit = MakeStudio();
  MakeInventory();
  const struct {
    const char* field;
    int list, row, column;
    u32 id, key;  // the unit's row of the name
  } cases[] = {{"preset-name", IDC_RTPRE_PRESETS, 0, 1, kName, 0},
               {"set-name", IDC_RTPRE_SETS, 0, 3, kSetName, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string typed = std::string("Typed ") + c.field;
    wxdialogs::RunAndCloseWithAltF4(
        [this] { ShowRoutingPresets(nullptr, inventory.get(), {}); },
        [&](wxDialog* shown) {
          auto* dialog = dynamic_cast<CWxRoutingPresetDialog*>(shown);
          ASSERT_NE(dialog, nullptr);
          dialog->GetList(IDC_RTPRE_PRESETS)
              ->SetItemState(0, LIST_STATE_SELECTED | LIST_STATE_FOCUSED,
                             LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
          dialog->Rules().FillSourceSets();
          dialog->Rules().FillOutputs();
          CEditListCtrl& rules =
              c.list == IDC_RTPRE_PRESETS ? dialog->Rules().PresetList() : dialog->Rules().SetList();
          rules.BeginEdit(c.row, c.column);
          ASSERT_TRUE(rules.IsEditing());
          wxTextCtrl* editor = dialog->ListWindow(c.list)->EditorWindow();
          ASSERT_TRUE(kvtest::RunUntil([&] { return editor->HasFocus(); })) << "the field has no keyboard";
          ASSERT_TRUE(xkeys::Type(typed));
          ASSERT_TRUE(kvtest::RunUntil([&] { return editor->GetValue() == typed; }))
              << "the field holds \"" << editor->GetValue() << "\"";
          wxdialogs::Capture(dialog, std::string("routing-presets-closing-") + c.field);
          ASSERT_TRUE(rules.IsEditing());
        },
        [&] { return unit->Text(c.id, c.key) == std::wstring(typed.begin(), typed.end()); });
    EXPECT_EQ(unit->Text(c.id, c.key), std::wstring(typed.begin(), typed.end())) << "the typed name was lost";
  }
}

}  // namespace
}  // namespace rtpre_test
