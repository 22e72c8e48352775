// The library's factory of published parts: the input strips, the "System" and monitor processors
// and the mix manager with its strips.

#include "eucon/EuConParts.h"

#include "eucon/EuConNode.h"
#include "eucon/InputStrip.h"
#include "eucon/MixManager.h"
#include "eucon/MonitorProcessor.h"

namespace {

class CLibraryParts final : public IEuConParts {
 public:
  std::unique_ptr<IEuUnitManager> CreateUnitManager(HWND window, CEuConMain* bridge, u64 id) override {
    return std::make_unique<CUnitEuMan>(window, bridge, id);
  }
  std::unique_ptr<CEuSystemProcessorBase> CreateSystemProcessor(CEuConMain*) override {
    return std::make_unique<ExProcessorSystem>();
  }
  std::unique_ptr<CEuMonitorProcessorBase> CreateMonitorProcessor(CEuConNode* node, IKvProfMan* profiles,
                                                                  CEuConMain* bridge) override {
    return std::make_unique<ExProcessorMonitor>(node, profiles, bridge);
  }
  std::unique_ptr<IEuMixManager> CreateMixManager(HWND window, CEuConMain* bridge) override {
    return std::make_unique<CMixMan>(window, bridge);
  }
};

}  // namespace

IEuConParts& DefaultEuConParts() {
  static CLibraryParts parts;
  return parts;
}
