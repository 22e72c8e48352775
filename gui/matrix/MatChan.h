#pragma once

// The channel strips of the matrix detail pane: the outputs of the shown output block as a row of
// upright entries above the grid, the inputs of the shown input block as a column of entries left
// of it. A strip shows at most W entries (the grid's window) and scrolls through its block's list
// in whole entries with the grid. Each entry shows the channel's number, its name (editable: an
// edit is written to the unit's label row and shown when the unit reports it), a meter and, for
// inputs, the input's status or, for outputs, whether the output is routed from the shown input
// block or from another one and whether a routing preset or a monitor profile holds it.
//
// The lists handed to Initialize stay the pane's; they must keep their size until the next
// Initialize or Clear. UI thread only.

#include <string>
#include <vector>

#include "gui/matrix/MatHost.h"
#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/KvGuiElem.h"
#include "gui/toolkit/KvTab.h"
#include "gui/toolkit/ViewGroup.h"
#include "platform/view/Vstgui.h"

class CKvPpmBar;
class CKvTextEdit;
class CMatChan;
class CMatChanBlck;

// Input status values.
enum : int { kMatConnected = 0, kMatInputLoss = 1, kMatSyncLoss = 2, kMatSignalError = 3 };
// Usage marks of an output.
enum : int { kMatUnused = 0, kMatUsedHere = 1, kMatUsedElsewhere = 2 };
// The lock owner that stands for a routing preset; any other owner but 0 is a monitor profile.
inline constexpr int kMatPresetOwner = 256;

// An entry's panel: number, status or usage mark, lock mark; it carries the entry's tooltip.
class CMatChanBack : public CKvBack {
 public:
  CMatChanBack(const CRect& rect, CMatChan* owner);

  // True when the text changed (the panel is then marked dirty).
  bool SetNumber(const std::string& text);
  bool SetName(const std::string& text);
  const std::string& GetNumber() const { return m_number; }
  const std::string& GetName() const { return m_name; }
  void Detach() { m_owner = nullptr; }

  void draw(CDrawContext* context) override;
  void UpdateTooltip();

 private:
  CMatChan* m_owner;
  std::string m_number;
  std::string m_name;
};

// One channel entry: panel, name field and meter.
class CMatChan : public CViewGroup, public IKvTab {
 public:
  // An input entry is kLength wide and kWidth high; an output entry stands upright.
  static constexpr CCoord kLength = 120;
  static constexpr CCoord kWidth = 20;

  CMatChan(CFrame* frame, IMatHost* host);
  ~CMatChan() override;

  // Makes or resizes the entry's parts for rect; false without strip or host.
  bool Initialize(const CRect& rect, CMatChanBlck* strip, bool outputs);
  // The name text; the name field's tag becomes tag when tag >= 0.
  void SetName(const std::string& text, int tag);
  void SetNumber(const std::string& text);
  // Takes a meter reading; false without meter. A visible entry draws its first reading at once
  // and then, on every second reading, the higher of the two since it last drew.
  bool SetMeter(float level);
  void SetState(int status);
  void SetConnection(int usage, int lockOwner);
  void SetColours(const CColor& panel, const CColor& face, const CColor& text, const CColor& highlight);

  bool GetSize(CRect& rect) override;
  void Arrange(bool) override {}

  unsigned SetTabPos(int group, unsigned index) override;
  bool GetTabPos(int* group, unsigned* index) override;
  void SetTabCallback(IKvTabCallback* callback) override;
  void Activate(int group, unsigned index, bool focus) override;

  bool IsOutput() const { return m_outputs; }
  int GetState() const { return m_state; }
  int GetUsage() const { return m_usage; }
  int GetLockOwner() const { return m_lock; }
  CMatChanBack* GetPanel() const { return m_panel; }
  CKvTextEdit* GetNameEdit() const { return m_name; }
  CKvPpmBar* GetMeter() const { return m_meter; }

 private:
  IMatHost* m_host;
  SharedPointer<CMatChanBack> m_panel;
  SharedPointer<CKvTextEdit> m_name;
  SharedPointer<CKvPpmBar> m_meter;
  bool m_outputs = false;
  int m_state = 0;
  int m_usage = 0;
  int m_lock = 0;
  float m_hold = -128.0f;
  int m_countdown = 0;
};

class CMatChanBlck : public CControlListener, public CViewGroup, public IKvTabCallback, public CKvGuiElem {
 public:
  static constexpr int kTabGroup = 0x4000;
  // Name-field tags: list position p of an input strip has kInputNameTag + p, of an output strip
  // kOutputNameTag + p; an edit is taken for positions below kMaxNamed.
  static constexpr int32 kInputNameTag = 0x30000;
  static constexpr int32 kOutputNameTag = 0x31000;
  static constexpr unsigned kMaxNamed = 2048;

  CMatChanBlck(const CRect& rect, CFrame* frame, IMatHost* host);
  ~CMatChanBlck() override;

  // Fills the strip for a block pair; S status entries (0 for outputs). False, with nothing
  // changed, without unit or input codes or frame.
  bool Initialize(CUnitMan* unit, unsigned nOut, const unsigned* outRows, unsigned nIn,
                  const unsigned* inCodes, unsigned S, bool outputs);
  // Shows the list from position pixelOffset / 20 on.
  void SetScroll(unsigned pixelOffset, bool force);
  void SetChannelStatus(unsigned k, int status);
  // The port's channel count (0 and 1: no limit); entries at or beyond it show input loss.
  void SetChannelCount(int count, bool refresh);
  // The shown entry of channel code (input: its source code; output: key + 1) gets the name.
  void SetChannelName(unsigned code, const std::wstring& text);
  // The usage mark and lock owner of the shown output whose key + 1 is code, anew.
  void RefreshUsage(unsigned code);
  // Feeds the shown entries' meters from the unit's meter tables.
  void UpdateMeters();
  void Clear();

  void valueChanged(CControl* control) override;
  void OnTab(int group, unsigned index, bool backwards) override;
  bool GetSize(CRect& rect) override;
  void Arrange(bool) override {}

  unsigned GetShownCount() const { return m_shown; }
  unsigned GetFirst() const { return m_first; }
  int GetChannelCount() const { return m_channelCount; }
  unsigned GetEntryCount() const { return unsigned(m_entries.size()); }
  // Entry i of the list (shown or hidden); null past the end.
  CMatChan* GetEntry(unsigned i) const { return i < m_entries.size() ? m_entries[i] : nullptr; }
  bool IsOutputs() const { return m_outputs; }

 private:
  IKvParams* Params() const;
  // The key of output row outRows[p]; false when its descriptor does not read.
  bool OutputKey(unsigned p, u32* key) const;
  void ComputeUsage(unsigned p, int* usage, int* lock) const;
  // Status of list position p from status entry value s and the channel count.
  int ShownStatus(unsigned p, int s) const;
  void ApplyStatus(unsigned k, int s);
  void WriteLabel(u32 id, u32 key, const std::string& text);

  IMatHost* m_host;
  CUnitMan* m_unit = nullptr;
  std::vector<CMatChan*> m_entries;
  unsigned m_shown = 0;
  unsigned m_first = 0;
  int m_channelCount = 0;
  bool m_outputs = false;
  unsigned m_nOut = 0;
  const unsigned* m_outRows = nullptr;
  unsigned m_nIn = 0;
  const unsigned* m_inCodes = nullptr;
  std::vector<int> m_status;
};
