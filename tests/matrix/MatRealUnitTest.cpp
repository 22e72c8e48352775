// The detail pane on a real unit (the unit library's network unit, brought to ready by its
// simulated unit): the grid changes only when the unit reports a write back.

#include <gtest/gtest.h>

#ifdef KV_MATRIX_REAL_UNITS

#include <string>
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
