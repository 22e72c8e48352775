#pragma once

// The monitors of the active profile as one EuCon processor "Monitors": a talkback switch and, for
// each of the 16 monitors, switch arrays of its general switches (cut, dim, ref, delay, sum, sum
// all), its sources, its speaker sets with their EQ and bass-management switches, and its
// fold-downs. The manager also lays out and owns up to 528 mix strips (one per monitor's active
// output and one per available source), follows the group model, the monitor parameters and the
// profile unit's meters, and writes surface moves back into the profile.

#include <memory>
#include <string>
#include <vector>

#include "IKvGrpCallback.h"
#include "IKvParCallback.h"
#include "IPpmCallback.h"
#include "eucon/EuConParts.h"
#include "eucon/MixStrip.h"
#include "platform/eucon/EuControl.h"

class IKvGroups;
class IKvParams;
class IPpmCntl;
struct SGroup;

class CMixMan final : public IEuMixManager,
                      public IKvParCallback,
                      public IKvGrpCallback,
                      public IPpmCallback,
                      public EuProcessor {
 public:
  static constexpr unsigned kSlots = 528;
  static constexpr unsigned kMonitors = 16;
  static constexpr unsigned kSources = 32;
  static constexpr unsigned kSpeakerSets = 8;
  static constexpr unsigned kFoldDowns = 8;
  static constexpr int kRecordIndex = 528;  // surface records of the manager's own controls
  // Members of a general array.
  enum : int { GEN_CUT, GEN_DIM, GEN_REF, GEN_DELAY, GEN_SUM, GEN_SUM_ALL, GEN_COUNT };
  // The arrays of a monitor; control id = kind * 16 + monitor (1..16).
  enum Array : int { ARR_GENERAL, ARR_SOURCES, ARR_SPEAKERS, ARR_FOLD_DOWN, ARR_COUNT };

  CMixMan(HWND window, CEuConMain* bridge);
  ~CMixMan() override;
  CMixMan(const CMixMan&) = delete;
  CMixMan& operator=(const CMixMan&) = delete;

  // IEuMixManager
  EuProcessor& Processor() override { return *this; }
  bool Attach(CEuConNode* node, IKvProfMan* profiles, IKvMessages* sink) override;
  void RouteMessage(std::unique_ptr<SSurfaceChange> change) override;

  void Rebuild();
  void RenameMembers(const SGroup& group);
  void ApplyControlChange(std::unique_ptr<SSurfaceChange> change);

  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring* text) override;
  HRESULT OnGroupChanged(unsigned bits, int groupId, int element) override;
  HRESULT OnProfileChanged(unsigned flags, unsigned profile) override;
  tKvResult OnPpmData(u32 count, SPpmValue* values) override;

  // What is published, for tests and diagnostics.
  CMixStripProc* Strip(unsigned slot) const { return slot < kSlots ? m_strips[slot].get() : nullptr; }
  unsigned StripCount() const;
  EuControlSwitch& Talk() { return m_talk; }
  EuControlSwitchArray& ArrayOf(Array kind, unsigned monitor) { return m_arrays[kind][monitor]; }
  // Member i of a monitor's array: general 0..5, sources 0..31, speakers 0..7 sets, 8..15 their EQ
  // and 16..23 their bass-management switches, fold-downs 0..7.
  EuControlSwitch* Member(Array kind, unsigned monitor, unsigned i);
  int MemberId(Array kind, unsigned monitor, unsigned i) const;
  IKvParams* ProfileUnit() const { return m_unit; }

 protected:
  int OnPrimitiveCallback(int event, int arg2, int controlId, int memberId, int primitiveIndex,
                          EuHandle primitive, unsigned short valueIndex, void* last) override;

 private:
  struct SArrayMembers {
    std::vector<std::unique_ptr<EuControlSwitch>> switches;
    std::vector<int> ids;
  };
  static unsigned MemberCount(Array kind);
  u32 Find(u32 paramId, u32 key) const;
  u32 ActiveRow(const SGroup& group, unsigned element) const;
  float Read(u32 row) const;
  void Show(Array kind, unsigned monitor, unsigned i, float value);
  void ShowRow(Array kind, unsigned monitor, unsigned i, u32 row);
  void SetArrayName(Array kind, unsigned monitor, const std::wstring& name, const char* suffix);
  void WriteElement(u32 type, unsigned monitor, unsigned element, float value);
  void ApplyGeneral(unsigned monitor, unsigned member, float x);
  void ApplySpeakers(unsigned monitor, unsigned member, float x);
  void DeleteStrip(unsigned slot);
  void ReleaseMeters();

  IKvMessages* m_sink = nullptr;
  const HWND m_window;
  IKvGroups* m_groups = nullptr;
  IKvParams* m_params = nullptr;
  IKvParams* m_unit = nullptr;
  IPpmCntl* m_ppm = nullptr;
  unsigned m_grpHandle = 0;
  unsigned m_parHandle = 0;
  u32 m_ppmHandle = 0;
  std::unique_ptr<std::unique_ptr<CMixStripProc>[]> m_strips;
  CEuConNode* m_node = nullptr;
  CEuConMain* const m_bridge;
  EuControlSwitch m_talk;
  EuControlSwitchArray m_arrays[ARR_COUNT][kMonitors];
  SArrayMembers m_members[ARR_COUNT][kMonitors];
  // Strips deleted by a layout pass while a surface record is applied go when it is done.
  int m_applying = 0;
  std::vector<std::unique_ptr<CMixStripProc>> m_retired;
  // Meter values of one block, reused.
  std::vector<float> m_levels, m_peaks;
  std::vector<u8> m_clips;
  std::vector<int> m_firstRecord;
};
