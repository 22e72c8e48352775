// In-place edits in a scrolled report list, as a user makes them, through the display's test
// extension: the list scrolled both ways by the wheel, a click on a cell, "Z" typed and Return.
// The click must open the field on the cell under the pointer and lay it over that cell where the
// list draws it (brought wholly into view first where it was partly out), with all of its text
// selected; the commit must name that cell, whose text "Z" then replaces. While the field is open
// it follows the wheel and the scroll bar. Pictures: screens/report-list-edit-<case>.png, each
// field open over its cell.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/dialogs/EditListCtrl.h"
#include "app/dialogs/wx/WxReportList.h"
#include "tests/support/XKeys.h"
#include "tests/dialogs/wx/ListFrame.h"
#include "tests/korvan/wx/XWheel.h"
#include "tests/support/WxDialogs.h"

// Rectangles in failure messages.
static void PrintTo(const wxRect& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ") " << r.width << " x " << r.height;
}

namespace {

using kvtest::RunUntil;

constexpr int kColumns = 12, kRows = 30, kColumnWidth = 90;

std::string CellText(int row, int column) {
  return "r" + std::to_string(row) + "c" + std::to_string(column);
}

// The parent of the dialogs: a click starts an edit of the cell, a commit writes the cell.
class CWritingParent final : public IEditListParent {
 public:
  explicit CWritingParent(CEditListCtrl& list) : m_list(list) {}
  void OnEditListDone(bool commit, const SEditListResult& result) override {
    commits.push_back(result);
    if (commit && m_list.List()) m_list.List()->SetItemText(result.row, result.column, result.text);
  }
  void OnEditListClick(const SEditListClick& click) override {
    clicks.push_back(click);
    m_list.BeginEdit(click.row, click.column);
  }
  void OnEditListItemChanged(int, const SListItemChange&) override {}
  void OnEditListDoubleClick(int, int, int) override {}
  void OnEditListRightClick(int, int, int) override {}

  std::vector<SEditListClick> clicks;
  std::vector<SEditListResult> commits;

 private:
  CEditListCtrl& m_list;
};

class ReportListEditWx : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
    list = report_list_test::ListInFrame("report list edit", 1131, &frame);
    control.Attach(&list->Face(), &parent);
    IReportList& face = list->Face();
    for (int c = 0; c < kColumns; ++c) {
      face.InsertColumn(c, "C" + std::to_string(c), kColumnWidth);
      control.SetColumnEditable(c, true);
    }
    for (int r = 0; r < kRows; ++r) {
      face.InsertItem(r, CellText(r, 0));
      for (int c = 1; c < kColumns; ++c) face.SetItemText(r, c, CellText(r, c));
    }
    // The dialogs' duty: Return and Escape end an open edit.
    frame->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
      const int key = e.GetKeyCode();
      if ((key == WXK_RETURN || key == WXK_ESCAPE) && EndOpenEdit({&control}, key == WXK_RETURN)) return;
      e.Skip();
    });
    frame->Show();
  }
  void TearDown() override {
    if (!frame) return;
    control.Attach(nullptr, nullptr);
    frame->Destroy();
    wxTheApp->Yield(true);
  }

  // Where the list is scrolled to, in pixels.
  wxPoint ScrolledBy() const {
    int unitX = 0, unitY = 0, x = 0, y = 0;
    list->GetScrollPixelsPerUnit(&unitX, &unitY);
    list->GetViewStart(&x, &y);
    return wxPoint(x * unitX, y * unitY);
  }
  int LineHeight() const {
    wxRect first, second;
    list->GetItemRect(0, first);
    list->GetItemRect(1, second);
    return second.y - first.y;
  }
  // The cell where the list draws it, on the screen: the rows are laid out from the rows
  // window's origin, one line each, the columns side by side, both less the scroll position.
  wxRect CellOnScreen(int row, int column) const {
    const wxPoint origin = list->RowsWindow()->GetScreenPosition() - ScrolledBy();
    const int h = LineHeight();
    return wxRect(origin.x + column * kColumnWidth, origin.y + row * h, kColumnWidth, h);
  }
  // The user turns the wheel over the rows: back to the list's start, then right and down.
  void Wheel(int right, int down) {
    const wxRect rows = list->RowsWindow()->GetScreenRect();
    ASSERT_TRUE(xkeys::MovePointer(rows.x + rows.width / 2, rows.y + rows.height / 2));
    for (auto [direction, notches] :
         {std::pair{xwheel::tWheel::Left, 40}, std::pair{xwheel::tWheel::Up, 20},
          std::pair{xwheel::tWheel::Right, right}, std::pair{xwheel::tWheel::Down, down}})
      ASSERT_TRUE(xwheel::Turn(direction, notches));
    // Three scroll steps a notch, up to the end.
    const wxPoint expected(std::min(3 * right, LastStep(wxHORIZONTAL)),
                           std::min(3 * down, LastStep(wxVERTICAL)));
    ASSERT_TRUE(RunUntil([&] { return ViewStart() == expected; }))
        << "the list stands at " << ViewStart().x << ", " << ViewStart().y;
  }
  // Where the list is scrolled to, in its steps.
  wxPoint ViewStart() const {
    wxPoint at;
    list->GetViewStart(&at.x, &at.y);
    return at;
  }
  int LastStep(int orientation) const {
    return list->GetScrollRange(orientation) - list->GetScrollThumb(orientation);
  }

  wxFrame* frame = nullptr;
  CWxReportList* list = nullptr;
  CEditListCtrl control;
  CWritingParent parent{control};
};

TEST_F(ReportListEditWx, AClickInAScrolledListEditsTheCellUnderThePointerWhereItIsDrawn) {
  struct SCase {
    const char* name;
    int right, down;  // wheel notches
    int row, column;  // the cell under the pointer
    int atX, atY;     // the point in the cell (negative: from its right or bottom edge)
  };
  // The rows window is 505 x 220 pixels, the rows 23 high: about five columns and nine rows are
  // in view. A notch scrolls 45 pixels sideways, three rows down.
  const SCase cases[] = {
      {"unscrolled", 0, 0, 1, 2, 3, 3},
      {"scrolled-right", 4, 0, 2, 4, 3, 3},  // column 4 drawn at 180 .. 270
      {"scrolled-right-edge", 4, 0, 3, 6, -3, -3},
      {"scrolled-down", 0, 1, 5, 3, 45, 10},
      {"scrolled-both", 4, 2, 9, 6, 2, 2},
      {"scrolled-to-the-end", 40, 20, 29, 11, -2, -2},
      // Partly out of view: the list scrolls the cell in, rightwards, leftwards and down.
      {"partly-right", 0, 0, 4, 5, 20, 5},
      {"partly-left", 1, 0, 6, 0, -5, 5},
      {"partly-below", 0, 0, 9, 1, 10, 3},
  };
  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {list->RowsWindow()}));
  wxWindow* rows = list->RowsWindow();
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    parent.clicks.clear();
    parent.commits.clear();
    Wheel(c.right, c.down);
    ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {rows}));
    SCOPED_TRACE(testing::Message() << "scrolled by " << ScrolledBy().x << ", " << ScrolledBy().y);
    const wxRect before = CellOnScreen(c.row, c.column);
    const wxPoint at(c.atX >= 0 ? before.x + c.atX : before.GetRight() + 1 + c.atX,
                     c.atY >= 0 ? before.y + c.atY : before.GetBottom() + 1 + c.atY);
    ASSERT_TRUE(rows->GetScreenRect().Contains(at)) << "the point is on the rows";
    ASSERT_TRUE(xkeys::Click(at.x, at.y)) << "the display's test extension";
    ASSERT_TRUE(RunUntil([&] { return control.IsEditing(); })) << "no edit opened";
    ASSERT_EQ(parent.clicks.size(), 1u);
    EXPECT_EQ(parent.clicks[0].row, c.row);
    EXPECT_EQ(parent.clicks[0].column, c.column);

    wxTextCtrl* field = list->EditorWindow();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(RunUntil([&] { return field->IsShownOnScreen(); })) << "the field is not on the screen";
    // Once drawn, the windows are where the toolkit placed them.
    ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {rows}));
    // Over the cell as the list now draws it, which lies wholly on the rows.
    const wxRect cell = CellOnScreen(c.row, c.column);
    EXPECT_EQ(field->GetScreenRect(), cell);
    EXPECT_TRUE(rows->GetScreenRect().Contains(cell)) << "the cell is in view";
    // Only the part over the rows shows: the field's window lies on them.
    EXPECT_TRUE(rows->GetScreenRect().Contains(field->GetParent()->GetScreenRect()));
    long from = -1, to = -1;
    field->GetSelection(&from, &to);
    EXPECT_EQ(field->GetValue(), CellText(c.row, c.column));
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, field->GetLastPosition()) << "the whole text is selected";
    EXPECT_TRUE(wxdialogs::Capture(frame, std::string("report-list-edit-") + c.name));

    ASSERT_TRUE(xkeys::Type("Z"));
    ASSERT_TRUE(RunUntil([&] { return field->GetValue() != CellText(c.row, c.column); }));
    ASSERT_TRUE(xkeys::Press("Return"));
    ASSERT_TRUE(RunUntil([&] { return !control.IsEditing(); }));
    ASSERT_EQ(parent.commits.size(), 1u);
    EXPECT_EQ(parent.commits[0].row, c.row);
    EXPECT_EQ(parent.commits[0].column, c.column);
    EXPECT_EQ(parent.commits[0].text, "Z");
    EXPECT_EQ(list->Face().GetItemText(c.row, c.column), "Z");
    list->Face().SetItemText(c.row, c.column, CellText(c.row, c.column));
  }
}

// While the field is open the user scrolls with the wheel and the scroll bar: the field stays over
// its cell, only the part of it over the rows shows, and it is out of sight while the cell is
// above the rows; the edit goes on and its commit names the cell.
TEST_F(ReportListEditWx, TheOpenFieldFollowsTheWheelAndTheScrollBar) {
  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {list->RowsWindow()}));
  wxWindow* rows = list->RowsWindow();
  const wxRect start = CellOnScreen(4, 2);
  ASSERT_TRUE(xkeys::Click(start.x + 5, start.y + 5));
  ASSERT_TRUE(RunUntil([&] { return control.IsEditing(); })) << "no edit opened";
  wxTextCtrl* field = list->EditorWindow();
  ASSERT_NE(field, nullptr);
  // How far the user scrolls, and whether the cell is then over the rows.
  enum class tBy { WheelDown, WheelUp, ScrollBar };
  struct SStep {
    const char* what;
    tBy by;
    bool overTheRows;
  };
  const SStep steps[] = {
      {"a notch down: the row moves up three", tBy::WheelDown, true},
      {"another: the row is above the rows", tBy::WheelDown, false},
      {"two notches up: back where it was", tBy::WheelUp, true},
      {"the scroll bar dragged far right: the column is left of the rows", tBy::ScrollBar, false},
  };
  for (const SStep& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.by == tBy::ScrollBar) {
      // A press on the horizontal bar's trough near its right end moves the bar there.
      const wxRect bar = list->GetScreenRect();
      ASSERT_TRUE(xkeys::Click(bar.GetRight() - 30, bar.GetBottom() - 4));
      ASSERT_TRUE(RunUntil([&] { return ViewStart().x > 0; })) << "the bar did not move";
    } else {
      ASSERT_TRUE(xkeys::MovePointer(start.x + 5, start.y + 5));
      const bool down = step.by == tBy::WheelDown;
      const int rowsFrom = ViewStart().y;
      ASSERT_TRUE(xwheel::Turn(down ? xwheel::tWheel::Down : xwheel::tWheel::Up, down ? 1 : 2));
      ASSERT_TRUE(RunUntil([&] { return ViewStart().y == (down ? rowsFrom + 3 : 0); }))
          << "the list stands at " << ViewStart().y;
    }
    ASSERT_TRUE(kvtest::RunUntilIdle());
    ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {rows}));
    SCOPED_TRACE(testing::Message() << "scrolled by " << ScrolledBy().x << ", " << ScrolledBy().y);
    ASSERT_TRUE(control.IsEditing());
    const wxRect cell = CellOnScreen(4, 2);
    EXPECT_EQ(rows->GetScreenRect().Intersects(cell), step.overTheRows);
    if (step.overTheRows) {
      EXPECT_TRUE(field->IsShownOnScreen());
      EXPECT_EQ(field->GetScreenRect(), cell);
      EXPECT_EQ(field->GetParent()->GetScreenRect(), cell.Intersect(rows->GetScreenRect()));
    } else {
      // The field's window, which carries it, lies off the rows.
      EXPECT_FALSE(rows->GetScreenRect().Intersects(field->GetParent()->GetScreenRect()))
          << "the field is in sight";
    }
    EXPECT_TRUE(field->HasFocus()) << "the edit goes on";
  }
  ASSERT_TRUE(xkeys::Type("Z"));
  ASSERT_TRUE(RunUntil([&] { return field->GetValue() != CellText(4, 2); }));
  ASSERT_TRUE(xkeys::Press("Return"));
  ASSERT_TRUE(RunUntil([&] { return !control.IsEditing(); }));
  ASSERT_EQ(parent.commits.size(), 1u);
  EXPECT_EQ(parent.commits[0].row, 4);
  EXPECT_EQ(parent.commits[0].column, 2);
  EXPECT_EQ(list->Face().GetItemText(4, 2), "Z");
}

// The header is drawn where the rows are once the wheel scrolled them sideways.
TEST_F(ReportListEditWx, TheHeaderFollowsTheWheel) {
  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {list->RowsWindow()}));
  wxWindow* header = nullptr;
  for (wxWindow* child : list->GetChildren())
    if (child != list->RowsWindow() && child->GetPosition().y < list->RowsWindow()->GetPosition().y)
      header = child;
  ASSERT_NE(header, nullptr);
  int drawnAt = -1;  // where the rows were scrolled to when the header last drew itself
  auto paint = [&](wxPaintEvent& e) {
    e.Skip();
    drawnAt = ScrolledBy().x;
  };
  header->Bind(wxEVT_PAINT, paint);
  const wxRect rows = list->RowsWindow()->GetScreenRect();
  ASSERT_TRUE(xkeys::MovePointer(rows.x + rows.width / 2, rows.y + rows.height / 2));
  ASSERT_TRUE(xwheel::Turn(xwheel::tWheel::Right, 2));
  ASSERT_TRUE(RunUntil([&] { return ViewStart().x == 6; })) << "the list stands at " << ViewStart().x;
  EXPECT_TRUE(RunUntil([&] { return drawnAt == ScrolledBy().x; }))
      << "the header was last drawn at " << drawnAt << ", the rows are at " << ScrolledBy().x;
  header->Unbind(wxEVT_PAINT, paint);
}

}  // namespace
