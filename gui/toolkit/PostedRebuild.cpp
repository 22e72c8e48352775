// Rebuilds posted to run after the current event.

#include "gui/toolkit/PostedRebuild.h"

#include "platform/loop/KvLoop.h"

bool CPostedRebuild::Request(CBaseObject* owner, std::function<void()> rebuild) {
  if (!owner || !rebuild) return false;
  if (m_pending) return true;
  m_cancelled = false;
  owner->remember();
  m_pending = true;
  const bool posted = KvPostToLoop([this, owner, fn = std::move(rebuild)] {
    // The owner (and with it this object) lives until the reference is dropped below.
    m_pending = false;
    if (!m_cancelled) fn();
    owner->forget();
  });
  if (!posted) {
    m_pending = false;
    owner->forget();
  }
  return posted;
}
