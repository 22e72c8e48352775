#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MatTestSupport.h"
#include "gui/matrix/MatDet.h"
#include "platform/loop/ManualLoop.h"

using namespace guitest;
using namespace mattest;

namespace {

// A routing unit of a model with nOut output and nIn input blocks; channels are added per key.
struct Router : CRoutingUnit {
  Router(const std::wstring& model, unsigned nOut, unsigned nIn) {
    Add(CMatDet::kModelText, 0, 0, model);
    rows[Add(CMatDet::kOutputBlocks, 0)].max = float(nOut) - 1;
    rows[Add(CMatDet::kInputBlocks, 0)].max = float(nIn) - 1;
  }
  // Output channel `key` in block b, routed from source.
  u32 Output(u32 key, unsigned b, unsigned source = 0) {
    Add(CMatDet::kOutputBlockOf, key, float(b));
    return Add(CMatrix::kCrossPoint, key, float(source));
  }
  void Input(u32 key, unsigned b) { Add(CMatDet::kInputBlockOf, key, float(b)); }
};

struct LoopHolder {
  CManualLoop loop{1000};
};

struct PaneFixture : LoopHolder, SkinFixture {
  explicit PaneFixture(Router& unit) : SkinFixture(1, 900, 900), unit(unit) {
    editor.params = &unit;
    editor.skin = &skin;
    editor.unit = FakeUnitObject();
    pane = owned(new CMatDet(frame, &editor));
  }
  // The keys of a block's outputs in list order, and the codes of its inputs.
  std::vector<u32> OutputKeys(unsigned b) {
    unsigned n = 0, *rows = nullptr;
    pane->GetBlockChannels(b, 1000, &n, &rows, nullptr, nullptr, nullptr);
    std::vector<u32> keys;
    for (unsigned k = 0; k < n; ++k) keys.push_back(unit.rows[rows[k]].key);
    return keys;
  }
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
  for (const wchar_t* m : {L"Mesko", L"Brana", L"selva", L"Pirel ", L""})
    EXPECT_EQ(MatFamilyOf(m), EMatFamily::Narrow);
  struct Case {
    EMatFamily family;
    unsigned code, card;
  };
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
    for (u32 k : c.expected) codes.push_back(k + 1);
    EXPECT_EQ(f.InputCodes(3), codes);
    EXPECT_TRUE(f.OutputKeys(0).empty());
  }
}

TEST(MatrixPane, ChannelsOutsideTheTablesAreLeftOut) {
  Router unit(L"Pirel", 3, 2);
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
  SharedPointer<CMatrix> grid(f.pane->GetScroll()->GetGrid());
  ASSERT_NE(grid.get(), nullptr);
  EXPECT_EQ(grid->GetVisibleCols(), 8u);
  EXPECT_EQ(grid->GetVisibleRows(), 6u);
  EXPECT_EQ(grid->getViewSize().getTopLeft(), CPoint(10 + 168, 10))
      << "the grid lies right of the strips' column";
  EXPECT_TRUE(f.frame->isChild(grid));
  // A click on output 3 / input 2 writes source code 43 to the cross point of key 603.
  f.host->renderAll();
  f.host->click(CPoint(10 + 168 + 3 * 20 + 10, 10 + 2 * 20 + 10));
  ASSERT_EQ(unit.writes.size(), 1u);
  EXPECT_EQ(unit.rows[unit.writes[0].row].key, 603u);
  EXPECT_EQ(unit.writes[0].value, 43.f);
  // The unit reports it; the overview writes the value into the pane's list and refreshes.
  unsigned n = 0, *rows = nullptr, *cur = nullptr;
  f.pane->GetBlockChannels(1, 2, &n, &rows, nullptr, nullptr, &cur);
  unit.ReportWrites();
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
  f.pane->ScrollTo(CPoint(45, 19.9));
  EXPECT_EQ(f.pane->GetScrollOffset(), CPoint(40, 0));
}
