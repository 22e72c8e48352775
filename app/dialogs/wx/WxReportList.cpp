// The report list face over a virtual wxListCtrl.

#include "app/dialogs/wx/WxReportList.h"

#include <algorithm>
#include <utility>

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/renderer.h>

#include "app/dialogs/EditListCtrl.h"
#include "app/dialogs/wx/FieldFocus.h"

namespace {

wxString FromBytes(const std::string& text) {
  return wxString::FromUTF8(text.data(), text.size());
}

wxColour FromColorRef(COLORREF c) {
  return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

COLORREF ToColorRef(const wxColour& c) {
  return static_cast<COLORREF>(c.Red() | (c.Green() << 8) | (c.Blue() << 16));
}

// Counts the program's own changes, so that the events they cause are told apart from the user's.
class CProgramChange {
 public:
  explicit CProgramChange(int& counter) : m_counter(counter) { ++m_counter; }
  ~CProgramChange() { --m_counter; }

 private:
  int& m_counter;
};

}  // namespace

CWxReportList::CWxReportList(wxWindow* parent, int id, bool checkBoxes)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES | wxBORDER_THEME) {
  if (checkBoxes) wxListCtrl::EnableCheckBoxes(true);

  Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
    ReportState(e.GetIndex(), 0);
    e.Skip();
  });
  Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& e) {
    ReportState(e.GetIndex(), LIST_STATE_SELECTED);
    e.Skip();
  });
  Bind(wxEVT_LIST_ITEM_FOCUSED, [this](wxListEvent& e) {
    ReportState(e.GetIndex(), 0);
    e.Skip();
  });
  auto onCheck = [this](wxListEvent& e) {
    const long row = e.GetIndex();
    if (!ValidRow(row)) return;
    const bool checked = e.GetEventType() == wxEVT_LIST_ITEM_CHECKED;
    SRow& r = m_rows[static_cast<std::size_t>(row)];
    if (r.checked == checked) return;
    r.checked = checked;
    RefreshItem(row);
    // Reported once the list is done with the click: the owner may refill the rows.
    const bool byUser = m_programChanges == 0;
    CallAfter([this, id = r.id, data = r.data, checked, byUser] {
      const int at = RowFoundAgain(id, data);
      if (!m_events || at < 0) return;
      SListItemChange change;
      change.row = at;
      change.data = data;
      change.checkChanged = true;
      change.oldChecked = !checked;
      change.newChecked = checked;
      change.byUser = byUser;
      m_events->OnListItemChanged(change);
    });
  };
  Bind(wxEVT_LIST_ITEM_CHECKED, onCheck);
  Bind(wxEVT_LIST_ITEM_UNCHECKED, onCheck);
  Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent& e) {
    const wxPoint at = RowsWindow()->ScreenToClient(wxGetMousePosition());
    if (m_events) m_events->OnListRightClick(e.GetIndex(), ColumnAt(at.x));
  });
  Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) {
    const wxPoint at = RowsWindow()->ScreenToClient(wxGetMousePosition());
    if (m_events) m_events->OnListDoubleClick(e.GetIndex(), ColumnAt(at.x));
  });
  Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) {
    if (m_events) m_events->OnListColumnClick(e.GetColumn());
  });
  Bind(wxEVT_LIST_COL_BEGIN_DRAG, [this](wxListEvent& e) {
    if (m_events) m_events->OnListHeaderBeginTrack();
    e.Skip();
  });
  wxWindow* rows = RowsWindow();
  // A press acts on the row the user saw under the pointer: the rows may have changed since they
  // were drawn (a unit's report that adds or takes away a row is handled in the same pass as the
  // user's click). Bound here, this comes before the list's own handling of the press.
  for (auto type : {wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DCLICK})
    rows->Bind(type, &CWxReportList::OnPress, this);
  if (rows != this) rows->Bind(wxEVT_PAINT, &CWxReportList::OnRowsPaint, this);
  auto scrolled = [this](wxEvent& e) {
    e.Skip();
    CallAfter([this] {
      // The list draws its header again as the scroll begins, before the rows have moved (the
      // wheel's way): once more now, where the rows are.
      RefreshRect(wxRect(0, 0, GetClientSize().x, RowsWindow()->GetPosition().y));
      if (m_events) m_events->OnListScrolled();
    });
  };
  rows->Bind(wxEVT_MOUSEWHEEL, scrolled);
  // The scroll bars are the list's own: their events come to the list, not to its rows.
  for (auto type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                    wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                    wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(type, scrolled);
}

CWxReportList::~CWxReportList() {
  m_events = nullptr;
  // The generic list still reports focus changes while its base part goes; the handlers bound
  // above belong to this part and must not run then.
  SetEvtHandlerEnabled(false);
}

void CWxReportList::OnMouse(wxMouseEvent& event) {
  event.Skip();
  int flags = 0;
  const long row = HitTest(event.GetPosition(), flags);
  // The position is the rows' window's; columns are counted from the list's left edge.
  const int column = ColumnAt(event.GetPosition().x);
  // The row is kept with its own id and its item data: the click's loss of focus may end an edit
  // whose report fills the rows anew before the click is told, and the row hit is then found again.
  const bool hit = ValidRow(row);
  const u64 id = hit ? m_rows[static_cast<std::size_t>(row)].id : 0;
  const u64 data = hit ? m_rows[static_cast<std::size_t>(row)].data : 0;
  // Reported after the list handled the click (selection, check box), as a click notification.
  CallAfter([this, column, hit, id, data] {
    if (m_events) m_events->OnListClick(hit ? RowFoundAgain(id, data) : -1, column);
  });
}

int CWxReportList::RowFoundAgain(u64 id, u64 data) const {
  for (std::size_t at = 0; at < m_rows.size(); ++at)
    if (m_rows[at].id == id) return static_cast<int>(at);
  // Filled anew: the rows have new ids. Item data may repeat, and a row that shares it with
  // another could be the wrong one: only a row that carries it alone is taken.
  int found = -1;
  for (std::size_t at = 0; at < m_rows.size(); ++at) {
    if (m_rows[at].data != data) continue;
    if (found >= 0) return -1;
    found = static_cast<int>(at);
  }
  return found;
}

void CWxReportList::OnRowsPaint(wxPaintEvent& event) {
  auto* rows = dynamic_cast<wxWindow*>(event.GetEventObject());
  if (m_inRowsPaint || !rows) {
    event.Skip();  // the list's own painting
    return;
  }
  // The same event once more through the rows' window: this handler steps aside, the list
  // paints its rows, the rows drawn are noted, and the coloured cells are painted over them in the
  // same pass.
  m_inRowsPaint = true;
  rows->GetEventHandler()->ProcessEvent(event);
  m_inRowsPaint = false;
  NotePaintedRows(rows);
  if (m_events && m_events->WantsCellColours())
    PaintCellColours(rows);
  else
    wxPaintDC dc(rows);  // a paint event is answered with a paint context, drawn or not
  event.Skip(false);
}

wxRect CWxReportList::RowInRowsWindow(int row) {
  wxRect line;
  if (!ValidRow(row) || !GetItemRect(row, line)) return {};
  wxWindow* rows = RowsWindow();
  line.SetPosition(rows->ScreenToClient(ClientToScreen(line.GetPosition())));
  return line;
}

void CWxReportList::NotePaintedRows(wxWindow* rows) {
  m_painted.clear();
  m_paintedKnown = true;
  if (m_rows.empty()) return;
  const int height = rows->GetClientSize().y;
  const long first = std::max(0L, GetTopItem());
  const long last = std::min(static_cast<long>(m_rows.size()) - 1, first + GetCountPerPage() + 1);
  for (long row = first; row <= last; ++row) {
    const wxRect line = RowInRowsWindow(static_cast<int>(row));
    if (line.IsEmpty() || line.GetBottom() < 0 || line.y >= height) continue;
    m_painted.push_back({line.y, line.y + line.height, m_rows[static_cast<std::size_t>(row)].id});
  }
}

bool CWxReportList::PaintedRowNow(int y, int* paintedTop, int* nowTop) {
  const SPaintedRow* seen = nullptr;
  for (const SPaintedRow& p : m_painted)
    if (y >= p.top && y < p.bottom) seen = &p;
  // Laid out at the press: the toolkit's list lays itself out anew after a change (rows added or
  // taken away, a column widened) only at its next idle time, and a press before that goes by.
  // (This may paint the rows anew: what the user saw was taken first.)
  const SPaintedRow saw = seen ? *seen : SPaintedRow{};
  Update();
  if (!seen) {
    int flags = 0;
    const long now = HitTest(wxPoint(0, y), flags);
    *paintedTop = *nowTop = 0;
    return !ValidRow(now);
  }
  const auto it =
      std::find_if(m_rows.begin(), m_rows.end(), [&](const SRow& r) { return r.id == saw.id; });
  if (it == m_rows.end()) return false;
  const wxRect line = RowInRowsWindow(static_cast<int>(it - m_rows.begin()));
  const int offset = y - saw.top;
  if (line.IsEmpty() || line.y + offset < 0 || line.y + offset >= RowsWindow()->GetClientSize().y) return false;
  *paintedTop = saw.top;
  *nowTop = line.y;
  return true;
}

void CWxReportList::OnPress(wxMouseEvent& event) {
  if (m_paintedKnown) {
    int paintedTop = 0, nowTop = 0;
    if (!PaintedRowNow(event.GetPosition().y, &paintedTop, &nowTop)) return;  // on none
    // The list hit-tests the press where the row the user saw lies now.
    event.m_y += nowTop - paintedTop;
  } else {
    Update();
  }
  if (event.GetEventType() == wxEVT_LEFT_DOWN)
    OnMouse(event);
  else
    event.Skip();
}

void CWxReportList::PaintCellColours(wxWindow* rows) {
  wxPaintDC dc(rows);
  if (!m_events || m_rows.empty()) return;
  dc.SetFont(GetFont());
  const long first = std::max(0L, GetTopItem());
  const long last = std::min(static_cast<long>(m_rows.size()) - 1, first + GetCountPerPage() + 1);
  const int checkRoom = HasCheckBoxes() ? wxRendererNative::Get().GetCheckBoxSize(this).x + 6 : 0;
  for (long row = first; row <= last; ++row)
    for (int column = 0; column < GetColumnCount(); ++column) {
      COLORREF background = ToColorRef(GetBackgroundColour());
      COLORREF text = ToColorRef(GetForegroundColour());
      if (!m_events->GetCellColours(static_cast<int>(row), column, &background, &text)) continue;
      wxRect cell;
      if (!wxListCtrl::GetSubItemRect(row, column, cell, wxLIST_RECT_BOUNDS)) continue;
      cell.SetPosition(rows->ScreenToClient(ClientToScreen(cell.GetPosition())));
      if (column == 0) {
        cell.x += checkRoom;
        cell.width -= checkRoom;
      }
      // The grid lines at the right and bottom edges stay.
      cell.width -= 1;
      cell.height -= 1;
      if (cell.width <= 0 || cell.height <= 0) continue;
      wxDCClipper clip(dc, cell);
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(FromColorRef(background)));
      dc.DrawRectangle(cell);
      const wxString shown =
          wxControl::Ellipsize(OnGetItemText(row, column), dc, wxELLIPSIZE_END, cell.width - 8);
      if (shown.empty()) continue;
      const wxSize extent = dc.GetTextExtent(shown);
      dc.SetTextForeground(FromColorRef(text));
      dc.DrawText(shown, cell.x + 4, cell.y + (cell.height - extent.y) / 2);
    }
}

void CWxReportList::ScheduleFit() {
  if (m_fitPending) return;
  m_fitPending = true;
  CallAfter([this] {
    m_fitPending = false;
    FitColumns();
  });
}

int CWxReportList::FitWidth(int column) {
  wxListItem item;
  item.SetMask(wxLIST_MASK_TEXT);
  int width = 0;
  // The title with the header's margins and room for a sort mark.
  if (GetColumn(column, item) && !item.GetText().empty()) width = GetTextExtent(item.GetText()).x + 24;
  const int checkRoom = column == 0 && HasCheckBoxes() ? wxRendererNative::Get().GetCheckBoxSize(this).x + 6 : 0;
  for (const SRow& row : m_rows)
    if (static_cast<std::size_t>(column) < row.texts.size() && !row.texts[static_cast<std::size_t>(column)].empty())
      width = std::max(width, GetTextExtent(FromBytes(row.texts[static_cast<std::size_t>(column)])).x + 16 + checkRoom);
  return width;
}

void CWxReportList::FitColumns() {
  // Widened only: a column keeps the width it was given when that is enough.
  bool widened = false;
  for (int column = 0; column < GetColumnCount(); ++column) {
    const int need = FitWidth(column);
    if (GetColumnWidth(column) < need) {
      wxListCtrl::SetColumnWidth(column, need);
      widened = true;
    }
  }
  // The cells moved sideways, as a scroll moves them: an open field follows its cell.
  if (widened && m_events) m_events->OnListScrolled();
}

wxWindow* CWxReportList::RowsWindow() {
  // The generic list draws its rows in a child window below its header window: the taller child.
  wxWindow* rows = nullptr;
  for (wxWindow* child : GetChildren())
    if (child != m_editor && child->GetClassInfo() &&
        wxString(child->GetClassInfo()->GetClassName()) == "wxListMainWindow")
      return child;
  for (wxWindow* child : GetChildren())
    if (child != m_editor && (!rows || child->GetSize().y > rows->GetSize().y)) rows = child;
  return rows ? rows : this;
}

wxRect CWxReportList::CellRect(int row, int column) {
  wxRect line;
  if (!ValidRow(row) || column < 0 || column >= GetColumnCount() || !GetItemRect(row, line)) return {};
  // Rows of the line's height one under the other, columns side by side, both less the scroll
  // position in pixels, from the rows window's origin (a line rectangle of the list itself lies
  // a pixel below its row).
  int left = 0;
  for (int c = 0; c < column; ++c) left += GetColumnWidth(c);
  wxPoint at;
  CalcScrolledPosition(left, row * line.height, &at.x, &at.y);
  return wxRect(at + RowsWindow()->GetPosition(), wxSize(GetColumnWidth(column), line.height));
}

void CWxReportList::ScrollByPixels(int dx, int dy) {
  // Rows just changed are laid out first (the toolkit's list does it only at its next idle time):
  // a scroll of a list filled anew went beyond where it was asked to.
  Update();
  int unitX = 0, unitY = 0, startX = 0, startY = 0;
  GetScrollPixelsPerUnit(&unitX, &unitY);
  GetViewStart(&startX, &startY);
  // The list scrolls in whole units (columns by a few pixels, rows by lines): rounded away from
  // zero, so that a cell brought into view lies wholly inside.
  auto units = [](int pixels, int unit) {
    if (unit <= 0) return 0;
    return pixels >= 0 ? (pixels + unit - 1) / unit : -((unit - 1 - pixels) / unit);
  };
  const std::pair<int, int> moves[] = {{wxHORIZONTAL, startX + units(dx, unitX)},
                                       {wxVERTICAL, startY + units(dy, unitY)}};
  for (auto [orientation, position] : moves) {
    position =
        std::clamp(position, 0, std::max(0, GetScrollRange(orientation) - GetScrollThumb(orientation)));
    if (position == (orientation == wxHORIZONTAL ? startX : startY)) continue;
    // As a drag of the scroll bar moves it: the bar first, then its event, on which the list
    // forgets the rows it showed and finds them again at the bar's new position. (A plain
    // Scroll, or the event before the bar, leaves it drawing the rows of the old position.)
    SetScrollPos(orientation, position);
    wxScrollWinEvent event(wxEVT_SCROLLWIN_THUMBRELEASE, position, orientation);
    event.SetEventObject(this);
    GetEventHandler()->ProcessEvent(event);
  }
}

int CWxReportList::ColumnAt(int x) const {
  // x in the unscrolled rows, in pixels (the scroll bars count in steps of their own).
  int left = 0;
  CalcUnscrolledPosition(x, 0, &x, nullptr);
  for (int c = 0; c < GetColumnCount(); ++c) {
    const int width = GetColumnWidth(c);
    if (x >= left && x < left + width) return c;
    left += width;
  }
  return -1;
}

void CWxReportList::ReportState(long row, unsigned oldState) {
  if (!ValidRow(row)) return;
  const std::size_t r = static_cast<std::size_t>(row);
  if (m_knownState.size() < m_rows.size()) m_knownState.resize(m_rows.size(), 0);
  const unsigned before = oldState ? oldState : m_knownState[r];
  const unsigned now = m_face.GetItemState(static_cast<int>(row));
  m_knownState[r] = now;
  if (!m_events || before == now) return;
  SListItemChange change;
  change.row = static_cast<int>(row);
  change.data = m_rows[r].data;
  change.stateChanged = true;
  change.oldState = before;
  change.newState = now;
  change.byUser = m_programChanges == 0;
  m_events->OnListItemChanged(change);
}

wxString CWxReportList::OnGetItemText(long item, long column) const {
  if (!ValidRow(item) || column < 0) return {};
  const SRow& row = m_rows[static_cast<std::size_t>(item)];
  return static_cast<std::size_t>(column) < row.texts.size()
             ? FromBytes(row.texts[static_cast<std::size_t>(column)])
             : wxString();
}

wxItemAttr* CWxReportList::OnGetItemColumnAttr(long item, long column) const {
  if (!m_events || !m_events->WantsCellColours()) return nullptr;
  COLORREF background = ToColorRef(GetBackgroundColour());
  COLORREF text = ToColorRef(GetForegroundColour());
  if (!m_events->GetCellColours(static_cast<int>(item), static_cast<int>(column), &background, &text))
    return nullptr;
  m_attr.SetBackgroundColour(FromColorRef(background));
  m_attr.SetTextColour(FromColorRef(text));
  return &m_attr;
}

bool CWxReportList::OnGetItemIsChecked(long item) const {
  return ValidRow(item) && m_rows[static_cast<std::size_t>(item)].checked;
}

wxTextCtrl* CWxReportList::Editor() {
  if (!m_editor) {
    // A window of its own, a sibling of the list in its parent, carries the text field: raised
    // above the list, it is drawn over the rows.
    m_editorHost =
        new wxWindow(GetParent() ? GetParent() : this, wxID_ANY, wxPoint(0, 0), wxSize(1, 1), wxBORDER_NONE);
    m_editorHost->Hide();
    m_editor =
        new wxTextCtrl(m_editorHost, wxID_ANY, wxString(), wxPoint(0, 0), wxSize(1, 1), wxBORDER_SIMPLE);
    m_editor->Bind(wxEVT_CHAR, [](wxKeyEvent& e) {
      const wxChar c = e.GetUnicodeKey();
      if (c != WXK_NONE && !CEditListCtrl::EditListEditProc(static_cast<unsigned>(c))) return;
      e.Skip();
    });
    m_editor->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
      e.Skip();
      // The window losing the keyboard ends no edit (FieldFocus.h).
      if (m_events && !FocusLeftWithItsWindow(m_editor)) m_events->OnEditorKillFocus();
    });
  }
  m_editor->SetFont(GetFont());
  return m_editor;
}

void CWxReportList::EndInPlaceEdit() {
  // As the field's loss of the keyboard to another control: the list's rules end an open edit
  // with the field's text.
  if (m_events && m_editor) m_events->OnEditorKillFocus();
}

// ---- the face ----

int CWxReportList::CFace::InsertColumn(int column, const std::string& title, int width) {
  const long at = w.wxListCtrl::InsertColumn(column, FromBytes(title), wxLIST_FORMAT_LEFT, width);
  for (SRow& row : w.m_rows)
    if (at >= 0 && static_cast<std::size_t>(at) <= row.texts.size())
      row.texts.insert(row.texts.begin() + at, {});
  w.ScheduleFit();
  return static_cast<int>(at);
}

void CWxReportList::CFace::DeleteColumn(int column) {
  if (!w.wxListCtrl::DeleteColumn(column)) return;
  for (SRow& row : w.m_rows)
    if (static_cast<std::size_t>(column) < row.texts.size()) row.texts.erase(row.texts.begin() + column);
}

int CWxReportList::CFace::InsertItem(int row, const std::string& text) {
  const int at = (row < 0 || row > GetItemCount()) ? GetItemCount() : row;
  SRow r;
  r.id = w.m_nextRowId++;
  r.texts.resize(static_cast<std::size_t>(std::max(1, w.GetColumnCount())));
  r.texts[0] = text;
  w.m_rows.insert(w.m_rows.begin() + at, r);
  w.m_knownState.insert(w.m_knownState.begin() + std::min<std::size_t>(at, w.m_knownState.size()), 0u);
  w.SetItemCount(static_cast<long>(w.m_rows.size()));
  w.Refresh();
  w.ScheduleFit();
  return at;
}

void CWxReportList::CFace::DeleteItem(int row) {
  if (!w.ValidRow(row)) return;
  CProgramChange change(w.m_programChanges);
  w.m_rows.erase(w.m_rows.begin() + row);
  if (static_cast<std::size_t>(row) < w.m_knownState.size())
    w.m_knownState.erase(w.m_knownState.begin() + row);
  w.SetItemCount(static_cast<long>(w.m_rows.size()));
  w.Refresh();
}

void CWxReportList::CFace::DeleteAllItems() {
  CProgramChange change(w.m_programChanges);
  w.m_rows.clear();
  w.m_knownState.clear();
  w.wxListCtrl::DeleteAllItems();
  w.Refresh();
}

void CWxReportList::CFace::SetItemText(int row, int column, const std::string& text) {
  if (!w.ValidRow(row) || column < 0) return;
  SRow& r = w.m_rows[static_cast<std::size_t>(row)];
  if (static_cast<std::size_t>(column) >= r.texts.size())
    r.texts.resize(static_cast<std::size_t>(column) + 1);
  r.texts[static_cast<std::size_t>(column)] = text;
  w.RefreshItem(row);
  w.ScheduleFit();
}

std::string CWxReportList::CFace::GetItemText(int row, int column) const {
  if (!w.ValidRow(row) || column < 0) return {};
  const SRow& r = w.m_rows[static_cast<std::size_t>(row)];
  return static_cast<std::size_t>(column) < r.texts.size() ? r.texts[static_cast<std::size_t>(column)]
                                                           : std::string();
}

void CWxReportList::CFace::SetItemData(int row, u64 data) {
  if (w.ValidRow(row)) w.m_rows[static_cast<std::size_t>(row)].data = data;
}

u64 CWxReportList::CFace::GetItemData(int row) const {
  return w.ValidRow(row) ? w.m_rows[static_cast<std::size_t>(row)].data : 0;
}

void CWxReportList::CFace::SetCheck(int row, bool checked) {
  if (!w.ValidRow(row)) return;
  SRow& r = w.m_rows[static_cast<std::size_t>(row)];
  if (r.checked == checked) return;
  r.checked = checked;
  w.RefreshItem(row);
  if (!w.m_events) return;
  SListItemChange change;
  change.row = row;
  change.data = r.data;
  change.checkChanged = true;
  change.oldChecked = !checked;
  change.newChecked = checked;
  change.byUser = false;
  w.m_events->OnListItemChanged(change);
}

bool CWxReportList::CFace::GetCheck(int row) const {
  return w.ValidRow(row) && w.m_rows[static_cast<std::size_t>(row)].checked;
}

void CWxReportList::CFace::SetItemState(int row, unsigned state, unsigned mask) {
  if (!w.ValidRow(row)) return;
  CProgramChange change(w.m_programChanges);
  long wxState = 0, wxMask = 0;
  if (mask & LIST_STATE_SELECTED) {
    wxMask |= wxLIST_STATE_SELECTED;
    if (state & LIST_STATE_SELECTED) wxState |= wxLIST_STATE_SELECTED;
  }
  if (mask & LIST_STATE_FOCUSED) {
    wxMask |= wxLIST_STATE_FOCUSED;
    if (state & LIST_STATE_FOCUSED) wxState |= wxLIST_STATE_FOCUSED;
  }
  const unsigned before = GetItemState(row);
  w.wxListCtrl::SetItemState(row, wxState, wxMask);
  // wx may or may not report the change itself; report it once, as the program's.
  if (w.m_knownState.size() < w.m_rows.size()) w.m_knownState.resize(w.m_rows.size(), 0);
  const unsigned now = GetItemState(row);
  const unsigned known = w.m_knownState[static_cast<std::size_t>(row)];
  w.m_knownState[static_cast<std::size_t>(row)] = now;
  if (w.m_events && known != now && before != now) {
    SListItemChange c;
    c.row = row;
    c.data = w.m_rows[static_cast<std::size_t>(row)].data;
    c.stateChanged = true;
    c.oldState = before;
    c.newState = now;
    c.byUser = false;
    w.m_events->OnListItemChanged(c);
  }
}

unsigned CWxReportList::CFace::GetItemState(int row) const {
  if (!w.ValidRow(row)) return 0;
  const long s = w.wxListCtrl::GetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  return ((s & wxLIST_STATE_SELECTED) ? LIST_STATE_SELECTED : 0u) |
         ((s & wxLIST_STATE_FOCUSED) ? LIST_STATE_FOCUSED : 0u);
}

int CWxReportList::CFace::GetNextSelected(int after) const {
  return static_cast<int>(w.GetNextItem(after, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void CWxReportList::CFace::SortItems(const std::function<int(u64, u64)>& compare) {
  CProgramChange change(w.m_programChanges);
  std::vector<u64> selected;
  for (int row = GetNextSelected(-1); row >= 0; row = GetNextSelected(row))
    selected.push_back(GetItemData(row));
  std::vector<std::size_t> order(w.m_rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return compare(w.m_rows[a].data, w.m_rows[b].data) < 0;
  });
  std::vector<SRow> sorted;
  sorted.reserve(order.size());
  for (std::size_t i : order) sorted.push_back(std::move(w.m_rows[i]));
  w.m_rows = std::move(sorted);
  // The selection follows its rows, not their old positions.
  for (int row = 0; row < GetItemCount(); ++row) {
    const bool sel = std::find(selected.begin(), selected.end(), GetItemData(row)) != selected.end();
    w.wxListCtrl::SetItemState(row, sel ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    if (static_cast<std::size_t>(row) < w.m_knownState.size())
      w.m_knownState[static_cast<std::size_t>(row)] = GetItemState(row);
  }
  w.Refresh();
}

SListRect CWxReportList::CFace::GetClientRect() const {
  const wxSize size = w.GetClientSize();
  return SListRect{0, 0, size.x, size.y};
}

SListRect CWxReportList::CFace::GetSubItemRect(int row, int column) const {
  const wxRect rect = w.CellRect(row, column);
  return rect.IsEmpty() ? SListRect{} : SListRect{rect.x, rect.y, rect.GetRight() + 1, rect.GetBottom() + 1};
}

SListRect CWxReportList::CFace::GetWindowRectInClient() const {
  // The placement arithmetic of the edit rules allows 3 pixels for a native list's frame; this
  // list reports its window shifted by them, so that the editor lands on the cell.
  const wxSize size = w.GetClientSize();
  return SListRect{-3, -3, size.x - 3, size.y - 3};
}

SListRect CWxReportList::CFace::GetHeaderRect() const {
  wxWindow* rows = w.RowsWindow();
  const int height = rows && rows != &w ? rows->GetPosition().y : 0;
  return SListRect{0, 0, w.GetClientSize().x, height};
}

void CWxReportList::CFace::EditorSetText(const std::string& text) {
  w.Editor()->ChangeValue(FromBytes(text));
}

std::string CWxReportList::CFace::EditorGetText() const {
  if (!w.m_editor) return {};
  const wxString value = w.m_editor->GetValue();
  const wxScopedCharBuffer utf8 = value.ToUTF8();
  return std::string(utf8.data(), utf8.length());
}

void CWxReportList::CFace::EditorFocusAndSelectAll() {
  wxTextCtrl* editor = w.Editor();
  w.m_editorHost->Show();
  editor->SetFocus();
  // All of it selected with the caret at its end, so that the end is in view and typing replaces
  // the text. (The toolkit's ShowPosition moves the caret of a one-line field: the selection would
  // go.)
  editor->SetSelection(editor->GetLastPosition(), 0);
}

void CWxReportList::CFace::EditorPlace(const SListRect& rect, bool show) {
  wxTextCtrl* editor = w.Editor();
  wxWindow* host = w.m_editorHost;
  // The field shows only over the rows, as a child of the list would: the host is cut to the part
  // of the cell that lies over them, and the field inside it keeps the cell's size and place.
  wxWindow* rows = w.RowsWindow();
  const wxRect cell(rect.left, rect.top, rect.Width(), rect.Height());
  const wxRect shown = cell.Intersect(wxRect(rows->GetPosition(), rows->GetClientSize()));
  if (show && !shown.IsEmpty()) {
    // From the list's client coordinates to those of the host's window.
    const wxPoint origin = host->GetParent()->ScreenToClient(w.ClientToScreen(wxPoint(0, 0)));
    host->SetSize(wxRect(shown.GetPosition() + origin, shown.GetSize()));
    editor->SetSize(cell.x - shown.x, cell.y - shown.y, cell.width, cell.height);
    host->Show();
    host->Raise();
  } else if (rect.Width() > 0 && rect.Height() > 0 && editor->HasFocus()) {
    // Out of sight, still focused: hiding it would end the edit.
    host->SetSize(-10000, -10000, rect.Width(), rect.Height());
  } else {
    // The keyboard goes back to the list: a hidden field would take it along, and then no window
    // of the dialog would have it (the next Escape would not close the dialog).
    if (editor->HasFocus()) w.SetFocus();
    host->Hide();
  }
}
