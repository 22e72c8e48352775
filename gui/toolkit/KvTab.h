#pragma once

// Keyboard Tab order across view groups. A tab position is a pair (tab group, tab index); the
// stops of one tab group are visited in increasing index. Editable controls (and composite
// members such as a fader strip) implement IKvTab; the group that owns an order implements
// IKvTabCallback and moves the focus when a control reports Tab.

class IKvTabCallback;

class IKvTab {
 public:
  // Takes the position and returns the next free index: index + 1 for a single control; a
  // composite member numbers its parts one after another and returns the index after its last.
  virtual unsigned SetTabPos(int group, unsigned index) = 0;
  virtual bool GetTabPos(int* group, unsigned* index) = 0;
  virtual void SetTabCallback(IKvTabCallback* callback) = 0;
  // With focus set and the control on a frame, the control becomes the frame's focus view.
  virtual void Activate(int group, unsigned index, bool focus) = 0;

 protected:
  ~IKvTab() = default;
};

class IKvTabCallback {
 public:
  // The control at (group, index) saw Tab (backwards: Shift+Tab); the callback moves the focus.
  virtual void OnTab(int group, unsigned index, bool backwards) = 0;

 protected:
  ~IKvTabCallback() = default;
};
