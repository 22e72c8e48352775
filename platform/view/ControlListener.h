#pragma once

// The listener of every control: the view that owns the controls. Controls call it with the
// reference guard of CControl (Control.h). A class in the global namespace.

#include "ButtonState.h"

namespace VSTGUI {
class CControl;
}

class CControlListener {
 public:
  virtual ~CControlListener() = default;
  virtual void valueChanged(VSTGUI::CControl* control) = 0;
  // Non-zero: the modified click was consumed by the listener.
  virtual VSTGUI::int32 controlModifierClicked(VSTGUI::CControl* /*control*/,
                                               VSTGUI::CButtonState /*button*/) {
    return 0;
  }
  virtual void controlBeginEdit(VSTGUI::CControl* /*control*/) {}
  virtual void controlEndEdit(VSTGUI::CControl* /*control*/) {}
  virtual void controlTagWillChange(VSTGUI::CControl* /*control*/) {}
  virtual void controlTagDidChange(VSTGUI::CControl* /*control*/) {}
  virtual void controlSingleEditChanged(VSTGUI::CControl* /*control*/) {}
};
