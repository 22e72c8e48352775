// The report list in a real window: a cell with colours of its own shows them on the screen (a
// pixel read back from the display), on a selected row too, and its text is cut with an ellipsis
// when the column is narrow; columns are at least as wide as their titles and texts in the
// list's font; a press acts on the row drawn under the pointer, or on none; where item data
// repeats, a tick and a click are told with the row pressed. Picture:
// screens/report-list-cell-colours.png.

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/renderer.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ScreensDir.h"
#include "tests/dialogs/wx/ListFrame.h"
#include "tests/support/WxDialogs.h"
#include "app/dialogs/wx/WxReportList.h"

namespace {

// Cells with colours of their own; everything else is ignored.
class CCellColours : public CReportListEvents {
 public:
  bool WantsCellColours() override { return true; }
  bool GetCellColours(int row, int column, COLORREF* background, COLORREF* text) override {
    const auto it = cells.find({row, column});
    if (it == cells.end()) return false;
    *background = it->second.first;
    *text = it->second.second;
    return true;
  }
  std::map<std::pair<int, int>, std::pair<COLORREF, COLORREF>> cells;
};

constexpr COLORREF kRed = 0x0000E0, kGreen = 0x00B000, kBlue = 0xC00000, kWhite = 0xFFFFFF;

wxColour Colour(COLORREF c) {
  return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The window's client area as it is on the screen.
wxImage Grab(wxWindow* window) {
  const wxRect rect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
  wxBitmap bitmap(rect.width, rect.height);
  wxMemoryDC memory(bitmap);
  wxScreenDC screen;
  memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
  memory.SelectObject(wxNullBitmap);
  return bitmap.ConvertToImage();
}

bool Near(const wxImage& image, wxPoint at, const wxColour& c) {
  if (at.x < 0 || at.y < 0 || at.x >= image.GetWidth() || at.y >= image.GetHeight()) return false;
  return std::abs(image.GetRed(at.x, at.y) - c.Red()) < 8 && std::abs(image.GetGreen(at.x, at.y) - c.Green()) < 8 &&
         std::abs(image.GetBlue(at.x, at.y) - c.Blue()) < 8;
}

class ReportListWx : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
    list = report_list_test::ListInFrame("report list", 1000, &frame);
    list->Face().SetEvents(&colours);
  }
  void TearDown() override {
    if (!frame) return;
    list->Face().SetEvents(nullptr);
    frame->Destroy();
    wxTheApp->Yield(true);
  }
  IReportList& Face() { return list->Face(); }
  // The cell's rectangle in the list's window, inside its grid lines.
  wxRect Cell(int row, int column) {
    const SListRect r = Face().GetSubItemRect(row, column);
    return wxRect(r.left, r.top, r.Width(), r.Height());
  }

  CCellColours colours;
  wxFrame* frame = nullptr;
  CWxReportList* list = nullptr;
};

TEST_F(ReportListWx, CellsShowTheirOwnColoursOnTheScreen) {
  for (int c = 0; c < 3; ++c) Face().InsertColumn(c, c == 0 ? "Name" : c == 1 ? "State" : "Trigger", 150);
  for (int r = 0; r < 4; ++r) {
    Face().InsertItem(r, "Unit " + std::to_string(r + 1));
    Face().SetItemText(r, 1, "OK");
    Face().SetItemText(r, 2, "Input 3 of the second card, every preset of the first bank");
  }
  colours.cells[{1, 1}] = {kRed, kWhite};
  colours.cells[{2, 2}] = {kGreen, kWhite};
  colours.cells[{3, 1}] = {kBlue, kWhite};
  frame->Show();
  // Row 3 selected: its coloured cell keeps its colours.
  Face().SetItemState(3, LIST_STATE_SELECTED, LIST_STATE_SELECTED);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {list->RowsWindow()}));
  // The fit widened the long column to its text; the user drags it narrow again.
  wxTheApp->Yield(true);
  EXPECT_GE(Face().GetColumnWidth(2), list->GetTextExtent(Face().GetItemText(2, 2)).x);
  list->wxListCtrl::SetColumnWidth(2, 150);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {list->RowsWindow()}));
  const wxImage screen = Grab(list);
  ASSERT_TRUE(screen.IsOk());
  struct Probe {
    int row, column;
    COLORREF colour;
    bool own;
  };
  const Probe probes[] = {
      {1, 1, kRed, true}, {2, 2, kGreen, true}, {3, 1, kBlue, true}, {0, 1, kRed, false}, {1, 2, kGreen, false},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << "row " << p.row << " column " << p.column);
    const wxRect cell = Cell(p.row, p.column);
    ASSERT_GT(cell.width, 10);
    // Just inside the cell's left edge and below its top: background, no text.
    const wxPoint at(cell.x + 2, cell.y + 2);
    EXPECT_EQ(Near(screen, at, Colour(p.colour)), p.own);
  }
  // The long text in the narrow coloured cell ends inside the cell (cut, not run past its edge):
  // the last pixels before the grid line are the cell's own green.
  const wxRect trigger = Cell(2, 2);
  const int mid = trigger.y + trigger.height / 2;
  EXPECT_TRUE(Near(screen, wxPoint(trigger.GetRight() - 2, mid), Colour(kGreen)));
  wxBitmap(screen).SaveFile(wxdialogs::ScreenPath("report-list-cell-colours"), wxBITMAP_TYPE_PNG);
}

TEST_F(ReportListWx, ColumnsAreAsWideAsTheirTitlesAndTexts) {
  Face().InsertColumn(0, "Low freq. effect", 20);
  Face().InsertColumn(1, "HP", 20);
  Face().InsertColumn(2, "Wide enough", 300);
  Face().InsertItem(0, "On");
  Face().SetItemText(0, 1, "Butterworth 24 dB/oct");
  Face().SetColumnWidth(1, 10);
  wxTheApp->Yield(true);
  EXPECT_GE(Face().GetColumnWidth(0), list->GetTextExtent("Low freq. effect").x + 8);
  EXPECT_GE(Face().GetColumnWidth(1), list->GetTextExtent("Butterworth 24 dB/oct").x + 8);
  EXPECT_EQ(Face().GetColumnWidth(2), 300) << "a wide column keeps its width";
}


// Right clicks, as the list reports them.
class CRightClicks : public CReportListEvents {
 public:
  void OnListRightClick(int row, int) override { rows.push_back(row); }
  std::vector<int> rows;
};

// A click that comes while the list has changed since it last laid itself out (rows added or
// taken away, a column widened to a new text): the toolkit's list lays itself out again only at
// its next idle time, and a click before that went by. On a busy machine a unit's report that
// changes the list and the user's click are handled in the same pass, and the click did nothing.
// The click is taken: a right click reports its row (the device list opens the unit's menu on it),
// a left click selects its row.
TEST_F(ReportListWx, AClickOnAListChangedSinceItWasLaidOutIsTaken) {
  CRightClicks clicks;
  Face().SetEvents(&clicks);
  Face().InsertColumn(0, "Serial", 120);
  Face().InsertColumn(1, "Address", 120);
  for (int r = 0; r < 3; ++r) {
    Face().InsertItem(r, "VR00" + std::to_string(40 + r));
    Face().SetItemText(r, 1, "198.51.100." + std::to_string(10 + r));
  }
  frame->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {list->RowsWindow()}));
  wxTheApp->Yield(true);
  enum class EChange { RowAdded, RowTakenAway, ColumnWidened };
  enum class EClick { Right, Left };
  const struct {
    const char* name;
    EChange change;
    EClick click;
  } cases[] = {
      {"a row added, a right click", EChange::RowAdded, EClick::Right},
      {"a row taken away, a right click", EChange::RowTakenAway, EClick::Right},
      {"a column widened, a right click", EChange::ColumnWidened, EClick::Right},
      {"a row added, a left click", EChange::RowAdded, EClick::Left},
  };
  int added = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clicks.rows.clear();
    Face().SetItemState(0, LIST_STATE_SELECTED, LIST_STATE_SELECTED);
    wxTheApp->Yield(true);  // laid out
    const wxRect cell = Cell(1, 1);
    ASSERT_GT(cell.height, 0);
    switch (c.change) {
      case EChange::RowAdded:
        Face().InsertItem(Face().GetItemCount(), "VR01" + std::to_string(++added));
        break;
      case EChange::RowTakenAway:
        Face().DeleteItem(Face().GetItemCount() - 1);
        break;
      case EChange::ColumnWidened:
        list->wxListCtrl::SetColumnWidth(1, Face().GetColumnWidth(1) + 10);
        break;
    }
    // The press, as the toolkit hands it to the list's rows, before any idle time.
    wxWindow* rows = list->RowsWindow();
    wxMouseEvent press(c.click == EClick::Right ? wxEVT_RIGHT_DOWN : wxEVT_LEFT_DOWN);
    press.SetEventObject(rows);
    press.SetPosition(rows->ScreenToClient(list->ClientToScreen(cell.GetPosition() + wxPoint(20, cell.height / 2))));
    if (c.click == EClick::Right)
      press.m_rightDown = true;
    else
      press.m_leftDown = true;
    rows->GetEventHandler()->ProcessEvent(press);
    wxTheApp->Yield(true);
    if (c.click == EClick::Right)
      EXPECT_EQ(clicks.rows, std::vector<int>{1}) << "the right click went by";
    else
      EXPECT_EQ(Face().GetNextSelected(-1), 1) << "the left click went by";
  }
  Face().SetEvents(&colours);
}


// What the user's presses did, by the rows' item data: the rows selected, ticked, and the rows
// whose menu was asked for.
class CPressesByData : public CReportListEvents {
 public:
  explicit CPressesByData(IReportList& list) : m_list(list) {}
  // The toolkit's list also reports a right click on no row where none has had the focus yet: only
  // a row's menu counts.
  void OnListRightClick(int row, int) override {
    if (row >= 0) menus.push_back(m_list.GetItemData(row));
  }
  void OnListItemChanged(const SListItemChange& c) override {
    if (c.checkChanged && c.byUser) ticked.push_back(c.data);
  }
  std::vector<u64> menus, ticked;

 private:
  IReportList& m_list;
};

// A press acts on the row drawn under the pointer, whatever happened to the rows since they were
// drawn: a unit's report may add a row above the pointer, or take one away, in the same pass as
// the user's click. The press selects, ticks or opens the menu of that row, wherever it is now,
// and of none when it is gone.
TEST_F(ReportListWx, APressActsOnTheRowDrawnUnderThePointer) {
  CPressesByData presses(Face());
  Face().SetEvents(&presses);
  Face().EnableCheckBoxes(true);
  Face().InsertColumn(0, "Serial", 140);
  Face().InsertColumn(1, "Address", 140);
  frame->Show();
  enum class EChange { RowAddedAbove, RowTakenAwayAbove, RowItselfTakenAway };
  enum class EPress { Select, Tick, Menu };
  const struct {
    const char* name;
    EChange change;
    EPress press;
  } cases[] = {
      {"a row added above, a left click selects", EChange::RowAddedAbove, EPress::Select},
      {"a row added above, a click on the check box ticks", EChange::RowAddedAbove, EPress::Tick},
      {"a row added above, a right click opens the menu", EChange::RowAddedAbove, EPress::Menu},
      {"a row taken away above, a left click selects", EChange::RowTakenAwayAbove, EPress::Select},
      {"a row taken away above, a click on the check box ticks", EChange::RowTakenAwayAbove, EPress::Tick},
      {"a row taken away above, a right click opens the menu", EChange::RowTakenAwayAbove, EPress::Menu},
      {"the row itself taken away, a left click", EChange::RowItselfTakenAway, EPress::Select},
      {"the row itself taken away, a click on the check box", EChange::RowItselfTakenAway, EPress::Tick},
      {"the row itself taken away, a right click", EChange::RowItselfTakenAway, EPress::Menu},
  };
  constexpr u64 kUnderPointer = 42;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Five units, 40 to 44; the pointer over the third, drawn.
    Face().DeleteAllItems();
    for (int r = 0; r < 5; ++r) {
      Face().InsertItem(r, "VR00" + std::to_string(40 + r));
      Face().SetItemText(r, 1, "198.51.100." + std::to_string(10 + r));
      Face().SetItemData(r, static_cast<u64>(40 + r));
    }
    ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {list->RowsWindow()}));
    wxTheApp->Yield(true);
    presses.menus.clear();
    presses.ticked.clear();
    ASSERT_EQ(Face().GetNextSelected(-1), -1);
    const wxRect cell = Cell(2, 0);
    ASSERT_GT(cell.height, 0);
    switch (c.change) {
      case EChange::RowAddedAbove:
        Face().InsertItem(0, "VR0039");
        Face().SetItemData(0, 39);
        break;
      case EChange::RowTakenAwayAbove:
        Face().DeleteItem(0);
        break;
      case EChange::RowItselfTakenAway:
        Face().DeleteItem(2);
        break;
    }
    // The press, as the toolkit hands it to the list's rows, before the rows are drawn again.
    const int checkBox = wxRendererNative::Get().GetCheckBoxSize(list).x;
    const int x = c.press == EPress::Tick ? cell.x + 4 + checkBox / 2 : cell.x + cell.width + 30;  // the address
    wxWindow* rows = list->RowsWindow();
    wxMouseEvent press(c.press == EPress::Menu ? wxEVT_RIGHT_DOWN : wxEVT_LEFT_DOWN);
    press.SetEventObject(rows);
    press.SetPosition(rows->ScreenToClient(list->ClientToScreen(wxPoint(x, cell.y + cell.height / 2))));
    if (c.press == EPress::Menu)
      press.m_rightDown = true;
    else
      press.m_leftDown = true;
    rows->GetEventHandler()->ProcessEvent(press);
    if (c.press != EPress::Menu) {
      wxMouseEvent release(wxEVT_LEFT_UP);
      release.SetEventObject(rows);
      release.SetPosition(press.GetPosition());
      rows->GetEventHandler()->ProcessEvent(release);
    }
    wxTheApp->Yield(true);
    const bool gone = c.change == EChange::RowItselfTakenAway;
    const int selected = Face().GetNextSelected(-1);
    std::vector<u64> checked;
    for (int r = 0; r < Face().GetItemCount(); ++r)
      if (Face().GetCheck(r)) checked.push_back(Face().GetItemData(r));
    const std::vector<u64> one{kUnderPointer}, none;
    switch (c.press) {
      case EPress::Select:
        if (gone)
          EXPECT_EQ(selected, -1) << "a row the user did not click was selected";
        else
          EXPECT_EQ(selected >= 0 ? Face().GetItemData(selected) : 0, kUnderPointer);
        break;
      case EPress::Tick:
        EXPECT_EQ(checked, gone ? none : one);
        EXPECT_EQ(presses.ticked, gone ? none : one);
        break;
      case EPress::Menu:
        EXPECT_EQ(presses.menus, gone ? none : one);
        break;
    }
  }
  Face().SetEvents(&colours);
}

// Rows whose item data repeats (an owner may give two rows the same): a tick is told with the
// row the user ticked, and a click with the row clicked, also when a row comes in above it before
// the click is told; not with the first row that carries the same data.
TEST_F(ReportListWx, WhereItemDataRepeatsATickAndAClickAreToldWithTheRowPressed) {
  class CTold : public CReportListEvents {
   public:
    void OnListClick(int row, int) override { clicked.push_back(row); }
    void OnListItemChanged(const SListItemChange& c) override {
      if (c.checkChanged && c.byUser) ticked.push_back(c.row);
    }
    std::vector<int> clicked, ticked;
  } told;
  Face().SetEvents(&told);
  Face().EnableCheckBoxes(true);
  Face().InsertColumn(0, "Serial", 140);
  Face().InsertColumn(1, "Address", 140);
  for (int r = 0; r < 3; ++r) {
    Face().InsertItem(r, "VR00" + std::to_string(40 + r));
    Face().SetItemText(r, 1, "198.51.100." + std::to_string(10 + r));
    Face().SetItemData(r, 7);
  }
  frame->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {list->RowsWindow()}));
  wxTheApp->Yield(true);
  wxWindow* rows = list->RowsWindow();
  const auto press = [&](int x, int y, bool release) {
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetEventObject(rows);
    down.SetPosition(rows->ScreenToClient(list->ClientToScreen(wxPoint(x, y))));
    down.m_leftDown = true;
    rows->GetEventHandler()->ProcessEvent(down);
    if (!release) return;
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetEventObject(rows);
    up.SetPosition(down.GetPosition());
    rows->GetEventHandler()->ProcessEvent(up);
  };
  // The check box of the third row.
  const wxRect third = Cell(2, 0);
  ASSERT_GT(third.height, 0);
  const int checkBox = wxRendererNative::Get().GetCheckBoxSize(list).x;
  press(third.x + 4 + checkBox / 2, third.y + third.height / 2, true);
  wxTheApp->Yield(true);
  EXPECT_TRUE(Face().GetCheck(2));
  EXPECT_EQ(told.ticked, std::vector<int>{2});
  // The address of the second row; a row with the same data comes in at the top before the click
  // is told: the row clicked is the third now.
  told.clicked.clear();
  const wxRect second = Cell(1, 1);
  press(second.x + 20, second.y + second.height / 2, false);
  Face().InsertItem(0, "VR0039");
  Face().SetItemData(0, 7);
  wxTheApp->Yield(true);
  EXPECT_EQ(told.clicked, std::vector<int>{2});
  Face().SetEvents(&colours);
}

}  // namespace
