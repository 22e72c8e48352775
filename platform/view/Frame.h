#pragma once

// The top view: the window's content. It holds the views in frame coordinates, draws them into a
// back buffer that its host copies to the screen, dispatches the host's mouse, wheel and key
// events (holding a reference to the target view for the whole call, so a view that is removed
// by its own handler stays alive until the handler returns), keeps the focus view and the Tab
// order, shows tooltips, and runs the idle pass that redraws the dirty children.
//
// Hosts: COffscreenHost (an image, synthetic events, virtual time) and the wx child window of
// kv_view_wx, installed as the native platform (CFrame::open with kDefaultNative).

#include <memory>
#include <vector>

#include "OffscreenContext.h"
#include "ViewContainer.h"

namespace VSTGUI {

class CTooltipSupport;
class IPlatformFrame;
class IPlatformTimer;
class VSTGUIEditorInterface;

class CFrame : public CViewContainer {
 public:
  using PlatformFactory = IPlatformFrame* (*)(CFrame* frame, void* parent);

  CFrame(const CRect& size, VSTGUIEditorInterface* editor);
  ~CFrame() override;

  // --- host ---
  // Opens the frame in a native window inside parent, through the installed native platform.
  bool open(void* parent, PlatformType type = kDefaultNative);
  // Shows the frame through the given host.
  bool open(IPlatformFrame* platform);
  // Lets go of the host, removes every view and releases the caller's reference.
  void close();
  bool isOpen() const { return platform != nullptr; }
  IPlatformFrame* getPlatformFrame() const { return platform; }
  static void setNativePlatformFactory(PlatformFactory factory);
  VSTGUIEditorInterface* getEditor() const { return editor; }
  // The host is going away: no more calls to it.
  void platformDetached();

  // --- size, scroll position, scale ---
  // Resizes the frame to width x height after the editor's approval (beforeSizeChange).
  bool setSize(CCoord width, CCoord height);
  void setViewSize(const CRect& rect, bool invalid = true) override;
  // The host's scroll position: the frame paints only the rectangle at that position with the
  // size of the visible area.
  void setScrollPosition(const CPoint& position);
  CPoint getScrollPosition() const { return scrollPosition; }
  CRect getVisibleRect() const;
  double getScaleFactor() const { return scaleFactor; }
  // The host's scale factor (DPI / 96) changed: the back buffer is made anew, everything is
  // redrawn, and the editor's DPI hook runs.
  void platformScaleFactorChanged(double scale);

  // --- focus and edits ---
  void setFocusView(CView* view);
  CView* getFocusView() const { return focusView; }
  // Moves the focus to the next (or previous) view that wants it, in child order, wrapping.
  bool advanceNextFocusView(CView* oldFocus, bool reverse = false);
  void beginEdit(int32 tag);
  void endEdit(int32 tag);

  // --- drawing ---
  // The back buffer, into which the idle pass and immediate redraws draw; null while the frame
  // has no host or no area.
  CDrawContext* getBackBuffer() const { return backBuffer; }
  CDrawContext* getDrawContext() const { return backBuffer; }
  // Redraws rect at the next paint; ignored while the frame draws.
  void invalidRect(const CRect& rect) override;
  void invalid() override { invalidRect(CRect(0, 0, size.getWidth(), size.getHeight())); }
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  bool isDrawing() const { return inDraw; }
  // The idle pass: draws every direct child that is dirty, visible and not fully transparent into
  // the back buffer, clipped to the union of their rectangles, and leaves them clean.
  void idle();
  // Redraws the rectangles waiting for a paint into the back buffer (hosts call it when painting).
  void updateBackBuffer();
  // Hands what was drawn into the back buffer outside a paint to the host.
  void flushBackBuffer();
  // Runs idle() every ms milliseconds through the host's timer (0 stops it).
  void setIdleRate(uint32 ms);

  // --- events from the host (frame coordinates) ---
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
  using CViewContainer::onWheel;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  int32 onKeyDown(VstKeyCode& keyCode) override;
  int32 onKeyUp(VstKeyCode& keyCode) override;

  // --- tooltips ---
  void enableTooltips(bool state, uint32 delayMs = 1000);
  bool tooltipsEnabled() const { return tooltips != nullptr; }
  void showTooltip(const CRect& rect, UTF8StringPtr text, UTF8StringPtr title = nullptr);
  void hideTooltip();
  // The tooltip that is showing, if any, is shown again with its view's current texts.
  void refreshTooltip();

  CPoint getChildOrigin() const override { return CPoint(0, 0); }

  // Internal: a view below the frame is about to be removed, or its tooltip changed.
  void willRemoveViewFromFrame(CView* view);
  void onTooltipChanged(CView* view);

 private:
  void makeBackBuffer();
  // The area of the frame the back buffer holds: the whole frame, or the visible area (in whole
  // pixels) when the host asks for that.
  CRect backBufferArea() const;
  void releaseBackBuffer();
  void updateMouseOver(const CPoint& where, const CButtonState& buttons);

  VSTGUIEditorInterface* editor;
  IPlatformFrame* platform = nullptr;
  COffscreenContext* backBuffer = nullptr;
  std::vector<CRect> pendingRects;
  SharedPointer<CView> focusView;
  SharedPointer<CView> mouseOverView;
  std::unique_ptr<CTooltipSupport> tooltips;
  std::unique_ptr<IPlatformTimer> idleTimer;
  CRect platformSize;
  CPoint scrollPosition;
  uint32 tooltipDelay = 1000;
  uint32 idleRate = 0;
  double scaleFactor = 1.0;
  bool inDraw = false;
  bool mouseCaptured = false;
};

}  // namespace VSTGUI
