// The DA converter section on the editor's frame off screen: plain and grouped layouts on
// parameter sets whose DA entries and types the test sets, a Selva, meters, collapsing; pictures
// with real network units.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ConvSectionFixture.h"
#include "gui/editor/DAView.h"
#include "tools/unitsim/SimNetUnit.h"

using namespace convtest;

namespace {

const std::wstring kTypeTexts[3] = {L"Analog", L"AES/EBU", L"ADAT"};

// A DA unit of `types.size()` entries of two channels; a type of -1 leaves the entry without a
// DA-type row.
struct SDaUnit {
  explicit SDaUnit(std::vector<int> types, const std::wstring& model = L"Varro") : p(model) {
    p.Add(CHeader::kUnitIdParam, 0, 7, 99);
    p.Add(CHeader::kUnitNameParam, 0, 0, 0, L"Outs");
    for (u32 k = 0; k < types.size(); ++k) {
      p.Add(0x2000008, k, 1);
      p.Add(CDAStrip::kChannelCountId, k, 2, 8);
      const u32 gain = p.Add(CDAStrip::kGainId, k, 18, 24);
      p.rows[gain].desc.softMin = p.rows[gain].desc.min = 9;
      p.rows[gain].desc.valueType = VT_FLOAT;
      p.Add(CDAStrip::kMuteId, k, 0);
      p.Add(CDAStrip::kShortDelayId, k, 0);
      if (types[k] >= 0) {
        const u32 t = p.Add(CDAView::kDaTypeId, k, static_cast<float>(types[k]), 2);
        p.rows[t].desc.valueType = VT_LIST;
        p.rows[t].desc.optionTexts = kTypeTexts;
      }
    }
    p.meters = &meters;
  }
  CountingFake p;
  FakePpmCntl meters;
};

class DASectionTest : public ConvSectionTest {
 protected:
  SDaUnit& NewDa(std::vector<int> types, const std::wstring& model = L"Varro") {
    return *das.emplace_back(std::make_unique<SDaUnit>(std::move(types), model));
  }
  CDAView* View() { return dynamic_cast<CDAView*>(editor->GetSection(SEC_DA)); }
  // Strips hung in a sub-header (its members past the fixed ones).
  static unsigned StripsIn(CSimpleHeader* sub) { return sub->GetMemberCount() - sub->GetFixedCount(); }
  std::vector<std::unique_ptr<SDaUnit>> das;
};

}  // namespace

TEST_F(DASectionTest, PlainUntilASelvaJoinsThenEveryColumnIsGrouped) {
  SDaUnit& a = NewDa({0, 0});
  SDaUnit& b = NewDa({0, 0, 0});
  inventory.Add(L"FAKEDA01", USTATE_READY, &a.p);
  inventory.Add(L"FAKEDA02", USTATE_READY, &b.p);
  Open();
  CDAView* v = View();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetUnitColumns(), 2u);
  EXPECT_EQ(v->GetStripCount(), 5u);
  EXPECT_FALSE(v->IsGrouped());
  EXPECT_TRUE(v->GetSubHeaders(0).empty());
  // The strips hang directly in their unit's header, each on its own entry.
  EXPECT_EQ(v->GetHeader(1)->GetMemberCount() - v->GetHeader(1)->GetFixedCount(), 3u);
  for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(v->GetStrip(i)->GetKey(), i < 2 ? i : i - 2) << i;
  EXPECT_EQ(v->GetStrip(3)->GetChannelBase(), 2u);

  SDaUnit& s = NewDa({0, 0}, L"Selva");
  s.p.Add(CSimpleHeader::kDaGainParam, 0, 0);
  inventory.Add(L"FAKEDA03", USTATE_READY, &s.p);
  editor->Idle();
  v = View();
  ASSERT_EQ(v->GetUnitColumns(), 3u);
  EXPECT_TRUE(v->IsGrouped());
  for (unsigned i = 0; i < 3; ++i) {
    ASSERT_EQ(v->GetSubHeaders(i).size(), 1u) << i;
    EXPECT_EQ(v->GetSubHeaders(i)[0]->GetTitle(), "Analog");
  }
  EXPECT_NE(v->GetSubHeaders(2)[0]->GetGainButton(), nullptr) << "the Selva's type-0 group offers 6dB Gain";
  EXPECT_EQ(v->GetSubHeaders(0)[0]->GetGainButton(), nullptr) << "not a Selva";
}

// Of units whose entries are all of type 0, only a desktop controller groups the columns: a row
// per unit type and one for a name the unit table does not hold. The compact converters have no
// column of their own in the section.
TEST_F(DASectionTest, OnlyADesktopControllerGroupsEntriesOfTypeZero) {
  const struct {
    const wchar_t* model;
    bool grouped;
    unsigned columns;
  } cases[] = {
      {L"Varro", false, 2},  {L"Mesko", false, 2}, {L"Rinta", false, 2},  {L"Rinto", false, 2},
      {L"Radori", false, 2}, {L"Ralda", false, 1}, {L"Raldyn", false, 1}, {L"Brana", false, 2},
      {L"Selva", true, 2},   {L"Vesko", false, 2}, {L"Pirel", false, 2},  {L"Tessin", false, 2},
      {L"Halde", false, 2},  {L"Rudal", false, 2}, {L"Lumet", false, 2},  {L"Nonesuch", false, 2},
  };
  SDaUnit& plain = NewDa({0});
  inventory.Add(L"FAKEDA01", USTATE_READY, &plain.p);
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(CConversions::WideToUtf8Lenient(c.model));
    SDaUnit& u = NewDa({0, 0}, c.model);
    inventory.Add(L"FAKEDA02", USTATE_READY, &u.p);
    editor->Idle();
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(View()->GetUnitColumns(), c.columns);
    EXPECT_EQ(View()->IsGrouped(), c.grouped);
    inventory.Remove(L"FAKEDA02");
    editor->Idle();
  }
}

TEST_F(DASectionTest, RunsOfOneTypeFormTitledSubHeaders) {
  struct SCase {
    std::vector<int> types;
    std::vector<std::string> titles;
    std::vector<unsigned> strips;
  };
  const SCase cases[] = {
      {{0, 0, 1, 1, 1}, {"Analog", "AES/EBU"}, {2, 3}},
      {{0, 0, 0, 1}, {"Analog", "AES/EBU"}, {3, 1}},
      {{1, 1, 0, 2}, {"AES/EBU", "Analog", "ADAT"}, {2, 1, 1}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.types));
    SDaUnit& u = NewDa(c.types);
    inventory.Add(L"FAKEDA01", USTATE_READY, &u.p);
    Open();
    CDAView* v = View();
    ASSERT_TRUE(v->IsGrouped());
    const auto& subs = v->GetSubHeaders(0);
    ASSERT_EQ(subs.size(), c.titles.size());
    for (size_t g = 0; g < subs.size(); ++g) {
      EXPECT_EQ(subs[g]->GetTitle(), c.titles[g]);
      EXPECT_EQ(StripsIn(subs[g]), c.strips[g]);
    }
    for (unsigned j = 0; j < c.types.size(); ++j) EXPECT_EQ(v->GetStrip(j)->GetKey(), j);
    editor->close();
    editor.reset();
    inventory.Remove(L"FAKEDA01");
  }
}

TEST_F(DASectionTest, BesideASelvaAUnitWithoutTypeRowsKeepsOneStripPerEntry) {
  SDaUnit& s = NewDa({0, 1}, L"Selva");
  SDaUnit& plain = NewDa({-1, -1, -1});
  inventory.Add(L"FAKEDA01", USTATE_READY, &s.p);
  inventory.Add(L"FAKEDA02", USTATE_READY, &plain.p);
  Open();
  CDAView* v = View();
  ASSERT_TRUE(v->IsGrouped());
  ASSERT_EQ(v->GetStripCount(), 5u);
  ASSERT_EQ(v->GetSubHeaders(1).size(), 1u) << "one untitled group";
  EXPECT_EQ(v->GetSubHeaders(1)[0]->GetTitle(), "");
  EXPECT_EQ(StripsIn(v->GetSubHeaders(1)[0]), 3u);
  for (unsigned j = 0; j < 3; ++j) {
    CDAStrip* strip = v->GetStrip(2 + j);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetKey(), j) << "each strip on its own entry";
    EXPECT_EQ(strip->GetChannelBase(), 2 * j);
  }
  // A grouped rebuild keeps the strips at their indices.
  CDAStrip* before = v->GetStrip(3);
  const u32 config = plain.p.Add(CDAView::kConfigId, 0, 0);
  editor->OnParChanged(editor->GetUnit(1)->unit.get(), false, 0, config, 1, nullptr);
  EXPECT_TRUE(v->IsRebuildPending());
  RunLoop();
  EXPECT_EQ(v->GetStrip(3), before);
}

TEST_F(DASectionTest, MetersOfEntriesFromTheEndOfTheTableOnAreNotShown) {
  // On a wide-card unit an entry's meters follow the channels of the entries before it in its
  // slot: the first entry reports 2046 channels, so the second one's four meters would be entries
  // 2046 to 2049.
  SDaUnit& u = NewDa({0, 0}, L"Vesko");
  u32 count0 = 0, count1 = 0;
  ASSERT_EQ(u.p.FindParam(CDAStrip::kChannelCountId, 0, &count0), KV_OK);
  ASSERT_EQ(u.p.FindParam(CDAStrip::kChannelCountId, 1, &count1), KV_OK);
  u.p.rows[count0].value = 2046;
  u.p.rows[count0].desc.max = 4096;
  u.p.rows[count1].value = 4;
  inventory.Add(L"FAKEDA01", USTATE_READY, &u.p);
  Open();
  CDAView* v = View();
  ASSERT_EQ(v->GetStripCount(), 2u);
  CDAStrip* second = v->GetStrip(1);
  ASSERT_TRUE(second->HasMeters());
  ASSERT_EQ(second->GetMeterBase(), 2046u);
  ASSERT_EQ(second->GetChannelCount(), 4u);
  CUnitMan* unit = second->GetUnit();
  for (auto& e : unit->meterB) {
    e.used = false;
    e.level = -12;
    e.peak = -6;
  }
  v->OnPpmData(unit);
  EXPECT_TRUE(unit->meterB[2046].used);
  EXPECT_TRUE(unit->meterB[2047].used);
  EXPECT_FLOAT_EQ(second->GetFaderStrip()->GetMeterBar(1)->GetLevel(), -12);
  EXPECT_LT(second->GetFaderStrip()->GetMeterBar(2)->GetLevel(), -12) << "entry 2048 is not shown";
  EXPECT_TRUE(unit->meterB[0].used) << "the first entry's meters";
}

TEST_F(DASectionTest, CollapsesToItsButtonAndTheSectionsBelowFollow) {
  SDaUnit& a = NewDa({0, 0});
  inventory.Add(L"FAKEDA01", USTATE_READY, &a.p);
  Open();
  CDAView* v = View();
  CRect r;
  v->GetSize(r);
  ASSERT_GT(r.getHeight(), 260);
  Host().click(Centre(v->GetCollapseButton()));
  v->GetSize(r);
  EXPECT_EQ(r.getWidth(), 42);
  EXPECT_EQ(r.getHeight(), 26);
  float state = 1;
  std::wstring unused;
  unsigned index = 0;
  ASSERT_EQ(editor->FindParam(2, 0, &index), KV_OK);
  ASSERT_EQ(editor->GetValue(index, &state, &unused), KV_OK);
  EXPECT_LT(state, 0.5f);
  CRect below;
  editor->GetSection(SEC_MONITOR)->GetSize(below);
  EXPECT_EQ(below.top, r.bottom) << "relaid out from the DA level";
  EXPECT_FALSE(v->GetStrip(0)->GetFaderStrip()->GetFader()->isAttached());
  editor->SetValue(index, 1, nullptr, 0);
  v->GetSize(r);
  EXPECT_GT(r.getHeight(), 260);
  EXPECT_TRUE(v->GetStrip(0)->GetFaderStrip()->GetFader()->isAttached());
}

TEST_F(DASectionTest, TabWalksTheValueEditsAcrossColumns) {
  SDaUnit& a = NewDa({0, 0});
  SDaUnit& b = NewDa({0});
  inventory.Add(L"FAKEDA01", USTATE_READY, &a.p);
  inventory.Add(L"FAKEDA02", USTATE_READY, &b.p);
  Open();
  CDAView* v = View();
  CKvTextEdit* from = v->GetStrip(1)->GetFaderStrip()->GetValueEdit();
  CKvTextEdit* to = v->GetStrip(2)->GetFaderStrip()->GetValueEdit();
  Host().click(Centre(from));
  ASSERT_EQ(Host().getFrame()->getFocusView(), from);
  EXPECT_EQ(Host().keyDown(VKEY_TAB), 1);
  EXPECT_EQ(Host().getFrame()->getFocusView(), to);
}

TEST_F(DASectionTest, NoDaUnitLeavesTheSectionEmpty) {
  FakeParams& none = NewFake();
  inventory.Add(L"NODA0001", USTATE_READY, &none);
  Open();
  CDAView* v = View();
  CRect r;
  v->GetSize(r);
  EXPECT_EQ(r.getWidth(), 0);
  EXPECT_EQ(v->GetMemberCount(), 0u);
}

// The demo's desk, a unit of the studio simulator, with its line outputs at 0.0: a click on "6dB
// Gain" shows every line output at 6.0, as the unit runs them. Then a drag of a line output's fader
// writes the unit on each move; whether the unit's answers come back between the moves, after the
// drag, or a few bytes at a time while the drag goes on, the fader and the value edit end on the
// level the unit holds, 6 dB up.
TEST_F(DASectionTest, DeskLineOutputsShowWhatTheUnitRunsWithSixDbGainHoweverItsAnswersComeBack) {
  guiunits::CSimNetUnit desk("Selva", "SIM1005", "Desk", 5);
  // The editor goes before the unit it follows, however the test ends.
  struct SCloseFirst {
    std::unique_ptr<CVstEditor>& editor;
    ~SCloseFirst() {
      if (editor) editor->close();
      editor.reset();
    }
  } closeFirst{editor};
  for (unsigned key = 1; key <= 16; ++key)
    desk.Sim().SetValue("gltdaoutlevel", {std::to_string(key), "0.00"});
  desk.Sim().SetValue("gltdagain", {"0"});
  desk.Connect();
  ASSERT_TRUE(desk.PumpUntilReady()) << std::hex << desk.Status();
  inventory.Add(desk.Serial(), USTATE_READY, desk.Params());
  Open();
  CDAView* v = View();
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->IsGrouped());
  auto unitHolds = [&](unsigned key) {
    const std::vector<std::string> r = desk.Sim().Value("gltdaoutlevel", {std::to_string(key)});
    return r.size() == 2 ? std::stof(r[1]) : std::nanf("");
  };
  auto stripOf = [&](unsigned key) -> CDAStrip* {
    for (unsigned i = 0; i < v->GetStripCount(); ++i)
      if (CDAStrip* s = v->GetStrip(i); s && s->GetKey() == key) return s;
    return nullptr;
  };
  auto drain = [&] { desk.Pump([] { return false; }); };

  CKvButton* gain = nullptr;
  for (unsigned i = 0; i < v->GetUnitColumns() && !gain; ++i)
    for (CSimpleHeader* sub : v->GetSubHeaders(i))
      if (sub->GetGainButton()) gain = sub->GetGainButton();
  ASSERT_NE(gain, nullptr);
  ASSERT_EQ(gain->getValue(), 0.f);
  Host().click(Centre(gain));
  drain();
  ASSERT_EQ(desk.Sim().Value("gltdagain", {}).back(), "1") << "the unit took the gain";
  for (unsigned key = 1; key <= 16; ++key) {
    CDAStrip* s = stripOf(key);
    ASSERT_NE(s, nullptr) << key;
    EXPECT_FLOAT_EQ(s->GetFaderStrip()->GetValueEdit()->getValue(), 6.0f) << key;
    EXPECT_FLOAT_EQ(s->GetFaderStrip()->GetFaderDb(), 6.0f) << key;
  }

  enum tAnswers { kBetweenMoves, kAfterTheDrag, kDuringTheDrag };
  struct Case {
    unsigned key;  // the line output's entry (its channel is key + 2)
    tAnswers answers;
  } cases[] = {
      {2, kBetweenMoves},  {5, kAfterTheDrag},  {6, kDuringTheDrag}, {10, kAfterTheDrag},
      {3, kDuringTheDrag}, {12, kBetweenMoves}, {16, kAfterTheDrag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "line output " << c.key << ", answers " << c.answers);
    CDAStrip* s = stripOf(c.key);
    ASSERT_NE(s, nullptr);
    CKvVertSlider* fader = s->GetFaderStrip()->GetFader();
    const float before = s->GetFaderStrip()->GetFaderDb();
    const size_t received = desk.Sim().ReceivedLines().size();
    // About 11 dB up, in eight moves of a tick each (the fader takes one value a tick).
    CPoint at = fader->getHandleRect().getCenter();
    Host().mouseDown(at);
    constexpr int kMoves = 8;
    int moves = 0;
    auto move = [&] {
      if (moves == kMoves) return;
      ++moves;
      Host().advance(50);
      at.y -= 3;
      Host().mouseMoved(at, kLButton);
    };
    switch (c.answers) {
      case kBetweenMoves:
        while (moves < kMoves) {
          move();
          drain();
        }
        break;
      case kAfterTheDrag:
        while (moves < kMoves) move();
        break;
      case kDuringTheDrag:
        move();
        move();
        desk.Pump([] { return false; }, 9, move);
        while (moves < kMoves) move();
        break;
    }
    Host().mouseUp(at);
    drain();
    EXPECT_GT(desk.Sim().ReceivedLines().size(), received + 2) << "the drag wrote the unit as it went";
    const float held = unitHolds(c.key);
    EXPECT_GT(held + 6.0f, before + 5.0f) << "the drag took the level up";
    EXPECT_NEAR(s->GetFaderStrip()->GetValueEdit()->getValue(), held + 6.0f, 1e-4);
    EXPECT_NEAR(s->GetFaderStrip()->GetFaderDb(), held + 6.0f, 1e-4);
    float read = 0;
    ASSERT_EQ(desk.Params()->GetValue(s->GetGainRow(), &read, nullptr), KV_OK);
    EXPECT_NEAR(read, held + 6.0f, 1e-4) << "a read shows the level as the unit runs it";
  }
  editor->Idle();
  viewtest::WriteScreen(Host(), "da-desk-six-db-gain");
}

// --- screens: real network units -----------------------------------------------------------------

TEST_F(DASectionTest, ScreenPlain) {
  guiunits::CNetUnit& mesko = NewNet(L"Mesko", 3);
  guiunits::CNetUnit& pirel = NewNet(L"Pirel", 4);
  inventory.Add(mesko.Serial(), USTATE_READY, mesko.Params());
  inventory.Add(pirel.Serial(), USTATE_READY, pirel.Params());
  Open();
  CDAView* v = View();
  ASSERT_GE(v->GetUnitColumns(), 1u);
  EXPECT_FALSE(v->IsGrouped());
  for (unsigned i = 0; i < editor->GetUnitCount(); ++i) {
    CUnitMan* unit = editor->GetUnit(i)->unit.get();
    for (unsigned c = 0; c < 256; ++c) unit->meterB[c].level = -3.0f * static_cast<float>(c % 20);
    v->OnPpmData(unit);
  }
  editor->Idle();
  viewtest::WriteScreen(Host(), "da-plain");
}

TEST_F(DASectionTest, ScreenGrouped) {
  guiunits::CNetUnit& selva = NewNet(L"Selva", 3);
  guiunits::CNetUnit& mesko = NewNet(L"Mesko", 4);
  inventory.Add(selva.Serial(), USTATE_READY, selva.Params());
  inventory.Add(mesko.Serial(), USTATE_READY, mesko.Params());
  Open();
  CDAView* v = View();
  ASSERT_GE(v->GetUnitColumns(), 1u);
  EXPECT_TRUE(v->IsGrouped());
  for (unsigned i = 0; i < editor->GetUnitCount(); ++i) {
    CUnitMan* unit = editor->GetUnit(i)->unit.get();
    for (unsigned c = 0; c < 2048; ++c) unit->meterB[c].level = -2.5f * static_cast<float>(c % 24);
    v->OnPpmData(unit);
  }
  editor->Idle();
  viewtest::WriteScreen(Host(), "da-grouped");
}
