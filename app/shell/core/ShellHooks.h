#pragma once

// The seams through which the shell reaches windows that are built elsewhere: the device and
// profile dialogs, the profile file, the options and About dialogs and the tray icon. Each hook is
// empty by default; the command that needs an empty hook is disabled (and start-up skips the
// device list). The program fills the hooks it has in its main.

#include <functional>
#include <memory>
#include <string>

#include "KvTypes.h"

class CInventoryMaster;
class CKvSetup;
class IKvGroups;
class IKvProfMan;
class LoadingStatusDialog;
class CKorvanApp;

// An object the shell keeps while it exists (the tray icon; deleting it removes the icon).
class IShellObject {
 public:
  virtual ~IShellObject() = default;
  // For the tray icon: whether the icon is really shown (false where the desktop has no
  // notification area; the main window must then never hide).
  virtual bool ShowsIcon() const { return true; }
};

struct SShellHooks {
  // The modal Device List dialog.
  std::function<void()> deviceList;
  // The modal Clone Settings dialog; it calls pickCloneSource when the user wants a setting file
  // as clone source, which then loads that file into setup in clone mode.
  std::function<void(CInventoryMaster* inventory, CKvSetup* setup, std::function<void()> pickCloneSource)>
      cloneDialog;
  // The modal Routing Presets dialog.
  std::function<void()> routingPresets;
  // The modal monitor-profile sheet (faces null without a profile manager).
  std::function<void(IKvGroups* groups, IKvProfMan* profiles)> monitorProfile;
  // Reads a profile file into the profile manager, running the loading dialog (noWait: import).
  std::function<HRESULT(const std::string& path, LoadingStatusDialog& dialog, bool noWait)> loadProfile;
  // Writes the profile to path; 0, else errno tells why.
  std::function<HRESULT(const std::string& path)> saveProfile;
  // The modal Options and About dialogs.
  std::function<void(CKorvanApp& app)> optionsDialog;
  std::function<void(CKorvanApp& app)> aboutDialog;
  // The tray icon for tray mode 1 or 2.
  std::function<std::unique_ptr<IShellObject>(CKorvanApp& app, int trayMode)> makeTrayMenu;
};
