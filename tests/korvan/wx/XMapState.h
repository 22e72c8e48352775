#pragma once

// What the X server and the toolkit hold of a top-level window's mapping, apart from the wx
// headers (Xlib's macros clash with them).
namespace xmapstate {

// True when the toolkit's widget (a GtkWidget*) is mapped as `shown` says, both in the toolkit and
// on the X server, once the server has answered every request sent so far. A hide or a show that
// the server has not yet reported back leaves them apart: the report comes later, through the
// loop, and a step taken before it would meet it out of order.
bool Agree(void* widget, bool shown);

}  // namespace xmapstate
