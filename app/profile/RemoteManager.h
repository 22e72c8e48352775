#pragma once

// What the profile manager asks of its remote manager: the table of the remotes' serials and
// the clients of the remotes (slots 0..15) and of the desktop controller (256).

#include "KvTypes.h"

#include <string>

class IKvGulmoConfig;
class IKvParams;

inline constexpr unsigned kRemoteSlots = 16;
inline constexpr unsigned kDeskController = 256;

class IRemoteManager {
 public:
  virtual ~IRemoteManager() = default;

  // The 16 remote serials (empty = free slot); null when the manager has no table.
  virtual std::wstring* GetRemoteSerials() = 0;
  virtual bool HasClient(unsigned remote) = 0;
  // create: makes a missing client; otherwise detaches the unit and drops the client.
  virtual HRESULT SetClient(unsigned remote, bool create, IKvParams* unit) = 0;
  // Gives the client the unit and its active state; creates a missing client when active.
  virtual HRESULT SetRemoteUnit(unsigned remote, bool active, IKvParams* unit) = 0;
  virtual IKvGulmoConfig* GetGulmoConfig() = 0;
};
