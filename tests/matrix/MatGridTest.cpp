/*
 * Drives a routing matrix pane through a simulated host and checks the writes, marks, tooltips and
 * pixels that come out. The fixture owns a fake unit, an editor object and the pane; Build must
 * run before a test uses the grid. A click becomes a write recorded in the unit, a report turns it
 * into the unit's value, and Sync copies the values into S and refreshes the pane, so a mark
 * appears after that whole round trip. Scrolling goes from a slider or the wheel to the grid's
 * first row and column.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MatTestSupport.h"
#include "gui/matrix/MatGrid.h"
#include "gui/toolkit/KvHorSlider.h"
#include "gui/toolkit/KvVertSlider.h"
#include "platform/loop/ManualLoop.h"

using namespace guitest;
using namespace mattest;

namespace {

// Grid origin in frame coordinates. Mouse and pixel positions add it to multiples of the 20 pixel
// cell size.
constexpr CCoord kGx = 10, kGy = 10;

// One clock for the sliders' throttle and the host.
struct LoopHolder {
  CManualLoop loop{1000};
};

// A grid on a frame for one block pair of a routing unit. Input i of the shown block is input
// channel firstInput + i (source code firstInput + i + 1); output j is output channel j.
struct GridFixture : LoopHolder, SkinFixture, IMatScrollSink {
  // LoopHolder comes first in the base list, so the clock is constructed before SkinFixture and
  // destroyed after it.
  explicit GridFixture(int setting = 32, CCoord w = 720, CCoord h = 720) : SkinFixture(1, w, h) {
    editor.params = &unit;
    editor.skin = &skin;
    editor.unit = FakeUnitObject();
    editor.setting = setting;
    // A delay of 0 lets the tooltip test check the text right after a mouse move.
    frame->enableTooltips(true, 0);
    // owned() takes over the reference from new without adding one. The pane gets pointers to
    // editor and to this fixture, so both must stay in place.
    scroll = owned(new CMatScroll(frame, &editor, this));
  }
  // Records the offset instead of moving anything; tests read the last entry.
  void ScrollTo(const CPoint& offset) override { scrolls.push_back(offset); }

  // Must stay void because of the ASSERT inside. A failed ASSERT leaves Build alone, and the
  // calling test goes on.
  void Build(unsigned nOutputs, unsigned nInputs, unsigned firstInput = 0) {
    A = unit.AddOutputs(0, nOutputs);
    // An empty vector may return null from data(), and Initialize refuses a missing list.
    // Reserving one element in A, B and S keeps the pointers usable for a block without outputs or
    // inputs.
    A.reserve(1);
    B.reserve(1);
    B.clear();
    // With firstInput 100 and four inputs the codes are 101 to 104, so row 1 stands for code 102.
    // Code 0 is left free to mean no source.
    for (unsigned i = 0; i < nInputs; ++i) B.push_back(firstInput + i + 1);
    S.assign(nOutputs, 0);
    S.reserve(1);
    // S is filled before the pane receives it. The refresh is skipped because the pane has not
    // been initialized with these lists yet.
    Sync(false);
    ASSERT_TRUE(scroll->Initialize(editor.unit, nOutputs, A.data(), nInputs, B.data(), S.data()));
    scroll->SetOrigin(CPoint(kGx, kGy));
    scroll->SetVisible(true);
    host->renderAll();
  }
  // The pane takes the unit's current sources, as it does when the unit reports them.
  void Sync(bool refresh = true) {
    // S runs parallel to A: entry c is the source code of the output in column c. Writing in place
    // keeps the address that was given to Initialize.
    for (size_t c = 0; c < A.size(); ++c) S[c] = unsigned(unit.Value(A[c]));
    if (refresh) scroll->Refresh();
  }
  CMatrix* grid() const { return scroll->GetGrid(); }
  // Takes window positions, not block positions, once the grid is scrolled. Centre(2, 1) is (10 +
  // 40 + 10, 10 + 20 + 10) = (60, 40).
  static CPoint Centre(int col, int row) { return CPoint(kGx + 20 * col + 10, kGy + 20 * row + 10); }
  // Writes as (output list position, value).
  std::vector<std::pair<unsigned, unsigned>> Writes() const {
    std::vector<std::pair<unsigned, unsigned>> out;
    for (const auto& w : unit.writes) {
      // Turns the unit's row back into a column by searching A. A row that is not in A yields
      // A.size(), one past the last position.
      unsigned pos = 0;
      while (pos < A.size() && A[pos] != w.row) ++pos;
      out.emplace_back(pos, unsigned(w.value));
    }
    return out;
  }

  CRoutingUnit unit;
  CHost editor;
  std::vector<unsigned> A, B, S;
  // Declared after unit and editor, so this reference is released before those two are destroyed.
  SharedPointer<CMatScroll> scroll;
  std::vector<CPoint> scrolls;
};

using Writes = std::vector<std::pair<unsigned, unsigned>>;

}  // namespace

TEST(MatrixWindow, SettingGivesTheWindowSize) {
  // Four sizes pass through unchanged; zero, negative and other values fall back to 32.
  const std::pair<int, unsigned> cases[] = {{32, 32}, {64, 64},  {128, 128}, {256, 256},
                                            {0, 32},  {100, 32}, {512, 32},  {-64, 32}};
  for (const auto& [setting, size] : cases) EXPECT_EQ(MatrixWindowSize(setting), size) << setting;
}

TEST(MatrixGrid, OneInputMoreThanTheWindowGivesOnlyTheVerticalSlider) {
  GridFixture f;
  f.Build(32, 33);
  CMatrix* g = f.grid();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetVisibleCols(), 32u);
  EXPECT_EQ(g->GetVisibleRows(), 32u);
  ASSERT_NE(f.scroll->GetVertSlider(), nullptr);
  EXPECT_EQ(f.scroll->GetHorSlider(), nullptr);
  // The slider range is the hidden part measured in windows: (33 - 32) / 32.
  EXPECT_FLOAT_EQ(f.scroll->GetVertSlider()->getMax(), 1.f / 32);
  CRect size;
  f.scroll->GetSize(size);
  // 32 cells of 20 pixels give 640 each way; the vertical slider adds 16 to the width.
  EXPECT_EQ(size, CRect(kGx, kGy, kGx + 640 + 16, kGy + 640));

  // Route the last input to output 0; it is below the window until the grid is scrolled.
  f.unit.Report(f.A[0], float(f.B[32]));
  f.Sync();
  // IsMarked takes window positions. Input 32, counted from 0, has no window row yet; with first
  // row 1 it lands on window row 31.
  EXPECT_FALSE(g->IsMarked({0, 31}));
  CKvVertSlider* v = f.scroll->GetVertSlider();
  // The qualified name calls the base class setValue without virtual dispatch, so the test passes
  // the change on itself through valueChanged.
  v->CVerticalSlider::setValue(v->getMax());
  f.scroll->valueChanged(v);
  EXPECT_EQ(g->GetFirstRow(), 1u) << "the end shows inputs 2..33";
  EXPECT_TRUE(g->IsMarked({0, 31}));
  ASSERT_FALSE(f.scrolls.empty());
  // One hidden row of 20 pixels, with a tolerance for the float slider value.
  EXPECT_NEAR(f.scrolls.back().y, 20, 1e-3);
  EXPECT_EQ(f.scrolls.back().x, 0);

  // A horizontal wheel event over the cut grid is taken but changes nothing.
  EXPECT_TRUE(f.host->wheel(GridFixture::Centre(3, 3), 1.f, 0, kMouseWheelAxisX));
  EXPECT_EQ(g->GetFirstCol(), 0u);
  EXPECT_EQ(g->GetFirstRow(), 1u);
}

TEST(MatrixGrid, WithoutCutsNoSlidersAndTheWheelIsNotTaken) {
  GridFixture f;
  f.Build(8, 5);
  EXPECT_EQ(f.scroll->GetVertSlider(), nullptr);
  EXPECT_EQ(f.scroll->GetHorSlider(), nullptr);
  EXPECT_FALSE(f.grid()->onWheel(GridFixture::Centre(1, 1), kMouseWheelAxisY, 1.f, 0));
  CRect size;
  f.scroll->GetSize(size);
  // 8 by 5 cells of 20 pixels, with no room added for sliders.
  EXPECT_EQ(size, CRect(kGx, kGy, kGx + 160, kGy + 100));
}

TEST(MatrixGrid, WheelScrollsTheCutDirectionByATwentiethOfTheWindow) {
  GridFixture f;
  f.Build(40, 64);
  CMatrix* g = f.grid();
  CKvVertSlider* v = f.scroll->GetVertSlider();
  ASSERT_NE(v, nullptr);
  ASSERT_NE(f.scroll->GetHorSlider(), nullptr);
  // Downward steps (negative distance) move toward later inputs.
  EXPECT_TRUE(f.grid()->onWheel(GridFixture::Centre(0, 0), kMouseWheelAxisY, -4.f, 0));
  // Four steps of 1/20 each. The range here ends at (64 - 32) / 32 = 1.
  EXPECT_NEAR(v->getValue(), 0.2f, 1e-5);
  EXPECT_EQ(g->GetFirstRow(), 6u) << "0.2 of a window of 32 rows";
  // Held within the slider's range.
  f.host->advance(10);
  // 100 steps would add 5 to the value, so it stops at 1, which is first row 64 - 32 = 32.
  f.grid()->onWheel(GridFixture::Centre(0, 0), kMouseWheelAxisY, -100.f, 0);
  EXPECT_FLOAT_EQ(v->getValue(), v->getMax());
  EXPECT_EQ(g->GetFirstRow(), 32u);
  // The inverted flag keeps the distance as it is.
  f.host->advance(10);
  // From 1.0, the kept sign moves back by 4/20 to 0.8. Without the flag the same distance would
  // push against the end and leave 1.0.
  f.grid()->onWheel(GridFixture::Centre(0, 0), kMouseWheelAxisY, -4.f, kMouseWheelInverted);
  EXPECT_NEAR(v->getValue(), 0.8f, 1e-5);
  // Outside the grid the wheel is not taken.
  EXPECT_FALSE(f.grid()->onWheel(CPoint(kGx + 700, kGy), kMouseWheelAxisY, -1.f, 0));
}

TEST(MatrixGrid, ClickRoutesOrClearsAndTheGridWaitsForTheUnit) {
  GridFixture f;
  f.Build(6, 4, 100);
  // Column 2 is the output and row 1 the input, so code 102 is written to output 2.
  f.host->click(GridFixture::Centre(2, 1));
  EXPECT_EQ(f.Writes(), (Writes{{2, 102}}));
  EXPECT_FALSE(f.grid()->IsMarked({2, 1})) << "nothing changes before the unit reports";
  f.Sync();
  EXPECT_FALSE(f.grid()->IsMarked({2, 1})) << "the write was not reported yet";
  // Until this call the unit's Value still gives the old source, which is why the Sync before it
  // changed nothing.
  f.unit.ReportWrites();
  f.Sync();
  EXPECT_TRUE(f.grid()->IsMarked({2, 1}));
  // A click on the connected cell clears the output.
  f.unit.writes.clear();
  // The cell is marked now, so the same click writes 0 instead of 102.
  f.host->click(GridFixture::Centre(2, 1));
  EXPECT_EQ(f.Writes(), (Writes{{2, 0}}));
  // A refused write leaves the cell as it was.
  f.Sync();
  EXPECT_TRUE(f.grid()->IsMarked({2, 1}));
}

// A run moves one output right and one input down per write. Shift stops after two writes or at
// the last output; ctrl goes on to the last output. Starting on a connected cell makes the ctrl
// run write 0 throughout.
TEST(MatrixGrid, ShiftAndCtrlRunTheDiagonal) {
  struct Case {
    const char* name;
    int modifiers;
    int col, row;
    // Connects the clicked cell beforehand, so that the press clears rather than routes.
    bool connectFirst;
    Writes expected;
  };
  // 6 outputs, 4 inputs with codes 1..4.
  const Case cases[] = {
      {"shift", kShift, 1, 1, false, {{1, 2}, {2, 3}}},
      {"shift on the last output writes one", kShift, 5, 0, false, {{5, 1}}},
      {"ctrl continues with 0 past the last input",
       kControl,
       1,
       2,
       false,
       {{1, 3}, {2, 4}, {3, 0}, {4, 0}, {5, 0}}},
      {"ctrl on a connected cell clears to the end", kControl, 2, 3, true, {{2, 0}, {3, 0}, {4, 0}, {5, 0}}},
      {"shift wins over ctrl", kShift | kControl, 0, 0, false, {{0, 1}, {1, 2}}},
      {"a double click is a click", kDoubleClick, 0, 0, false, {{0, 1}}},
  };
  for (const Case& c : cases) {
    GridFixture f;
    f.Build(6, 4);
    // Gives the outputs sources 3, 4, 1, 2, 3, 4. None of these matches a clicked cell in the
    // table, so a press counts as clearing just where connectFirst is set.
    for (unsigned k = 0; k < 6; ++k) f.unit.Report(f.A[k], float(1 + (k + 2) % 4));
    if (c.connectFirst) f.unit.Report(f.A[unsigned(c.col)], float(f.B[unsigned(c.row)]));
    f.Sync();
    f.host->mouseDown(GridFixture::Centre(c.col, c.row), kLButton | c.modifiers);
    EXPECT_EQ(f.Writes(), c.expected) << c.name;
  }
}

TEST(MatrixGrid, CtrlRunCoversOutputsBeyondTheWindow) {
  GridFixture f;
  f.Build(40, 3);
  // Outputs 30 to 39 make ten writes. They carry codes 1, 2, 3 and then 0, and output 32 is the
  // first one past the 32 column window.
  f.host->mouseDown(GridFixture::Centre(30, 0), kLButton | kControl);
  const Writes w = f.Writes();
  ASSERT_EQ(w.size(), 10u);
  EXPECT_EQ(w[0], (std::pair<unsigned, unsigned>{30, 1}));
  EXPECT_EQ(w[2], (std::pair<unsigned, unsigned>{32, 3}));
  EXPECT_EQ(w[9], (std::pair<unsigned, unsigned>{39, 0}));
}

TEST(MatrixGrid, OnlyAPlainLeftPressRoutes) {
  GridFixture f;
  f.Build(4, 4);
  const std::pair<const char*, int> presses[] = {{"right", kRButton},
                                                 {"middle", kMButton},
                                                 {"left and right", kLButton | kRButton},
                                                 {"fourth", kButton4}};
  for (const auto& [name, buttons] : presses) {
    // onMouseDown takes the point by non-const reference, so it needs a named variable, fresh for
    // each press.
    CPoint where = GridFixture::Centre(1, 1);
    EXPECT_EQ(f.grid()->onMouseDown(where, buttons), kMouseEventNotHandled) << name;
  }
  EXPECT_TRUE(f.unit.writes.empty());
  // Outside the cells, or with the unit gone, a press is taken but writes nothing.
  CPoint outside(kGx + 200, kGy + 5);
  EXPECT_EQ(f.grid()->onMouseDown(outside, kLButton), kMouseEventHandled);
  // Detaches the unit from the editor while the fixture keeps the object, so its write list can
  // still be checked.
  f.editor.params = nullptr;
  CPoint inside = GridFixture::Centre(0, 0);
  EXPECT_EQ(f.grid()->onMouseDown(inside, kLButton), kMouseEventHandled);
  EXPECT_TRUE(f.unit.writes.empty());
}

TEST(MatrixGrid, TooltipNamesInputAndOutput) {
  GridFixture f;
  f.Build(6, 4, 10);
  // Labels are keyed by channel, while the tooltip counts from 1 within the block: channel 12 is
  // row 2 of a block starting at 10, shown as Input 3.
  f.unit.SetLabel(CMatrix::kInputLabel, 12, L"Vox");
  f.unit.SetLabel(CMatrix::kOutputLabel, 4, L"Mon L");
  f.host->mouseMoved(GridFixture::Centre(4, 2));
  EXPECT_TRUE(f.host->isTooltipShown());
  EXPECT_EQ(f.host->getTooltipText(), "Input 3: Vox\nOutput 5: Mon L");
  f.host->mouseMoved(GridFixture::Centre(1, 0));
  EXPECT_EQ(f.host->getTooltipText(), "Input 1\nOutput 2") << "no colon without a label";
  // A label with a percent sign is text, not a format.
  f.unit.SetLabel(CMatrix::kInputLabel, 10, L"100%s %n");
  f.host->mouseMoved(GridFixture::Centre(0, 0));
  EXPECT_EQ(f.host->getTooltipText(), "Input 1: 100%s %n\nOutput 1");
  f.host->mouseExited();
  EXPECT_FALSE(f.host->isTooltipShown());
}

TEST(MatrixGrid, HoverCrossHighlightsRowAndColumnAndLeavesNoTrace) {
  GridFixture f;
  f.Build(10, 10);
  // Samples one pixel below the cell's top edge, away from the centre where the mark test looks.
  auto probe = [&](int col, int row) { return f.host->pixel(kGx + 20 * col + 10, kGy + 20 * row + 1); };
  const CColor plain = probe(3, 0);
  f.host->mouseMoved(GridFixture::Centre(3, 5));
  const CColor inColumn = probe(3, 0), inRow = probe(8, 5), elsewhere = probe(6, 2);
  EXPECT_FALSE(Near(inColumn, plain, 4)) << "the hovered column is tinted";
  EXPECT_FALSE(Near(inRow, plain, 4)) << "the hovered row is tinted";
  EXPECT_TRUE(Near(elsewhere, plain, 1));
  // Blue minus red shows a shift in hue; a plain grey brightening would leave the difference
  // unchanged.
  EXPECT_GT(inColumn.blue - inColumn.red, plain.blue - plain.red) << "the tint is the selection blue";
  WriteScreen(*f.host, "matrix-grid-hover");
  // Moving on repaints the old cross away.
  f.host->mouseMoved(GridFixture::Centre(7, 1));
  EXPECT_TRUE(Near(probe(3, 0), plain, 1));
  EXPECT_TRUE(Near(probe(8, 5), plain, 1));
  EXPECT_FALSE(Near(probe(7, 4), plain, 4));
  f.host->mouseExited();
  EXPECT_TRUE(Near(probe(7, 4), plain, 1));
  EXPECT_EQ(f.grid()->GetHover(), SMatCell{});
}

TEST(MatrixGrid, RefreshPaintsTheMarkAtOnce) {
  GridFixture f;
  f.Build(8, 8);
  const CColor empty = f.host->pixel(kGx + 20 * 2 + 10, kGy + 20 * 3 + 10);
  f.unit.Report(f.A[2], float(f.B[3]));
  f.Sync();
  // Read before any render call, so the colour can come from the refresh alone. The render below
  // must then give the same colour.
  const CColor marked = f.host->pixel(kGx + 20 * 2 + 10, kGy + 20 * 3 + 10);
  EXPECT_FALSE(Near(marked, empty, 8)) << "the mark is drawn straight into the back buffer";
  f.host->render();
  EXPECT_TRUE(Near(f.host->pixel(kGx + 20 * 2 + 10, kGy + 20 * 3 + 10), marked, 1));
  f.unit.Report(f.A[2], 0);
  f.Sync();
  EXPECT_TRUE(Near(f.host->pixel(kGx + 20 * 2 + 10, kGy + 20 * 3 + 10), empty, 1));
}

TEST(MatrixGrid, InitializeWithAMissingListKeepsTheOldGrid) {
  GridFixture f;
  f.Build(4, 4);
  CMatrix* before = f.grid();
  EXPECT_FALSE(f.scroll->Initialize(f.editor.unit, 4, nullptr, 4, f.B.data(), f.S.data()));
  EXPECT_FALSE(f.scroll->Initialize(nullptr, 4, f.A.data(), 4, f.B.data(), f.S.data()));
  // The same pointer shows that both refused calls left the existing grid in place.
  EXPECT_EQ(f.grid(), before);
  f.scroll->Clear();
  EXPECT_EQ(f.grid(), nullptr);
  f.scroll->Refresh();  // without a grid: nothing
}

TEST(MatrixGrid, EmptyBlockHasNoCells) {
  GridFixture f;
  // Five rows but no columns: there is still a grid object, yet no point hits a cell.
  f.Build(0, 5);
  EXPECT_EQ(f.grid()->GetVisibleCols(), 0u);
  EXPECT_FALSE(f.grid()->HitTest(CPoint(kGx + 1, kGy + 1)).Valid());
  f.host->click(CPoint(kGx + 1, kGy + 1));
  EXPECT_TRUE(f.unit.writes.empty());
  f.host->renderAll();
}

TEST(MatrixGrid, AWriteThatRebuildsTheGridMidClickIsSafe) {
  GridFixture f;
  f.Build(6, 6);
  // The unit's report of the first write makes the pane show new block rows at once.
  std::vector<unsigned> A2, B2{1, 2}, S2{0, 0};
  // Copies the two output rows first, because the callback overwrites f.A.
  A2 = {f.A[0], f.A[1]};
  int rebuilt = 0;
  f.unit.onWrite = [&](u32, float) {
    // The first write alone rebuilds the grid; later writes of the same run pass through.
    if (rebuilt++ == 0) {
      f.A.assign(1, 0);  // the old lists go away
      f.B.clear();
      ASSERT_TRUE(f.scroll->Initialize(f.editor.unit, 2, A2.data(), 2, B2.data(), S2.data()));
    }
  };
  f.host->mouseDown(GridFixture::Centre(1, 1), kLButton | kControl);
  // Ctrl from column 1 covers outputs 1 to 5 of the old six, though the new grid has two columns.
  // The count comes from the unit because f.A no longer holds the rows that Writes() looks up.
  EXPECT_EQ(f.unit.writes.size(), 5u) << "the run goes on with what was clicked";
  EXPECT_EQ(f.grid()->GetVisibleCols(), 2u);
}

TEST(MatrixGrid, Screens) {
  GridFixture f(64, 1400, 1400);
  f.Build(80, 70);
  // Every third output stays unrouted; the others get codes within 1 to 70, such as 8 for output 1
  // and 1 for output 10.
  for (unsigned c = 0; c < 80; ++c) f.unit.Report(f.A[c], float(c % 3 == 0 ? 0 : 1 + (c * 7) % 70));
  f.Sync();
  f.host->renderAll();
  f.host->mouseMoved(GridFixture::Centre(5, 9));
  WriteScreen(*f.host, "matrix-grid");
  CKvVertSlider* v = f.scroll->GetVertSlider();
  v->CVerticalSlider::setValue(v->getMax());
  f.scroll->valueChanged(v);
  CKvHorSlider* h = f.scroll->GetHorSlider();
  h->CHorizontalSlider::setValue(h->getMax() / 2);
  f.scroll->valueChanged(h);
  f.host->renderAll();
  f.host->mouseMoved(GridFixture::Centre(20, 30));
  // The vertical end is 70 - 64 = 6 rows. The horizontal range is 16/64, and half of it, 0.125 of
  // 64 columns, is 8.
  EXPECT_EQ(f.grid()->GetFirstRow(), 6u);
  EXPECT_EQ(f.grid()->GetFirstCol(), 8u);
  WriteScreen(*f.host, "matrix-grid-scrolled");
}
