#pragma once

// A hold on the desktop session's log-out: while held, the session manager asks the user before
// the session ends, showing the reason. UI thread only.

#include <string>

class ISessionInhibitor {
 public:
  virtual ~ISessionInhibitor() = default;
  // Asks for the hold with this reason; nothing while one is held or asked for.
  virtual void Hold(const std::string& reason) = 0;
  // Gives the hold back (also one still being asked for); nothing when none is held.
  virtual void Release() = 0;
};
