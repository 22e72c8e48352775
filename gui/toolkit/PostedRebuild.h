#pragma once

// A rebuild that runs after the current event instead of inside it. A section whose controls can
// change the set of its own strips (a link button, a presence row) must not rebuild inside that
// control's callback: the rebuild would release the control while its event still runs. The
// owner requests the rebuild here; it is posted to the UI loop holding a reference on the owner,
// and requests made while one is pending merge into it. UI thread only.

#include <functional>

#include "platform/view/Vstgui.h"

class CPostedRebuild {
 public:
  CPostedRebuild() = default;
  CPostedRebuild(const CPostedRebuild&) = delete;
  CPostedRebuild& operator=(const CPostedRebuild&) = delete;

  // Posts rebuild to run once after the current event, keeping owner (which holds this object)
  // alive until then. A request while one is pending changes nothing and returns true; false
  // when nothing could be posted (no loop installed).
  bool Request(CBaseObject* owner, std::function<void()> rebuild);
  // A pending rebuild will not run (its reference is still released); for an owner being closed.
  void Cancel() { m_cancelled = true; }
  bool IsPending() const { return m_pending; }

 private:
  bool m_pending = false;
  bool m_cancelled = false;
};
