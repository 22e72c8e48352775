// Selector arrays.

#include "gui/toolkit/MenuArr.h"

#include <algorithm>

#include "gui/toolkit/MemberTable.h"

namespace {
constexpr double kTitleRow = 18;
constexpr double kItemHeight = 16;
// The option menu styles of the selectors (popup over the control, check mark on the current).
constexpr int32 kSelectorStyle = kPopupStyle | kCheckStyle;

// Lets go of the reference each list entry holds from new, then empties the list so no pointer to
// a released view remains.
template <class T>
void ReleaseAll(std::vector<T*>& views) {
  for (T* v : views)
    if (v) v->forget();
  views.clear();
}
}  // namespace

CMenuArrBack::CMenuArrBack(const CRect& rect) : CKvBack(rect, 2, true) {
  // The panel is only a backdrop and must not take clicks.
  setMouseEnabled(false);
}

void CMenuArrBack::draw(CDrawContext* context) {
  if (!context) return;
  CKvBack::draw(context);
  DrawPanelTitle(context, getViewSize(), m_title);
  setDirty(false);
}

CMenuArr::CMenuArr(CFrame* frame) : CViewGroup(frame) {}

CMenuArr::~CMenuArr() {
  RemoveAll();
}

void CMenuArr::SetMember(unsigned index, CView* view, const CPoint& offset, bool mouse, bool shown) {
  SetMemberView(m_members[index], view, offset, mouse, shown);
}

bool CMenuArr::Build(const CPoint& origin, float spacing, unsigned n, unsigned rows, int tagBase,
                     CBitmap* selector, CBitmap* menu, CBitmap* edit, CControlListener* listener, bool title,
                     unsigned labelWidth) {
  // Build uses up one reference of each bitmap that is not null, on failure as on success. A
  // caller that wants to go on using a bitmap must hold another reference.
  auto releaseBitmaps = [&] {
    for (CBitmap* b : {selector, menu, edit})
      if (b) b->forget();
  };
  m_title = title;
  if (!selector || !listener) {
    releaseBitmaps();
    return false;
  }
  // A block of no rows would divide by zero: it is laid out as one row.
  rows = std::max(rows, 1u);
  // Another item count rebuilds everything. With the same count the controls and their text modes
  // are kept, and the calls below only lay them out again.
  if (n != m_itemCount) RemoveAll();
  m_itemCount = n;
  if (m_textMode.empty()) m_textMode.assign(n, false);

  // One panel slot, then three runs of n: for n = 4 there are 13 slots, with labels in 1 to 4,
  // selectors in 5 to 8 and edits in 9 to 12.
  const unsigned members = 3 * n + 1;
  // Slots hold plain pointers, so shrinking the table would not release their views. Each surplus
  // view is taken off and released first.
  for (unsigned i = members; i < m_members.size(); ++i)
    if (CView* dropped = m_members[i].view) {
      TakeOff(dropped);
      dropped->forget();
    }
  m_members.resize(members);
  m_memberCount = members;

  const double w = selector->getWidth(), h = selector->getHeight(), m = labelWidth, s = spacing;
  // Rounds up: 10 items in 4 rows need 9 / 4 + 1 = 3 columns. Zero items are handled apart because
  // n - 1 would wrap around.
  const unsigned columns = n == 0 ? 1 : (n - 1) / rows + 1;
  // The title row adds to the panel's height and also pushes every item down.
  const double top = title ? kTitleRow : 0;
  const CRect backRect(0, 0, w * columns + m + 4 + (columns - 1) * s,
                       (rows - 1) * s + kItemHeight * rows + 4 + top);
  // An existing panel is resized, not replaced, and so keeps its title and colour.
  if (m_back)
    m_back->setViewSize(backRect, true);
  else
    m_back = new CMenuArrBack(backRect);
  SetMember(0, m_back, CPoint(0, 0), false, true);

  if (m_labels.empty())
    for (unsigned j = 0; j < n; ++j) {
      auto* label = new CKvTextEdit(CRect(0, 0, w + m, kItemHeight), listener, 0, nullptr, nullptr);
      label->setHoriAlign(kLeftText);
      m_labels.push_back(label);
    }
  if (m_selectors.empty())
    for (unsigned j = 0; j < n; ++j) {
      // Selector j and edit j get the same tag, so the listener sees one tag for the item
      // whichever of the two is in use.
      m_selectors.push_back(new CKvOptionMenu(CRect(0, 0, w, h), listener, tagBase + static_cast<int>(j),
                                              selector, menu, kSelectorStyle));
      m_selectors.back()->setArrowRoom(CKvOptionMenu::kMenuArrowRoom);
    }
  if (m_edits.empty())
    for (unsigned j = 0; j < n; ++j) {
      auto* field =
          new CKvTextEdit(CRect(0, 0, w, h), listener, tagBase + static_cast<int>(j), nullptr, edit);
      field->setHoriAlign(kLeftText);
      m_edits.push_back(field);
    }

  for (unsigned j = 0; j < n; ++j) {
    // Items fill a column from top to bottom before the next begins. With 4 rows, item 6 is in
    // column 1, row 2; for w = 60, m = 40, s = 2 and a title, x = 102 and y = 2 * 18 + 18 = 54.
    const double x = (j / rows) * (w + m + s), y = (j % rows) * (kItemHeight + s) + top;
    SetMember(1 + j, m_labels[j], CPoint(x + 2, y + 2), false, true);
    SetMember(1 + n + j, m_selectors[j], CPoint(x + m + 1, y + 3), true, true);
    // Every Build starts with the selectors shown and the edits hidden, even for items in text
    // mode; ShowItems applies the mode.
    SetMember(1 + 2 * n + j, m_edits[j], CPoint(x + m + 1, y + 3), true, false);
  }
  // The origin is added once all slots hold fresh panel-relative offsets, so a rebuild does not
  // add it twice.
  MoveMembers(m_members, origin);
  SetVisible(m_visible);
  releaseBitmaps();
  return true;
}

// The returned selector carries an extra reference, which the caller must release with forget.
// GetMenu does the same for the edit.
CKvOptionMenu* CMenuArr::GetButton(unsigned i) const {
  if (i >= m_itemCount || i >= m_selectors.size()) return nullptr;
  m_selectors[i]->remember();
  return m_selectors[i];
}

CKvTextEdit* CMenuArr::GetMenu(unsigned i) const {
  if (i >= m_itemCount || i >= m_edits.size()) return nullptr;
  m_edits[i]->remember();
  return m_edits[i];
}

int CMenuArr::GetTag(unsigned i) const {
  return i < m_itemCount && i < m_selectors.size() ? m_selectors[i]->getTag() : -1;
}

// The first match wins when tags repeat. Without a match the index is set to the item count, one
// past the last; with no selectors at all it is left untouched.
bool CMenuArr::FindIndexByTag(unsigned* index, int tag) const {
  if (!index || m_selectors.empty()) return false;
  for (unsigned j = 0; j < m_selectors.size(); ++j)
    if (m_selectors[j]->getTag() == tag) {
      *index = j;
      return true;
    }
  *index = m_itemCount;
  return false;
}

bool CMenuArr::IsSelected(unsigned i) const {
  return i < m_textMode.size() && m_textMode[i];
}

// Only records the mode; what is on view changes with the next ShowItems.
void CMenuArr::SetSelected(unsigned i, bool textMode) {
  if (i < m_textMode.size()) m_textMode[i] = textMode;
}

// Changes the tags of both controls, not a displayed value, and keeps them equal so that
// FindIndexByTag fits either one.
void CMenuArr::SetValue(unsigned i, int tag) {
  if (i >= m_itemCount || i >= m_selectors.size() || i >= m_edits.size()) return;
  m_selectors[i]->setTag(tag);
  m_edits[i]->setTag(tag);
}

void CMenuArr::SetText(unsigned i, const char* label) {
  if (!label || i >= m_labels.size()) return;
  m_labels[i]->setText(label);
}

void CMenuArr::SetTitle(const char* title) {
  // An unchanged title returns early and saves a redraw. An array built without a title row
  // ignores the call.
  if (!m_back || !title || !m_title || m_back->GetTitle() == title) return;
  m_back->SetTitle(title);
  m_back->setDirty(true);
}

void CMenuArr::SetColours(const CColor& back, const CColor& text) {
  if (!m_back) return;
  m_back->SetColour(back);
  // The text colour becomes the labels' face; the colour of their lettering is set through
  // SetItemStyle.
  for (CKvTextEdit* label : m_labels) label->SetColours(text);
  for (CKvTextEdit* field : m_edits) {
    field->SetColours(back);
    field->setBackColor(back);
  }
}

// Gives a half-open range: -1 yields 0 to the item count, and 2 yields 2 to 3. On false the two
// outputs are not set, so callers must return at once.
bool CMenuArr::ItemRange(int i, unsigned& first, unsigned& last) const {
  if (i == -1) {
    first = 0;
    last = m_itemCount;
    return true;
  }
  if (i < 0 || static_cast<unsigned>(i) >= m_itemCount) return false;
  first = static_cast<unsigned>(i);
  last = first + 1;
  return true;
}

void CMenuArr::SetItemStyle(int i, CFontRef font, int styleFlags, const CColor& labelColour,
                            const CColor& controlColour) {
  unsigned first, last;
  if (!ItemRange(i, first, last) || m_labels.size() < last || m_selectors.size() < last ||
      m_edits.size() < last)
    return;
  for (unsigned j = first; j < last; ++j) {
    auto style = [&](CParamDisplay* control, const CColor& colour) {
      control->setFont(font);
      control->setFontColor(colour);
      // Flags are added to the present style, so this call cannot clear one that was set earlier.
      control->setStyle(control->getStyle() | styleFlags);
    };
    style(m_labels[j], labelColour);
    style(m_selectors[j], controlColour);
    style(m_edits[j], controlColour);
  }
}

void CMenuArr::ShowItems(int i, bool show) {
  unsigned first, last;
  if (m_memberCount == 0 || m_selectors.empty() || m_labels.empty() || !ItemRange(i, first, last)) return;
  const unsigned n = m_itemCount;
  bool changed = false;
  auto setShown = [&](unsigned member, bool shown) {
    changed = changed || m_members[member].shown != shown;
    m_members[member].shown = shown;
  };
  for (unsigned j = first; j < last; ++j) {
    setShown(1 + j, show);
    if (show) {
      // Shows the control for the item's mode and leaves the other one alone. To switch modes,
      // hide the item with ShowItems(i, false) before showing it again, or both controls stay
      // shown.
      setShown(IsSelected(j) ? 1 + 2 * n + j : 1 + n + j, true);
    } else {
      setShown(1 + n + j, false);
      setShown(1 + 2 * n + j, false);
    }
  }
  // The group is gone through again only when a flag really changed.
  if (changed) SetVisible(m_visible);
  if (m_back) SetDirtyAll(true);
}

void CMenuArr::SetItemsAttached(int i, bool enabled) {
  unsigned first, last;
  if (m_memberCount == 0 || !ItemRange(i, first, last)) return;
  const unsigned n = m_itemCount;
  for (unsigned j = first; j < last; ++j)
    for (unsigned member : {1 + n + j, 1 + 2 * n + j}) {
      // The slot's flag and the view's own setting are changed together so they agree; labels are
      // not touched.
      m_members[member].mouse = enabled;
      if (m_members[member].view) m_members[member].view->setMouseEnabled(enabled);
    }
}

// The slots give up their references first, then the lists and m_back give up theirs. The zero
// item count makes the next Build start afresh.
void CMenuArr::RemoveAll() {
  ClearMembers();
  ReleaseAll(m_selectors);
  ReleaseAll(m_labels);
  ReleaseAll(m_edits);
  m_textMode.clear();
  m_itemCount = 0;
  if (m_back) {
    m_back->forget();
    m_back = nullptr;
  }
}

bool CMenuArr::GetSize(CRect& rect) {
  // There is no size before the first successful Build or after RemoveAll, as the panel alone
  // defines it.
  if (!m_back) return false;
  rect = m_back->getViewSize();
  return true;
}
