#pragma once

// A dialog's event handler runs its body through GuardHandler: nothing thrown inside (a failed
// allocation, a conversion of a text that cannot be converted) leaves it into the window system,
// which cannot take an exception; the handler then simply ends.

template <typename F>
void GuardHandler(F&& body) {
  try {
    body();
  } catch (...) {
  }
}
