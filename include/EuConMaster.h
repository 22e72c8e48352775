#pragma once

// The face of the EuCon library's master: the application creates it with KvEuConMain, shares it
// with the profile manager and releases it with Exit followed by its virtual destructor.

#include "KvExport.h"
#include "KvTypes.h"

class IKvInvent;
class IKvProfMan;

class CEuConMaster {
 public:
  virtual ~CEuConMaster() = default;

  // False when the inventory or the window is null, when the EuCon node cannot be made (the client
  // library cannot be used), when the bridge cannot register with the inventory, or when the master
  // is already initialised. What Init made is held until Exit. The bridge registers its sink with
  // the inventory.
  virtual bool Init(IKvInvent* inventory, IKvProfMan* profiles, HWND messageWindow) = 0;
  // Deletes what Init made; always true. Called before the master is released, also after a failed
  // Init.
  virtual bool Exit() = 0;
  // true freezes the node, false refreshes and thaws it; returns whether the node was frozen
  // before the call (true when there is no node).
  virtual bool FreezeNode(bool freeze) = 0;
  // Freezes or thaws the monitor processor; true (and nothing changes) while the whole node is
  // frozen, false otherwise and when nothing was initialised.
  virtual bool FreezeMonitor(bool freeze) = 0;
  // true creates the monitor processor and mix manager when missing and builds them from the
  // profile; false removes them. True once initialised, false before.
  virtual bool EnableMonitor(bool enable) = 0;
};

// The entry pair of the EuCon library. KvEuConMain gives a new master that holds nothing yet; the
// caller owns it.
extern "C" KV_EXPORT CEuConMaster* KvEuConMain();
extern "C" KV_EXPORT const char* KvEuConVersion();
