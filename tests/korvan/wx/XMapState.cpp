#include "XMapState.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace xmapstate {

namespace {

// The toolkit's calls, looked up in the toolkit the process runs (wx's), whose development
// headers the build does not need: a widget's window, its X window and connection, its state.
template <typename F>
F Find(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

bool Agree(void* widget, bool shown) {
  static const auto windowOf = Find<void* (*)(void*)>("gtk_widget_get_window");
  static const auto mapped = Find<int (*)(void*)>("gtk_widget_get_mapped");
  static const auto state = Find<int (*)(void*)>("gdk_window_get_state");
  static const auto displayOf = Find<void* (*)(void*)>("gdk_window_get_display");
  static const auto xdisplayOf = Find<Display* (*)(void*)>("gdk_x11_display_get_xdisplay");
  static const auto xidOf = Find<unsigned long (*)(void*)>("gdk_x11_window_get_xid");
  if (!windowOf || !mapped || !state || !displayOf || !xdisplayOf || !xidOf || !widget) return false;
  void* window = windowOf(widget);
  if (!window) return false;
  Display* display = xdisplayOf(displayOf(window));
  if (!display) return false;
  // Every request out and answered, its events in the connection's queue: the loop has them
  // before this is asked again.
  XSync(display, False);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, xidOf(window), &attributes)) return false;
  constexpr int kWithdrawn = 1;  // GDK_WINDOW_STATE_WITHDRAWN
  const bool onServer = attributes.map_state != IsUnmapped;
  const bool inToolkit = mapped(widget) && !(state(window) & kWithdrawn);
  return onServer == shown && inToolkit == shown && XPending(display) == 0;
}

}  // namespace xmapstate
