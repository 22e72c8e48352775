/*
 * Wraps an int32 of button, modifier and double-click flags. It converts implicitly both ways, so
 * plain flag words and this class can be mixed in calls and tests.
 */
#pragma once

// The mouse buttons and modifier keys of a mouse event (bits of CButton).

#include "ViewTypes.h"

namespace VSTGUI {

class CButtonState {
 public:
  static constexpr int32 kButtonMask = kLButton | kMButton | kRButton | kButton4 | kButton5;
  static constexpr int32 kModifierMask = kShift | kControl | kAlt | kApple;

  CButtonState(int32 state = 0) : state(state) {}

  // Comparing this with a single flag asks for that button alone, whereas isLeftButton also holds
  // while other buttons are down.
  int32 getButtonState() const { return state & kButtonMask; }
  int32 getModifierState() const { return state & kModifierMask; }
  bool isLeftButton() const { return (state & kLButton) != 0; }
  bool isRightButton() const { return (state & kRButton) != 0; }
  bool isDoubleClick() const { return (state & kDoubleClick) != 0; }

  operator int32() const { return state; }
  int32 operator&(int32 mask) const { return state & mask; }
  int32 operator|(int32 bits) const { return state | bits; }
  CButtonState& operator|=(int32 bits) {
    state |= bits;
    return *this;
  }

 private:
  int32 state;
};

}  // namespace VSTGUI
