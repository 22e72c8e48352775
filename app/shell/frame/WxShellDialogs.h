#pragma once

// The Options dialog and the tray icon in wx.

#include <memory>

#include "app/shell/core/AboutText.h"
#include "app/shell/core/ShellHooks.h"

class CKorvanApp;
class IKvInvent;
class wxDialog;

// Runs the Options dialog modally; OK hands the edited record to CKorvanApp::WriteOptions and
// closes the dialog once it is stored (otherwise a box says why, and the dialog stays).
void ShowOptionsDialog(CKorvanApp& app);
// The Options dialog while it is open (tests look at it).
wxDialog* GetOptionsDialog();

// The tray icon (tray mode 1 or 2): left click toggles the main window, right click its menu
// "Show", "Hide", "Quit". The main window hides into it only while the icon is in a tray: where
// the desktop has no notification area it stays visible in every mode, and the user is told so
// once; a window hidden into a tray whose host ends comes back minimised; a host that starts later
// takes the icon in.
std::unique_ptr<IShellObject> MakeTrayMenu(CKorvanApp& app, int trayMode);

class wxFrame;
// Brings the main window back, whether minimised or hidden into the tray, restored and in front,
// with the modal dialogs open over it: the tray's Show and left click, and a later start's
// hand-over.
// The window manager's restore shows the dialogs over it the same way (RaiseOpenDialogs).
void ShowMainWindow(wxFrame* window);
// Brings the open dialogs over the main window, in their order: a file's loading box, the box
// that says there is no notification area, then the modal dialogs from the oldest. Where no window
// manager stacks a dialog over the window it belongs to, this is what puts it there.
void RaiseOpenDialogs();
// Whether a dialog waits over the main window: a modal one, or a file's loading box. The main
// window is not hidden (into the tray, or by the tray's Hide) meanwhile.
bool DialogsOpen();

// Runs the About dialog modally: title, versions, notice, OK and Copy Information (the whole
// report with the unit report of the inventory on the clipboard).
void ShowAboutDialog(IKvInvent* inventory, const shell::SLibraryVersions& versions);
// The About dialog while it is open (tests look at it).
wxDialog* GetAboutDialog();
