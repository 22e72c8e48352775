#pragma once

// The face of the GUI library's master, which the program's GUI host creates with KvGuiMain,
// opens in its window and drives from a 200 ms timer. Its virtual operations keep this order.
// UI thread only.

#include "KvExport.h"

class IGuiCont;
class IKvInvent;
class IKvProfMan;
class ILOParams;
struct SGuiSettings;

class CGuiMaster {
 public:
  virtual ~CGuiMaster() = default;
  // Opens the editor in parent, the host's window (a wxWindow* here): false when a pointer is
  // null; true (keeping the first editor) when one is open already.
  virtual bool Open(IKvInvent* inventory, IKvProfMan* profiles, void* parent, IGuiCont* host,
                    const SGuiSettings* settings) = 0;
  virtual bool IsOpen() = 0;
  // Deletes the editor; always true.
  virtual bool Close() = 0;
  // The 200 ms tick: pending rebuilds and redraws.
  virtual void Idle() = 0;
  // Every third tick: the sections' periodic refresh.
  virtual void Update() = 0;
  // The editor's view-state store; null while closed.
  virtual ILOParams* GetLOParams() = 0;
  // The host's scroll position (pixels).
  virtual void SetSize(int x, int y) = 0;
};

// The entry pair of the GUI library. KvGuiMain makes a closed master (null when memory ran out);
// the caller deletes it. KvGuiVersion is the library's version text.
extern "C" KV_EXPORT CGuiMaster* KvGuiMain();
extern "C" KV_EXPORT const char* KvGuiVersion();
