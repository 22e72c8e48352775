#pragma once

// The main window in wx: the frame with the program's menus, accelerators and client view, and
// the IFrameWindow the main frame's logic drives it through.

#include <memory>

#include "app/shell/core/FrameWindow.h"

class CMainFrame;

// Makes the window object of a main frame (the window itself is made by Create()).
std::unique_ptr<IFrameWindow> MakeWxFrameWindow(CMainFrame& frame);

class wxFrame;
// The wx frame of a window object made above, while it exists (tests look at it).
wxFrame* GetWxMainFrame(IFrameWindow* window);
