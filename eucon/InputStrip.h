#pragma once

// The input strips of one unit on the EuCon surfaces. CUnitEuMan, one per unit record of the
// bridge, creates a CInputStripProc for every present input channel of its unit and removes it
// when the channel goes, observes the unit's parameters and meters, and hands the surface records
// of its strips to them. A strip shows the channel's gain on a fader with mute and touch, its
// meter, its name and number, and a knob set for input select, gain, phantom power, phase,
// high-pass filter and delay.

#include <memory>
#include <string>
#include <vector>

#include "IKvParCallback.h"
#include "IPpmCallback.h"
#include "eucon/EuConParts.h"
#include "platform/eucon/EuControl.h"

class CUnitEuMan;
class IPpmCntl;

constexpr u32 kEuNoRow = 0xFFFFFFFFu;

class CInputStripProc final : public EuProcessor {
 public:
  // Entries of the row table.
  enum : int {
    ROW_INPUT,
    ROW_GAIN,
    ROW_DELAY,
    ROW_PHASE,
    ROW_HPF,
    ROW_MUTE,
    ROW_PHANTOM,
    ROW_NAME,
    ROW_GROUP,
    ROW_COUNT
  };
  // The knob cells, in the order they are appended.
  enum : int { CELL_INPUT, CELL_GAIN, CELL_PHANTOM, CELL_PHASE, CELL_HPF, CELL_DELAY, CELL_COUNT };

  CInputStripProc(IKvParams* params, int channel, HWND window, CUnitEuMan* manager);
  ~CInputStripProc() override;

  void EnableMeter();
  void SetMeterUserId(int id);
  bool SetChannelNumber(unsigned number);
  // The channel's 1-based meter channel in the unit's meter numbering (its routing channel + 1, the
  // key of its Input Label + 1); 0 without parameter set.
  int GetMeterChannel(int channel);
  // A change of a unit parameter, shown on the controls.
  void UpdateFromUnit(int event, u32 row, float value, const std::wstring* text);
  // A surface record of this strip, on the UI thread; consumed.
  void ApplyControlChange(std::unique_ptr<SSurfaceChange> change);
  // Writes the other soft limit of `row` (to `target` when toTarget).
  void ToggleParam(u32 row, u32 target, bool toTarget);

  bool meterFlag = false;
  int MeterChannel() const { return m_meterChannel; }
  int MeterUserId() const { return m_meterUserId; }
  int Channel() const { return m_channel; }
  unsigned ChannelNumber() const { return m_number; }
  u32 Row(int entry) const { return m_rows[entry]; }
  const std::vector<int>& InputValues() const { return m_inputValues; }
  int CellMemberId(int cell) const { return m_memberIds[cell]; }
  EuControl& Fader() { return m_fader; }
  EuControl& Cell(int cell) { return m_cells[cell]; }
  EuControl& NameDisplay() { return m_nameDisplay; }
  EuControl& NumberDisplay() { return m_numberDisplay; }

 protected:
  int OnPrimitiveCallback(int event, int arg2, int controlId, int memberId, int primitiveIndex,
                          EuHandle primitive, unsigned short valueIndex, void* last) override;

 private:
  int RoleOf(u32 row) const;
  bool Write(u32 row, float value);
  void SetupRangeCell(int cell, u32 row, float* value);
  // Index of `fraction` (0..1) in a table of n entries; 0 for a degenerate table.
  static int TableIndex(float value, float min, float max, int n);

  int m_meterChannel = 0;
  [[maybe_unused]] HWND m_window;
  CUnitEuMan* m_manager;
  IKvParams* m_params;
  const int m_channel;
  // What the client thread reads: fixed at construction.
  CEuConMain* const m_bridge;
  const u64 m_ownerId;
  u32 m_rows[ROW_COUNT];
  unsigned m_number = 0;
  EuHandle m_switchTable = nullptr;
  EuHandle m_gainTable = nullptr;
  EuHandle m_gainTableEmpty = nullptr;
  EuControlTextDisplay m_nameDisplay;
  EuControlTextDisplay m_numberDisplay;
  EuControlFader m_fader;
  EuControlKnobCellArray m_knobs;
  EuControlKnobCell m_cells[CELL_COUNT];
  EuControlMultiMeter m_meter;
  int m_memberIds[CELL_COUNT] = {-1, -1, -1, -1, -1, -1};
  int m_meterUserId = 0;
  std::vector<int> m_inputValues;
};

class CUnitEuMan final : public IEuUnitManager, public IKvParCallback, public IPpmCallback {
 public:
  static constexpr int kSlots = 64;

  CUnitEuMan(HWND window, CEuConMain* bridge, u64 id);
  ~CUnitEuMan() override;
  CUnitEuMan(const CUnitEuMan&) = delete;
  CUnitEuMan& operator=(const CUnitEuMan&) = delete;

  bool Bind(IKvParams* params, IKvMessages* sink, CEuConNode* node) override;
  void FreezeStrips(bool freeze) override;
  void Renumber(unsigned first) override;
  unsigned GetStripCount() override { return m_stripCount; }
  void RouteMessage(std::unique_ptr<SSurfaceChange> change) override;

  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring* text) override;
  tKvResult OnPpmData(u32 count, SPpmValue* values) override;

  u64 Id() const { return m_id; }
  CEuConMain* Bridge() const { return m_bridge; }
  CInputStripProc* Strip(int channel) const {
    return m_strips && channel >= 0 && channel < kSlots ? m_strips[channel].get() : nullptr;
  }
  bool StripsFrozen() const { return m_frozen; }

 private:
  IKvParams* m_params = nullptr;
  IKvMessages* m_sink = nullptr;
  CEuConMain* m_bridge;
  HWND m_window;
  unsigned m_parHandle = 0;
  u32 m_ppmHandle = 0;
  IPpmCntl* m_ppm = nullptr;
  std::unique_ptr<std::unique_ptr<CInputStripProc>[]> m_strips;
  unsigned m_stripCount = 0;
  CEuConNode* m_node = nullptr;
  const u64 m_id;
  bool m_frozen = false;  // the strips are frozen while the unit is not ready
};
