// Section headers on the editor's frame: built for real units (network units made by the unit
// library, the serial converter) and for a small parameter set whose rows the test sets; the
// section forwards the units' changes, the header's edits leave as the unit's writes.

#include "gui/toolkit/Header.h"

#include <gtest/gtest.h>

#include <cmath>

#include "editor/EditorTestSupport.h"
#include "guiunits/GuiUnits.h"

using namespace edtest;
using guiunits::CNetUnit;
using guiunits::CStudio;

namespace {

// Indexed by the line level row's value: the row starts at 2, which reads "+18 dBu".
const std::wstring kLineTexts[4] = {L"+24 dBu", L"+20 dBu", L"+18 dBu", L"+15 dBu"};

// The fixture puts one small parameter set (FAKE0001) behind the real units of the studio in one
// inventory, so a header can be built for either through the same editor. A change reported by a
// unit travels from its parameter set through the editor to the recording section, whose callback
// hands it to the headers. An edit goes the other way: the test sets the control, calls
// valueChanged, and checks the set's row or the lines sent to the unit.
class HeaderTest : public ::testing::Test {
 protected:
  // Only the first section has an area; the other five are empty.
  HeaderTest() : sections({{800, 420}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}) {}

  void SetUp() override {
    InstallOffscreenPlatform();
    // The rows are found by the order of these calls: the set already holds a row 0 of its own, so
    // the number becomes row 1 and the name row 2, which a later test addresses directly as
    // rows[2]. The number starts at 9, within 1 to 99.
    fake.Add(CHeader::kUnitIdParam, 0, 9, 99);
    fake.rows.back().desc.min = 1;
    fake.Add(CHeader::kUnitNameParam, 0, 0, 0, L"Booth A");
    lineRow = fake.Add(CHeader::kLineLevelParam, 0, 2, 3);
    fake.rows[lineRow].desc.valueType = VT_LIST;
    fake.rows[lineRow].desc.optionTexts = kLineTexts;
    // Value 1 is refused by the set's check, which leaves a gap in the list: a menu entry's
    // position and the value it stands for differ from there on.
    fake.checks[{lineRow, 1}] = KV_NOT_FOUND;
    clockRow = fake.Add(CHeader::kClockStateParam, 0, 0, 1);
    syncRow = fake.Add(CHeader::kExternalSyncParam, 0, 0, 1);
    lockRow = fake.Add(CHeader::kDaLockParam, 0, 0, 1);
    // The set is entered before the editor is made and opened, so no list change has to be
    // announced for it.
    studio.inventory.entries.push_back({L"FAKE0001", USTATE_READY, &fake});
    editor = std::make_unique<CVstEditor>(&host, &studio.inventory, &studio.profiles, Settings());
    editor->open(&window);
    // The section forwards every change of its units to its headers.
    sections[SEC_AD]->onPar = [this](RecordingSection*, CUnitMan* unit, unsigned row, float value) {
      // Headers are not filtered by unit here; each gets the unit along with the change. The false
      // says that a row changed; the tests pass true there after switching a unit on or offline.
      for (CHeader* h : headers) h->OnParChanged(unit, false, 0, row, value, nullptr);
    };
  }
  // The headers were made with the editor and its frame, so they are emptied and released while
  // both still exist. The list is cleared before the editor closes, because the section's callback
  // walks it and would otherwise reach released headers.
  void TearDown() override {
    for (CHeader* h : headers) {
      h->RemoveAll();
      h->forget();
    }
    headers.clear();
    editor->close();
  }

  // Looks a unit up by its inventory name, which for a network unit is its serial number. The
  // result still belongs to the editor and is null when the editor has no such unit.
  CUnitMan* UnitOf(const std::wstring& name) {
    for (unsigned i = 0; i < editor->GetUnitCount(); ++i)
      if (editor->GetUnit(i)->name == name) return editor->GetUnit(i)->unit.get();
    return nullptr;
  }
  CFrame* Frame() { return editor->getFrame(); }
  // A header at (x, y) built for the unit, sized, laid out and shown.
  CHeader* Make(CUnitMan* unit, int flags, CPoint at = CPoint(10, 10), double width = 298) {
    // The flags choose the optional parts: the tests use 1 for the plain header, 3 to add the line
    // menu and 5 to add the counters. The header starts with an empty rectangle and gets its size
    // from the calls below.
    auto* h = new CHeader(CRect(at, CPoint(0, 0)), Frame(), editor.get());
    // Listed before Build, so that TearDown releases the header even when building it fails.
    headers.push_back(h);
    EXPECT_TRUE(h->Build(unit, flags));
    h->SetBackRect(CRect(at, CPoint(width, 22)));
    // Laying out starts again from the narrow band: a header with counters is 298 wide after this
    // call, not 381. A test that needs the counters' width has to call SetBackRect once more.
    h->Arrange(false);
    h->SetOrigin(at);
    h->SetVisible(true);
    return h;
  }
  COffscreenHost& Host() { return *window.host; }
  // Empty while a blinking status is in its off phase, so a test brings the phase to on before it
  // compares the text.
  std::string StatusText(CHeader* h) { return h->GetStatusBox()->getText(); }

  // The order of these members matters: they are destroyed from the last to the first, so the
  // editor goes before the parameter set, the studio, the host and the window it was given.
  RecordingSections sections;
  SHostSlot window;
  RecordingHost host;
  CStudio studio;
  FakeParams fake{L"Varro"};
  // Row indexes as returned by Add, used to set values without a notification.
  u32 lineRow = 0, clockRow = 0, syncRow = 0, lockRow = 0;
  std::unique_ptr<CVstEditor> editor;
  // Plain pointers, each standing for the reference that came with new; TearDown gives it back.
  std::vector<CHeader*> headers;
};

// Allows each channel to be off by one step; alpha is not compared.
bool Near(const CColor& c, int r, int g, int b) {
  return std::abs(c.red - r) <= 1 && std::abs(c.green - g) <= 1 && std::abs(c.blue - b) <= 1;
}

}  // namespace

TEST_F(HeaderTest, RealNetworkUnitShowsNumberNameAndLockedStatus) {
  CNetUnit& net = studio.Net(0);
  CHeader* h = Make(UnitOf(net.Serial()), 3);
  // An edit's tag is the index of the row it shows and writes, so a wrong tag would send an edit
  // to another parameter.
  EXPECT_EQ(h->GetNumberEdit()->getTag(), static_cast<int32>(net.Row(CHeader::kUnitIdParam)));
  EXPECT_EQ(h->GetNameEdit()->getTag(), static_cast<int32>(net.Row(CHeader::kUnitNameParam)));
  EXPECT_EQ(h->GetNumberEdit()->getValue(), net.Value(CHeader::kUnitIdParam));
  EXPECT_EQ(CConversions::Utf8ToWide(h->GetNameEdit()->getText()), net.Text(CHeader::kUnitNameParam));
  // The unit's clock rows decide: a sync input chosen and external sync on read as a sync loss.
  const bool syncLoss =
      net.Value(CHeader::kClockStateParam) > 0 && net.Value(CHeader::kExternalSyncParam) > 0;
  // Matters only without a sync loss, which comes first in the expected text below.
  const bool daUnlock = net.Value(CHeader::kDaLockParam) > 0;
  if (!h->GetBlinkPhase()) h->ToggleBlink();
  EXPECT_EQ(StatusText(h), syncLoss ? "Sync. loss" : daUnlock ? "DA unlock" : "Locked");
  EXPECT_EQ(h->IsBlinking(), syncLoss || daUnlock);
  // The header's own members take positions 0 to 4, the line menu being the last; hung groups
  // follow from position 5.
  EXPECT_EQ(h->GetFixedCount(), 5u);
  // A network unit's line level is a number, not a list: no line menu shown.
  const SGroupMember* menu = h->GetMember(4);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->view, h->GetLineMenu());
  EXPECT_FALSE(menu->shown);
}

TEST_F(HeaderTest, UnitNumberPicksTheFrameColourAndRepaintsAtOnce) {
  CUnitMan* unit = UnitOf(L"FAKE0001");
  CHeader* h = Make(unit, 1);
  Host().renderAll();
  // A point one pixel inside the left edge and 12 down, so it lies on the 3 px frame and shows the
  // unit's colour.
  const double x = 10 + 1, y = 10 + 12;
  const CColor nine = Host().pixel(x, y);
  EXPECT_EQ(h->GetBack()->GetFrameColour(), UnitColours[1]);
  EXPECT_GT(nine.red, 100) << "9 mod 8 = 1: red";
  EXPECT_LT(nine.green, 90);
  viewtest::WriteScreen(Host(), "header-unit9");

  // The report reaches the header through the section's callback, so this covers the whole path
  // and not just the header's own method.
  fake.Report(CHeader::kUnitIdParam, 0, 8);  // no render: the change is drawn at once
  const CColor eight = Host().pixel(x, y);
  EXPECT_EQ(h->GetBack()->GetFrameColour(), UnitColours[0]);
  EXPECT_LT(eight.red, 90) << "8 mod 8 = 0: black";
  EXPECT_EQ(h->GetNumberEdit()->getText(), std::string("8"));
}

TEST_F(HeaderTest, StatusCases) {
  struct Case {
    const char* name;
    bool online;
    float clock, sync, lock;
    const char* text;
    int r, g, b;
    bool blinks;
  };
  // The cases pin the order of precedence: offline first, then sync loss, then DA unlock, then
  // locked. A clock state of 1 alone is no loss; external sync has to be on as well.
  const Case cases[] = {
      {"offline", false, 0, 0, 0, "Disconnected", 0, 0, 255, true},
      {"offline outranks all", false, 1, 1, 1, "Disconnected", 0, 0, 255, true},
      {"sync loss", true, 1, 1, 0, "Sync. loss", 255, 0, 0, true},
      {"clock without external sync", true, 1, 0, 0, "Locked", 16, 193, 16, false},
      {"DA unlock", true, 0, 0, 1, "DA unlock", 255, 136, 0, true},
      {"locked", true, 0, 0, 0, "Locked", 16, 193, 16, false},
  };
  CUnitMan* unit = UnitOf(L"FAKE0001");
  CHeader* h = Make(unit, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows are set without telling anyone; the call with true below makes the header read all
    // three again, so no half-set state is seen.
    fake.rows[clockRow].value = c.clock;
    fake.rows[syncRow].value = c.sync;
    fake.rows[lockRow].value = c.lock;
    unit->SetOnline(c.online);
    h->OnParChanged(unit, true, 0, 0, 0, nullptr);
    EXPECT_EQ(h->IsBlinking(), c.blinks);
    // Show the phase in which the text is on.
    if (c.blinks && !h->GetBlinkPhase()) h->ToggleBlink();
    EXPECT_EQ(StatusText(h), c.text);
    EXPECT_TRUE(Near(h->GetStatusBox()->GetFaceColour(), c.r, c.g, c.b));
    if (c.blinks) {
      // In the off phase both the text and the colour go: the box takes the editor's middle
      // colour. The second toggle must bring the same text back.
      h->ToggleBlink();
      EXPECT_EQ(StatusText(h), "") << "hidden in the off phase";
      EXPECT_EQ(h->GetStatusBox()->GetFaceColour(), editor->ColMid);
      h->ToggleBlink();
      EXPECT_EQ(StatusText(h), c.text);
    }
  }
  // Going online shows "Locked" at once; the edits follow the online state, the status stays bright.
  EXPECT_TRUE(h->GetNumberEdit()->getMouseEnabled());
  unit->SetOnline(false);
  h->OnParChanged(unit, true, 0, 0, 0, nullptr);
  EXPECT_FALSE(h->GetNumberEdit()->getEnabledState());
  EXPECT_FALSE(h->GetStatusBox()->getDimWhenDisabled());
}

TEST_F(HeaderTest, SyncRowChangeRecomputesAtOnce) {
  CUnitMan* unit = UnitOf(L"FAKE0001");
  CHeader* h = Make(unit, 1);
  h->ToggleBlink();  // phase on
  // Set silently, so the report of the external sync row on the next line is what triggers the
  // recompute, and that recompute has to read the clock row too.
  fake.rows[clockRow].value = 1;
  fake.Report(CHeader::kExternalSyncParam, 0, 1);
  EXPECT_EQ(StatusText(h), "Sync. loss");
  // The DA lock row shows only at the next recompute.
  fake.rows[syncRow].value = 0;
  fake.Report(CHeader::kExternalSyncParam, 0, 0);
  fake.Report(CHeader::kDaLockParam, 0, 1);
  EXPECT_EQ(StatusText(h), "Locked");
  // The first argument is false, so the zeros are not taken as counts; the call only makes the
  // header work out the status again, now with the DA lock row at 1.
  h->UpdateStatus(false, false, 0, 0, 0, 0, false, 0, 0, 0, 0);
  EXPECT_EQ(StatusText(h), "DA unlock");
}

TEST_F(HeaderTest, SumErrorOutranksSyncLossUntilACallWithCounts) {
  CUnitMan* unit = UnitOf(L"FAKE0001");
  CHeader* h = Make(unit, 5);
  // Both rows stand for a sync loss throughout the test, so that status shows as soon as no error
  // outranks it.
  fake.rows[clockRow].value = 1;
  fake.rows[syncRow].value = 1;
  h->ToggleBlink();
  // The first flag says that counts are given and the second reports the sum error, followed by
  // used and available pairs: 3 of 8, then 1 of 2. The later flag reports the other error, with
  // its own pairs 4 of 16 and 5 of 32.
  h->UpdateStatus(true, true, 3, 8, 1, 2, false, 4, 16, 5, 32);
  EXPECT_EQ(StatusText(h), "Sum error");
  EXPECT_EQ(std::string(h->GetCounter(0)->getText()), "Sum fx: 3/8");
  EXPECT_EQ(std::string(h->GetCounter(1)->getText()), "Sum inp: 1/2");
  EXPECT_EQ(std::string(h->GetCounter(2)->getText()), "Zorpa ch: 4/16");
  EXPECT_EQ(std::string(h->GetCounter(3)->getText()), "Zorpa eq: 5/32");
  // An even number of toggles ends in the phase it began with, so the text is on again for the
  // comparison.
  for (int i = 0; i < 4; ++i) h->ToggleBlink();
  EXPECT_EQ(StatusText(h), "Sum error") << "kept through blinking";
  // The sum error is cleared only because this call carries counts; the other error takes its
  // place and also outranks the sync loss.
  h->UpdateStatus(true, false, 0, 8, 0, 2, true, 0, 16, 0, 32);
  EXPECT_EQ(StatusText(h), "Zorpa error");
  h->UpdateStatus(true, false, 0, 8, 0, 2, false, 0, 16, 0, 32);
  EXPECT_EQ(StatusText(h), "Sync. loss");
}

TEST_F(HeaderTest, CounterLinesStandWholeOnTheBand) {
  // Sized as the monitor section sizes it, a band high: the background still reaches below the
  // band, so the lower counter line (down to its descenders) stands on the band and not on what
  // lies behind the header.
  CHeader* h = Make(UnitOf(studio.Net(3).Serial()), 5, CPoint(10, 10));
  h->UpdateStatus(true, false, 3, 8, 2, 16, false, 10, 32, 24, 64);
  h->SetBackRect(CRect(10, 10, 10 + 298, 10 + 22));
  CRect size;
  h->GetSize(size);
  EXPECT_EQ(size.getHeight(), 3 + 22) << "the top border and the band";
  h->Arrange(false);
  h->GetSize(size);
  EXPECT_EQ(size.getHeight(), 3 + 22) << "laid out with nothing hung";
  // Arrange has just gone back to the narrow band, so the header is sized again before its right
  // edge is used to pick the column to sample.
  h->SetBackRect(CRect(10, 10, 10 + 298, 10 + 22));
  h->GetSize(size);
  Host().renderAll();
  const CRect lower = h->GetCounter(1)->getViewSize();
  // The header spans 25 px from y = 10, so the lower counter line ends one pixel above its foot.
  ASSERT_EQ(lower.bottom, 10 + 24);
  // A column of the band right of the counters' texts: one colour down to the lower line's foot.
  const double x = size.right - 8;
  const CColor band = Host().pixel(x, lower.top);
  // Each row is compared with the topmost one, allowing 3 steps per channel. A background that
  // ended too early would show as a jump in the last rows.
  for (double y = lower.top; y < lower.bottom; ++y) {
    const CColor c = Host().pixel(x, y);
    EXPECT_TRUE(std::abs(c.red - band.red) <= 3 && std::abs(c.green - band.green) <= 3 &&
                std::abs(c.blue - band.blue) <= 3)
        << "row " << y - 10 << " of the header";
  }
  viewtest::WriteScreen(Host(), "header-counters");
}

TEST_F(HeaderTest, CountsAreIgnoredWithoutCounters) {
  CHeader* h = Make(UnitOf(L"FAKE0001"), 1);
  h->ToggleBlink();
  // Reports a sum error to a header built without counters: it must neither show the error nor
  // fail on the missing counter lines.
  h->UpdateStatus(true, true, 3, 8, 0, 0, false, 0, 0, 0, 0);
  EXPECT_EQ(h->GetCounter(0), nullptr);
  EXPECT_EQ(StatusText(h), "Locked");
}

TEST_F(HeaderTest, BackgroundWidths) {
  CUnitMan* unit = UnitOf(L"FAKE0001");
  // Built by hand and not with Make, whose layout step would bring the width with counters back to
  // the narrow one.
  auto* five = new CHeader(CRect(10, 10, 10, 10), Frame(), editor.get());
  headers.push_back(five);
  ASSERT_TRUE(five->Build(unit, 5));
  five->SetBackRect(CRect(10, 10, 310, 32));
  CRect r;
  five->GetSize(r);
  // The rectangle given is 300 wide, yet the counters need 381; below, 200 becomes 298 for a
  // header without them.
  EXPECT_EQ(r.getWidth(), 381);
  auto* one = new CHeader(CRect(10, 60, 10, 60), Frame(), editor.get());
  headers.push_back(one);
  ASSERT_TRUE(one->Build(unit, 1));
  one->SetBackRect(CRect(10, 60, 210, 82));
  one->GetSize(r);
  EXPECT_EQ(r.getWidth(), 298);
}

TEST_F(HeaderTest, LineMenuListsTheAvailableValues) {
  CUnitMan* unit = UnitOf(L"FAKE0001");
  CHeader* h = Make(unit, 3);
  CKvOptionMenu* menu = h->GetLineMenu();
  ASSERT_NE(menu, nullptr);
  // Four values less the refused one. The tags hold the values 0, 2 and 3, so the unit's value 2
  // is found at index 1.
  ASSERT_EQ(menu->getNbEntries(), 3);
  EXPECT_EQ(menu->getEntry(0)->getTag(), 0);
  EXPECT_EQ(menu->getEntry(1)->getTag(), 2);
  EXPECT_EQ(menu->getEntry(2)->getTag(), 3);
  EXPECT_EQ(menu->getCurrentIndex(), 1) << "the unit is at value 2";
  std::string text;
  ASSERT_TRUE(menu->convertValueToString(menu->getValue(), text));
  EXPECT_EQ(text, " Line: +18 dBu");
  EXPECT_FALSE(menu->convertValueToString(3, text)) << "no text past the entries";
  EXPECT_TRUE(h->GetMember(4)->shown);

  // The menu's own value is an entry index, not the unit's value: index 2 has tag 3, and 3 is what
  // must reach the row.
  menu->setValue(2);
  h->valueChanged(menu);
  EXPECT_EQ(fake.rows[lineRow].value, 3) << "the third entry writes its value";
  EXPECT_EQ(menu->getCurrentIndex(), 2) << "filled again from the unit's notification";
}

TEST_F(HeaderTest, NumberEditWritesOnlyWholeNumbersInRange) {
  CUnitMan* unit = UnitOf(L"FAKE0001");
  CHeader* h = Make(unit, 1);
  // Taken from the tag, so the check looks at the very row the edit writes.
  const u32 row = static_cast<u32>(h->GetNumberEdit()->getTag());
  struct Case {
    const char* typed;
    float written;  // NaN: nothing
  };
  // Fractions are cut off, so 12.7 gives 12. Numbers outside 1 to 99 and text that is no number
  // are dropped, not clamped; both ends of the range are accepted.
  const Case cases[] = {{"12.7", 12}, {"-5", NAN}, {"100", NAN}, {"abc", NAN},
                        {"", NAN},    {"99", 99},  {"1", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Reset for each case to a value none of them types, so that an edit that was dropped can be
    // told from one that was written.
    fake.rows[row].value = 50;
    h->GetNumberEdit()->setText(c.typed);
    h->valueChanged(h->GetNumberEdit());
    // NaN never compares equal to anything, itself included, so it has to be tested for by itself.
    if (std::isnan(c.written))
      EXPECT_EQ(fake.rows[row].value, 50);
    else
      EXPECT_EQ(fake.rows[row].value, c.written);
  }
}

TEST_F(HeaderTest, RealUnitNumberAndNameWritesLeaveAsTheUnitsLines) {
  CNetUnit& net = studio.Net(0);
  CHeader* h = Make(UnitOf(net.Serial()), 3);
  // Drops what was sent before, so that the count below covers this edit alone.
  net.ClearSent();
  h->GetNumberEdit()->setText("12.7");
  h->valueChanged(h->GetNumberEdit());
  std::vector<std::string> sent = net.SentLines();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("12"), std::string::npos) << sent[0];
  EXPECT_EQ(sent[0].find("12.7"), std::string::npos) << sent[0];

  net.ClearSent();
  h->GetNumberEdit()->setText("x1");
  h->valueChanged(h->GetNumberEdit());
  EXPECT_TRUE(net.SentLines().empty());

  // A name with letters outside ASCII reaches the unit unchanged and shows again after its answer.
  net.ClearSent();
  // The literal is split because a hex escape takes in all hex digits that follow: unsplit, the
  // "c" of "che" would become part of \xBC. The two bytes are the UTF-8 form of U+00FC.
  const std::string name =
      "K\xC3\xBC"
      "che 2";
  h->GetNameEdit()->setText(name.c_str());
  h->valueChanged(h->GetNameEdit());
  sent = net.SentLines();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(net.Text(CHeader::kUnitNameParam), L"K\u00FCche 2");
  // Emptied first, so the name seen afterwards can only have come from the unit's row.
  h->GetNameEdit()->setText("");
  h->OnParChanged(UnitOf(net.Serial()), false, 0, net.Row(CHeader::kUnitNameParam), 0, nullptr);
  EXPECT_EQ(std::string(h->GetNameEdit()->getText()), name);
}

TEST_F(HeaderTest, NameWithALoneSurrogateShowsWithoutThrowing) {
  // A high surrogate with no partner has no UTF-8 form; the conversion is expected to put U+FFFD
  // (EF BF BD) in its place and keep the rest.
  fake.rows[2].text = std::wstring(L"Bad") + static_cast<wchar_t>(0xD800);
  CHeader* h = Make(UnitOf(L"FAKE0001"), 1);
  EXPECT_EQ(std::string(h->GetNameEdit()->getText()), "Bad\xEF\xBF\xBD");
}

TEST_F(HeaderTest, MissingRowsNeverTagRowZero) {
  // A set with nothing but its own row 0, so each row the header asks for is missing.
  FakeParams bare(L"Varro");
  studio.inventory.Add(L"BARE0001", USTATE_READY, &bare);
  studio.inventory.SetState(L"BARE0001", USTATE_READY);
  // Lets the editor take up the new unit before it is looked up.
  editor->Idle();
  CUnitMan* unit = UnitOf(L"BARE0001");
  ASSERT_NE(unit, nullptr);
  CHeader* h = Make(unit, 3);
  // A missing row is given as the row count, one past the last valid index, so a write through it
  // hits nothing. With tag 0 instead, the 5 typed below would overwrite row 0.
  EXPECT_EQ(h->GetNumberEdit()->getTag(), static_cast<int32>(bare.GetParamCount()));
  EXPECT_EQ(h->GetNameEdit()->getTag(), static_cast<int32>(bare.GetParamCount()));
  EXPECT_EQ(h->GetLineMenu()->getTag(), static_cast<int32>(bare.GetParamCount()));
  EXPECT_EQ(StatusText(h), "Locked") << "missing status rows count as 0";
  const float model = bare.rows[0].value;
  h->GetNumberEdit()->setText("5");
  h->valueChanged(h->GetNumberEdit());
  EXPECT_EQ(bare.rows[0].value, model);
  // The set is local to this test, so the header lets go of the unit first, and the unit then
  // leaves the inventory and the editor before the set is destroyed. TearDown calls RemoveAll on
  // this header a second time.
  h->RemoveAll();
  studio.inventory.Remove(L"BARE0001");
  editor->Idle();
}

TEST_F(HeaderTest, HungGroupsLineUpUnderTheHeader) {
  CHeader* h = Make(UnitOf(L"FAKE0001"), 1);
  auto* a = new CSimpleHeader(CRect(0, 0, 0, 0), Frame(), editor.get());
  auto* b = new CSimpleHeader(CRect(0, 0, 0, 0), Frame(), editor.get());
  for (CSimpleHeader* s : {a, b}) {
    s->SetMargin(0);
    ASSERT_TRUE(s->Build(UnitOf(L"FAKE0001"), false));
  }
  a->SetBackSize(CRect(0, 0, 150, 60));
  b->SetBackSize(CRect(0, 0, 200, 90));
  h->AddGroup(a);
  h->AddGroup(b);
  h->Arrange(false);
  h->SetOrigin(CPoint(10, 10));
  // The first group starts inside the 3 px border and below the 22 px band, at (3, 25); the second
  // follows its 150 px width, at 3 + 150 = 153.
  EXPECT_EQ(h->GetMember(h->GetFixedCount())->offsetX, 3);
  EXPECT_EQ(h->GetMember(h->GetFixedCount())->offsetY, 25);
  EXPECT_EQ(h->GetMember(h->GetFixedCount() + 1)->offsetX, 153);
  EXPECT_EQ(h->GetMember(h->GetFixedCount() + 1)->offsetY, 25);
  CRect r;
  h->GetSize(r);
  // The width is 3 + 150 + 200 + 3 = 356. The height follows the taller group: 25 + 90 + 3 = 118.
  EXPECT_EQ(r, CRect(10, 10, 10 + 356, 10 + 25 + 90 + 3));
  CRect br;
  b->GetSize(br);
  EXPECT_EQ(br.getTopLeft(), CPoint(10 + 153, 10 + 25));
  a->forget();
  b->forget();
}

TEST_F(HeaderTest, SimpleHeaderTitleAndGainButton) {
  CNetUnit& net = studio.ByModel(L"Selva");
  CUnitMan* unit = UnitOf(net.Serial());
  // Row gives the row count for a missing parameter, so a difference means that the row exists.
  ASSERT_NE(net.Row(CSimpleHeader::kDaGainParam), net.Params()->GetParamCount())
      << "the unit has the DA gain";
  auto* s = new CSimpleHeader(CRect(20, 200, 20, 200), Frame(), editor.get());
  s->SetTitle("DA 1-8");
  s->SetMargin(0);
  ASSERT_TRUE(s->Build(unit, true));
  ASSERT_NE(s->GetGainButton(), nullptr);
  EXPECT_EQ(s->GetBack()->GetFrameColour(), UnitColours[0]);
  CKvTextEdit* title = s->GetTitleEdit();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->getViewSize().getTopLeft(), CPoint(23, 203));
  EXPECT_EQ(s->GetGainButton()->getViewSize().getTopLeft(), CPoint(20 + 89, 203));
  EXPECT_EQ(std::string(title->getText()), "DA 1-8");
  EXPECT_FALSE(title->getMouseEnabled()) << "not editable unless shown";
  s->SetTitleShown(true);
  EXPECT_TRUE(title->getMouseEnabled());
  // Gives back one reference to the title edit. The sub-header still has it, and the pointer is
  // used further until the sub-header itself is released.
  title->forget();

  // The button writes its row; the title edit writes nothing.
  net.ClearSent();
  const float before = net.Value(CSimpleHeader::kDaGainParam);
  EXPECT_EQ(s->GetGainButton()->getValue(), before);
  // Switches to the opposite of the unit's value, so that the write is a real change.
  s->GetGainButton()->setValue(before > 0 ? 0 : 1);
  s->valueChanged(s->GetGainButton());
  EXPECT_EQ(net.SentLines().size(), 1u);
  EXPECT_EQ(net.Value(CSimpleHeader::kDaGainParam), before > 0 ? 0 : 1);
  net.ClearSent();
  s->valueChanged(title);
  EXPECT_TRUE(net.SentLines().empty());

  // A title wider than the background stops 3 px short of its right edge.
  s->SetBackSize(CRect(20, 200, 70, 222));
  s->Arrange(false);
  EXPECT_EQ(title->getViewSize().right, 70 - 3);

  // Hung from a header, its button follows the unit.
  CHeader* h = Make(unit, 1);
  h->AddGroup(s);
  h->Arrange(false);
  h->SetOrigin(CPoint(10, 10));
  // The unit's row still holds the switched value, while the call carries the earlier one. The
  // button showing the earlier one proves that the change is passed down to the hung group and
  // that the value comes from the call.
  h->OnParChanged(unit, false, 0, net.Row(CSimpleHeader::kDaGainParam), before, nullptr);
  EXPECT_EQ(s->GetGainButton()->getValue(), before);
  s->forget();
}

TEST_F(HeaderTest, HeadersOfRealUnitsOnScreen) {
  // A network unit, the serial converter (its line level is a list), the small set in sync loss,
  // a header with counters, and one with a sub-header carrying the "6dB Gain" button.
  CHeader* net = Make(UnitOf(studio.Net(1).Serial()), 3, CPoint(10, 10));
  CHeader* ser = Make(UnitOf(guiunits::kSerialPort), 3, CPoint(10, 60));
  // Set before the header is built, so it shows the sync loss from the start without a report.
  fake.rows[clockRow].value = 1;
  fake.rows[syncRow].value = 1;
  CHeader* fk = Make(UnitOf(L"FAKE0001"), 3, CPoint(10, 110));
  CHeader* mon = Make(UnitOf(studio.Net(3).Serial()), 5, CPoint(10, 160));
  mon->UpdateStatus(true, false, 3, 8, 2, 16, false, 10, 32, 24, 64);
  CRect monSize;
  mon->GetSize(monSize);
  EXPECT_EQ(monSize.getWidth(), 298) << "laid out, a header starts from the narrow band";
  // Sized as its section sizes it, the counters' width comes back.
  mon->SetBackRect(CRect(10, 160, 10 + 298, 160 + 22));
  mon->GetSize(monSize);
  EXPECT_EQ(monSize.getWidth(), 381);
  auto* sub = new CSimpleHeader(CRect(0, 0, 0, 0), Frame(), editor.get());
  sub->SetTitle("DA 1-8");
  sub->SetMargin(0);
  CUnitMan* selva = UnitOf(studio.ByModel(L"Selva").Serial());
  ASSERT_TRUE(sub->Build(selva, true));
  EXPECT_NE(sub->GetGainButton(), nullptr);
  sub->SetBackSize(CRect(0, 0, 180, 60));
  CHeader* withSub = Make(selva, 1, CPoint(10, 210));
  withSub->AddGroup(sub);
  withSub->Arrange(false);
  withSub->SetOrigin(CPoint(10, 210));
  // Shown again, because the sub-header was hung only after Make had made the header visible.
  withSub->SetVisible(true);
  sub->forget();
  // Brings each header to the phase in which its status text is on, so that no status is blank in
  // the written picture.
  for (CHeader* h : {net, ser, fk, mon, withSub})
    if (!h->GetBlinkPhase()) h->ToggleBlink();
  // The serial converter's line level is a list: its menu is shown with the unit's value.
  ASSERT_NE(ser->GetLineMenu(), nullptr);
  EXPECT_TRUE(ser->GetMember(4)->shown);
  EXPECT_GT(ser->GetLineMenu()->getNbEntries(), 0);
  Host().renderAll();
  viewtest::WriteScreen(Host(), "headers");
}

TEST_F(HeaderTest, EditsThroughTheFrameWriteTheUnit) {
  // Typed into the number edit on the frame and committed with Return.
  CNetUnit& net = studio.Net(0);
  CHeader* h = Make(UnitOf(net.Serial()), 3, CPoint(10, 10));
  net.ClearSent();
  // Offsets from the header's corner at (10, 10) to a point inside the number edit; the click has
  // to open the text field for the typing that follows.
  Host().click(CPoint(10 + 6 + 10, 10 + 6 + 8));
  ASSERT_TRUE(Host().isTextFieldOpen());
  Host().typeText("12.7");
  Host().keyDown(VKEY_RETURN);
  EXPECT_EQ(net.Value(CHeader::kUnitIdParam), 12);
  // One line only: opening the field and typing send nothing by themselves, and Return commits
  // once.
  EXPECT_EQ(net.SentLines().size(), 1u);
  // The unit's answer shows in the edit and the frame colour (12 mod 8 = 4: yellow).
  h->OnParChanged(UnitOf(net.Serial()), false, 0, net.Row(CHeader::kUnitIdParam), 12, nullptr);
  EXPECT_EQ(std::string(h->GetNumberEdit()->getText()), "12");
  EXPECT_EQ(h->GetBack()->GetFrameColour(), UnitColours[4]);

  // The line menu chosen from its popup: the third entry writes value 3.
  CHeader* f = Make(UnitOf(L"FAKE0001"), 3, CPoint(10, 60));
  // Chosen in advance, because the popup opens and is answered within the click.
  Host().setPopupChoice(2);
  Host().click(CPoint(10 + 198 + 20, 60 + 6 + 6));
  EXPECT_EQ(Host().getPopupCount(), 1);
  EXPECT_EQ(Host().getLastPopupEntries().size(), 3u);
  EXPECT_EQ(fake.rows[lineRow].value, 3);
  EXPECT_EQ(f->GetLineMenu()->getCurrentIndex(), 2);
}
