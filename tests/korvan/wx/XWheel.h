#pragma once

// The mouse wheel turned as a user turns it: through the X server's test extension, so that the
// event takes the path of a real one (the server, the toolkit, the window under the pointer and
// its parents). Kept apart from the test, whose other headers do not get along with the X
// headers' macros.

namespace xwheel {

enum class tWheel { Up, Down, Left, Right };

// Turns the wheel `notches` notches with the pointer where it is; false without a display or
// without the test extension.
bool Turn(tWheel direction, int notches);

}  // namespace xwheel
