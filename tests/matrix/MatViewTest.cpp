// The connections section in the editor, on real units (the unit library's network units brought
// to ready by simulated units, and the serial converter).

#include <gtest/gtest.h>

#ifdef KV_MATRIX_REAL_UNITS

#include "MatTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "gui/matrix/MatView.h"
#include "gui/toolkit/Header.h"
#include "gui/toolkit/KvButton.h"
#include "guiunits/GuiUnits.h"

using namespace edtest;
using guiunits::CStudio;

namespace {

// Opens a whole editor on an offscreen window and looks at its connections section from outside:
// clicks go in through the window's host, parameter writes through the editor, and the results are
// read from the section's size, columns and frame. Open builds the editor on the studio's
// inventory and hands back the section. The editor is given pointers to the window, host and
// studio, so these are declared before it and destroyed after it. TearDown closes it while they
// still exist.
class SectionTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallOffscreenPlatform(); }
  void TearDown() override {
    // The editor is null here when a test has already reset it, as the one with the empty
    // inventory does.
    if (editor) editor->close();
  }
  CMatView* Open() {
    editor = std::make_unique<CVstEditor>(&host, &studio.inventory, &studio.profiles, Settings());
    editor->open(&window);
    // The cast gives null for a missing section or one of another class, so the callers assert on
    // the result before using it.
    return dynamic_cast<CMatView*>(editor->GetSection(SEC_MATRIX));
  }
  COffscreenHost& Host() { return *window.host; }

  SHostSlot window;
  RecordingHost host;
  CStudio studio;
  std::unique_ptr<CVstEditor> editor;
};

}  // namespace

TEST_F(SectionTest, AColumnPerRoutingUnitAndClicksSelectPairs) {
  CMatView* view = Open();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->GetColumnCount(), editor->CountUnits(VK_MATRIX));
  ASSERT_GE(view->GetColumnCount(), 4u) << "every network unit has a routing matrix";
  for (unsigned i = 0; i < view->GetColumnCount(); ++i) {
    CMatGen* gen = view->GetOverview(i);
    EXPECT_EQ(gen->GetUnit(), editor->FindUnitByIndex(VK_MATRIX, i));
    EXPECT_GT(gen->GetRowCount(), 0u);
    CRect g, h;
    gen->GetSize(g);
    view->GetHeader(i)->GetSize(h);
    // A header at (10, 0) puts its overview at (13, 25).
    EXPECT_EQ(g.getTopLeft(), CPoint(h.left + 3, h.top + 25)) << "the overview lies in its header's frame";
  }
  CRect size;
  view->GetSize(size);
  EXPECT_GT(size.getWidth(), 42);
  // A click on the first available element of the first unit shows its pair in the detail pane.
  CMatGen* gen = view->GetOverview(0);
  // Both indices are signed and get cast to unsigned below, where a negative one would turn into a
  // huge row or column.
  ASSERT_GE(gen->GetFirstAvailableInput(), 0);
  ASSERT_GE(gen->GetFirstAvailableOutput(), 0);
  CMatElem* e =
      gen->GetElement(unsigned(gen->GetFirstAvailableInput()), unsigned(gen->GetFirstAvailableOutput()));
  Host().renderAll();
  Host().click(e->getViewSize().getCenter());
  EXPECT_TRUE(gen->GetDetail()->IsShown());
  CRect after;
  view->GetSize(after);
  EXPECT_GT(after.getWidth(), size.getWidth()) << "the section grows by the detail pane";
  Host().renderAll();
  viewtest::WriteScreen(Host(), "matrix-section-real-units");
}

TEST_F(SectionTest, CollapsesToItsButtonStripByTheViewState) {
  CMatView* view = Open();
  ASSERT_NE(view, nullptr);
  CKvButton* button = view->GetCollapseButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(std::string(button->GetOffTitle()), "Con");
  EXPECT_EQ(button->getTooltipTitle(), "Connections Section");
  Host().renderAll();
  // The button's own click writes the view state; the store tells the view, which collapses.
  Host().click(button->getViewSize().getCenter());
  CRect size;
  view->GetSize(size);
  EXPECT_EQ(size.getWidth(), 42);
  EXPECT_EQ(size.getHeight(), CMatView::kCollapsedHeight);
  // Collapsing takes the overview out of the frame but keeps the column, so GetOverview(0) still
  // answers here.
  EXPECT_FALSE(Host().getFrame()->isChild(view->GetOverview(0)->GetCorner()));
  // A notification for another section's state changes nothing.
  unsigned other = 0;
  ASSERT_EQ(editor->FindParam(1, 0, &other), 0);
  editor->SetValue(other, 0, nullptr, 0);
  view->GetSize(size);
  EXPECT_EQ(size.getHeight(), CMatView::kCollapsedHeight);
  // Expanding restores the columns.
  unsigned state = 0;
  ASSERT_EQ(editor->FindParam(CMatView::kViewState, 0, &state), 0);
  editor->SetValue(state, 1, nullptr, 0);
  view->GetSize(size);
  EXPECT_GT(size.getHeight(), 120);
  EXPECT_TRUE(Host().getFrame()->isChild(view->GetOverview(0)->GetCorner()));
}

TEST_F(SectionTest, ARebuildWithFewerUnitsDropsTheSurplusColumns) {
  CMatView* view = Open();
  ASSERT_NE(view, nullptr);
  const unsigned before = view->GetColumnCount();
  // This extra reference keeps the last overview alive through the rebuild, so its unit can still
  // be read afterwards.
  SharedPointer<CMatGen> last(view->GetOverview(before - 1));
  studio.inventory.Remove(studio.ByModel(L"Brana").Serial());
  editor->Idle();
  view = dynamic_cast<CMatView*>(editor->GetSection(SEC_MATRIX));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetColumnCount(), before - 1);
  EXPECT_EQ(last->GetUnit(), nullptr) << "the surplus overview was cleared";
}

TEST_F(SectionTest, NoRoutingUnitGivesAnEmptySection) {
  guiunits::CFakeInvent empty;
  editor = std::make_unique<CVstEditor>(&host, &empty, &studio.profiles, Settings());
  editor->open(&window);
  auto* view = dynamic_cast<CMatView*>(editor->GetSection(SEC_MATRIX));
  ASSERT_NE(view, nullptr);
  CRect size;
  view->GetSize(size);
  EXPECT_EQ(size.getWidth(), 0);
  EXPECT_EQ(size.getHeight(), 0);
  EXPECT_EQ(view->GetColumnCount(), 0u);
  // The inventory is a local of this test and the editor a member of the fixture, so the editor
  // has to go first, or it would outlive the inventory it points to.
  editor->close();
  editor.reset();
}

#endif
