#pragma once

// The faces through which the bridge core drives what it publishes: the per-unit managers of the
// input strips, the "System" processor, the monitor processor and the mix manager. One factory
// makes all of them, so the core can be built and tested apart from them.

#include <memory>

#include "IKvMessages.h"
#include "KvTypes.h"
#include "eucon/SurfaceChange.h"
#include "platform/eucon/EuProcessor.h"

class CEuConMain;
class CEuConNode;
class IKvParams;
class IKvProfMan;

// The manager of one unit's input strips.
class IEuUnitManager {
 public:
  virtual ~IEuUnitManager() = default;
  // Publishes the unit's present input channels under the node.
  virtual bool Bind(IKvParams* params, IKvMessages* sink, CEuConNode* node) = 0;
  // true: strips stay published but frozen with their meters reset; false: thawed again.
  virtual void FreezeStrips(bool freeze) = 0;
  // Numbers the strips from `first` on.
  virtual void Renumber(unsigned first) = 0;
  // Number of strips found by the last Bind.
  virtual unsigned GetStripCount() = 0;
  // A surface record of one of its strips; the manager consumes it.
  virtual void RouteMessage(std::unique_ptr<SSurfaceChange> change) = 0;
};

// The "System" processor: one switch whose state the strips read.
class CEuSystemProcessorBase : public EuProcessor {
 public:
  virtual bool IsSystemSwitchOn() = 0;
};

// The monitor controller of the active monitor profile.
class CEuMonitorProcessorBase : public EuProcessor {
 public:
  // A kind-1 surface record, on the UI thread; the processor consumes it.
  virtual void ApplyControlChange(std::unique_ptr<SSurfaceChange> change) = 0;
};

// The mix manager: its own processor and the mix strips.
class IEuMixManager {
 public:
  virtual ~IEuMixManager() = default;
  virtual EuProcessor& Processor() = 0;
  // Shows the profile, lays out the strips and follows the profile from now on; false without one.
  virtual bool Attach(CEuConNode* node, IKvProfMan* profiles, IKvMessages* sink) = 0;
  // A kind-2 surface record, on the UI thread; the manager consumes it.
  virtual void RouteMessage(std::unique_ptr<SSurfaceChange> change) = 0;
};

class IEuConParts {
 public:
  virtual ~IEuConParts() = default;
  // ownerId: the manager's id, stamped into the records of its strips.
  virtual std::unique_ptr<IEuUnitManager> CreateUnitManager(HWND window, CEuConMain* bridge, u64 ownerId) = 0;
  virtual std::unique_ptr<CEuSystemProcessorBase> CreateSystemProcessor(CEuConMain* bridge) = 0;
  virtual std::unique_ptr<CEuMonitorProcessorBase> CreateMonitorProcessor(CEuConNode* node,
                                                                          IKvProfMan* profiles,
                                                                          CEuConMain* bridge) = 0;
  virtual std::unique_ptr<IEuMixManager> CreateMixManager(HWND window, CEuConMain* bridge) = 0;
};

// The factory the library's master uses.
IEuConParts& DefaultEuConParts();
