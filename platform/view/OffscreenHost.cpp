/*
 * Plays the part of a window for a frame: it forwards synthetic input, records what the frame asks
 * of its platform, and reads the picture from the frame's back buffer. Invalidation and flush
 * requests are only noted, and painting waits for render. Timers and the text field are owned by
 * whoever asked for them, while the host keeps plain pointers to them; each side therefore unhooks
 * itself from the other when it goes away. Time stands still until advance moves the clock and
 * runs the callbacks that fall due.
 */
#include "OffscreenHost.h"

#include <algorithm>

#include "Bitmap.h"
#include "OptionMenu.h"
#include "TextEdit.h"
#include "ViewLoopTimer.h"
#include "platform/loop/ManualLoop.h"

namespace VSTGUI {

namespace {
// Hosts alive, in the order they were opened (UI thread only, like the frames they host).
std::vector<COffscreenHost*>& liveHosts() {
  static std::vector<COffscreenHost*> hosts;
  return hosts;
}
}  // namespace

// A timer on the host's virtual clock.
class COffscreenHost::Timer : public IPlatformTimer {
 public:
  Timer(COffscreenHost* host, std::function<void()> callback) : host(host), callback(std::move(callback)) {
    host->timers.push_back(this);
  }
  ~Timer() override {
    // A null host means the host was destroyed first, so there is no list left to leave.
    if (host) host->timers.erase(std::find(host->timers.begin(), host->timers.end(), this));
  }
  void start(std::uint32_t ms, bool repeat) override {
    // A period of at least 1 keeps a repeating timer moving forward; with 0 it would stay due at
    // the same time and advance would never finish.
    period = std::max<std::uint32_t>(1, ms);
    repeating = repeat;
    due = (host ? host->clock : 0) + period;
    running = true;
  }
  void stop() override { running = false; }
  bool isRunning() const override { return running; }

  COffscreenHost* host;
  std::function<void()> callback;
  std::uint64_t due = 0;
  std::uint32_t period = 1;
  bool repeating = false;
  bool running = false;
};

// The stand-in for a native text field: it holds the typed text.
class COffscreenHost::TextField : public IPlatformTextEdit {
 public:
  TextField(COffscreenHost* host, CTextEdit* edit) : host(host), edit(edit), text(edit->getText()) {
    host->textField = this;
  }
  ~TextField() override {
    // A field that has been replaced must not clear the pointer to its successor.
    if (host && host->textField == this) host->textField = nullptr;
  }
  std::string getText() const override { return text; }
  void setText(const std::string& newText) override { text = newText; }
  void updateSize() override {}

  COffscreenHost* host;
  CTextEdit* edit;
  std::string text;
};

COffscreenHost::COffscreenHost(CFrame* frame, double scaleFactor) : frame(frame), scale(scaleFactor) {
  frame->remember();
  liveHosts().push_back(this);
  // Set before open, which is handed this host, so that getVisibleSize already has an answer
  // during the call.
  visibleSize = frame->getViewSize().getSize();
  attached = frame->open(this);
}

COffscreenHost::~COffscreenHost() {
  auto& hosts = liveHosts();
  hosts.erase(std::find(hosts.begin(), hosts.end(), this));
  // frameClosing clears attached, so a frame that has already closed is not detached again here.
  if (attached) frame->platformDetached();
  // Timers and the text field can outlive the host; without a host their destructors leave its
  // members alone. The frame's reference goes last, because the frame is still used above.
  for (Timer* t : timers) t->host = nullptr;
  if (textField) textField->host = nullptr;
  frame->forget();
}

void COffscreenHost::frameClosing() {
  attached = false;
  tooltipShown = false;
}

// --- input ---------------------------------------------------------------------------------------

CMouseEventResult COffscreenHost::mouseDown(const CPoint& where, CButtonState buttons) {
  // A press outside an open text field takes the native focus from it, as in a window.
  if (textField && !getTextFieldRect().pointInside(where)) textField->edit->platformLooseFocus(false);
  // The frame's handlers take the point by non-const reference, so they get a copy and the
  // caller's point stays as it was.
  CPoint p = where;
  return frame->onMouseDown(p, buttons);
}

CMouseEventResult COffscreenHost::mouseMoved(const CPoint& where, CButtonState buttons) {
  CPoint p = where;
  return frame->onMouseMoved(p, buttons);
}

CMouseEventResult COffscreenHost::mouseUp(const CPoint& where, CButtonState buttons) {
  CPoint p = where;
  return frame->onMouseUp(p, buttons);
}

void COffscreenHost::click(const CPoint& where, CButtonState buttons) {
  mouseDown(where, buttons);
  mouseUp(where, buttons);
}

void COffscreenHost::drag(const CPoint& from, const CPoint& to, CButtonState buttons, int steps) {
  mouseDown(from, buttons);
  steps = std::max(1, steps);
  // The moves start one step away from the press and end exactly on the target: from x = 0 to 100
  // in 4 steps they visit 25, 50, 75 and 100.
  for (int i = 1; i <= steps; ++i) {
    const double f = static_cast<double>(i) / steps;
    mouseMoved(CPoint(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f), buttons);
  }
  mouseUp(to, buttons);
}

void COffscreenHost::mouseExited() {
  CPoint p(-1, -1);
  frame->onMouseExited(p, 0);
}

bool COffscreenHost::wheel(const CPoint& where, float distance, CButtonState buttons, CMouseWheelAxis axis) {
  return frame->onWheel(where, axis, distance, buttons);
}

// While a text field is open the frame does not see the key at all, even if the field leaves it
// unused; the answer is then -1.
int32 COffscreenHost::keyDown(unsigned char virt, unsigned char modifier, int32 character) {
  VstKeyCode key;
  key.virt = virt;
  key.modifier = modifier;
  key.character = character;
  // An open field sees its keys first, as the native one does.
  if (textField) return textField->edit->platformOnKeyDown(key) ? 1 : -1;
  return frame->onKeyDown(key);
}

// --- time ----------------------------------------------------------------------------------------

COffscreenHost* COffscreenHost::latest() {
  return liveHosts().empty() ? nullptr : liveHosts().back();
}

std::uint64_t COffscreenHost::now() const {
  if (CManualLoop* loop = CManualLoop::Installed()) return loop->Now();
  return clock;
}

void COffscreenHost::advance(std::uint32_t ms) {
  // Timers made before a loop was installed stay on the host's own clock, which moves too.
  if (CManualLoop* loop = CManualLoop::Installed()) loop->Advance(ms);
  const std::uint64_t end = clock + ms;
  // Each round fires the earliest due timer and then searches afresh, since a callback may create,
  // start, stop or delete timers. Repeating timers of 30 and 50 ms started at 0 fire at 30, 50,
  // 60, 90 and 100 during advance(100). On equal due times the timer created first wins.
  while (true) {
    Timer* next = nullptr;
    for (Timer* t : timers)
      if (t->running && t->due <= end && (!next || t->due < next->due)) next = t;
    if (!next) break;
    // The clock stands at the due time during the callback, so a timer started there counts from
    // that moment and can still fire within this same advance.
    clock = next->due;
    // The timer's state is settled before the callback runs, so a stop or start made inside it is
    // not overwritten afterwards.
    if (next->repeating)
      next->due += next->period;
    else
      next->running = false;
    auto callback = next->callback;  // the timer may be deleted by its own callback
    callback();
  }
  clock = end;
}

std::unique_ptr<IPlatformTimer> COffscreenHost::createTimer(std::function<void()> callback) {
  if (CManualLoop::Installed()) return std::make_unique<CViewLoopTimer>(std::move(callback));
  return std::make_unique<Timer>(this, std::move(callback));
}

// --- picture -------------------------------------------------------------------------------------

void COffscreenHost::render() {
  frame->updateBackBuffer();
  if (CDrawContext* back = frame->getBackBuffer()) back->takeDamage();
  // The recorded area covers only what was invalidated since the last render.
  invalidArea = CRect();
}

void COffscreenHost::renderAll() {
  frame->invalid();
  render();
}

// Reads what was last painted; changes still waiting for a paint show up only after render. The
// origin is subtracted because the buffer may begin elsewhere in the frame: with origin (10, 20),
// frame point (15, 25) is bitmap pixel (5, 5).
CColor COffscreenHost::pixel(CCoord x, CCoord y) const {
  auto* back = static_cast<COffscreenContext*>(frame->getBackBuffer());
  if (!back) return kTransparentCColor;
  back->endDraw();
  const CPoint origin = back->getOrigin();
  return back->getBitmap()->getPixel(x - origin.x, y - origin.y);
}

bool COffscreenHost::writePNG(const std::string& path) const {
  auto* back = static_cast<COffscreenContext*>(frame->getBackBuffer());
  if (!back) return false;
  back->endDraw();
  return back->getBitmap()->writePNG(path);
}

void COffscreenHost::setScaleFactor(double newScale) {
  // Stored first, so that getScaleFactor already gives the new value while the frame reacts.
  scale = newScale;
  frame->platformScaleFactorChanged(newScale);
}

void COffscreenHost::invalidRect(const CRect& rect) {
  invalidArea.unite(rect);
}

void COffscreenHost::scheduleFlush() {
  ++flushRequests;
}

bool COffscreenHost::setSize(const CRect& size) {
  visibleSize = size.getSize();
  return true;
}

CPoint COffscreenHost::getVisibleSize() const {
  return visibleSize;
}

// --- tooltip, popup, text field ------------------------------------------------------------------

void COffscreenHost::showTooltip(const CRect& rect, const std::string& text, const std::string& title) {
  tooltipShown = true;
  ++tooltipShows;
  tooltipRect = rect;
  tooltipText = text;
  tooltipTitle = title;
}

void COffscreenHost::hideTooltip() {
  tooltipShown = false;
}

void COffscreenHost::setPopupChoice(int32 index) {
  popupHandler = [index](COptionMenu*) { return index; };
}

// Answers at once instead of waiting for a user. The count, rectangle and entries are recorded
// before the handler runs, so the handler can inspect them. In a kCheckStyle menu the current
// entry counts as checked too: entries A and B with index 1 current are recorded as "A" and "[x]
// B".
int32 COffscreenHost::popupMenu(COptionMenu* menu, const CRect& rect) {
  ++popupCount;
  lastPopupRect = rect;
  lastPopupEntries.clear();
  const bool check = (menu->getStyle() & kCheckStyle) != 0;
  for (int32 i = 0; i < menu->getNbEntries(); ++i) {
    CMenuItem* item = menu->getEntry(i);
    const bool checked = item->isChecked() || (check && i == menu->getCurrentIndex());
    lastPopupEntries.push_back((checked ? "[x] " : "") + std::string(item->getTitle()));
  }
  return popupHandler ? popupHandler(menu) : -1;
}

std::unique_ptr<IPlatformTextEdit> COffscreenHost::createTextEdit(CTextEdit* edit) {
  // The old field object may live on with its owner, but cut off from the host it no longer
  // affects which field is open.
  if (textField) textField->host = nullptr;  // one field at a time, like one native focus
  return std::make_unique<TextField>(this, edit);
}

std::string COffscreenHost::getTextFieldText() const {
  return textField ? textField->text : std::string();
}

// Changes only the stored text and sends the edit no notification; without an open field it does
// nothing.
void COffscreenHost::typeText(const std::string& text) {
  if (textField) textField->text = text;
}

CRect COffscreenHost::getTextFieldRect() const {
  return textField ? textField->edit->getFrameRect() : CRect();
}

}  // namespace VSTGUI
