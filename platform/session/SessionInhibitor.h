#pragma once

// The log-out inhibitor of the desktop session through the session manager's Inhibit and
// Uninhibit on the session bus (GDBus). The calls are asynchronous: their replies arrive through
// the GLib main context the program's loop runs. Where no session bus or no session manager
// answers, holding does nothing. UI thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/session/ISessionInhibitor.h"

class CSessionInhibitor : public ISessionInhibitor {
 public:
  // busAddress: a D-Bus address; empty: the user's session bus (DBUS_SESSION_BUS_ADDRESS, else
  // $XDG_RUNTIME_DIR/bus). Nothing is started to find one. appId names the program to the
  // session manager.
  explicit CSessionInhibitor(std::string busAddress = {}, std::string appId = "korvan");
  // Gives a held inhibitor back; closing the connection ends it in any case.
  ~CSessionInhibitor() override;
  CSessionInhibitor(const CSessionInhibitor&) = delete;
  CSessionInhibitor& operator=(const CSessionInhibitor&) = delete;

  void Hold(const std::string& reason) override;
  void Release() override;

  // Whether the session manager granted the hold and it has not been given back.
  bool Held() const;
  // Whether an Inhibit is still waiting for its answer.
  bool Pending() const;

  // The session bus address the program uses when given none; empty when there is none.
  static std::string UserSessionBus();

  struct SState;

 private:
  std::shared_ptr<SState> m_state;
};
