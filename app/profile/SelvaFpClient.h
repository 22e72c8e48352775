#pragma once

// The client of the desktop controller's front panel: 13 keys and a level encoder that write the
// monitor processing's parameters by eight rows of assignments in two banks (rows 0..3 for the
// "Control Room" monitor, rows 4..7 for "Monitor A" to "Monitor D"), and the panel's RGB LEDs,
// encoder ring, row and bank LEDs and front meter that show them. The remote manager owns it as
// remote 256 while the profile unit is a desktop controller.

#include "IKvGroups.h"
#include "IKvGulmoConfig.h"
#include "IKvParCallback.h"
#include "IKvParams.h"
#include "KvTypes.h"
#include "RemoteControls.h"

#include <array>
#include <memory>

class CSelvaFpClient : public IKvParCallback {
 public:
  static constexpr unsigned kKeys = 13;  // keys 0..12; 13 is the encoder
  static constexpr unsigned kEncoder = 13;
  static constexpr unsigned kNoRow = 8;
  // Row keys, and the first key with an LED.
  static constexpr unsigned kHeadphoneKey = 8, kSpeakerKey = 9, kActionKey = 10, kFirstLedKey = 5;
  static constexpr unsigned kRingLeds = 13;
  // "LED Colour" keys: bank LEDs A and B, the ring, the row LEDs.
  static constexpr u32 kBankLedA = 22, kBankLedB = 23, kFirstRingLed = 24, kFirstRowLed = 37, kRowLeds = 5;
  static constexpr u32 kMuteColour = 0xFF0000AFu;
  static constexpr u32 kRowKeyOffColour = 0xFF4B4B4Bu;
  // The default colours of rows 0..7 (0xAABBGGRR).
  static const std::array<u32, kNoRow> kRowColours;

  // Tables are made only with both the monitor parameter set and the groups.
  CSelvaFpClient(IKvParams* monitorParams, IKvGroups* groups);
  virtual ~CSelvaFpClient();
  CSelvaFpClient(const CSelvaFpClient&) = delete;
  CSelvaFpClient& operator=(const CSelvaFpClient&) = delete;

  HRESULT SetUnit(IKvParams* remoteParams, bool attach);
  HRESULT SetRowActive(unsigned row, bool active);
  // bank 0: stay in the current bank, 1: bank A, 2: bank B; step moves on past the current row.
  HRESULT SelectActiveRow(bool step, unsigned bank, bool force);
  // Makes the row current (kNoRow: none) and refreshes the whole panel.
  HRESULT ShowRow(unsigned row, bool force);
  // A key LED: dark for a negative value, onColour above 0.5, else offColour.
  HRESULT ShowKey(unsigned key, float value, u32 offColour, u32 onColour, bool force);
  // The encoder ring, lit in proportion between the descriptor's soft limits; dark without one.
  HRESULT ShowLevel(float value, const SParamDesc* desc, u32 colour, bool force);
  // The front meter's channels: the selected speaker set of the current row's monitor.
  void ShowSpeakerSets(bool force);
  // The monitor of a row's assignments; -1 when none.
  int GetRowMonitor(unsigned row);
  HRESULT OnKey(unsigned key, bool pressed);

  // Reports of the controller.
  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring* text) override;

  // --- what the remote manager reads and writes ---------------------------------------------------
  bool HasTables() const { return m_tables != nullptr; }
  // The 14 assignments of a row; null without tables or for a row above 7.
  SKeyAssign* Row(unsigned row);
  bool IsRowActive(unsigned row) const;
  unsigned CurrentRow() const { return m_currentRow; }
  IKvParams* Unit() const { return m_binding.Unit(); }
  bool IsLive() const { return m_binding.Unit() && m_masterOn && m_remoteOn; }

  // The value an LED takes for a colour word: R x 65536 + G x 256 + B, 0 without colour.
  static float LedValue(u32 colour);
  // The colour of ring LED `led` (0 dark) for a value between the descriptor's soft limits.
  static u32 RingColour(float value, const SParamDesc& desc, u32 colour, unsigned led);

 private:
  struct STables {
    std::array<std::array<SKeyAssign, kKeys + 1>, kNoRow> rows;
    std::array<bool, kKeys> keyDown{};
    std::array<bool, kNoRow> rowActive{};
    std::array<u64, kKeys> pressTime{};
  };

  // The monitor whose output role serves the row (rows 0..3: "Control Room"); -1 for none.
  int RoleMonitor(unsigned row);
  tKvResult WriteLed(u32 led, u32 colour, bool force);

  IKvParams* Remote() const { return m_binding.Unit(); }

  CUnitBinding m_binding{this};
  IKvParams* m_monitor = nullptr;
  IKvGroups* m_groups = nullptr;
  std::unique_ptr<STables> m_tables;
  unsigned m_currentRow = kNoRow;
  u16 m_lastRotary = 0;
  bool m_masterOn = false;
  bool m_remoteOn = false;
};
