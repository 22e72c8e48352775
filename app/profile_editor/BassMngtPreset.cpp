// The bass-management preset's rules.

#include "app/profile_editor/BassMngtPreset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "IKvGroups.h"
#include "IKvParams.h"
#include "IKvProfMan.h"
#include "app/profile_editor/MonitorRows.h"
#include "shared/MonitorTables.h"

namespace {

// Fills the lists of three filter rows, keeps a frequency for each, and writes the chosen filters
// to two EQ bands and the subwoofer mixes of the channels in a speaker set. OnInitDialog has to
// run first, since it stores the window that the later steps work on. UpdateFilterRow fits a row's
// controls to its selected type, CommitFrequency takes over a typed frequency, and Apply gathers
// the lists and stored frequencies and writes them out. Row numbers 0..2 index the controls, the
// default frequencies and the filter settings alike.
struct SRowControls {
  int type, slope, frequency;
};
constexpr SRowControls kRows[3] = {
    {IDC_BM_SAT_LP_TYPE, IDC_BM_SAT_LP_SLOPE, IDC_BM_SAT_LP_FREQUENCY},
    {IDC_BM_SAT_HP_TYPE, IDC_BM_SAT_HP_SLOPE, IDC_BM_SAT_HP_FREQUENCY},
    {IDC_BM_LFE_LP_TYPE, IDC_BM_LFE_LP_SLOPE, IDC_BM_LFE_LP_FREQUENCY},
};

constexpr u32 kBandOn = MP_BAND_ON;
constexpr u32 kBandType = MP_BAND_TYPE;
constexpr u32 kBandFrequency = MP_BAND_FREQUENCY;
constexpr u32 kBandSlope = MP_BAND_SLOPE;
constexpr u32 kMixOn = MP_MIX_ON;
constexpr u32 kMixLevel = MP_MIX_LEVEL;
constexpr u32 kMixPhase = MP_MIX_PHASE;
constexpr int kSubwooferType = kSubwooferChannelType;

// Drops the fraction, so a stored 82.7 is shown as 82.
std::string HzText(float hz) {
  return std::to_string(static_cast<unsigned>(hz));
}

bool IsCrossoverCode(int code) {
  return code == 32 || code == 34 || code == 40 || code == 42;
}

}  // namespace

// Any row other than 0 and 1 yields the third frequency, so callers check the range first.
float& BassMngtPreset::Frequency(int row) {
  return row == 0 ? satLowPassHz : row == 1 ? satHighPassHz : lfeLowPassHz;
}

void BassMngtPreset::OnInitDialog(IBassPresetWindow* window) {
  m_window = window;
  if (!window) return;
  for (const SRowControls& row : kRows) {
    window->ListReset(row.type);
    // The entry data 0 stands for no filter; UpdateFilterRow and Apply both test for it.
    window->ListAdd(row.type, "None", 0);
  }
  for (int i = 0; i < 7; ++i) {
    const FilterTypeDef& type = FilterTypeTable[i];
    const std::string name = WideToUtf8Lenient(type.name);
    auto add = [&](int id, bool select) {
      // The table index travels as the entry's data, from which the filter code is looked up again
      // later.
      window->ListAdd(id, name, static_cast<u64>(i));
      if (select) window->ListSelect(id, window->ListGetCount(id) - 1);
    };
    if (type.code == 32 || type.code == 34) {
      add(IDC_BM_SAT_LP_TYPE, type.code == 34);
      add(IDC_BM_LFE_LP_TYPE, type.code == 34);
    }
    if (type.code == 40 || type.code == 42) add(IDC_BM_SAT_HP_TYPE, type.code == 42);
  }
  // Has to follow the filling of the type lists, because it reads their selections.
  UpdateFilterRow(-1);
  window->SetCheck(IDC_BM_LFE_GAIN, true);
}

void BassMngtPreset::UpdateFilterRow(int row) {
  if (row == -1) {
    for (int r = 0; r < 3; ++r) UpdateFilterRow(r);
    return;
  }
  if (row < 0 || row > 2 || !m_window) return;
  const SRowControls& c = kRows[row];
  // A refresh puts the row back to its default frequency, so a value committed earlier is
  // replaced.
  Frequency(row) = kDefaultHz[row];
  const int sel = m_window->ListGetSelection(c.type);
  const u64 t = sel >= 0 ? m_window->ListGetData(c.type, sel) : 0;
  m_window->ListReset(c.slope);
  // Keeps the index inside the seven-entry filter table and also catches "None" and a missing
  // selection.
  if (t < 1 || t > 6) {
    m_window->EnableControl(c.slope, false);
    m_window->SetText(c.frequency, "");
    return;
  }
  if (IsCrossoverCode(FilterTypeTable[t].code)) {
    m_window->ListAdd(c.slope, "12 dB/oct", 12);
    m_window->ListAdd(c.slope, "24 dB/oct", 24);
    // Index 1 is the 24 dB/oct entry just added.
    m_window->ListSelect(c.slope, 1);
  }
  m_window->SetText(c.frequency, HzText(Frequency(row)));
  m_window->EnableControl(c.slope, true);
  m_window->EnableControl(c.frequency, true);
}

void BassMngtPreset::CommitFrequency(int row, bool fromField) {
  if (row < 0 || row > 2 || !m_window) return;
  const SRowControls& c = kRows[row];
  float value = 0.0f;
  // Text that does not parse leaves the stored frequency alone, and the field is then rewritten
  // from it. A typed 250 is stored and shown as 200.
  if (fromField && ParseFloat(m_window->GetText(c.frequency).c_str(), &value))
    Frequency(row) = std::clamp(value, 20.0f, 200.0f);
  m_window->SetText(c.frequency, HzText(Frequency(row)));
}

// In a frequency field Return takes over the typed value and Escape brings back the stored one.
// Both report the key as handled; in other controls the key passes through.
bool BassMngtPreset::PreTranslateKey(int focusId, bool isReturn, bool isEscape) {
  if (!isReturn && !isEscape) return false;
  for (int row = 0; row < 3; ++row) {
    if (kRows[row].frequency != focusId) continue;
    CommitFrequency(row, isReturn);
    if (m_window) m_window->FocusDialog();
    return true;
  }
  return false;
}

void BassMngtPreset::Apply(IDialogUi* ui) {
  if (!profileManager || groupId < 0 || !m_window) return;
  if (ui) ui->BeginWaitCursor();
  IKvParams* params = profileManager->GetMonitorParams(0);
  IKvGroups* model = profileManager->GetGroups();
  const SGroup* set = model ? model->GetGroup(groupId, nullptr) : nullptr;
  const SGroupFormat* format = nullptr;
  int formats = 0;
  const SGroupFormat* list = model ? model->GetFormatList(&formats) : nullptr;
  for (int f = 0; set && list && f < formats; ++f)
    if (list[f].id == set->inFormat) format = &list[f];
  if (params && set && format) {
    std::vector<int> subs;
    // Collects the number in the low byte of each subwoofer's layout code, at most eight; these
    // numbers select the mixes written below.
    for (int c = 0; format->layout && c < format->channelCount && subs.size() < 8; ++c)
      if ((format->layout[c].code >> 8) == kSubwooferType) subs.push_back(format->layout[c].code & 0xFF);
    struct SFilter {
      float on = 0.0f;
      int code = 0;
      float slope = 0.0f;
      bool hasSlope = false;
    } filters[3];
    for (int r = 0; r < 3; ++r) {
      const int sel = m_window->ListGetSelection(kRows[r].type);
      const u64 t = sel >= 0 ? m_window->ListGetData(kRows[r].type, sel) : 0;
      filters[r].on = t != 0 ? 1.0f : 0.0f;
      filters[r].code = t >= 1 && t <= 6 ? FilterTypeTable[t].code : 0;
      const int slopeSel = m_window->ListGetSelection(kRows[r].slope);
      filters[r].hasSlope = slopeSel >= 0;
      if (filters[r].hasSlope)
        filters[r].slope = static_cast<float>(m_window->ListGetData(kRows[r].slope, slopeSel));
    }
    // These are the stored frequencies that CommitFrequency maintains, not the text in the fields.
    const float hz[3] = {satLowPassHz, satHighPassHz, lfeLowPassHz};
    const bool lfeGain = m_window->GetCheck(IDC_BM_LFE_GAIN);
    // A row the parameter set lacks is skipped without stopping the rest.
    auto write = [params](u32 id, u32 key, float value) {
      u32 row = 0;
      if (params->FindParam(id, key, &row) == KV_OK)
        params->SetValue(row, value, nullptr, 0, false, 0, 0, false, false);
    };
    const unsigned id = static_cast<unsigned>(groupId);
    const u32 count = set->count;
    for (u32 r = 0; r < count; ++r) {
      // Removal runs from the higher band down, so band 0 still has its number when its turn
      // comes.
      model->RemoveEqBand(id, r, 1);
      model->RemoveEqBand(id, r, 0);
      const bool inFormat = static_cast<int>(r) < format->channelCount;
      const bool subRow = inFormat && format->layout && (format->layout[r].code >> 8) == kSubwooferType;
      const int ownSub = subRow ? (format->layout[r].code & 0xFF) : -1;
      for (int band = 0; band <= 1; ++band) {
        // The band is added before its values are written, because the write skips rows it cannot
        // find. Channels beyond the format get both bands but no values.
        model->AddEqBand(id, r, band);
        if (!inFormat) continue;
        const u32 key = SpeakerKey(groupId, band, static_cast<int>(r));
        if (subRow && band == 1) {
          // A subwoofer's own high-pass stays off.
          write(kBandOn, key, 0.0f);
          write(kBandType, key, 40.0f);
          write(kBandFrequency, key, 80.0f);
          write(kBandSlope, key, 12.0f);
          continue;
        }
        // A subwoofer's band 0 takes the LFE low-pass; other channels take the satellite low-pass
        // in band 0 and the high-pass in band 1.
        const int row = subRow ? 2 : band == 0 ? 0 : 1;
        write(kBandOn, key, filters[row].on);
        write(kBandType, key, static_cast<float>(filters[row].code));
        write(kBandFrequency, key, hz[row]);
        // A band without a filter type is written off; it has no slope to write.
        if (filters[row].hasSlope) write(kBandSlope, key, filters[row].slope);
      }
      for (int s : subs) {
        const u32 key = SpeakerKey(groupId, s, static_cast<int>(r));
        // Other channels feed every subwoofer at level 0, while a subwoofer channel feeds only its
        // own. With subwoofers 1 and 2 and the LFE gain checked, the channel of subwoofer 2 has
        // mix 1 off and mix 2 on, both at level 10.
        write(kMixLevel, key, subRow && lfeGain ? 10.0f : 0.0f);
        write(kMixOn, key, subRow && ownSub != s ? 0.0f : 1.0f);
        write(kMixPhase, key, 0.0f);
      }
    }
  }
  if (ui) ui->EndWaitCursor();
}
