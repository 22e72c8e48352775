// The EuCon library's master.

#include "eucon/EuConMasterImpl.h"

bool CEuConMasterImpl::Init(IKvInvent* inventory, IKvProfMan* profiles, HWND messageWindow) {
  // A second Init keeps the bridge that exists; the owner calls Exit before initialising anew.
  if (m_main) return false;
  if (!inventory) return false;
  // Without the message window no surface move could ever arrive: refuse rather than look on.
  if (!messageWindow) return false;
  int status = 0;
  m_main = std::make_unique<CEuConMain>(inventory, profiles, messageWindow, &status, m_parts);
  return status == 0;
}

bool CEuConMasterImpl::Exit() {
  m_main.reset();
  return true;
}

bool CEuConMasterImpl::FreezeNode(bool freeze) {
  return m_main ? m_main->Freeze(freeze) : true;
}

bool CEuConMasterImpl::FreezeMonitor(bool freeze) {
  return m_main ? m_main->FreezeMonitor(freeze) : false;
}

bool CEuConMasterImpl::EnableMonitor(bool enable) {
  return m_main ? m_main->EnableMonitor(enable) : false;
}
