// The matrix overview and its block headers against a routing unit double, by clicks in the
// off-screen host.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "MatTestSupport.h"
#include "gui/matrix/MatGen.h"
#include "gui/toolkit/KvBitmaps.h"

using namespace guitest;
using namespace mattest;

namespace {

// A routing unit with nOut output and nIn input blocks ("In r" / "Out c"); blocks listed in
// `hidden` are not available.
struct OverviewUnit : CRoutingUnit {
  // Outputs and inputs get different block names, so a header that reads the wrong list shows up
  // in its text. As in the block list rows elsewhere, max is the highest index and not the count.
  OverviewUnit(const std::wstring& model, unsigned nOut, unsigned nIn) {
    Add(CMatDet::kModelText, 0, 0, model);
    outList = Add(CMatDet::kOutputBlocks, 0);
    rows[outList].max = float(nOut) - 1;
    for (unsigned b = 0; b < nOut; ++b) rows[outList].options.push_back(L"Out " + std::to_wstring(b));
    inList = Add(CMatDet::kInputBlocks, 0);
    rows[inList].max = float(nIn) - 1;
    for (unsigned b = 0; b < nIn; ++b) rows[inList].options.push_back(L"In " + std::to_wstring(b));
    // Availability is asked per value: a block is offered when its list row accepts the block's
    // index. The callback reads the sets at the time of the call, so a test can change them after
    // Build. It also captures this, so the unit must stay where it was constructed.
    accepts = [this](u32 row, float v) {
      if (row == inList) return !hiddenIn.count(unsigned(v));
      if (row == outList) return !hiddenOut.count(unsigned(v));
      return true;
    };
  }
  u32 Output(u32 key, unsigned b, unsigned source = 0) {
    Add(CMatDet::kOutputBlockOf, key, float(b));
    return Add(CMatrix::kCrossPoint, key, float(source));
  }
  void Input(u32 key, unsigned b) { Add(CMatDet::kInputBlockOf, key, float(b)); }
  // A row that does not exist yet is added, so a test can report a parameter the unit did not have
  // when the overview was built.
  u32 Row(u32 id, u32 key) {
    u32 row = 0;
    if (FindParam(id, key, &row) != 0) row = Add(id, key);
    return row;
  }
  // The unit reports a value: the row changes and the overview hears of it.
  void Tell(CMatGen* gen, u32 id, u32 key, float value, int event = 0) {
    // The row is changed before the overview is told, so a handler that reads the unit again finds
    // the new value and not the old one.
    const u32 row = Row(id, key);
    Report(row, value);
    gen->OnParChanged(FakeUnitObject(), false, event, row, value, nullptr);
  }
  u32 outList, inList;
  std::set<unsigned> hiddenOut, hiddenIn;
};

struct OverviewFixture : SkinFixture {
  // The overview starts as an empty rectangle at (10, 10), and its size comes from Arrange. The
  // members are ordered so that the overview is released before the host whose address it holds.
  explicit OverviewFixture(OverviewUnit& unit) : SkinFixture(1, 1600, 1100), unit(unit) {
    editor.params = &unit;
    editor.skin = &skin;
    editor.unit = FakeUnitObject();
    gen = owned(new CMatGen(CRect(10, 10, 10, 10), frame, &editor, nullptr));
  }
  // The three steps belong together: the positions the tests compare and click on are valid only
  // once Arrange has run on the visible overview.
  bool Build() {
    if (!gen->Build(editor.unit)) return false;
    gen->SetVisible(true);
    gen->Arrange();
    return true;
  }
  CPoint At(CView* view) { return view->getViewSize().getCenter(); }
  OverviewUnit& unit;
  CHost editor;
  SharedPointer<CMatGen> gen;
};

}  // namespace

// --- headers -------------------------------------------------------------------------------------

TEST(MatrixHeaders, StatusAggregationWordsAndBitmaps) {
  struct Case {
    std::vector<unsigned> codes;
    std::vector<unsigned> routed;  // list positions of the block's inputs that feed an output
    const char* text;
    int bitmap;  // 0 none, 1 red, 2 yellow, 3 green
  };
  // The word comes from all of the block's inputs. In the first case the 2 wins over the 3 and
  // gives sync loss; in the second the 1 gives input loss although only the other input is routed.
  // Routing decides between "In use" and "Not used", and an unused block shows no bitmap at all.
  const Case cases[] = {
      {{0, 3, 0, 2}, {1, 3}, "Sync loss - In use", 2},
      {{1, 3}, {1}, "Input loss - In use", 1},
      {{1, 3}, {}, "Input loss - Not used", 0},
      {{0, 0}, {0}, "Input locked - In use", 3},
  };
  for (const Case& c : cases) {
    OverviewUnit unit(L"Mesko", 2, 2);
    for (u32 k = 0; k < c.codes.size(); ++k) unit.Input(600 + k, 0);
    // List position p has key 600 + p and so code 601 + p, which is what an output stores as its
    // source.
    for (u32 i = 0; i < c.routed.size(); ++i) unit.Output(700 + i, 1, 601 + c.routed[i]);
    OverviewFixture f(unit);
    ASSERT_TRUE(f.Build());
    CMatHorText* head = f.gen->GetRowHeader(0);
    unsigned n = 0, *codes = nullptr;
    // The output block ~0u matches no block, so only the input list of block 0 is returned.
    f.gen->GetBlockLists(~0u, 0, nullptr, nullptr, &n, &codes, nullptr);
    ASSERT_TRUE(head->Initialize(f.editor.unit, unit.inList, 0, n, codes, n));
    // The statuses are put into the header by hand, so the result depends on how the header
    // combines them and not on any status rows of the unit.
    for (unsigned e = 0; e < n; ++e) head->SetStatus(e, c.codes[e], false, 0);
    head->InvalidateUse();
    f.host->renderAll();
    EXPECT_EQ(head->getTooltipText(), c.text) << c.text;
    EXPECT_EQ(head->getTooltipTitle(), "In 0");
    CBitmap* expected[] = {nullptr, f.skin.BmpTriRed, f.skin.BmpTriYellow, f.skin.BmpSqGreen};
    EXPECT_EQ(head->GetShownBitmap(), expected[c.bitmap]) << c.text;
  }
}

TEST(MatrixHeaders, ConnectionLineAndSecondStatus) {
  OverviewUnit unit(L"Mesko", 2, 2);
  unit.Input(600, 0);
  unit.Output(700, 1, 601);
  const u32 link = unit.Add(CMatGen::kLinkName, 0, 0, L"Stage box");
  const u32 port = unit.Add(CMatGen::kLinkIfLabel, 0, 0, L"B");
  OverviewFixture f(unit);
  ASSERT_TRUE(f.Build());
  CMatHorText* head = f.gen->GetRowHeader(0);
  // The header is given the rows of the two texts, not the texts. The name becomes the "Connected
  // to" line and the port label follows it in brackets.
  head->SetTexts(unit.inList, 0, 0, link, port);
  head->SetStatus(0, 0, false, 0);
  f.host->renderAll();
  EXPECT_EQ(head->getTooltipText(), "Input locked - In use\nConnected to: Stage box (B)");
  // A second status replaces the word, not the first bitmap; input loss has no connection line.
  head->SetStatus(0, 0, true, 1);
  f.host->renderAll();
  EXPECT_EQ(head->getTooltipText(), "Input loss - In use");
  EXPECT_EQ(head->GetShownBitmap(), f.skin.BmpSqGreen);
}

TEST(MatrixHeaders, RightClickIsHandledAndSelectsNothing) {
  OverviewUnit unit(L"Mesko", 2, 2);
  unit.Input(600, 0);
  unit.Output(700, 0);
  OverviewFixture f(unit);
  ASSERT_TRUE(f.Build());
  CPoint where = f.At(f.gen->GetRowHeader(0));
  EXPECT_EQ(f.gen->GetRowHeader(0)->onMouseDown(where, kRButton), kMouseEventHandled);
  where = f.At(f.gen->GetColumnHeader(1));
  EXPECT_EQ(f.gen->GetColumnHeader(1)->onMouseDown(where, kRButton), kMouseEventHandled);
  // With nothing selected the selection equals the block count, which is one past the last index:
  // 2 for two blocks.
  EXPECT_EQ(f.gen->GetSelectedInput(), 2u);
  EXPECT_EQ(f.gen->GetSelectedOutput(), 2u);
  EXPECT_FALSE(f.gen->GetDetail()->IsShown());
}

// --- overview ------------------------------------------------------------------------------------

TEST(MatrixOverview, UnavailableBlocksHideAndTakeNoSpace) {
  OverviewUnit unit(L"Mesko", 4, 5);
  // Two of five inputs and one of four outputs are hidden, which leaves a grid of 3 x 3 cells of
  // 28 beside headers of 120. Each side is therefore 120 + 84 = 204.
  unit.hiddenIn = {1, 3};
  unit.hiddenOut = {0};
  OverviewFixture f(unit);
  ASSERT_TRUE(f.Build());
  EXPECT_EQ(f.gen->GetFirstAvailableInput(), 0);
  EXPECT_EQ(f.gen->GetFirstAvailableOutput(), 1);
  EXPECT_FALSE(f.frame->isChild(f.gen->GetRowHeader(1)));
  EXPECT_FALSE(f.frame->isChild(f.gen->GetColumnHeader(0)));
  // GetElement takes the input block first and the output block second. The first of these cells
  // lacks its output and the second its input, so hiding either side is enough.
  EXPECT_FALSE(f.frame->isChild(f.gen->GetElement(2, 0)));
  EXPECT_FALSE(f.frame->isChild(f.gen->GetElement(3, 2)));
  EXPECT_TRUE(f.frame->isChild(f.gen->GetElement(2, 2)));
  CRect size;
  f.gen->GetSize(size);
  EXPECT_EQ(size, CRect(10, 10, 10 + 120 + 3 * 28, 10 + 120 + 3 * 28));
  // The shown ones line up: input 2 is the second row, output 1 the first column.
  EXPECT_EQ(f.gen->GetRowHeader(2)->getViewSize(), CRect(10, 10 + 120 + 28, 130, 10 + 120 + 56));
  EXPECT_EQ(f.gen->GetColumnHeader(1)->getViewSize(), CRect(130, 10, 158, 130));
  EXPECT_EQ(f.gen->GetElement(2, 1)->getViewSize(), CRect(130, 158, 158, 186));
}

TEST(MatrixOverview, ClicksSelectAndDeselectPairs) {
  OverviewUnit unit(L"Mesko", 3, 3);
  // Hiding input 0 makes input 1 the first available one, so a click that simply took index 0
  // would fail the test.
  unit.hiddenIn = {0};
  for (u32 k = 0; k < 4; ++k) unit.Output(600 + k, 2);
  for (u32 k = 0; k < 4; ++k) unit.Input(700 + k, 2);
  OverviewFixture f(unit);
  ASSERT_TRUE(f.Build());
  f.host->renderAll();
  // A column header with nothing selected takes the first available input block.
  f.host->click(f.At(f.gen->GetColumnHeader(2)));
  EXPECT_EQ(f.gen->GetSelectedOutput(), 2u);
  EXPECT_EQ(f.gen->GetSelectedInput(), 1u);
  EXPECT_TRUE(f.gen->GetElement(1, 2)->GetHighlight());
  EXPECT_TRUE(f.gen->GetRowHeader(1)->GetHighlight());
  EXPECT_TRUE(f.gen->GetColumnHeader(2)->GetHighlight());
  EXPECT_TRUE(f.gen->GetDetail()->IsShown());
  // Another element moves the selection; clicking it again deselects.
  f.host->click(f.At(f.gen->GetElement(2, 2)));
  EXPECT_EQ(f.gen->GetSelectedInput(), 2u);
  EXPECT_FALSE(f.gen->GetElement(1, 2)->GetHighlight());
  EXPECT_FALSE(f.gen->GetRowHeader(1)->GetHighlight());
  CRect size;
  f.gen->GetSize(size);
  // Without the pane the width is 120 + 3 * 28 = 204, so a larger width means the pane's space was
  // added.
  EXPECT_GT(size.getWidth(), 120 + 3 * 28) << "the detail pane lies right of the grid";
  f.host->click(f.At(f.gen->GetElement(2, 2)));
  EXPECT_EQ(f.gen->GetSelectedInput(), 3u);
  EXPECT_EQ(f.gen->GetSelectedOutput(), 3u);
  EXPECT_FALSE(f.gen->GetDetail()->IsShown());
  EXPECT_FALSE(f.gen->GetRowHeader(2)->GetHighlight());
  // A row header, then the corner.
  f.host->click(f.At(f.gen->GetRowHeader(2)));
  // A row header completes the pair in the same way as a column header did: no output was
  // selected, so the first available one, 0, is taken.
  EXPECT_EQ(f.gen->GetSelectedOutput(), 0u);
  EXPECT_EQ(f.gen->GetSelectedInput(), 2u);
  f.host->click(f.At(f.gen->GetCorner()));
  EXPECT_EQ(f.gen->GetSelectedInput(), 3u);
  EXPECT_FALSE(f.gen->GetElement(2, 0)->GetHighlight());
  // A block-list change drops the selection.
  f.host->click(f.At(f.gen->GetElement(2, 2)));
  ASSERT_EQ(f.gen->GetSelectedInput(), 2u);
  // The set has to change before the report, because the overview asks the unit again which blocks
  // it accepts while it handles the report.
  unit.hiddenOut = {1};
  f.unit.Tell(f.gen, CMatDet::kOutputBlocks, 0, 2);
  EXPECT_EQ(f.gen->GetSelectedInput(), 3u);
  EXPECT_FALSE(f.gen->GetDetail()->IsShown());
  EXPECT_FALSE(f.frame->isChild(f.gen->GetColumnHeader(1)));
}

// Cells exist for the pairs of blocks shown: an input block that becomes available gets its cells
// on the frame, in their place in the grid, taking clicks.
TEST(MatrixOverview, CellsOfABlockThatBecomesAvailableAppearInTheGrid) {
  // Input 1 starts hidden between two visible blocks, so showing it must also move the cells of
  // input 2, and not just add a row at the end.
  OverviewUnit unit(L"Mesko", 2, 3);
  unit.hiddenIn = {1};
  OverviewFixture f(unit);
  ASSERT_TRUE(f.Build());
  EXPECT_EQ(f.gen->GetElement(1, 0), nullptr);
  EXPECT_EQ(f.gen->GetElement(1, 1), nullptr);
  ASSERT_NE(f.gen->GetElement(2, 1), nullptr);
  EXPECT_EQ(f.gen->GetElement(2, 1)->getViewSize(), CRect(10 + 120 + 28, 10 + 120 + 28, 10 + 120 + 56, 10 + 120 + 56));
  unit.hiddenIn = {};
  f.unit.Tell(f.gen, CMatDet::kInputBlocks, 0, 3);
  for (unsigned r = 0; r < 3; ++r)
    for (unsigned c = 0; c < 2; ++c) {
      ASSERT_NE(f.gen->GetElement(r, c), nullptr) << r << "," << c;
      EXPECT_TRUE(f.frame->isChild(f.gen->GetElement(r, c))) << r << "," << c;
    }
  // Input 1 takes the second row, where input 2 was, and input 2 moves one cell of 28 down.
  EXPECT_EQ(f.gen->GetElement(1, 1)->getViewSize(), CRect(10 + 120 + 28, 10 + 120 + 28, 10 + 120 + 56, 10 + 120 + 56));
  EXPECT_EQ(f.gen->GetElement(2, 1)->getViewSize(), CRect(10 + 120 + 28, 10 + 120 + 56, 10 + 120 + 56, 10 + 120 + 84));
  f.host->renderAll();
  f.host->click(f.At(f.gen->GetElement(1, 1)));
  EXPECT_EQ(f.gen->GetSelectedInput(), 1u);
  EXPECT_EQ(f.gen->GetSelectedOutput(), 1u);
  EXPECT_TRUE(f.gen->GetElement(1, 1)->GetHighlight());
}

TEST(MatrixOverview, CrossPointMovedToAnotherBlockRecountsBothHeaders) {
  OverviewUnit unit(L"Mesko", 2, 2);
  // Source 701 is input 700 in block 0. The later value 801 is input 800 in block 1, so the output
  // stays in its block while its source changes sides.
  const u32 out = unit.Output(600, 1, 701);
  unit.Output(601, 1);
  unit.Input(700, 0);
  unit.Input(800, 1);
  OverviewFixture f(unit);
  ASSERT_TRUE(f.Build());
  f.host->renderAll();
  EXPECT_EQ(f.gen->GetRowHeader(0)->getTooltipText(), "Input locked - In use");
  EXPECT_EQ(f.gen->GetRowHeader(1)->getTooltipText(), "Input locked - Not used");
  f.host->click(f.At(f.gen->GetElement(1, 1)));
  // Drawing clears the dirty flags, so the flags checked below come from the report alone.
  f.host->renderAll();
  f.unit.Tell(f.gen, CMatrix::kCrossPoint, 600, 801);
  EXPECT_TRUE(f.gen->GetElement(0, 1)->isDirty());
  EXPECT_TRUE(f.gen->GetElement(1, 1)->isDirty());
  // Both inputs meet output block 1, so the cells in the column of output block 0 have nothing to
  // redraw.
  EXPECT_FALSE(f.gen->GetElement(0, 0)->isDirty());
  // Output 600 and input 800 are each the first channel of their block, which puts the mark at
  // column 0, row 0 of the open pair.
  EXPECT_TRUE(f.gen->GetDetail()->GetScroll()->GetGrid()->IsMarked({0, 0}));
  EXPECT_EQ(f.gen->GetDetail()->GetOutputStrip()->GetEntry(0)->GetUsage(), kMatUsedHere);
  f.host->renderAll();
  EXPECT_EQ(f.gen->GetRowHeader(0)->getTooltipText(), "Input locked - Not used");
  EXPECT_EQ(f.gen->GetRowHeader(1)->getTooltipText(), "Input locked - In use");
  (void)out;
}

// Channels that change blocks: the headers count what their blocks hold now, also where a block
// grew beyond the list it had (the list moves).
TEST(MatrixOverview, InputMovedToAnotherBlockRecountsBothHeaders) {
  OverviewUnit unit(L"Mesko", 2, 2);
  unit.Output(600, 1, 701);
  unit.Input(700, 0);
  unit.Input(800, 1);
  OverviewFixture f(unit);
  ASSERT_TRUE(f.Build());
  f.host->renderAll();
  EXPECT_EQ(f.gen->GetRowHeader(0)->getTooltipText(), "Input locked - In use");
  EXPECT_EQ(f.gen->GetRowHeader(1)->getTooltipText(), "Input locked - Not used");
  // Input 700 (routed to output 600) joins block 1, and more inputs than block 1 held follow.
  f.unit.Tell(f.gen, CMatDet::kInputBlockOf, 700, 1, 1);
  // These rows do not exist yet and are added by the reports. Block 1 grows from one input to 41:
  // 800, the moved 700 and the 39 new ones. A header that kept counting over its former list would
  // miss the routed input.
  for (u32 k = 801; k < 840; ++k) f.unit.Tell(f.gen, CMatDet::kInputBlockOf, k, 1, 1);
  f.host->renderAll();
  EXPECT_EQ(f.gen->GetRowHeader(0)->getTooltipText(), "Input locked - Not used");
  EXPECT_EQ(f.gen->GetRowHeader(1)->getTooltipText(), "Input locked - In use");
  // And back: block 1 shrinks, block 0 takes it again.
  f.unit.Tell(f.gen, CMatDet::kInputBlockOf, 700, 0, 2);
  f.host->renderAll();
  EXPECT_EQ(f.gen->GetRowHeader(0)->getTooltipText(), "Input locked - In use");
  EXPECT_EQ(f.gen->GetRowHeader(1)->getTooltipText(), "Input locked - Not used");
}

TEST(MatrixOverview, MiniatureCellsAreSharedBeyondEightChannels) {
  OverviewUnit unit(L"Mesko", 2, 2);
  // 16 outputs, output i routed from input i of a 16-input block: two per cell on the diagonal.
  for (u32 k = 0; k < 16; ++k) unit.Output(600 + k, 1, 701 + k);
  for (u32 k = 0; k < 16; ++k) unit.Input(700 + k, 0);
  // A 4 x 4 pair: one cell each.
  for (u32 k = 0; k < 4; ++k) unit.Output(900 + k, 0, 1001 + (3 - k));
  for (u32 k = 0; k < 4; ++k) unit.Input(1000 + k, 1);
  OverviewFixture f(unit);
  ASSERT_TRUE(f.Build());
  using Cells = std::vector<std::pair<unsigned, unsigned>>;
  Cells big;
  // The list has an entry per connection and not per cell: channels 0 and 1 both give (0, 0), so
  // each of the eight cells appears twice.
  for (unsigned i = 0; i < 16; ++i) big.emplace_back(i / 2, i / 2);
  EXPECT_EQ(f.gen->GetElement(0, 1)->MiniatureCells(), big);
  EXPECT_EQ(f.gen->GetElement(1, 0)->MiniatureCells(), (Cells{{0, 3}, {1, 2}, {2, 1}, {3, 0}}));
  EXPECT_TRUE(f.gen->GetElement(1, 1)->MiniatureCells().empty()) << "sources outside the block";
  f.host->renderAll();
  const CRect e = f.gen->GetElement(0, 1)->getViewSize();
  // The miniature has a margin of 2 and cells of 3 pixels: 2 + 8 * 3 + 2 = 28, the size of an
  // element. The + 1 picks the middle of a cell. Cell (3, 3) is on the diagonal and lit, cell (6,
  // 1) is not.
  const CColor on = f.host->pixel(e.left + 2 + 3 * 3 + 1, e.top + 2 + 3 * 3 + 1);
  const CColor off = f.host->pixel(e.left + 2 + 3 * 6 + 1, e.top + 2 + 3 * 1 + 1);
  EXPECT_GT(on.blue, 200);
  EXPECT_LT(on.red, 40);
  EXPECT_FALSE(Near(on, off, 40));
  WriteScreen(*f.host, "matrix-overview-miniatures");
}

TEST(MatrixOverview, BlockLabelsComeFromTheInterfaceRows) {
  struct Case {
    const wchar_t* model;
    unsigned block;
    u32 inKey, outKey;
  };
  // The label key depends on the model and the block. Some blocks use one key for both directions,
  // others have separate ones, such as Mesko's block 24 with 19 for the input side and 20 for the
  // output side.
  const Case cases[] = {{L"Mesko", 24, 19, 20},
                        {L"Pirel", 4, 0, 0},
                        {L"Pirel", 5, 1, 1},
                        {L"Mesko", 9, 3, 3},
                        {L"Mesko", 26, 23, 24}};
  for (const Case& c : cases) {
    OverviewUnit unit(c.model, 30, 30);
    unit.Add(CMatGen::kMainIfLabel, c.inKey, 0, L"Input side");
    // With a shared key there is just one row, so both headers must show the input side's text.
    if (c.outKey != c.inKey) unit.Add(CMatGen::kMainIfLabel, c.outKey, 0, L"Output side");
    OverviewFixture f(unit);
    ASSERT_TRUE(f.Build());
    const std::string out = c.outKey != c.inKey ? "Output side" : "Input side";
    EXPECT_EQ(f.gen->GetRowHeader(c.block)->GetSecondText(), "Input side") << c.block;
    EXPECT_EQ(f.gen->GetColumnHeader(c.block)->GetSecondText(), out) << c.block;
    // A relabel reaches the header the row names.
    const u32 row = unit.Row(CMatGen::kMainIfLabel, c.inKey);
    // The text is changed in the row first, and the report then passes a pointer to that same
    // text.
    unit.rows[row].text = L"Renamed";
    f.gen->OnParChanged(f.editor.unit, false, 0, row, 0, &unit.rows[row].text);
    EXPECT_EQ(f.gen->GetRowHeader(c.block)->GetSecondText(), "Renamed") << c.block;
  }
}

TEST(MatrixOverview, SingleSourceModeSelectsTheDaSource) {
  CRoutingUnit unit;
  // This unit has no model text and no block lists. The overview then works in mode 1 and offers
  // the options of this row as its rows: max 6 gives seven of them, and the value 3 selects the
  // fourth.
  const u32 source = unit.Add(CMatGen::kDaSource, 0, 3);
  unit.rows[source].max = 6;
  unit.rows[source].options = {L"AD", L"AES", L"ADAT", L"MADI 1", L"MADI 2", L"MADI 3", L"Gen"};
  const u32 outputs = unit.Add(CMatGen::kAdOutputs, 0, 0);
  unit.rows[outputs].max = 1;
  unit.rows[outputs].options = {L"Off", L"On"};
  unit.Add(CMatGen::kMadiEnableIns, 0, 0);
  SkinFixture s(1, 600, 600);
  CHost editor;
  editor.params = &unit;
  editor.skin = &s.skin;
  editor.unit = FakeUnitObject();
  SharedPointer<CMatGen> gen = owned(new CMatGen(CRect(), s.frame, &editor, nullptr));
  ASSERT_TRUE(gen->Build(editor.unit));
  gen->SetVisible(true);
  gen->Arrange();
  ASSERT_EQ(gen->GetMode(), 1);
  ASSERT_EQ(gen->GetRowCount(), 7u);
  for (unsigned r = 0; r < 7; ++r) EXPECT_EQ(gen->GetElement(r, 0)->IsOn(), r == 3) << r;
  EXPECT_FALSE(s.frame->isChild(gen->GetElement(0, 1))) << "the second column stays hidden";
  EXPECT_EQ(gen->GetRowHeader(5)->GetName(), "MADI 3");
  s.host->renderAll();
  // The row clicked is the value written: row 5 sends 5 to the source parameter.
  s.host->click(gen->GetElement(5, 0)->getViewSize().getCenter());
  ASSERT_EQ(unit.writes.size(), 1u);
  EXPECT_EQ(unit.writes[0].row, source);
  EXPECT_EQ(unit.writes[0].value, 5.f);
  EXPECT_TRUE(gen->GetElement(3, 0)->IsOn()) << "the dot moves when the unit confirms";
  // ReportWrites only updates the unit's rows. The dot moves with the OnParChanged call that
  // follows, so both are needed.
  unit.ReportWrites();
  gen->OnParChanged(editor.unit, false, 0, source, 5, nullptr);
  EXPECT_TRUE(gen->GetElement(5, 0)->IsOn());
  EXPECT_FALSE(gen->GetElement(3, 0)->IsOn());
  s.host->renderAll();
  WriteScreen(*s.host, "matrix-mode1");
}

// --- status --------------------------------------------------------------------------------------

TEST(MatrixStatus, DanteMainReadsTheFamilysKeyAndRefreshesThatBlockOnly) {
  struct Case {
    const wchar_t* model;
    u32 key;
  };
  // Block 43 is the same in all three models, and only the key it reads differs. The key is set
  // before Build to check the first reading, and reported again to check the update.
  for (const Case& c : {Case{L"Pirel", 5}, Case{L"Selva", 4}, Case{L"Mesko", 13}}) {
    OverviewUnit unit(c.model, 2, 58);
    unit.Add(0x800e0, c.key, 2);
    OverviewFixture f(unit);
    ASSERT_TRUE(f.Build());
    EXPECT_EQ(f.gen->GetRowHeader(43)->GetStatus(0), 2u) << c.key;
    // Clearing the flags first means that a dirty header afterwards can only come from the one
    // report below.
    for (unsigned b = 0; b < 58; ++b) f.gen->GetRowHeader(b)->setDirty(false);
    f.unit.Tell(f.gen, 0x800e0, c.key, 1);
    EXPECT_EQ(f.gen->GetRowHeader(43)->GetStatus(0), 1u);
    for (unsigned b = 0; b < 58; ++b) EXPECT_EQ(f.gen->GetRowHeader(b)->isDirty(), b == 43) << b;
  }
}

TEST(MatrixStatus, NarrowCardAesPairsFollowTheirInputStatusKey) {
  OverviewUnit unit(L"Mesko", 2, 4);
  // Sixteen inputs are eight pairs, which uses keys 0 to 7, one for two neighbouring entries. Key
  // 3 therefore belongs to entries 6 and 7, and the others stay at 0.
  for (u32 k = 0; k < 16; ++k) unit.Input(64 + k, 3);
  unit.Output(600, 0);
  OverviewFixture f(unit);
  ASSERT_TRUE(f.Build());
  ASSERT_EQ(f.gen->GetRowHeader(3)->GetStatusCount(), 16u);
  f.unit.Tell(f.gen, 0x800e0, 3, 2);
  for (unsigned e = 0; e < 16; ++e)
    EXPECT_EQ(f.gen->GetRowHeader(3)->GetStatus(e), e / 2 == 3 ? 2u : 0u) << e;
  // Shown in the detail strip too, when block 3 is selected.
  f.host->click(f.At(f.gen->GetRowHeader(3)));
  EXPECT_EQ(f.gen->GetDetail()->GetInputStrip()->GetEntry(7)->GetState(), 2);
}

TEST(MatrixStatus, WideCardAesHeaderShowsEachPairsOwnStatus) {
  OverviewUnit unit(L"Pirel", 2, 4);
  for (u32 k = 128; k < 136; ++k) unit.Input(k, 3);  // codes 129..136 on card index 1
  // Codes 129 to 136 are on card index 1, whose pairs start at key 8. Pair p gets status p, so the
  // entries read 0, 0, 1, 1, 2, 2, 3, 3.
  for (u32 p = 0; p < 4; ++p) unit.Add(0x80102, 8 + p, float(p % 4));
  OverviewFixture f(unit);
  ASSERT_TRUE(f.Build());
  for (unsigned e = 0; e < 8; ++e) EXPECT_EQ(f.gen->GetRowHeader(3)->GetStatus(e), (e / 2) % 4) << e;
  // Key 10 is pair 2 on this card, which is entries 4 and 5. Entry 6 belongs to the next pair and
  // must keep its 3.
  f.unit.Tell(f.gen, 0x80102, 8 + 2, 1);
  EXPECT_EQ(f.gen->GetRowHeader(3)->GetStatus(4), 1u);
  EXPECT_EQ(f.gen->GetRowHeader(3)->GetStatus(5), 1u);
  EXPECT_EQ(f.gen->GetRowHeader(3)->GetStatus(6), 3u);
}

TEST(MatrixStatus, RedundantMadiPairOnItsFirstBlock) {
  OverviewUnit unit(L"Mesko", 2, 58);
  unit.Add(0x80073, 0, 1);  // port 0 (block 27): input loss
  unit.Add(0x80073, 1, 2);  // port 1 (block 28): sync loss
  unit.Add(CMatDet::kRedundancy, 1, 1);
  // Ports 0 and 1 form pair 1, whose active flags are keys 2 and 3. Here the second port is the
  // active one.
  unit.Add(CMatDet::kInputActive, 2, 0);
  unit.Add(CMatDet::kInputActive, 3, 1);
  OverviewFixture f(unit);
  ASSERT_TRUE(f.Build());
  CMatHorText* first = f.gen->GetRowHeader(27);
  CMatHorText* second = f.gen->GetRowHeader(28);
  // The first block keeps its own port's status as the main one and carries the other port's as
  // the second. The flags value 2 goes with this state and returns to 0 when redundancy is
  // switched off.
  EXPECT_EQ(first->GetStatus(0), 1u);
  EXPECT_TRUE(first->HasSecond());
  EXPECT_EQ(first->GetSecond(), 2u);
  EXPECT_EQ(first->GetBitmapFlags(), 2);
  EXPECT_EQ(second->GetStatus(0), 2u);
  EXPECT_FALSE(second->HasSecond()) << "the second block shows its own status";
  // The second port's status changes: the first block follows.
  f.unit.Tell(f.gen, 0x80073, 1, 3);
  // One report has to reach two headers: the block of port 1 itself and the first block of the
  // pair, which shows it as its second status.
  EXPECT_EQ(first->GetSecond(), 3u);
  EXPECT_EQ(second->GetStatus(0), 3u);
  // Redundancy off: both blocks their own status, no second.
  f.unit.Tell(f.gen, CMatDet::kRedundancy, 1, 0);
  EXPECT_FALSE(first->HasSecond());
  // The first block's own status was untouched by the reports in between, so it is still the 1
  // from the start.
  EXPECT_EQ(first->GetStatus(0), 1u);
  EXPECT_EQ(first->GetBitmapFlags(), 0);
  EXPECT_EQ(second->GetStatus(0), 3u);
}

TEST(MatrixStatus, MadiChannelCountReachesTheSelectedBlocksStrip) {
  OverviewUnit unit(L"Mesko", 2, 58);
  for (u32 k = 0; k < 64; ++k) unit.Input(1100 + k, 27);
  unit.Output(600, 0);
  unit.Add(CMatDet::kRedundancy, 1, 1);
  unit.Add(CMatDet::kInputActive, 3, 1);
  OverviewFixture f(unit);
  // A window of 64 lets the strip hold all channels of the block, so entry 50 exists and is
  // position 50 without scrolling.
  f.editor.setting = 64;
  ASSERT_TRUE(f.Build());
  f.host->click(f.At(f.gen->GetRowHeader(27)));
  ASSERT_EQ(f.gen->GetSelectedInput(), 27u);
  CMatChanBlck* strip = f.gen->GetDetail()->GetInputStrip();
  // Key 4 is the count of the pair's second port, in use: it belongs to block 27.
  f.unit.Tell(f.gen, 0x8006a, 4, 48);
  EXPECT_EQ(strip->GetChannelCount(), 48);
  EXPECT_EQ(strip->GetEntry(50)->GetState(), kMatInputLoss);
  // Key 3 (the first port) is block 27's own count by the rule as well.
  f.unit.Tell(f.gen, 0x8006a, 3, 60);
  EXPECT_EQ(strip->GetChannelCount(), 60);
  // Keys 1 and 2 address the module pair: no effect on block 27.
  f.unit.Tell(f.gen, 0x8006a, 1, 8);
  f.unit.Tell(f.gen, 0x8006a, 2, 8);
  EXPECT_EQ(strip->GetChannelCount(), 60);
}
