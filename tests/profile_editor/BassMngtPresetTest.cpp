// The bass-management preset: its controls' defaults and rules, and the writes of its plan into
// the real monitor processing, recorded as they go.

#include <map>

#include "EditorTestSupport.h"
#include "IKvProfMan.h"
#include "app/profile_editor/BassMngtPreset.h"

using namespace editor_test;

namespace {

// Holds the dialog's controls as plain maps keyed by control id, public so that a test can play
// the user by writing into them and then read back what the preset put there. Nothing here calls
// the preset: after a change the test itself calls the method that the real dialog's event would
// reach.
class PresetWindow : public IBassPresetWindow {
 public:
  struct SList {
    std::vector<std::pair<std::string, u64>> entries;
    int selection = -1;
  };
  std::map<int, SList> lists;
  std::map<int, std::string> texts;
  std::map<int, bool> enabled, checks;
  int dialogFocus = 0;

  // Replaces the whole entry, so the selection falls back to -1 along with the texts.
  void ListReset(int id) override { lists[id] = SList{}; }
  void ListAdd(int id, const std::string& text, u64 data) override {
    lists[id].entries.push_back({text, data});
  }
  void ListSelect(int id, int index) override { lists[id].selection = index; }
  int ListGetSelection(int id) const override {
    auto it = lists.find(id);
    return it == lists.end() ? -1 : it->second.selection;
  }
  int ListGetCount(int id) const override {
    auto it = lists.find(id);
    return it == lists.end() ? 0 : static_cast<int>(it->second.entries.size());
  }
  // A control that was never filled answers 0, but a bad index into a filled one throws from at();
  // -1 becomes a huge size_t and throws too.
  u64 ListGetData(int id, int index) const override {
    auto it = lists.find(id);
    return it == lists.end() ? 0 : it->second.entries.at(static_cast<std::size_t>(index)).second;
  }
  void SetText(int id, const std::string& text) override { texts[id] = text; }
  std::string GetText(int id) const override {
    auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
  }
  void EnableControl(int id, bool enable) override { enabled[id] = enable; }
  void SetCheck(int id, bool checked) override { checks[id] = checked; }
  bool GetCheck(int id) const override {
    auto it = checks.find(id);
    return it != checks.end() && it->second;
  }
  void FocusDialog() override { ++dialogFocus; }

  // Throws when the list was never touched, while an existing list without a selection gives an
  // empty string.
  std::string Selected(int id) const {
    const SList& l = lists.at(id);
    return l.selection < 0 ? "" : l.entries.at(static_cast<std::size_t>(l.selection)).first;
  }
  std::vector<std::string> Entries(int id) const {
    std::vector<std::string> out;
    for (const auto& e : lists.at(id).entries) out.push_back(e.first);
    return out;
  }
  // Only moves the selection, and leaves it alone when no entry has the text. Tests follow it with
  // UpdateFilterRow to make the preset notice.
  void Pick(int id, const std::string& text) {
    SList& l = lists.at(id);
    for (std::size_t i = 0; i < l.entries.size(); ++i)
      if (l.entries[i].first == text) l.selection = static_cast<int>(i);
  }
};

// The monitor processing's set with every write recorded as "id key value".
class RecordingParams : public IKvParams {
 public:
  explicit RecordingParams(IKvParams* inner) : in(inner) {}
  // Not owned; the wrapped set must outlive this object.
  IKvParams* in;
  std::vector<std::string> writes;
  unsigned GetParamCount() override { return in->GetParamCount(); }
  tKvResult FindParam(u32 id, u32 key, u32* index) override { return in->FindParam(id, key, index); }
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override { return in->GetParamDesc(index, desc); }
  std::string GetParamName(u32 index) override { return in->GetParamName(index); }
  tKvResult GetParamAux(u32 index, int* value) override { return in->GetParamAux(index, value); }
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override {
    return in->GetValue(index, value, text);
  }
  // Row indexes depend on how the profile laid out its parameters, so the row is translated back
  // to its id and key, which a test can predict. The line is recorded before the call goes on, so
  // a write shows up even if the inner set refuses it. Id 0x3022010, key 0x30402 and value 80 give
  // "3022010 30402 80".
  tKvResult SetValue(u32 index, float value, std::wstring* text, u32 skip, bool always, u8 link, int owner,
                     bool local, bool force) override {
    SParamDesc desc;
    in->GetParamDesc(index, &desc);
    char line[80];
    std::snprintf(line, sizeof line, "%x %x %g", desc.paramId, desc.key, static_cast<double>(value));
    writes.push_back(line);
    return in->SetValue(index, value, text, skip, always, link, owner, local, force);
  }
  tKvResult CheckValue(u32 index, float value, int owner) override {
    return in->CheckValue(index, value, owner);
  }
  int GetLockOwner(int index) override { return in->GetLockOwner(index); }
  tKvResult SetLockOwner(u32 index, int owner) override { return in->SetLockOwner(index, owner); }
  unsigned RegisterParCallback(IKvParCallback* cb) override { return in->RegisterParCallback(cb); }
  bool UnregisterParCallback(u32 handle) override { return in->UnregisterParCallback(handle); }
  IPpmCntl* GetPpmCntl() override { return in->GetPpmCntl(); }
};

// Passes calls on to the real profile but hands out the recording set for monitor 0, so whatever
// the preset writes through GetMonitorParams(0) is logged and still takes effect. Other monitors
// get a null pointer.
class RecordingProfMan : public IKvProfMan {
 public:
  explicit RecordingProfMan(CProfileManager* pm) : pm(pm), params(pm->GetMonitorParams(0)) {}
  CProfileManager* pm;
  RecordingParams params;
  HRESULT SetMonitorActive(unsigned p, bool a, int o) override { return pm->SetMonitorActive(p, a, o); }
  HRESULT FreezeMonitor(unsigned p, bool f) override { return pm->FreezeMonitor(p, f); }
  bool IsMonitorActive(unsigned p) override { return pm->IsMonitorActive(p); }
  IKvParams* GetMonitorParams(unsigned p) override { return p == 0 ? &params : nullptr; }
  IKvGroups* GetGroups() override { return pm->GetGroups(); }
  IKvGulmoConfig* GetGulmoConfig() override { return pm->GetGulmoConfig(); }
};

class PresetTest : public EditorFixture {
 protected:
  // The fixture base creates the profile before this member is built from it, and the base
  // destructor releases the profile only after this member is gone.
  PresetTest() : recording(profile.get()) {}
  int Set(int format) {
    const int set = profile->AddGroup(L"Mains", GT_OUTPUT_SET, format, 0, 0, -1, false);
    return set;
  }
  // Packs a parameter key as the set from bit 16, the band from bit 10 and the row below that,
  // printed in hex without a prefix to match the recorder. Set 3, band 1, row 2 gives 0x30000 +
  // 0x400 + 2, so "30402".
  std::string Key(int set, int band, int row) {
    char k[16];
    std::snprintf(k, sizeof k, "%x",
                  static_cast<u32>(set) << 16 | static_cast<u32>(band) << 10 | static_cast<u32>(row));
    return k;
  }
  RecordingProfMan recording;
  // Hides the fixture's sheet window of the same name inside these tests; Groups() is a base
  // method and still reaches the sheet's one.
  PresetWindow window;
};

TEST_F(PresetTest, OpensWithLinkwitzRileyFiltersAndTheDefaultFrequencies) {
  BassMngtPreset preset(&recording, Set(0x50));
  preset.OnInitDialog(&window);
  EXPECT_EQ(window.Entries(IDC_BM_SAT_LP_TYPE),
            (std::vector<std::string>{"None", "Low Pass Butterw.", "Low Pass Linkw."}));
  EXPECT_EQ(window.Entries(IDC_BM_SAT_HP_TYPE),
            (std::vector<std::string>{"None", "High Pass Butterw.", "High Pass Linkw."}));
  for (int id : {IDC_BM_SAT_LP_TYPE, IDC_BM_LFE_LP_TYPE}) EXPECT_EQ(window.Selected(id), "Low Pass Linkw.");
  EXPECT_EQ(window.Selected(IDC_BM_SAT_HP_TYPE), "High Pass Linkw.");
  // The entry at list position 2 carries 4, so position and table index are not interchangeable.
  EXPECT_EQ(window.lists[IDC_BM_SAT_LP_TYPE].entries[2].second, 4u) << "the table index as item data";
  for (int id : {IDC_BM_SAT_LP_SLOPE, IDC_BM_SAT_HP_SLOPE, IDC_BM_LFE_LP_SLOPE}) {
    EXPECT_EQ(window.Entries(id), (std::vector<std::string>{"12 dB/oct", "24 dB/oct"}));
    EXPECT_EQ(window.Selected(id), "24 dB/oct");
  }
  EXPECT_EQ(window.texts[IDC_BM_SAT_LP_FREQUENCY], "80");
  EXPECT_EQ(window.texts[IDC_BM_SAT_HP_FREQUENCY], "80");
  EXPECT_EQ(window.texts[IDC_BM_LFE_LP_FREQUENCY], "120");
  EXPECT_TRUE(window.checks[IDC_BM_LFE_GAIN]);
}

TEST_F(PresetTest, FrequenciesAreClampedAndKeysStayInTheDialog) {
  BassMngtPreset preset(&recording, Set(0x50));
  preset.OnInitDialog(&window);
  struct {
    const char* typed;
    const char* shown;
  } const cases[] = {{"250", "200"}, {"5", "20"}, {"95.7", "95"}, {"abc", "95"}};
  // The cases share one preset and their order matters: 250 and 5 are pulled to the limits 200 and
  // 20, 95.7 loses its fraction, and "abc" shows 95 because that was the last value accepted.
  for (const auto& c : cases) {
    window.texts[IDC_BM_SAT_HP_FREQUENCY] = c.typed;
    preset.CommitFrequency(1, true);
    EXPECT_EQ(window.texts[IDC_BM_SAT_HP_FREQUENCY], c.shown) << c.typed;
  }
  window.texts[IDC_BM_LFE_LP_FREQUENCY] = "150";
  // The two flags are Return and Escape. Return commits the field, here 150, which then is the
  // value Escape restores after 60 is typed.
  EXPECT_TRUE(preset.PreTranslateKey(IDC_BM_LFE_LP_FREQUENCY, true, false));
  EXPECT_EQ(preset.lfeLowPassHz, 150.0f);
  window.texts[IDC_BM_LFE_LP_FREQUENCY] = "60";
  EXPECT_TRUE(preset.PreTranslateKey(IDC_BM_LFE_LP_FREQUENCY, false, true)) << "Escape puts the value back";
  EXPECT_EQ(window.texts[IDC_BM_LFE_LP_FREQUENCY], "150");
  // The counter runs from the start of the test, so the four direct commits above fall under it
  // too; 2 fits one move for each of the two handled keys.
  EXPECT_EQ(window.dialogFocus, 2);
  EXPECT_FALSE(preset.PreTranslateKey(IDC_BM_SAT_LP_TYPE, true, false)) << "Return elsewhere is OK";
}

TEST_F(PresetTest, NoneEmptiesTheRowAndATypeBringsItBack) {
  BassMngtPreset preset(&recording, Set(0x50));
  preset.OnInitDialog(&window);
  // A committed 100 differs from the default, so the 80 expected at the end proves that the row
  // was reset and not merely restored.
  window.texts[IDC_BM_SAT_LP_FREQUENCY] = "100";
  preset.CommitFrequency(0, true);
  window.Pick(IDC_BM_SAT_LP_TYPE, "None");
  preset.UpdateFilterRow(0);
  EXPECT_TRUE(window.Entries(IDC_BM_SAT_LP_SLOPE).empty());
  EXPECT_FALSE(window.enabled[IDC_BM_SAT_LP_SLOPE]);
  EXPECT_EQ(window.texts[IDC_BM_SAT_LP_FREQUENCY], "");
  window.Pick(IDC_BM_SAT_LP_TYPE, "Low Pass Butterw.");
  preset.UpdateFilterRow(0);
  EXPECT_EQ(window.Entries(IDC_BM_SAT_LP_SLOPE).size(), 2u);
  EXPECT_TRUE(window.enabled[IDC_BM_SAT_LP_SLOPE]);
  EXPECT_EQ(window.texts[IDC_BM_SAT_LP_FREQUENCY], "80") << "the default comes back";
}

TEST_F(PresetTest, A51SetGetsThePlanAndKeepsItsUserBands) {
  const int set = Set(0x50);
  const unsigned id = static_cast<unsigned>(set);
  // The user band gets number 2 even though the row has no others yet; numbers 0 and 1 are the
  // ones the preset writes its filters to.
  for (unsigned r = 0; r < 6; ++r) ASSERT_EQ(profile->AddEqBand(id, r, -1), 2);
  BassMngtPreset preset(&recording, set);
  preset.OnInitDialog(&window);
  preset.Apply(&Groups().ui);
  const std::vector<std::string>& w = recording.params.writes;
  // The subwoofer's row, from the format's layout.
  int lfe = -1;
  int formats = 0;
  const SGroupFormat* list = profile->GetFormatList(&formats);
  // The high byte of a channel code marks the subwoofer: 0x600 >> 8 is 6. If no channel matches,
  // lfe stays -1 and the assertion below ends the test before a wrong plan is built.
  for (int f = 0; f < formats; ++f)
    if (list[f].id == 0x50)
      for (int c = 0; c < list[f].channelCount; ++c)
        if ((list[f].layout[c].code >> 8) == 6) lfe = c;
  ASSERT_GE(lfe, 0);
  // Eleven lines per row: four for the filter in band 0, four for the one in band 1, and three for
  // the mix, so 66 for six rows. They are compared position by position, so a change in the order
  // of the writes fails the test as well.
  std::vector<std::string> plan;
  for (int r = 0; r < 6; ++r) {
    const bool sub = r == lfe;
    // The mix key equals the low-pass key here because its band field holds the subwoofer's
    // number, and the only subwoofer is number 0.
    const std::string lp = Key(set, 0, r), hp = Key(set, 1, r), mix = Key(set, 0, r);
    // Frequency and slope are the dialog's defaults: 80 for the satellites, 120 from the LFE field
    // for the subwoofer, and 24 dB/oct for both.
    for (const std::string& line : {"3022000 " + lp + " 1", "3022008 " + lp + " 34",
                                    "3022010 " + lp + (sub ? " 120" : " 80"), "3022028 " + lp + " 24"})
      plan.push_back(line);
    // The subwoofer's high-pass band is not skipped. It gets the same four writes, but starting
    // with 0 where the other rows have 1, and with a slope of 12.
    if (sub) {
      for (const std::string& line : {"3022000 " + hp + " 0", "3022008 " + hp + " 40",
                                      "3022010 " + hp + " 80", "3022028 " + hp + " 12"})
        plan.push_back(line);
    } else {
      for (const std::string& line : {"3022000 " + hp + " 1", "3022008 " + hp + " 42",
                                      "3022010 " + hp + " 80", "3022028 " + hp + " 24"})
        plan.push_back(line);
    }
    // The 10 comes from the LFE gain box, which OnInitDialog ticks; the next test unticks it and
    // expects 0.
    plan.push_back("3022038 " + mix + (sub ? " 10" : " 0"));
    plan.push_back("3022030 " + mix + " 1");
    plan.push_back("3022040 " + mix + " 0");
  }
  // Stops on a length mismatch, since the loop below indexes both lists by the same counter.
  ASSERT_EQ(w.size(), plan.size());
  for (std::size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i], plan[i]) << "write " << i;
  for (unsigned r = 0; r < 6; ++r) {
    bool band0 = false, band1 = false;
    // Three is band 0, band 1 and the user band added at the start; GetEqBands below counts the
    // user band alone.
    EXPECT_EQ(profile->GetEqBandCount(id, r, &band0, &band1), 3u);
    EXPECT_TRUE(band0 && band1);
    unsigned count = 0;
    profile->GetEqBands(id, r, &count);
    EXPECT_EQ(count, 1u) << "the user band stays";
  }
  EXPECT_EQ(Groups().ui.waitDepth, 0);
}

TEST_F(PresetTest, TwoSubwoofersEachMixOnlyIntoThemselves) {
  // Two codes share the high byte 6, so rows 2 and 3 are subwoofers 0 and 1.
  const int codes[] = {0x100, 0x200, 0x600, 0x601};
  const int format = profile->AddFormat(4, L"2.2", codes);
  ASSERT_GT(format, 0);
  const int set = Set(format);
  BassMngtPreset preset(&recording, set);
  preset.OnInitDialog(&window);
  // Has to come after OnInitDialog, which ticks the box.
  window.checks[IDC_BM_LFE_GAIN] = false;
  preset.Apply(nullptr);
  std::vector<std::string> mixes;
  // Keeps only the lines that start with one of the two mix parameters; rfind with position 0 is a
  // prefix test.
  for (const std::string& line : recording.params.writes)
    if (line.rfind("3022030 ", 0) == 0 || line.rfind("3022038 ", 0) == 0) mixes.push_back(line);
  std::vector<std::string> expected;
  for (int r = 0; r < 4; ++r)
    for (int s = 0; s < 2; ++s) {
      const bool sub = r >= 2;
      expected.push_back("3022038 " + Key(set, s, r) + " 0");
      // Satellite rows 0 and 1 feed both subwoofers. Row 2 has 1 for s = 0 and 0 for s = 1, and
      // row 3 the reverse, so neither subwoofer is mixed into the other.
      expected.push_back("3022030 " + Key(set, s, r) + (sub && r - 2 != s ? " 0" : " 1"));
    }
  EXPECT_EQ(mixes, expected);
}

TEST_F(PresetTest, CancelWritesNothing) {
  const int set = Set(0x50);
  {
    BassMngtPreset preset(&recording, set);
    preset.OnInitDialog(&window);
    window.texts[IDC_BM_SAT_LP_FREQUENCY] = "120";
    preset.CommitFrequency(0, true);
  }
  // Checked after the inner block so that the preset's destructor has run too: a committed
  // frequency stays in the preset until Apply.
  EXPECT_TRUE(recording.params.writes.empty());
}

}  // namespace
