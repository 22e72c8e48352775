#pragma once

// A dialog laid out at fixed places can come out larger than the screen it shows on (a large
// font, a desktop scaled up): its lower and right parts, with their buttons, would lie off the
// screen, and the toolkit does not let such a dialog be made smaller. Such a dialog gets a scrolled
// pane that holds its controls at their places and is as large as the screen allows, so that every
// control can be scrolled to.

class wxDialog;
class wxPoint;
class wxScrolledWindow;
class wxSize;
class wxWindow;

// Called once the dialog's controls are in place, before it is shown. The pane the controls were
// moved into, or nullptr where the dialog fits the screen as it is (nothing changed then).
wxScrolledWindow* ScrollWhereLargerThanScreen(wxDialog* dialog);

// Where a control placed at `design` (relative to the dialog's client area as laid out) goes in
// its parent: `design` itself unless the parent is a pane that has scrolled.
wxPoint PlaceInScrolledParent(wxWindow* control, const wxPoint& design);

// `size` (a top-level window's, its frame included) made no larger than the screen that the window,
// or its parent, shows on: for a window that lays itself out at any size, as its least and first size.
wxSize CapToScreen(wxWindow* window, const wxSize& size);
