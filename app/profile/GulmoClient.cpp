// The hardware remote's client: attach and detach, layers, LEDs, keys and the encoder.

#include "GulmoClient.h"

#include "RemoteControls.h"
#include "platform/loop/KvLoop.h"

#include <cmath>

CGulmoClient::CGulmoClient(IKvParams* monitorParams) : m_monitor(monitorParams) {
  if (m_monitor) m_tables = std::make_unique<STables>();
}

CGulmoClient::~CGulmoClient() = default;

// kNoLayer gives null too, which ShowLayer and OnKey take as "no assignments".
SKeyAssign* CGulmoClient::Layer(unsigned layer) {
  return m_tables && layer < kNoLayer ? m_tables->layers[layer].data() : nullptr;
}

bool CGulmoClient::IsLayerActive(unsigned layer) const {
  return m_tables && layer < kNoLayer && m_tables->layerActive[layer];
}

HRESULT CGulmoClient::SetUnit(IKvParams* remote, bool attach) {
  m_binding.Bind(remote);
  if (!remote || !m_monitor) return E_KV_INVALID;
  if (!attach) {
    m_binding.Release();
    return S_OK;
  }
  // Registration comes before the master write because the answer arrives through OnParChanged,
  // whose RP_MASTER case sets m_active.
  m_binding.Register();
  // The remote's answer to this makes the client active.
  WriteUnitRow(remote, RP_MASTER, 0, 1.0f);
  for (u32 key = 0; key < kKeys; ++key) {
    const tKvResult r = WriteUnitRow(remote, RP_SWITCH_MODE, key, 0.0f, true);
    WriteUnitRow(remote, RP_SWITCH_VALUE, key, 0.0f, false, r != KV_UNCHANGED);
  }
  float v = 0.0f;
  // The present count becomes the baseline, so turns made before attaching do not move the level.
  if (ReadUnitRow(remote, RP_ROTARY_COUNT, 0, &v)) m_lastRotary = RotaryCount(v);
  // A key already held counts as down, so its next report is not taken for a new press; a failed
  // read counts as up.
  for (u32 key = 0; key < kKeys; ++key)
    m_tables->keyDown[key] = ReadUnitRow(remote, RP_SWITCH_STATE, key, &v) && v > 0.5f;
  NextLayer(false);
  return S_OK;
}

// The flag is kept even when no remote is live, since NextLayer's refusal is ignored. Switching
// off the current layer moves on to the next active one.
HRESULT CGulmoClient::SetLayerActive(unsigned layer, bool active) {
  if (!m_tables) return E_ACCESSDENIED;
  if (layer >= kNoLayer) return E_KV_INVALID;
  m_tables->layerActive[layer] = active;
  NextLayer(false);
  return S_OK;
}

HRESULT CGulmoClient::NextLayer(bool step) {
  if (!Live() || !m_tables) return E_ACCESSDENIED;
  unsigned c = 0;
  // The search starts at the current layer, or one past it when stepping, and wraps. With layers 0
  // and 2 active and 2 current, a step tries 3, then 0, and takes 0. A sole active layer is found
  // again, and with none active the result is kNoLayer.
  if (m_currentLayer < kNoLayer) c = step ? m_currentLayer + 1 : m_currentLayer;
  unsigned next = kNoLayer;
  bool any = false;
  for (unsigned i = 0; i < kNoLayer; ++i) {
    const unsigned l = (c + i) % kNoLayer;
    if (m_tables->layerActive[l] && next == kNoLayer) next = l;
    any = any || m_tables->layerActive[i];
  }
  WriteUnitRow(Remote(), RP_SWITCH_LED, kLayerKey, any ? 1.0f : 0.0f);
  return ShowLayer(next);
}

HRESULT CGulmoClient::ShowLayer(unsigned layer) {
  if (!m_monitor || !m_tables) return E_ACCESSDENIED;
  if (layer > kNoLayer) return E_KV_INVALID;
  // The layer is stored before the remote is checked, so a choice made while detached or inactive
  // is there to be shown later.
  m_currentLayer = layer;
  if (!Remote()) return S_OK;
  for (unsigned l = 0; l < kNoLayer; ++l)
    WriteUnitRow(Remote(), RP_RING_LED, kFirstLayerLed + l, l == layer ? 1.0f : 0.0f);
  if (!m_active) return S_OK;
  const SKeyAssign* keys = Layer(layer);
  // The layer key is left out because NextLayer sets its LED.
  for (unsigned key = 0; key < kLayerKey; ++key)
    WriteUnitRow(Remote(), RP_SWITCH_LED, key, keys ? AssignedValue(m_monitor, keys[key]) : 0.0f);
  // The ring stays dark without an assigned level, as it does when the encoder is unassigned.
  const bool assigned = keys && keys[kEncoder].row >= 0;
  ShowLevel(assigned ? AssignedValue(m_monitor, keys[kEncoder]) : 0.0f, !assigned);
  return S_OK;
}

HRESULT CGulmoClient::ShowKey(unsigned key, float value) {
  if (!Live() || !m_tables || key == kLayerKey) return E_ACCESSDENIED;
  WriteUnitRow(Remote(), RP_SWITCH_LED, key, value);
  return S_OK;
}

int CGulmoClient::RingState(float level, unsigned led) {
  const double c = static_cast<double>(level) + 40.0;
  // Beyond either end of the scale the end LED stays lit; by distance alone a level of -60 dB
  // would leave the whole ring dark.
  if (led == 0 && c < -0.005) return 3;
  if (led == kRingLeds - 1 && c > 52.005) return 3;
  const double d = std::fabs(c - 2.0 * led);
  if (d > 1.995) return 0;
  if (d > 1.005) return 1;
  if (d < 0.005) return 2;
  return 3;
}

HRESULT CGulmoClient::ShowLevel(float level, bool blank) {
  if (!Live()) return E_ACCESSDENIED;
  for (unsigned led = 0; led < kRingLeds; ++led)
    WriteUnitRow(Remote(), RP_RING_LED, led, blank ? 0.0f : static_cast<float>(RingState(level, led)));
  return S_OK;
}

HRESULT CGulmoClient::OnKey(unsigned key, bool pressed) {
  if (!Remote() || !m_tables || key >= kKeys || !m_active) return E_ACCESSDENIED;
  bool& down = m_tables->keyDown[key];
  if (const SKeyAssign* keys = Layer(m_currentLayer)) {
    const SKeyAssign& a = keys[key];
    if (key == kLayerKey || a.row < 0) {
      // Only the change from up to down steps, so a repeated press report does not skip a layer.
      if (key == kLayerKey && pressed && !down) NextLayer(true);
    } else {
      RunKeyAction(m_monitor, a, pressed, down, &m_tables->pressTime[key], GetTickCount64());
    }
  }
  // Stored last, because the layer step and the key action both need the previous state.
  down = pressed;
  return S_OK;
}

tKvResult CGulmoClient::OnParChanged(int, u32 index, float value, const std::wstring*) {
  if (!Remote() || !m_monitor || !m_tables) return KV_BAD_ARG;
  SParamDesc desc;
  if (Remote()->GetParamDesc(index, &desc) != KV_OK) return KV_OK;
  switch (desc.paramId) {
    case RP_SWITCH_STATE:
      if (!m_active || m_currentLayer >= kNoLayer) return KV_BAD_ARG;
      if (desc.key < kKeys) OnKey(desc.key, value > 0.5f);
      break;
    case RP_ROTARY_COUNT: {
      // Counts turned while the remote cannot act are not kept for later.
      const int delta = TakeRotaryDelta(&m_lastRotary, value);
      if (!m_active || m_currentLayer >= kNoLayer) return KV_BAD_ARG;
      RunEncoderStep(m_monitor, m_tables->layers[m_currentLayer][kEncoder], delta);
      break;
    }
    case RP_MASTER:
      m_active = value > 0.5f;
      // ShowLayer skips the key and level LEDs while the client is inactive, so they are brought
      // up to date here.
      if (m_active) NextLayer(false);
      break;
    default:
      break;
  }
  return KV_OK;
}
