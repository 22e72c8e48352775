#pragma once

// The client of one hardware monitor remote: twelve keys and a level encoder that write the
// monitor processing's parameters by the remote's four layers of assignments, and the remote's
// LEDs (key LEDs, a ring of 27 around the encoder, four layer LEDs) that show them. The remote
// manager owns one per remote slot and attaches and detaches the remote's unit.

#include "IKvGulmoConfig.h"
#include "IKvParCallback.h"
#include "IKvParams.h"
#include "KvTypes.h"
#include "RemoteControls.h"

#include <array>
#include <memory>

class CGulmoClient : public IKvParCallback {
 public:
  static constexpr unsigned kKeys = 12;  // keys 0..11; 12 is the encoder
  static constexpr unsigned kEncoder = 12;
  static constexpr unsigned kLayerKey = 10;  // "Layer" always steps the layer
  static constexpr unsigned kNoLayer = 4;
  static constexpr unsigned kRingLeds = 27;  // -40 dB .. +12 dB, 2 dB apart
  static constexpr unsigned kFirstLayerLed = 27;

  // Without a monitor parameter set no tables are made and every operation is refused.
  explicit CGulmoClient(IKvParams* monitorParams);
  virtual ~CGulmoClient();
  CGulmoClient(const CGulmoClient&) = delete;
  CGulmoClient& operator=(const CGulmoClient&) = delete;

  // Attaches the remote's parameter set (attach) or lets it go.
  HRESULT SetUnit(IKvParams* remoteParams, bool attach);
  HRESULT SetLayerActive(unsigned layer, bool active);
  // Makes the layer current (kNoLayer: none) and refreshes the LEDs.
  HRESULT ShowLayer(unsigned layer);
  // Selects the current layer among the active ones; step moves on to the next.
  HRESULT NextLayer(bool step);
  HRESULT ShowKey(unsigned key, float value);
  HRESULT ShowLevel(float level, bool blank);
  HRESULT OnKey(unsigned key, bool pressed);

  // Reports of the remote.
  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring* text) override;

  // --- what the remote manager reads and writes ---------------------------------------------------
  bool HasTables() const { return m_tables != nullptr; }
  // The 13 assignments of a layer; null without tables or for a layer above 3.
  SKeyAssign* Layer(unsigned layer);
  bool IsLayerActive(unsigned layer) const;
  unsigned CurrentLayer() const { return m_currentLayer; }
  IKvParams* Unit() const { return m_binding.Unit(); }
  bool IsActive() const { return m_active; }

  // The state 0..3 of ring LED `led` for a level in dB.
  static int RingState(float level, unsigned led);

 private:
  struct STables {
    std::array<std::array<SKeyAssign, kKeys + 1>, kNoLayer> layers;
    std::array<bool, kKeys> keyDown{};
    std::array<bool, kNoLayer> layerActive{};
    std::array<u64, kKeys> pressTime{};
  };

  bool Live() const { return Remote() && m_active; }

  IKvParams* Remote() const { return m_binding.Unit(); }

  CUnitBinding m_binding{this};
  IKvParams* m_monitor = nullptr;
  std::unique_ptr<STables> m_tables;
  unsigned m_currentLayer = kNoLayer;
  u16 m_lastRotary = 0;
  bool m_active = false;
};
