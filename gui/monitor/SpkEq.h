#pragma once

// The speaker-EQ and bass-management pane of a monitor strip: for one speaker set of the monitor
// profile, per speaker its user EQ bands (added, copied, pasted, removed, each with type,
// frequency, gain or slope, Q and an active switch) and its delay, and for the set the "Eq" and
// "BMngt" switches. The selected speaker's bands are plotted: every band slot as a curve of its
// own colour, the chain that is in effect as the top curve, designed at the profile unit's sample
// rate. All values live in the profile's monitor controls and group model; the pane only writes
// them and follows their change reports.
//
// Members: 0 background, 1 plot (neither takes the mouse), 2 mode buttons, 3 speaker selector,
// 4 delay knob, 5 EQ commands, 6 band selector, 7 band active button, 8 type menu, 9..11 the band
// knobs (frequency, gain or slope, Q). UI thread only.

#include <array>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "IKvGroups.h"
#include "KvTypes.h"
#include "gui/toolkit/ButArr.h"
#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/KvEqPlot.h"
#include "gui/toolkit/KvKnobView.h"
#include "gui/toolkit/MenuArr.h"
#include "gui/toolkit/ViewGroup.h"
#include "platform/view/ControlListener.h"
#include "shared/Conversions.h"
#include "shared/FilterCalculator.h"

class CMonStrip;
class CUnitMan;
class CVstEditor;
class IKvParams;

class CSpkEq : public CViewGroup, public CControlListener, public CConversions, public FilterCalculator {
 public:
  static constexpr unsigned kSlots = 18;  // band slots of the plot: bands 0 .. 17
  static constexpr unsigned kPoints = CKvEqPlot::kPointCount;
  // Level of a curve point whose magnitude is 0 or not finite: below the plot's lowest -20 dB,
  // so such a point lies off the plot instead of reaching it as -inf or NaN.
  static constexpr float kFloorDb = -200.0f;

  // Monitor-control rows of the pane.
  enum : u32 {
    kBandActive = 0x3022000,
    kBandType = 0x3022008,
    kBandFrequency = 0x3022010,
    kBandQ = 0x3022018,
    kBandGain = 0x3022020,
    kBandSlope = 0x3022028,
    kAllEq = 0x3022048,
    kBassMgmt = 0x3022050,
    kElementDelay = 0x3021038,
    kUnitSampleRate = 0x80000,
  };
  // Control tags.
  enum : int32 {
    kSpeakerTag = 0x9000,
    kAddTag = 0x9100,
    kCopyTag = 0x9101,
    kRemoveTag = 0x9102,
    kPasteTag = 0x9103,
    kEqModeTag = 0x9104,
    kBassModeTag = 0x9105,
    kDelayKnobTag = 0x9106,
    kDelayEditTag = 0x9107,
    kBandButtonTag = 0x9200,
    kTypeTag = 0x9300,
    kActiveTag = 0x9301,
    kFrequencyTag = 0x9302,
    kQTag = 0x9304,
    kGainTag = 0x9306,
    kSlopeTag = 0x9308,
  };

  // What the pane last handed to the plot for one curve.
  struct SCurveShown {
    bool shown = false;
    int style = 0;
    int kind = 0;
    std::vector<float> levels;
  };

  CSpkEq(CFrame* frame, CVstEditor* editor, CMonStrip* owner);
  ~CSpkEq() override;

  // Builds the pane for an output set; false (only the group id stored) when the group is missing
  // or no output set.
  bool Build(const CPoint& origin, int groupId);
  void RemoveAll();
  tKvResult OnParChanged(int event, unsigned index, float value, const std::wstring* text);
  tKvResult OnUnitParChanged(CUnitMan* unit, bool stateChange, int event, unsigned index, float value,
                             const std::wstring* text);

  // The rate of a unit's sample-rate code (44100 for unknown codes).
  static int SampleRateFromCode(float code);
  // The cascade's response at the plot's frequencies; null without sections, count or plot.
  std::unique_ptr<std::complex<double>[]> EvalResponse(const double* sections, unsigned count) const;
  // Re-designs band slot `band` (every slot for a negative band) and the total.
  void UpdatePlot(int band, bool redrawNow);

  // Band i of the 18-step hue wheel.
  static CColor BandColour(unsigned i);

  // CViewGroup
  bool GetSize(CRect& rect) override;
  void Arrange(bool flag) override;
  // CControlListener
  void valueChanged(CControl* control) override;

  // For the strip and tests.
  int GetGroup() const { return m_group; }
  int GetSpeaker() const { return m_speaker; }
  int GetBand() const { return m_band; }
  double GetSampleRate() const { return sampleRate; }
  // The user bands of the selected speaker present in the profile, in band order: band selector
  // button i stands for entry i.
  const std::vector<int>& GetUserBands() const { return m_userBands; }
  bool HasClipboard() const { return !m_clipboard.empty(); }
  const std::vector<SEqBand>& GetClipboard() const { return m_clipboard; }
  bool IsSlotActive(unsigned b) const { return b < kSlots && m_active[b]; }
  bool HasResponse(unsigned b) const { return b < kSlots && m_responses[b] != nullptr; }
  const SCurveShown& GetCurve(unsigned b) const { return m_curves[b < kSlots ? b : 0]; }
  const SCurveShown& GetTotal() const { return m_total; }
  unsigned GetCurveUpdates() const { return m_curveUpdates; }
  CKvBack* GetBack() const { return m_back; }
  CKvEqPlot* GetPlot() const { return m_plot; }
  CButArr* GetModeButtons() const { return m_modeButtons; }
  CButArr* GetSpeakerSelector() const { return m_speakers; }
  CButArr* GetCommands() const { return m_commands; }
  CButArr* GetBandSelector() const { return m_bandSelector; }
  CButArr* GetActiveButton() const { return m_activeButton; }
  CMenuArr* GetTypeMenu() const { return m_typeMenu; }
  CKvKnobView* GetDelayKnob() const { return m_delayKnob; }
  CKvKnobView* GetBandKnob(unsigned i) const { return i < 3 ? m_bandKnobs[i] : nullptr; }

 private:
  IKvParams* Params() const { return m_params; }
  u32 BandKey(int band) const;
  u32 SetKey() const { return static_cast<u32>(m_group) << 16; }
  bool FindRow(u32 id, u32 key, u32* row) const;
  bool ReadRow(u32 id, u32 key, float* value) const;
  // The user bands (2 and up) of the selected speaker found by their active rows.
  std::vector<int> FindUserBands() const;
  void UpdateModeButtons();
  void UpdateDelay();
  void BuildBandSelector();
  void BuildBandPane();
  void FillTypeMenu(int which);
  void UpdateBandKnobs(int which);
  // Reads the descriptor and writes the quantised, clamped value to row; false when it cannot.
  bool WriteRow(u32 row, float value);
  void SetMemberOffsets();
  // The band selector's buttons all off but the one of `band`.
  void ShowBandSelection();
  void SelectSpeaker(int speaker);
  void ClickBand(unsigned button, float value);
  void AddBand();
  void RemoveBand();
  void CopyBands();
  void PasteBands();
  void WriteBandControl(int32 tag, CControl* control, float value);
  bool SpeakerIsLfe() const;
  void ShowCurve(unsigned b, const float* levels, int style, int kind);
  void DropCurve(unsigned b);
  void MakeBandBitmaps();
  void ReleaseMembers();

  CVstEditor* m_editor;
  CMonStrip* m_owner;
  CUnitMan* m_unit = nullptr;
  IKvGroups* m_groups = nullptr;
  IKvParams* m_params = nullptr;
  int m_group = -1;
  int m_speaker = -1;
  int m_band = -1;
  std::vector<int> m_userBands;
  unsigned m_curveCount = kSlots;
  std::array<CColor, kSlots> m_colours{};
  std::vector<SharedPointer<CBitmap>> m_bandBitmaps;
  CKvBack* m_back = nullptr;
  CKvEqPlot* m_plot = nullptr;
  CButArr* m_modeButtons = nullptr;
  CButArr* m_speakers = nullptr;
  CButArr* m_commands = nullptr;
  CButArr* m_bandSelector = nullptr;
  CButArr* m_activeButton = nullptr;
  CMenuArr* m_typeMenu = nullptr;
  CKvKnobView* m_delayKnob = nullptr;
  std::array<CKvKnobView*, 3> m_bandKnobs{};
  std::array<std::unique_ptr<std::complex<double>[]>, kSlots> m_responses;
  std::array<bool, kSlots> m_active{};
  std::array<SCurveShown, kSlots> m_curves;
  SCurveShown m_total;
  unsigned m_curveUpdates = 0;
  std::vector<SEqBand> m_clipboard;
};
