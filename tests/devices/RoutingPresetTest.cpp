// The routing-presets dialog's rules on an inventory of stand-in second-generation units: the unit
// box, the preset list (order, names, check boxes, edits, add, remove, move), the source-set and
// output lists with their texts, colours and header images, the assignment menus and the keys.

#include <gtest/gtest.h>

#include "devices/RoutingPresetFixture.h"

using namespace rtpre_test;
using namespace rtpre;

namespace {

// ---- units ----

TEST_F(RoutingPresetTest, ListsOnlyConnectedReadySecondGenerationUnitsWithPresets) {
  // The name and ID rows (A, 1) differ from the discovery reply (Alpha, 4) on purpose: the
  // expected texts show that the box takes the inventory's data. VK1 is connected first and still
  // listed second.
  Connect(L"VK1", L"Vesko", MakePresetUnit(L"A", 1), US_READY, L"Alpha", 4);
  Connect(L"PR1", L"Pirel", MakePresetUnit(L"B", 2), US_READY, L"Beta", 5);
  Connect(L"VR1", L"Varro", MakePresetUnit(L"C", 3));        // not a preset unit type
  Connect(L"TS1", L"Tessin", MakePresetUnit(L"D", 4), 0x3);  // not ready
  auto inactive = MakePresetUnit(L"E", 5);
  // One inactive row, the name of preset 0, is enough to keep the whole unit out of the box.
  inactive->Find(kName, 0)->availability = KV_INACTIVE;
  Connect(L"HL1", L"Halde", std::move(inactive));             // preset names not available
  Connect(L"RD1", L"Rudal", std::make_unique<PresetUnit>());  // no presets at all
  Discover(L"LM1", L"Lumet");                                 // not connected
  Open();
  EXPECT_EQ(window.units, (std::vector<std::string>{"Beta, ID: 5, SN: PR1", "Alpha, ID: 4, SN: VK1"}));
  EXPECT_EQ(window.selected, -1) << "two units: none is chosen for the user";
  EXPECT_EQ(window.presets.GetItemCount(), 0);
  EXPECT_EQ(window.sets.GetItemCount(), 0);
  EXPECT_EQ(window.outputs.GetItemCount(), 0);
}

TEST_F(RoutingPresetTest, ASingleUnitIsSelectedOnOpening) {
  OneUnit({{0, L"Live", true, 1}});
  Open();
  ASSERT_EQ(window.units.size(), 1u);
  EXPECT_EQ(window.selected, 0);
  EXPECT_EQ(window.presets.Column(1), (std::vector<std::string>{"Live"}));
}

TEST_F(RoutingPresetTest, TheSelectedUnitSurvivesARefillAndARename) {
  Connect(L"VK1", L"Vesko", MakePresetUnit(L"A", 1), US_READY, L"Alpha", 4);
  PresetUnit* b = Connect(L"VK2", L"Vesko", MakePresetUnit(L"B", 2), US_READY, L"Beta", 5);
  Open();
  // SelectUnit just moves the window's index. The dialog learns of the choice from
  // OnUnitSelChange, so a test needs both calls.
  window.SelectUnit(1);
  dialog->OnUnitSelChange();
  ASSERT_EQ(window.units[1], "Beta, ID: 5, SN: VK2");
  // The unit is renamed with a comma in its name: the selection still follows its serial.
  const std::wstring name = L"Zeta, 2";
  // The new name puts one comma more into the box text, so code that split the text at commas to
  // find the serial would go wrong here.
  b->Report(kUnitName, 0, 0, &name);
  ASSERT_EQ(window.selected, 1);
  EXPECT_EQ(window.units[1], "Zeta, 2, ID: 5, SN: VK2");
  // A refill clears the box, and with it the selection, so the dialog has to choose the same unit
  // again.
  dialog->OnUnitListChanged(0, nullptr);
  EXPECT_EQ(window.selected, 1);
}

TEST_F(RoutingPresetTest, OpenDeviceListRunsTheMainWindowsCommand) {
  Open();
  dialog->OnOpenDeviceList();
  EXPECT_EQ(deviceListRuns, 1);
}

// ---- presets ----

TEST_F(RoutingPresetTest, PresetsAreOrderedByTheirOrderValueAndUnnamedDisabledOnesHidden) {
  OneUnit({{0, L"Zero", true, 3},
           {1, L"One", false, 1},
           {2, L"", true, 2},
           {3, L"", false, 0},  // neither named nor enabled: not a preset
           {4, L"Four", false, 1},
           {5, L"Five", true, 0}});
  Open();
  // The order values are 0 for preset 5, 1 for presets 1 and 4, 2 for preset 2 and 3 for preset 0.
  // The tie goes to the lower index. Preset 2 has no name but is enabled, so it is listed under
  // its number counted from 1.
  EXPECT_EQ(window.presets.Column(1), (std::vector<std::string>{"Five", "One", "Four", "Preset 3", "Zero"}));
  std::vector<bool> checks;
  for (int r = 0; r < window.presets.GetItemCount(); ++r) checks.push_back(window.presets.GetCheck(r));
  EXPECT_EQ(checks, (std::vector<bool>{true, false, false, true, true}));
  EXPECT_EQ(window.presets.Column(2)[0], "8");
  // Maps a list row to a preset index: row 0 shows preset 5. Commands given for a row have to go
  // through this.
  EXPECT_EQ(dialog->PresetOrder(), (std::vector<unsigned>{5, 1, 4, 2, 0}));
}

TEST_F(RoutingPresetTest, TheActiveBoxWritesTheEnableFlag) {
  PresetUnit* unit = OneUnit({{0, L"A", true, 1}, {1, L"B", false, 2}});
  Open();
  EXPECT_TRUE(unit->WritesOf(kEnable).empty()) << "filling shows the stored flags";
  // The second row is clicked first, so the expected keys 1 and 0 also show that the writes follow
  // the clicks and not the rows.
  window.presets.UserCheck(1, true);
  window.presets.UserCheck(0, false);
  const auto writes = unit->WritesOf(kEnable);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].key, 1u);
  EXPECT_EQ(writes[0].value, 1.0f);
  EXPECT_EQ(writes[1].key, 0u);
  EXPECT_EQ(writes[1].value, 0.0f);
  EXPECT_EQ(unit->Value(kEnable, 1), 1.0f);
}

TEST_F(RoutingPresetTest, RenamingWritesTheNameAndAnEmptyNameBecomesTheDefault) {
  // Preset 6 stands in row 0, so a write that used the row as its key would miss the name row read
  // below.
  PresetUnit* unit = OneUnit({{6, L"Old", true, 1}});
  Open();
  dialog->PresetList().BeginEdit(0, 1);
  window.presets.UserType("Stage");
  // The first argument stands for Return and the second for Escape. Return stores the open edit.
  dialog->PreTranslateKey(true, false);
  EXPECT_EQ(unit->Text(kName, 6), L"Stage");
  EXPECT_EQ(window.presets.Column(1)[0], "Stage") << "repainted from the unit's report";

  dialog->PresetList().BeginEdit(0, 1);
  window.presets.UserType("");
  dialog->PreTranslateKey(true, false);
  // The default name counts from 1, so preset 6 becomes "Preset 7".
  EXPECT_EQ(unit->Text(kName, 6), L"Preset 7");

  const std::size_t before = unit->writes.size();
  dialog->PresetList().BeginEdit(0, 1);
  window.presets.UserType("Cancelled");
  EXPECT_TRUE(dialog->PreTranslateKey(false, true));
  // The field still loses the keyboard after Escape, and this late event must not store the text
  // that was given up.
  window.presets.LoseFocus();
  EXPECT_EQ(unit->writes.size(), before) << "a cancelled rename stores nothing";
}

// A name being typed, a preset's or a source set's, stays with the unit and the preset it was
// typed for, whatever ends its edit: Return; a click on another preset or below the presets, which
// the list takes before the field hears that it lost the keyboard (the selection has moved on or
// gone by then); another unit chosen in the unit box; a menu of the trigger cells, dismissed.
TEST_F(RoutingPresetTest, ATypedNameStaysWithThePresetItWasTypedFor) {
  enum class EField { PresetName, SetName };
  enum class EEnd { Return, ClickOnAnotherPreset, ClickBelowThePresets, AnotherUnit, TriggerMenu };
  const char* const kFields[] = {"preset name", "set name"};
  const char* const kEnds[] = {"Return", "a click on another preset", "a click below the presets",
                               "another unit chosen", "a trigger cell's menu"};
  for (EField field : {EField::PresetName, EField::SetName})
    for (EEnd end : {EEnd::Return, EEnd::ClickOnAnotherPreset, EEnd::ClickBelowThePresets, EEnd::AnotherUnit,
                     EEnd::TriggerMenu}) {
      SCOPED_TRACE(std::string(kFields[static_cast<int>(field)]) + ", " + kEnds[static_cast<int>(end)]);
      // A failed ASSERT returns from the function it stands in. Inside a lambda it ends this one
      // combination, and the other nine still run.
      [&] {
        // The old dialog points to window and ui, so it has to be gone before both are replaced
        // below.
        TearDown();
        script = std::make_shared<SRtScript>();
        window = FakeRtWindow();
        ui = FakeDialogUi();
        // Presets 0 and 3 fill rows 0 and 1, so a row taken for a preset index shows up as a wrong
        // key.
        PresetUnit* unit = OneUnit({{0, L"Film", true, 1}, {3, L"Live", true, 2}});
        auto other = MakePresetUnit(L"Hall", 4);
        other->Find(kName, 0)->text = L"Other";
        PresetUnit* hall = Connect(L"VK0002", L"Vesko", std::move(other), US_READY, L"Hall", 4);
        Open();
        ASSERT_EQ(window.units.size(), 2u);
        // With two units in the box none is chosen on opening, so the test chooses the first
        // itself.
        window.SelectUnit(0);
        dialog->OnUnitSelChange();
        ASSERT_EQ(window.presets.Column(1), (std::vector<std::string>{"Film", "Live"}));
        SelectPresetRow(0);
        FakeReportList& typedIn = field == EField::SetName ? window.sets : window.presets;
        if (field == EField::SetName) {
          // Source sets start at column 2, so column 3 is the set with index 1. For preset 0 its
          // name has key 0 * 4 + 1 = 1.
          window.sets.UserClick(0, 3);
        } else {
          // The fake ui chooses the menu entry with this text, so the rename opens from the menu
          // as it does for a user.
          ui.pick = "Rename";
          window.presets.UserRightClick(0);
        }
        ASSERT_TRUE((field == EField::SetName ? dialog->SetList() : dialog->PresetList()).IsEditing());
        typedIn.UserType("Typed");
        switch (end) {
          case EEnd::Return:
            dialog->PreTranslateKey(true, false);
            break;
          case EEnd::ClickOnAnotherPreset:
            window.presets.Select(1);
            typedIn.LoseFocus();
            break;
          case EEnd::ClickBelowThePresets:
            window.presets.Select(-1);
            ASSERT_EQ(window.presets.GetNextSelected(-1), -1);
            typedIn.LoseFocus();
            break;
          case EEnd::AnotherUnit:
            window.SelectUnit(1);
            // The dialog has already turned to the other unit when the field loses the keyboard,
            // so the text must be stored by the unit it was typed for and not by the current one.
            dialog->OnUnitSelChange();
            typedIn.LoseFocus();
            break;
          case EEnd::TriggerMenu:
            // An empty pick dismisses the menu, so the typed name has to be stored by the opening
            // of the menu and not by a command.
            ui.pick.clear();
            window.sets.Select(2);
            dialog->OnEditListRightClick(IDC_RTPRE_SETS, 2, 3);
            // The preset name's edit was itself opened from a menu, which makes this the second
            // one in that case.
            EXPECT_EQ(ui.menus.size(), field == EField::SetName ? 1u : 2u);
            break;
        }
        EXPECT_FALSE(dialog->PresetList().IsEditing());
        EXPECT_FALSE(dialog->SetList().IsEditing());
        if (field == EField::SetName) {
          EXPECT_EQ(unit->Text(kSetName, 0 * 4 + 1), L"Typed") << "the typed name was lost";
          // Key 13 is the same set in preset 3, where the name would land if the store followed
          // the new selection.
          EXPECT_EQ(unit->Text(kSetName, 3 * 4 + 1), L"");
          EXPECT_TRUE(hall->WritesOf(kSetName).empty());
        } else {
          EXPECT_EQ(unit->Text(kName, 0), L"Typed") << "the typed name was lost";
          EXPECT_EQ(unit->Text(kName, 3), L"Live");
          EXPECT_TRUE(hall->WritesOf(kName).empty());
        }
      }();
    }
}

// The preset menu's command goes to the preset it was opened for: the unit may reorder its presets
// while the menu is open (the row then shows another preset), or the preset may go (its commands go
// with it). A rename open while the presets are reordered follows its preset's row.
TEST_F(RoutingPresetTest, APresetMenuCommandGoesToThePresetItWasOpenedFor) {
  enum class EMeanwhile { Reordered, Removed };
  struct SCase {
    const char* what;
    const char* entry;
    EMeanwhile meanwhile;
  };
  // The lambda below runs once for each case, with a new inventory, window and ui, because a case
  // changes the order or the presence of the presets.
  for (const SCase& c :
       {SCase{"Remove Preset, the presets reordered", "Remove Preset", EMeanwhile::Reordered},
        SCase{"Rename, the presets reordered", "Rename", EMeanwhile::Reordered},
        SCase{"Move Up, the presets reordered", "Move Up", EMeanwhile::Reordered},
        SCase{"Set Channel Count, the preset gone", "Set Channel Count", EMeanwhile::Removed},
        SCase{"Remove Preset, the preset gone", "Remove Preset", EMeanwhile::Removed}}) {
    SCOPED_TRACE(c.what);
    [&] {
      TearDown();
      script = std::make_shared<SRtScript>();
      window = FakeRtWindow();
      ui = FakeDialogUi();
      PresetUnit* unit = OneUnit({{0, L"Film", true, 1}, {3, L"Live", true, 2}, {5, L"Talk", true, 3}});
      Open();
      SelectPresetRow(1);  // "Live", preset 3
      ui.pick = c.entry;
      // Runs while the menu is open, after the dialog has settled which preset it is for and
      // before the chosen command is carried out.
      ui.whileMenuOpen = [&] {
        if (c.meanwhile == EMeanwhile::Reordered) {
          // After this report presets 3 and 5 both hold 3 and the lower index stays ahead. The
          // second report, 2 for preset 5, is the one that swaps the rows.
          unit->Report(kOrder, 3, 3);
          unit->Report(kOrder, 5, 2);
          ASSERT_EQ(window.presets.Column(1), (std::vector<std::string>{"Film", "Talk", "Live"}));
        } else {
          const std::wstring empty;
          // Disabling alone is not enough: a preset that still has its name stays in the list, so
          // the name is emptied as well.
          unit->Report(kEnable, 3, 0);
          unit->Report(kName, 3, 0, &empty);
          ASSERT_EQ(window.presets.Column(1), (std::vector<std::string>{"Film", "Talk"}));
        }
      };
      const std::size_t writes = unit->writes.size();
      window.presets.UserRightClick(1);
      ASSERT_EQ(ui.menus.size(), 1u);
      const std::string entry = c.entry;
      if (c.meanwhile == EMeanwhile::Removed) {
        EXPECT_FALSE(dialog->PresetList().IsEditing());
        // Row 1 now shows preset 5. A command that still went by the row would write to key 5, so
        // no write made since the menu opened may carry that key.
        for (std::size_t w = writes; w < unit->writes.size(); ++w) EXPECT_NE(unit->writes[w].key, 5u);
        EXPECT_EQ(unit->Text(kName, 5), L"Talk");
      } else if (entry == "Remove Preset") {
        // By now row 1 shows "Talk", so a removal by row would have emptied preset 5 instead.
        EXPECT_EQ(unit->Text(kName, 3), L"");
        EXPECT_EQ(unit->Text(kName, 5), L"Talk");
      } else if (entry == "Move Up") {
        // "Live" had slipped to row 2 while the menu was open, and one step up from there brings
        // it back to row 1. A move by the old row would have lifted "Talk".
        EXPECT_EQ(window.presets.Column(1), (std::vector<std::string>{"Film", "Live", "Talk"}));
      } else {
        ASSERT_TRUE(dialog->PresetList().IsEditing());
        EXPECT_EQ(dialog->PresetList().GetResult().row, 2) << "over its preset's row";
        window.presets.UserType("Live 2");
        // The unit reorders its presets again while the name is typed: the edit follows its preset.
        unit->Report(kOrder, 3, 0);
        // The order values are now 0 for "Live", 1 for "Film" and 2 for "Talk", so the preset
        // under edit jumps from row 2 to row 0.
        ASSERT_EQ(window.presets.Column(1), (std::vector<std::string>{"Live", "Film", "Talk"}));
        ASSERT_TRUE(dialog->PresetList().IsEditing());
        EXPECT_EQ(dialog->PresetList().GetResult().row, 0);
        dialog->PreTranslateKey(true, false);
        EXPECT_EQ(unit->Text(kName, 3), L"Live 2");
        EXPECT_EQ(unit->Text(kName, 0), L"Film");
        EXPECT_EQ(unit->Text(kName, 5), L"Talk");
      }
    }();
  }
}

TEST_F(RoutingPresetTest, AChannelCountClearsTheRowsBeyondItAndATextThatIsNoNumberNothing) {
  PresetUnit* unit = OneUnit({{2, L"P", true, 1, 8}});
  // Row 255 lies beyond the old count of 8, so clearing just the rows between the new count and
  // the old one would leave it set.
  for (u32 o : {3u, 4u, 7u, 255u}) unit->Find(kOutput, 2 * 256 + o)->value = 5;
  for (u32 s = 0; s < 4; ++s) unit->Find(kInput, 2 * 1024 + s * 256 + 4)->value = 6;
  Open();
  dialog->PresetList().BeginEdit(0, 2);
  window.presets.UserType("abc");
  dialog->PreTranslateKey(true, false);
  // The text is turned down before anything reaches the unit: not even a refused or unchanged
  // write is recorded.
  EXPECT_TRUE(unit->writes.empty());

  dialog->PresetList().BeginEdit(0, 2);
  window.presets.UserType("4");
  dialog->PreTranslateKey(true, false);
  EXPECT_EQ(unit->Value(kChannelCount, 2), 4.0f);
  EXPECT_EQ(unit->Value(kOutput, 2 * 256 + 3), 5.0f) << "rows below the count stay";
  for (u32 o : {4u, 7u, 255u}) EXPECT_EQ(unit->Value(kOutput, 2 * 256 + o), 0.0f) << o;
  for (u32 s = 0; s < 4; ++s) EXPECT_EQ(unit->Value(kInput, 2 * 1024 + s * 256 + 4), 0.0f) << s;
  // Every row from 4 to 255 of the outputs and of the four sets was written.
  EXPECT_EQ(unit->WritesOf(kOutput).size(), 252u);
  // Four sets times 256 - 4 = 252 rows. Most rows held 0 already, and their writes are recorded as
  // unchanged, so the number shows the range covered and not the changes made.
  EXPECT_EQ(unit->WritesOf(kInput).size(), 4u * 252u);
  EXPECT_EQ(unit->WritesOf(kOutput).front().key, 2u * 256 + 4);
}

TEST_F(RoutingPresetTest, MovingWritesEveryOrderValue) {
  struct SCase {
    const char* item;
    int row;
    std::vector<float> values;
  };
  // The values stand in the order of the preset indexes, not of the rows. Moving D from row 3 to
  // the top gives it 1 and pushes A, B and C to 2, 3 and 4, which reads {2, 3, 4, 1}.
  for (const SCase& c : {SCase{"Move Down", 1, {1, 3, 2, 4}}, SCase{"Move to Top", 3, {2, 3, 4, 1}},
                         SCase{"Move Up", 2, {1, 3, 2, 4}}, SCase{"Move to Bottom", 0, {4, 1, 2, 3}}}) {
    SCOPED_TRACE(c.item);
    TearDown();
    script = std::make_shared<SRtScript>();
    window = FakeRtWindow();
    PresetUnit* unit =
        OneUnit({{0, L"A", true, 1}, {1, L"B", true, 2}, {2, L"C", false, 3}, {3, L"D", true, 4}});
    Open();
    // The right click given straight to the dialog does not select a row by itself, so the row is
    // selected first.
    SelectPresetRow(c.row);
    ui.pick = c.item;
    dialog->OnEditListRightClick(IDC_RTPRE_PRESETS, c.row, 0);
    EXPECT_EQ(OrderWrites(unit), c.values);
    EXPECT_EQ(unit->WritesOf(kOrder).size(), 4u) << "every order value is written, changed or not";
  }
}

TEST_F(RoutingPresetTest, ThePresetMenuGraysWhatCannotBeDone) {
  OneUnit({{0, L"A", true, 1}, {1, L"B", true, 2}});
  Open();
  EXPECT_EQ(dialog->BuildPresetMenu(-1).Describe(), "Add Preset\n");
  // Of two presets, row 0 is already at the top, which grays both upward moves, and row 1 at the
  // bottom grays the downward ones. Row -1 stands for a click on no preset.
  EXPECT_EQ(dialog->BuildPresetMenu(0).Describe(),
            "Rename\nSet Channel Count\nRemove Preset\n-\nAdd Preset\n-\nMove Up (gray)\nMove Down\n-\n"
            "Move to Top (gray)\nMove to Bottom\n");
  EXPECT_NE(dialog->BuildPresetMenu(1).Describe().find("Move to Bottom (gray)"), std::string::npos);
}

TEST_F(RoutingPresetTest, AddPresetTakesTheLowestFreeIndexResetsItAndAppendsItDisabled) {
  PresetUnit* unit = OneUnit({{0, L"A", true, 5}, {2, L"C", true, 9}});
  // Preset 1 is free but its rows still hold old data: key 6 is the name of its set 2, and key 21
  // is trigger 1 of its set 1.
  unit->Find(kSetName, 1 * 4 + 2)->text = L"left over";
  unit->Find(kTriggerType, 1 * 16 + 5)->value = 2;
  Open();
  ui.pick = "Add Preset";
  dialog->OnPresetContextMenu(-1);
  // The listed presets are renumbered 1, 2 first; the new one is 3.
  EXPECT_EQ(OrderWrites(unit), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(unit->WritesOf(kOrder).back().key, 1u);
  EXPECT_EQ(unit->Text(kName, 1), L"Preset 2");
  EXPECT_EQ(unit->Value(kEnable, 1), 0.0f);
  EXPECT_EQ(unit->Text(kSetName, 1 * 4 + 2), L"");
  EXPECT_EQ(unit->Value(kTriggerType, 1 * 16 + 5), 0.0f);
  // The new preset has the lowest free index, 1, and still stands in the last row, since the rows
  // follow the order values.
  EXPECT_EQ(window.presets.Column(1), (std::vector<std::string>{"A", "C", "Preset 2"}));
  EXPECT_FALSE(window.presets.GetCheck(2));
}

TEST_F(RoutingPresetTest, AddPresetIsGrayedWith32Presets) {
  std::vector<SPresetSpec> all;
  for (u32 p = 0; p < 32; ++p) all.push_back({p, L"P", true, static_cast<float>(p + 1)});
  OneUnit(all);
  Open();
  EXPECT_NE(dialog->BuildPresetMenu(-1).Describe().find("Add Preset (gray)"), std::string::npos);
  // A direct call does not pass through the grayed menu entry, so AddPreset has to refuse by
  // itself when no index is free.
  EXPECT_EQ(dialog->AddPreset(), E_FAIL);
}

TEST_F(RoutingPresetTest, RemovePresetResetsEveryRowWithTheTriggersGrouped) {
  PresetUnit* unit = OneUnit({{0, L"A", true, 1}, {1, L"B", true, 2}});
  // Key 16 + 8 + 3 = 27.
  const u32 changed = 1 * 16 + 2 * 4 + 3;  // set 2, trigger 3: a channel trigger
  unit->Find(kTriggerType, changed)->value = 2;
  unit->Find(kTriggerSelect, changed)->value = 9;
  const u32 onlyBank = 1 * 16 + 1;  // set 0, trigger 1: type 0, bank 2
  // The selection keeps its default of 1, so the bank is the one field of this trigger that the
  // reset changes.
  unit->Find(kTriggerBank, onlyBank)->value = 2;
  Open();
  SelectPresetRow(1);
  ui.pick = "Remove Preset";
  dialog->OnEditListRightClick(IDC_RTPRE_PRESETS, 1, 0);

  EXPECT_EQ(window.presets.Column(1), (std::vector<std::string>{"A"})) << "gone once the unit reported it";
  // Reset means the defaults and not zeros: the channel count and the priorities go back to 1.
  EXPECT_EQ(unit->Value(kChannelCount, 1), 1.0f);
  EXPECT_EQ(unit->Value(kPriority, 1 * 4 + 3), 1.0f);
  EXPECT_EQ(OrderWrites(unit), std::vector<float>{}) << "the other presets keep their order values";
  // Collects the type, bank and selection writes of one trigger in the order they were made,
  // leaving out the other parameters that use the same key.
  auto triggerWrites = [&](u32 key) {
    std::vector<SWrite> out;
    for (const SWrite& w : unit->writes)
      if (w.key == key && (w.id == kTriggerType || w.id == kTriggerBank || w.id == kTriggerSelect))
        out.push_back(w);
    return out;
  };
  // A trigger is reset by three writes: type and bank are set locally, and the selection goes to
  // the unit last. It is forced when type or bank changed.
  const auto c = triggerWrites(changed);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_TRUE(c[0].id == kTriggerType && c[0].localOnly && !c[0].force && c[0].value == 0 &&
              c[0].result == KV_OK);
  EXPECT_TRUE(c[1].id == kTriggerBank && c[1].localOnly && c[1].result == KV_UNCHANGED);
  EXPECT_TRUE(c[2].id == kTriggerSelect && !c[2].localOnly && c[2].force && c[2].value == 1);
  // The selection already holds the 1 that is written. Without force the write would count as
  // unchanged, and the new bank would not go out with it.
  const auto b = triggerWrites(onlyBank);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].result, KV_UNCHANGED);
  EXPECT_EQ(b[1].result, KV_OK);
  EXPECT_TRUE(b[2].force) << "the bank changed: the selection carries the trigger to the unit";
  // Trigger 0 of set 0 was at its defaults, so no field changes and no force is used.
  const auto same = triggerWrites(1 * 16 + 0);
  ASSERT_EQ(same.size(), 3u);
  EXPECT_FALSE(same[2].force);
  EXPECT_EQ(same[2].result, KV_UNCHANGED);
  EXPECT_EQ(dialog->RemovePreset(-1), E_KV_INVALID);
}

// ---- texts ----

TEST_F(RoutingPresetTest, ChannelNamesCountTheirTypeAndShowLabelAndName) {
  PresetUnit* unit = OneUnit({{0, L"A", true, 1}}, 8, 8);
  unit->Find(kInputType, 2)->value = 2;  // AES
  unit->Find(kInputType, 5)->value = 2;
  // MakePresetUnit adds no label or name rows, so they are added here. Adding may move the rows,
  // which is why the test calls Find afresh for each change and keeps no pointer.
  unit->AddText(kInputLabel, 5, L"Mic");
  unit->AddText(kInputName, 5, L"Vox");
  unit->Find(kInputType, 6)->availability = KV_INACTIVE;
  unit->Find(kInputType, 7)->value = 3;  // MADI, which the type list refuses here
  // A value outside accepts is refused, so channel 7 becomes invalid although 3 is a name the list
  // has.
  unit->Find(kInputTypes, 0)->accepts = {0, 1, 2};
  Open();
  struct SCase {
    int channel;
    bool withName;
    const char* text;
  };
  // Numbers count within a type. Inputs 0, 1 and 3 are analog and input 2 is AES, so input 3 is
  // "Analog, ch. 3", and input 5 is the second AES one. Input 9 lies beyond the eight that exist
  // and gives an empty text.
  for (const SCase& c : {SCase{0, true, "Analog, ch. 1"}, SCase{3, true, "Analog, ch. 3"},
                         SCase{5, true, "AES, ch. 2 (Mic) - Vox"}, SCase{5, false, "AES, ch. 2 (Mic)"},
                         SCase{6, true, "< invalid >"}, SCase{7, true, "< invalid >"}, SCase{9, true, ""}})
    EXPECT_EQ(dialog->FormatChannelName(c.channel, false, c.withName), c.text) << c.channel;
}

TEST_F(RoutingPresetTest, SourceSetsShowNamesPrioritiesAndColouredTriggers) {
  PresetUnit* unit = OneUnit({{1, L"A", true, 1}});
  unit->Find(kSetName, 4 + 0)->text = L"Desk";
  unit->Find(kPriority, 4 + 1)->value = 3;
  // For preset 1 these are the keys 16, 17 and 20: two triggers of the first set and the first
  // trigger of the second.
  const u32 k0 = 16 + 0 * 4 + 0, k1 = 16 + 0 * 4 + 1, k2 = 16 + 1 * 4 + 0;
  unit->Find(kTriggerType, k0)->value = 2;
  unit->Find(kTriggerSelect, k0)->value = 4;
  unit->Find(kTriggerState, k0)->value = 1;
  unit->Find(kTriggerType, k1)->value = 3;
  unit->Find(kTriggerBank, k1)->value = 1;
  // Bank 1 begins at port index 9 and the selection counts from 1: 9 + 2 - 1 = 10.
  unit->Find(kTriggerSelect, k1)->value = 2;  // port index 10: "GPI 11"
  unit->Find(kTriggerType, k2)->value = 3;
  unit->Find(kTriggerSelect, k2)->value = 5;  // port index 4: "GPI 5"
  Open();
  SelectPresetRow(0);
  // One row for the name, one for the priority and four for the triggers. The sets are the columns
  // from 2 on.
  ASSERT_EQ(window.sets.GetItemCount(), 6);
  EXPECT_EQ(window.sets.Column(1),
            (std::vector<std::string>{"Source Set Name:", "Trigger Priority:", "Trigger Source 1:",
                                      "Trigger Source 2:", "Trigger Source 3:", "Trigger Source 4:"}));
  EXPECT_EQ(window.sets.GetItemText(0, 2), "Desk");
  EXPECT_EQ(window.sets.GetItemText(1, 3), "3");
  EXPECT_EQ(window.sets.GetItemText(2, 2), "Channel: Analog, ch. 4");
  EXPECT_EQ(window.sets.GetItemText(3, 2), "Port: GPI 11");
  EXPECT_EQ(window.sets.GetItemText(2, 3), "Port: GPI 5");
  EXPECT_EQ(window.sets.GetItemText(4, 2), "Disabled");

  auto colours = [&](int row, int column) {
    // Odd starting colours, so a handler that claims the cell without setting both colours fails
    // the comparison.
    COLORREF bg = 0x123456, fg = 0x654321;
    const bool own = window.sets.events->GetCellColours(row, column, &bg, &fg);
    return std::make_tuple(own, bg, fg);
  };
  EXPECT_EQ(colours(2, 2), std::make_tuple(true, COLORREF{0x0FAB0F}, COLORREF{0xFFFFFF}));  // on: green
  // A COLORREF keeps red in its lowest byte, so 0x0000D9 is red and not blue.
  EXPECT_EQ(colours(3, 2), std::make_tuple(true, COLORREF{0x0000D9}, COLORREF{0xFFFFFF}));  // off: red
  EXPECT_FALSE(std::get<0>(colours(4, 2))) << "a disabled trigger is drawn plainly";
}

TEST_F(RoutingPresetTest, TheOutputHeaderShowsSetNamesAndTheSetImage) {
  PresetUnit* unit = OneUnit({{0, L"A", true, 1}});
  unit->Find(kSetName, 1)->text = L"Tape";
  Open();
  SelectPresetRow(0);
  EXPECT_EQ(window.header[1].text, "Outputs");
  EXPECT_EQ(window.header[2].text, "<source set 1>");
  EXPECT_EQ(window.header[3].text, "Tape");
  for (int c = 0; c < 6; ++c) EXPECT_EQ(window.header[static_cast<std::size_t>(c)].image, IMAGE_NONE);

  // The active set with triggers: green when all are on, red otherwise; the selected set is blue.
  unit->Report(kTriggerType, 2 * 4 + 0, 1);
  unit->Report(kTriggerType, 2 * 4 + 1, 2);
  unit->Report(kTriggerState, 2 * 4 + 0, 1);
  // The active set counts from 1, so 3 means the set with index 2: its triggers have the keys 8
  // and 9, and its header is column 4. One of its two triggers is still off, hence red.
  unit->Report(kActiveSet, 0, 3);
  EXPECT_EQ(window.header[4].image, IMAGE_RED);
  unit->Report(kTriggerState, 2 * 4 + 1, 1);
  EXPECT_EQ(window.header[4].image, IMAGE_GREEN);
  // Set 2 is column 3. A selected set takes the image over from the active one, whose column goes
  // back to none.
  unit->Report(kSelectedSet, 0, 2);
  EXPECT_EQ(window.header[3].image, IMAGE_BLUE);
  EXPECT_EQ(window.header[4].image, IMAGE_NONE);
  unit->Report(kEnable, 0, 0);
  EXPECT_EQ(window.header[3].image, IMAGE_NONE) << "a disabled preset shows no image";

  // A set name edited empty is stored empty, and the header names the set by its number.
  SelectPresetRow(0);
  // Row 0 is the name row and column 3 the second set, whose name has key 1.
  window.sets.UserClick(0, 3);
  ASSERT_TRUE(dialog->SetList().IsEditing());
  window.sets.UserType("");
  dialog->PreTranslateKey(true, false);
  EXPECT_EQ(unit->Text(kSetName, 1), L"");
  EXPECT_EQ(window.header[3].text, "<source set 2>");
}

TEST_F(RoutingPresetTest, OutputRowsShowTheAssignedChannels) {
  PresetUnit* unit = OneUnit({{0, L"A", true, 1, 3}});
  // The stored 2 is the output with index 1, whose name row is added on the next line. That is why
  // "Main L" appears in row 0.
  unit->Find(kOutput, 0)->value = 2;
  unit->AddText(kOutputName, 1, L"Main L");
  // Key 256 + 2 is row 2 of the second set, shown in column 3. The stored 16 is the input with
  // index 15.
  unit->Find(kInput, 1 * 256 + 2)->value = 16;
  Open();
  SelectPresetRow(0);
  ASSERT_EQ(window.outputs.GetItemCount(), 3);
  EXPECT_EQ(window.outputs.Column(0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(window.outputs.GetItemText(0, 1), "Analog, ch. 2 - Main L");
  EXPECT_EQ(window.outputs.GetItemText(2, 3), "Analog, ch. 16");
  unit->Report(kOutput, 1, 3);
  EXPECT_EQ(window.outputs.GetItemText(1, 1), "Analog, ch. 3") << "one row repainted from the report";
}

// ---- menus ----

class RoutingPresetMenuTest : public RoutingPresetTest {
 protected:
  void SetUp() override {
    // Preset 0 with eight rows, 24 inputs and 16 outputs. The menus depend on the selected preset,
    // so it is chosen here for all tests of the class.
    unit = OneUnit({{0, L"A", true, 1, 8}}, 24, 16);
    // Inputs 0..7 analog, 8..15 AES, 16..23 analog again.
    for (u32 c = 8; c < 16; ++c) unit->Find(kInputType, c)->value = 2;
    Open();
    SelectPresetRow(0);
  }
  CRoutingPreset::SOutputsMenu Menu(int row, int column) { return dialog->BuildOutputsMenu(row, column); }
  PresetUnit* unit = nullptr;
};

TEST_F(RoutingPresetMenuTest, TheRowAboveOffersTheNextChannelOfItsType) {
  EXPECT_EQ(Menu(0, 2).menu.Find(CRoutingPreset::ID_OUT_NEXT), nullptr) << "no row above";
  unit->Find(kInput, 2)->value = 8;  // row 2 of set 1 holds input 7 (value 8)
  const auto m = Menu(3, 2);
  const auto* next = m.menu.Find(CRoutingPreset::ID_OUT_NEXT);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->text, "Analog, ch. 9") << "after channel 7 the next analog one is channel 16";
  ui.pickId = CRoutingPreset::ID_OUT_NEXT;
  dialog->OnOutputsContextMenu(3, 2);
  // The offered channel is the input with index 16, stored as 16 + 1 = 17.
  EXPECT_EQ(unit->Value(kInput, 3), 17.0f);
}

TEST_F(RoutingPresetMenuTest, AddNextOffersAtMostTheRowsLeftAndWritesThem) {
  unit->Find(kInput, 256 + 4)->value = 9;  // set 2, row 4 holds input 8 (AES)
  const auto m = Menu(5, 3);
  const auto* add = m.menu.Find(CRoutingPreset::ID_OUT_NEXT_N);
  ASSERT_NE(add, nullptr);
  // Seven AES inputs follow input 8, but rows 5, 6 and 7 are all that is left of a count of 8, so
  // three are offered.
  EXPECT_EQ(add->text, "Add next 3 available AES channels");
  ui.pickId = CRoutingPreset::ID_OUT_NEXT_N;
  dialog->OnOutputsContextMenu(5, 3);
  // Input 9 is stored as 10, and the next two rows take the inputs after it.
  EXPECT_EQ(unit->Value(kInput, 256 + 5), 10.0f);
  EXPECT_EQ(unit->Value(kInput, 256 + 6), 11.0f);
  EXPECT_EQ(unit->Value(kInput, 256 + 7), 12.0f);
  EXPECT_EQ(unit->Value(kInput, 256 + 8), 0.0f) << "the count ends at row 7";
}

TEST_F(RoutingPresetMenuTest, RemoveBelowClearsEveryRowToTheEnd) {
  unit->Find(kOutput, 5)->value = 3;
  // Row 200 lies beyond the count of 8 and is not shown, yet the command must clear it too.
  unit->Find(kOutput, 200)->value = 4;
  const auto m = Menu(5, 1);
  EXPECT_NE(m.menu.Find(CRoutingPreset::ID_OUT_REMOVE), nullptr);
  ASSERT_NE(m.menu.Find(CRoutingPreset::ID_OUT_REMOVE_BELOW), nullptr);
  EXPECT_EQ(Menu(7, 1).menu.Find(CRoutingPreset::ID_OUT_REMOVE_BELOW), nullptr) << "last row of the count";
  ui.pickId = CRoutingPreset::ID_OUT_REMOVE_BELOW;
  dialog->OnOutputsContextMenu(5, 1);
  const auto writes = unit->WritesOf(kOutput);
  // Rows 5 to 255 make 251 writes, recorded even where the row already held 0.
  ASSERT_EQ(writes.size(), 251u);
  EXPECT_EQ(writes.front().key, 5u);
  EXPECT_EQ(writes.back().key, 255u);
  EXPECT_EQ(unit->Value(kOutput, 200), 0.0f);
}

// An output row's menu open while its preset goes (the unit removes it): the channel chosen goes
// nowhere, neither to the removed preset's rows nor to another preset's.
TEST_F(RoutingPresetMenuTest, AChannelChosenAfterThePresetWentIsWrittenNowhere) {
  // The command number carries the channel's index, so this picks the output with index 2, which
  // would be stored as 3.
  ui.pickId = CRoutingPreset::ID_OUT_CHANNEL + 2;
  ui.whileMenuOpen = [this] {
    const std::wstring empty;
    // Two steps, as in the preset menu's test: disabled and without a name, the slot no longer
    // counts as a preset.
    unit->Report(kEnable, 0, 0);
    unit->Report(kName, 0, 0, &empty);
    ASSERT_EQ(window.presets.GetItemCount(), 0);
  };
  window.outputs.Select(3);
  dialog->OnEditListRightClick(IDC_RTPRE_OUTPUTS, 3, 1);
  ASSERT_EQ(ui.menus.size(), 1u);
  EXPECT_TRUE(unit->WritesOf(kOutput).empty());
  EXPECT_EQ(unit->Value(kOutput, 3), 0.0f);
}

TEST_F(RoutingPresetMenuTest, LockedOutputsAreGrayedAndNeverFollow) {
  unit->Find(kOutput, 0)->value = 1;  // row 0: output 0
  u32 route = 0;
  unit->FindParam(kOutputRoute, 1, &route);
  // The lock is read from the output's route row. The expectations show a channel whose lock owner
  // is not 0 as taken.
  unit->rows[route].lockOwner = 256;
  const auto m = Menu(1, 1);
  const auto* locked = m.menu.Find(CRoutingPreset::ID_OUT_CHANNEL + 1);
  ASSERT_NE(locked, nullptr);
  EXPECT_TRUE(locked->flags & MENU_GRAYED);
  ASSERT_NE(m.menu.Find(CRoutingPreset::ID_OUT_NEXT), nullptr);
  // Row 0 holds output 0 and output 1 is locked, so the search for the next one skips to index 2,
  // named "ch. 3".
  EXPECT_EQ(m.menu.Find(CRoutingPreset::ID_OUT_NEXT)->text, "Analog, ch. 3");
  EXPECT_EQ(m.following.front(), 2u);
}

TEST_F(RoutingPresetMenuTest, ChannelsAreGroupedByTypeAndTheCurrentOneTicked) {
  unit->Find(kInput, 3)->value = 10;  // input 9 (AES ch. 2)
  const auto m = Menu(3, 2);
  ASSERT_EQ(m.menu.Entries().size(), 5u) << m.menu.Describe();  // two removes, a separator, two types
  const std::string text = m.menu.Describe();
  EXPECT_NE(text.find("Analog\n"), std::string::npos);
  EXPECT_NE(text.find("AES\n"), std::string::npos);
  // The stored 10 is input 9, the second of the AES inputs that begin at index 8.
  EXPECT_NE(text.find("  AES, ch. 2 [x]"), std::string::npos) << text;
  ui.pickId = CRoutingPreset::ID_OUT_CHANNEL + 20;
  dialog->OnOutputsContextMenu(3, 2);
  // Channel index 20 is stored as 21.
  EXPECT_EQ(unit->Value(kInput, 3), 21.0f);
}

TEST_F(RoutingPresetMenuTest, TriggerCommandsEncodeTypeBankAndSelection) {
  struct SCase {
    u32 id;
    CRoutingPreset::STrigger trigger;
  };
  // Inside a group the offset counts from 0 and the selection from 1: 7 + 4 is type 1 with
  // selection 5. Ports split into banks: offsets 0 to 8 are bank 0 with selections 1 to 9, 9 to 16
  // are bank 1 with 1 to 8, and 17 starts bank 2.
  for (const SCase& c : {SCase{6, {0, 0, 1}}, SCase{7 + 4, {1, 0, 5}}, SCase{2055 + 3, {2, 0, 4}},
                         SCase{4103 + 0, {3, 0, 1}}, SCase{4103 + 8, {3, 0, 9}}, SCase{4103 + 9, {3, 1, 1}},
                         SCase{4103 + 16, {3, 1, 8}}, SCase{4103 + 17, {3, 2, 1}}}) {
    SCOPED_TRACE(c.id);
    CRoutingPreset::STrigger t;
    ASSERT_TRUE(CRoutingPreset::DecodeTriggerCommand(c.id, &t));
    EXPECT_EQ(t, c.trigger);
    // Chosen in the menu of trigger 2 of set 3 (row 3, column 4), it reaches the unit as one change.
    unit->writes.clear();
    ui.pickId = c.id;
    // A command is tied to the selected row. With none selected, the right click must not reach
    // the unit even though a command is waiting to be picked.
    window.sets.Select(-1);
    dialog->OnEditListRightClick(IDC_RTPRE_SETS, 3, 4);  // no row selected: nothing
    EXPECT_TRUE(unit->writes.empty());
    window.sets.Select(3);
    dialog->OnEditListRightClick(IDC_RTPRE_SETS, 3, 4);
    // List row 3 is trigger 1 and column 4 is the set with index 2, as both count from 2: key 9.
    const u32 key = 2 * 4 + 1;
    EXPECT_EQ(unit->Value(kTriggerType, key), static_cast<float>(c.trigger.type));
    EXPECT_EQ(unit->Value(kTriggerBank, key), static_cast<float>(c.trigger.bank));
    EXPECT_EQ(unit->Value(kTriggerSelect, key), static_cast<float>(c.trigger.selection));
    ASSERT_FALSE(unit->writes.empty());
    // The selection has to come last, since its write is the one that carries type and bank to the
    // unit.
    EXPECT_EQ(unit->writes.back().id, kTriggerSelect);
  }
  CRoutingPreset::STrigger t;
  // One below the first case's number, 6, so it is no trigger command and has to be refused.
  EXPECT_FALSE(CRoutingPreset::DecodeTriggerCommand(5, &t));
}

TEST_F(RoutingPresetMenuTest, TypeOneTriggersOfferOnlyTheInputsTheUnitAllows) {
  // These values are input indexes from 0 and not stored channels: index 1 is the second analog
  // input, index 9 the second AES one.
  unit->Find(kTarnValid, 0)->accepts = {1, 9};
  const CPopupMenu m = dialog->BuildSourceSetMenu(2, 2);
  const CPopupMenu::SEntry* tarn = nullptr;
  for (const auto& e : m.Entries())
    if (e.kind == CPopupMenu::SEntry::SubMenu && e.text == "Tarn") tarn = &e;
  ASSERT_NE(tarn, nullptr) << m.Describe();
  EXPECT_EQ(tarn->subMenu->Describe(), "Analog\n  Analog, ch. 2\nAES\n  AES, ch. 2\n");
  // 23 is the last of the 24 inputs. It is not in the set of allowed ones, so its presence shows
  // that the limit does not apply to type 2.
  EXPECT_NE(m.Find(CRoutingPreset::ID_TRIGGER_CHANNEL + 23), nullptr) << "type 2 offers every input";
  EXPECT_NE(m.Find(CRoutingPreset::ID_TRIGGER_PORT + 23), nullptr);
  EXPECT_EQ(m.Entries().front().text, "Disabled");

  // Without the list of allowed inputs no type-1 triggers are offered.
  unit->byAddress.erase({kTarnValid, 0});
  const CPopupMenu none = dialog->BuildSourceSetMenu(2, 2);
  EXPECT_EQ(none.Find(CRoutingPreset::ID_TRIGGER_TARN + 1), nullptr);
  // The first port entry is gone here as well, while type 2 is still offered.
  EXPECT_EQ(none.Find(CRoutingPreset::ID_TRIGGER_PORT), nullptr);
  EXPECT_NE(none.Find(CRoutingPreset::ID_TRIGGER_CHANNEL + 1), nullptr);
}

TEST_F(RoutingPresetMenuTest, NameAndPriorityMenus) {
  EXPECT_EQ(dialog->BuildSourceSetMenu(0, 3).Describe(), "Source Set 2 Name\n");
  EXPECT_EQ(dialog->BuildSourceSetMenu(1, 3).Describe(), "1 [x]\n2\n3\n4\n");
  // Column 1 holds the captions of the rows and belongs to no set, so there is nothing to choose.
  EXPECT_TRUE(dialog->BuildSourceSetMenu(1, 1).Empty());
  window.sets.Select(1);
  ui.pick = "4";
  dialog->OnEditListRightClick(IDC_RTPRE_SETS, 1, 5);
  // Column 5 is the fourth set, whose priority has key 3 in preset 0.
  EXPECT_EQ(unit->Value(kPriority, 3), 4.0f);
  EXPECT_EQ(window.sets.GetItemText(1, 5), "4");
  window.sets.Select(0);
  ui.pick = "Source Set 1 Name";
  dialog->OnEditListRightClick(IDC_RTPRE_SETS, 0, 2);
  // The name entry writes nothing itself but opens the edit in the cell, as a click on the cell
  // does.
  EXPECT_TRUE(dialog->SetList().IsEditing());
}

// ---- keys ----

TEST_F(RoutingPresetTest, ReturnAndEscapeEndAnOpenEditOrAreLeftToTheDialog) {
  OneUnit({{0, L"A", true, 1}});
  Open();
  EXPECT_TRUE(dialog->PreTranslateKey(true, false)) << "Return never closes the dialog";
  EXPECT_FALSE(dialog->PreTranslateKey(false, true)) << "Escape closes it";
  EXPECT_FALSE(dialog->PreTranslateKey(false, false));
  dialog->PresetList().BeginEdit(0, 1);
  // With an edit open, Escape is taken for the edit and must not reach the dialog, which it would
  // close.
  EXPECT_TRUE(dialog->PreTranslateKey(false, true));
  EXPECT_FALSE(dialog->PresetList().IsEditing());
}

TEST_F(RoutingPresetTest, ColumnsTakeTheirShareOfTheListWidths) {
  OneUnit({});
  Open();
  // Widths are cut down to whole pixels: 121.5 becomes 121, and 39.75 on the next line becomes 39.
  EXPECT_EQ(window.presets.GetColumnWidth(1), static_cast<int>(0.5 * 243));
  EXPECT_EQ(window.sets.GetColumnWidth(0), static_cast<int>(0.05 * 795));
  // The two lists get different widths to show which one the outputs' columns follow. 190 is 19
  // percent of the sets' 1000, while the same share of 500 would be 95.
  window.outputs.width = 500;
  window.sets.width = 1000;
  dialog->OnSize();
  EXPECT_EQ(window.outputs.GetColumnWidth(3), 190) << "the outputs line up with the source sets";
}

}  // namespace
