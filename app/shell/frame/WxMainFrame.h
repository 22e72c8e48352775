#pragma once

// The main window in wx: the frame with the program's menus, accelerators and client view, and
// the IFrameWindow the main frame's logic drives it through.

#include <memory>

#include "app/shell/core/FrameWindow.h"

class CMainFrame;

// How long work waits for the window's first picture at most (IFrameWindow::WhenDrawn), should no
// picture come (a window the desktop never maps).
inline constexpr int kFirstDrawWaitMs = 500;

// Makes the window object of a main frame (the window itself is made by Create()).
std::unique_ptr<IFrameWindow> MakeWxFrameWindow(CMainFrame& frame, int firstDrawWaitMs = kFirstDrawWaitMs);

class wxFrame;
// The wx frame of a window object made above, while it exists (tests look at it).
wxFrame* GetWxMainFrame(IFrameWindow* window);
// Tells the main window that it is being shown (ShowMainWindow): a minimise the program asked for
// before, that the toolkit tells of only after this, does not take the window into the tray.
void MainWindowShowAsked(wxFrame* window);
// Whether a show of the main window is on its way that the toolkit has not confirmed yet.
bool MainWindowShowPending(wxFrame* window);
// Whether the main window, minimised while a dialog was open, waits for the dialogs to close to go
// into the tray (tests look at it).
bool MainWindowWaitsForTray(wxFrame* window);
