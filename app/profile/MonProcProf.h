#pragma once

// The monitor processing of the profile: the monitor controls (levels, dim, mute, talkback, the
// per-element and speaker EQ rows) offered as one parameter set with the face of a unit's
// parameters, kept in step with the groups of the profile, and the unit outputs the monitors own.
//
// The mix computation and the writes to the profile unit run through the protected computation
// operations below; this class decides when they run.

#include "IKvGroups.h"
#include "IKvGrpCallback.h"
#include "IKvParCallback.h"
#include "IKvParams.h"
#include "KvTypes.h"
#include "MonitorMix.h"
#include "MonitorProcessing.h"
#include "shared/FilterCalculator.h"
#include "shared/ObserverSlots.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A parameter definition of the set; the key of a definition is 0, a row's copy carries its key.
using MonitorParamDef = SParamDesc;

// Definition flags of the set.
enum : u32 {
  MPF_COUNT_GIVEN = 0x10000u,    // the low 16 bits are the number of rows built with the set
  MPF_FOLLOWS_MODEL = 0x20000u,  // no rows at build time: they follow the groups
};

// One row of the set. Removed rows keep their place and are reused; indexes never move.
struct MonitorParamRow {
  bool inUse = false;
  MonitorParamDef def;
  float value = 0.0f;
  std::unique_ptr<std::wstring> text;  // string rows only
  bool applies = false;
  // Availability of each list value 0..max; shared by every "Eq Type" row.
  std::shared_ptr<std::vector<u8>> marks;
};

// One unit output a monitor drives.
struct SOutputClaim {
  int monitor;  // 0..15, 16 = none
  u32 output;   // unit output number 1..
};

class CMonProcProf : public IKvParams,
                     public IKvGrpCallback,
                     public FilterCalculator,
                     public IMonitorProcessing {
 public:
  static constexpr unsigned kMonitors = 16;
  static constexpr unsigned kMaxObservers = 16;
  static constexpr unsigned kMaxClaims = 1024;
  static constexpr int kMaxBands = 18;

  // Parameter ids.
  enum : u32 {
    kSpeakerLevel = 0x3020010,
    kDimSpeakers = 0x3020018,
    kMuteSpeakers = 0x3020020,
    kDimLevel = 0x3020028,
    kReferenceLock = 0x3020029,
    kSourcesSummed = 0x302002a,
    kDelayTime = 0x302002b,
    kDelayEnable = 0x302002c,
    kMonitorMode = 0x3020042,
    kEuConMode = 0x3020043,
    kTalkbackMode = 0x3020048,
    kTalkbackLevel = 0x3020050,
    kTalkbackActive = 0x3020058,
    kMeterMode = 0x3020060,
    kShowSourceMix = 0x3020068,
    kSumError = 0x3020070,
    kSumFunctions = 0x3020078,
    kSumInputs = 0x3020080,
    kEqError = 0x3020088,
    kEqChannels = 0x3020090,
    kEqBiquads = 0x3020098,
    kElementActive = 0x3021000,
    kElementLevel = 0x3021010,
    kElementMute = 0x3021018,
    kElementSolo = 0x3021020,
    kElementPhase = 0x3021028,
    kElementPan = 0x3021030,
    kElementDelay = 0x3021038,
    kEqActive = 0x3022000,
    kEqType = 0x3022008,
    kEqFrequency = 0x3022010,
    kEqQ = 0x3022018,
    kEqGain = 0x3022020,
    kEqSlope = 0x3022028,
    kBassActive = 0x3022030,
    kBassLevel = 0x3022038,
    kBassPhase = 0x3022040,
    kAllEqActive = 0x3022048,
    kSetBassActive = 0x3022050,
  };

  // The 39 definitions: 21 monitor, 7 element and 11 EQ definitions, in that order.
  static const std::array<MonitorParamDef, 39>& Definitions();

  static u32 ElementKey(int groupId, int element);
  static u32 BandKey(int groupId, int band, int element);

  CMonProcProf(IKvGroups* groups, std::function<void(bool)> profileModified);
  virtual ~CMonProcProf();
  CMonProcProf(const CMonProcProf&) = delete;
  CMonProcProf& operator=(const CMonProcProf&) = delete;

  // --- IKvParams ---------------------------------------------------------------------------------
  unsigned GetParamCount() override;
  tKvResult FindParam(u32 paramId, u32 key, u32* index) override;
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override;
  std::string GetParamName(u32 index) override;
  tKvResult GetParamAux(u32 index, int* value) override;
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override;
  tKvResult SetValue(u32 index, float value, std::wstring* text, u32 skipHandle, bool sendAlways, u8 linkFlag,
                     int owner, bool localOnly, bool force) override;
  tKvResult CheckValue(u32 index, float value, int owner) override;
  int GetLockOwner(int index) override;
  tKvResult SetLockOwner(u32 index, int owner) override;
  unsigned RegisterParCallback(IKvParCallback* cb) override;
  bool UnregisterParCallback(u32 handle) override;
  IPpmCntl* GetPpmCntl() override { return nullptr; }

  // --- IKvGrpCallback ----------------------------------------------------------------------------
  HRESULT OnGroupChanged(unsigned event, int groupId, int element) override;
  HRESULT OnProfileChanged(unsigned flags, unsigned profile) override;

  // --- IMonitorProcessing ------------------------------------------------------------------------
  IKvParams* GetParams() override { return this; }
  bool IsActive() override { return m_active; }
  tKvResult SetActive(bool on, int resetRows) override;
  tKvResult Deactivate(int resetRows) override;
  tKvResult Activate(bool changed) override;
  tKvResult AddElementRows(int groupId, int element, SElement* rows) override;
  void RemoveElementRows(SElement* rows) override;
  tKvResult SetElementRowKeys(int groupId, unsigned elementIndex, SElement* element) override;
  tKvResult SetRowGroupKeys(int groupId) override;
  void ValidateSetReferences(SGroup* group) override;
  tKvResult ResetMonitorRows(int monitor) override;
  tKvResult ClaimOutputs(SGroup* outputSet, bool releaseAll) override;
  void SetSumSourceBase(int base) override { m_sumSourceBase = base; }
  void GetSumUsage(unsigned* functionsUsed, unsigned* functionsAvailable, int* inputsUsed,
                   unsigned* inputsAvailable) override;
  int AddEqBand(int groupId, int element, int band) override;
  HRESULT RemoveEqRows(int groupId, int element, int band) override;
  tKvResult MoveEqBand(int groupId, int element, int fromBand, int toBand) override;
  unsigned GetEqBandCount(int groupId, int element, bool* band0, bool* band1) override;
  std::unique_ptr<SEqBand[]> GetEqBands(int groupId, int element, unsigned* count) override;
  void ScanEqResources(bool reset, bool lockCrossPoints) override;
  tKvResult ComputeMonitor(int mode, int monitor, bool skipMix, unsigned flags) override;

  // --- the rows ----------------------------------------------------------------------------------
  // Drops every row and builds the 201 monitor rows and the "Eq Type" value list.
  void BuildRows();
  // Frees every row with its text and marks.
  bool ClearRows();
  // 0, 2, 3 or 10..12: whether the row applies with value v in the current configuration.
  tKvResult CheckApplicable(u32 index, float v);
  // SetValue is this with interlocks on; the set's own secondary writes have them off.
  tKvResult WriteValue(u32 index, float v, std::wstring* text, u32 skipHandle, bool sendAlways, u8 linkFlag,
                       int owner, bool localOnly, bool force, bool interlocks);
  // The writes another row's write brings with it, before the check; may change v.
  void ApplyInterlocks(u32 index, float* v, std::wstring* text, bool sendAlways, int owner);
  // What a stored value starts: recomputation, a group option, a band update. 3 while inactive.
  tKvResult OnValueWritten(u32 index, float* v, std::wstring* text);
  // Announces the rows whose effective value or applicability follows the changed row.
  void AnnounceDependents(u32 index, float oldValue);
  // Sets the applies flags of an element's rows (the Phase row keeps its flag).
  void SetElementApplicable(int groupId, unsigned elementIndex, SElement* element, bool notify);

  // --- state -------------------------------------------------------------------------------------
  // Group ids of the monitor's Sources, Outputs, Fold down and Meters groups; -1 for none.
  int SourcesGroup(unsigned monitor) const { return monitor < kMonitors ? m_sources[monitor] : -1; }
  int OutputsGroup(unsigned monitor) const { return monitor < kMonitors ? m_outputs[monitor] : -1; }
  int FoldDownGroup(unsigned monitor) const { return monitor < kMonitors ? m_foldDown[monitor] : -1; }
  int MetersGroup(unsigned monitor) const { return monitor < kMonitors ? m_meters[monitor] : -1; }
  int TalkbackGroup() const { return m_talkback; }
  const std::vector<SOutputClaim>& OutputClaims() const { return m_claims; }
  int SumSourceBase() const { return m_sumSourceBase; }
  bool RowApplies(u32 index) const { return index < m_rows.size() && m_rows[index].applies; }

  // --- the mix computation -------------------------------------------------------------------------
  std::unique_ptr<MonitorMix> BuildMonitorMix(int mode, int monitor, bool probeOnly = false);
  std::unique_ptr<MonitorMix> BuildSourceMix(int sourcesGroup, int format, u32 channels);
  std::unique_ptr<MonitorMix> ApplyFoldDown(int foldGroup, std::unique_ptr<MonitorMix> sourceMix, int format,
                                            u32 channels);
  std::unique_ptr<MonitorMix> ApplyTalkback(int talkbackGroup, int monitor, std::unique_ptr<MonitorMix> mix,
                                            int format, u32 channels, float* dimOut, bool* cutOut);
  HRESULT AddMeterFeeds(int speakerSet, int metersGroup, MonitorMix* mix);
  void FreeMix(std::unique_ptr<MonitorMix> mix) { mix.reset(); }

  // --- output channels, sums and unit writes -------------------------------------------------------
  HRESULT BuildOutputChannels(int speakerSet, int monitor, MonitorMix* mix, float dimAdd, bool cut);
  tKvResult WriteMonitorRouting(MonitorMix* mix, unsigned flags);
  const SumBank& Bank(unsigned bank) const { return m_banks[bank]; }
  bool SumOverflow(unsigned monitor) const { return monitor < kMonitors && m_sumOverflow[monitor]; }
  bool EqShortage(unsigned monitor) const { return monitor < kMonitors && m_eqShort[monitor]; }
  bool BiquadShortage(unsigned monitor) const { return monitor < kMonitors && m_biquadShort[monitor]; }

  // --- the profile unit's EQ engine ----------------------------------------------------------------
  enum UnitClass { kStandardUnit, kLargeUnit, kDesktopUnit };
  UnitClass ProfileUnitClass() const { return m_unitClass; }
  unsigned EqChannelBank(u32 x) const;
  u32 EqChannelSlot(u32 x) const;
  u32 EqChannelCrossPoint(u32 x, u32* paramId) const;
  u32 SectionInputAddress(u32 k, u32* paramId) const;
  u32 SectionSource(u32 k) const;
  bool WriteBandSections(EqSection* section, u32 bandKey, unsigned bank, unsigned mode, unsigned monitor);
  u32 FindEqChannel(int group, u32 element, unsigned* bank);
  u32 FindEqBank(int group, int output, unsigned* bank);
  void ClearEqInputs(unsigned scopeLimit);
  bool UpdateEqChain(MonitorMix* mix, u32 channel, bool* onRoutingBank, int source, u32* eqInput,
                     u32* eqOutput, bool send, unsigned passes);
  void ReleaseEqChannel(u32 record, bool keepSections, unsigned mode);
  const std::vector<EqChannel>& EqChannels() const { return m_eqChannels; }
  std::vector<EqChannel>& MutableEqChannels() { return m_eqChannels; }
  u32 SectionCapacity(unsigned bank) const { return bank < kSumBanks ? m_sectionCapacity[bank] : 0; }

 protected:
  // --- computation and unit writes -----------------------------------------------------------------
  virtual tKvResult ReleaseMonitorResources(MonitorMix* mix, int monitor, bool keepSlots, int fromEntry);
  virtual void UpdateBandValue(u32 row, float value);
  virtual tKvResult ResetUnitDsp(unsigned mask, bool all);
  virtual void UpdateUsageRows(unsigned* eqUsed, unsigned* eqTotal, unsigned* biquadsUsed,
                               unsigned* biquadsMax);

  // Status rows: the computation writes their value or capacity (soft max) here; observers get
  // event 0 for a value and event 1 for a capacity.
  void SetStatusValue(u32 paramId, float value);
  void SetStatusLimit(u32 paramId, float softMax);

  IKvGroups* Groups() const { return m_groups; }
  // The computation mode of a monitor: 1 master, 2 cue.
  int MonitorComputeMode(int monitor);

 private:
  bool ValidRow(u32 index) const { return index < m_rows.size() && m_rows[index].inUse; }
  // The first free row at or after `from`; appended when there is none.
  u32 TakeRow(u32 from);
  void FreeRow(u32 index);
  // Keep m_rowIndex: called before a row stops being in use or changes its id or key (Unindex),
  // and after it starts being in use or changed them (Index).
  void IndexRow(u32 index);
  void UnindexRow(u32 index);
  // The row's stored value, when the row exists.
  bool ReadRow(u32 paramId, u32 key, float* value);
  bool SwitchOn(u32 paramId, u32 key);
  int FindRow(u32 paramId, u32 key);
  void Notify(int event, u32 index, float value, const std::wstring* text, u32 skipHandle = 0);
  // Event 2 with the row's effective value.
  void Reannounce(u32 index);
  void Recompute(int monitor, unsigned scope);
  void RecomputeAll(unsigned scope);
  // Recomputes the first monitor whose Outputs group selects the speaker set, when it is active.
  void RecomputeUserOfSet(int setId);
  const SGroupFormat* FindFormat(int formatId);
  int EffectiveInt(float v) const;

  IKvGroups* m_groups;
  std::function<void(bool)> m_profileModified;
  unsigned m_grpHandle = 0;
  bool m_active = false;

  std::vector<MonitorParamRow> m_rows;
  // The rows in use by parameter id (high half) and key: FindParam is called for every row a
  // profile file sets and by every model change, and a scan of the rows made loading a profile
  // quadratic in its size. A key held by more than one row lists all of them; FindParam takes
  // the lowest index, as the scan did.
  std::unordered_multimap<u64, u32> m_rowIndex;
  // The rows in use by the group in their key's high half (the speaker EQ rows of a set are found
  // there), in no order.
  std::unordered_map<u32, std::vector<u32>> m_groupRows;
  // Every row below it is in use: TakeRow starts there.
  u32 m_firstFree = 0;
  // The rows in use whose key names the group, in no order (sorted: in index order).
  std::vector<u32> RowsOfGroup(u32 group, bool sorted) const;
  std::shared_ptr<std::vector<u8>> m_eqTypeMarks;
  std::unique_ptr<std::wstring[]> m_eqTypeNames;
  CObserverSlots<IKvParCallback, kMaxObservers> m_observers;

  std::array<int, kMonitors> m_sources{};
  std::array<int, kMonitors> m_outputs{};
  std::array<int, kMonitors> m_foldDown{};
  std::array<int, kMonitors> m_meters{};
  int m_talkback = -1;

  std::vector<SOutputClaim> m_claims;
  int m_sumSourceBase = 2048;

  // --- computation state ---------------------------------------------------------------------------
  struct UnitAccess;
  UnitAccess Unit();
  // The selected speaker set of an Outputs group: the group its first active element references.
  SGroup* SelectedSpeakerSet(const SGroup* outputs, bool* anyOn);
  // The delivery format and channel count of a monitor: the selected fold-down matrix's, else the
  // speaker set's; the matrix's id in *fold when one is selected.
  void DeliveryFormat(int monitor, const SGroup* set, int* format, u32* channels, int* fold);
  bool ElementOn(const SElement& e, u32 SElement::*row);
  float ElementValue(const SElement& e, u32 SElement::*row);
  u32 ChannelCode(const SGroupFormat* format, u32 channel) const;
  // Keeps, assigns and overflows the sum slots of one bank for a set of contributions.
  struct SumNeed;
  bool AssignSums(unsigned bank, u8 bassKind, unsigned monitor, std::vector<SumNeed>& needs, bool* freed);
  void WriteSumSlot(unsigned bank, u32 slot, int source, u32 function, float mute, float gain, float phase);
  void WriteUnitGroup(const std::vector<std::pair<u32, u32>>& rows, const std::vector<float>& values);
  // The band rows of the speaker with this key's group and element, per band 0..17 (-1 none).
  std::array<int, kMaxBands> SpeakerBands(int group, u32 element);
  bool BandActive(int group, int band, u32 activeRow);
  void ReleaseSection(EqSection& section, unsigned mode);

  std::array<SumBank, kSumBanks> m_banks;
  std::array<bool, kMonitors> m_sumOverflow{};
  std::array<bool, kMonitors> m_eqShort{};
  std::array<bool, kMonitors> m_biquadShort{};
  std::array<bool, kMonitors> m_computing{};
  // Monitors computed again for freed sums or EQ resources, each at most once per outermost
  // computation, so a ring of monitors short of resources cannot multiply the work.
  std::array<bool, kMonitors> m_retried{};
  int m_depth = 0;
  void Retry(int monitor);
  std::vector<EqChannel> m_eqChannels;
  std::array<u32, kSumBanks> m_sectionCapacity{};
  UnitClass m_unitClass = kStandardUnit;
  std::wstring m_unitType;

  // A full pass over every monitor whose inputs did not change since the last one ended costs a
  // comparison: the pass is a function of the set's rows, the groups and formats, the computation
  // state and the values of the unit rows it reads or writes, and with all of them as the last
  // pass left them it would write what the unit already holds.
  struct SPassRecord {
    bool valid = false;
    std::vector<u32> inputs;                      // InputsOfPass at the end of the pass
    std::vector<std::pair<u32, float>> unitRows;  // the unit rows read or written, as left
  };
  void InputsOfPass(bool skipMix, std::vector<u32>& out);
  bool PassUnchanged(bool skipMix);
  void RecordPass(bool skipMix);
  SPassRecord m_pass;
  std::vector<u32> m_passInputs;
  std::vector<u32> m_touchedUnitRows;
  bool m_recordingPass = false;
  bool m_passSentRegardless = false;
};

// The profile's monitor processing on the model's groups.
std::unique_ptr<IMonitorProcessing> MakeMonitorProcessing(IKvGroups* groups,
                                                          std::function<void(bool)> profileModified);
