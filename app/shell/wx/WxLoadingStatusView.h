#pragma once

// The loading dialog's window in wx: caption "Loading file", the status text over a marquee bar
// and a Cancel button, laid out in dialog units of an 8-point sans font, centred on the main
// window, not smaller than its initial size. While it is up every other top-level window is
// disabled, so it is modal to the user while the UI loop's modal loop runs it. Made while the main
// window is hidden (in the tray), it stays hidden until the main window is shown, and comes up
// with it.

#include <memory>

#include "app/shell/LoadingStatusDialog.h"

class wxWindow;

// A factory for LoadingStatusDialog; parent may be null (the dialog is then centred on the screen).
LoadingStatusDialog::ViewFactory MakeWxLoadingStatusView(wxWindow* parent);

// The window a wx view made last, while it exists (tests look at it).
wxWindow* GetWxLoadingStatusWindow();
