#pragma once

#include "FerroInterpret.h"
#include "UnitAdapt.h"

#include <array>
#include <optional>
#include <string>

// The adapter of the older serial converter: it builds the public rows from the parameter groups
// and the serial map, and holds the model's value rules: the AD input choice, the sample rate and
// the sync source combine several device parameters; mic gain and phantom power exist only for
// mic inputs; sample rates stay within the family of the incoming clock; limits follow the
// sample rate; paired channels can be linked.
class CFerroAdapt : public CUnitAdapt {
 public:
  // Public parameter ids the rules name.
  enum : u32 {
    kIdAdSource = 0x10000,  // the AD-DD Source choice of a channel pair
    kIdAdInput = 0x10008,   // Line or Mic
    kIdMicGain = 0x10010,
    kIdDelay = 0x10018,
    kIdPhantom = 0x10020,
    kIdLowCut = 0x10030,
    kIdAdMute = 0x10038,
    kIdAdOverload = 0x10058,
    kIdDdCarrier = 0x10060,
    kIdAdOutputs = 0x10068,
    kIdDaMute = 0x20010,
    kIdSampleRate = 0x80000,
    kIdSyncInput = 0x80008,
    kIdSampleRateAdapt = 0x80028,
    kIdMadiFrameRate = 0x80038,
    kIdMadiFrameUsage = 0x80040,
    kIdMadi1stOutCh = 0x80048,
    kIdExternalSync = 0x80090,
    kIdActSampleRate = 0x80098,
    kIdAdChannelMode = 0x100000,
    kIdDaChannelMode = 0x100008,
    kIdInChannelName = 0x100010,
    kIdOutChannelName = 0x100018,
    kIdFamily = 0x1000000,
    kIdModel = 0x1000008,
    kIdSeries = 0x1000010,
    kIdRun = 0x1000018,
    kIdSerialNumber = 0x1000020,
    kIdUnitType = 0x1000030,
  };

  CFerroAdapt();
  ~CFerroAdapt() override;

  bool BuildParamTable() override;
  tKvResult InitStringValue(u32 id, std::wstring* text) override;
  int CombineTargetValue(u32 row, u32 entry, float entryValue, float* rowValue,
                         std::wstring* rowText) override;
  tKvResult SplitValue(u32 row, float value, float* entryValues, u8* skip) override;
  void RefreshLinkedRows(u32 row) override;
  tKvResult CheckModelValue(u32 row, float value) override;
  tKvResult CheckUntargetedValue(u32 row, float value) override;
  void OnValueChanged(u32 row, float oldValue) override;
  void OnValueStored(u32 row) override;
  tKvResult AdjustReadValue(u32 row, float* value, std::wstring* text) override;
  void CoerceValue(u32 row, float value, const std::wstring* text, bool sendAlways, int owner) override;

  CFerroInterpret& Ferro() { return m_ferro; }

  // The serial-number text of a converter from its family, model, series and run numbers.
  static std::wstring SerialNumberText(u32 family, u32 model, u32 series, u32 run);

 private:
  // The stored value of the row (id, key), or nothing when there is no such row.
  std::optional<float> ValueOf(u32 id, u32 key = 0) const;
  // The AD-DD Source value of the pair a row belongs to (by its id's channel layout).
  std::optional<float> AdSourceOf(u32 row) const;
  // An entry decoded from the raw block.
  std::optional<int> Decoded(u32 deviceRow, u32 key = 0);
  // The row's stored value passes its check (result 0).
  bool Accepts(u32 row, float value) { return CheckValue(row, value, 0) == KV_OK; }
  // Sample Rate Adapt exists, can be 0 and holds a rate: the sample rate follows the input.
  bool RateAdaptOn();
  // Reads the row and tells the store to read it again (event 2).
  void ReReport(u32 row);
  void ReReport(u32 id, u32 key) { ReReport(RowOf(id, key)); }
  // Tells the store that a row's limits changed (event 1), with the value as it reads now.
  void ReportLimits(u32 row);
  int SampleRateCombine(u32 row, u32 p, float x, float* rowValue);

  CFerroInterpret m_ferro;
  std::array<std::wstring, 16> m_syncInputList;  // the composed list of the public Sync Input
};
