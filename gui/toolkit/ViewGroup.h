#pragma once

// A group of views on the one editor frame. Toolkit containers are not nested: a strip, header or
// section keeps its controls (and further groups) in a member table, each at an offset from the
// group's origin, and puts the member views directly on the frame. Moving the group moves its
// views, hiding it takes them off the frame, disabling it disables them. Every strip, header,
// array and section view derives from it.
//
// Reference counted (CBaseObject): created with one reference, the last forget() deletes it.
// Each member holds one reference to its view or group. UI thread only. Every operation on a
// group without frame or without members does nothing.

#include <map>
#include <vector>

#include "gui/toolkit/KvTab.h"
#include "platform/view/Vstgui.h"

class CViewGroup;

// One member: exactly one of view and group is set (an entry with neither is skipped).
struct SGroupMember {
  CView* view = nullptr;
  CViewGroup* group = nullptr;
  double offsetX = 0;
  double offsetY = 0;
  // Set: the member view's mouse input follows the group's mouse-enabled flag. Clear: the view
  // never takes mouse input.
  bool mouse = true;
  // Set: the member is on the frame while the group is visible.
  bool shown = true;
};

class CViewGroup : public CBaseObject {
 public:
  explicit CViewGroup(CFrame* frame);
  // Takes every member off the frame and releases them.
  ~CViewGroup() override;

  // Moves the group and all its members; the group keeps its whole-pixel width and height.
  virtual void SetOrigin(const CPoint& point);
  // Shows or hides the shown members (a group without members keeps its flag unchanged).
  virtual void SetVisible(bool visible);
  // Passes the enabled state to every member view and group.
  virtual void SetMouseEnabled(bool enabled);
  // The rectangle the group covers, in frame coordinates.
  virtual bool GetSize(CRect& rect) = 0;
  // Lays the members out anew; the flag's meaning is the subclass's.
  virtual void Arrange(bool flag) = 0;

  // Brings the frame in line with the members' shown flags (while the group is visible).
  void AttachAll();
  // Puts member i's view on the frame unless it is already there.
  void AttachMember(unsigned i);
  // Takes the members from index `from` on off the frame; with release also drops them (the
  // entries stay, emptied).
  void RemoveFromFrame(bool release, unsigned from);
  // Puts the views of the members (and of the members' members) that are on the frame into
  // member order, each below the ones after it, in the places they hold on the frame.
  void Restack();
  // The views of the members, depth first, in the order they take on the frame: member order
  // unless a group says otherwise.
  virtual void CollectViews(std::vector<CView*>& views) const;
  bool IsVisible() const { return m_visible; }

  // Set the offset of the member holding view (group) and place it; false when none holds it.
  bool SetViewOffset(CView* view, const CPoint& offset);
  bool SetGroupOffset(CViewGroup* group, const CPoint& offset);
  // Places member i at the origin plus its offset.
  void Reposition(unsigned i);
  SGroupMember* FindViewEntry(CView* view);

  // Marks every member view dirty (or clean), member groups included, in member order.
  void SetDirtyAll(bool dirty);
  // Draws every member view, member groups included, in member order.
  void DrawAll(CDrawContext* context);

  // The stop after (or before) (group, index) among the member tree, wrapping; null with fewer
  // than two stops or when (group, index) is not a stop.
  IKvTab* FindNextTab(int group, unsigned index, bool backwards);

  CFrame* GetFrame() const { return m_frame; }
  CPoint GetOrigin() const { return m_origin; }
  unsigned GetMemberCount() const { return m_memberCount; }
  const SGroupMember* GetMember(unsigned i) const { return i < m_memberCount ? &m_members[i] : nullptr; }

 protected:
  // Append a member (taking a reference) and return its index. The member is placed by the next
  // Reposition, SetViewOffset/SetGroupOffset or Arrange; AddView places a view at once.
  unsigned AddView(CView* view, const CPoint& offset, bool mouse = true, bool shown = true);
  unsigned AddGroup(CViewGroup* group, const CPoint& offset, bool mouse = true, bool shown = true);
  // Takes every member off the frame, releases them and empties the table.
  void ClearMembers();
  // The stops of tab group `group` in the member tree: a later stop of the same index wins.
  void CollectTabStops(int group, std::map<unsigned, IKvTab*>& stops);
  // Appends a member, taking a reference to its view or group; its index.
  unsigned Append(const SGroupMember& member);
  // Sets the offset of the member holding member (a view or a group) and places it.
  bool SetMemberOffset(const void* member, const CPoint& offset);
  // Whether the member is present on the frame now.
  bool OnFrame(CView* view) const;

  void TakeOff(CView* view);

  CFrame* m_frame;
  std::vector<SGroupMember> m_members;
  unsigned m_memberCount = 0;
  unsigned m_fixedCount = 0;
  CPoint m_origin;
  double m_right = 0;
  double m_bottom = 0;
  bool m_mouseEnabled = true;
  bool m_visible = false;
};
