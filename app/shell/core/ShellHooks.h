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
  // For the tray icon: whether the icon is in a tray now (a tray host has taken it in). The main
  // window hides into it only then: without one it must stay reachable.
  virtual bool ShowsIcon() const { return true; }
  // For the tray icon: whether the desktop has a notification area now (a tray host runs), where
  // the icon is or is on its way. The tray-only start minimises into it only then.
  virtual bool HasTray() const { return ShowsIcon(); }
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
