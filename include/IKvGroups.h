#pragma once

// The group model of the monitor profile: group formats (channel layouts), groups of unit
// channels, fold-down matrices, the talkback input and each monitor's sources, outputs, meters
// and fold-down selection, with the elements of every group and the speaker EQ bands.

#include "ChannelFormat.h"
#include "KvTypes.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class IKvGrpCallback;
class IKvParams;

// A group format: the preset rows of GroupFormatTable (ids 0x10..0x80) and custom formats (ids
// from 0x10001). A channel code is the channel type << 8 | the channel's index within its type.
using SGroupFormat = GroupFormatDef;

inline constexpr int kMultiFormat = 0x80;           // the format without layout whose size is free
inline constexpr int kFirstCustomFormat = 0x10000;  // custom ids are above it

// Group types.
enum : u32 {
  GT_INPUT_SET = 1,
  GT_OUTPUT_SET = 2,
  GT_MATRIX = 3,  // a fold-down matrix
  GT_TALKBACK = 4,
  GT_SOURCES = 16,  // types from here on belong to the monitor named by the group's number
  GT_OUTPUTS = 32,  // the monitor itself
  GT_METERS = 40,
  GT_FOLD_DOWN = 64,
};

// Element kinds.
enum : int {
  EK_EMPTY = 0,    // an empty channel slot
  EK_CHANNEL = 1,  // a channel of the profile unit; ref = its position 1..2048 (0 none)
  EK_GROUP = 2,    // a reference to another group; ref = its id
  EK_CELL = 3,     // a fold-down matrix cell
};

struct SElement {
  int kind = EK_EMPTY;
  u32 ref = 0;
  int unit = 0;  // unit ID of the unit the element belongs to; 0 when not set
  // The element's seven rows in the monitor processing's parameter set, valid while rowsReady
  // is 1. rowActive also identifies the element while its group is rebuilt.
  u8 rowsReady = 0;
  u32 rowActive = 0;
  u32 rowLevel = 0;
  u32 rowMute = 0;
  u32 rowSolo = 0;
  u32 rowPhase = 0;
  u32 rowPan = 0;
  u32 rowDelay = 0;
};

// One group. The model's records stay at fixed addresses; their contents move down when a
// group before them is removed.
struct SGroup {
  std::wstring name;
  int id = -1;  // 1..0xFFFF; -1 marks a free record
  u32 type = 0;
  int inFormat = 0;   // format of the channels (a matrix: its input format); 0 = none
  int outFormat = 0;  // a matrix's output format; 0 otherwise
  int option = 0;     // mode word interpreted by the monitor processing
  int number = 0;     // 0..15; the monitor of the monitor group types
  u32 columns = 0;    // output channels of a matrix; 0 without out format
  u32 count = 0;      // elements
  // A matrix holds input channels x columns cells in row-major order.
  std::unique_ptr<SElement[]> elements;
};

// The current values of one speaker EQ band; an id is 0 where the band lacks the row.
struct SEqBand {
  u32 paramCount = 6;
  std::array<u32, 6> paramIds{};  // Eq Active, Type, Frequency, Q, Gain, Slope
  std::array<float, 6> values{};
};

class IKvGroups {
 public:
  // --- profile unit and remotes ------------------------------------------------------------
  virtual HRESULT SetProfileUnit(std::wstring serial, bool remote, int slot) = 0;
  virtual HRESULT RemoveRemote(unsigned slot) = 0;
  virtual std::wstring GetProfileUnitName() = 0;

  // --- queries ---------------------------------------------------------------------------
  // The model's table of group records; entries 0..count-1 are the groups.
  virtual SGroup* GetGroupList(int* count) = 0;
  virtual SGroup* FindGroupByNumber(int type, int number) = 0;
  // position, when given, receives the table position, or the group count when there is none.
  virtual SGroup* GetGroup(int groupId, unsigned* position) = 0;
  virtual SGroupFormat* GetFormatList(int* count) = 0;

  // --- fold-down matrices ----------------------------------------------------------------
  // A new matrix that is not part of the model (id -1); null for formats a matrix cannot use.
  virtual std::unique_ptr<SGroup> NewFoldDown(std::wstring name, int srcFormat, int dstFormat) = 0;
  virtual bool ResetFoldDown(int groupId) = 0;

  // --- groups ----------------------------------------------------------------------------
  virtual HRESULT SetGroupNumber(unsigned groupId, int number) = 0;
  // The group's elements with every group reference replaced by the referenced group's
  // elements (one level). 0 for an unknown group, `elements` then untouched.
  virtual unsigned GetExpandedElements(int groupId, std::unique_ptr<SElement[]>* elements) = 0;
  virtual int AddGroupCopy(const SGroup* group) = 0;
  virtual int AddGroup(std::wstring name, unsigned type, int inFormat, int outFormat, int option, int number,
                       bool silent) = 0;
  virtual int AddFormat(unsigned channelCount, std::wstring name, const int* channelCodes) = 0;
  virtual bool RemoveFormat(int formatId) = 0;
  virtual bool ModifyFormat(int formatId, unsigned channelCount, std::wstring name,
                            const int* channelCodes) = 0;
  virtual HRESULT SetGroupName(unsigned groupId, std::wstring name, bool silent) = 0;
  virtual HRESULT SetGroupFormats(unsigned groupId, int inFormat, int outFormat, bool silent) = 0;
  virtual HRESULT SetGroupOption(unsigned groupId, int option, bool silent) = 0;
  virtual HRESULT RemoveGroup(unsigned groupId, bool silent) = 0;

  // --- elements --------------------------------------------------------------------------
  // The group's new element count, or -1.
  virtual int AddElement(unsigned groupId, const SElement* element, bool silent) = 0;
  virtual int SetElement(unsigned groupId, unsigned index, const SElement* element, bool silent) = 0;
  virtual HRESULT RemoveElement(unsigned groupId, unsigned index, bool silent) = 0;
  virtual HRESULT RemoveElementsByRef(unsigned groupId, int ref, bool silent) = 0;
  virtual HRESULT FindElement(int groupId, int ref, unsigned* index) = 0;
  virtual HRESULT MoveElement(unsigned groupId, int ref, unsigned newIndex, bool silent) = 0;

  // --- speaker EQ bands ------------------------------------------------------------------
  // band -1 asks for the next user band. The band number, or -1.
  virtual int AddEqBand(unsigned groupId, unsigned element, int band) = 0;
  // band -1 removes every band.
  virtual HRESULT RemoveEqBand(unsigned groupId, unsigned element, int band) = 0;
  // Sets *band0 / *band1 when those bands exist; never clears them.
  virtual unsigned GetEqBandCount(unsigned groupId, unsigned element, bool* band0, bool* band1) = 0;
  // One record per user band (band 2 and up), in band order.
  virtual std::unique_ptr<SEqBand[]> GetEqBands(unsigned groupId, unsigned element, unsigned* count) = 0;

  // --- use of groups and elements ----------------------------------------------------------
  virtual std::vector<unsigned> GetUnusedGroups() = 0;
  virtual HRESULT RemoveUnusedGroups() = 0;
  virtual bool IsElementUsed(int ref, unsigned kind, int* number, bool* active) = 0;
  // Every ref for which IsElementUsed(ref, kind, nullptr, &active) is true, ascending: one pass
  // over the model for a caller that would ask about many refs.
  virtual std::vector<u32> GetUsedElementRefs(unsigned kind) = 0;
  virtual bool CanAddElement(int groupId, unsigned kind, int ref, const SGroup* target, bool sameSet) = 0;

  // --- observers -------------------------------------------------------------------------
  // Handle 1..16, or 0 for a null callback or a full table.
  virtual unsigned RegisterGrpCallback(IKvGrpCallback* cb) = 0;
  virtual bool UnregisterGrpCallback(unsigned handle) = 0;

  // --- profile unit --------------------------------------------------------------------------
  virtual IKvParams* GetProfileUnit(int* lockOwner) = 0;
  // Bit 0: sum functions have room; bit 1: sum inputs have room.
  virtual unsigned GetCapacity(unsigned* maxFunctions, unsigned* usedFunctions, unsigned* maxInputs,
                               int* usedInputs) = 0;

 protected:
  ~IKvGroups() = default;
};
