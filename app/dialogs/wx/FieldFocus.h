#pragma once

// Whether an in-place field's loss of the keyboard focus ends its edit. The edit ends when another
// control took the focus; it goes on when the field's window as a whole lost the keyboard (to
// another program, or for a moment while the display hands the keyboard to the window again) and
// the field is still the control that gets it back with the window.
//
// That moment comes after every popup menu: the menu holds the keyboard while it is open, so the
// window is inactive for the toolkit until the display has told it that the menu let go. A field
// given the focus by the menu's command before that (a Rename) makes wx activate the window anew;
// when the window manager had not activated the window itself (as with a window opened from a
// menu of another window) or there is no window manager, the window had the keyboard only through
// the pointer, and the display now takes it away and gives it to the window explicitly: the field
// hears it leave and come back.

class wxWindow;

bool FocusLeftWithItsWindow(wxWindow* field);
