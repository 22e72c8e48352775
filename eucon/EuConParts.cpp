// The library's factory of published parts: the input strips, the "System" and monitor processors.
// The mix strips are not built yet: until then the factory makes a mix manager that publishes
// nothing (a processor with no control).

#include "eucon/EuConParts.h"

#include "eucon/EuConNode.h"
#include "eucon/InputStrip.h"
#include "eucon/MonitorProcessor.h"

namespace {

class CQuietMixManager final : public IEuMixManager {
 public:
  ~CQuietMixManager() override {
    // The bridge registered the processor; the manager takes it off the node when it goes.
    if (m_node) m_node->UnregisterProcessor(m_processor);
  }
  EuProcessor& Processor() override { return m_processor; }
  void Attach(CEuConNode* node, IKvProfMan*, IKvMessages*) override { m_node = node; }
  void RouteMessage(std::unique_ptr<SSurfaceChange>) override {}

 private:
  EuProcessor m_processor;
  CEuConNode* m_node = nullptr;
};

class CPendingParts final : public IEuConParts {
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
  std::unique_ptr<IEuMixManager> CreateMixManager(HWND, CEuConMain*) override {
    return std::make_unique<CQuietMixManager>();
  }
};

}  // namespace

IEuConParts& DefaultEuConParts() {
  static CPendingParts parts;
  return parts;
}
