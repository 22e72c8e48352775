#pragma once

// Scalar types, enumerations and key codes shared by every class of the view framework.
//
// The framework lives in namespace VSTGUI; the using-directive at the end lets the editor's code
// name the classes plainly (CFrame, CRect, kLButton, ...) or qualified (VSTGUI::CBaseObject), as
// it is written. CControlListener is the one class in the global namespace (ControlListener.h).

#include <cstdint>

namespace VSTGUI {

using CCoord = double;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using UTF8StringPtr = const char*;
using CViewAttributeID = std::uint32_t;

// Horizontal text alignment of drawString and the parameter displays.
enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

// kAntiAliasing smooths lines, paths and fills; kAliasing draws them pixel-hard.
enum CDrawMode { kAliasing = 0, kAntiAliasing = 1 };

enum CDrawStyle { kDrawStroked = 0, kDrawFilled, kDrawFilledAndStroked };

enum CMouseEventResult {
  kMouseEventNotImplemented = 0,
  kMouseEventHandled,
  kMouseEventNotHandled,
  kMouseDownEventHandledButDontNeedMovedOrUpEvents,
  kMouseMoveEventHandledButDontNeedMoreEvents
};

enum CMouseWheelAxis { kMouseWheelAxisX = 0, kMouseWheelAxisY };

// Bits of a CButtonState: mouse buttons and the modifier keys held with them.
enum CButton : int32 {
  kLButton = 1 << 1,
  kMButton = 1 << 2,
  kRButton = 1 << 3,
  kShift = 1 << 4,
  kControl = 1 << 5,
  kAlt = 1 << 6,
  kApple = 1 << 7,  // the fourth modifier (the Super key here)
  kButton4 = 1 << 8,
  kButton5 = 1 << 9,
  kDoubleClick = 1 << 10,
  kMouseWheelInverted = 1 << 11
};

// Style bits of controls and parameter displays.
enum CControlStyle : int32 {
  kHorizontal = 1 << 0,
  kVertical = 1 << 1,
  kShadowText = 1 << 2,
  kLeft = 1 << 3,
  kRight = 1 << 4,
  kTop = 1 << 5,
  kBottom = 1 << 6,
  k3DIn = 1 << 7,
  k3DOut = 1 << 8,
  kPopupStyle = 1 << 9,   // option menu: the popup opens over the control, current entry under the mouse
  kCheckStyle = 1 << 10,  // option menu: the current entry carries a check mark
  kNoTextStyle = 1 << 11,
  kNoDrawStyle = 1 << 12,
  kDoubleClickStyle = 1 << 13,
  kNoFrame = 1 << 14,
  kRoundRectStyle = 1 << 15
};

enum CMessageResult { kMessageUnknown = 0, kMessageNotified = 1 };

// Platform types of CFrame::open.
enum PlatformType { kDefaultNative = 0 };

// Virtual key codes of VstKeyCode::virt.
enum VirtualKeyCodes : unsigned char {
  VKEY_BACK = 1,
  VKEY_TAB,
  VKEY_CLEAR,
  VKEY_RETURN,
  VKEY_PAUSE,
  VKEY_ESCAPE,
  VKEY_SPACE,
  VKEY_NEXT,
  VKEY_END,
  VKEY_HOME,
  VKEY_LEFT,
  VKEY_UP,
  VKEY_RIGHT,
  VKEY_DOWN,
  VKEY_PAGEUP,
  VKEY_PAGEDOWN,
  VKEY_SELECT,
  VKEY_PRINT,
  VKEY_ENTER,
  VKEY_SNAPSHOT,
  VKEY_INSERT,
  VKEY_DELETE
};

// Modifier bits of VstKeyCode::modifier.
enum VstModifierKeys : unsigned char {
  MODIFIER_SHIFT = 1 << 0,
  MODIFIER_ALTERNATE = 1 << 1,
  MODIFIER_COMMAND = 1 << 2,  // the Super key here
  MODIFIER_CONTROL = 1 << 3
};

// A key event: a character (Unicode code point, 0 for none) or a virtual key, and the modifiers.
struct VstKeyCode {
  int32 character = 0;
  unsigned char virt = 0;
  unsigned char modifier = 0;
};

// View attribute ids (four characters).
constexpr CViewAttributeID kCViewTooltipAttribute = 0x63767474;       // 'cvtt': tooltip text
constexpr CViewAttributeID kCViewTooltipTitleAttribute = 0x63767454;  // 'cvtT': tooltip title

}  // namespace VSTGUI

using namespace VSTGUI;
