// The editor on real units: units made by the unit library and brought to ready by simulated
// units, served by an inventory double. The editor follows them as they come, go, change places
// and states; what a unit reports reaches the sections, and what a section writes leaves as the
// unit's command lines.

#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "guiunits/GuiUnits.h"

using namespace edtest;
using guiunits::CCountingParams;
using guiunits::CNetUnit;
using guiunits::CStudio;

namespace {

// Runs a real CVstEditor against the units in CStudio and checks both directions of traffic: list
// and state changes go from the inventory to the editor's CUnitMan objects, and parameter changes
// go from a unit through its CUnitMan to the recording sections. Structural changes raise a
// pending level, and the rebuild itself waits for Idle, so tests look at the state before and
// after that call. Tests that bring extra units declare them before the editor, because locals are
// destroyed in reverse order and the editor must go first.
class StudioTest : public ::testing::Test {
 protected:
  // The platform factory has to be in place before a frame opens. It casts the parent pointer to
  // SHostSlot, so open must be given the address of such a slot.
  void SetUp() override { InstallOffscreenPlatform(); }

  // The editor receives plain pointers to fixture members. The fixture outlives the test body, so
  // these stay valid until the returned editor is destroyed.
  std::unique_ptr<CVstEditor> Open() {
    auto editor = std::make_unique<CVstEditor>(&host, &studio.inventory, &studio.profiles, Settings());
    editor->open(&window);
    return editor;
  }
  // The editor's unit object of the inventory entry with that name.
  static CUnitMan* UnitOf(CVstEditor& editor, const std::wstring& name) {
    // Takes the first entry whose name matches. Tests pass a unit's Serial() here, not its model
    // name, and get null when the list has no such entry. The pointer is borrowed from the editor.
    for (unsigned i = 0; i < editor.GetUnitCount(); ++i)
      if (editor.GetUnit(i)->name == name) return editor.GetUnit(i)->unit.get();
    return nullptr;
  }

  // Declared first so that the section factory is installed before an editor exists and is
  // restored last, after the other members are gone.
  RecordingSections sections;
  SHostSlot window;
  RecordingHost host;
  CStudio studio;
};

}  // namespace

TEST_F(StudioTest, ReadyUnitsAreAttachedAndOnline) {
  auto editor = Open();
  // The loops below index places 0 to 4 directly, so a different count must stop the test here.
  // Places 0 to 3 are network units and place 4 is the serial converter.
  ASSERT_EQ(editor->GetUnitCount(), 5u);
  for (unsigned i = 0; i < 5; ++i) {
    const SGuiUnit* u = editor->GetUnit(i);
    SCOPED_TRACE(testing::PrintToString(u->name));
    EXPECT_EQ(u->unit->params, u->params);
    EXPECT_TRUE(u->unit->IsOnline());
    EXPECT_EQ(u->unit->GetCount(VK_CONFIG), 1u);
  }
  // Every network unit here has AD and DA channels and a routing matrix.
  for (unsigned i = 0; i < 4; ++i) {
    const SGuiUnit* u = editor->GetUnit(i);
    SCOPED_TRACE(testing::PrintToString(u->name));
    EXPECT_GT(u->unit->GetCount(VK_AD), 0u);
    EXPECT_GT(u->unit->GetCount(VK_DA), 0u);
    EXPECT_EQ(u->unit->GetCount(VK_MATRIX), 1u);
    EXPECT_NE(u->unit->ppmCntl, nullptr) << "network units have meter streams";
  }
  EXPECT_EQ(editor->GetUnit(4)->unit->ppmCntl, nullptr) << "the serial converter has none";
  EXPECT_EQ(editor->CheckValue(0, 0), KV_OK);
  EXPECT_EQ(editor->CheckValue(2, 0), KV_OK);
}

TEST_F(StudioTest, HiddenModelsAreNeverAttached) {
  CNetUnit ralda(L"Ralda", 20);
  CNetUnit raldyn(L"Raldyn", 21);
  // No editor is listening yet, so the entry goes straight into the list. This covers a hidden
  // unit found at opening; the Add further down covers one that arrives while the editor is open.
  studio.inventory.entries.push_back({ralda.Serial(), USTATE_READY, ralda.Params()});
  auto editor = Open();
  CUnitMan* unit = UnitOf(*editor, ralda.Serial());
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->params, nullptr);
  EXPECT_FALSE(unit->IsOnline());
  studio.inventory.Add(raldyn.Serial(), USTATE_READY, raldyn.Params());
  studio.inventory.SetState(ralda.Serial(), USTATE_READY);
  studio.inventory.SetState(raldyn.Serial(), USTATE_READY);
  for (const std::wstring& name : {ralda.Serial(), raldyn.Serial()}) {
    CUnitMan* u = UnitOf(*editor, name);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->params, nullptr);
    EXPECT_FALSE(u->IsOnline());
    for (int kind = VK_AD; kind <= VK_PRESETS; ++kind) EXPECT_EQ(u->GetCount(kind), 0u);
  }
}

TEST_F(StudioTest, UnitsSwappingPlacesKeepTheirObjects) {
  auto editor = Open();
  CUnitMan* first = editor->GetUnit(0)->unit.get();
  CUnitMan* second = editor->GetUnit(1)->unit.get();
  // Taken before the swap, to show that the channel count travels with the unit while its first
  // index depends on its place.
  const unsigned firstAd = first->GetCount(VK_AD);
  studio.inventory.Swap(0, 1);
  EXPECT_EQ(editor->GetUnit(0)->unit.get(), second);
  EXPECT_EQ(editor->GetUnit(1)->unit.get(), first);
  EXPECT_EQ(editor->GetPendingLevel(), 7);
  // First indices run on through the list: if the unit now in front has 8 AD channels, the one
  // behind it starts at 8.
  EXPECT_EQ(first->GetFirstIndex(VK_AD), second->GetCount(VK_AD)) << "renumbered at once";
  EXPECT_EQ(second->GetFirstIndex(VK_AD), 0u);
  EXPECT_EQ(firstAd, first->GetCount(VK_AD));
  // Opening may already have built the section, so the test compares against a count taken just
  // before Idle.
  const int builds = sections[SEC_AD]->builds;
  editor->Idle();
  EXPECT_EQ(sections[SEC_AD]->builds, builds + 1);
  EXPECT_EQ(editor->GetPendingLevel(), 0);

  // The same list again changes nothing.
  studio.inventory.NotifyList();
  EXPECT_EQ(editor->GetPendingLevel(), 0);
}

TEST_F(StudioTest, ALeavingUnitIsNeverCalledAndLivesUntilIdle) {
  CNetUnit leaving(L"Brana", 30);
  // Wraps the unit's own parameter set and counts what is called through it, so any later use by
  // the editor shows up in the totals.
  CCountingParams counted(leaving.Params());
  studio.inventory.entries.push_back({leaving.Serial(), USTATE_READY, &counted});
  auto editor = Open();
  CUnitMan* unit = UnitOf(*editor, leaving.Serial());
  ASSERT_NE(unit, nullptr);
  ASSERT_EQ(unit->params, &counted);
  // A section holds the unit object until it is rebuilt, and asks for it from view code.
  CUnitMan* held = unit;
  // Starts out non-null, so the null found at the end proves both that the rebuild ran the
  // callback and that the lookup failed.
  IKvParams* seen = &counted;
  sections[SEC_CONFIG]->onBuild = [&](RecordingSection* s) { seen = s->Editor()->FindUnitParams(held); };

  studio.inventory.Remove(leaving.Serial());
  EXPECT_EQ(counted.unregistrations, 1) << "observers leave while the unit still exists";
  // Read after the removal, so the unregistration is already included and any further call makes
  // the final comparison fail.
  const int calls = counted.calls;
  // The object is retired rather than deleted, since sections may keep its address until they are
  // rebuilt.
  EXPECT_EQ(editor->GetRetiredCount(), 1u);
  EXPECT_EQ(held->params, nullptr);
  EXPECT_FALSE(held->IsOnline());
  EXPECT_EQ(editor->FindUnitParams(held), nullptr);
  EXPECT_EQ(editor->GetUnitCount(), 5u);

  // The unit reports a change after it left: nothing reaches the editor.
  for (int s = 0; s < SEC_COUNT; ++s) sections[s]->calls.clear();
  // Sent through the unit itself, beneath the counting wrapper, whose observer has already been
  // unregistered.
  leaving.Report(":gadmute,0,1,1,1\r");
  for (int s = 0; s < SEC_COUNT; ++s) EXPECT_TRUE(sections[s]->calls.empty());

  editor->Idle();
  EXPECT_EQ(seen, nullptr) << "the rebuild found the unit gone";
  EXPECT_EQ(editor->GetRetiredCount(), 0u) << "deleted after the rebuild";
  // Destroyed by hand so that the comparison below also covers calls made during the editor's
  // teardown.
  editor.reset();
  EXPECT_EQ(counted.calls, calls) << "no call reached the departed unit";
}

TEST_F(StudioTest, ANameBackWithAnotherParameterSetIsAnotherUnit) {
  CNetUnit replacement(L"Selva", 40);
  auto editor = Open();
  const std::wstring name = studio.Net(0).Serial();
  CUnitMan* old = UnitOf(*editor, name);
  // The name stays and the parameter set differs, which is enough to give the entry a new
  // CUnitMan. The old one is retired but still alive, so the new object cannot share its address
  // and comparing the pointers is meaningful.
  studio.inventory.Replace(name, replacement.Params());
  CUnitMan* now = UnitOf(*editor, name);
  EXPECT_NE(now, old);
  EXPECT_EQ(now->params, replacement.Params());
  EXPECT_FALSE(now->IsOnline()) << "online with its next state change";
  EXPECT_EQ(editor->GetRetiredCount(), 1u);
  EXPECT_EQ(editor->GetPendingLevel(), 7);
}

TEST_F(StudioTest, NewUnitsAttachButWaitForTheirStateToGoOnline) {
  CNetUnit late(L"Mesko", 50);
  auto editor = Open();
  studio.inventory.Add(late.Serial(), USTATE_READY, late.Params());
  CUnitMan* unit = UnitOf(*editor, late.Serial());
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->params, late.Params());
  EXPECT_FALSE(unit->IsOnline());
  EXPECT_EQ(editor->GetPendingLevel(), 7);
  // The newcomer is last in the list, so its first index is the total without its own channels:
  // with 40 in all and 8 of its own, it starts at 32.
  EXPECT_EQ(unit->GetFirstIndex(VK_AD),
            static_cast<unsigned>(editor->SumCounts(VK_AD)) - unit->GetCount(VK_AD));

  // Brings the pending level back to 0, so the 7 expected after SetState comes from the state
  // change and not from the Add.
  editor->Idle();
  for (int s = 0; s < SEC_COUNT; ++s) sections[s]->calls.clear();
  studio.inventory.SetState(late.Serial(), USTATE_READY);
  EXPECT_TRUE(unit->IsOnline());
  EXPECT_EQ(editor->GetPendingLevel(), 7);
  ASSERT_EQ(sections[SEC_MATRIX]->calls.size(), 1u);
  EXPECT_TRUE(sections[SEC_MATRIX]->calls[0].stateChanged);
  EXPECT_EQ(sections[SEC_MATRIX]->calls[0].unit, unit);

  editor->Idle();
  studio.inventory.SetState(late.Serial(), USTATE_NOT_RESPONDING);
  EXPECT_FALSE(unit->IsOnline());
  EXPECT_EQ(editor->GetPendingLevel(), 0) << "going offline rebuilds nothing";
  EXPECT_TRUE(sections[SEC_AD]->calls.back().stateChanged);

  // A state change for an unknown name is accepted and ignored, while a null list with a non-zero
  // count is refused. Neither alters the six units held.
  EXPECT_EQ(editor->OnUnitStateChanged(L"nobody", USTATE_READY), S_OK);
  EXPECT_EQ(editor->OnUnitListChanged(3, nullptr), E_POINTER);
  EXPECT_EQ(editor->GetUnitCount(), 6u);
}

TEST_F(StudioTest, AUnitThatBecomesReadyIsAttachedAndOnline) {
  CNetUnit pending(L"Pirel", 60);
  // The entry already carries a parameter set, but the editor leaves it unattached until the state
  // is ready. Attaching and going online then happen in one state change, unlike a unit added as
  // ready.
  studio.inventory.entries.push_back({pending.Serial(), USTATE_INITIALIZING, pending.Params()});
  auto editor = Open();
  CUnitMan* unit = UnitOf(*editor, pending.Serial());
  EXPECT_EQ(unit->params, nullptr);
  EXPECT_EQ(unit->GetCount(VK_CONFIG), 0u);
  studio.inventory.SetState(pending.Serial(), USTATE_READY);
  EXPECT_EQ(unit->params, pending.Params());
  EXPECT_TRUE(unit->IsOnline());
  // The five units ahead have one config entry each, taking indices 0 to 4.
  EXPECT_EQ(unit->GetFirstIndex(VK_CONFIG), 5u);
  EXPECT_EQ(editor->GetPendingLevel(), 7);
}

TEST_F(StudioTest, AChangeTheUnitReportsReachesTheSections) {
  auto editor = Open();
  CNetUnit& mesko = studio.ByModel(L"Mesko");
  CUnitMan* unit = UnitOf(*editor, mesko.Serial());
  const float was = mesko.Value(0x10038, 0);
  // Picks the opposite of the current value, so the report is a real change whatever the unit
  // started with.
  const int now = was > 0.5f ? 0 : 1;
  for (int s = 0; s < SEC_COUNT; ++s) sections[s]->calls.clear();
  // The fields 1,1 count from one and address key 0, the row read back below.
  mesko.Report(":gadmute,0,1,1," + std::to_string(now) + "\r");
  EXPECT_EQ(mesko.Value(0x10038, 0), static_cast<float>(now));
  ASSERT_EQ(sections[SEC_AD]->calls.size(), 1u);
  const SParCall& call = sections[SEC_AD]->calls[0];
  EXPECT_EQ(call.unit, unit);
  EXPECT_EQ(call.index, mesko.Row(0x10038, 0));
  EXPECT_EQ(call.value, static_cast<float>(now));
  EXPECT_EQ(sections[SEC_PRESETS]->calls.size(), 1u);
}

TEST_F(StudioTest, WhatASectionWritesLeavesAsTheUnitsLines) {
  auto editor = Open();
  CNetUnit& mesko = studio.ByModel(L"Mesko");
  CUnitMan* unit = UnitOf(*editor, mesko.Serial());
  IKvParams* params = editor->FindUnitParams(unit);
  ASSERT_EQ(params, mesko.Params());
  // The last AD channel the unit has.
  unsigned channel = 0;
  // GetActiveIndex turns a running index across all units into this unit's own channel. With a
  // first index of 16 and 8 channels the last is 23. The unit needs at least one channel, or the
  // sum would point before its range.
  ASSERT_TRUE(unit->GetActiveIndex(VK_AD, unit->GetFirstIndex(VK_AD) + unit->GetCount(VK_AD) - 1, &channel));
  const u32 row = mesko.Row(0x10038, channel);
  const int now = mesko.Value(0x10038, channel) > 0.5f ? 0 : 1;
  // Drops the lines sent so far, so the comparison sees just what this write produces.
  mesko.ClearSent();
  // A section writes a row the way every control does.
  EXPECT_EQ(params->SetValue(row, static_cast<float>(now), nullptr, 0, false, 0, 0, false, false), KV_OK);
  const std::vector<std::string> sent = mesko.SentLines();
  // The line addresses a channel as a group of eight and a place in it, both counted from one:
  // channel 9 gives 9 / 8 + 1 = 2 and 9 % 8 + 1 = 2.
  EXPECT_EQ(sent,
            (std::vector<std::string>{"%sadmute," + std::to_string(channel / 8 + 1) + "," +
                                      std::to_string(channel % 8 + 1) + "," + std::to_string(now) + "\r"}));
  // The store told the sections of the value it now holds.
  EXPECT_EQ(sections[SEC_DA]->calls.back().index, row);
}

TEST_F(StudioTest, PresenceReportedAgainIsAnOrdinaryChange) {
  auto editor = Open();
  CNetUnit& selva = studio.ByModel(L"Selva");
  CUnitMan* unit = UnitOf(*editor, selva.Serial());
  unsigned channel = 0;
  ASSERT_TRUE(unit->GetActiveIndex(VK_AD, unit->GetFirstIndex(VK_AD), &channel));
  const u32 row = selva.Row(0x2000000, channel);
  for (int s = 0; s < SEC_COUNT; ++s) sections[s]->calls.clear();
  // Calls the unit's observer method directly, as a parameter set would. The channel is already
  // present, so the value 1 changes no numbering and is passed on to the sections like any other
  // parameter.
  EXPECT_EQ(unit->OnParChanged(0, row, 1.0f, nullptr), KV_OK);
  EXPECT_EQ(editor->GetPendingLevel(), 0);
  EXPECT_EQ(sections[SEC_AD]->calls.size(), 1u);
  // Gone: renumbered and rebuilt at the next idle pass, the sections are not told.
  const unsigned before = unit->GetCount(VK_AD);
  // The count drops at once, while the rebuild stays pending. The AD section's call count remains
  // at the one from the previous report.
  EXPECT_EQ(unit->OnParChanged(0, row, 0.0f, nullptr), KV_OK);
  EXPECT_EQ(unit->GetCount(VK_AD), before - 1);
  EXPECT_EQ(editor->GetPendingLevel(), 7);
  EXPECT_EQ(sections[SEC_AD]->calls.size(), 1u);
}

TEST_F(StudioTest, TheProfileUnitIsFoundBySerialNumber) {
  auto editor = Open();
  CNetUnit& pirel = studio.ByModel(L"Pirel");
  studio.profiles.SetProfileUnit(pirel.Serial());
  EXPECT_EQ(editor->FindProfileUnit(), UnitOf(*editor, pirel.Serial()));
  studio.profiles.SetProfileUnit(L"nobody");
  EXPECT_EQ(editor->FindProfileUnit(), nullptr);
  studio.profiles.noGroups = true;
  EXPECT_EQ(editor->FindProfileUnit(), nullptr);
  EXPECT_EQ(editor->GetProfMan(), &studio.profiles);
}

TEST_F(StudioTest, FindingTheProfileUnitCatchesUpWithTheList) {
  CNetUnit late(L"Brana", 70);
  auto editor = Open();
  // While silent, the inventory takes the new entry without telling the editor, whose list is then
  // one unit short.
  studio.inventory.silent = true;
  studio.inventory.Add(late.Serial(), USTATE_READY, late.Params());
  studio.inventory.silent = false;
  studio.profiles.SetProfileUnit(late.Serial());
  // The lookup itself has to bring the list up to date, since no notification came. The count of
  // six below confirms that the unit was really added.
  CUnitMan* found = editor->FindProfileUnit();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, UnitOf(*editor, late.Serial()));
  EXPECT_EQ(editor->GetUnitCount(), 6u);
}
