// The DA channel strip on real units: an entry's meters, buttons and fader, its writes as the
// unit's lines, a typed name written when its edit reports its text (on Return, and on losing the
// keyboard with changed text; Escape keeps the old name), the buttons following the unit's
// availability.

#include <gtest/gtest.h>

#include "ConvSectionFixture.h"
#include "gui/editor/ConverterRules.h"
#include "gui/editor/DAStrip.h"
#include "gui/toolkit/Header.h"

using namespace convtest;

namespace {

class DAStripTest : public ConvSectionTest {
 protected:
  void TearDown() override {
    for (CDAStrip* s : strips) {
      s->RemoveFromFrame(false, 0);
      s->forget();
    }
    strips.clear();
    ConvSectionTest::TearDown();
  }
  CUnitMan* UnitOf(const std::wstring& name) {
    for (unsigned i = 0; i < editor->GetUnitCount(); ++i)
      if (editor->GetUnit(i)->name == name) return editor->GetUnit(i)->unit.get();
    return nullptr;
  }
  // A converter of one DA entry ("FAKEDA01", in the inventory and ready) with two channels, a gain
  // row of 9 to 24 dB at 18 and a mute row at `mute`; the editor is not open yet.
  struct SScriptedDA {
    CountingFake& fake;
    u32 gain;
    u32 mute;
  };
  SScriptedDA AddScriptedDA(float mute) {
    CountingFake& da = NewFake();
    da.Add(0x2000008, 0, 1);
    da.Add(CDAStrip::kChannelCountId, 0, 2, 8);
    const u32 gain = da.Add(CDAStrip::kGainId, 0, 18, 24);
    da.rows[gain].desc.softMin = da.rows[gain].desc.min = 9;
    da.rows[gain].desc.valueType = VT_FLOAT;
    const u32 muteRow = da.Add(CDAStrip::kMuteId, 0, mute);
    da.Add(CDAStrip::kShortDelayId, 0, 0);
    inventory.Add(L"FAKEDA01", USTATE_READY, &da);
    return {da, gain, muteRow};
  }
  // The strip of the unit's DA entry j, built, placed at x and shown.
  CDAStrip* Make(CUnitMan* unit, unsigned j, double x = 10) {
    auto* s = new CDAStrip(Host().getFrame(), editor.get());
    strips.push_back(s);
    unsigned base = 0;
    for (unsigned e = 0; e < j; ++e) {
      CDAStrip probe(Host().getFrame(), editor.get());
      if (probe.Build(unit, unit->GetFirstIndex(VK_DA) + e, 0)) base += probe.GetChannelCount();
    }
    EXPECT_TRUE(s->Build(unit, unit->GetFirstIndex(VK_DA) + j, base));
    s->SetOrigin(CPoint(x, 10));
    s->Arrange(false);
    s->SetVisible(true);
    return s;
  }
  // The first DA entry of a unit with at least `channels` channels, or -1.
  int EntryWith(CUnitMan* unit, unsigned channels) {
    for (unsigned j = 0; j < unit->GetCount(VK_DA); ++j) {
      CDAStrip probe(Host().getFrame(), editor.get());
      if (probe.Build(unit, unit->GetFirstIndex(VK_DA) + j, 0) && probe.GetChannelCount() == channels)
        return static_cast<int>(j);
    }
    return -1;
  }
  std::vector<CDAStrip*> strips;
};

}  // namespace

TEST_F(DAStripTest, AnEightChannelEntryWithMeters) {
  // A network-style converter (with a meter control) whose second DA entry has 8 channels.
  CountingFake& da = NewFake();
  da.meters = &meters;
  for (u32 k = 0; k < 2; ++k) {
    da.Add(0x2000008, k, 1);
    da.Add(CDAStrip::kChannelCountId, k, k == 0 ? 2.f : 8.f, 8);
    const u32 gain = da.Add(CDAStrip::kGainId, k, 18, 24);
    da.rows[gain].desc.softMin = da.rows[gain].desc.min = 9;
    da.Add(CDAStrip::kMuteId, k, 0);
    da.Add(CDAStrip::kShortDelayId, k, 0);
  }
  inventory.Add(L"FAKEDA01", USTATE_READY, &da);
  Open();
  CUnitMan* unit = UnitOf(L"FAKEDA01");
  ASSERT_EQ(unit->GetCount(VK_DA), 2u);
  const int j = 1;
  CDAStrip* s = Make(unit, static_cast<unsigned>(j));
  CRect r;
  s->GetFaderStrip()->GetSize(r);
  EXPECT_EQ(r.getWidth(), 115);
  EXPECT_EQ(r.getHeight(), 260);
  EXPECT_EQ(s->GetFaderStrip()->GetMeterCount(), 8u);
  std::vector<unsigned> numbers;
  for (unsigned i = 1; i <= 8; ++i) numbers.push_back(s->GetChannelBase() + i);
  EXPECT_EQ(s->GetFaderStrip()->GetPanel()->GetChannelNumbers(), numbers);
  CRect grid;
  s->GetButtonGrid()->GetSize(grid);
  EXPECT_EQ(grid.left - r.left, 3);
  EXPECT_EQ(grid.right - r.left, 108 + 4) << "3 to 108, framed (2 px each side)";
  EXPECT_TRUE(s->HasMeters());
  EXPECT_EQ(s->GetButtonGrid()->GetTag(3), CDAStrip::kMuteTag);
  EXPECT_EQ(s->GetButtonGrid()->GetTag(2), CDAStrip::kShortDelayTag);
  // The DA section is not there yet: the frame is made as large as the strip to look at it.
  Host().getFrame()->setViewSize(CRect(0, 0, 140, 280), true);
  Host().getFrame()->setSize(140, 280);
  s->SetDirtyAll(true);
  editor->Idle();
  viewtest::WriteScreen(Host(), "da-strip");
}

TEST_F(DAStripTest, SerialConverterHasNoMetersAndCaptions) {
  guiunits::CSerialConverter& conv = NewSerial(5);
  inventory.Add(guiunits::kSerialPort, USTATE_READY, conv.Params());
  Open();
  CUnitMan* unit = UnitOf(guiunits::kSerialPort);
  ASSERT_NE(unit, nullptr);
  ASSERT_GT(unit->GetCount(VK_DA), 0u);
  CDAStrip* s = Make(unit, 0);
  CRect r;
  s->GetFaderStrip()->GetSize(r);
  EXPECT_EQ(r.getWidth(), 73);
  EXPECT_FALSE(s->HasMeters());
  EXPECT_EQ(s->GetFaderStrip()->GetMeterCount(), 0u);
  EXPECT_EQ(s->GetFaderStrip()->GetPanel()->GetCaption(0), "car");
  EXPECT_EQ(s->GetFaderStrip()->GetPanel()->GetCaption(1), "sig");
}

TEST_F(DAStripTest, ValueEditSendsTheQuantisedLevelAndANameIsKeptHoweverItsEditEnds) {
  guiunits::CNetUnit& net = NewNet(L"Mesko", 3);
  inventory.Add(net.Serial(), USTATE_READY, net.Params());
  Open();
  CUnitMan* unit = UnitOf(net.Serial());
  ASSERT_GT(unit->GetCount(VK_DA), 0u);
  CDAStrip* s = Make(unit, 0);
  IKvParams* params = net.Params();
  SParamDesc d;
  ASSERT_EQ(params->GetParamDesc(s->GetGainRow(), &d), KV_OK);

  // A level inside the soft range, with one decimal more than the step.
  const float typed = d.step > 0 ? d.softMin + 3 * d.step + d.step * 0.4f : d.softMin + 1.34f;
  const float expected = QuantiseValue(d, typed);
  CKvTextEdit* edit = s->GetFaderStrip()->GetValueEdit();
  net.ClearSent();
  edit->setValue(typed);
  s->valueChanged(edit);
  EXPECT_FLOAT_EQ(edit->getValue(), expected) << "the edit shows what is sent";
  EXPECT_EQ(net.SentLines().size(), 1u);
  EXPECT_NEAR(net.Value(CDAStrip::kGainId, s->GetKey()), expected, 1e-4);

  // A name whose edit ended without Return (a click elsewhere took the keyboard) is written too.
  ASSERT_FALSE(s->GetNameRows().empty());
  const u32 nameRow = s->GetNameRows()[0];
  CKvTextEdit* name = s->GetFaderStrip()->GetNameEdit(0);
  ASSERT_FALSE(name->wasReturnPressed());
  net.ClearSent();
  name->setText("Typed");
  s->valueChanged(name);
  EXPECT_EQ(net.SentLines().size(), 1u);
  float unused = 0;
  std::wstring held;
  ASSERT_EQ(params->GetValue(nameRow, &unused, &held), KV_OK);
  EXPECT_EQ(held, L"Typed");
  EXPECT_EQ(name->getText(), std::string("Typed"));
}

TEST_F(DAStripTest, MuteFollowsTheUnitsAvailability) {
  // A converter of one DA entry whose mute row the test scripts.
  auto [da, gain, mute] = AddScriptedDA(1);
  Open();
  CUnitMan* unit = UnitOf(L"FAKEDA01");
  ASSERT_EQ(unit->GetCount(VK_DA), 1u);
  CDAStrip* s = Make(unit, 0);
  EXPECT_EQ(s->GetChannelCount(), 2u);
  CButArr* grid = s->GetButtonGrid();
  EXPECT_TRUE(grid->GetMember(4)->shown) << "panel, then the four buttons: \"M\" is the last";
  EXPECT_TRUE(grid->IsOn(3));
  // Event 2 with "not fitted" hides "M"; a later event 2 that applies shows it with the value.
  da.checks[{mute, 1}] = KV_INACTIVE;
  s->OnParChanged(unit, false, 2, mute, 1, nullptr);
  EXPECT_FALSE(grid->GetMember(4)->shown);
  da.checks.erase({mute, 1});
  da.rows[mute].value = 0;
  s->OnParChanged(unit, false, 2, mute, 0, nullptr);
  EXPECT_TRUE(grid->GetMember(4)->shown);
  EXPECT_FALSE(grid->IsOn(3));
  // "M" writes the mute row; the unit's answer moves the button.
  da.writes.clear();
  CKvButton* m = grid->GetButton(3);
  m->setValue(1);
  s->valueChanged(m);
  m->forget();
  ASSERT_EQ(da.writes.size(), 1u);
  EXPECT_EQ(da.writes[0].first, mute);
  EXPECT_TRUE(grid->IsOn(3));
}

TEST_F(DAStripTest, AHeaderForwardsOnlyTheSixDbGainToTheStripsOfItsSubHeaders) {
  // The desk controller has the "6dB Gain" row.
  guiunits::CNetUnit& net = NewNet(L"Selva", 3);
  inventory.Add(net.Serial(), USTATE_READY, net.Params());
  Open();
  CUnitMan* unit = UnitOf(net.Serial());
  auto* header = new CHeader(CRect(10, 10, 10, 10), Host().getFrame(), editor.get());
  auto* sub = new CSimpleHeader(CRect(10, 35, 10, 35), Host().getFrame(), editor.get());
  ASSERT_TRUE(header->Build(unit, 1));
  ASSERT_TRUE(sub->Build(unit, true));
  ASSERT_NE(sub->GetGainButton(), nullptr);
  CDAStrip* s = Make(unit, 0);
  sub->AddGroup(s);
  header->AddGroup(sub);
  // Any other row reaches the strips from their section, not a second time through the header.
  const u32 mute = net.Row(CDAStrip::kMuteId, s->GetKey());
  const bool muted = s->GetButtonGrid()->IsOn(3);
  header->OnParChanged(unit, false, 0, mute, muted ? 0.f : 1.f, nullptr);
  EXPECT_EQ(s->GetButtonGrid()->IsOn(3), muted);
  // The "6dB Gain" row moves the sub-header's button.
  const u32 sixDb = net.Row(CSimpleHeader::kDaGainParam);
  ASSERT_EQ(static_cast<u32>(sub->GetGainButton()->getTag()), sixDb);
  header->OnParChanged(unit, false, 0, sixDb, 1, nullptr);
  EXPECT_EQ(sub->GetGainButton()->getValue(), 1.f);
  header->OnParChanged(unit, false, 0, sixDb, 0, nullptr);
  EXPECT_EQ(sub->GetGainButton()->getValue(), 0.f);
  header->RemoveAll();
  header->forget();
  sub->forget();
}

TEST_F(DAStripTest, ATooltipThatIsUpIsShownAgainAfterAGainChange) {
  auto [da, gain, mute] = AddScriptedDA(0);
  Open();
  CUnitMan* unit = UnitOf(L"FAKEDA01");
  CDAStrip* s = Make(unit, 0, 600);
  // The mouse rests on "M" until its tooltip is up.
  CKvButton* m = s->GetButtonGrid()->GetButton(3);
  ASSERT_NE(m, nullptr);
  const CPoint at = Centre(m);
  m->forget();
  Host().mouseMoved(at);
  Host().advance(1500);
  ASSERT_TRUE(Host().isTooltipShown());
  EXPECT_EQ(Host().getTooltipText(), "On/Off");
  const int shows = Host().getTooltipShowCount();
  // Another row's change leaves it alone; a gain change shows it again, as it reads now.
  s->OnParChanged(unit, false, 0, mute, 1, nullptr);
  EXPECT_EQ(Host().getTooltipShowCount(), shows);
  da.rows[gain].value = 12;
  s->OnParChanged(unit, false, 0, gain, 12, nullptr);
  EXPECT_EQ(Host().getTooltipShowCount(), shows + 1);
  EXPECT_TRUE(Host().isTooltipShown());
  EXPECT_EQ(Host().getTooltipText(), "On/Off");
  s->OnParChanged(unit, false, 1, gain, 12, nullptr);
  EXPECT_EQ(Host().getTooltipShowCount(), shows + 2) << "every event of the gain row";
}
