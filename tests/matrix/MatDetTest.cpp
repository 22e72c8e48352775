/*
 * Exercises the detail pane of the routing matrix and its helper functions against a routing unit
 * double. A test fills a Router with rows for block lists, channels, cards and status, then hands
 * it to a PaneFixture, which puts the pane on an off-screen frame. Setup collects the channels
 * into lists per block, and ShowBlock opens one pair of output and input block with its grid,
 * strips and group marks. The rows must be in place before Setup, because that is when the lists
 * are built. Values that change later reach the pane through Refresh, RefreshRates or another
 * CollectChannels call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MatTestSupport.h"
#include "gui/matrix/MatDet.h"
#include "platform/loop/ManualLoop.h"
#include "unit/ip/CardKinds.h"

using namespace guitest;
using namespace mattest;

namespace {

// A routing unit of a model with nOut output and nIn input blocks; channels are added per key.
struct Router : CRoutingUnit {
  // The max of a block list row is the highest block index, so 4 blocks give max 3. Each row
  // reference is finished with before the next Add, because adding a row may move the ones already
  // stored.
  Router(const std::wstring& model, unsigned nOut, unsigned nIn) {
    Add(CMatDet::kModelText, 0, 0, model);
    SRow& out = rows[Add(CMatDet::kOutputBlocks, 0)];
    out.max = float(nOut) - 1;
    for (unsigned b = 0; b < nOut; ++b) out.options.push_back(kBlockNames[std::min(b, 5u)]);
    SRow& in = rows[Add(CMatDet::kInputBlocks, 0)];
    in.max = float(nIn) - 1;
    for (unsigned b = 0; b < nIn; ++b) in.options.push_back(kBlockNames[std::min(b, 5u)]);
  }
  // Index and name go together in the tests: block 0 is used for AD groups, 1 for DA groups and 2
  // for SDI groups. The constructor clamps the index with min(b, 5), so in a unit with 58 blocks
  // the blocks 5 to 57 share the last name.
  static inline const wchar_t* kBlockNames[6] = {L"AD", L"DA", L"SDI", L"AES", L"ADAT 1", L"Port"};
  // The part number is followed by a revision text, so the pane has to recognise the kind of card
  // with more text behind the number.
  void Card7(tCardKind kind) { Add(CMatDet::kCardType, 7, 0, PartNumberOf(kind) + L" rev 2"); }
  // Output channel `key` in block b, routed from source.
  u32 Output(u32 key, unsigned b, unsigned source = 0) {
    // The block row goes in first and the cross-point row second, and the second row's number is
    // returned. Tests rely on that order: the returned number minus 1 is the channel's block row.
    // A source of 0 means that no input is routed, otherwise it is the input's key + 1.
    Add(CMatDet::kOutputBlockOf, key, float(b));
    return Add(CMatrix::kCrossPoint, key, float(source));
  }
  void Input(u32 key, unsigned b) { Add(CMatDet::kInputBlockOf, key, float(b)); }
};

// Bases are built in the order they are listed and destroyed in reverse. Holding the loop in a
// base ahead of SkinFixture makes it exist before the frame and the pane are created, and outlive
// both.
struct LoopHolder {
  CManualLoop loop{1000};
};

struct PaneFixture : LoopHolder, SkinFixture {
  // The fixture keeps a reference to the unit and the host keeps its address, so a test must
  // declare the Router before the fixture. The pane is the last member and is released first,
  // while the host it was given still exists.
  explicit PaneFixture(Router& unit) : SkinFixture(1, 900, 900), unit(unit) {
    editor.params = &unit;
    editor.skin = &skin;
    editor.unit = FakeUnitObject();
    pane = owned(new CMatDet(frame, &editor));
  }
  // The keys of a block's outputs in list order, and the codes of its inputs.
  std::vector<u32> OutputKeys(unsigned b) {
    unsigned n = 0, *rows = nullptr;
    // Input block 1000 lies past the table, so this asks for the output side alone. The call hands
    // out row numbers, which are turned into channel keys through the unit.
    pane->GetBlockChannels(b, 1000, &n, &rows, nullptr, nullptr, nullptr);
    std::vector<u32> keys;
    for (unsigned k = 0; k < n; ++k) keys.push_back(unit.rows[rows[k]].key);
    return keys;
  }
  // Codes are 1-based: the input with key k has code k + 1, which leaves 0 free for "no source".
  // For an empty block n stays 0 and the pointer range gives an empty vector.
  std::vector<unsigned> InputCodes(unsigned b) {
    unsigned n = 0, *codes = nullptr;
    pane->GetBlockChannels(1000, b, nullptr, nullptr, &n, &codes, nullptr);
    return std::vector<unsigned>(codes, codes + n);
  }
  Router& unit;
  CHost editor;
  SharedPointer<CMatDet> pane;
};

}  // namespace

TEST(MatrixFamily, ModelTextAndCardNumbers) {
  EXPECT_EQ(MatFamilyOf(L"Selva"), EMatFamily::Selva);
  for (const wchar_t* m : {L"Vesko", L"Pirel", L"Tessin", L"Halde", L"Rudal", L"Lumet"})
    EXPECT_EQ(MatFamilyOf(m), EMatFamily::Wide) << "wide";
  // The match is exact: a lower-case first letter, a trailing space or an empty text ends up as
  // Narrow.
  for (const wchar_t* m : {L"Mesko", L"Brana", L"selva", L"Pirel ", L""})
    EXPECT_EQ(MatFamilyOf(m), EMatFamily::Narrow);
  struct Case {
    EMatFamily family;
    unsigned code, card;
  };
  // The card is (code - 1) / size + 1, with 64 codes on a narrow card and 128 on a wide one.
  // Narrow 65 gives 64 / 64 + 1 = 2, and wide 128 gives 127 / 128 + 1 = 1. Code 0 and codes past
  // card 8 give 0. Selva counts in 64s like Narrow, since its code 65 is on card 2.
  const Case cases[] = {{EMatFamily::Narrow, 64, 1},  {EMatFamily::Narrow, 65, 2},
                        {EMatFamily::Narrow, 512, 8}, {EMatFamily::Narrow, 513, 0},
                        {EMatFamily::Narrow, 0, 0},   {EMatFamily::Wide, 128, 1},
                        {EMatFamily::Wide, 129, 2},   {EMatFamily::Wide, 1024, 8},
                        {EMatFamily::Wide, 1025, 0},  {EMatFamily::Selva, 65, 2}};
  for (const Case& c : cases) EXPECT_EQ(MatCardNumber(c.family, c.code), c.card) << c.code;
}

TEST(MatrixPane, ChannelsAreListedInTheFamilysKeyOrder) {
  struct Case {
    const wchar_t* model;
    std::vector<u32> keys;
    std::vector<u32> expected;
  };
  // The same seven keys go into three models. Mesko lists 512 to 1023 first, then 0 to 511, then
  // 1024 to 2047. Selva keeps plain key order over the same range, so key 3000 is missing from
  // both. Pirel keeps plain order and includes 3000.
  const Case cases[] = {
      {L"Mesko", {3, 511, 512, 1023, 1024, 2047, 3000}, {512, 1023, 3, 511, 1024, 2047}},
      {L"Selva", {3, 511, 512, 1023, 1024, 2047, 3000}, {3, 511, 512, 1023, 1024, 2047}},
      {L"Pirel", {3, 511, 512, 1023, 1024, 2047, 3000}, {3, 511, 512, 1023, 1024, 2047, 3000}},
  };
  for (const Case& c : cases) {
    Router unit(c.model, 4, 4);
    for (u32 k : c.keys) {
      unit.Output(k, 2);
      unit.Input(k, 3);
    }
    PaneFixture f(unit);
    ASSERT_TRUE(f.pane->Setup(f.editor.unit));
    EXPECT_EQ(f.OutputKeys(2), c.expected);
    std::vector<unsigned> codes;
    // Inputs come back in the same order as outputs, but as codes: key 512 is expected as 513.
    for (u32 k : c.expected) codes.push_back(k + 1);
    EXPECT_EQ(f.InputCodes(3), codes);
    EXPECT_TRUE(f.OutputKeys(0).empty());
  }
}

TEST(MatrixPane, ChannelsOutsideTheTablesAreLeftOut) {
  Router unit(L"Pirel", 3, 2);
  // Output 0 and input 0 are the channels that meet all conditions: a readable block row, a block
  // inside the count and, for the output, a cross point. Outputs 1 to 5 each miss one of these,
  // and input 1 names block 2 of a unit whose last input block is 1.
  unit.Output(0, 1, 5);
  unit.Output(1, 3);                            // beyond the block count
  unit.rows[unit.Output(2, 1) - 1].check = 3;   // not applicable now
  unit.rows[unit.Output(3, 1) - 1].check = 10;  // hardware not fitted
  unit.Add(CMatDet::kOutputBlockOf, 4, 1);      // no cross-point row
  unit.rows[unit.Output(5, 1) - 1].value = -1;  // no block
  unit.Input(0, 1);
  unit.Input(1, 2);
  PaneFixture f(unit);
  ASSERT_TRUE(f.pane->Setup(f.editor.unit));
  EXPECT_EQ(f.OutputKeys(1), (std::vector<u32>{0}));
  unsigned n = 0, *rows = nullptr, *cur = nullptr;
  f.pane->GetBlockChannels(1, 99, &n, &rows, nullptr, nullptr, &cur);
  EXPECT_EQ(cur[0], 5u) << "the current source is collected with the row";
  EXPECT_EQ(f.InputCodes(1), (std::vector<unsigned>{1}));
}

TEST(MatrixPane, BlockCountsAndListsStayInsideTheirTables) {
  // A unit claiming 100 blocks and 2,100 channels in one block.
  Router unit(L"Pirel", 100, 100);
  // The outputs go to block 57, the last index the pane's table can hold, so both limits are
  // tested together.
  for (u32 k = 0; k < 2100; ++k) {
    unit.Output(k, 57);
    unit.Input(k, 0);
  }
  PaneFixture f(unit);
  ASSERT_TRUE(f.pane->Setup(f.editor.unit));
  EXPECT_EQ(f.pane->GetOutputBlockCount(), CMatDet::kMaxBlocks);
  EXPECT_EQ(f.pane->GetInputBlockCount(), CMatDet::kMaxBlocks);
  EXPECT_EQ(f.OutputKeys(57).size(), 2048u);
  EXPECT_EQ(f.InputCodes(0).size(), 2048u);
  // 2100 - 2048 = 52 channels do not fit on the output side and another 52 on the input side. The
  // counter adds up both.
  EXPECT_EQ(f.pane->GetDroppedCount(), 2u * 52);
  // Collecting again gives the same, and a selection past the block counts shows nothing.
  ASSERT_TRUE(f.pane->CollectChannels());
  EXPECT_EQ(f.OutputKeys(57).size(), 2048u);
  f.pane->ShowBlock(true, 58, 0);
  EXPECT_FALSE(f.pane->IsShown());
}

TEST(MatrixPane, SetupNeedsAUnitWithBlockLists) {
  Router unit(L"Mesko", 2, 2);
  PaneFixture f(unit);
  // Three conditions are taken away in turn: the unit, the host's parameter source and the block
  // list rows. Collecting without Setup fails on the bare unit as well.
  EXPECT_FALSE(f.pane->Setup(nullptr));
  f.editor.params = nullptr;
  EXPECT_FALSE(f.pane->Setup(f.editor.unit));
  CRoutingUnit bare;
  f.editor.params = &bare;
  EXPECT_FALSE(f.pane->Setup(f.editor.unit)) << "no block lists";
  EXPECT_FALSE(f.pane->CollectChannels());
}

TEST(MatrixPane, ShowsTheGridOfTheSelectedPairAndRoutesByClick) {
  Router unit(L"Mesko", 4, 4);
  // Eight outputs against six inputs make columns and rows differ in number, so swapped axes would
  // be noticed. Output 10 sits in block 3 and must not add a ninth column to block 1.
  for (u32 k = 0; k < 8; ++k) unit.Output(600 + k, 1);
  for (u32 k = 0; k < 6; ++k) unit.Input(40 + k, 2);
  unit.Output(10, 3);
  PaneFixture f(unit);
  ASSERT_TRUE(f.pane->Setup(f.editor.unit));
  f.pane->SetOrigin(CPoint(10, 10));
  CRect closed;
  f.pane->GetSize(closed);
  EXPECT_EQ(closed, CRect(10, 10, 58, 38)) << "hidden 48 x 28";
  f.pane->ShowBlock(true, 1, 2);
  ASSERT_TRUE(f.pane->IsShown());
  // This pointer holds its own reference, so the grid can still be asked about after closing the
  // pane has taken it off the frame.
  SharedPointer<CMatrix> grid(f.pane->GetScroll()->GetGrid());
  ASSERT_NE(grid.get(), nullptr);
  EXPECT_EQ(grid->GetVisibleCols(), 8u);
  EXPECT_EQ(grid->GetVisibleRows(), 6u);
  EXPECT_EQ(grid->getViewSize().getTopLeft(), CPoint(10 + 168, 10 + 148));
  EXPECT_TRUE(f.frame->isChild(grid));
  // A click on output 3 / input 2 writes source code 43 to the cross point of key 603.
  f.host->renderAll();
  // The grid starts 168 right of and 148 below the pane's origin, with cells of 20 x 20. The point
  // is x = 10 + 168 + 60 + 10 = 248 and y = 10 + 148 + 40 + 10 = 208, the middle of column 3, row
  // 2. Input 2 of the block has key 42 and therefore code 43.
  f.host->click(CPoint(10 + 168 + 3 * 20 + 10, 10 + 148 + 2 * 20 + 10));
  ASSERT_EQ(unit.writes.size(), 1u);
  EXPECT_EQ(unit.rows[unit.writes[0].row].key, 603u);
  EXPECT_EQ(unit.writes[0].value, 43.f);
  // The unit reports it; the overview writes the value into the pane's list and refreshes.
  unsigned n = 0, *rows = nullptr, *cur = nullptr;
  f.pane->GetBlockChannels(1, 2, &n, &rows, nullptr, nullptr, &cur);
  unit.ReportWrites();
  // cur points into the pane's own list and not at a copy, so writing here changes what Refresh
  // reads.
  cur[3] = 43;
  f.pane->GetScroll()->Refresh();
  EXPECT_TRUE(grid->IsMarked({3, 2}));
  WriteScreen(*f.host, "matrix-pane-grid");
  // Closing detaches everything and leaves the 48 x 28 corner.
  f.pane->ShowBlock(false, 0, 0);
  EXPECT_FALSE(f.pane->IsShown());
  EXPECT_FALSE(f.frame->isChild(grid));
  CRect size;
  f.pane->GetSize(size);
  EXPECT_EQ(size, CRect(10, 10, 58, 38));
}

TEST(MatrixPane, ScrollingSnapsToWholeCells) {
  Router unit(L"Mesko", 2, 2);
  PaneFixture f(unit);
  // Both offsets are rounded down to a multiple of the 20-pixel cell, and this works before Setup.
  f.pane->ScrollTo(CPoint(45, 19.9));
  EXPECT_EQ(f.pane->GetScrollOffset(), CPoint(40, 0));
}

TEST(MatrixPane, AdGroupsFollowTheCardsOfTheChannels) {
  struct Case {
    const wchar_t* model;
    std::vector<u32> keys;
    tCardKind slot7;
    std::vector<SMatGroup> expected;
    bool plain;
  };
  // Groups follow the card number of each code. For Mesko, keys 0 and 1 are codes 1 and 2 on card
  // 1, while 64 to 66 are codes 65 to 67 on card 2. Key 600 is code 601, past the eighth narrow
  // card. A group of 5 gets the long label "AD card 1", groups of 1 to 3 the short one. Selva has
  // fixed groups of 2 and 16, even with three inputs. The plain flag is set in the two cases that
  // have a Mic-Inst group.
  const Case cases[] = {
      {L"Mesko", {0, 1, 64, 65, 66}, tCardKind::CardNone, {{2, "AD 1"}, {3, "AD 2"}}, false},
      {L"Pirel",
       {0, 1, 128, 129, 130},
       tCardKind::AnalogBaseBoard,
       {{2, "AD\r\nMic-Inst"}, {3, "AD 2"}},
       true},
      {L"Pirel", {0, 1, 2, 3, 4, 128}, tCardKind::CardNone, {{5, "AD card 1"}, {1, "AD 2"}}, false},
      {L"Mesko", {600, 0, 1}, tCardKind::CardNone, {{2, "AD 1"}}, false},  // off-card channels are skipped
      {L"Selva", {0, 1, 2}, tCardKind::CardNone, {{2, "AD\r\nMic-Inst"}, {16, "AD\nLine"}}, true},
  };
  for (const Case& c : cases) {
    Router unit(c.model, 4, 4);
    for (u32 k : c.keys) unit.Input(k, 0);
    if (c.slot7 != tCardKind::CardNone) unit.Card7(c.slot7);
    PaneFixture f(unit);
    ASSERT_TRUE(f.pane->Setup(f.editor.unit));
    bool plain = false;
    EXPECT_EQ(f.pane->InputGroups(0, &plain), c.expected) << c.keys.size();
    EXPECT_EQ(plain, c.plain);
  }
}

TEST(MatrixPane, DaGroupsFollowTheSlot7Card) {
  struct Case {
    const wchar_t* model;
    unsigned outputs;
    tCardKind slot7;
    std::vector<int> sizes;
    std::vector<std::string> labels;
  };
  // On a wide unit the slot 7 card claims the first outputs in fours, and the rest is split into
  // full eights. With the analog board 24 outputs become 4 + 4 + 8 + 8. With 6 outputs the monitor
  // group takes 4 and the remaining 2 form no group, just as 6 outputs without a card give none. A
  // card group may be short, as the headphone group of 3 shows. Selva splits 22 outputs into 2 +
  // 16 + 4.
  const Case cases[] = {
      {L"Pirel", 24, tCardKind::CardNone, {8, 8, 8}, {"DA card 1", "DA card 1", "DA card 1"}},
      {L"Pirel",
       24,
       tCardKind::AnalogBaseBoard,
       {4, 4, 8, 8},
       {"DA\nMonitor", "DA\nHeadphone", "DA card 1", "DA card 1"}},
      {L"Pirel", 20, tCardKind::AesHpBaseBoard, {4, 8, 8}, {"DA\nHeadphone", "DA card 1", "DA card 1"}},
      {L"Pirel", 3, tCardKind::AesHpBaseBoard, {3}, {"DA\nHeadphone"}},
      {L"Pirel", 6, tCardKind::AnalogBaseBoard, {4}, {"DA\nMonitor"}},
      {L"Pirel", 6, tCardKind::CardNone, {}, {}},
      {L"Mesko",
       24,
       tCardKind::AnalogBaseBoard,
       {8, 8, 8},
       {"DA card 1", "DA card 1", "DA card 1"}},  // narrow: no slot-7 card
      {L"Mesko", 16, tCardKind::CardNone, {8, 8}, {"DA card 1", "DA card 1"}},
      {L"Selva", 22, tCardKind::CardNone, {2, 16, 4}, {"DA\nMonitor", "DA\nLine", "DA\nHeadphone"}},
  };
  for (const Case& c : cases) {
    Router unit(c.model, 4, 4);
    for (u32 k = 0; k < c.outputs; ++k) unit.Output(k, 1);
    if (c.slot7 != tCardKind::CardNone) unit.Card7(c.slot7);
    PaneFixture f(unit);
    ASSERT_TRUE(f.pane->Setup(f.editor.unit));
    std::vector<int> sizes;
    std::vector<std::string> labels;
    for (const SMatGroup& g : f.pane->OutputGroups(1)) {
      sizes.push_back(g.size);
      labels.push_back(g.label);
    }
    EXPECT_EQ(sizes, c.sizes) << c.outputs;
    EXPECT_EQ(labels, c.labels) << c.outputs;
  }
}

TEST(MatrixPane, SdiGroupsTakeTheirInterfaceLabels) {
  Router unit(L"Mesko", 4, 4);
  for (u32 k = 64; k < 128; ++k) unit.Input(k, 2);  // codes 65..128: card 2
  // The 64 inputs form four groups of 16, and neighbouring groups read neighbouring label keys:
  // group 2 reads key 60 and group 3 key 61.
  unit.SetLabel(CMatDet::kIfaceLabel, 61, L"Cam 4");
  unit.SetLabel(CMatDet::kIfaceLabel, 60, L"");
  PaneFixture f(unit);
  ASSERT_TRUE(f.pane->Setup(f.editor.unit));
  const std::vector<SMatGroup> groups = f.pane->InputGroups(2);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[3], (SMatGroup{16, "SDI card 2 - 2\nCam 4"}));
  EXPECT_EQ(groups[2], (SMatGroup{16, "SDI card 2 - 1"})) << "an empty interface label adds no line";
}

TEST(MatrixPane, LabelsAreCutAt255Characters) {
  EXPECT_EQ(CutLabel(std::string(300, 'a')).size(), 255u);
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "\xC3\xA9";  // two bytes each
  // The limit counts characters and not bytes: 255 characters of two bytes are 510 bytes, so the
  // cut does not split a UTF-8 sequence.
  EXPECT_EQ(CutLabel(wide).size(), 510u);
  EXPECT_EQ(CutLabel("short"), "short");
}

TEST(MatrixPane, MembersLieAroundTheGrid) {
  Router unit(L"Mesko", 4, 4);
  for (u32 k = 0; k < 8; ++k) unit.Output(k, 1);
  for (u32 k = 0; k < 6; ++k) unit.Input(k, 0);
  PaneFixture f(unit);
  ASSERT_TRUE(f.pane->Setup(f.editor.unit));
  f.pane->ShowBlock(true, 1, 0);
  // One offset per member, in the order of the pane's entries, so the table must have at least
  // kEntryCount elements. Entries 1 and 4 are the output and input strips and entry 5 is the grid;
  // these three take the mouse.
  const CPoint expected[] = {{168, 0}, {168, 28}, {0, 148}, {28, 148}, {48, 148}, {168, 148}};
  for (unsigned e = 0; e < CMatDet::kEntryCount; ++e) {
    const SGroupMember* m = f.pane->GetMember(e);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(CPoint(m->offsetX, m->offsetY), expected[e]) << e;
    EXPECT_EQ(m->mouse, e == 1 || e == 4 || e == 5) << e;
  }
  // The marks are as long as the grid beside them: 6 inputs of 20 give a height of 120, and 8
  // outputs of 20 a width of 160.
  EXPECT_EQ(f.pane->GetInputGroupMarks()->getViewSize(), CRect(0, 148, 28, 148 + 120));
  EXPECT_EQ(f.pane->GetOutputGroupMarks()->getViewSize(), CRect(168, 0, 168 + 160, 28));
  CRect size;
  f.pane->GetSize(size);
  EXPECT_EQ(size, CRect(0, 0, 168 + 160, 148 + 120));
}

TEST(MatrixPane, Screen) {
  Router unit(L"Pirel", 30, 30);
  unit.Card7(tCardKind::AnalogBaseBoard);
  // Every fifth output stays unrouted and the others step through the inputs in threes: k = 4 gets
  // source 0, k = 6 gets 1 + 18 = 19.
  for (u32 k = 0; k < 24; ++k) unit.Output(k, 1, k % 5 == 4 ? 0 : 1 + (k * 3) % 48);
  for (u32 k = 0; k < 48; ++k) unit.Input(k, 0);
  for (u32 k = 128; k < 160; ++k) unit.Input(k, 0);
  PaneFixture f(unit);
  ASSERT_TRUE(f.pane->Setup(f.editor.unit));
  f.pane->SetOrigin(CPoint(10, 10));
  f.pane->ShowBlock(true, 1, 0);
  f.host->renderAll();
  f.host->mouseMoved(CPoint(10 + 168 + 5 * 20 + 10, 10 + 148 + 7 * 20 + 10));
  WriteScreen(*f.host, "matrix-detail-groups");
}

TEST(MatrixPane, RatesShowTheFirstWordOrNotApplicable) {
  Router unit(L"Mesko", 4, 8);
  for (u32 k = 0; k < 2; ++k) unit.Input(700 + k, 4);  // ADAT 1: "Input Sample Rate" key 0
  for (u32 k = 64; k < 72; ++k) unit.Input(k, 2);      // SDI on card index 1: two groups of 4
  unit.Output(0, 1);
  // The value is an index into the three options, so 1 stands for "48 kHz". The row number is
  // looked up again through the index, because the number Add returned was used up in taking the
  // reference.
  auto rate = [&](u32 id, u32 key, float value) {
    CRoutingUnit::SRow& r = unit.rows[unit.Add(id, key, value)];
    r.max = 2;
    r.options = {L"44.1 kHz", L"48 kHz", L"96 kHz"};
    return unit.index[{id, key}];
  };
  const u32 adat = rate(CMatDet::kInputRate, 0, 1);
  rate(0x30039, 8, 2);
  const u32 sdi2 = rate(0x30039, 9, 0);
  PaneFixture f(unit);
  ASSERT_TRUE(f.pane->Setup(f.editor.unit));
  f.pane->ShowBlock(true, 1, 4);
  CMatChanGr* rates = f.pane->GetRateMarks();
  ASSERT_EQ(rates->GetCount(), 1u);
  EXPECT_EQ(rates->GetGroupLabel(0), "48");
  // Changing the row does not change the label by itself. RefreshRates has to be called for the
  // shown pair before the text follows.
  unit.rows[adat].check = 3;
  f.pane->RefreshRates(4, 1, false, 0);
  EXPECT_EQ(rates->GetGroupLabel(0), "N/A");

  f.pane->ShowBlock(true, 1, 2);
  ASSERT_EQ(rates->GetCount(), 2u);
  EXPECT_EQ(rates->GetGroupLabel(0), "96");
  EXPECT_EQ(rates->GetGroupLabel(1), "44.1");
  EXPECT_EQ(rates->GetGroupSize(1), 4);
  // One changed rate row relabels only its group; an out-of-range value keeps the old text.
  unit.Report(sdi2, 1);
  f.pane->RefreshRates(2, 1, true, sdi2);
  EXPECT_EQ(rates->GetGroupLabel(1), "48");
  // The three options end at index 2, so 7 has no text to show.
  unit.Report(sdi2, 7);
  f.pane->RefreshRates(2, 1, true, sdi2);
  EXPECT_EQ(rates->GetGroupLabel(1), "48");
}

TEST(MatrixPane, StatusKeysOfSinglePortBlocks) {
  struct Case {
    const wchar_t* model;
    unsigned block;
    int key;
  };
  // The status key depends on the block number and the family: block 43 reads key 4, 5 or 13. The
  // units have only two blocks, so the block count plays no part. A block without a single port
  // status gives -1.
  const Case cases[] = {{L"Selva", 43, 4}, {L"Pirel", 43, 5}, {L"Mesko", 43, 13}, {L"Selva", 6, 2},
                        {L"Pirel", 7, 8},  {L"Mesko", 7, 9},  {L"Pirel", 24, 2},  {L"Mesko", 26, 12},
                        {L"Pirel", 52, 6}, {L"Mesko", 52, 5}, {L"Mesko", 3, -1}};
  for (const Case& c : cases) {
    Router unit(c.model, 2, 2);
    PaneFixture f(unit);
    ASSERT_TRUE(f.pane->Setup(f.editor.unit));
    EXPECT_EQ(f.pane->StatusKey(c.block), c.key) << c.block;
  }
  // A redundant module pair whose second port is active reads the next key.
  Router unit(L"Mesko", 2, 2);
  unit.Add(CMatDet::kRedundancy, 0, 1);
  unit.Add(CMatDet::kInputActive, 1, 1);
  PaneFixture f(unit);
  ASSERT_TRUE(f.pane->Setup(f.editor.unit));
  EXPECT_EQ(f.pane->StatusKey(25), 12);
}

TEST(MatrixPane, InputStatusEntriesPerBlock) {
  // AES/EBU: one entry per channel. A narrow-card unit reads "Input Status" key e / 2 for the
  // first 16 entries, then the AES status of the channel's pair on its card.
  {
    Router unit(L"Mesko", 2, 4);
    // Together the three groups of inputs make 4 + 14 + 2 = 20 entries. Entries 0 and 1 read key
    // 0, entries 2 and 3 key 1, and entry 4 would read key 2, which has no row.
    for (u32 k = 0; k < 4; ++k) unit.Input(64 + k, 3);  // entries 0..3 on card index 1
    for (u32 k = 0; k < 14; ++k) unit.Input(100 + k, 3);
    unit.Input(130, 3);  // entry 18: code 131, card index 2, pair (18 / 2) mod 8 = 1
    unit.Input(131, 3);
    unit.Add(0x800e0, 0, 2);
    unit.Add(0x800e0, 1, 3);
    unit.Add(0x80102, 1 + 8 * 2, 1);
    PaneFixture f(unit);
    ASSERT_TRUE(f.pane->Setup(f.editor.unit));
    int count = 0;
    const std::vector<int> s = f.pane->InputStatus(3, &count);
    ASSERT_EQ(s.size(), 20u);
    EXPECT_EQ(s[0], 2);
    EXPECT_EQ(s[1], 2);
    EXPECT_EQ(s[2], 3);
    EXPECT_EQ(s[3], 3);
    EXPECT_EQ(s[4], 3) << "an unreadable row keeps the previous value";
    EXPECT_EQ(s[18], 1);
    // A block without a port channel count sets the count to -1, also over the 0 it held before.
    EXPECT_EQ(count, -1);
  }
  // A wide-card unit reads every AES entry from its pair on its card: ((e / 2) mod 8) + 8 x index.
  {
    Router unit(L"Pirel", 2, 4);
    for (u32 k = 128; k < 132; ++k) unit.Input(k, 3);  // codes 129..132, card index 1
    unit.Add(0x80102, 8 + 0, 0);
    unit.Add(0x80102, 8 + 1, 2);
    // This row would be read on a narrow-card unit. Here its 3 must not appear in the result.
    unit.Add(0x800e0, 0, 3);
    PaneFixture f(unit);
    ASSERT_TRUE(f.pane->Setup(f.editor.unit));
    EXPECT_EQ(f.pane->InputStatus(3, nullptr), (std::vector<int>{0, 0, 2, 2}));
  }
  // SDI: 1 when the channel's status switch is off.
  {
    Router unit(L"Mesko", 2, 4);
    for (u32 k = 64; k < 67; ++k) unit.Input(k, 2);  // codes 65..67, card index 1
    // The switch keys step by 32 per card index and by one per channel, so card index 1 starts at
    // key 32.
    unit.Add(0x30038, 32 + 0, 1);
    unit.Add(0x30038, 32 + 1, 0);
    unit.Add(0x30038, 32 + 2, 1);
    PaneFixture f(unit);
    ASSERT_TRUE(f.pane->Setup(f.editor.unit));
    EXPECT_EQ(f.pane->InputStatus(2, nullptr), (std::vector<int>{0, 1, 0}));
  }
}

TEST(MatrixPane, PortStatusAndChannelCountOfMadiAndDanteBlocks) {
  struct Case {
    unsigned block;
    bool redundant;  // the pair's redundancy on and its second port active
    int status, count;
  };
  // Madi port statuses 10 + key, channel counts 40 + key; Dante counts 20 + key.
  const Case cases[] = {
      {24, false, 2, 40},  // coax: status key 10, count key 0
      {25, false, 1, 41},  // module 1: key 11, count key 1
      {25, true, 2, 42},   // second module active: key 12, count key 2
      {27, false, 0, 43},  // port 0: Madi key 0, count key 3
      {27, true, 1, 44},   // its pair's second port active: key 1, count key 4
      {28, true, 1, 44},   // the second block shows its own port
      {44, false, 3, 21},  // Dante card 1: "Input Status" key 14, RX channels key 1
  };
  for (const Case& c : cases) {
    Router unit(L"Mesko", 2, 58);
    // Four inputs still give a single status, because the block has one port for all of its
    // channels.
    for (u32 k = 0; k < 4; ++k) unit.Input(1100 + k, c.block);
    unit.Add(0x800e0, 10, 2);
    unit.Add(0x800e0, 11, 1);
    unit.Add(0x800e0, 12, 2);
    unit.Add(0x800e0, 14, 3);
    for (u32 k = 0; k < 4; ++k) unit.Add(0x80073, k, float(k));
    for (u32 k = 0; k < 19; ++k) unit.Add(0x8006a, k, float(40 + k));
    unit.Add(0x80118, 1, 21);
    // Pair p has its redundancy switch at key p and the active flags of its two ports at keys 2p
    // and 2p + 1. Setting keys 1 and 3 therefore makes the second port active in pairs 0 and 1.
    if (c.redundant) {
      unit.Add(CMatDet::kRedundancy, 0, 1);
      unit.Add(CMatDet::kInputActive, 1, 1);
      unit.Add(CMatDet::kRedundancy, 1, 1);
      unit.Add(CMatDet::kInputActive, 3, 1);
    }
    PaneFixture f(unit);
    ASSERT_TRUE(f.pane->Setup(f.editor.unit));
    int count = -1;
    EXPECT_EQ(f.pane->InputStatus(c.block, &count), std::vector<int>{c.status}) << c.block << c.redundant;
    EXPECT_EQ(count, c.count) << c.block << c.redundant;
  }
}

TEST(MatrixPane, StripsShowThePairAndFollowTheGrid) {
  Router unit(L"Mesko", 4, 30);
  // The first four outputs take codes 1101 to 1104, which are inputs of block 24, and the others
  // have no source. That is why entry 0 counts as used here and entry 5 as unused.
  for (u32 k = 0; k < 40; ++k) unit.Output(600 + k, 1, k < 4 ? 1101 + k : 0);
  for (u32 k = 0; k < 64; ++k) unit.Input(1100 + k, 24);
  unit.Add(0x800e0, 10, 0);
  unit.Add(0x8006a, 0, 56);
  PaneFixture f(unit);
  f.editor.setting = 32;
  ASSERT_TRUE(f.pane->Setup(f.editor.unit));
  f.pane->ShowBlock(true, 1, 24);
  CMatChanBlck* in = f.pane->GetInputStrip();
  CMatChanBlck* out = f.pane->GetOutputStrip();
  ASSERT_EQ(in->GetShownCount(), 32u);
  ASSERT_EQ(out->GetShownCount(), 32u);
  EXPECT_EQ(in->GetOrigin(), CPoint(48, 148));
  EXPECT_EQ(out->GetOrigin(), CPoint(168, 28));
  EXPECT_EQ(in->GetChannelCount(), 56);
  EXPECT_EQ(out->GetEntry(0)->GetUsage(), kMatUsedHere);
  EXPECT_EQ(out->GetEntry(5)->GetUsage(), kMatUnused);
  // Scrolling the grid moves the strips in whole entries.
  f.pane->ScrollTo(CPoint(45, 30 * 20 + 5));
  EXPECT_EQ(out->GetFirst(), 2u);
  EXPECT_EQ(in->GetFirst(), 30u);
  EXPECT_EQ(in->GetEntry(25)->GetState(), kMatConnected);
  EXPECT_EQ(in->GetEntry(26)->GetState(), kMatInputLoss) << "position 56 is beyond the port's 56 channels";
  // Closing empties both strips.
  f.pane->ShowBlock(false, 0, 0);
  EXPECT_EQ(in->GetEntryCount(), 0u);
  EXPECT_EQ(out->GetEntryCount(), 0u);
}
