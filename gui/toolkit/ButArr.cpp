// Button grids and indicator rows.

#include "gui/toolkit/ButArr.h"

#include <algorithm>

#include "gui/toolkit/MemberTable.h"

namespace {
// Lays out buttons on a panel and passes later changes of value, title, style and visibility on to
// them. The grid builders end in Build, while CreateFromBitmaps lays out a single row itself; both
// size the member table, place the panel, make new buttons, clear leftover entries and then shift
// everything to the target position. m_buttons is indexed by position and the member table by
// order of creation, so the two indices differ once a position has no bitmap. The panel doubles as
// the sign that a build has taken place: several setters and GetSize do nothing without it.
constexpr double kTitleLine = 18;
}  // namespace

CButArrBack::CButArrBack(const CRect& rect) : CKvBack(rect, 2, true) {
  setDirty(true);
  setMouseEnabled(false);
}

// The title is drawn after the base class has painted the panel, so the background cannot cover
// it.
void CButArrBack::draw(CDrawContext* context) {
  if (!context) return;
  CKvBack::draw(context);
  DrawPanelTitle(context, getViewSize(), m_title);
  setDirty(false);
}

CButArr::CButArr(CFrame* frame) : CViewGroup(frame) {}

CButArr::~CButArr() {
  RemoveAll();
}

bool CButArr::CreateUniform(const CPoint& position, float spacing, unsigned count, unsigned rows,
                            int32 tagBase, CBitmap* bitmap, CControlListener* listener, bool titleSpace) {
  return Build(position, spacing, count, rows, tagBase, bitmap, nullptr, listener, titleSpace);
}

bool CButArr::CreateFromArray(const CPoint& position, float spacing, unsigned rows, int32 tagBase,
                              CBitmap* const* bitmaps, unsigned count, CControlListener* listener,
                              bool titleSpace) {
  return Build(position, spacing, count, rows, tagBase, nullptr, bitmaps, listener, titleSpace);
}

bool CButArr::CreateFromVector(const CPoint& position, float spacing, unsigned rows, int32 tagBase,
                               const std::vector<CBitmap*>& bitmaps, CControlListener* listener,
                               bool titleSpace) {
  static CBitmap* const kNone = nullptr;
  return Build(position, spacing, static_cast<unsigned>(bitmaps.size()), rows, tagBase, nullptr,
               bitmaps.empty() ? &kNone : bitmaps.data(), listener, titleSpace);
}

// Gives up only the references held in m_buttons. Table entries release theirs separately, in
// ClearFrom or when the table is cleared.
void CButArr::ReleaseButtons() {
  for (CKvButton* b : m_buttons)
    if (b) b->forget();
  m_buttons.clear();
}

void CButArr::PrepareTable(unsigned count) {
  RemoveFromFrame(false, 0);
  const unsigned members = count + 1;
  // The button count survives RemoveAll, so the table size is compared as well. When both match,
  // the table and panel are kept and the panel is merely resized, which preserves its title.
  if (count != m_buttonCount || members != m_members.size()) RemoveAll();
  m_buttonCount = count;
  if (m_members.empty()) {
    m_members.resize(members);
    m_memberCount = members;
  }
}

void CButArr::SetMember(unsigned index, CView* view, const CPoint& offset, bool mouse) {
  if (index < m_members.size()) SetMemberView(m_members[index], view, offset, mouse);
}

void CButArr::ClearFrom(unsigned index) {
  for (unsigned i = index; i < m_members.size(); ++i) {
    SGroupMember& m = m_members[i];
    if (m.view) m.view->forget();
    if (m.group) m.group->forget();
    m = SGroupMember();
  }
}

void CButArr::PlacePanel(const CRect& rect) {
  if (m_panel)
    m_panel->setViewSize(rect, true);
  else
    m_panel = new CButArrBack(rect);
  SetMember(0, m_panel, CPoint(0, 0), false);
}

bool CButArr::Build(const CPoint& position, float spacing, unsigned count, unsigned rows, int32 tagBase,
                    CBitmap* common, CBitmap* const* list, CControlListener* listener, bool titleSpace) {
  m_titleSpace = titleSpace;
  // A grid of no rows would divide by zero: it is laid out as one row.
  m_rows = std::max(rows, 1u);
  // Refused before PrepareTable, so a failed call leaves the existing panel and buttons in place.
  if ((!common && !list) || !listener) return false;
  PrepareTable(count);

  auto bitmapAt = [&](unsigned j) { return common ? common : list[j]; };
  // Rounds up: 5 buttons in 2 rows give (5 - 1) / 2 + 1 = 3 columns. A count of 0 is handled apart
  // because count - 1 would wrap around in unsigned arithmetic.
  const unsigned columns = count == 0 ? 1 : (count - 1) / m_rows + 1;
  double cellW = 0, cellH = 0;
  auto widen = [&](CBitmap* b) {
    if (!b) return;
    cellW = std::max(cellW, b->getWidth());
    // A button shows half of its bitmap's height, so cells are measured by that half.
    cellH = std::max(cellH, b->getHeight() / 2);
  };
  widen(common);
  if (list)
    for (unsigned j = 0; j < count; ++j) widen(list[j]);

  const double title = titleSpace ? kTitleLine : 0;
  CRect panelRect(0, 0, 0, title);
  // An empty first bitmap leaves the panel without size.
  const CBitmap* first = common ? common : (count > 0 ? list[0] : nullptr);
  if (first) {
    const float s = spacing;
    // The 4 is a margin of 2 on either side. With 20 x 20 cells, spacing 2, 3 columns and 2 rows
    // the panel is 3 * 20 + 2 * 2 + 4 = 68 wide and 46 high, or 64 high with the title line.
    panelRect.right = columns * cellW + static_cast<float>(columns - 1) * s + 4;
    panelRect.bottom = m_rows * cellH + static_cast<float>(m_rows - 1) * s + 4 + title;
  }
  PlacePanel(panelRect);

  ReleaseButtons();
  m_buttons.assign(count, nullptr);
  // Counts the entries really filled, starting after the panel; it falls behind j when a bitmap is
  // empty.
  unsigned member = 1;
  for (unsigned j = 0; j < count; ++j) {
    CBitmap* b = bitmapAt(j);
    if (!b) continue;
    const float w = static_cast<float>(b->getWidth()), h2 = static_cast<float>(b->getHeight()) / 2;
    auto* button = new CKvButton(CRect(0, 0, w, h2), listener, tagBase + static_cast<int32>(j), 1, b);
    m_buttons[j] = button;
    // Positions run down a column first. With 2 rows, 20 x 20 buttons and spacing 2, position 3 is
    // column 1, row 1, so x = 22 + 2 = 24 and y = 24, plus 18 below a title.
    const float x = static_cast<float>(j / m_rows) * (w + spacing) + 2 + (static_cast<float>(cellW) - w) / 2;
    const float y = static_cast<float>(j % m_rows) * (h2 + spacing) + 2 +
                    (static_cast<float>(cellH) - h2) / 2 + static_cast<float>(title);
    SetMember(member++, button, CPoint(x, y), true);
  }
  ClearFrom(member);
  // Must follow the SetMember calls: those set offsets relative to the panel, and Move adds the
  // position to each once.
  Move(position);
  SetVisible(m_visible);
  return true;
}

bool CButArr::CreateFromBitmaps(const CRect& rect, const std::vector<CBitmap*>& bitmaps,
                                CControlListener* listener, bool framed) {
  m_titleSpace = false;
  m_rows = 1;
  if (bitmaps.empty() || !listener) return false;
  const auto count = static_cast<unsigned>(bitmaps.size());
  PrepareTable(count);

  double cellH = 0;
  float widths = 0;
  for (CBitmap* b : bitmaps)
    if (b) {
      cellH = std::max(cellH, b->getHeight() / 2);
      widths += static_cast<float>(b->getWidth());
    }
  const double g = framed ? 4 : 0;
  PlacePanel(CRect(0, 0, rect.getWidth() + g, cellH + g));
  // The panel exists even when unframed, because GetSize, IsOn and SetValue depend on it.
  if (!framed) m_panel->SetHidden(true);
  m_panel->setDirty(true);

  ReleaseButtons();
  m_buttons.assign(count, nullptr);
  // Shares the width left over among the gaps: three bitmaps of 20 in a width of 100 leave (100 -
  // 60) / 2 = 20, putting the buttons at x = 2, 42 and 82. A single button has no gap, which also
  // avoids dividing by zero.
  const float gap =
      count > 1 ? (static_cast<float>(rect.getWidth()) - widths) / static_cast<float>(count - 1) : 0;
  float x = 2;
  unsigned member = 1;
  for (unsigned i = 0; i < count; ++i) {
    CBitmap* b = bitmaps[i];
    if (!b) continue;
    const float w = static_cast<float>(b->getWidth()), h2 = static_cast<float>(b->getHeight()) / 2;
    auto* button = new CKvButton(CRect(0, 0, w, h2), listener, 0, 1, b);
    m_buttons[i] = button;
    SetMember(member++, button, CPoint(x, (static_cast<float>(cellH) - h2) / 2 + 2), true);
    x += w + gap;
  }
  ClearFrom(member);
  Move(rect.getTopLeft());
  SetVisible(m_visible);
  return true;
}

// The caller owns the added reference and must call forget() on it.
CKvButton* CButArr::GetButton(unsigned position) const {
  if (position >= m_buttons.size() || !m_buttons[position]) return nullptr;
  m_buttons[position]->remember();
  return m_buttons[position];
}

// After CreateFromBitmaps every tag is 0, so a search for 0 stops at the first button until SetTag
// has given them distinct tags.
bool CButArr::FindIndexByTag(unsigned* position, int32 tag) const {
  if (!position || *position >= m_buttons.size() || !m_buttons[*position]) return false;
  for (unsigned j = 0; j < m_buttons.size(); ++j)
    if (m_buttons[j] && m_buttons[j]->getTag() == tag) {
      *position = j;
      return true;
    }
  *position = m_buttonCount;
  return false;
}

int32 CButArr::GetTag(unsigned position) const {
  return position < m_buttons.size() && m_buttons[position] ? m_buttons[position]->getTag() : -1;
}

bool CButArr::IsOn(unsigned position) const {
  return m_panel && position < m_buttons.size() && m_buttons[position] &&
         m_buttons[position]->getValue() > 0.5f;
}

// Looks the entry up by view, since position + 1 is not its index when an earlier position is
// empty: if position 0 has no bitmap, the button at position 1 is member 1.
SGroupMember* CButArr::ButtonEntry(unsigned position) {
  if (position >= m_buttons.size() || !m_buttons[position]) return nullptr;
  return FindViewEntry(m_buttons[position]);
}

// With -1 the panel is switched along with the buttons; other negative positions are ignored.
void CButArr::SetColumnState(int position, bool shown) {
  bool changed = false;
  if (position < 0) {
    if (position != -1) return;
    for (unsigned i = 0; i < m_memberCount; ++i) {
      changed = changed || m_members[i].shown != shown;
      m_members[i].shown = shown;
    }
  } else if (SGroupMember* m = ButtonEntry(static_cast<unsigned>(position)); m && m->shown != shown) {
    m->shown = shown;
    changed = true;
  }
  if (changed) SetVisible(m_visible);
  if (m_panel) SetDirtyAll(true);
}

void CButArr::SetButtonAttached(int position, bool attached) {
  auto apply = [this, attached](SGroupMember& m) {
    // Kept apart from the view's own state, which also depends on the group's mouse and visibility
    // flags.
    m.mouse = attached;
    // The view follows at once, so an indicator row takes no click even before it is moved.
    if (m.view) m.view->setMouseEnabled(attached && m_mouseEnabled && m_visible);
  };
  if (position == -1) {
    for (unsigned i = 0; i < m_memberCount; ++i) apply(m_members[i]);
  } else if (position >= 0) {
    if (SGroupMember* m = ButtonEntry(static_cast<unsigned>(position))) apply(*m);
  }
}

void CButArr::SetTag(unsigned position, int32 tag) {
  if (position < m_buttons.size() && m_buttons[position]) m_buttons[position]->setTag(tag);
}

void CButArr::SetTitles(unsigned position, const char* offTitle, const char* onTitle) {
  if (!m_panel || position >= m_buttons.size() || !m_buttons[position]) return;
  m_buttons[position]->SetTitles(offTitle, onTitle);
  m_buttons[position]->setDirty(true);
}

void CButArr::SetValue(unsigned position, float value) {
  if (!m_panel || position >= m_buttons.size() || !m_buttons[position]) return;
  m_buttons[position]->setValue(value);
  m_buttons[position]->setDirty(true);
}

void CButArr::SetBackColour(const CColor& colour) {
  if (m_panel) m_panel->SetColour(colour);
}

void CButArr::SetItemStyle(int position, CFontRef font, float size, int style, const CColor& colour) {
  if (position == -1) {
    for (CKvButton* b : m_buttons)
      if (b) b->SetTextStyle(font, size, style, colour);
  } else if (position >= 0 && static_cast<unsigned>(position) < m_buttons.size() && m_buttons[position]) {
    m_buttons[position]->SetTextStyle(font, size, style, colour);
  }
}

void CButArr::SetBackSize(const CRect& rect) {
  if (m_panel) m_panel->setViewSize(rect, true);
}

// Ignored when the build reserved no title line. Null leaves the title unchanged; pass an empty
// string to clear it.
void CButArr::SetTitle(const char* title) {
  if (!m_panel || !title || !m_titleSpace) return;
  if (m_panel->GetTitle() == title) return;
  m_panel->SetTitle(title);
  SetDirtyAll(true);
}

// Offsets accumulate: two calls with (10, 0) shift the members by 20.
void CButArr::Move(const CPoint& offset) {
  MoveMembers(m_members, offset);
}

// May be called repeatedly, as the lists are emptied and the panel pointer is reset.
void CButArr::RemoveAll() {
  ClearMembers();
  ReleaseButtons();
  if (m_panel) {
    m_panel->forget();
    m_panel = nullptr;
  }
}

// Reports the panel's rectangle alone, and fails before the first build or after RemoveAll.
bool CButArr::GetSize(CRect& rect) {
  if (!m_panel) return false;
  rect = m_panel->getViewSize();
  return true;
}
