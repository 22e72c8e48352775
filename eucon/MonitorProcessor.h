#pragma once

// The bridge's two processors that belong to no unit. The "System" processor publishes one switch
// that the input strips read. The monitor processor publishes the monitor controller of the active
// monitor profile (main level with cut and dim, dim and talkback levels, talkback, speaker-set
// switches, selectors for control source, speaker set, four monitor sources and fold-down, and a
// level knob with cut and dim for each monitor source) and follows the profile both ways.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "IKvGrpCallback.h"
#include "IKvParCallback.h"
#include "eucon/EuConParts.h"
#include "platform/eucon/EuControl.h"

class IKvGroups;
class IKvParams;
struct SGroup;

class ExProcessorSystem final : public CEuSystemProcessorBase {
 public:
  ExProcessorSystem();
  ~ExProcessorSystem() override;
  bool IsSystemSwitchOn() override;
  EuControlSwitch& Switch() { return m_switch; }

 private:
  EuControlSwitch m_switch;
};

class ExProcessorMonitor final : public CEuMonitorProcessorBase,
                                 public IKvParCallback,
                                 public IKvGrpCallback {
 public:
  static constexpr int kControls = 29;
  static constexpr u32 kNoRow = 0xFFFFFFFFu;

  ExProcessorMonitor(CEuConNode* node, IKvProfMan* profiles, CEuConMain* bridge);
  ~ExProcessorMonitor() override;

  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring* text) override;
  HRESULT OnGroupChanged(unsigned bits, int groupId, int element) override;
  HRESULT OnProfileChanged(unsigned, unsigned) override { return 0; }
  void ApplyControlChange(std::unique_ptr<SSurfaceChange> change) override;

  void UpdateFromProfile(int event, u32 row, float value, const std::wstring* text);
  HRESULT RefreshGroup(unsigned bits, int groupId, int start);
  void SetupKnob(int id, int attribute, const char* label, u32 row);
  void SetupSwitch(int id, int attribute, int mode, bool publish);
  void RebuildSelector(int id, bool create, bool clearOnly);

  // Roles (group ids, -1 none) and the control table, for tests and diagnostics.
  int MainMonitor() const { return m_main; }
  int ControlSource() const { return m_control; }
  int Source(int slot) const { return m_sources[slot]; }
  int SpeakerSet() const { return m_speakerSet; }
  int FoldDown() const { return m_foldDown; }
  int Talkback() const { return m_talkback; }
  u32 TableRow(int id) const { return m_table[id]; }
  EuControl* Control(int id) { return id >= 0 && id < kControls ? m_controls[id].get() : nullptr; }
  // Member ids of a selector by element (-1 where the element has no member).
  const std::vector<int>& MemberIds(int selector) const { return m_members[selector].ids; }
  EuControlSwitch* Member(int selector, int element);

 protected:
  int OnPrimitiveCallback(int event, int arg2, int controlId, int memberId, int primitiveIndex,
                          EuHandle primitive, unsigned short valueIndex, void* last) override;

 private:
  struct Selector {
    std::vector<std::unique_ptr<EuControlSwitch>> switches;  // by element, null without member
    std::vector<int> ids;
  };
  int SelectorGroup(int id) const;
  SGroup* Group(int id) const;
  u32 Find(u32 paramId, u32 key) const;
  u32 ElementRow(const SGroup& group, unsigned element) const;
  float Read(u32 row) const;
  bool Write(int entry, float value);
  bool FreezeProcessor();
  void ClearSlot(int slot);
  void ClearMain();
  int SlotOf(int groupId) const;

  CEuConNode* m_node;
  CEuConMain* m_bridge;
  IKvParams* m_params = nullptr;
  IKvGroups* m_groups = nullptr;
  unsigned m_parHandle = 0;
  unsigned m_grpHandle = 0;
  int m_main = -1;
  int m_control = -1;
  int m_sources[4] = {-1, -1, -1, -1};
  int m_speakerSet = -1;
  int m_foldDown = -1;
  int m_talkback = -1;
  u32 m_table[kControls];
  std::unique_ptr<EuControl> m_controls[kControls];
  Selector m_members[kControls];
  std::atomic<bool> m_ready{false};
  bool m_building = true;
  [[maybe_unused]] int m_freezeDepth = 0;  // processor freezes of this processor's own scopes
};
