#pragma once

#include "KvTypes.h"

class IKvGroups;
class IKvGulmoConfig;
class IKvParams;

// The top face of the monitor profile. Only profile 0 exists.
class IKvProfMan {
 public:
  // Switches the monitor processing of the profile on or off; it stays off while the profile
  // unit is not among the discovered devices. options: 1 when the profile is being closed.
  virtual HRESULT SetMonitorActive(unsigned profile, bool active, int options) = 0;
  virtual HRESULT FreezeMonitor(unsigned profile, bool freeze) = 0;
  virtual bool IsMonitorActive(unsigned profile) = 0;
  // The monitor processing's parameter set; null for another profile.
  virtual IKvParams* GetMonitorParams(unsigned profile) = 0;
  virtual IKvGroups* GetGroups() = 0;
  // The key and layer assignments of the remotes; null without remote manager.
  virtual IKvGulmoConfig* GetGulmoConfig() = 0;

 protected:
  ~IKvProfMan() = default;
};
