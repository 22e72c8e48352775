#pragma once

// The group model of the monitor profile: the format table, the group table with the elements
// of every group, the fold-down matrices and the observers of group changes. The profile
// manager derives from it and adds the profile unit, the remotes and the processing.

#include "IKvGroups.h"
#include "IKvGrpCallback.h"
#include "KvTypes.h"
#include "MonitorProcessing.h"
#include "shared/ObserverSlots.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// How many channels of each type (the rows of ChannelTypeTable) a format may have: a channel of
// type t takes the indices 0 to ChannelTypeMaxCount[t] - 1.
extern const unsigned ChannelTypeMaxCount[14];

class CGroupModel : public IKvGroups {
 public:
  static constexpr unsigned kMaxGroups = 256;
  static constexpr unsigned kMaxFormats = 128;
  static constexpr unsigned kMaxObservers = 16;
  static constexpr unsigned kPresetFormats = 17;
  static constexpr u32 kMaxGroupId = 0xFFFF;

  explicit CGroupModel(std::function<void(bool)> profileModified);
  virtual ~CGroupModel();
  CGroupModel(const CGroupModel&) = delete;
  CGroupModel& operator=(const CGroupModel&) = delete;

  // --- IKvGroups: queries ------------------------------------------------------------------
  SGroup* GetGroupList(int* count) override;
  SGroup* FindGroupByNumber(int type, int number) override;
  SGroup* GetGroup(int groupId, unsigned* position) override;
  SGroupFormat* GetFormatList(int* count) override;

  // --- IKvGroups: fold-down matrices -----------------------------------------------------------
  std::unique_ptr<SGroup> NewFoldDown(std::wstring name, int srcFormat, int dstFormat) override;
  bool ResetFoldDown(int groupId) override;

  // --- IKvGroups: groups and formats -----------------------------------------------------------
  HRESULT SetGroupNumber(unsigned groupId, int number) override;
  unsigned GetExpandedElements(int groupId, std::unique_ptr<SElement[]>* elements) override;
  int AddGroupCopy(const SGroup* group) override;
  int AddGroup(std::wstring name, unsigned type, int inFormat, int outFormat, int option, int number,
               bool silent) override;
  int AddFormat(unsigned channelCount, std::wstring name, const int* channelCodes) override;
  bool RemoveFormat(int formatId) override;
  bool ModifyFormat(int formatId, unsigned channelCount, std::wstring name, const int* channelCodes) override;
  HRESULT SetGroupName(unsigned groupId, std::wstring name, bool silent) override;
  HRESULT SetGroupFormats(unsigned groupId, int inFormat, int outFormat, bool silent) override;
  HRESULT SetGroupOption(unsigned groupId, int option, bool silent) override;
  HRESULT RemoveGroup(unsigned groupId, bool silent) override;

  // --- IKvGroups: elements ---------------------------------------------------------------------
  int AddElement(unsigned groupId, const SElement* element, bool silent) override;
  int SetElement(unsigned groupId, unsigned index, const SElement* element, bool silent) override;
  HRESULT RemoveElement(unsigned groupId, unsigned index, bool silent) override;
  HRESULT RemoveElementsByRef(unsigned groupId, int ref, bool silent) override;
  HRESULT FindElement(int groupId, int ref, unsigned* index) override;
  HRESULT MoveElement(unsigned groupId, int ref, unsigned newIndex, bool silent) override;

  // --- IKvGroups: speaker EQ bands -------------------------------------------------------------
  int AddEqBand(unsigned groupId, unsigned element, int band) override;
  HRESULT RemoveEqBand(unsigned groupId, unsigned element, int band) override;
  unsigned GetEqBandCount(unsigned groupId, unsigned element, bool* band0, bool* band1) override;
  std::unique_ptr<SEqBand[]> GetEqBands(unsigned groupId, unsigned element, unsigned* count) override;

  // --- IKvGroups: use ------------------------------------------------------------------------
  std::vector<unsigned> GetUnusedGroups() override;
  HRESULT RemoveUnusedGroups() override;
  bool IsElementUsed(int ref, unsigned kind, int* number, bool* active) override;
  std::vector<u32> GetUsedElementRefs(unsigned kind) override;
  bool CanAddElement(int groupId, unsigned kind, int ref, const SGroup* target, bool sameSet) override;

  // --- IKvGroups: observers --------------------------------------------------------------------
  unsigned RegisterGrpCallback(IKvGrpCallback* cb) override;
  bool UnregisterGrpCallback(unsigned handle) override;

  // --- IKvGroups: capacity -------------------------------------------------------------------
  unsigned GetCapacity(unsigned* maxFunctions, unsigned* usedFunctions, unsigned* maxInputs,
                       int* usedInputs) override;

  // The used format with this id (never a free entry), or null.
  const SGroupFormat* FindFormat(int formatId) const;

  // Key of a speaker's EQ band rows in the monitor processing's parameter set.
  static u32 EqBandKey(int groupId, int band, int element);

 protected:
  // The processing the model keeps its element rows in; null until the owner sets one.
  void SetMonitorProcessing(IMonitorProcessing* monProc) { m_monProc = monProc; }
  IMonitorProcessing* MonProc() const { return m_monProc; }

  void NotifyGroups(unsigned event, int groupId, int element);
  void NotifyProfile(unsigned flags, unsigned profile);
  void ProfileModified(bool modified);

  // Empties the profile: every group but the talkback input goes, the talkback input loses its
  // elements, and the custom formats are cleared. The counters keep their values.
  void ClearProfileGroups();

  unsigned GroupCount() const { return m_groupCount; }
  SGroup& GroupAt(unsigned position) { return m_groups[position]; }

 private:
  // Gives the group these formats and as many elements as they have channels, carrying over the
  // elements that remain; curIn and curOut are the formats the present elements follow.
  HRESULT Reformat(unsigned groupId, int inFormat, int outFormat, const SGroupFormat* curIn,
                   const SGroupFormat* curOut, bool silent);
  SGroup* FindGroup(int groupId, unsigned* position = nullptr);
  int FindFormatPosition(int formatId) const;
  u32 NextGroupId();
  float ActiveValue(const SElement& element);
  void RemoveGroupRecord(unsigned position);
  // The layout of a custom format; null when a code is not a valid channel code.
  static std::unique_ptr<ChannelDef[]> BuildLayout(unsigned channelCount, const int* codes);
  // Whether a format can be a matrix's source (srcFormat) or destination.
  const SGroupFormat* MatrixFormat(int formatId, bool source) const;

  std::function<void(bool)> m_profileModified;
  IMonitorProcessing* m_monProc = nullptr;

  std::unique_ptr<SGroup[]> m_groups;  // kMaxGroups records at fixed addresses
  unsigned m_groupCount = 0;
  u32 m_groupIdCounter = 0;

  std::unique_ptr<SGroupFormat[]> m_formats;                         // kMaxFormats entries
  std::unique_ptr<std::unique_ptr<ChannelDef[]>[]> m_customLayouts;  // owner of custom layouts, by position
  unsigned m_formatCount = 0;
  u32 m_customCounter = 0;

  CObserverSlots<IKvGrpCallback, kMaxObservers> m_observers;
};
