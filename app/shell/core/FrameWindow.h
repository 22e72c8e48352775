#pragma once

// What the main frame's logic needs of its window: the window itself (created with its menus,
// client view and GUI host), its title and placement, the boxes and file dialogs it shows. The
// program's window is the wx frame (app/shell/frame); tests give a double.

#include <functional>
#include <string>

#include "app/inventory/Prompts.h"
#include "app/shell/LoadingStatusDialog.h"

// A window's restored rectangle (outer edges, screen pixels) and whether it is maximised.
struct SPlacement {
  bool maximized = false;
  int left = 0, top = 0, right = 0, bottom = 0;
};

enum class EFileDialog { OpenSetup, SaveSetup, OpenProfile, ImportProfile, SaveProfile };
enum class EAnswer { Yes, No, Cancel };

class IFrameWindow {
 public:
  virtual ~IFrameWindow() = default;
  // Creates the window (hidden) with menus, accelerators, client view and GUI host; false when
  // it cannot be made.
  virtual bool Create() = 0;
  virtual bool Exists() = 0;
  // Destroys the window (the close was accepted).
  virtual void Destroy() = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual SPlacement GetPlacement() = 0;
  // The restored rectangle whose client area is width x height at left, top.
  virtual SPlacement PlacementForClient(int left, int top, int width, int height) = 0;
  // Applies the placement and shows the window; a restored rectangle that does not lie whole on
  // the screens is brought whole onto one first, no larger than it (PlacedOnScreen).
  virtual void ApplyPlacement(const SPlacement& placement) = 0;
  virtual void Minimize() = 0;
  virtual bool IsMinimized() = 0;
  virtual void Hide() = 0;
  virtual bool IsShown() = 0;
  // Restores the window when minimised, shows it and brings it to the front.
  virtual void BringToFront() = 0;
  // A question box with Yes, No and Cancel.
  virtual EAnswer AskYesNoCancel(const std::string& text) = 0;
  // The error box (error icon, OK).
  virtual void ShowError(const std::string& text) = 0;
  virtual EPromptAnswer AskAbortRetryIgnore(const std::wstring& text) = 0;
  virtual void ShowWarning(const std::wstring& text) = 0;
  // A warning that comes of itself, not of a command in this window: over the dialog the user
  // works in (the innermost modal dialog open), else over this window.
  virtual void ShowWarningOnTop(const std::wstring& text) { ShowWarning(text); }
  // A file dialog starting in folder, proposing name; false when cancelled.
  virtual bool ChooseFile(EFileDialog kind, const std::string& folder, const std::string& name,
                          std::string* path) = 0;
  virtual void SetBusy(bool busy) = 0;
  // The loading dialog's view, centred on this window.
  virtual LoadingStatusDialog::ViewFactory LoadingView() = 0;
  // Closes and reopens the GUI library (changed options); false when there is no GUI host.
  virtual bool ReconnectGui() = 0;
  // Ends a text field open in the window with its typed text, as when it loses the keyboard.
  virtual void EndOpenEdit() {}
  // The display has gone: from here on no call reaches the toolkit, whose requests would fail or
  // wait on a connection that is dead. The window still counts as there (Exists), shows and asks
  // nothing (a question reads as Cancel, a file dialog as cancelled), and its placement is the
  // last one known.
  virtual void DisplayLost() {}
  // Runs `then` once the shown window has been drawn for the first time, so that work queued
  // behind it cannot hold the first picture back; at once when there is nothing to wait for (a
  // window not shown or minimised, or drawn already).
  virtual void WhenDrawn(std::function<void()> then) { then(); }
};
