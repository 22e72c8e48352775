// The detail pane on a real unit (the unit library's network unit, brought to ready by its
// simulated unit): the grid changes only when the unit reports a write back.

#include <gtest/gtest.h>

#ifdef KV_MATRIX_REAL_UNITS

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "MatTestSupport.h"
#include "gui/matrix/MatDet.h"
#include "guiunits/GuiUnits.h"

using namespace guitest;
using namespace mattest;

namespace {

struct RealPane : SkinFixture {
  RealPane() : SkinFixture(1, 1200, 1200) {
    editor.params = unit().Params();
    editor.skin = &skin;
    editor.unit = FakeUnitObject();
    pane = owned(new CMatDet(frame, &editor));
  }
  guiunits::CNetUnit& unit() { return studio.ByModel(L"Mesko"); }
  guiunits::CStudio studio;
  CHost editor;
  SharedPointer<CMatDet> pane;
};

}  // namespace

TEST(MatrixRealUnit, ClickWritesTheCrossPointAndTheGridFollowsTheUnitsReport) {
  RealPane f;
  ASSERT_TRUE(f.pane->Setup(f.editor.unit));
  ASSERT_GT(f.pane->GetOutputBlockCount(), 0u);
  ASSERT_GT(f.pane->GetInputBlockCount(), 0u);
  // The first block pair with channels on both sides.
  unsigned out = 0, in = 0, nOut = 0, nIn = 0;
  unsigned *rows = nullptr, *codes = nullptr, *cur = nullptr;
  for (out = 0; out < f.pane->GetOutputBlockCount(); ++out) {
    f.pane->GetBlockChannels(out, 99, &nOut, &rows, nullptr, nullptr, &cur);
    if (nOut) break;
  }
  for (in = 0; in < f.pane->GetInputBlockCount(); ++in) {
    f.pane->GetBlockChannels(99, in, nullptr, nullptr, &nIn, &codes, nullptr);
    if (nIn) break;
  }
  ASSERT_GT(nOut, 1u);
  ASSERT_GT(nIn, 1u);
  f.pane->SetOrigin(CPoint(0, 0));
  f.pane->ShowBlock(true, out, in);
  CMatrix* grid = f.pane->GetScroll()->GetGrid();
  ASSERT_NE(grid, nullptr);
  f.host->renderAll();

  // Clear the output first, as the unit reports it.
  SParamDesc desc;
  ASSERT_EQ(f.unit().Params()->GetParamDesc(rows[1], &desc), 0);
  const std::string key1 = std::to_string(desc.key + 1);
  f.unit().Report(":gcross," + key1 + ",0\r");
  cur[1] = 0;
  f.pane->GetScroll()->Refresh();
  f.unit().ClearSent();

  f.host->click(CPoint(168 + 20 + 10, 148 + 20 + 10));  // output 1, input 1
  bool sent = false;
  for (const std::string& line : f.unit().SentLines())
    sent |= line.find("cross," + key1 + "," + std::to_string(codes[1])) != std::string::npos;
  EXPECT_TRUE(sent) << "the click writes the output's cross point";
  EXPECT_FALSE(grid->IsMarked({1, 1})) << "nothing changes before the unit reports";

  f.unit().Report(":gcross," + key1 + "," + std::to_string(codes[1]) + "\r");
  EXPECT_EQ(unsigned(f.unit().Value(CMatrix::kCrossPoint, desc.key)), codes[1]);
  // The overview writes the reported source into the pane's list and refreshes the grid.
  cur[1] = codes[1];
  f.pane->GetScroll()->Refresh();
  EXPECT_TRUE(grid->IsMarked({1, 1}));
  WriteScreen(*f.host, "matrix-detail-real-unit");
}

#endif

#ifdef KV_MATRIX_REAL_UNITS
#include "gui/matrix/MatGen.h"

namespace {

struct RealOverview : SkinFixture {
  explicit RealOverview(const std::wstring& model) : SkinFixture(1, 1300, 900), unit(studio.ByModel(model)) {
    editor.params = unit.Params();
    editor.skin = &skin;
    editor.unit = FakeUnitObject();
    editor.setting = 32;
    gen = owned(new CMatGen(CRect(10, 10, 10, 10), frame, &editor, nullptr));
  }
  guiunits::CStudio studio;
  guiunits::CNetUnit& unit;
  CHost editor;
  SharedPointer<CMatGen> gen;
};

}  // namespace

TEST(MatrixRealUnit, WideCardOverviewWithASelectedPair) {
  RealOverview f(L"Pirel");
  f.host->getFrame()->setSize(1700, 1700);
  ASSERT_TRUE(f.gen->Build(f.editor.unit));
  f.gen->SetVisible(true);
  f.gen->Arrange();
  ASSERT_EQ(f.gen->GetMode(), 0);
  // The redundant MADI pair's first block carries the second status, when the unit has one.
  bool redundant = false;
  for (unsigned b = 25; b < 43 && b < f.gen->GetRowCount(); ++b)
    redundant |= f.gen->GetRowHeader(b)->HasSecond();
  // The input block with the most channels against the DA block.
  unsigned best = 0, most = 0;
  for (unsigned r = 0; r < f.gen->GetRowCount(); ++r) {
    unsigned n = 0, *codes = nullptr;
    f.gen->GetBlockLists(~0u, r, nullptr, nullptr, &n, &codes, nullptr);
    if (n > most && r != 0 && f.gen->GetRowHeader(r)->isAttached()) best = r, most = n;
  }
  const int out = f.gen->GetFirstAvailableOutput() == 0 ? 1 : f.gen->GetFirstAvailableOutput();
  ASSERT_GT(most, 0u);
  f.host->renderAll();
  f.host->click(f.gen->GetElement(best, unsigned(out))->getViewSize().getCenter());
  ASSERT_TRUE(f.gen->GetDetail()->IsShown());
  EXPECT_EQ(f.gen->GetSelectedInput(), best);
  EXPECT_EQ(f.gen->GetDetail()->GetInputStrip()->GetShownCount(), std::min(most, 32u));
  f.host->renderAll();
  WriteScreen(*f.host, "matrix-overview");
  RecordProperty("redundant", redundant ? "yes" : "no");
}

TEST(MatrixRealUnit, CrossPointReportReachesTheOverviewAndTheDetail) {
  RealOverview f(L"Mesko");
  ASSERT_TRUE(f.gen->Build(f.editor.unit));
  f.gen->SetVisible(true);
  f.gen->Arrange();
  f.host->renderAll();
  // Select AD against DA; the unit routes DA output 1 from AD input 2.
  f.host->click(f.gen->GetElement(0, 1)->getViewSize().getCenter());
  ASSERT_TRUE(f.gen->GetDetail()->IsShown());
  unsigned nOut = 0, nIn = 0, *rows = nullptr, *codes = nullptr, *cur = nullptr;
  f.gen->GetBlockLists(1, 0, &nOut, &rows, &nIn, &codes, &cur);
  ASSERT_GT(nOut, 0u);
  ASSERT_GT(nIn, 1u);
  SParamDesc desc;
  ASSERT_EQ(f.unit.Params()->GetParamDesc(rows[0], &desc), 0);
  // The overview hears of the unit's changes as the editor passes them on.
  struct Forward : IKvParCallback {
    tKvResult OnParChanged(int event, u32 index, float value, const std::wstring* text) override {
      return gen->OnParChanged(unit, false, event, index, value, text);
    }
    CMatGen* gen;
    CUnitMan* unit;
  } forward;
  forward.gen = f.gen;
  forward.unit = f.editor.unit;
  const unsigned handle = f.unit.Params()->RegisterParCallback(&forward);
  // A click on the detail grid (output 0, input 1) sends the write; the unit answers with it.
  const CRect grid = f.gen->GetDetail()->GetScroll()->GetGrid()->getViewSize();
  f.host->click(CPoint(grid.left + 10, grid.top + 30));
  f.unit.Report(":gcross," + std::to_string(desc.key + 1) + "," + std::to_string(codes[1]) + "\r");
  f.unit.Params()->UnregisterParCallback(handle);
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(unsigned(f.unit.Value(CMatrix::kCrossPoint, desc.key)), codes[1]);
  EXPECT_EQ(cur[0], codes[1]);
  EXPECT_TRUE(f.gen->GetDetail()->GetScroll()->GetGrid()->IsMarked({0, 1}));
  EXPECT_EQ(f.gen->GetDetail()->GetOutputStrip()->GetEntry(0)->GetUsage(), kMatUsedHere);
  f.host->renderAll();
  EXPECT_EQ(f.gen->GetRowHeader(0)->getTooltipText().find(" - In use") != std::string::npos, true);
}
#endif

#ifdef KV_MATRIX_REAL_UNITS
#include "tools/unitsim/SimNetUnit.h"
#include "unit/ip/CardKinds.h"

TEST(MatrixRealUnit, RedundantMadiPairNamesItsPortsInTheOverviewAsInTheDetailPane) {
  // A router with MADI cards in its first two slots (cards 1 and 2, the overview's blocks 27 to
  // 30), whose ports the studio has named, and redundancy on card 1 with its first port out: the
  // unit holds all of it before the host connects and reports it through the handshake.
  guiunits::CSimNetUnit unit("Vesko", "SIM1004", "Router B", 4, [](unitsim::SNetUnitConfig& c) {
    const auto madi = std::find_if(c.boards.begin(), c.boards.end(), [](const unitsim::SBoard& b) {
      const std::string part = b.type.substr(0, b.type.find('-'));
      return CardKindOfPartNumber(std::wstring(part.begin(), part.end())) == tCardKind::MadiCard;
    });
    ASSERT_NE(madi, c.boards.end());
    const unitsim::SBoard card = *madi;
    for (unitsim::SBoard& b : c.boards)
      if (b.position == 9 || b.position == 10) {
        const int position = b.position;
        b = card;
        b.position = position;
      }
  });
  unitsim::CNetUnit& sim = unit.Sim();
  // Ports 1 and 3 of a card are the inputs of its two MADI ports.
  for (const auto& [card, port, label] : {std::tuple{"1", "1", "Stage A"}, {"1", "3", "Stage B"},
                                          {"2", "1", "Truck A"}, {"2", "3", "Truck B"}})
    sim.SetValue("gciflabel", {card, port, label});
  sim.SetValue("gcifred", {"1", "1", "0"});
  sim.SetValue("gcifinact", {"1", "1", "0"});
  sim.SetValue("gcifinact", {"1", "2", "1"});
  unit.Connect();
  ASSERT_TRUE(unit.PumpUntilReady());

  SkinFixture view(1, 1700, 1700);
  CHost editor;
  editor.params = unit.Params();
  editor.skin = &view.skin;
  editor.unit = FakeUnitObject();
  editor.setting = 32;
  auto gen = owned(new CMatGen(CRect(10, 10, 10, 10), view.frame, &editor, nullptr));
  ASSERT_TRUE(gen->Build(editor.unit));
  ASSERT_GE(gen->GetRowCount(), 31u);
  // The overview's row header and the detail pane's block title name the same port.
  auto detailLine = [&](unsigned block) {
    const std::vector<SMatGroup> groups = gen->GetDetail()->InputGroups(block);
    if (groups.empty()) return std::string("<none>");
    const std::string& label = groups[0].label;
    const size_t newline = label.find('\n');
    return newline == std::string::npos ? std::string() : label.substr(newline + 1);
  };
  struct Case {
    unsigned block;
    const char* label;
  } cases[] = {
      {27, "Stage B"},  // the pair's first block names the port in use
      {28, "Stage B"},  // the second block its own port, not the next card's
      {29, "Truck A"},
      {30, "Truck B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gen->GetRowHeader(c.block)->GetSecondText(), c.label) << "overview, block " << c.block;
    EXPECT_EQ(detailLine(c.block), c.label) << "detail pane, block " << c.block;
  }
}
#endif
