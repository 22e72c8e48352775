/*
 * Finds, drives and watches the windows of a running program through one X connection, m_display,
 * which the constructor opens and the destructor closes. TopWindow, PopupMenu and TrayIcon turn a
 * process id into a window id, with 0 for "not found", and the other methods take that id to send
 * input, read state or fetch pixels. Key presses and clicks go through the XTest extension, while
 * closing and unmaximizing are requests that the program or the window manager may answer later.
 * The error handler and Picture share g_lastIgnored. Methods that do not test m_display themselves
 * need a connection that did open.
 */
#include "tests/program/ProgramDisplay.h"

// Before the X headers, whose macros (Status) would meet its names.
#include "tests/program/ProgramProcess.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The last error that IgnoreVanishedWindows let pass, for a line that says why a picture could not
// be taken.
XErrorEvent g_lastIgnored{};

// A window of the program can go away between listing the windows and reading one of them (a
// dialog that closes): the request then fails with BadWindow (BadDrawable or BadMatch for a
// picture), which every call here already answers as "not found". Xlib's own handler would end
// the test process instead; any other error still does.
int IgnoreVanishedWindows(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch) {
    // Copied whole, since the event is only lent to the handler for the call; Picture prints the
    // copy later.
    g_lastIgnored = *error;
    return 0;
  }
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X error: %s (request %d)\n", text, error->request_code);
  std::exit(1);
}

// Whether the window names process `pid` as its owner (the toolkit sets _NET_WM_PID on its windows).
bool OfProcess(Display* display, Window window, pid_t pid) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // Xlib hands out items of format 32 as unsigned longs, even where a long has 64 bits, hence the
  // cast. A window without the property yields no items and so belongs to no process here.
  const bool of = XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                     &items, &after, &data) == Success &&
                  data && items == 1 && format == 32 &&
                  static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
  if (data) XFree(data);
  return of;
}

}  // namespace

CProgramDisplay::CProgramDisplay(const char* name) : m_display(XOpenDisplay(name)), m_pixels(m_display) {
  // The handler holds for the whole process, not for this connection alone: errors on any other
  // Display of the test go through it too.
  XSetErrorHandler(IgnoreVanishedWindows);
}

CProgramDisplay::~CProgramDisplay() {
  // Closing the connection also destroys the windows made on it, such as the requestor of
  // Selection or a cover still up.
  if (m_display) XCloseDisplay(m_display);
}

// Gathers the root's children and the manager's client list, then takes the first window that is
// viewable, belongs to `pid` and bears the title. Unless `exact` is set, the title need only begin
// the name: "Set" finds "Settings". Without a manager the root's children alone are searched.
unsigned long CProgramDisplay::TopWindow(pid_t pid, const char* title, bool exact) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count)) return 0;
  // A window manager puts the windows it manages into frames of its own and lists them on the root.
  std::vector<Window> windows(children, children + count);
  // The ids are in the vector by now. From here `children` serves only to point into the vector,
  // which must not go to XFree.
  if (children) XFree(children);
  children = nullptr;
  const Atom managed = XInternAtom(m_display, "_NET_CLIENT_LIST", False);
  Atom listType = 0;
  int listFormat = 0;
  unsigned long listed = 0, listAfter = 0;
  unsigned char* list = nullptr;
  // The length counts 32-bit units, so at most 1024 windows are read from the list.
  if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), managed, 0, 1024, False, XA_WINDOW,
                         &listType, &listFormat, &listed, &listAfter, &list) == Success &&
      list) {
    if (listType == XA_WINDOW && listFormat == 32) {
      const auto* ids = reinterpret_cast<const unsigned long*>(list);
      windows.insert(windows.end(), ids, ids + listed);
    }
    XFree(list);
  }
  count = static_cast<unsigned>(windows.size());
  children = windows.data();
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    // Viewable means that the window and all its ancestors are mapped, so a minimised window is
    // passed over.
    if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
      continue;
    if (!OfProcess(m_display, children[i], pid)) continue;
    char* name = nullptr;
    if (XFetchName(m_display, children[i], &name) && name) {
      if (exact ? std::strcmp(name, title) == 0 : std::strncmp(name, title, std::strlen(title)) == 0)
        found = children[i];
      XFree(name);
    }
  }
  return found;
}

// Looks at the root's direct children only, not at the client list as TopWindow does, and asks for
// no process: windows of every program count if their name begins with `title`.
int CProgramDisplay::CountTopWindows(const char* title) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  int found = 0;
  if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state == IsViewable &&
        Title(children[i]).rfind(title, 0) == 0)
      ++found;
  }
  if (children) XFree(children);
  return found;
}

// Gives an empty string both for a window without a name and for one that has gone, so callers
// cannot tell these apart.
std::string CProgramDisplay::Title(unsigned long window) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(m_display, window, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

// Asks the window to close as a manager's close button would. The program decides what to do with
// the message, and the method does not wait for the window to go.
void CProgramDisplay::Close(unsigned long window) {
  // On this display's own connection: the window may be on a server other than the test's.
  if (!m_display) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(m_display, window, False, NoEventMask, &event);
  XSync(m_display, False);
}

// Presses and releases one key given by its keysym name, with the modifiers held around it. The
// keycode comes from the server's current keymap, so a name that no key carries returns false
// before anything is pressed.
bool CProgramDisplay::Key(unsigned long window, const char* keysym, bool control, bool alt) {
  int event = 0, error = 0, major = 0, minor = 0;
  if (!m_display || !XTestQueryExtension(m_display, &event, &error, &major, &minor)) return false;
  const KeySym sym = XStringToKeysym(keysym);
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(m_display, sym);
  if (code == 0) return false;
  // A character on the key's second level (capitals, "_") needs Shift.
  const bool shift = XkbKeycodeToKeysym(m_display, code, 0, 0) != sym;
  std::vector<KeyCode> held;
  if (control) held.push_back(XKeysymToKeycode(m_display, XK_Control_L));
  if (alt) held.push_back(XKeysymToKeycode(m_display, XK_Alt_L));
  if (shift) held.push_back(XKeysymToKeycode(m_display, XK_Shift_L));
  // XTest events name no window: they go to whichever has the focus, so it is set first. A window
  // of 0 leaves the focus where it is.
  if (window) XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
  bool ok = true;
  // After the first failure no further key is pressed.
  for (KeyCode h : held) ok = ok && XTestFakeKeyEvent(m_display, h, True, CurrentTime);
  ok = ok && XTestFakeKeyEvent(m_display, code, True, CurrentTime) &&
       XTestFakeKeyEvent(m_display, code, False, CurrentTime);
  // Released in reverse order, and whatever `ok` says: the call stands before the `&&` so that it
  // runs even after a failure. Otherwise a modifier would stay down for every program on the
  // server.
  for (auto h = held.rbegin(); h != held.rend(); ++h)
    ok = XTestFakeKeyEvent(m_display, *h, False, CurrentTime) && ok;
  XSync(m_display, False);
  return ok;
}

// Searches the first group and level only, and the lowest matching keycode wins. "a" is found, but
// "A" gives 0, although Key can type it with Shift. X keycodes start at 8, so 0 is free to mean
// "none", and PressKey refuses it.
unsigned CProgramDisplay::KeyCodeOf(const char* keysym) {
  const KeySym sym = XStringToKeysym(keysym);
  int min = 0, max = 0;
  if (!m_display || sym == NoSymbol) return 0;
  XDisplayKeycodes(m_display, &min, &max);
  for (int code = min; code <= max; ++code)
    if (XkbKeycodeToKeysym(m_display, static_cast<KeyCode>(code), 0, 0) == sym)
      return static_cast<unsigned>(code);
  return 0;
}

// Names what the key gives without Shift in the layout group active now, whereas KeyCodeOf looks
// at the first group. An unknown keycode, or a key without that group, gives an empty string.
std::string CProgramDisplay::KeysymOf(unsigned keycode) {
  if (!m_display) return {};
  XkbStateRec state{};
  if (XkbGetState(m_display, XkbUseCoreKbd, &state) != Success) return {};
  // Asked of the server: this connection's own copy of the keymap does not follow a change.
  XkbDescPtr keymap = XkbGetMap(m_display, XkbAllClientInfoMask, XkbUseCoreKbd);
  if (!keymap) return {};
  KeySym sym = NoSymbol;
  // The range is tested first, because the macros after it index the keymap's tables by keycode.
  if (keycode >= keymap->min_key_code && keycode <= keymap->max_key_code &&
      state.group < XkbKeyNumGroups(keymap, keycode))
    sym = XkbKeySymEntry(keymap, keycode, 0, state.group);
  // Frees the whole description, so `sym` has to be read before this. The name below is a string
  // of Xlib's own and is not freed.
  XkbFreeKeyboard(keymap, 0, True);
  const char* name = sym == NoSymbol ? nullptr : XKeysymToString(sym);
  return name ? name : "";
}

// Presses a physical key whatever symbol the layout puts on it, where Key starts from the symbol.
// It adds no Shift.
bool CProgramDisplay::PressKey(unsigned long window, unsigned keycode, bool control) {
  int event = 0, error = 0, major = 0, minor = 0;
  if (!m_display || keycode == 0 || !XTestQueryExtension(m_display, &event, &error, &major, &minor))
    return false;
  const KeyCode ctrl = XKeysymToKeycode(m_display, XK_Control_L);
  if (window) XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
  // Without `control` this is true with nothing sent, and the key itself follows.
  bool ok = !control || XTestFakeKeyEvent(m_display, ctrl, True, CurrentTime);
  ok = ok && XTestFakeKeyEvent(m_display, keycode, True, CurrentTime) &&
       XTestFakeKeyEvent(m_display, keycode, False, CurrentTime);
  // As in Key, the release is sent even when an earlier event failed, so that Control does not
  // stay down.
  if (control) ok = XTestFakeKeyEvent(m_display, ctrl, False, CurrentTime) && ok;
  XSync(m_display, False);
  return ok;
}

// Sends the text key by key and stops at the first character it cannot type; those before it have
// been sent by then. An empty text succeeds.
bool CProgramDisplay::Type(unsigned long window, const std::string& text) {
  for (char c : text) {
    // Letters and digits are their own keysym names, the four signs here need theirs spelled out:
    // "a_1" becomes "a", "underscore", "1". Another sign, such as a space, is no keysym name, and
    // Key then returns false.
    const std::string name = c == '.'   ? "period"
                             : c == '/' ? "slash"
                             : c == '_' ? "underscore"
                             : c == '-' ? "minus"
                                        : std::string(1, c);
    if (!Key(window, name.c_str())) return false;
  }
  return true;
}

// Takes a point within the window and clicks at its place on the screen: with the window at
// 100,50, the point 10,20 becomes 110,70. The click goes to whatever window is uppermost there, so
// a covered window does not get it.
bool CProgramDisplay::Click(unsigned long window, int x, int y, unsigned button) {
  int event = 0, error = 0, major = 0, minor = 0;
  if (!m_display || !XTestQueryExtension(m_display, &event, &error, &major, &minor)) return false;
  int rootX = 0, rootY = 0;
  Window child = 0;
  if (!XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), x, y, &rootX, &rootY, &child))
    return false;
  // Screen -1 stands for the one the pointer is on. The motion has to come first, since a button
  // event carries no position.
  const bool ok = XTestFakeMotionEvent(m_display, -1, rootX, rootY, CurrentTime) &&
                  XTestFakeButtonEvent(m_display, button, True, CurrentTime) &&
                  XTestFakeButtonEvent(m_display, button, False, CurrentTime);
  XSync(m_display, False);
  return ok;
}

// True for the window under the pointer and for each of its ancestors, but not for a window that
// another one covers at that point.
bool CProgramDisplay::PointerIn(unsigned long window) {
  if (!m_display || !window) return false;
  // Down from the root through the window under the pointer at each level.
  Window at = DefaultRootWindow(m_display);
  while (at != 0) {
    if (at == window) return true;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(m_display, at, &root, &child, &rootX, &rootY, &x, &y, &mask)) return false;
    // Becomes 0 when the pointer is in no child of this window, which ends the descent.
    at = child;
  }
  return false;
}

// Menus set override_redirect, which keeps the manager from framing them, so they are direct
// children of the root and the client list is not needed. Children come bottom first: of several
// matches the lowest in the stack is returned.
unsigned long CProgramDisplay::PopupMenu(pid_t pid) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    // A window narrower or lower than 40 pixels does not count as a menu.
    if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable ||
        !attributes.override_redirect || attributes.width < 40 || attributes.height < 40)
      continue;
    if (OfProcess(m_display, children[i], pid)) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

unsigned long CProgramDisplay::TrayIcon(pid_t pid) {
  const Atom embedded = XInternAtom(m_display, "_XEMBED_INFO", False);
  // Breadth first from the root: the host's window is a top-level one, the icon inside it.
  std::vector<Window> todo{DefaultRootWindow(m_display)};
  // The list grows while it is walked. An index stays good when the insertion below moves the
  // vector's storage; an iterator would not.
  for (std::size_t at = 0; at < todo.size(); ++at) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_display, todo[at], &root, &parent, &children, &count)) continue;
    // Queued before the tests below, so that the search goes on beneath windows that are
    // themselves ruled out.
    todo.insert(todo.end(), children, children + count);
    if (children) XFree(children);
    // The root and its direct children cannot be the icon: it has to be embedded in some other
    // window.
    if (at == 0 || parent == root) continue;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_display, todo[at], &attributes) || attributes.map_state != IsViewable)
      continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool hasInfo = XGetWindowProperty(m_display, todo[at], embedded, 0, 2, False, AnyPropertyType,
                                            &type, &format, &items, &after, &data) == Success &&
                         data && items == 2;
    if (data) XFree(data);
    if (hasInfo && OfProcess(m_display, todo[at], pid)) return todo[at];
  }
  return 0;
}

// A tray holds the selection named after its screen, such as _NET_SYSTEM_TRAY_S0 for screen 0, for
// as long as it runs.
bool CProgramDisplay::TrayHostRuns() {
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(m_display));
  return XGetSelectionOwner(m_display, XInternAtom(m_display, name.c_str(), False)) != None;
}

// Reads the state that the window manager records in WM_STATE. A window without the property, as
// when no manager runs, counts as not minimised.
bool CProgramDisplay::Minimised(unsigned long window) {
  const Atom state = XInternAtom(m_display, "WM_STATE", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool iconic = false;
  if (XGetWindowProperty(m_display, window, state, 0, 2, False, state, &type, &format, &items, &after,
                         &data) == Success &&
      data) {
    iconic = format == 32 && items >= 1 && *reinterpret_cast<unsigned long*>(data) == IconicState;
    XFree(data);
  }
  return iconic;
}

// True says that the request went out to the manager, not that it was carried out; Minimised tells
// that.
bool CProgramDisplay::Minimise(unsigned long window) {
  const bool asked = XIconifyWindow(m_display, window, DefaultScreen(m_display)) != 0;
  XSync(m_display, False);
  return asked;
}

// The server refuses the focus to a window that is not viewable. That error is let pass by the
// handler and has arrived once XSync returns, so the answer comes from asking who really has the
// focus.
bool CProgramDisplay::Focus(unsigned long window) {
  if (!m_display) return false;
  XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
  XSync(m_display, False);
  return Focused(window);
}

bool CProgramDisplay::Focused(unsigned long window) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(m_display, &focus, &revert);
  // Up from the focus to the top: the window itself or one inside it.
  while (focus != 0 && focus != PointerRoot && focus != window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_display, focus, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    // The root was reached without meeting `window`. If `window` is the root itself, the loop has
    // ended before this.
    if (focus == root) return false;
    focus = parent;
  }
  // With no focus at all `focus` is 0, which would otherwise equal a `window` of 0.
  return focus == window && window != 0;
}

// Fetches the text of the primary selection from its owner, waiting up to `seconds`. No owner, a
// refusal, a late answer and an empty selection all give an empty string. The window that receives
// the answer is made once, never mapped, and kept for later calls.
std::string CProgramDisplay::Selection(double seconds) {
  if (!m_display) return {};
  if (!m_requestor)
    m_requestor = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
  const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
  const Atom property = XInternAtom(m_display, "KV_TEST_SELECTION", False);
  if (XGetSelectionOwner(m_display, XA_PRIMARY) == None) return {};
  // An answer to an earlier request that came too late is not this one's.
  XEvent event{};
  while (XCheckTypedWindowEvent(m_display, m_requestor, SelectionNotify, &event)) {
  }
  // Removes what an earlier answer may have left, so that old text is not taken for the new.
  XDeleteProperty(m_display, m_requestor, property);
  XConvertSelection(m_display, XA_PRIMARY, utf8, property, m_requestor, CurrentTime);
  XFlush(m_display);
  // The owner answers with a SelectionNotify: the text is in the property, or it refused.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!XCheckTypedWindowEvent(m_display, m_requestor, SelectionNotify, &event)) {
    if (std::chrono::steady_clock::now() > end) return {};
    // Sleeps until the server sends something, but for 20 ms at most, so that the deadline above
    // is looked at again.
    pollfd p{ConnectionNumber(m_display), POLLIN, 0};
    ::poll(&p, 1, 20);
  }
  if (event.xselection.property == None) return {};
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  // Reads up to 4096 units of 32 bits, that is 16384 bytes; longer text is cut there. For format 8
  // `items` counts bytes, which gives the string its length.
  if (XGetWindowProperty(m_display, m_requestor, property, 0, 4096, True, AnyPropertyType, &type, &format,
                         &items, &after, &data) == Success &&
      data && format == 8)
    text.assign(reinterpret_cast<const char*>(data), items);
  if (data) XFree(data);
  return text;
}

// The position is that of the window's own area on the screen. The attributes' x and y would not
// do: they are relative to the parent, which may be a manager's frame.
bool CProgramDisplay::Geometry(unsigned long window, int* x, int* y, int* width, int* height) {
  XWindowAttributes attributes{};
  Window child = 0;
  if (!XGetWindowAttributes(m_display, window, &attributes) ||
      !XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, x, y, &child))
    return false;
  *width = attributes.width;
  *height = attributes.height;
  return true;
}

// True means that the server has handled the request. A manager may still place the window
// elsewhere or later, which Geometry shows.
bool CProgramDisplay::Move(unsigned long window, int x, int y) {
  if (!m_display) return false;
  XMoveWindow(m_display, window, x, y);
  XSync(m_display, False);
  return true;
}

bool CProgramDisplay::Framed(unsigned long window) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(m_display, window, &root, &parent, &children, &count)) return false;
  if (children) XFree(children);
  return parent != 0 && parent != root;
}

// Adds the manager's frame to the window's own area. A window of 400 x 300 at 105,130 with extents
// 5, 5, 30, 5 gives left 100, top 100, width 410, height 335.
bool CProgramDisplay::OuterRect(unsigned long window, int* left, int* top, int* width, int* height) {
  XWindowAttributes attributes{};
  Window child = 0;
  int x = 0, y = 0;
  if (!m_display || !XGetWindowAttributes(m_display, window, &attributes) ||
      !XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child))
    return false;
  long extents[4] = {0, 0, 0, 0};  // left, right, top, bottom
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // The extents count only for a window that really sits in a frame; otherwise they stay 0 and the
  // rectangle is the window's own.
  if (XGetWindowProperty(m_display, window, XInternAtom(m_display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                         XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      data && format == 32 && items == 4 && Framed(window))
    for (int n = 0; n < 4; ++n) extents[n] = reinterpret_cast<long*>(data)[n];
  if (data) XFree(data);
  *left = x - static_cast<int>(extents[0]);
  *top = y - static_cast<int>(extents[2]);
  *width = attributes.width + static_cast<int>(extents[0] + extents[1]);
  *height = attributes.height + static_cast<int>(extents[2] + extents[3]);
  return true;
}

// Both directions must be set: a window maximized only in height gives false.
bool CProgramDisplay::Maximized(unsigned long window) {
  const Atom vertical = XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  const Atom horizontal = XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool v = false, h = false;
  if (XGetWindowProperty(m_display, window, XInternAtom(m_display, "_NET_WM_STATE", False), 0, 64, False,
                         XA_ATOM, &type, &format, &items, &after, &data) == Success &&
      data && format == 32)
    for (unsigned long n = 0; n < items; ++n) {
      const Atom state = reinterpret_cast<Atom*>(data)[n];
      v = v || state == vertical;
      h = h || state == horizontal;
    }
  if (data) XFree(data);
  return v && h;
}

// The manager owns the state property, so the change is asked of it by a message and may come
// after the return; Maximized shows when it has.
void CProgramDisplay::Unmaximize(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(m_display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 0;  // remove
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  event.xclient.data.l[2] = static_cast<long>(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  event.xclient.data.l[3] = 2;  // from a pager or taskbar, on a user's behalf
  // Sent to the root with the masks by which a manager listens there, not to the window itself.
  XSendEvent(m_display, DefaultRootWindow(m_display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(m_display, False);
}

// Drags a window by its frame with button 1. `x` and `y` are screen coordinates, `dx` and `dy` the
// way to go, and `seconds` covers all the steps and the wait after the release together. On false,
// `failure` (which may be null) says why.
bool CProgramDisplay::Drag(unsigned long window, int x, int y, int dx, int dy, double seconds,
                           std::string* failure) {
  const auto fail = [failure](const std::string& why) {
    if (failure) *failure = why;
    return false;
  };
  int event = 0, error = 0, major = 0, minor = 0;
  if (!m_display || !XTestQueryExtension(m_display, &event, &error, &major, &minor))
    return fail("the display has no test extension");
  int left = 0, top = 0, width = 0, height = 0, innerX = 0, innerY = 0, innerWidth = 0, innerHeight = 0;
  if (!Framed(window) || !OuterRect(window, &left, &top, &width, &height) ||
      !Geometry(window, &innerX, &innerY, &innerWidth, &innerHeight))
    return fail("the window is not in a frame of the manager's");
  // The lower limit is the top of the window's own area, not the frame's bottom: a press further
  // down could reach the program instead of the manager.
  if (x < left || x >= left + width || y < top || y >= innerY)
    return fail("the point " + std::to_string(x) + "," + std::to_string(y) + " is not on the frame above the window");
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  const auto moveTo = [this](int px, int py) {
    XTestFakeMotionEvent(m_display, -1, px, py, CurrentTime);
    XSync(m_display, False);
  };
  int atLeft = left, atTop = top;
  // Leaves the place it found in atLeft and atTop, from which `where` words the failure messages.
  const auto windowAt = [&](int wantedLeft, int wantedTop) {
    int w = 0, h = 0;
    return OuterRect(window, &atLeft, &atTop, &w, &h) && atLeft == wantedLeft && atTop == wantedTop;
  };
  const auto where = [&] { return std::to_string(atLeft) + "," + std::to_string(atTop); };
  moveTo(x, y);
  XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
  XSync(m_display, False);
  // The manager begins the move on the first step past its threshold and moves the window on the
  // pointer's moves from then on; the window's place follows the pointer from the press.
  constexpr int kSteps = 10;
  for (int n = 1; n <= kSteps; ++n) {
    // Multiplied before the division, so that rounding does not add up: a dx of 25 gives 2, 5, 7,
    // 10 and so on, and exactly 25 at the tenth step.
    const int px = x + dx * n / kSteps, py = y + dy * n / kSteps;
    moveTo(px, py);
    // The window must have gone as far as the pointer: grabbed at x 150 with its left edge at 100,
    // it belongs at 102 when the pointer is at 152.
    const int wantedLeft = left + px - x, wantedTop = top + py - y;
    while (!windowAt(wantedLeft, wantedTop)) {
      if (std::chrono::steady_clock::now() > end) {
        // Released before giving up, so that the button does not stay down for whatever runs next.
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
        return fail("the window did not follow the drag's step " + std::to_string(n) + " to " +
                    std::to_string(wantedLeft) + "," + std::to_string(wantedTop) + ": it is at " + where());
      }
      // The next look, a little later.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // One pixel aside and back: this gives the manager new motion to act on, which a move to the
      // place where the pointer already is would not.
      moveTo(px + 1, py);
      moveTo(px, py);
    }
  }
  XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
  XSync(m_display, False);
  // The manager holds the pointer from the move's beginning to its end at the release: once the
  // test can take the pointer itself, the move is over (a move given up would have put the window
  // back).
  const Window root = DefaultRootWindow(m_display);
  // The grab fails while another client holds the pointer. One that succeeds is given back at
  // once, or the test itself would keep the pointer from everyone else.
  const auto pointerFree = [&] {
    if (XGrabPointer(m_display, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) !=
        GrabSuccess)
      return false;
    XUngrabPointer(m_display, CurrentTime);
    XSync(m_display, False);
    return true;
  };
  // Only the time left of the deadline is waited, and never less than 0. The place is read after
  // the pointer is found free, so it is the final one.
  if (!WaitFor([&] { return pointerFree() && windowAt(left + dx, top + dy); },
               std::max(0.0, std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count())))
    return fail("after the release the window is at " + where() + ", the pointer " +
                (pointerFree() ? "free" : "still held"));
  return true;
}

unsigned long CProgramDisplay::Root() {
  return m_display ? DefaultRootWindow(m_display) : 0;
}

// Compares places in the server's stacking order only; the two windows need not overlap.
bool CProgramDisplay::OnTopOf(unsigned long upper, unsigned long lower) {
  // A window manager stacks the frames it puts the windows in: each window counts by its ancestor
  // among the root's children.
  const auto topLevel = [this](Window window) {
    for (;;) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(m_display, window, &root, &parent, &children, &count)) return Window{0};
      if (children) XFree(children);
      if (parent == root || parent == 0) return window;
      window = parent;
    }
  };
  upper = topLevel(upper);
  lower = topLevel(lower);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count)) return false;
  // The children come bottom first.
  int upperAt = -1, lowerAt = -1;
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == upper) upperAt = static_cast<int>(i);
    if (children[i] == lower) lowerAt = static_cast<int>(i);
  }
  if (children) XFree(children);
  // A window that has gone, and the root itself, are not among the children and keep -1, which
  // gives false. So do two windows within the same frame, whose places are equal.
  return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

// Puts a plain window over the whole screen and gives it the focus. The caller takes it away with
// Uncover; 0 means that nothing was left on the screen.
unsigned long CProgramDisplay::Cover() {
  if (!m_display) return 0;
  const int screen = DefaultScreen(m_display);
  const Window cover = XCreateSimpleWindow(
      m_display, DefaultRootWindow(m_display), 0, 0, static_cast<unsigned>(DisplayWidth(m_display, screen)),
      static_cast<unsigned>(DisplayHeight(m_display, screen)), 0, 0, 0x404040);
  XMapRaised(m_display, cover);
  XSync(m_display, False);
  XWindowAttributes attributes{};
  // There is one round trip and no waiting: a cover not viewable by now counts as failed. Viewable
  // is tested first, as the focus can go to no other window.
  if (!XGetWindowAttributes(m_display, cover, &attributes) || attributes.map_state != IsViewable ||
      !Focus(cover)) {
    XDestroyWindow(m_display, cover);
    XSync(m_display, False);
    return 0;
  }
  return cover;
}

void CProgramDisplay::Uncover(unsigned long cover) {
  if (!m_display || !cover) return;
  XDestroyWindow(m_display, cover);
  XSync(m_display, False);
}

// Tries a connection of its own and closes it again, leaving m_display alone.
bool CProgramDisplay::Serves(const char* name) {
  Display* display = XOpenDisplay(name);
  if (display) XCloseDisplay(display);
  return display != nullptr;
}

// Follows the root's property to the window that a manager keeps as proof of itself.
bool CProgramDisplay::ManagerRuns() {
  const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  unsigned long named = 0;
  if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), check, 0, 1, False, XA_WINDOW, &type,
                         &format, &items, &left, &data) == Success &&
      data) {
    if (type == XA_WINDOW && format == 32 && items == 1) named = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
  }
  if (!named) return false;
  XWindowAttributes attributes;
  // The property can outlast the manager, but its window cannot: reading one that is gone fails
  // with BadWindow, which the handler lets pass, and gives 0.
  return XGetWindowAttributes(m_display, named, &attributes) != 0;
}

// Tells whether the window shows more than a background. It passes a fifth of the height as the
// top to GrabFrom and refuses windows lower than 10 pixels.
bool CProgramDisplay::ClientDrawn(unsigned long window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.height < 10) return false;
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  if (!GrabFrom(window, &pixels, &width, &height, attributes.height / 5)) return false;
  int samples = 0, other = 0;
  // Every eighth pixel each way is compared with the first one. A picture of 640 x 320 gives 80 *
  // 40 = 3200 samples, of which more than a fifth, so at least 641, must differ.
  for (int y = 0; y < height; y += 8)
    for (int x = 0; x < width; x += 8, ++samples)
      other += pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)] != pixels.front();
  return other * 5 > samples;
}

// Waits until the window has stopped changing: six comparisons in a row must find no difference,
// which takes seven equal pictures.
bool CProgramDisplay::Settled(unsigned long window, double seconds) {
  std::vector<std::uint32_t> last, now;
  int same = 0, width = 0, height = 0;
  return WaitFor(
      [&] {
        // A failed look neither counts nor starts the count anew; the next picture is compared
        // with the last one that was read.
        if (!Grab(window, &now, &width, &height)) return false;
        same = now == last ? same + 1 : 0;
        // Keeps this picture for the next comparison without copying it.
        last.swap(now);
        return same >= 6;
      },
      seconds);
}

bool CProgramDisplay::Grab(unsigned long window, std::vector<std::uint32_t>* pixels, int* width,
                           int* height) {
  return GrabFrom(window, pixels, width, height, 0);
}

bool CProgramDisplay::GrabFrom(unsigned long window, std::vector<std::uint32_t>* pixels, int* width,
                               int* height, int top) {
  if (!m_display) return false;
  // The reading takes several requests (the window's size, its picture, the pixels of that): a
  // window that the program sized anew or unmapped between them would be read with the old size,
  // which the server refuses.
  XGrabServer(m_display);
  const bool read = m_pixels.Grab(window, pixels, width, height, top);
  // Runs whether or not the reading succeeded: while the grab lasts, the server serves no other
  // client.
  XUngrabServer(m_display);
  // Sends the ungrab now. Left in the output buffer, it would keep the program under test frozen
  // until the next request went out.
  XSync(m_display, False);
  return read;
}

bool CProgramDisplay::WritePng(const std::vector<std::uint32_t>& pixels, int width, int height,
                               const fs::path& path) {
  // The qualifier is needed: the bare name would mean this method and call it again.
  return kvtest::WritePng(pixels, width, height, path);
}

// Looks until the window shows more than one colour, then writes the picture. A single colour is
// taken as not drawn yet and tried again, so a window that is meant to be plain fails at the
// deadline. Each failure is told on stderr.
bool CProgramDisplay::Picture(unsigned long window, const fs::path& path, double seconds) {
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0, unread = 0, flat = 0;
  bool gone = false;
  std::string why;  // about the last look that could not read the window
  // An error let pass before this call must not be given as the reason here.
  g_lastIgnored = XErrorEvent{};
  const bool drawn = WaitFor(
      [&] {
        if (GrabFrom(window, &pixels, &width, &height, 0)) {
          if (!kvtest::OneFlatColour(pixels)) return true;
          ++flat;
          return false;
        }
        ++unread;
        XWindowAttributes attributes{};
        // Looking again cannot help once the window is gone, so true ends the wait. `drawn` is
        // then true as well, which is why `gone` is tested first below.
        if (!m_display || !XGetWindowAttributes(m_display, window, &attributes)) return gone = true;
        why = "no X error";
        if (g_lastIgnored.error_code) {
          char text[128] = {};
          XGetErrorText(m_display, g_lastIgnored.error_code, text, sizeof text);
          why = std::string("X error ") + text + " (request " + std::to_string(g_lastIgnored.request_code) +
                "." + std::to_string(g_lastIgnored.minor_code) + ")";
        }
        why += std::string(", the window ") + (attributes.map_state == IsViewable ? "mapped" : "not mapped") +
               ", " + std::to_string(attributes.width) + " x " + std::to_string(attributes.height);
        // Cleared after each failed look, so that the next one reports only an error of its own.
        g_lastIgnored = XErrorEvent{};
        return false;
      },
      seconds);
  const std::string file = path.filename().string();
  const char* name = file.c_str();
  if (gone) {
    std::fprintf(stderr, "the window for %s is gone\n", name);
    return false;
  }
  if (!drawn) {
    // One flat picture is enough for this message, even if later looks failed; `pixels` may be
    // empty after those, hence the test before its first pixel is printed.
    if (flat)
      std::fprintf(stderr, "the picture for %s is one flat colour (%06x)%s\n", name,
                   pixels.empty() ? 0u : pixels.front(), unread ? ", or could not be read" : "");
    else
      std::fprintf(stderr, "the window for %s could not be read: %s\n", name, why.c_str());
    return false;
  }
  // Said, though the picture came: what kept the window from being read meanwhile.
  if (unread)
    std::fprintf(stderr, "the window for %s was read after %d looks that could not (the last: %s)\n", name,
                 unread, why.c_str());
  if (!WritePng(pixels, width, height, path)) {
    std::fprintf(stderr, "the picture for %s could not be written to %s\n", name, path.c_str());
    return false;
  }
  return true;
}
