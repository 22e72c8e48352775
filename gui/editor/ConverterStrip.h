#pragma once

// What the AD and DA strips share: the unit, channel and rows a strip is built for, its fader
// strip with the channel names and the gain row, the reads of its unit's rows, the first steps
// of a build and of following a unit's change, and the Tab order, which runs through the fader
// strip's parts (the strip is no stop itself). UI thread only.

#include <string>
#include <vector>

#include "KvTypes.h"
#include "gui/toolkit/KvStrip.h"
#include "gui/toolkit/ViewGroup.h"
#include "shared/Conversions.h"

class CUnitMan;
class CVstEditor;
class IKvParams;

class CConverterStrip : public CViewGroup, public IKvTab, public CControlListener, public CConversions {
 public:
  CConverterStrip(CFrame* frame, CVstEditor* editor);

  // IKvTab: the strip is no stop itself; its fader strip's parts are.
  unsigned SetTabPos(int group, unsigned index) override;
  bool GetTabPos(int* group, unsigned* index) override;
  void SetTabCallback(IKvTabCallback* callback) override;
  void Activate(int group, unsigned index, bool focus) override;

  // For the section and tests.
  CUnitMan* GetUnit() const { return m_unit; }
  unsigned GetChannelBase() const { return m_channelBase; }
  CKvStrip* GetFaderStrip() const { return m_strip; }
  u32 GetGainRow() const { return m_gainRow; }
  const std::vector<u32>& GetNameRows() const { return m_nameRows; }

 protected:
  // The parameter set of the strip's unit; null without one.
  IKvParams* Params() const;
  // A row's value of the strip's unit; false when it does not read or is not finite.
  bool Read(u32 row, float* value) const;
  // The first step of Build: takes the unit and the indices and returns the unit's parameter set;
  // null (nothing taken) without unit, editor, frame or parameter set.
  IKvParams* TakeUnit(CUnitMan* unit, unsigned globalIndex, unsigned channelBase);
  // The first step of OnParChanged: the parameter set when the change is a row of the strip's
  // unit; null otherwise, with *result what OnParChanged returns (0 for another unit or a state
  // change, which enables the mouse by the unit's state; 11 when the parameter set is gone).
  IKvParams* FollowedParams(CUnitMan* unit, bool stateChanged, int* result);
  // Shows each name row's text in the fader strip.
  void ShowNames(IKvParams* params);
  // Shows a name row's new text; the name's index, -1 when the row is none of the name rows.
  int ShowName(u32 row, const std::wstring& text);

  CVstEditor* m_editor;
  CUnitMan* m_unit = nullptr;
  unsigned m_globalIndex = 0;
  unsigned m_channelBase = 0;
  unsigned m_key = 0;
  CKvStrip* m_strip = nullptr;
  u32 m_gainRow = 0;
  std::vector<u32> m_nameRows;
  IKvTabCallback* m_tabCallback = nullptr;
  unsigned m_tabIndex = 0;
};
