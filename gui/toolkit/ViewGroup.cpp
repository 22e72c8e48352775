// View groups: members placed on the one frame, moved, shown, enabled and tabbed through as one.

#include "gui/toolkit/ViewGroup.h"

#include <cmath>

// Keeps a table of views and nested groups and applies each operation to it in index order,
// handling views directly and recursing into groups. Adding a member takes a reference, and the
// releasing form of RemoveFromFrame gives it back. The table, the origin, and the visible and
// mouse flags are the shared state: placement computes origin plus offset, while attachment
// follows the flags. A new group starts invisible, so AttachAll does nothing until
// SetVisible(true) has run on a group that already has members. Passes that put views on the frame
// end in Restack, which restores table order.
CViewGroup::CViewGroup(CFrame* frame) : m_frame(frame) {}

CViewGroup::~CViewGroup() {
  RemoveFromFrame(true, 0);
}

bool CViewGroup::OnFrame(CView* view) const {
  return m_frame && view && m_frame->isChild(view);
}

void CViewGroup::TakeOff(CView* view) {
  if (OnFrame(view)) m_frame->removeView(view, true);
}

// The reference is taken before the entry is stored, so the table never holds a pointer it does
// not own. m_memberCount mirrors the vector's size and bounds the loops here, so code that changes
// m_members must update it too.
unsigned CViewGroup::Append(const SGroupMember& member) {
  if (member.view) member.view->remember();
  if (member.group) member.group->remember();
  m_members.push_back(member);
  m_memberCount = static_cast<unsigned>(m_members.size());
  return m_memberCount - 1;
}

unsigned CViewGroup::AddView(CView* view, const CPoint& offset, bool mouse, bool shown) {
  const unsigned i = Append(SGroupMember{view, nullptr, offset.x, offset.y, mouse, shown});
  Reposition(i);
  return i;
}

unsigned CViewGroup::AddGroup(CViewGroup* group, const CPoint& offset, bool mouse, bool shown) {
  return Append(SGroupMember{nullptr, group, offset.x, offset.y, mouse, shown});
}

// RemoveFromFrame must come first, because it finds the views and groups to release through the
// entries that clear() discards.
void CViewGroup::ClearMembers() {
  RemoveFromFrame(true, 0);
  m_members.clear();
  m_memberCount = 0;
  m_fixedCount = 0;
}

void CViewGroup::AttachAll() {
  if (!m_frame || m_memberCount == 0 || !m_visible) return;
  for (unsigned i = 0; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    if (m.view) {
      if (m.shown)
        AttachMember(i);
      else
        TakeOff(m.view);
    } else if (m.group) {
      if (m.shown)
        m.group->AttachAll();
      else
        m.group->RemoveFromFrame(false, 0);
    }
  }
  // Nested groups have already restacked their own views by now; this pass orders the whole tree,
  // since a nested group may have attached views above later members of this one.
  Restack();
}

void CViewGroup::CollectViews(std::vector<CView*>& views) const {
  for (unsigned i = 0; i < m_memberCount; ++i) {
    const SGroupMember& m = m_members[i];
    if (m.view)
      views.push_back(m.view);
    else if (m.group)
      m.group->CollectViews(views);
  }
}

// A group rebuilt while it is shown attaches what it makes new at once, at the top of the frame,
// while views it kept stay where they were: a panel re-attached after the buttons that sit on it
// would hide them. The order of the member table is the order on the frame.
void CViewGroup::Restack() {
  if (!m_frame || m_memberCount == 0) return;
  std::vector<CView*> views;
  CollectViews(views);
  m_frame->reorderChildren(views);
}

void CViewGroup::AttachMember(unsigned i) {
  if (!m_frame || i >= m_memberCount) return;
  CView* view = m_members[i].view;
  if (view && !OnFrame(view)) m_frame->addView(view);
}

// With release set, entries are nulled but not erased, so indices and m_memberCount stay as they
// were and loops must tolerate entries with neither pointer.
void CViewGroup::RemoveFromFrame(bool release, unsigned from) {
  if (!m_frame || m_memberCount == 0 || from >= m_memberCount) return;
  for (unsigned i = from; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    if (m.view) {
      // Comes before forget(), which may drop the last reference and leave the pointer dangling.
      TakeOff(m.view);
      if (release) {
        m.view->forget();
        m.view = nullptr;
      }
    } else if (m.group) {
      // Passes false even when releasing: the nested group keeps its own members, as another
      // holder may still be using it, and drops them in its destructor if this was the last
      // reference.
      m.group->RemoveFromFrame(false, 0);
      if (release) {
        m.group->forget();
        m.group = nullptr;
      }
    }
  }
}

void CViewGroup::SetVisible(bool visible) {
  if (!m_frame || m_memberCount == 0) return;
  m_visible = visible;
  for (unsigned i = 0; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    if (m.group) {
      m.group->SetVisible(visible);
    } else if (m.view) {
      if (!visible || !m.shown) {
        m.view->setMouseEnabled(false);
        TakeOff(m.view);
      } else {
        AttachMember(i);
        if (m_mouseEnabled && m.mouse) m.view->setMouseEnabled(true);
      }
    }
  }
  if (visible) Restack();
}

void CViewGroup::SetMouseEnabled(bool enabled) {
  if (!m_frame || m_memberCount == 0) return;
  // Stored as well as passed on, because SetVisible, SetOrigin and Reposition read it later when
  // they decide a view's mouse input.
  m_mouseEnabled = enabled;
  for (unsigned i = 0; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    if (m.view)
      m.view->setEnabledState(enabled);
    else if (m.group)
      m.group->SetMouseEnabled(enabled);
  }
}

void CViewGroup::SetOrigin(const CPoint& point) {
  // Whole pixels; a corner left of or above the origin gives an empty group rather than a
  // wrapped-round size.
  auto whole = [](double v) { return v > 0 ? std::trunc(std::fmin(v, 4294967295.0)) : 0.0; };
  // Measured before m_origin is overwritten. With origin x 10 and right edge 110.7 the width is
  // 100, so moving to x 40 puts the right edge at 140.
  const double width = whole(m_right - m_origin.x), height = whole(m_bottom - m_origin.y);
  m_origin = point;
  m_right = point.x + width;
  m_bottom = point.y + height;
  for (unsigned i = 0; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    const CPoint at(point.x + m.offsetX, point.y + m.offsetY);
    if (m.view) {
      const CRect r(at, m.view->getViewSize().getSize());
      m.view->setViewSize(r, true);
      m.view->setMouseableArea(r);
      m.view->setMouseEnabled(m.mouse && m_mouseEnabled);
    } else if (m.group) {
      m.group->SetOrigin(at);
    }
  }
}

void CViewGroup::Reposition(unsigned i) {
  if (i >= m_memberCount) return;
  SGroupMember& m = m_members[i];
  const CPoint at(m_origin.x + m.offsetX, m_origin.y + m.offsetY);
  if (m.view) {
    const CRect r(at, m.view->getViewSize().getSize());
    m.view->setViewSize(r, true);
    if (m.mouse) {
      m.view->setMouseableArea(r);
      m.view->setMouseEnabled(m_mouseEnabled);
    } else {
      // The empty area replaces one left from an earlier placement.
      m.view->setMouseableArea(CRect());
      m.view->setMouseEnabled(false);
    }
  } else if (m.group) {
    m.group->SetOrigin(at);
  }
}

bool CViewGroup::SetMemberOffset(const void* member, const CPoint& offset) {
  // Emptied entries hold null in both pointers, so a null argument would otherwise match one of
  // them.
  if (!member) return false;
  for (unsigned i = 0; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    if (m.view != member && m.group != member) continue;
    m.offsetX = offset.x;
    m.offsetY = offset.y;
    Reposition(i);
    return true;
  }
  return false;
}

bool CViewGroup::SetViewOffset(CView* view, const CPoint& offset) {
  return SetMemberOffset(view, offset);
}

bool CViewGroup::SetGroupOffset(CViewGroup* group, const CPoint& offset) {
  return SetMemberOffset(group, offset);
}

// Searches direct members only, not those of nested groups. The result points into m_members, so
// adding or clearing members can invalidate it.
SGroupMember* CViewGroup::FindViewEntry(CView* view) {
  if (!view) return nullptr;
  for (unsigned i = 0; i < m_memberCount; ++i)
    if (m_members[i].view == view) return &m_members[i];
  return nullptr;
}

void CViewGroup::SetDirtyAll(bool dirty) {
  for (unsigned i = 0; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    if (m.view)
      m.view->setDirty(dirty);
    else if (m.group)
      m.group->SetDirtyAll(dirty);
  }
}

void CViewGroup::DrawAll(CDrawContext* context) {
  if (!context) return;
  for (unsigned i = 0; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    if (m.view)
      m.view->draw(context);
    else if (m.group)
      m.group->DrawAll(context);
  }
}

void CViewGroup::CollectTabStops(int group, std::map<unsigned, IKvTab*>& stops) {
  for (unsigned i = 0; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    // The cast gives null for a null view as well as for a view that is no tab stop, so group
    // entries reach the branch below.
    if (auto* tab = dynamic_cast<IKvTab*>(m.view)) {
      int g = 0;
      unsigned index = 0;
      if (tab->GetTabPos(&g, &index) && g == group) stops[index] = tab;
    } else if (m.group) {
      m.group->CollectTabStops(group, stops);
    }
  }
}

// The map sorts stops by index, whatever their table order. With stops 1, 4 and 7, going forward
// from 7 wraps to 1, and backwards from 1 wraps to 7.
IKvTab* CViewGroup::FindNextTab(int group, unsigned index, bool backwards) {
  std::map<unsigned, IKvTab*> stops;
  CollectTabStops(group, stops);
  auto it = stops.find(index);
  if (stops.size() < 2 || it == stops.end()) return nullptr;
  if (backwards) return it == stops.begin() ? stops.rbegin()->second : std::prev(it)->second;
  ++it;
  return it == stops.end() ? stops.begin()->second : it->second;
}
