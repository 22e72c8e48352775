// The channel strips of the matrix detail pane against a routing unit double.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MatTestSupport.h"
#include "gui/matrix/MatChan.h"
#include "gui/matrix/MatGrid.h"
#include "gui/toolkit/KvPpmBar.h"
#include "gui/toolkit/KvTextEdit.h"

using namespace guitest;
using namespace mattest;

namespace {

// A unit with nIn input channels (source codes 1..nIn, labelled "In <code>") and nOut outputs
// (keys 100.., labelled "Out <key>").
struct StripFixture : SkinFixture {
  // The setting argument bounds how many entries the strip shows at once: 300 inputs show 256
  // entries with the default, and 40 inputs show 32 when it is 32.
  StripFixture(unsigned nOut, unsigned nIn, int setting = 256) : SkinFixture(1, 1400, 1400) {
    editor.params = &unit;
    editor.skin = &skin;
    editor.unit = FakeUnitObject();
    editor.setting = setting;
    editor.ppm = &ppm;
    // Source codes count from 1 but label keys count from 0, so the channel with code 300 has its
    // label at key 299.
    for (unsigned i = 0; i < nIn; ++i) {
      codes.push_back(i + 1);
      unit.SetLabel(CMatrix::kInputLabel, i, L"In " + std::to_wstring(i + 1));
    }
    for (unsigned o = 0; o < nOut; ++o) {
      // Add returns a row index into the unit's table, and rows holds these indices rather than
      // the keys. That is why tests can use f.rows[i] directly to index unit.rows and unit.locks.
      rows.push_back(unit.Add(CMatrix::kCrossPoint, 100 + o));
      unit.SetLabel(CMatrix::kOutputLabel, 100 + o, L"Out " + std::to_wstring(100 + o));
    }
    // Keeps both lists non-empty, so Make passes usable pointers and counts of at least 1. The 0
    // is only a placeholder: a test that builds the fixture without outputs has to replace or
    // erase it before it calls Make.
    if (codes.empty()) codes.push_back(0);
    if (rows.empty()) rows.push_back(0);
  }
  // The fixture's strip member owns the result, so the returned raw pointer is good only until the
  // next Make or the end of the fixture. Rows and codes are handed over as they stand at this
  // moment, so a test changes them, and any routing or locks it wants counted from the start,
  // before the call. S is the number of status entries and is passed as 0 for outputs.
  CMatChanBlck* Make(bool outputs, unsigned S = 1, CPoint at = CPoint(10, 10)) {
    strip = owned(new CMatChanBlck(CRect(at, CPoint(0, 0)), frame, &editor));
    EXPECT_TRUE(strip->Initialize(editor.unit, unsigned(rows.size()), rows.data(), unsigned(codes.size()),
                                  codes.data(), outputs ? 0 : S, outputs));
    strip->SetVisible(true);
    return strip;
  }
  // These readers go through strip, so Make has to run first. Their index counts shown entries,
  // not list positions: after scrolling by two entries, Number(0) is "3".
  std::string Number(unsigned i) { return strip->GetEntry(i)->GetPanel()->GetNumber(); }
  std::string Name(unsigned i) { return strip->GetEntry(i)->GetPanel()->GetName(); }
  int32 Tag(unsigned i) { return strip->GetEntry(i)->GetNameEdit()->getTag(); }
  CRoutingUnit unit;
  CMeterCntl ppm;
  CHost editor;
  std::vector<unsigned> codes;
  std::vector<unsigned> rows;
  SharedPointer<CMatChanBlck> strip;
};

}  // namespace

TEST(MatrixStrip, ShowsAtMostTheWindowAndScrollsInWholeEntries) {
  StripFixture f(4, 300);
  CMatChanBlck* s = f.Make(false);
  EXPECT_EQ(s->GetShownCount(), 256u);
  EXPECT_EQ(s->GetEntryCount(), 256u);
  EXPECT_EQ(f.Number(0), "1");
  EXPECT_EQ(f.Name(0), "In 1");
  // The offset is in pixels and entries are 20 high, so 45 rounds down to two whole entries. Entry
  // 0 then shows list position 2 (number 3), and entry 255 shows position 257 (number 258).
  s->SetScroll(45, false);
  EXPECT_EQ(s->GetFirst(), 2u);
  EXPECT_EQ(f.Number(0), "3");
  EXPECT_EQ(f.Number(255), "258");
  EXPECT_EQ(f.Name(255), "In 258");
  EXPECT_EQ(f.Tag(0), CMatChanBlck::kInputNameTag + 2);
  // Entry j lies at (0, 20 j) from the strip's origin; its name field at (3, 3), meter at (77, 13).
  CMatChan* e = s->GetEntry(3);
  // With the strip at (10, 10), entry 3 starts at y = 10 + 3 * 20 = 70 and measures 120 by 20. The
  // name field and the meter are placed relative to that corner.
  EXPECT_EQ(e->GetPanel()->getViewSize(), CRect(10, 70, 130, 90));
  EXPECT_EQ(e->GetNameEdit()->getViewSize().getTopLeft(), CPoint(13, 73));
  EXPECT_EQ(e->GetMeter()->getViewSize().getTopLeft(), CPoint(87, 83));
  // The meters of the shown inputs are put into the unit's streams.
  EXPECT_FALSE(f.ppm.subscribed.empty());
  // The last subscription belongs to the last shown entry. The flag is false for the input bank,
  // and the number is the source code, 258 after the scroll above.
  EXPECT_EQ(f.ppm.subscribed.back(), std::make_pair(false, u32(258)));
}

TEST(MatrixStrip, AShorterBlockHidesTheSurplusEntries) {
  StripFixture f(4, 64);
  CMatChanBlck* s = f.Make(false);
  ASSERT_EQ(s->GetShownCount(), 64u);
  std::vector<unsigned> shortList(f.codes.begin(), f.codes.begin() + 16);
  // The strip is initialized a second time without a Clear in between. The 64 entries already
  // built are kept for reuse, so the entry count stays 64 while the shown and member counts drop
  // to 16 and the surplus panels leave the frame.
  ASSERT_TRUE(
      s->Initialize(f.editor.unit, unsigned(f.rows.size()), f.rows.data(), 16, shortList.data(), 1, false));
  EXPECT_EQ(s->GetShownCount(), 16u);
  EXPECT_EQ(s->GetEntryCount(), 64u);
  EXPECT_EQ(s->GetMemberCount(), 16u);
  EXPECT_TRUE(f.frame->isChild(s->GetEntry(15)->GetPanel()));
  EXPECT_FALSE(f.frame->isChild(s->GetEntry(16)->GetPanel()));
  EXPECT_FALSE(f.frame->isChild(s->GetEntry(63)->GetPanel()));
  CRect size;
  s->GetSize(size);
  EXPECT_EQ(size, CRect(10, 10, 130, 10 + 64 * 20)) << "the corner stays below the 64th entry";
}

TEST(MatrixStrip, InitializeNeedsUnitAndInputCodes) {
  StripFixture f(2, 2);
  SharedPointer<CMatChanBlck> s = owned(new CMatChanBlck(CRect(), f.frame, &f.editor));
  // Each call spoils one precondition: the unit, the input codes, and further down the frame. A
  // refused call returns false and builds no entries.
  EXPECT_FALSE(s->Initialize(nullptr, 2, f.rows.data(), 2, f.codes.data(), 1, false));
  EXPECT_FALSE(s->Initialize(f.editor.unit, 2, f.rows.data(), 2, nullptr, 1, false));
  EXPECT_EQ(s->GetEntryCount(), 0u);
  SharedPointer<CMatChanBlck> noFrame = owned(new CMatChanBlck(CRect(), nullptr, &f.editor));
  EXPECT_FALSE(noFrame->Initialize(f.editor.unit, 2, f.rows.data(), 2, f.codes.data(), 1, false));
}

TEST(MatrixStrip, OutputsShowTheirUsageAndLocks) {
  StripFixture f(5, 4);
  // Output 0 from an input of the strip's block, 1 from another block, 2 unrouted, 3 and 4 locked.
  f.unit.Report(f.rows[0], 3);
  f.unit.Report(f.rows[1], 40);
  f.unit.Report(f.rows[3], 2);
  // Locks are indexed by row like the unit's table, so the list is sized to all rows, labels
  // included, before single rows are set.
  f.unit.locks.assign(f.unit.rows.size(), 0);
  f.unit.locks[f.rows[3]] = 256;
  f.unit.locks[f.rows[4]] = 3;
  CMatChanBlck* s = f.Make(true);
  f.host->renderAll();
  struct Case {
    unsigned entry;
    int usage, lock;
    const char* tooltip;
  };
  const Case cases[] = {
      {0, kMatUsedHere, 0, "Used by this input group."},
      {1, kMatUsedElsewhere, 0, "Used by another input group."},
      {2, kMatUnused, 0, ""},
      {3, kMatUsedHere, 256, "Used by this input group.\nBlocked by a routing preset"},
      {4, kMatUnused, 3, "Blocked by a monitor profile"},
  };
  for (const Case& c : cases) {
    CMatChan* e = s->GetEntry(c.entry);
    EXPECT_EQ(e->GetUsage(), c.usage) << c.entry;
    EXPECT_EQ(e->GetLockOwner(), c.lock) << c.entry;
    EXPECT_EQ(e->GetPanel()->getTooltipText(), c.tooltip) << c.entry;
  }
  EXPECT_EQ(s->GetEntry(0)->GetPanel()->getTooltipTitle(), "1: Out 100");
  // The mark square of an output entry at (right - 12, top + 77): blue, cyan, none.
  auto mark = [&](unsigned i) { return f.host->pixel(10 + 20 * i + 13, 10 + 82); };
  const CColor blue = mark(0), cyan = mark(1), none = mark(2);
  EXPECT_GT(blue.blue, 150);
  EXPECT_LT(blue.green, 60);
  EXPECT_GT(cyan.green, 150);
  EXPECT_GT(cyan.blue, 150);
  EXPECT_FALSE(Near(none, blue, 40));
  EXPECT_FALSE(Near(none, cyan, 40));
  // Outputs meter on the second bank, by key + 1.
  EXPECT_EQ(f.ppm.subscribed.back(), std::make_pair(true, u32(105)));

  // A cross point the unit reports anew is recounted for its output only.
  f.unit.Report(f.rows[2], 4);
  // RefreshUsage takes the key plus one, like the meter subscriptions: 103 stands for key 102,
  // which is entry 2. Source 4 is in the strip's block, so that entry turns to used here.
  s->RefreshUsage(103);
  EXPECT_EQ(s->GetEntry(2)->GetUsage(), kMatUsedHere);
  EXPECT_EQ(s->GetEntry(1)->GetUsage(), kMatUsedElsewhere);
}

TEST(MatrixStrip, InputStatusFollowsThePortAndItsChannelCount) {
  StripFixture f(2, 64);
  CMatChanBlck* s = f.Make(false, 1);
  // With S = 1 a single status covers the whole block, and the channel count overrides it from its
  // own position on: entries 0 to 55 follow the status, and 56 to 63 report input loss whatever
  // the status says.
  s->SetChannelCount(56, false);
  s->SetChannelStatus(0, kMatSyncLoss);
  for (unsigned i = 0; i < 64; ++i)
    EXPECT_EQ(s->GetEntry(i)->GetState(), i >= 56 ? kMatInputLoss : kMatSyncLoss) << i;
  f.host->renderAll();
  EXPECT_EQ(s->GetEntry(60)->GetPanel()->getTooltipText(), "Input loss");
  EXPECT_EQ(s->GetEntry(3)->GetPanel()->getTooltipText(), "Sync loss");
  for (int count : {0, 1}) {
    s->SetChannelCount(count, true);
    EXPECT_EQ(s->GetEntry(60)->GetState(), kMatSyncLoss) << "a count of " << count << " limits nothing";
  }
  s->SetChannelCount(60, true);
  EXPECT_EQ(s->GetEntry(59)->GetState(), kMatSyncLoss);
  EXPECT_EQ(s->GetEntry(60)->GetState(), kMatInputLoss);
  s->SetChannelStatus(0, kMatConnected);
  f.host->renderAll();
  EXPECT_EQ(s->GetEntry(0)->GetPanel()->getTooltipText(), "Connected");
  // A status entry past the strip's entries is not taken.
  s->SetChannelStatus(1, kMatSignalError);
  EXPECT_EQ(s->GetEntry(0)->GetState(), kMatConnected);
}

TEST(MatrixStrip, PerChannelStatusesFollowTheirListPosition) {
  StripFixture f(2, 40, 32);
  // S = 40 gives each input its own status entry. They are stored by list position, so a status
  // set for a position that is scrolled out of view is kept until the position is shown.
  CMatChanBlck* s = f.Make(false, 40);
  s->SetChannelStatus(5, kMatInputLoss);
  s->SetChannelStatus(35, kMatSignalError);
  EXPECT_EQ(s->GetEntry(5)->GetState(), kMatInputLoss);
  EXPECT_EQ(s->GetEntry(4)->GetState(), kMatConnected);
  // Position 35 is beyond the 32 shown; it appears once scrolled there.
  s->SetScroll(8 * 20, false);
  // Scrolling by 160 pixels makes position 8 the first, so position 35 is at entry 27. Entry 0 now
  // shows position 8, whose status was never set, and no longer position 5 with its input loss.
  EXPECT_EQ(s->GetEntry(35 - 8)->GetState(), kMatSignalError);
  EXPECT_EQ(s->GetEntry(0)->GetState(), kMatConnected);
}

TEST(MatrixStrip, MetersDrawEverySecondReadingAsTheHigherOfTwo) {
  StripFixture f(2, 4);
  CMatChanBlck* s = f.Make(false);
  f.host->renderAll();
  CKvPpmBar* meter = s->GetEntry(1)->GetMeter();
  ASSERT_NE(meter, nullptr);
  const float readings[] = {-10, -20, -30, -5};
  // The first reading is drawn at once. The second, -20, is held back, so -10 stays; the third
  // draws the higher of -20 and -30. The fourth, -5, is held again and would count in the next
  // pair.
  const float shown[] = {-10, -10, -20, -20};
  for (int r = 0; r < 4; ++r) {
    f.editor.meterA[1].level = readings[r];
    // Cleared before each update, so the check below proves that a reading is consumed even in the
    // rounds that draw nothing new.
    f.editor.meterA[1].used = false;
    s->UpdateMeters();
    EXPECT_EQ(meter->GetLevel(), shown[r]) << r;
    EXPECT_TRUE(f.editor.meterA[1].used) << "the reading is marked consumed";
  }
}

TEST(MatrixStrip, OutputMetersBeyondTheTableShowTheFloor) {
  StripFixture f(0, 2);
  // Output meters are looked up by the row's key, not by the entry's position: key 7 reads
  // meterB[7] although it is the second entry, and key 3000 is past the table, so it gets -120.
  f.rows = {unsigned(f.unit.Add(CMatrix::kCrossPoint, 3000)), unsigned(f.unit.Add(CMatrix::kCrossPoint, 7))};
  CMatChanBlck* s = f.Make(true);
  f.editor.meterB[7].level = -6;
  s->UpdateMeters();
  EXPECT_EQ(s->GetEntry(0)->GetMeter()->GetLevel(), -120.f);
  EXPECT_EQ(s->GetEntry(1)->GetMeter()->GetLevel(), -6.f);
}

TEST(MatrixStrip, NameEditsWriteTheChannelsLabel) {
  StripFixture f(4, 300);
  CMatChanBlck* s = f.Make(false);
  s->SetScroll(44 * 20, false);
  // The last entry now shows list position 299.
  CKvTextEdit* edit = s->GetEntry(255)->GetNameEdit();
  ASSERT_EQ(edit->getTag(), CMatChanBlck::kInputNameTag + 299);
  edit->setText("Kick");
  s->valueChanged(edit);
  ASSERT_EQ(f.unit.writes.size(), 1u);
  u32 label = 0;
  // The label key is the list position, 299, which is the source code less one. FindParam returns
  // 0 when it finds the row.
  ASSERT_EQ(f.unit.FindParam(CMatrix::kInputLabel, 299, &label), 0);
  EXPECT_EQ(f.unit.writes[0].row, label);
  EXPECT_EQ(f.Name(255), "In 300") << "the name changes when the unit reports it";
  f.unit.SetLabel(CMatrix::kInputLabel, 299, L"Kick");
  // SetChannelName takes the source code, counted from 1, so 300 reaches the entry at list
  // position 299.
  s->SetChannelName(300, L"Kick");
  EXPECT_EQ(f.Name(255), "Kick");
  EXPECT_EQ(std::string(edit->getText()), "Kick");
  // At or beyond the block's input count, or with a foreign tag, nothing is written.
  for (int32 tag :
       {CMatChanBlck::kInputNameTag + 300, CMatChanBlck::kInputNameTag + 0x7ff, 0x30800, 0x1200}) {
    edit->setTag(tag);
    s->valueChanged(edit);
  }
  EXPECT_EQ(f.unit.writes.size(), 1u);
}

TEST(MatrixStrip, OutputNameEditsWriteTheOutputLabelOfTheRowsKey) {
  StripFixture f(0, 2);
  // The keys have gaps on purpose, so that an entry's position (2) and its key (40) differ. The
  // tag carries the position, and the write has to go through that row's key to find the label.
  for (u32 key : {10u, 20u, 40u}) {
    f.rows.push_back(f.unit.Add(CMatrix::kCrossPoint, key));
    f.unit.SetLabel(CMatrix::kOutputLabel, key, L"Out");
  }
  // Drops the placeholder row that the constructor adds when there are no outputs.
  f.rows.erase(f.rows.begin());
  CMatChanBlck* s = f.Make(true);
  CKvTextEdit* edit = s->GetEntry(2)->GetNameEdit();
  EXPECT_EQ(edit->getTag(), CMatChanBlck::kOutputNameTag + 2);
  edit->setText("Bus 3");
  s->valueChanged(edit);
  ASSERT_EQ(f.unit.writes.size(), 1u);
  EXPECT_EQ(f.unit.rows[f.unit.writes[0].row].id, CMatrix::kOutputLabel);
  EXPECT_EQ(f.unit.rows[f.unit.writes[0].row].key, 40u);
}

TEST(MatrixStrip, AnEntryWhoseLabelDoesNotReadTakesItsPositionsTag) {
  StripFixture f(2, 40, 32);
  // Inputs 33..40 have no label rows.
  for (u32 k = 32; k < 40; ++k) f.unit.rows[f.unit.index[{CMatrix::kInputLabel, k}]].id = 0x999;
  f.unit.index.clear();
  for (u32 r = 0; r < f.unit.rows.size(); ++r) f.unit.index[{f.unit.rows[r].id, f.unit.rows[r].key}] = r;
  CMatChanBlck* s = f.Make(false);
  s->SetScroll(8 * 20, false);
  CMatChan* last = s->GetEntry(31);
  // Before the scroll, entry 31 showed position 31 (input 32). If it kept that tag when the label
  // of position 39 fails to read, an edit would rename input 32.
  EXPECT_EQ(last->GetNameEdit()->getTag(), CMatChanBlck::kInputNameTag + 39);
  EXPECT_EQ(f.Name(31), "") << "no name of the channel shown there before";
  // An edit there writes nothing (the channel has no label row), and surely not input 32's.
  last->GetNameEdit()->setText("Stale");
  s->valueChanged(last->GetNameEdit());
  EXPECT_TRUE(f.unit.writes.empty());
}

TEST(MatrixStrip, TabMovesThroughTheShownNameFieldsAndWraps) {
  StripFixture f(2, 3);
  CMatChanBlck* s = f.Make(false);
  f.host->renderAll();
  // The second argument is the entry the focus leaves and the third reverses the direction. With
  // three entries, 2 forward wraps to 0 and 0 backward wraps to 2.
  s->OnTab(CMatChanBlck::kTabGroup, 0, false);
  EXPECT_EQ(f.frame->getFocusView(), s->GetEntry(1)->GetNameEdit());
  s->OnTab(CMatChanBlck::kTabGroup, 2, false);
  EXPECT_EQ(f.frame->getFocusView(), s->GetEntry(0)->GetNameEdit());
  s->OnTab(CMatChanBlck::kTabGroup, 0, true);
  EXPECT_EQ(f.frame->getFocusView(), s->GetEntry(2)->GetNameEdit());
}

TEST(MatrixStrip, ClearForgetsEverything) {
  StripFixture f(2, 8);
  CMatChanBlck* s = f.Make(false, 8);
  // Holds a reference of its own, so the panel outlives Clear and can still be looked up in the
  // frame afterwards.
  SharedPointer<CMatChanBack> panel(s->GetEntry(0)->GetPanel());
  s->Clear();
  EXPECT_EQ(s->GetEntryCount(), 0u);
  EXPECT_EQ(s->GetShownCount(), 0u);
  EXPECT_FALSE(f.frame->isChild(panel));
  // Every update is a no-op now.
  s->SetScroll(40, true);
  s->SetChannelStatus(0, 1);
  s->SetChannelName(1, L"x");
  s->UpdateMeters();
  s->RefreshUsage(101);
  EXPECT_EQ(s->GetEntryCount(), 0u);
}
