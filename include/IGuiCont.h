#pragma once

// The GUI host's side of the editor's size: the editor asks its host to make the child window
// that shows it width x height (unscaled pixels); the host scales, resizes, sets its scroll range
// and then passes its scroll position back to the master.
class IGuiCont {
 public:
  virtual void SetSize(unsigned width, unsigned height) = 0;

 protected:
  ~IGuiCont() = default;
};
