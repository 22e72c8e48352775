/*
 * Joins a CFrame to a wxWidgets window: it copies the frame's back buffer to the screen with
 * cairo, turns wx mouse and key events into calls on the frame, and supplies tooltips, popup
 * menus, text fields and timers. install registers create as the frame's platform factory. Either
 * side may go first: frameClosing clears the frame pointer, while the destructor tells the frame
 * that its window is going, so handlers test the pointer before use. Work that must not run inside
 * the current event is posted with CallAfter and tests the pointer again when it runs.
 */
#include "WxViewHost.h"

#include <cairo.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/menu.h>

#include <cmath>

#include "WxTextEdit.h"
#include "WxTooltipWindow.h"
#include "platform/view/OptionMenu.h"
#include "platform/view/TextEdit.h"
#include "platform/view/ViewLoopTimer.h"

namespace VSTGUI {

namespace {
// Entry i of a menu has the id kFirstMenuId + i, which popupMenu turns back into an index.
constexpr int kFirstMenuId = 1000;

// Rounds outward so that partly covered pixels are included: (10.4, 5, 20.2, 8.5) becomes left 10,
// top 5, width 11, height 4.
wxRect toWx(const CRect& r) {
  const int left = static_cast<int>(std::floor(r.left)), top = static_cast<int>(std::floor(r.top));
  return wxRect(left, top, static_cast<int>(std::ceil(r.right)) - left,
                static_cast<int>(std::ceil(r.bottom)) - top);
}

// Menu titles are plain text: '&' would mark a mnemonic and a tab an accelerator.
wxString menuTitle(const char* title) {
  wxString s = wxString::FromUTF8(title ? title : "");
  s.Replace("&", "&&");
  s.Replace("\t", " ");
  return s;
}

// A bitmap as the toolkit's image, its pixels read one by one (menu pictures are small).
wxBitmap toWxBitmap(CBitmap* bitmap) {
  if (!bitmap || !bitmap->isLoaded()) return wxNullBitmap;
  const int w = static_cast<int>(std::lround(bitmap->getWidth()));
  const int h = static_cast<int>(std::lround(bitmap->getHeight()));
  if (w <= 0 || h <= 0) return wxNullBitmap;
  wxImage image(w, h);
  image.InitAlpha();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The half steps sample the middle of each pixel rather than its corner.
      const CColor c = bitmap->getPixel(x + 0.5, y + 0.5);
      image.SetRGB(x, y, c.red, c.green, c.blue);
      image.SetAlpha(x, y, c.alpha);
    }
  }
  return wxBitmap(image);
}

// Keys the frame's views know by their virtual code.
unsigned char virtualKey(int keyCode) {
  switch (keyCode) {
    case WXK_BACK:
      return VKEY_BACK;
    case WXK_TAB:
      return VKEY_TAB;
    case WXK_RETURN:
      return VKEY_RETURN;
    case WXK_ESCAPE:
      return VKEY_ESCAPE;
    case WXK_SPACE:
      return VKEY_SPACE;
    case WXK_END:
      return VKEY_END;
    case WXK_HOME:
      return VKEY_HOME;
    case WXK_LEFT:
      return VKEY_LEFT;
    case WXK_UP:
      return VKEY_UP;
    case WXK_RIGHT:
      return VKEY_RIGHT;
    case WXK_DOWN:
      return VKEY_DOWN;
    case WXK_PAGEUP:
      return VKEY_PAGEUP;
    case WXK_PAGEDOWN:
      return VKEY_PAGEDOWN;
    case WXK_NUMPAD_ENTER:
      return VKEY_ENTER;
    case WXK_INSERT:
      return VKEY_INSERT;
    case WXK_DELETE:
      return VKEY_DELETE;
    default:
      // Zero means no virtual code: onKeyDown then skips the event and onChar delivers the
      // character.
      return 0;
  }
}
}  // namespace

void CWxViewHost::install() {
  CFrame::setNativePlatformFactory(&CWxViewHost::create);
}

IPlatformFrame* CWxViewHost::create(CFrame* frame, void* parent) {
  if (!frame || !parent) return nullptr;
  // The wx parent owns the new window and deletes it along with its other children, unless
  // frameClosing has it destroyed earlier.
  return new CWxViewHost(static_cast<wxWindow*>(parent), frame);
}

// The size is rounded up so that a fractional frame still fits. wxWANTS_CHARS asks for keys such
// as Tab and Enter, which wx may otherwise use for moving between controls.
CWxViewHost::CWxViewHost(wxWindow* parent, CFrame* frame)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition,
               wxSize(static_cast<int>(std::ceil(frame->getWidth())),
                      static_cast<int>(std::ceil(frame->getHeight()))),
               wxWANTS_CHARS | wxBORDER_NONE),
      frame(frame) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);  // the frame paints every pixel
  Bind(wxEVT_PAINT, &CWxViewHost::onPaint, this);
  // The double-click types are needed beside the down types, because wx sends one in place of the
  // second press.
  for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
                    wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK,
                    wxEVT_AUX1_DOWN, wxEVT_AUX1_UP, wxEVT_AUX2_DOWN, wxEVT_AUX2_UP, wxEVT_MOTION})
    Bind(type, &CWxViewHost::onMouse, this);
  Bind(wxEVT_MOUSEWHEEL, &CWxViewHost::onWheel, this);
  Bind(wxEVT_LEAVE_WINDOW, &CWxViewHost::onLeave, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CWxViewHost::onCaptureLost, this);
  Bind(wxEVT_KEY_DOWN, &CWxViewHost::onKeyDown, this);
  Bind(wxEVT_KEY_UP, &CWxViewHost::onKeyUp, this);
  Bind(wxEVT_CHAR, &CWxViewHost::onChar, this);
  Bind(wxEVT_DPI_CHANGED, &CWxViewHost::onDpiChanged, this);
}

CWxViewHost::~CWxViewHost() {
  // Set before the frame is told, so that a frameClosing call arriving from here on does not post
  // a second destruction of this window.
  destroying = true;
  if (tooltip) tooltip->Destroy();
  tooltip = nullptr;
  if (CFrame* f = frame) f->platformDetached();
  frame = nullptr;
}

void CWxViewHost::frameClosing() {
  frame = nullptr;
  hideTooltip();
  if (destroying) return;
  // The frame may close from inside one of this window's events: the window goes later.
  Hide();
  // The parent may delete this window before the posted call runs; the weak reference is then
  // empty and nothing is done.
  wxWeakRef<wxWindow> later(this);
  if (wxTheApp)
    wxTheApp->CallAfter([later] {
      if (later) later->Destroy();
    });
}

// --- painting ------------------------------------------------------------------------------------

void CWxViewHost::onPaint(wxPaintEvent&) {
  // Made before the early returns, because wx requires a paint handler to create its paint DC even
  // when nothing is drawn.
  wxPaintDC dc(this);
  if (!frame) return;
  checkScaleFactor();
  frame->updateBackBuffer();
  CDrawContext* back = frame->getBackBuffer();
  if (!back) return;
  back->takeDamage();  // all of it is shown now
  back->endDraw();
  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
  if (!gc) return;
  auto* cr = static_cast<cairo_t*>(gc->GetNativeContext());
  if (!cr) return;
  cairo_save(cr);
  cairo_new_path(cr);
  // The damaged rectangles gather in one path and clip together. The second clip then narrows that
  // area to the frame's visible part.
  for (wxRegionIterator it(GetUpdateRegion()); it; ++it) {
    const wxRect r = it.GetRect();
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  cairo_clip(cr);
  const CRect visible = frame->getVisibleRect();
  cairo_rectangle(cr, visible.left, visible.top, visible.getWidth(), visible.getHeight());
  cairo_clip(cr);
  const double scale = back->getScaleFactor();
  // The buffer holds device pixels and the window is addressed in logical units: at scale 2,
  // buffer pixel 200 lands at 100.
  cairo_scale(cr, 1.0 / scale, 1.0 / scale);
  const CPoint origin = back->getOrigin();
  // After the scaling, source positions count in buffer pixels, so the origin is multiplied: 10 at
  // scale 2 is given as 20 and lands at 10 again.
  cairo_set_source_surface(cr, back->getSurface(), origin.x * scale, origin.y * scale);
  // Replaces the pixels instead of blending, so translucent parts of the buffer do not mix with
  // what the window showed before.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
}

void CWxViewHost::invalidRect(const CRect& rect) {
  // The false leaves the background unerased, which avoids a flash before the repaint.
  RefreshRect(toWx(rect), false);
}

void CWxViewHost::scheduleFlush() {
  // Requests made before the loop gets to the posted call share one flush.
  if (flushPending) return;
  flushPending = true;
  CallAfter([this] {
    // Cleared before the flush, so that a request made during it posts another one.
    flushPending = false;
    if (frame) frame->flushBackBuffer();
  });
}

bool CWxViewHost::setSize(const CRect& size) {
  SetSize(toWx(CRect(0, 0, size.getWidth(), size.getHeight())).GetSize());
  return true;
}

CPoint CWxViewHost::getVisibleSize() const {
  // Measures the enclosing top-level window's client area, not this window, which may be larger
  // than what can be seen.
  const wxWindow* top = wxGetTopLevelParent(const_cast<CWxViewHost*>(this));
  const wxSize size = top ? top->GetClientSize() : GetClientSize();
  return CPoint(size.x, size.y);
}

double CWxViewHost::getScaleFactor() const {
  return GetContentScaleFactor();
}

void CWxViewHost::checkScaleFactor() {
  if (!frame || GetContentScaleFactor() == frame->getScaleFactor()) return;
  // Not from inside the paint: the editor rebuilds its views on a scale change.
  CallAfter([this] {
    // The factor is read again here, since it may have changed between the paint and this call.
    if (frame) frame->platformScaleFactorChanged(GetContentScaleFactor());
  });
}

void CWxViewHost::onDpiChanged(wxDPIChangedEvent& event) {
  event.Skip();
  if (frame) frame->platformScaleFactorChanged(GetContentScaleFactor());
}

// --- input ---------------------------------------------------------------------------------------

CButtonState CWxViewHost::mouseButtons(const wxMouseEvent& event, bool withChangedButton) {
  int32 state = 0;
  if (event.LeftIsDown()) state |= kLButton;
  if (event.MiddleIsDown()) state |= kMButton;
  if (event.RightIsDown()) state |= kRButton;
  if (event.Aux1IsDown()) state |= kButton4;
  if (event.Aux2IsDown()) state |= kButton5;
  // On a release the button that went up no longer counts as down, so it is added from the event.
  // Letting go of left while right is held gives kRButton | kLButton, 8 + 2 = 10.
  if (withChangedButton) {
    switch (event.GetButton()) {
      case wxMOUSE_BTN_LEFT:
        state |= kLButton;
        break;
      case wxMOUSE_BTN_MIDDLE:
        state |= kMButton;
        break;
      case wxMOUSE_BTN_RIGHT:
        state |= kRButton;
        break;
      case wxMOUSE_BTN_AUX1:
        state |= kButton4;
        break;
      case wxMOUSE_BTN_AUX2:
        state |= kButton5;
        break;
      default:
        break;
    }
  }
  if (event.ShiftDown()) state |= kShift;
  // The raw state is the physical Control key on every platform; on macOS, ControlDown would
  // report the Command key.
  if (event.RawControlDown()) state |= kControl;
  if (event.AltDown()) state |= kAlt;
  if (event.MetaDown()) state |= kApple;
  if (event.ButtonDClick()) state |= kDoubleClick;
  return state;
}

unsigned char CWxViewHost::keyModifiers(const wxKeyboardState& state) {
  unsigned char m = 0;
  if (state.ShiftDown()) m |= MODIFIER_SHIFT;
  if (state.AltDown()) m |= MODIFIER_ALTERNATE;
  if (state.RawControlDown()) m |= MODIFIER_CONTROL;
  if (state.MetaDown()) m |= MODIFIER_COMMAND;
  return m;
}

void CWxViewHost::onMouse(wxMouseEvent& event) {
  if (!frame) return;
  // Keeps the frame alive if a view closes it while handling the event.
  SharedPointer<CFrame> hold(frame);
  CPoint where(event.GetX(), event.GetY());
  if (event.ButtonDown() || event.ButtonDClick()) {
    SetFocus();
    // A second button pressed during a drag finds the capture already taken; capturing again would
    // need a second release.
    if (!HasCapture()) CaptureMouse();
    frame->onMouseDown(where, mouseButtons(event, true));
  } else if (event.ButtonUp()) {
    frame->onMouseUp(where, mouseButtons(event, true));
    // The capture lasts until the last button is up, so a drag with two buttons survives the
    // release of one.
    const bool anyHeld = event.LeftIsDown() || event.MiddleIsDown() || event.RightIsDown() ||
                         event.Aux1IsDown() || event.Aux2IsDown();
    if (!anyHeld && HasCapture()) ReleaseMouse();
  } else if (event.Moving() || event.Dragging()) {
    frame->onMouseMoved(where, mouseButtons(event, false));
  }
}

void CWxViewHost::onWheel(wxMouseEvent& event) {
  if (!frame) return;
  SharedPointer<CFrame> hold(frame);
  // The fallback keeps the division below away from zero.
  const int delta = event.GetWheelDelta() ? event.GetWheelDelta() : 120;
  // Distance is counted in wheel notches: a rotation of 240 with a delta of 120 gives 2, and -60
  // gives -0.5.
  const float distance = static_cast<float>(event.GetWheelRotation()) / static_cast<float>(delta);
  CButtonState buttons = mouseButtons(event, false);
  if (event.IsWheelInverted()) buttons |= kMouseWheelInverted;
  const CMouseWheelAxis axis =
      event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL ? kMouseWheelAxisX : kMouseWheelAxisY;
  // An unused wheel event is passed on, so that a scrolled window around the frame can use it.
  if (!frame->onWheel(CPoint(event.GetX(), event.GetY()), axis, distance, buttons)) event.Skip();
}

void CWxViewHost::onLeave(wxMouseEvent& event) {
  event.Skip();
  // While the mouse is captured, leaving the window is part of the drag and is not reported as an
  // exit.
  if (!frame || HasCapture()) return;
  CPoint where(event.GetX(), event.GetY());
  frame->onMouseExited(where, mouseButtons(event, false));
}

void CWxViewHost::onCaptureLost(wxMouseCaptureLostEvent&) {
  // The press ended somewhere we do not hear of: end it where the mouse is.
  if (!frame) return;
  // The capture event carries no position, so the pointer is asked for and converted from screen
  // coordinates.
  const wxPoint p = ScreenToClient(wxGetMousePosition());
  CPoint where(p.x, p.y);
  frame->onMouseUp(where, 0);
}

void CWxViewHost::onKeyDown(wxKeyEvent& event) {
  if (!frame) return event.Skip();
  VstKeyCode key;
  key.virt = virtualKey(event.GetKeyCode());
  key.modifier = keyModifiers(event);
  if (!key.virt) return event.Skip();  // characters come with the char event
  SharedPointer<CFrame> hold(frame);
  if (frame->onKeyDown(key) == 1) return;
  // A key no view took goes on to the windows around the frame as a character (a scrolled window
  // scrolls with the arrows, Home, End and the page keys). Left to the toolkit, an arrow would
  // move the keyboard focus off the frame instead.
  for (wxWindow* outer = GetParent(); outer && !outer->IsTopLevel(); outer = outer->GetParent()) {
    // Each outer window gets its own copy, retyped as a character event and carrying that window
    // as its source; the first to process it ends the search.
    wxKeyEvent character(event);
    character.SetEventType(wxEVT_CHAR);
    character.SetEventObject(outer);
    character.SetId(outer->GetId());
    if (outer->GetEventHandler()->ProcessEvent(character)) return;
  }
  event.Skip();
}

void CWxViewHost::onKeyUp(wxKeyEvent& event) {
  if (!frame) return event.Skip();
  VstKeyCode key;
  key.virt = virtualKey(event.GetKeyCode());
  // A key is reported by its virtual code or by its character, not by both.
  key.character = key.virt ? 0 : static_cast<int32>(event.GetUnicodeKey());
  key.modifier = keyModifiers(event);
  SharedPointer<CFrame> hold(frame);
  if (frame->onKeyUp(key) != 1) event.Skip();
}

void CWxViewHost::onChar(wxKeyEvent& event) {
  const wxChar c = event.GetUnicodeKey();
  // Skips control characters and the keys onKeyDown has already offered to the frame, so that none
  // arrives twice. Space is 32 and passes the range test, but virtualKey catches it.
  if (!frame || c == WXK_NONE || c < 32 || virtualKey(event.GetKeyCode())) return event.Skip();
  VstKeyCode key;
  key.character = static_cast<int32>(c);
  key.modifier = keyModifiers(event);
  SharedPointer<CFrame> hold(frame);
  if (frame->onKeyDown(key) != 1) event.Skip();
}

// --- tooltips, menus, text fields, timers --------------------------------------------------------

void CWxViewHost::showTooltip(const CRect& rect, const std::string& text, const std::string& title) {
  // Made at the first use and kept; hideTooltip only hides it, and the destructor destroys it.
  if (!tooltip) tooltip = new CWxTooltipWindow(this);
  // Two pixels below the view: a rect (10, 20, 60, 40) puts the corner at (10, 42) before the
  // change to screen coordinates.
  tooltip->showAt(ClientToScreen(wxPoint(static_cast<int>(rect.left), static_cast<int>(rect.bottom) + 2)),
                  title, text);
}

void CWxViewHost::hideTooltip() {
  if (tooltip) tooltip->Hide();
}

void CWxViewHost::fillMenu(wxMenu& popup, COptionMenu* menu, int firstId) {
  const bool check = (menu->getStyle() & kCheckStyle) != 0;
  for (int32 i = 0; i < menu->getNbEntries(); ++i) {
    CMenuItem* item = menu->getEntry(i);
    if (item->isSeparator()) {
      popup.AppendSeparator();
      // A separator still uses up its index: with entries Open, separator, Close the ids are 1000
      // and 1002, so an id less kFirstMenuId stays a valid index into the menu.
      continue;
    }
    const bool current = item->isChecked() || i == menu->getCurrentIndex();
    auto* entry = new wxMenuItem(&popup, firstId + i, menuTitle(item->getTitle()), wxEmptyString,
                                 check ? wxITEM_CHECK : wxITEM_NORMAL);
    // The toolkit takes a picture only before the entry is in its menu; check entries show their
    // mark instead of one.
    if (!check) {
      const wxBitmap picture = toWxBitmap(current ? item->getCheckedIcon() : item->getIcon());
      if (picture.IsOk()) entry->SetBitmap(picture);
    }
    popup.Append(entry);
    // A title entry is shown greyed, so it cannot be chosen.
    entry->Enable(item->isEnabled() && !item->isTitle());
    if (check) entry->Check(current);
  }
}

int32 CWxViewHost::popupMenu(COptionMenu* menu, const CRect& rect) {
  if (!menu || menu->getNbEntries() == 0) return -1;
  wxMenu popup;
  fillMenu(popup, menu, kFirstMenuId);
  const bool over = (menu->getStyle() & kPopupStyle) != 0;
  // The popup style lays the menu over the control; otherwise it opens from the control's lower
  // edge.
  const wxPoint at(static_cast<int>(rect.left), static_cast<int>(over ? rect.top : rect.bottom));
  // The selection call runs its own event loop until the menu closes, and the frame may be closed
  // meanwhile.
  SharedPointer<CFrame> hold(frame);
  const int chosen = GetPopupMenuSelectionFromUser(popup, at);
  // Closing the menu without a choice gives wxID_NONE, and an id outside this menu's range counts
  // as no choice too.
  if (chosen == wxID_NONE || chosen < kFirstMenuId || chosen >= kFirstMenuId + menu->getNbEntries())
    return -1;
  return chosen - kFirstMenuId;
}

std::unique_ptr<IPlatformTextEdit> CWxViewHost::createTextEdit(CTextEdit* edit) {
  return std::make_unique<CWxTextEdit>(this, edit);
}

std::unique_ptr<IPlatformTimer> CWxViewHost::createTimer(std::function<void()> callback) {
  return std::make_unique<CViewLoopTimer>(std::move(callback));
}

}  // namespace VSTGUI
