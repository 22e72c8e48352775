// The routing-preset section on the editor's frame: columns and strips for units with enabled
// presets (small parameter sets whose rows the tests set), the strips' layout, selection, clicks
// and meters, and a wide-card unit made by the unit library whose presets a click switches.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "editor/EditorTestSupport.h"
#include "gui/monitor/RtPreStrip.h"
#include "gui/monitor/RtPreView.h"
#include "guiunits/GuiUnits.h"

using namespace edtest;

namespace {

// Both ids are keyed by the zero-based preset number, as are the preset's name, selection and
// active set. Set, trigger and channel rows fold further indexes into their key.
constexpr u32 kEnabled = 0x210000;
constexpr u32 kSort = 0x210001;

// A meter control that records what was subscribed.
class RecordingMeters : public FakePpmCntl {
 public:
  // The pair is (second bank, channel): outputs are expected with true and sources with false.
  // Being a set, it folds repeated subscriptions into one entry, so tests can ask whether a
  // channel was subscribed but not how often.
  HRESULT SubscribeMeter(bool secondBank, u32 channel) override {
    subscribed.insert({secondBank, channel});
    return 0;
  }
  std::set<std::pair<bool, u32>> subscribed;
};

// One preset's contents as a unit holds them.
struct SPreset {
  // Zero-based; the strip's labels show p + 1, so preset 4 reads "5. Sources".
  unsigned p = 0;
  float sort = 0;
  std::wstring name;
  std::wstring setNames[4];
  std::vector<std::pair<unsigned, unsigned>> triggers;       // (set, slot) assigned
  std::vector<std::pair<unsigned, unsigned>> active;         // (set, slot) active
  std::vector<std::pair<unsigned, int>> outputs;             // (row, channel)
  std::vector<std::tuple<unsigned, unsigned, int>> sources;  // (set, row, channel)
  // 0 leaves the choice to the unit (automatic); n from 1 to 4 picks set n - 1.
  float selected = 0;
  // One-based like the selection: 3 means that set index 2 is active.
  float activeSet = 1;
};

// A unit of rows: the presets' rows, every preset row of the listed presets present.
struct SFakeUnit {
  // Fills the parameter rows for 32 presets, all disabled at first, then enables the listed ones
  // and adds their detail rows. Preset numbers must stay below 32, because a listed preset's
  // enable row is found by offset from the first.
  explicit SFakeUnit(const std::vector<SPreset>& presets) {
    // The parameters keep a pointer into this same object, so a unit must stay where it was built;
    // the fixtures therefore hold units through unique_ptr.
    params.meters = &meters;
    params.Add(0x1000028, 0, 1, 99);
    params.Add(0x1000038, 0, 0, 0, L"Unit");
    // The enable rows are added one after another with nothing between them, which is what makes
    // first + p the row of preset p below.
    const u32 first = params.Add(kEnabled, 0, 0);
    for (unsigned p = 1; p < 32; ++p) params.Add(kEnabled, p, 0);
    for (const SPreset& s : presets) {
      params.rows[first + s.p].value = 1;
      params.Add(kSort, s.p, s.sort, 255);
      params.Add(CRtPreStrip::kNameId, s.p, 0, 0, s.name);
      u32 row = params.Add(CRtPreStrip::kSelectedId, s.p, s.selected, 4);
      // Selection 0 stands for automatic, so the lower bound is set to 0 explicitly.
      params.rows[row].desc.min = 0;
      params.Add(CRtPreStrip::kActiveId, s.p, s.activeSet, 4);
      for (unsigned set = 0; set < 4; ++set) {
        params.Add(CRtPreStrip::kSetNameId, s.p * 4 + set, 0, 0, s.setNames[set]);
        for (unsigned k = 0; k < 4; ++k) {
          const bool assigned = std::count(s.triggers.begin(), s.triggers.end(), std::make_pair(set, k)) > 0;
          const bool on = std::count(s.active.begin(), s.active.end(), std::make_pair(set, k)) > 0;
          // The key packs preset, set and slot as p * 16 + set * 4 + k. Preset 2, set 0, slot 1
          // gives 33; preset 0, set 2, slot 3 gives 11. The trigger's state row uses the same key.
          params.Add(CRtPreStrip::kTriggerId, s.p * 16 + set * 4 + k, assigned ? 1.f : 0.f, 8);
          params.Add(CRtPreStrip::kTriggerStateId, s.p * 16 + set * 4 + k, on ? 1.f : 0.f);
        }
      }
      // An output key is p * 256 + row, so row 3 of preset 1 is 259. Rows are added just for the
      // outputs listed in the preset.
      for (auto [r, c] : s.outputs) params.Add(CRtPreStrip::kOutputId, s.p * 256 + r, float(c), 2048);
      // A source key is p * 1024 + set * 256 + row: preset 1, set 0, row 2 gives 1026.
      for (auto [set, r, c] : s.sources)
        params.Add(CRtPreStrip::kSourceId, s.p * 1024 + set * 256 + r, float(c), 2048);
    }
  }
  // Pass an id and key that have a row. The lookup's result is not handed on, and the default of 0
  // is itself the index of a real row.
  u32 Row(u32 id, u32 key) {
    u32 row = 0;
    params.FindParam(id, key, &row);
    return row;
  }
  // The text is stored before the notification, so an observer that reads the row while being
  // notified finds the new text.
  void SetText(u32 id, u32 key, const std::wstring& text) {
    const u32 row = Row(id, key);
    params.rows[row].text = text;
    params.Notify(row);
  }
  // Declared before params, which points to it: members are destroyed in reverse order, so the
  // meter control outlives the parameters.
  RecordingMeters meters;
  FakeParams params{L"Varro"};
};

class RtPreTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallOffscreenPlatform(); }
  // The editor may be missing here, since a test can close and reset it itself.
  void TearDown() override {
    if (editor) editor->close();
  }

  // Entries are appended to the inventory, in column order, and earlier ones stay. A test that
  // opens a second editor has to clear the entries first.
  void Open(std::vector<std::pair<std::wstring, SFakeUnit*>> list) {
    for (auto& [name, unit] : list) inventory.entries.push_back({name, USTATE_READY, &unit->params});
    editor = std::make_unique<CVstEditor>(&host, &inventory, &profiles, Settings());
    editor->open(&window);
    editor->Idle();
  }
  // Gives null when the section is absent or of another class, which is why tests assert on the
  // result before using it.
  CRtPreView* View() { return dynamic_cast<CRtPreView*>(editor->GetSection(SEC_PRESETS)); }
  // Null when no unit has that name. The pointer is borrowed from the editor's unit list and must
  // not be released.
  CUnitMan* UnitOf(const std::wstring& name) {
    for (unsigned i = 0; i < editor->GetUnitCount(); ++i)
      if (editor->GetUnit(i)->name == name) return editor->GetUnit(i)->unit.get();
    return nullptr;
  }
  CRect SizeOf(CViewGroup* g) {
    CRect r;
    g->GetSize(r);
    return r;
  }
  // A view's rectangle relative to the strip's origin.
  CRect Local(CRtPreStrip* s, CView* v) {
    CRect r = v->getViewSize();
    r.offset(-s->GetOrigin().x, -s->GetOrigin().y);
    return r;
  }
  COffscreenHost& Host() { return *window.host; }
  // The values are taken by copy, so whatever the editor marks in them is lost to the caller. A
  // test that checks the consumed marks calls OnPpmData directly with its own block.
  void Meters(CUnitMan* unit, std::vector<SPpmValue> values) {
    editor->OnPpmData(unit, static_cast<unsigned>(values.size()), values.data());
  }
  // Null when the set has no row in the strip. The pointer is borrowed, and a relayout replaces
  // the buttons, so fetch it again after anything that may lay the strip out.
  CKvButton* SetButton(CRtPreStrip* s, unsigned set) {
    CKvButton* b = s->GetSetButtons(set)->GetButton(0);
    if (b) b->forget();  // the grid keeps it
    return b;
  }
  CPoint Centre(CView* v) { return v->getViewSize().getCenter(); }

  SHostSlot window;
  RecordingHost host;
  guiunits::CFakeInvent inventory;
  guiunits::CFakeProfMan profiles;
  // Units outlive the editor that observes them.
  std::vector<std::unique_ptr<SFakeUnit>> units;
  // Declared last and so destroyed first, while the window, host, inventory and profiles it was
  // given pointers to are still alive.
  std::unique_ptr<CVstEditor> editor;

  // The unit lives on the heap, so the returned reference stays valid when later calls make the
  // vector grow.
  SFakeUnit& Make(const std::vector<SPreset>& presets) {
    units.push_back(std::make_unique<SFakeUnit>(presets));
    return *units.back();
  }
};

// A preset with no names, triggers or channels, on automatic selection with set 0 active. Tests
// add just what they need to it.
SPreset Plain(unsigned p, float sort = 0) {
  SPreset s;
  s.p = p;
  s.sort = sort;
  return s;
}

}  // namespace

TEST_F(RtPreTest, ColumnsFollowUnitsWithEnabledPresetsInPresetOrder) {
  // The sort values run against the preset numbers, so ordering by number would fail: A's presets
  // 3 and 7 must come out as 7, 3, and C's 0, 5 and 9 as 9, 5, 0.
  SFakeUnit& a = Make({Plain(3, 1), Plain(7, 0)});
  SFakeUnit& none = Make({});
  SFakeUnit& c = Make({Plain(0, 2), Plain(5, 1), Plain(9, 0)});
  Open({{L"A", &a}, {L"NONE", &none}, {L"C", &c}});
  CRtPreView* view = View();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->GetHeaderCount(), 2u) << "the unit without presets gets no column";
  ASSERT_EQ(view->GetStripCount(), 5u);
  EXPECT_EQ(view->GetHeader(0)->GetUnit(), UnitOf(L"A"));
  EXPECT_EQ(view->GetHeader(1)->GetUnit(), UnitOf(L"C"));
  // The global index runs on across the columns: strips 0 and 1 belong to A, strips 2 to 4 to C.
  const CUnitMan* units[5] = {UnitOf(L"A"), UnitOf(L"A"), UnitOf(L"C"), UnitOf(L"C"), UnitOf(L"C")};
  for (unsigned i = 0; i < 5; ++i) {
    EXPECT_EQ(view->GetStrip(i)->GetGlobalIndex(), i);
    EXPECT_EQ(view->GetStrip(i)->GetUnit(), units[i]);
  }
  // Each unit's strips follow its presets' sort values.
  EXPECT_EQ(view->GetStrip(0)->GetPreset(), 7u);
  EXPECT_EQ(view->GetStrip(1)->GetPreset(), 3u);
  EXPECT_EQ(view->GetStrip(2)->GetPreset(), 9u);
  EXPECT_EQ(view->GetStrip(4)->GetPreset(), 0u);
  EXPECT_EQ(view->GetMemberCount(), 4u);
  EXPECT_NE(view->GetViewHandle(), 0u);
  // The columns lie side by side right of the background panel, strips in a row inside.
  const CRect section = SizeOf(view), h0 = SizeOf(view->GetHeader(0)), h1 = SizeOf(view->GetHeader(1));
  EXPECT_EQ(h0.left, section.left + 42);
  EXPECT_EQ(h1.left, h0.right);
  EXPECT_EQ(section.right, h1.right);
  // The + 1 lets neighbouring strips touch; an overlap of a whole pixel fails.
  EXPECT_LT(SizeOf(view->GetStrip(0)).right, SizeOf(view->GetStrip(1)).left + 1);
  // The section below starts at this one's bottom.
  EXPECT_EQ(SizeOf(editor->GetSection(SEC_MATRIX)).top, section.bottom);
}

TEST_F(RtPreTest, NoUnitWithPresetsLeavesTheSectionEmpty) {
  SFakeUnit& none = Make({});
  Open({{L"NONE", &none}});
  CRtPreView* view = View();
  // The section object exists even with nothing to show; only its rectangle is empty.
  ASSERT_NE(view, nullptr);
  const CRect r = SizeOf(view);
  EXPECT_EQ(r.getWidth(), 0);
  EXPECT_EQ(r.getHeight(), 0);
  EXPECT_EQ(view->GetMemberCount(), 0u);
  EXPECT_EQ(view->GetViewHandle(), 0u);
  EXPECT_EQ(view->GetCollapseButton(), nullptr);
}

TEST_F(RtPreTest, CollapsesToABarAndStaysCollapsedAcrossRebuilds) {
  SFakeUnit& a = Make({Plain(0), Plain(1)});
  Open({{L"A", &a}});
  CRtPreView* view = View();
  ASSERT_NE(view, nullptr);
  const CRect expanded = SizeOf(view);
  ASSERT_GT(expanded.getHeight(), 26);
  unsigned row = 0;
  // The collapse state is the editor's own parameter with id 6, key 0. The button carries that
  // row's index as its tag, which ties its click to the parameter.
  ASSERT_EQ(editor->FindParam(6, 0, &row), KV_OK);
  EXPECT_EQ(view->GetCollapseButton()->getTag(), static_cast<int32>(row));
  // One title both ways, as the other sections' buttons.
  EXPECT_STREQ(view->GetCollapseButton()->GetOffTitle(), "Pres");
  EXPECT_STREQ(view->GetCollapseButton()->GetOnTitle(), "Pres");

  // Another view state changes nothing.
  editor->SetValue(2, 0, nullptr, 0);
  EXPECT_EQ(SizeOf(view), expanded);

  Host().renderAll();
  Host().click(Centre(view->GetCollapseButton()));
  // Starts at 1, the expanded state, so a read that leaves the variable untouched cannot pass for
  // the expected 0.
  float state = 1;
  editor->GetValue(row, &state, nullptr);
  EXPECT_EQ(state, 0.f) << "the click writes the view state";
  CRect collapsed = SizeOf(view);
  EXPECT_EQ(collapsed.getHeight(), 26);
  // 42 px is also the distance from the section's left edge to its first column, so a collapsed
  // section keeps just the width of the background panel.
  EXPECT_EQ(collapsed.getWidth(), 42);
  EXPECT_EQ(SizeOf(editor->GetSection(SEC_MATRIX)).top, collapsed.bottom) << "the sections below move up";
  EXPECT_FALSE(view->GetHeader(0)->IsVisible());
  viewtest::WriteScreen(Host(), "routing-presets-collapsed");

  view->Build();
  collapsed = SizeOf(view);
  EXPECT_EQ(collapsed.getHeight(), 26) << "a rebuild keeps the section collapsed";
  EXPECT_TRUE(view->IsCollapsed());

  // Written to the parameter without touching the button: the section must follow the row's value,
  // whoever changes it.
  editor->SetValue(row, 1, nullptr, 0);
  EXPECT_EQ(SizeOf(view), expanded);
  EXPECT_TRUE(view->GetHeader(0)->IsVisible());
  EXPECT_EQ(SizeOf(editor->GetSection(SEC_MATRIX)).top, expanded.bottom);
}

TEST_F(RtPreTest, EmptySetsTakeNoRoom) {
  SFakeUnit& a = Make({Plain(0)});
  Open({{L"A", &a}});
  CRtPreStrip* s = View()->GetStrip(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetMemberCount(), 17u);
  const CRect sources = Local(s, s->GetSourcesPanel());
  // With no set to show, the sources panel shrinks to a point at the 3 px margin and the outputs
  // panel starts at that same point. The output meters begin 3 px further down, at 6.
  EXPECT_EQ(sources, CRect(3, 3, 3, 3));
  EXPECT_EQ(Local(s, s->GetOutputsPanel()).getTopLeft(), CPoint(3, 3));
  EXPECT_EQ(Local(s, s->GetOutputMeters()->GetMeters()).top, 6);
  EXPECT_EQ(s->GetSourcesPanel()->GetLabel(), "1. Sources");
  EXPECT_EQ(s->GetOutputsPanel()->GetLabel(), "1. Outputs");
  for (unsigned set = 0; set < 4; ++set) EXPECT_EQ(s->GetSetButtons(set)->GetButtonCount(), 0u);
  // The name edit lies 3 px below the outputs panel, at least 73 px wide, and never takes the mouse.
  const CRect name = Local(s, s->GetNameEdit());
  EXPECT_EQ(name.top, Local(s, s->GetOutputsPanel()).bottom + 3);
  EXPECT_GE(name.getWidth(), 73);
  EXPECT_EQ(s->GetNameEdit()->getTag(), 0x50014);
  EXPECT_FALSE(s->GetNameEdit()->getMouseEnabled());
}

TEST_F(RtPreTest, SetRowsStackBelowTheLabelAndNamesRelayOut) {
  SPreset p = Plain(4);
  p.name = L"Live";
  // Two different reasons give a set its row: set 1 has a name, while set 3 is unnamed but has a
  // source channel. Sets 0 and 2 have neither and get no button.
  p.setNames[1] = L"Mics";
  p.sources = {{3, 0, 17}};
  SFakeUnit& a = Make({p});
  Open({{L"A", &a}});
  CRtPreStrip* s = View()->GetStrip(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetSourcesPanel()->GetLabel(), "5. Sources");
  ASSERT_NE(SetButton(s, 1), nullptr);
  ASSERT_NE(SetButton(s, 3), nullptr);
  EXPECT_EQ(SetButton(s, 0), nullptr);
  EXPECT_EQ(Local(s, SetButton(s, 1)).top, 28 + 2)
      << "the first row starts 28 px down (inside its 2 px frame)";
  EXPECT_STREQ(SetButton(s, 1)->GetOffTitle(), "Mics");
  EXPECT_GT(Local(s, SetButton(s, 3)).top, Local(s, SetButton(s, 1)).bottom);
  EXPECT_EQ(s->GetNameEdit()->getText(), std::string("Live"));

  // A new set name adds a row; a changed one only retitles; a vanished one removes the row.
  const unsigned layouts = s->GetLayoutCount();
  // Set name keys are preset * 4 + set, so preset 4's set 0 is key 16 and its set 1 is key 17.
  a.SetText(CRtPreStrip::kSetNameId, 4 * 4 + 0, L"Desk");
  EXPECT_EQ(s->GetLayoutCount(), layouts + 1);
  ASSERT_NE(SetButton(s, 0), nullptr);
  a.SetText(CRtPreStrip::kSetNameId, 4 * 4 + 0, L"Desk 2");
  EXPECT_EQ(s->GetLayoutCount(), layouts + 1);
  EXPECT_STREQ(SetButton(s, 0)->GetOffTitle(), "Desk 2");
  a.SetText(CRtPreStrip::kSetNameId, 4 * 4 + 1, L"");
  EXPECT_EQ(s->GetLayoutCount(), layouts + 2);
  EXPECT_EQ(SetButton(s, 1), nullptr);
  // The preset's name changes without a relayout.
  a.SetText(CRtPreStrip::kNameId, 4, L"Broadcast");
  EXPECT_EQ(s->GetNameEdit()->getText(), std::string("Broadcast"));
  EXPECT_EQ(s->GetLayoutCount(), layouts + 2);
}

TEST_F(RtPreTest, SelectionShowsTriggerStatesOnTheActiveSet) {
  struct Case {
    const char* what;
    float selected;
    std::vector<std::pair<unsigned, unsigned>> triggers, active;
    int face;  // 0 plain, 1 triggered, 2 partly
  };
  // All cases have set 2 active. The first and last differ only in the selection: once the user
  // picks a set, the same fully active triggers no longer colour the button. The third shows that
  // a set without triggers is plain, not "all of none" active.
  const Case cases[] = {
      {"all assigned triggers active", 0, {{2, 0}, {2, 3}}, {{2, 0}, {2, 3}}, 1},
      {"some active", 0, {{2, 0}, {2, 3}}, {{2, 3}}, 2},
      {"none assigned", 0, {}, {}, 0},
      {"a set chosen by the user", 3, {{2, 0}, {2, 3}}, {{2, 0}, {2, 3}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SPreset p = Plain(0);
    // Naming all four sets gives each of them a button, so the checks on sets without triggers
    // have something to look at.
    for (auto& n : p.setNames) n = L"Set";
    p.triggers = c.triggers;
    p.active = c.active;
    p.selected = c.selected;
    p.activeSet = 3;  // set 2
    SFakeUnit& a = Make({p});
    // The cases share one fixture and Open appends, so the previous case's unit has to be taken
    // out of the list first.
    inventory.entries.clear();
    Open({{L"A", &a}});
    CRtPreStrip* s = View()->GetStrip(0);
    ASSERT_NE(s, nullptr);
    // The bitmaps belong to the editor, and each case opens a new one, so the table is built anew
    // inside the loop.
    CBitmap* faces[3] = {editor->BmpBtn70x22.get(), editor->BmpBtn70x22GreenBlue.get(),
                         editor->BmpBtn70x22RedBlue.get()};
    EXPECT_EQ(SetButton(s, 2)->getBackground(), faces[c.face]);
    EXPECT_EQ(SetButton(s, 1)->getBackground(), faces[0]);
    // A button is lit by the user's selection, not by the active set: on automatic, all four
    // values stay 0.
    for (unsigned set = 0; set < 4; ++set)
      EXPECT_EQ(SetButton(s, set)->getValue(), c.selected == float(set + 1) ? 1.f : 0.f);
    CButArr* triggers = s->GetTriggerButtons(2);
    ASSERT_EQ(triggers->GetButtonCount(), c.triggers.size());
    for (unsigned i = 0; i < c.triggers.size(); ++i) {
      // The tag follows the trigger's slot, not its place in the row. Slots 0 and 3 become buttons
      // 0 and 1 with tags 0x50004 and 0x50007.
      EXPECT_EQ(triggers->GetTag(i), 0x50004 + int32(c.triggers[i].second));
      CKvButton* b = triggers->GetButton(i);
      const bool on = std::count(c.active.begin(), c.active.end(), c.triggers[i]) > 0;
      // An indicator's state shows in its bitmap alone; its value is 1 whether the trigger is
      // active or not.
      EXPECT_EQ(b->getBackground(), on ? editor->BmpBtn15x14Green.get() : editor->BmpBtn15x14Red.get());
      EXPECT_EQ(b->getValue(), 1.f);
      // GetButton hands out a reference of its own, which has to be given back.
      b->forget();
    }
    // A trigger state reported by the unit updates the faces.
    if (!c.triggers.empty() && c.selected == 0) {
      // The preset is 0, so its share of the key drops out. With all assigned triggers now
      // inactive the button still takes the "partly" face; plain is kept for sets with none
      // assigned or when the user chose a set.
      for (auto [set, k] : c.triggers) a.params.Report(CRtPreStrip::kTriggerStateId, set * 4 + k, 0);
      EXPECT_EQ(SetButton(s, 2)->getBackground(), faces[2]);
    }
    // Closes the editor while its unit is still alive. The reset leaves a null pointer, so
    // TearDown does not close it a second time.
    editor->close();
    editor.reset();
  }
}

TEST_F(RtPreTest, SetButtonClicksWriteTheSelectionAndTriggersIgnoreClicks) {
  SPreset p = Plain(2);
  for (auto& n : p.setNames) n = L"Set";
  p.triggers = {{0, 1}};
  // Set 0 starts lit, so the first click below meets a button that is already chosen.
  p.selected = 1;
  SFakeUnit& a = Make({p});
  Open({{L"A", &a}});
  CRtPreStrip* s = View()->GetStrip(0);
  ASSERT_NE(s, nullptr);
  Host().renderAll();
  const u32 selRow = a.Row(CRtPreStrip::kSelectedId, 2);

  Host().click(Centre(SetButton(s, 0)));
  EXPECT_EQ(a.params.rows[selRow].value, 0.f) << "the lit button returns to automatic selection";
  EXPECT_EQ(SetButton(s, 0)->getValue(), 0.f);

  Host().click(Centre(SetButton(s, 3)));
  EXPECT_EQ(a.params.rows[selRow].value, 4.f) << "set 3 is selection 4";
  EXPECT_EQ(SetButton(s, 3)->getValue(), 1.f);

  // The trigger indicator takes no click.
  CKvButton* trigger = s->GetTriggerButtons(0)->GetButton(0);
  ASSERT_NE(trigger, nullptr);
  // The base tag 0x50004 plus slot 1.
  EXPECT_EQ(trigger->getTag(), 0x50005);
  const float before = trigger->getValue();
  Host().click(Centre(trigger));
  EXPECT_EQ(trigger->getValue(), before);
  trigger->forget();
  EXPECT_EQ(a.params.rows[selRow].value, 4.f);

  // Offline units take no clicks.
  editor->OnUnitStateChanged(L"A", USTATE_NOT_RESPONDING);
  // If this click got through, the row would change to 2, as it does further down once the unit is
  // ready again.
  Host().click(Centre(SetButton(s, 1)));
  EXPECT_EQ(a.params.rows[selRow].value, 4.f);
  editor->OnUnitStateChanged(L"A", USTATE_READY);
  editor->Idle();
  // The strip is fetched again rather than carried over the unit's state changes.
  s = View()->GetStrip(0);
  Host().renderAll();
  Host().click(Centre(SetButton(s, 1)));
  EXPECT_EQ(a.params.rows[selRow].value, 2.f);
}

TEST_F(RtPreTest, SelectionWritesAreQuantisedAndClamped) {
  SPreset p = Plain(0);
  for (auto& n : p.setNames) n = L"Set";
  SFakeUnit& a = Make({p});
  const u32 selRow = a.Row(CRtPreStrip::kSelectedId, 0);
  // With step 2 and maximum 3 the order of operations shows. Set 0 asks for 1, half a step, which
  // rounds up to 2. Set 3 asks for 4, a whole multiple, which is then clamped to 3; the result is
  // not a multiple of the step, so the clamp comes after the rounding.
  a.params.rows[selRow].desc.max = 3;
  a.params.rows[selRow].desc.step = 2;
  Open({{L"A", &a}});
  CRtPreStrip* s = View()->GetStrip(0);
  Host().renderAll();
  Host().click(Centre(SetButton(s, 0)));
  EXPECT_EQ(a.params.rows[selRow].value, 2.f) << "1 rounds half away from zero to 2";
  Host().click(Centre(SetButton(s, 3)));
  EXPECT_EQ(a.params.rows[selRow].value, 3.f) << "4 clamps to 3";
}

TEST_F(RtPreTest, MetersShowTheChannelsOfTheRows) {
  SPreset p = Plain(1);
  p.setNames[0] = L"A";
  // Row 7's channel lies beyond the metered range: it counts as an output of the strip but gets no
  // level and adds no bar, so the meters end at row 3 with 4 bars instead of 8.
  p.outputs = {{0, 5}, {3, 6}, {7, 3000}};
  p.sources = {{0, 0, 11}, {0, 2, 12}};
  SFakeUnit& a = Make({p});
  Open({{L"A", &a}});
  CUnitMan* unit = UnitOf(L"A");
  CRtPreStrip* s = View()->GetStrip(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetOutputs().size(), 3u);
  EXPECT_TRUE(a.meters.subscribed.count({true, 5}));
  EXPECT_TRUE(a.meters.subscribed.count({true, 6}));
  EXPECT_TRUE(a.meters.subscribed.count({false, 11}));
  EXPECT_TRUE(a.meters.subscribed.count({false, 12}));

  // The first field is the bank: 1 feeds the outputs, 0 the sources. Channel 13 belongs to no row
  // and must stay unused.
  Meters(unit, {{1, 5, -10, -10, 0},
                {1, 6, -20, -20, 0},
                {0, 11, -3, -3, 0},
                {0, 12, -40, -40, 0},
                {0, 13, -1, -1, 0}});
  EXPECT_EQ(s->GetOutputLevel(0), -10.f);
  EXPECT_EQ(s->GetOutputLevel(3), -20.f);
  EXPECT_EQ(s->GetOutputLevel(7), -127.5f) << "channel 3000 is not metered";
  EXPECT_EQ(s->GetSourceLevel(0, 2), -40.f);
  EXPECT_EQ(s->GetOutputMeters()->GetMeters()->GetCount(), 4u) << "highest metered row + 1";
  EXPECT_EQ(s->GetSourceMeters(0)->GetMeters()->GetCount(), 3u);
  // The unit's meter tables are indexed by channel - 1, with B for bank 1 and A for bank 0: output
  // channel 5 is meterB[4].
  EXPECT_TRUE(unit->meterB[4].used);
  EXPECT_TRUE(unit->meterA[10].used);
  EXPECT_FALSE(unit->meterA[12].used) << "channel 13 is not shown";

  // A steady block relays nothing out.
  const unsigned layouts = s->GetLayoutCount();
  Meters(unit, {{1, 5, -11, -11, 0}, {0, 11, -4, -4, 0}});
  EXPECT_EQ(s->GetLayoutCount(), layouts);

  // An output set to no channel drops its level at once; the bar count follows at the next block.
  a.params.Report(CRtPreStrip::kOutputId, 256 + 3, 0);
  EXPECT_EQ(s->GetOutputLevel(3), -127.5f);
  EXPECT_EQ(s->GetLayoutCount(), layouts);
  Meters(unit, {{1, 5, -11, -11, 0}});
  EXPECT_EQ(s->GetOutputMeters()->GetMeters()->GetCount(), 1u);
  EXPECT_EQ(s->GetLayoutCount(), layouts + 1);
  // A new channel is subscribed; nothing is ever withdrawn.
  a.params.Report(CRtPreStrip::kOutputId, 256 + 9, 42);
  EXPECT_TRUE(a.meters.subscribed.count({true, 42}));
  EXPECT_TRUE(a.meters.subscribed.count({true, 6}));
  // A row moved to another channel shows that channel's level from the next block on.
  a.params.Report(CRtPreStrip::kSourceId, 1024 + 2, 14);
  // Channel 12 is still sent, at -50, so a row that kept its old channel would show -50 instead of
  // -9.
  Meters(unit, {{1, 42, -7, -7, 0}, {0, 14, -9, -9, 0}, {0, 12, -50, -50, 0}});
  EXPECT_EQ(s->GetOutputLevel(9), -7.f);
  EXPECT_EQ(s->GetSourceLevel(0, 2), -9.f);
  EXPECT_TRUE(unit->meterB[41].used);
  EXPECT_TRUE(unit->meterA[13].used);
  EXPECT_FALSE(unit->meterA[11].used) << "channel 12 is no longer shown";
  // Another unit's block is refused.
  EXPECT_EQ(s->OnPpmData(nullptr), E_ACCESSDENIED);
}

// Blocks draw only the bars whose level changed; what they leave on screen is what a full redraw
// shows, also for a row that left the meters (it falls to the floor) and for rows whose level
// stayed.
TEST_F(RtPreTest, MeterBlocksLeaveWhatAFullRedrawShows) {
  SPreset p = Plain(1);
  p.setNames[0] = L"A";
  for (unsigned r = 0; r < 40; ++r) p.outputs.push_back({r, static_cast<int>(r + 1)});
  for (unsigned r = 0; r < 20; ++r) p.sources.push_back({0, r, static_cast<int>(r + 1)});
  SFakeUnit& a = Make({p});
  Open({{L"A", &a}});
  CUnitMan* unit = UnitOf(L"A");
  CRtPreStrip* s = View()->GetStrip(0);
  ASSERT_NE(s, nullptr);
  auto block = [&](unsigned tick) {
    std::vector<SPpmValue> values;
    for (int c = 1; c <= 40; ++c) {
      // Every third channel holds its level; the others rise and fall by varied steps.
      const float level = c % 3 == 0 ? -30.f : -70.f + float((c * 13 + tick * (c % 7 + 1) * 5) % 70);
      values.push_back({1, c, level, level, 0});
      if (c <= 20) values.push_back({0, c, level - 6, level - 6, 0});
    }
    Meters(unit, values);
  };
  // Reads the meter area from the screen as 0xRRGGBB values, without alpha. Right and bottom edges
  // are exclusive.
  auto bars = [&](CKvPpmMultiGrp* g) {
    std::vector<std::uint32_t> pixels;
    const CRect r = g->GetMeters()->getViewSize();
    for (CCoord y = r.top; y < r.bottom; ++y)
      for (CCoord x = r.left; x < r.right; ++x) {
        const CColor c = Host().pixel(x, y);
        pixels.push_back(std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | c.blue);
      }
    return pixels;
  };
  // The first block sets the bar counts and the full redraw gives a known picture; from there on
  // the twelve blocks have only their own drawing to rely on.
  block(0);
  Host().renderAll();
  for (unsigned tick = 1; tick <= 12; ++tick) {
    // Row 5 shows channel 6, one of those that hold their level, so its fall comes from this
    // report alone. Row 39 stays metered, so the bar count remains 40.
    if (tick == 6) a.params.Report(CRtPreStrip::kOutputId, 256 + 5, 0);  // row 5 leaves the meters
    block(tick);
  }
  EXPECT_EQ(s->GetOutputLevel(5), CRtPreStrip::kFloor);
  // The pixels have to be taken before the full redraw below, which would cover up any bar that
  // the blocks failed to draw.
  const auto outputs = bars(s->GetOutputMeters()), sources = bars(s->GetSourceMeters(0));
  ASSERT_FALSE(outputs.empty());
  ASSERT_FALSE(sources.empty());
  Host().renderAll();
  EXPECT_EQ(outputs, bars(s->GetOutputMeters()));
  EXPECT_EQ(sources, bars(s->GetSourceMeters(0)));
}

// --- a wide-card unit made by the unit library ---------------------------------------------------

namespace {

class RtPreRealUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallOffscreenPlatform();
    // The wide-card unit reports two presets; the other units have none. A unit of rows with
    // two presets of its own stands beside it.
    for (int p = 1; p <= 32; ++p) Pirel().Report(":grtpreena,0," + std::to_string(p) + ",0\r");
    // Booth has the lower sort value, so preset index 1 comes before Stage, preset index 0.
    Give(Pirel(), 1, "Stage", 1);
    Give(Pirel(), 2, "Booth", 0);
    SPreset tv = Plain(0);
    tv.name = L"TV";
    tv.setNames[0] = L"Studio";
    tv.setNames[1] = L"Field";
    tv.triggers = {{1, 0}, {1, 1}, {1, 2}};
    tv.active = {{1, 0}, {1, 1}, {1, 2}};
    tv.activeSet = 2;
    tv.selected = 0;
    for (unsigned r = 0; r < 16; ++r) tv.outputs.push_back({r, int(200 + r)});
    for (unsigned r = 0; r < 32; ++r) tv.sources.push_back({0, r, int(300 + r)});
    for (unsigned r = 0; r < 8; ++r) tv.sources.push_back({1, r, int(400 + r)});
    SPreset radio = Plain(6);
    radio.name = L"Radio";
    radio.setNames[3] = L"Night";
    radio.selected = 4;
    for (unsigned r = 0; r < 8; ++r) radio.outputs.push_back({r, int(500 + r)});
    extra = std::make_unique<SFakeUnit>(std::vector<SPreset>{tv, radio});
    // Appended behind the studio's own units, so this one's column comes after the wide-card
    // unit's.
    studio.inventory.entries.push_back({L"FAKE0002", USTATE_READY, &extra->params});
    // Opened after all the reports above, so the section is built from complete presets.
    editor = std::make_unique<CVstEditor>(&host, &studio.inventory, &studio.profiles, Settings());
    editor->open(&window);
    editor->Idle();
  }
  void TearDown() override { editor->close(); }

  // Preset p (1-based) enabled with sets 1..4 named, set 3 with two triggers, rows of channels.
  void Give(guiunits::CNetUnit& u, int p, const std::string& name, int sort) {
    const std::string P = std::to_string(p);
    u.Report(":grtpreena,0," + P + ",1\r");
    u.Report(":grtpresort,0," + P + "," + std::to_string(sort) + "\r");
    u.Report(":grtprename,0," + P + ",'" + name + "'\r");
    const char* sets[4] = {"Main", "Backup", "Emergency", "Test"};
    for (int s = 1; s <= 4; ++s) {
      u.Report(":grtpreinname,0," + P + "," + std::to_string(s) + ",'" + sets[s - 1] + "'\r");
      for (int k = 1; k <= 4; ++k) {
        // Set 3 has two triggers assigned and only the first active, which makes it partly
        // triggered.
        const bool assigned = s == 3 && k <= 2;
        u.Report(":grtprintrg,0," + P + "," + std::to_string(s) + "," + std::to_string(k) + "," +
                 (assigned ? "2" : "1") + ",0,0\r");
        u.Report(":grtprintrgst,0," + P + "," + std::to_string(s) + "," + std::to_string(k) + "," +
                 (assigned && k == 1 ? "1" : "0") + "\r");
      }
      for (int r = 1; r <= 256; ++r) {
        // Set s fills 8 + 4 * s rows with channels from 16 * s + 1 on: set 1 has 12 rows with 17
        // to 28, set 4 has 24 rows with 65 to 88. The remaining rows report 0, no channel.
        const int ch = r <= 8 + 4 * s ? 16 * s + r : 0;
        u.Report(":grtpreinch,0," + P + "," + std::to_string(s) + "," + std::to_string(r) + "," +
                 std::to_string(ch) + "\r");
      }
    }
    for (int r = 1; r <= 256; ++r)
      u.Report(":grtpreoutch,0," + P + "," + std::to_string(r) + "," + std::to_string(r <= 24 ? 100 + r : 0) +
               "\r");
    // Automatic selection with set 3 active.
    u.Report(":grtpreactin,0," + P + ",0\r");
    u.Report(":grtpreactinst,0," + P + ",3\r");
  }
  CUnitMan* UnitOf(const std::wstring& name) {
    for (unsigned i = 0; i < editor->GetUnitCount(); ++i)
      if (editor->GetUnit(i)->name == name) return editor->GetUnit(i)->unit.get();
    return nullptr;
  }
  CRtPreView* View() { return dynamic_cast<CRtPreView*>(editor->GetSection(SEC_PRESETS)); }
  COffscreenHost& Host() { return *window.host; }

  guiunits::CNetUnit& Pirel() { return studio.ByModel(L"Pirel"); }

  SHostSlot window;
  RecordingHost host;
  guiunits::CStudio studio;
  std::unique_ptr<SFakeUnit> extra;
  // Last, so that it is destroyed before the studio and the extra unit whose parameters it shows.
  std::unique_ptr<CVstEditor> editor;
};

}  // namespace

TEST_F(RtPreRealUnitTest, ClickReachesTheUnitAndItsReportKeepsTheSelection) {
  guiunits::CNetUnit& pirel = studio.ByModel(L"Pirel");
  // A row index below the parameter count means that the row was found.
  ASSERT_LT(pirel.Row(kEnabled, 0), pirel.Params()->GetParamCount()) << "the unit has routing presets";
  CRtPreView* view = View();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->GetHeaderCount(), 2u);
  ASSERT_EQ(view->GetStripCount(), 4u);
  // The wide-card unit comes first in the list; its presets follow their sort values.
  EXPECT_EQ(view->GetHeader(0)->GetUnit(), UnitOf(pirel.Serial()));
  EXPECT_EQ(view->GetStrip(0)->GetPreset(), 1u);
  CRtPreStrip* strip = view->GetStrip(1);
  ASSERT_EQ(strip->GetPreset(), 0u);
  EXPECT_EQ(strip->GetNameEdit()->getText(), std::string("Stage"));

  // Automatic selection, set 3 active with one of its two triggers: partly triggered.
  CKvButton* set2 = strip->GetSetButtons(2)->GetButton(0);
  ASSERT_NE(set2, nullptr);
  EXPECT_EQ(set2->getBackground(), editor->BmpBtn70x22RedBlue.get());
  EXPECT_STREQ(set2->GetOffTitle(), "Emergency");
  EXPECT_EQ(strip->GetTriggerButtons(2)->GetButtonCount(), 2u);

  // Meters from the unit's blocks.
  CUnitMan* unit = UnitOf(pirel.Serial());
  std::vector<SPpmValue> block;
  for (int r = 1; r <= 24; ++r) block.push_back({1, 100 + r, -2.5f * r, -2.5f * r, 0});
  // Sets 3 and 4 share channels 65 to 68, so the block carries these twice; both entries have to
  // be marked consumed.
  for (int s = 1; s <= 4; ++s)
    for (int r = 1; r <= 8 + 4 * s; ++r) block.push_back({0, 16 * s + r, -3.0f * r - 6 * s, 0, 0});
  editor->OnPpmData(unit, static_cast<unsigned>(block.size()), block.data());
  EXPECT_EQ(strip->GetOutputMeters()->GetMeters()->GetCount(), 24u);
  EXPECT_EQ(strip->GetSourceMeters(3)->GetMeters()->GetCount(), 24u);
  for (const SPpmValue& v : block) EXPECT_EQ(v.consumed, 1) << v.channel;
  editor->OnPpmData(unit, static_cast<unsigned>(block.size()), block.data());
  std::vector<SPpmValue> other;
  for (int r = 0; r < 16; ++r) other.push_back({1, 200 + r, -1.5f * float(r * r) / 4, 0, 0});
  for (int r = 0; r < 32; ++r) other.push_back({0, 300 + r, -20 + 18 * std::sin(r * 0.4f), 0, 0});
  for (int r = 0; r < 8; ++r) other.push_back({0, 400 + r, -60.0f + 5 * r, 0, 0});
  for (int r = 0; r < 8; ++r) other.push_back({1, 500 + r, -8.0f * r, 0, 0});
  for (int i = 0; i < 2; ++i)
    editor->OnPpmData(UnitOf(L"FAKE0002"), static_cast<unsigned>(other.size()), other.data());
  Host().renderAll();
  viewtest::WriteScreen(Host(), "routing-presets-section");

  // The meters' first block laid the strip out anew, with new buttons.
  set2->forget();
  set2 = strip->GetSetButtons(2)->GetButton(0);
  ASSERT_NE(set2, nullptr);
  EXPECT_EQ(set2->getBackground(), editor->BmpBtn70x22RedBlue.get());

  // A click on set 2 ("Backup") leaves as the unit's write and shows at once.
  pirel.ClearSent();
  CKvButton* set1 = strip->GetSetButtons(1)->GetButton(0);
  ASSERT_NE(set1, nullptr);
  Host().click(set1->getViewSize().getCenter());
  bool sent = false;
  // Preset and set are counted from 1 on the wire: the strip's preset 0 is 1, and button index 1
  // is set 2.
  for (const std::string& line : pirel.SentLines()) sent |= line.find("rtpreactin,1,2") != std::string::npos;
  EXPECT_TRUE(sent) << "the click writes the selected set";
  EXPECT_EQ(set1->getValue(), 1.f) << "shown before the unit answers";
  EXPECT_EQ(set2->getBackground(), editor->BmpBtn70x22.get()) << "a chosen set shows no trigger state";

  // The unit reports the selection and the active set: the strip shows what it showed.
  pirel.Report(":grtpreactin,0,1,2\r");
  pirel.Report(":grtpreactinst,0,1,2\r");
  EXPECT_EQ(pirel.Value(CRtPreStrip::kSelectedId, 0), 2.f);
  EXPECT_EQ(set1->getValue(), 1.f);
  EXPECT_EQ(set2->getValue(), 0.f);
  EXPECT_EQ(set2->getBackground(), editor->BmpBtn70x22.get());
  set1->forget();
  set2->forget();
}
