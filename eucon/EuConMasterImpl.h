#pragma once

// The EuCon library's master: a thin handle on the bridge core, which Init creates and Exit
// destroys.

#include <memory>

#include "EuConMaster.h"
#include "eucon/EuConMain.h"

class CEuConMasterImpl final : public CEuConMaster {
 public:
  explicit CEuConMasterImpl(IEuConParts& parts) : m_parts(parts) {}
  // Frees the master only: the owner calls Exit first.
  ~CEuConMasterImpl() override = default;

  bool Init(IKvInvent* inventory, IKvProfMan* profiles, HWND messageWindow) override;
  bool Exit() override;
  bool FreezeNode(bool freeze) override;
  bool FreezeMonitor(bool freeze) override;
  bool EnableMonitor(bool enable) override;

  CEuConMain* GetBridge() const { return m_main.get(); }

 private:
  IEuConParts& m_parts;
  std::unique_ptr<CEuConMain> m_main;
};
