#pragma once

// The program's icon, drawn from its vector picture (app/shell/res/korvan.svg, compiled in) at
// the sizes a desktop asks for: the window's icon list, the tray and the About box.

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

#include <vector>

namespace shell {

// The sizes the window's icon list carries (square, in pixels).
const std::vector<int>& ProgramIconSizes();
// The icon at one size; an invalid bitmap when the picture cannot be drawn.
wxBitmap ProgramIconBitmap(int size);
// The icon at every size of ProgramIconSizes().
wxIconBundle ProgramIcons();

}  // namespace shell
