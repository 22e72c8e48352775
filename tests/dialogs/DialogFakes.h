#pragma once

// Recording stand-ins of the dialog faces for tests without a display.
//
// FakeReportList keeps rows like a report list, lays cells out on a fixed grid (row height 20,
// header 24, the columns' widths, minus the scroll position), records what its owner asked of the
// editor and the scroll bars, and plays the user: clicks, check boxes, typing, header drags.
// FakeDialogUi answers message boxes from a queue (a box closed by its owner answers as its close
// button would) and picks menu entries by text or id.

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/DialogUi.h"
#include "app/dialogs/EditListCtrl.h"
#include "app/dialogs/ReportList.h"

namespace dialog_test {

class FakeReportList final : public IReportList {
 public:
  static constexpr int kRowHeight = 20;
  static constexpr int kHeaderHeight = 24;

  explicit FakeReportList(int id = 1047, int width = 400, int height = 200)
      : id(id), width(width), height(height) {}

  struct SRow {
    std::vector<std::string> texts;
    u64 data = 0;
    bool checked = false;
    unsigned state = 0;
  };
  struct SColumn {
    std::string title;
    int width = 0;
  };

  int id;
  int width, height;
  int scrollX = 0, scrollY = 0;
  bool checkBoxes = false;
  std::vector<SColumn> columns;
  std::vector<SRow> rows;
  IReportListEvents* events = nullptr;
  // The editor.
  std::string editorText;
  bool editorShown = false;
  bool editorFocused = false;
  SListRect editorRect;
  // What was asked.
  std::vector<std::pair<int, int>> scrolls;
  int redraws = 0;
  int sorts = 0;
  int clears = 0;  // DeleteAllItems: the owner filled the list anew
  int colourQueries = 0;

  // ---- IReportList ----
  void SetEvents(IReportListEvents* e) override { events = e; }
  int GetControlId() const override { return id; }
  void EnableCheckBoxes(bool enable) override { checkBoxes = enable; }
  int InsertColumn(int column, const std::string& title, int w) override {
    const int at = std::clamp(column, 0, static_cast<int>(columns.size()));
    columns.insert(columns.begin() + at, SColumn{title, w});
    return at;
  }
  void DeleteColumn(int column) override {
    if (column >= 0 && column < static_cast<int>(columns.size())) columns.erase(columns.begin() + column);
  }
  int GetColumnCount() const override { return static_cast<int>(columns.size()); }
  void SetColumnWidth(int column, int w) override {
    if (column >= 0 && column < static_cast<int>(columns.size()))
      columns[static_cast<std::size_t>(column)].width = w;
  }
  int GetColumnWidth(int column) const override {
    return column >= 0 && column < static_cast<int>(columns.size())
               ? columns[static_cast<std::size_t>(column)].width
               : 0;
  }
  int GetItemCount() const override { return static_cast<int>(rows.size()); }
  int InsertItem(int row, const std::string& text) override {
    const int at = (row < 0 || row > GetItemCount()) ? GetItemCount() : row;
    SRow r;
    r.texts.resize(std::max<std::size_t>(1, columns.size()));
    r.texts[0] = text;
    rows.insert(rows.begin() + at, r);
    return at;
  }
  void DeleteItem(int row) override {
    if (Valid(row)) rows.erase(rows.begin() + row);
  }
  void DeleteAllItems() override {
    ++clears;
    rows.clear();
  }
  void SetItemText(int row, int column, const std::string& text) override {
    if (!Valid(row) || column < 0) return;
    auto& texts = rows[static_cast<std::size_t>(row)].texts;
    if (static_cast<std::size_t>(column) >= texts.size()) texts.resize(static_cast<std::size_t>(column) + 1);
    texts[static_cast<std::size_t>(column)] = text;
  }
  std::string GetItemText(int row, int column) const override {
    if (!Valid(row) || column < 0) return {};
    const auto& texts = rows[static_cast<std::size_t>(row)].texts;
    return static_cast<std::size_t>(column) < texts.size() ? texts[static_cast<std::size_t>(column)]
                                                           : std::string();
  }
  void SetItemData(int row, u64 data) override {
    if (Valid(row)) rows[static_cast<std::size_t>(row)].data = data;
  }
  u64 GetItemData(int row) const override {
    return Valid(row) ? rows[static_cast<std::size_t>(row)].data : 0;
  }
  void SetCheck(int row, bool checked) override { Check(row, checked, false); }
  bool GetCheck(int row) const override { return Valid(row) && rows[static_cast<std::size_t>(row)].checked; }
  void SetItemState(int row, unsigned state, unsigned mask) override { ChangeState(row, state, mask, false); }
  unsigned GetItemState(int row) const override {
    return Valid(row) ? rows[static_cast<std::size_t>(row)].state : 0;
  }
  int GetNextSelected(int after) const override {
    for (int r = after + 1; r < GetItemCount(); ++r)
      if (rows[static_cast<std::size_t>(r)].state & LIST_STATE_SELECTED) return r;
    return -1;
  }
  void SortItems(const std::function<int(u64, u64)>& compare) override {
    ++sorts;
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return compare(rows[a].data, rows[b].data) < 0; });
    std::vector<SRow> sorted;
    for (std::size_t i : order) sorted.push_back(rows[i]);
    rows = std::move(sorted);
  }
  SListRect GetClientRect() const override { return SListRect{0, 0, width, height}; }
  SListRect GetSubItemRect(int row, int column) const override {
    int left = 0;
    for (int c = 0; c < column && c < GetColumnCount(); ++c) left += GetColumnWidth(c);
    const int top = kHeaderHeight + row * kRowHeight - scrollY;
    return SListRect{left - scrollX, top, left - scrollX + GetColumnWidth(column), top + kRowHeight};
  }
  SListRect GetWindowRectInClient() const override { return SListRect{-3, -3, width - 3, height - 3}; }
  SListRect GetHeaderRect() const override { return SListRect{0, 0, width, kHeaderHeight}; }
  void Scroll(int dx, int dy) override {
    scrolls.emplace_back(dx, dy);
    scrollX += dx;
    scrollY += dy;
  }
  void Redraw() override { ++redraws; }
  void EditorSetText(const std::string& text) override { editorText = text; }
  std::string EditorGetText() const override { return editorText; }
  void EditorFocusAndSelectAll() override { editorFocused = true; }
  void EditorPlace(const SListRect& rect, bool show) override {
    if (show) editorRect = rect;
    if (!show && editorFocused && (rect.Width() <= 0 || rect.Height() <= 0)) {
      // Hiding the focused editor takes its focus away, as a window system does.
      editorFocused = false;
      editorShown = false;
      if (events) events->OnEditorKillFocus();
    }
    editorShown = show;
  }
  bool EditorShown() const override { return editorShown; }

  // ---- the user ----
  void UserClick(int row, int column) {
    if (editorFocused) LoseFocus();
    if (Valid(row)) Select(row);
    if (events) events->OnListClick(row, column);
  }
  void UserRightClick(int row) {
    if (Valid(row)) Select(row);
    if (events) events->OnListRightClick(row, 0);
  }
  void UserDoubleClick(int row) {
    if (Valid(row)) Select(row);
    if (events) events->OnListDoubleClick(row, 0);
  }
  void UserCheck(int row, bool checked) { Check(row, checked, true); }
  void Select(int row) {
    for (int r = 0; r < GetItemCount(); ++r)
      if (r != row && (rows[static_cast<std::size_t>(r)].state & LIST_STATE_SELECTED))
        ChangeState(r, 0, LIST_STATE_SELECTED | LIST_STATE_FOCUSED, true);
    ChangeState(row, LIST_STATE_SELECTED | LIST_STATE_FOCUSED, LIST_STATE_SELECTED | LIST_STATE_FOCUSED,
                true);
  }
  // Typing into the editor: the editor's filter decides, as the wx editor's does.
  void UserType(const std::string& text, bool replace = true) {
    if (replace) editorText.clear();
    for (unsigned char c : text)
      if (CEditListCtrl::EditListEditProc(c)) editorText += static_cast<char>(c);
  }
  void UserTypeCode(unsigned code) {
    if (CEditListCtrl::EditListEditProc(code)) editorText += static_cast<char>(code);
  }
  void LoseFocus() {
    editorFocused = false;
    if (events) events->OnEditorKillFocus();
  }
  void UserDragHeader() {
    if (events) events->OnListHeaderBeginTrack();
  }
  void UserClickHeader(int column) {
    if (events) events->OnListColumnClick(column);
  }
  void UserScroll(int dy) {
    scrollY += dy;
    if (events) events->OnListScrolled();
  }
  // A paint: every cell's colours are asked for only when the owner wants them.
  std::vector<std::vector<bool>> Paint(COLORREF listBackground = 0xFFFFFF, COLORREF listText = 0) {
    std::vector<std::vector<bool>> own;
    if (!events || !events->WantsCellColours()) return own;
    for (int r = 0; r < GetItemCount(); ++r) {
      own.emplace_back();
      for (int c = 0; c < GetColumnCount(); ++c) {
        COLORREF bg = listBackground, fg = listText;
        ++colourQueries;
        own.back().push_back(events->GetCellColours(r, c, &bg, &fg));
      }
    }
    return own;
  }
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> out;
    for (int r = 0; r < GetItemCount(); ++r) out.push_back(GetItemText(r, column));
    return out;
  }

 private:
  bool Valid(int row) const { return row >= 0 && row < GetItemCount(); }
  void Check(int row, bool checked, bool byUser) {
    if (!Valid(row)) return;
    SRow& r = rows[static_cast<std::size_t>(row)];
    if (r.checked == checked) return;
    r.checked = checked;
    SListItemChange change;
    change.row = row;
    change.data = r.data;
    change.checkChanged = true;
    change.oldChecked = !checked;
    change.newChecked = checked;
    change.byUser = byUser;
    if (events) events->OnListItemChanged(change);
  }
  void ChangeState(int row, unsigned state, unsigned mask, bool byUser) {
    if (!Valid(row)) return;
    SRow& r = rows[static_cast<std::size_t>(row)];
    const unsigned before = r.state;
    r.state = (r.state & ~mask) | (state & mask);
    if (before == r.state) return;
    SListItemChange change;
    change.row = row;
    change.data = r.data;
    change.stateChanged = true;
    change.oldState = before;
    change.newState = r.state;
    change.byUser = byUser;
    if (events) events->OnListItemChanged(change);
  }
};

class FakeDialogUi final : public IDialogUi {
 public:
  struct SBox {
    std::wstring text;
    EPromptButtons buttons;
    EPromptIcon icon;
    bool defaultNo;
    std::size_t under = 0;  // boxes of this UI open when it opened
    bool closed = false;    // answered by CloseMessageBox
  };
  std::vector<SBox> boxes;
  std::deque<EPromptResult> answers;  // the next boxes' answers; then Ok, or Yes for Yes/No
  std::vector<std::string> menus;     // every tracked menu, described
  std::string pick;                   // the entry text to choose; empty: dismiss
  u32 pickId = 0;                     // or its id
  int waitDepth = 0, waits = 0;
  // Runs while a box is open (a modal box keeps the loop running), before it is answered.
  std::function<void(const SBox&)> whileOpen;
  // Runs while a menu is open (it too keeps the loop running), before the entry is chosen.
  std::function<void()> whileMenuOpen;
  // Runs as a wait cursor comes up (the work under it may let the loop run: a unit's report).
  std::function<void()> whileWaiting;

  // The boxes open now, innermost last (indexes into boxes).
  const std::vector<std::size_t>& Open() const { return m_open; }
  // Whether the innermost box open now has been closed (its loop would end at its next turn).
  bool InnermostClosed() const { return !m_open.empty() && boxes[m_open.back()].closed; }

  EPromptResult MessageBox(const std::wstring& text, EPromptButtons buttons, EPromptIcon icon,
                           bool defaultNo) override {
    boxes.push_back({text, buttons, icon, defaultNo, m_open.size(), false});
    const std::size_t index = boxes.size() - 1;
    m_open.push_back(index);
    if (whileOpen) {
      const SBox box = boxes.back();
      whileOpen(box);
    }
    m_open.pop_back();
    EPromptResult answer = buttons == EPromptButtons::YesNo ? EPromptResult::Yes : EPromptResult::Ok;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    if (boxes[index].closed)
      return buttons == EPromptButtons::YesNo ? EPromptResult::No : EPromptResult::Cancel;
    return answer;
  }
  void CloseMessageBox() override {
    if (!m_open.empty()) boxes[m_open.back()].closed = true;
  }
  u32 TrackPopupMenu(const CPopupMenu& menu) override {
    menus.push_back(menu.Describe());
    if (whileMenuOpen) whileMenuOpen();
    if (pickId) return pickId;
    for (const auto& entry : menu.Entries())
      if (entry.kind == CPopupMenu::SEntry::Command && entry.text == pick) return entry.id;
    return 0;
  }
  void BeginWaitCursor() override {
    ++waitDepth;
    ++waits;
    if (whileWaiting) whileWaiting();
  }
  void EndWaitCursor() override { --waitDepth; }

 private:
  std::vector<std::size_t> m_open;
};

}  // namespace dialog_test
