// The library's factory of published parts. The input strips, the monitor controller and the mix
// strips are not built yet: until then the factory makes parts that publish nothing (a processor
// with no control), so that the bridge's node, value tables and unit tracking already work.

#include "eucon/EuConParts.h"

#include "eucon/EuConNode.h"

namespace {

class CQuietUnitManager final : public IEuUnitManager {
 public:
  bool Bind(IKvParams*, IKvMessages*, CEuConNode*) override { return true; }
  void FreezeStrips(bool) override {}
  void Renumber(unsigned) override {}
  unsigned GetStripCount() override { return 0; }
  void RouteMessage(std::unique_ptr<SSurfaceChange>) override {}
};

class CQuietSystemProcessor final : public CEuSystemProcessorBase {
 public:
  bool IsSystemSwitchOn() override { return false; }
};

class CQuietMonitorProcessor final : public CEuMonitorProcessorBase {
 public:
  void ApplyControlChange(std::unique_ptr<SSurfaceChange>) override {}
};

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
  std::unique_ptr<IEuUnitManager> CreateUnitManager(HWND, CEuConMain*, u64) override {
    return std::make_unique<CQuietUnitManager>();
  }
  std::unique_ptr<CEuSystemProcessorBase> CreateSystemProcessor(CEuConMain*) override {
    return std::make_unique<CQuietSystemProcessor>();
  }
  std::unique_ptr<CEuMonitorProcessorBase> CreateMonitorProcessor(CEuConNode*, IKvProfMan*,
                                                                  CEuConMain*) override {
    return std::make_unique<CQuietMonitorProcessor>();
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
