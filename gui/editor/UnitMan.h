#pragma once

// The GUI's end of one unit: it observes the unit's parameter set and meter stream, keeps what
// the sections need to lay the unit out (which AD and DA channels exist, which routing presets
// are enabled and in which order, whether the unit has a routing matrix), numbers the unit's
// entries within each section, holds the unit's last meter readings and says whether the unit
// is online. Changes of the layout renumber the entries and ask the editor for a rebuild; every
// other change and every meter block goes to the sections through the editor. UI thread only.

#include <array>
#include <string>
#include <vector>

#include "IKvParCallback.h"
#include "IPpmCallback.h"
#include "KvTypes.h"
#include "platform/view/ControlListener.h"

class CVstEditor;
class IKvParams;
class IPpmCntl;

// One meter channel of a unit.
struct SMeterEntry {
  float level = -127.5f;  // dB
  float peak = -127.5f;   // dB
  bool used = false;      // a section showed the channel since the last block
};

// The kinds of per-unit entries, one per section that lists units' entries.
enum tViewKind : int {
  VK_AD = 0,       // AD channels
  VK_DA = 1,       // DA channels
  VK_MATRIX = 2,   // the unit's matrix block
  VK_CONFIG = 3,   // the unit's configuration block
  VK_PRESETS = 4,  // routing presets
};

class CUnitMan : public CControlListener, public IKvParCallback, public IPpmCallback {
 public:
  static constexpr unsigned kChannels = 64;
  static constexpr unsigned kPresets = 32;
  static constexpr unsigned kMeterChannels = 2048;

  // Parameter rows the unit object reads.
  static constexpr u32 kModelId = 0x1000000;
  static constexpr u32 kAdPresentId = 0x2000000;
  static constexpr u32 kDaPresentId = 0x2000008;
  static constexpr u32 kPresetEnabledId = 0x210000;
  static constexpr u32 kPresetSortId = 0x210001;
  static constexpr u32 kDaChannelCountId = 0x20011;

  explicit CUnitMan(CVstEditor* editor);
  // Unregisters from the unit when a parameter set is attached.
  ~CUnitMan() override;
  CUnitMan(const CUnitMan&) = delete;
  CUnitMan& operator=(const CUnitMan&) = delete;

  // Counts the unit's channels and presets, finds its matrix and registers for its changes and
  // meters (once). Nothing for null or while another parameter set is attached.
  void Attach(IKvParams* params);
  // The unit left: unregisters from it while it still exists, forgets it and goes offline
  // without telling anyone. No call reaches the unit afterwards.
  void Detach();
  // Stores the flag and tells the sections through the editor.
  void SetOnline(bool online);
  bool IsOnline() const { return m_online; }

  unsigned GetCount(int kind) const;
  unsigned GetFirstIndex(int kind) const;
  void SetFirstIndex(int kind, unsigned first);
  // The channel (kinds 0, 1) or preset (kind 4) of a section's global entry number; out is
  // always written (0 when the answer is false).
  bool GetActiveIndex(int kind, unsigned globalIndex, unsigned* out) const;
  // An AD (kind 0) or DA (kind 1) channel's position among the unit's routing entries (key: the
  // key of its routing label and its meter channel - 1, as the unit's routing table numbers its
  // channels) and a second index (the AD channel, or the first carrier row of a DA strip).
  bool GetChannelKey(int kind, unsigned channel, unsigned* key, unsigned* second) const;
  // Places preset p in the display order (or takes it out when it is not enabled).
  void UpdatePresetOrder(unsigned p);
  const std::vector<unsigned>& GetPresetOrder() const { return m_presetOrder; }
  bool HasMatrix() const { return m_matrix; }
  bool IsAdPresent(unsigned channel) const { return channel < kChannels && m_adFlags[channel]; }
  bool IsDaPresent(unsigned channel) const { return channel < kChannels && m_daFlags[channel]; }

  // IKvParCallback
  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring* text) override;
  // IPpmCallback
  tKvResult OnPpmData(u32 count, SPpmValue* values) override;
  // CControlListener: the unit object owns no controls.
  void valueChanged(VSTGUI::CControl*) override {}

  // Read by the sections: the parameter set (null until attached), the meter control (null for
  // units without meter streams), and the meter tables of the two banks (channel c at c - 1).
  IKvParams* params = nullptr;
  IPpmCntl* ppmCntl = nullptr;
  std::array<SMeterEntry, kMeterChannels> meterA;
  std::array<SMeterEntry, kMeterChannels> meterB;

 private:
  // The whole number part of a row's value; false when the row is missing or unreadable.
  bool ReadWhole(u32 id, u32 key, long* out) const;
  // The output channels of the present DA entries from .. to - 1 (their channel counts summed).
  unsigned DaChannelsOf(unsigned from, unsigned to) const;
  bool ReadValue(u32 id, u32 key, float* out) const;
  std::wstring ModelText() const;
  unsigned SortValue(unsigned p) const;
  // Sets or clears a presence flag from a reported value; true when it changed.
  static bool Follow(std::array<u8, kChannels>& flags, unsigned key, float value, unsigned size);
  static unsigned CountFlags(const u8* flags, unsigned size);
  bool FindMatrix();
  void Unregister();

  CVstEditor* m_editor;
  u32 m_parHandle = 0;
  u32 m_ppmHandle = 0;
  unsigned m_adCount = 0;
  unsigned m_adFirst = 0;
  std::array<u8, kChannels> m_adFlags{};
  unsigned m_daCount = 0;
  unsigned m_daFirst = 0;
  unsigned m_presetCount = 0;
  unsigned m_presetFirst = 0;
  unsigned m_matrixFirst = 0;
  unsigned m_configFirst = 0;
  std::array<u8, kChannels> m_daFlags{};
  std::array<u8, kChannels> m_presetFlags{};  // the first 32 are used
  std::vector<unsigned> m_presetOrder;
  bool m_matrix = false;
  bool m_online = false;
};
