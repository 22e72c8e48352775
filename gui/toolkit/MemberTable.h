#pragma once

// Filling a view group's member table in place: the control groups lay their members out in
// fixed slots (panel first, then their controls) and refill the same slots on a rebuild.

#include "gui/toolkit/ViewGroup.h"

// Puts view into the member slot (one reference taken, the slot's old member released unless it
// is the same view), with its offset and flags.
inline void SetMemberView(SGroupMember& member, CView* view, const CPoint& offset, bool mouse,
                          bool shown = true) {
  if (member.view != view || member.group) {
    if (view) view->remember();
    if (member.view) member.view->forget();
    if (member.group) member.group->forget();
    member.view = view;
    member.group = nullptr;
  }
  member.offsetX = offset.x;
  member.offsetY = offset.y;
  member.mouse = mouse;
  member.shown = shown;
}

// Adds offset to every member's offset (the group's next SetOrigin places them).
inline void MoveMembers(std::vector<SGroupMember>& members, const CPoint& offset) {
  for (SGroupMember& m : members) {
    m.offsetX += offset.x;
    m.offsetY += offset.y;
  }
}

// A raised panel's title line: Arial 11 bold, black, left-aligned, in the panel's top 20 px.
inline void DrawPanelTitle(CDrawContext* context, const CRect& panel, const std::string& title) {
  if (title.empty()) return;
  context->setFont(kNormalFontSmall, 0, kBoldFace);
  context->setFontColor(kBlackCColor);
  context->drawString(title.c_str(), CRect(panel.left + 2, panel.top + 2, panel.right, panel.top + 20),
                      kLeftText, true);
}
