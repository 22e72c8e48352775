#pragma once

// The "Bass Management Preset" dialog's rules: one step that sets up the bass management of an
// output set: a low-pass and a high-pass filter for every satellite, a low-pass filter for every
// subwoofer, and the mix of every speaker into the subwoofers. It always starts from its defaults
// (Linkwitz-Riley, 24 dB/oct, 80, 80 and 120 Hz, +10 dB on the subwoofers); OK replaces bands 0
// and 1 of every speaker and writes the mix, Cancel writes nothing. Further EQ bands of the
// speakers are left alone.
//
// The window (wx/WxBassMngtPreset, or a stand-in in tests) gives the controls. UI thread only.

#include <string>

#include "KvTypes.h"
#include "app/dialogs/DialogUi.h"
#include "shared/Conversions.h"

class IKvProfMan;

// Control ids of the dialog.
enum : int {
  IDC_BM_SAT_LP_TYPE = 1061,
  IDC_BM_SAT_LP_SLOPE = 1065,
  IDC_BM_SAT_LP_FREQUENCY = 1095,
  IDC_BM_SAT_HP_TYPE = 1062,
  IDC_BM_SAT_HP_SLOPE = 1066,
  IDC_BM_SAT_HP_FREQUENCY = 1096,
  IDC_BM_LFE_LP_TYPE = 1063,
  IDC_BM_LFE_LP_SLOPE = 1067,
  IDC_BM_LFE_LP_FREQUENCY = 1097,
  IDC_BM_LFE_GAIN = 1098,
};

// The dialog's window, as its rules use it. Lists hold entries of 8-bit texts with item data.
class IBassPresetWindow {
 public:
  virtual void ListReset(int id) = 0;
  virtual void ListAdd(int id, const std::string& text, u64 data) = 0;
  virtual void ListSelect(int id, int index) = 0;  // -1: none
  virtual int ListGetSelection(int id) const = 0;
  virtual int ListGetCount(int id) const = 0;
  virtual u64 ListGetData(int id, int index) const = 0;
  virtual void SetText(int id, const std::string& text) = 0;
  virtual std::string GetText(int id) const = 0;
  virtual void EnableControl(int id, bool enable) = 0;
  virtual void SetCheck(int id, bool checked) = 0;
  virtual bool GetCheck(int id) const = 0;
  // Moves the focus off the fields onto the dialog itself.
  virtual void FocusDialog() = 0;

 protected:
  ~IBassPresetWindow() = default;
};

class BassMngtPreset : public CConversions {
 public:
  static constexpr const char* kCaption = "Bass Management Preset";
  static constexpr float kDefaultHz[3] = {80.0f, 80.0f, 120.0f};

  // The set is named by its group id: the model's records move while groups come and go.
  BassMngtPreset(IKvProfMan* profileManager = nullptr, int groupId = -1)
      : profileManager(profileManager), groupId(groupId) {}

  void OnInitDialog(IBassPresetWindow* window);
  // Row 0 the satellites' low-pass, 1 their high-pass, 2 the subwoofers' low-pass; -1 all three.
  void UpdateFilterRow(int row);
  void CommitFrequency(int row, bool fromField);
  // A key in the dialog while the focus is on control focusId: true when it was Return or Escape
  // in a frequency field (the field took it; the dialog stays open).
  bool PreTranslateKey(int focusId, bool isReturn, bool isEscape);
  // OK: writes the preset (wait cursor through ui, which may be null).
  void Apply(IDialogUi* ui);

  IKvProfMan* profileManager;
  int groupId;
  float satLowPassHz = kDefaultHz[0];
  float satHighPassHz = kDefaultHz[1];
  float lfeLowPassHz = kDefaultHz[2];

 private:
  float& Frequency(int row);
  IBassPresetWindow* m_window = nullptr;
};
