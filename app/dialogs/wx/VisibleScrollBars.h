#pragma once

// The program's windows show their scroll bars at all times: a list wider than its page must show
// that it scrolls, and the toolkit's overlay bars appear only while the pointer moves over them.
// Called before the first window exists (the toolkit reads the setting as it makes each scrolled
// window); a user's own choice in the environment stays.

#include <cstdlib>

inline void UseVisibleScrollBars() {
  setenv("GTK_OVERLAY_SCROLLING", "0", 0);
}
