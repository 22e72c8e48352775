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
// "Show", "Hide", "Quit". Where the desktop has no notification area the main window is kept
// visible in every mode, and the user is told so once.
std::unique_ptr<IShellObject> MakeTrayMenu(CKorvanApp& app, int trayMode);

// Runs the About dialog modally: title, versions, notice, OK and Copy Information (the whole
// report with the unit report of the inventory on the clipboard).
void ShowAboutDialog(IKvInvent* inventory, const shell::SLibraryVersions& versions);
// The About dialog while it is open (tests look at it).
wxDialog* GetAboutDialog();
