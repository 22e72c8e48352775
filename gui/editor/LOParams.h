#pragma once

// The view-state store: seven switch rows, one per section index (0 AD, 1 unused, 2 DA,
// 3 matrix, 4 configuration, 5 monitor, 6 routing presets), all expanded at start, with up to
// 16 observers called synchronously in table order. The editor derives from it and supplies
// CheckValue, the rule whether a state may be set now.

#include <array>
#include <memory>
#include <string>

#include "ILOParams.h"
#include "shared/ObserverSlots.h"

class CLOParams : public ILOParams {
 public:
  static constexpr unsigned kRowCount = 7;
  static constexpr unsigned kMaxCallbacks = 16;

  CLOParams();
  virtual ~CLOParams();

  unsigned GetParamCount() override { return m_rowCount; }
  tKvResult FindParam(unsigned paramId, unsigned key, unsigned* index) override;
  tKvResult GetParamDesc(unsigned index, SParamDesc* desc) override;
  tKvResult GetValue(unsigned index, float* value, std::wstring* text) override;
  tKvResult SetValue(unsigned index, float value, const std::wstring* text, unsigned skipHandle) override;
  unsigned RegisterParCallback(ILOParCallback* cb) override;
  bool UnregisterParCallback(unsigned handle) override;

 private:
  struct SValue {
    float value = 1.f;
    std::unique_ptr<std::wstring> text;  // never set: the rows hold no text
  };

  unsigned m_rowCount = kRowCount;
  std::array<SParamDesc, kRowCount> m_descs;
  std::array<SValue, kRowCount> m_values;
  CObserverSlots<ILOParCallback, kMaxCallbacks> m_callbacks;
};
