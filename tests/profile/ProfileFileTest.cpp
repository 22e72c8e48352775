// Monitor profile files: what the writer puts in a file, a whole profile written and read back,
// the reader's line rules and the rules of old file versions, on the real group model, monitor
// parameter set and remote manager, with an inventory double.

#include "ProfileManager.h"

#include "DevInfo.h"
#include "GulmoManager.h"
#include "IKvGulmoConfig.h"
#include "InventoryTestDoubles.h"
#include "ProfileTestDoubles.h"
#include "app/shell/LoadingStatusDialog.h"
#include "platform/loop/ManualLoop.h"
#include "platform/registry/AtomicFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include <array>

using namespace profiletest;

namespace {

constexpr int kStereo = 0x20, k51 = 0x50, kMulti = 0x80;
// These ids stand in decimal in a file's mon_cntl_param lines: 0x3020010, the speaker level, is
// 50462736 there. Test lines below use either form.
constexpr u32 kSpeakerLevel = 0x3020010, kMuteSpeakers = 0x3020020, kEuConMode = 0x3020043;
constexpr u32 kMonitorMode = 0x3020042, kTalkbackLevel = 0x3020050, kTalkbackActive = 0x3020058;
// Element rows begin at 0x3021000 and speaker EQ rows at 0x3022000. Their keys hold the group id
// in the upper 16 bits, so a reader has to translate the key when a group gets a new id.
constexpr u32 kElementLevel = 0x3021010, kEqFrequency = 0x3022010;

// Cuts at LF and drops one CR before it, so both kinds of line end give the same lines. A last
// line without a line end is still returned, and a text that ends in LF gives no empty line after
// it.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Gives each test a folder of its own and a manager on a fake inventory. What the manager asks of
// its surroundings, to connect a device, to rediscover or to show the modified state, is only
// recorded, so tests can check the requests and play the devices themselves.
class ProfileFileTest : public ::testing::Test {
 protected:
  ProfileFileTest() {
    // mkdtemp writes the chosen name into its argument, so this has to be a writable array and not
    // a pointer to the literal.
    char pattern[] = "/tmp/kvprof-XXXXXX";
    dir = mkdtemp(pattern);
    pm = Make();
  }
  ~ProfileFileTest() override {
    // The fault hook is shared by the whole process. A test that ends early on a failed assertion
    // would otherwise leave it set for the tests after it.
    KvSetAtomicWriteFault(nullptr);
    managers.clear();
    pm.reset();
    std::system(("rm -rf '" + dir + "'").c_str());
  }

  // Managers made in one test share the inventory and the recording lists, so a device known to
  // one is known to the other, and an entry in the lists does not tell which manager made it.
  std::unique_ptr<CProfileManager> Make() {
    SProfileParts parts;
    parts.unitRecordOf = [this](SDevInfo* dev) { return inv.RecordOf(dev); };
    parts.connectDevice = [this](SDevInfo* dev) { connects.push_back(dev->serial); };
    return std::make_unique<CProfileManager>(
        &inv, [this] { ++rediscovers; }, [this](bool m) { modified.push_back(m); }, std::move(parts));
  }

  SDevInfo* Unit(const std::wstring& serial, const std::wstring& type, int unitId = 3,
                 const std::wstring& name = L"Booth") {
    // The inventory gets a plain pointer, so the fixture owns the unit. Holding it by unique_ptr
    // keeps its address when the vector grows.
    units.push_back(std::make_unique<FakeUnit>(serial, type));
    SDevInfo* dev = inv.Discover(serial, type, unitId);
    dev->name = name;
    inv.Connect(dev, units.back().get());
    return dev;
  }

  std::string Path(const std::string& name) const { return dir + "/" + name; }
  static std::string ReadText(const std::string& path) {
    // Read in binary so that CR LF reaches the test as written. A file that cannot be opened gives
    // an empty text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void WriteText(const std::string& path, const std::string& text) {
    // The stream is a temporary, so the file is written out and closed at the end of the statement
    // and can be loaded at once.
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Saved(CProfileManager& m) {
    const std::string path = Path("saved.kvprof");
    // The function returns a value, so a fatal assertion cannot be used here. A failed save is
    // reported, and the text that follows is then whatever an earlier call left in the file.
    EXPECT_TRUE(m.SaveProfile(path));
    return ReadText(path);
  }

  // Applies lines in order; the results, one per line.
  std::vector<bool> Parse(CProfileManager& m, const std::vector<std::string>& lines) {
    std::vector<bool> results;
    for (const std::string& line : lines) results.push_back(m.ParseProfileLine(line));
    return results;
  }

  // Returns -2000 when the set has no such row and -1000 when the row exists but gave no value, so
  // a missing row cannot be mistaken for one that reads 0.
  float Value(CProfileManager& m, u32 id, u32 key) {
    IKvParams* params = m.GetMonitorParams(0);
    u32 row = 0;
    float v = -1000.0f;
    if (params->FindParam(id, key, &row) != KV_OK) return -2000.0f;
    params->GetValue(row, &v, nullptr);
    return v;
  }
  void SetValue(CProfileManager& m, u32 id, u32 key, float v) {
    IKvParams* params = m.GetMonitorParams(0);
    u32 row = 0;
    // A failed assertion leaves this helper only, not the test that called it, so a value may be
    // missing in what the test does next.
    ASSERT_EQ(params->FindParam(id, key, &row), KV_OK) << std::hex << id << " " << key;
    params->SetValue(row, v, nullptr, 0, false, 0, 0, false, false);
  }
  // The pointers lead into the manager's own list. Take them afresh after a step that adds or
  // removes groups, such as a load.
  std::vector<SGroup*> Groups(CProfileManager& m) {
    int count = 0;
    SGroup* list = m.GetGroupList(&count);
    std::vector<SGroup*> out;
    for (int i = 0; i < count; ++i) out.push_back(&list[i]);
    return out;
  }
  // Finds the first group of the type with this number, or null. Sets and matrices are made with
  // number 0, so the default finds them, while monitor groups carry the monitor's number.
  SGroup* GroupOfType(CProfileManager& m, u32 type, int number = 0) {
    for (SGroup* g : Groups(m))
      if (g->type == type && g->number == number) return g;
    return nullptr;
  }
  // A set of a fixed format has its elements from the start, so a channel is put in its place by
  // index and not appended.
  void SetChannel(CProfileManager& m, int group, unsigned index, u32 ref) {
    SElement e;
    e.kind = EK_CHANNEL;
    e.ref = ref;
    m.SetElement(static_cast<unsigned>(group), index, &e, false);
  }
  // Monitor groups are made in the open format kMulti and start without elements, so references
  // are appended.
  void AddRef(CProfileManager& m, int group, int ref) {
    SElement e;
    e.kind = EK_GROUP;
    e.ref = static_cast<u32>(ref);
    m.AddElement(static_cast<unsigned>(group), &e, false);
  }

  // A small studio: a profile unit with a card, a custom format, an input and an output set, a
  // fold-down matrix, one monitor with sources and speakers, values, a speaker EQ band and a
  // remote slot without unit with one key assigned.
  void BuildStudio(CProfileManager& m) {
    SDevInfo* dev = Unit(L"AB12", L"Varro");
    units.back()->FitCard(1, L"AD8");
    ASSERT_EQ(m.SetProfileUnit(dev->serial, false, 0), S_OK);
    // The roles are not in numeric order, so a writer or reader that sorted them would be noticed:
    // the file must hold 256, 768, 512.
    const int lcr[3] = {0x100, 0x300, 0x200};
    // The comma in the name checks that a format's name is taken as the whole rest of its line.
    format = m.AddFormat(3, L"LCR, wide", lcr);
    ASSERT_GT(format, 0);
    input = m.AddGroup(L"DAW", GT_INPUT_SET, kStereo, 0, 0, 0, false);
    SetChannel(m, input, 0, 1);
    SetChannel(m, input, 1, 2);
    output = m.AddGroup(L"Main, near", GT_OUTPUT_SET, format, 0, 0, 0, false);
    for (unsigned i = 0; i < 3; ++i) SetChannel(m, output, i, 65 + i);
    matrix = m.AddGroup(L"Down", GT_MATRIX, k51, kStereo, 0, 0, false);
    sources = m.AddGroup(L"Sources", GT_SOURCES, kMulti, 0, 48, 0, false);
    AddRef(m, sources, input);
    outputs = m.AddGroup(L"Control Room", GT_OUTPUTS, kMulti, 0, 32, 0, false);
    AddRef(m, outputs, output);
    SetValue(m, kSpeakerLevel, 0, -12.5f);
    SetValue(m, kElementLevel, ElementKey(input, 1), -3.25f);
    // The first user band of a speaker is 2, and the frequency row written next exists only once
    // the band does.
    ASSERT_EQ(m.AddEqBand(static_cast<unsigned>(output), 0, -1), 2);
    SetValue(m, kEqFrequency, BandKey(output, 2, 0), 1234.5f);
    // The empty name with the second argument set adds a remote slot that has no unit. The file
    // shows it as <unattached>, and a key can be assigned to it all the same.
    ASSERT_EQ(m.SetProfileUnit(L"", true, 0), S_OK);
    IKvGulmoConfig* config = m.GetGulmoConfig();
    u32 row = 0;
    ASSERT_EQ(m.GetMonitorParams(0)->FindParam(kMuteSpeakers, 0, &row), KV_OK);
    SKeyAssign a;
    a.mode = KM_LATCH;
    // An assignment holds the row's index in the parameter set, while the file holds the row's id
    // and key. The index is found here and turned back by the writer.
    a.row = static_cast<int>(row);
    ASSERT_EQ(config->SetKeyAssign(0, 1, 3, a), S_OK);
    config->SetLayerActive(0, 1, true);
  }

  // The inventory and the lists are declared before the managers, which hold callbacks into them.
  // Members are destroyed in reverse order, and the destructor drops the managers first in any
  // case.
  FakeInventory inv;
  std::vector<std::unique_ptr<FakeUnit>> units;
  std::vector<std::wstring> connects;
  int rediscovers = 0;
  std::vector<bool> modified;
  std::string dir;
  std::unique_ptr<CProfileManager> pm;
  std::vector<std::unique_ptr<CProfileManager>> managers;
  // The ids BuildStudio got from the manager it ran on last. After a load the same groups have
  // other ids, and these then stand for the ids in the file.
  int format = 0, input = 0, output = 0, matrix = 0, sources = 0, outputs = 0;
};

// --- writing ---------------------------------------------------------------------------------------

TEST_F(ProfileFileTest, TheWriterPutsTheUnitRemotesFormatsAndSetsBeforeTheMonitorGroups) {
  BuildStudio(*pm);
  const std::string text = Saved(*pm);
  const std::vector<std::string> lines = SplitLines(text);
  ASSERT_GT(lines.size(), 20u);
  const std::vector<std::string> head(lines.begin(), lines.begin() + 13);
  // The count of six is the talkback input, which the manager adds itself, and the studio's five:
  // DAW, Main, Down, Sources and Control Room. The remote comes before the formats, and the roles
  // follow their format line.
  const std::vector<std::string> expected = {
      "program_name=Korvan",
      "program_ver=5.8.1.6",
      "file_ver=1.2",
      "profile_unit=AB12,3,Booth",
      "prof_unit_type=Varro",
      "prof_unit_hw=1,1,AD8 Card",
      "gulmo_unit=0,<unattached>,0,",
      "profile_type=mon_proc,0",
      "group_format=" + std::to_string(format) + ",3,LCR, wide",
      "format_role=256",
      "format_role=768",
      "format_role=512",
      "num_groups=6",
  };
  EXPECT_EQ(head, expected);
  // Every line ends with CR LF.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

  // Sets and matrices (the talkback input among them) before the monitor groups, each group's
  // name and elements right after it.
  std::vector<std::string> groupLines;
  for (const std::string& l : lines)
    if (l.rfind("group_desc=", 0) == 0 || l.rfind("group_name=", 0) == 0 || l.rfind("elem_desc=", 0) == 0)
      groupLines.push_back(l);
  // A group line holds id, type, input format, output format, option, monitor number, one more
  // field and the element count. DAW is type 1 in format 32, which is kStereo, with two elements.
  // An element line begins with reference and kind, where kind 1 is a channel.
  const std::vector<std::string> wantGroups = {
      "group_desc=1,4,128,0,0,0,0,0",
      "group_name=Talk back input",
      "group_desc=" + std::to_string(input) + ",1,32,0,0,0,0,2",
      "group_name=DAW",
      "elem_desc=1,1,0",
      "elem_desc=2,1,0",
      "group_desc=" + std::to_string(output) + ",2," + std::to_string(format) + ",0,0,0,0,3",
      "group_name=Main, near",
      "elem_desc=65,1,0",
      "elem_desc=66,1,0",
      "elem_desc=67,1,0",
  };
  ASSERT_GE(groupLines.size(), wantGroups.size());
  EXPECT_EQ(std::vector<std::string>(groupLines.begin(), groupLines.begin() + 11), wantGroups);
  const auto sourcesAt = std::find(lines.begin(), lines.end(), "group_name=Sources");
  const auto matrixAt = std::find(lines.begin(), lines.end(), "group_name=Down");
  ASSERT_NE(sourcesAt, lines.end());
  // The matrix was added after the output set and is written with the sets, so a reader knows it
  // before the first Sources or Outputs group that may refer to it.
  EXPECT_LT(matrixAt, sourcesAt);

  // Values in the C form with six decimals.
  const std::regex param(R"(mon_cntl_param=\d+,\d+,-?\d+\.\d{6})");
  int params = 0;
  for (const std::string& l : lines)
    if (l.rfind("mon_cntl_param=", 0) == 0) {
      ++params;
      EXPECT_TRUE(std::regex_match(l, param)) << l;
    }
  // The floor shows that the loop really saw parameter lines. Without it a file that had none
  // would pass the pattern check.
  EXPECT_GT(params, 200);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "mon_cntl_param=" + std::to_string(kSpeakerLevel) + ",0,-12.500000"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "gulmo_layer_act=0,1,1"), lines.end());
  u32 row = 0;
  pm->GetMonitorParams(0)->FindParam(kMuteSpeakers, 0, &row);
  // Mode and hold are taken from the stored assignment, and the row appears as its id followed by
  // its key 0 and not as the index that was assigned.
  SKeyAssign a;
  ASSERT_EQ(pm->GetGulmoConfig()->GetKeyAssign(0, 1, 3, &a), S_OK);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "gulmo_switch_conf=0,1,3," + std::to_string(a.mode) + "," + std::to_string(a.hold) +
                          "," + std::to_string(kMuteSpeakers) + ",0"),
            lines.end());
}

TEST_F(ProfileFileTest, DeskControllerColoursAreWrittenAsRgbNumbers) {
  SDevInfo* dev = Unit(L"SV01", L"Selva");
  ASSERT_EQ(pm->SetProfileUnit(dev->serial, false, 0), S_OK);
  u32 row = 0;
  ASSERT_EQ(pm->GetMonitorParams(0)->FindParam(kMuteSpeakers, 0, &row), KV_OK);
  SKeyAssign a;
  a.mode = KM_LATCH;
  a.row = static_cast<int>(row);
  a.onColour = 0xFF332211u;   // red 0x11, green 0x22, blue 0x33
  a.offColour = 0xFF0000FFu;  // red
  ASSERT_EQ(pm->GetGulmoConfig()->SetKeyAssign(kGulmoDesk, 2, 5, a), S_OK);
  SKeyAssign stored;
  pm->GetGulmoConfig()->GetKeyAssign(kGulmoDesk, 2, 5, &stored);
  const std::vector<std::string> lines = SplitLines(Saved(*pm));
  // Memory holds the colour with red in the lowest byte, the file a number with red in the
  // highest: 0xFF332211 becomes 0x112233, which is 1122867, and pure red becomes 0xFF0000, which
  // is 16711680. The alpha is not written.
  const std::string want = "selva_sw_conf=2,5," + std::to_string(stored.mode) + "," +
                           std::to_string(stored.hold) + ",1122867,16711680," +
                           std::to_string(kMuteSpeakers) + ",0";
  EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "gulmo_layer_act=256,7,0"), lines.end());

  // Read back, the colours come back with full alpha.
  auto other = Make();
  // The type comes first, as it does in a file: it makes the desk controller a remote of the new
  // manager, and the key line needs that remote to go to.
  Parse(*other, {"prof_unit_type=Selva"});
  other->SetProfileUnit(dev->serial, false, 0);
  EXPECT_TRUE(other->ParseProfileLine(want));
  SKeyAssign back;
  ASSERT_EQ(other->GetGulmoConfig()->GetKeyAssign(kGulmoDesk, 2, 5, &back), S_OK);
  EXPECT_EQ(back.onColour, 0xFF332211u);
  EXPECT_EQ(back.offColour, 0xFF0000FFu);
}

// A profile file whose unit is a desktop controller makes that unit the desk's remote as it is
// read; no other unit type does. A row for every unit type and one for a name the unit table does
// not hold.
TEST_F(ProfileFileTest, OnlyADeskProfileUnitBecomesTheDeskControllerAsTheFileIsRead) {
  const struct {
    const char* type;
    bool desk;
  } cases[] = {
      {"Varro", false},  {"Mesko", false}, {"Rinta", false},  {"Rinto", false},
      {"Radori", false}, {"Ralda", false}, {"Raldyn", false}, {"Brana", false},
      {"Selva", true},   {"Vesko", false}, {"Pirel", false},  {"Tessin", false},
      {"Halde", false},  {"Rudal", false}, {"Lumet", false},  {"Nonesuch", false},
  };
  for (const auto& c : cases) {
    // A new manager for each type, so that a desk remote made in one case cannot be seen in the
    // next.
    auto m = Make();
    auto* remotes = dynamic_cast<CGulmoManager*>(m->GetGulmoConfig());
    ASSERT_NE(remotes, nullptr);
    ASSERT_FALSE(remotes->HasClient(kDeskController)) << c.type;
    Parse(*m, {"profile_unit=SV01,3,Booth", std::string("prof_unit_type=") + c.type});
    EXPECT_EQ(remotes->HasClient(kDeskController), c.desk) << c.type;
  }
}

TEST_F(ProfileFileTest, UnitNamesCannotAddLinesToAProfile) {
  SDevInfo* dev = Unit(L"AB12", L"Varro", 3, L"Room\r\nmon_cntl_param=50462736,0,6.000000\r\n'x");
  ASSERT_EQ(pm->SetProfileUnit(dev->serial, false, 0), S_OK);
  const std::vector<std::string> lines = SplitLines(Saved(*pm));
  // The name holds a complete parameter line between two line ends. CR, LF and the apostrophe are
  // dropped, so the rest stays inside the unit's line, the fourth of the file, and never becomes a
  // line that sets the speaker level.
  EXPECT_EQ(lines[3], "profile_unit=AB12,3,Roommon_cntl_param=50462736,0,6.000000x");
}

TEST_F(ProfileFileTest, AFailedSaveLeavesTheOldFileWholeAtEveryStep) {
  BuildStudio(*pm);
  const std::string path = Path("studio.kvprof");
  ASSERT_TRUE(pm->SaveProfile(path));
  const std::string before = ReadText(path);
  // Without a change the new file would equal the old one, and a save that replaced it in spite of
  // the failure would not be noticed.
  SetValue(*pm, kSpeakerLevel, 0, -20.0f);
  for (EAtomicWriteStep step : {EAtomicWriteStep::Create, EAtomicWriteStep::Write, EAtomicWriteStep::Sync,
                                EAtomicWriteStep::Close, EAtomicWriteStep::Rename}) {
    // The hook makes one step fail with a full disk and lets the others through, so each stage of
    // the write is stopped once on its own.
    KvSetAtomicWriteFault([step](EAtomicWriteStep s) { return s == step ? ENOSPC : 0; });
    errno = 0;
    EXPECT_FALSE(pm->SaveProfile(path)) << static_cast<int>(step);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(ReadText(path), before);
  }
  KvSetAtomicWriteFault(nullptr);
  // With the hook gone this is a real failure: the folder does not exist, and the system's own
  // error must reach the caller.
  EXPECT_FALSE(pm->SaveProfile(Path("missing/folder.kvprof")));
  EXPECT_EQ(errno, ENOENT);
}

// A profile saved through a link (relative, into another folder) replaces the file the link ends
// at, and the link stays; a read-only profile is not written, with the read-only result.
TEST_F(ProfileFileTest, AProfileIsSavedThroughALinkAndNeverOverAReadOnlyFile) {
  BuildStudio(*pm);
  const std::string plain = Saved(*pm);
  std::filesystem::create_directories(Path("shared"));
  WriteText(Path("shared/studio.kvprof"), "old");
  // A relative target counts from the folder that holds the link, not from the working directory.
  // A save that resolved it wrongly would not find the file.
  std::filesystem::create_symlink("shared/studio.kvprof", Path("link.kvprof"));
  ASSERT_TRUE(pm->SaveProfile(Path("link.kvprof")));
  struct stat st {};
  // lstat looks at the link itself. A plain stat would follow it and could not show whether the
  // save had replaced the link with a file.
  ASSERT_EQ(::lstat(Path("link.kvprof").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadText(Path("shared/studio.kvprof")), plain);
  EXPECT_EQ(ReadText(Path("link.kvprof")), plain);

  // The changed level makes the text differ from `plain`, so a write to the read-only file would
  // show through either name.
  SetValue(*pm, kSpeakerLevel, 0, -20.0f);
  for (const std::string& name : {Path("link.kvprof"), Path("shared/studio.kvprof")}) {
    ::chmod(Path("shared/studio.kvprof").c_str(), 0444);
    errno = 0;
    EXPECT_FALSE(pm->SaveProfile(name)) << name;
    EXPECT_EQ(errno, KV_EREADONLY);
    EXPECT_EQ(ReadText(Path("shared/studio.kvprof")), plain);
  }
}

// --- round trip ------------------------------------------------------------------------------------

// The text of a saved profile with group ids and custom format ids replaced by their order of
// appearance, lines sorted: equal for equal profiles whatever ids the model gave.
std::vector<std::string> Normalised(const std::string& text) {
  // The ids are collected in a pass of their own, because a group may refer to one whose line
  // comes later in the file.
  std::map<u32, u32> groups, formats;
  std::vector<std::string> lines = SplitLines(text);
  for (const std::string& l : lines) {
    u32 id = 0;
    if (std::sscanf(l.c_str(), "group_desc=%u,", &id) == 1)
      groups.emplace(id, static_cast<u32>(groups.size() + 1));
    // Replacement numbers for formats start at 0x20000, so they stay above 0xFFFF like the custom
    // ids they replace and cannot meet a built-in format.
    if (std::sscanf(l.c_str(), "group_format=%u,", &id) == 1)
      formats.emplace(id, static_cast<u32>(0x20000 + formats.size()));
  }
  // A reference to a group that has no line becomes 0xDEAD, so a dangling reference differs from a
  // good one instead of passing with its old number.
  auto group = [&](u32 id) { return groups.count(id) ? groups[id] : 0xDEADu; };
  auto fmt = [&](u32 id) { return id > 0xFFFF ? (formats.count(id) ? formats[id] : 0xDEADu) : id; };
  std::string rest;
  for (std::string& l : lines) {
    u32 f[8];
    char tail[4096] = {};
    // All eight fields have to be read before the line is rewritten. A shorter line keeps its text
    // and would show as a difference.
    if (std::sscanf(l.c_str(), "group_desc=%u,%u,%u,%u,%u,%u,%u,%u", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5],
                    &f[6], &f[7]) == 8) {
      l = "group_desc=" + std::to_string(group(f[0])) + "," + std::to_string(f[1]) + "," +
          std::to_string(fmt(f[2])) + "," + std::to_string(fmt(f[3])) + "," + std::to_string(f[4]) + "," +
          std::to_string(f[5]) + "," + std::to_string(f[6]) + "," + std::to_string(f[7]);
    } else if (std::sscanf(l.c_str(), "group_format=%u,%4095[^\n]", &f[0], tail) == 2) {
      l = "group_format=" + std::to_string(fmt(f[0])) + "," + tail;
    } else if (std::sscanf(l.c_str(), "elem_desc=%u,%u,%u", &f[0], &f[1], &f[2]) == 3 && f[1] == EK_GROUP) {
      // Only references to groups are renumbered. A channel reference is a channel number of the
      // unit and has to match as it is.
      l = "elem_desc=" + std::to_string(group(f[0])) + ",2," + std::to_string(f[2]);
    } else if (std::sscanf(l.c_str(), "mon_cntl_param=%u,%u,%4095s", &f[0], &f[1], tail) == 3 &&
               (f[1] >> 16)) {
      // A key above 0xFFFF has a group id in its upper half, and only that half changes: with
      // group 21 as the third in the file, 21 << 16 | 1 becomes 3 << 16 | 1. Keys of monitor rows
      // are small and stay.
      l = "mon_cntl_param=" + std::to_string(f[0]) + "," +
          std::to_string(group(f[1] >> 16) << 16 | (f[1] & 0xFFFF)) + "," + tail;
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Normalised lines without those of the profile unit, which a loaded profile holds only once its
// unit is ready.
std::vector<std::string> WithoutUnit(std::vector<std::string> lines) {
  // The prefix covers profile_unit, prof_unit_type and prof_unit_hw, and profile_type with them,
  // so the monitor flag is not compared either. Lines of remotes begin otherwise and stay.
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.rfind("prof", 0) == 0; }),
              lines.end());
  return lines;
}

TEST_F(ProfileFileTest, AProfileReadBackIsTheProfileThatWasWrittenUnderNewIds) {
  BuildStudio(*pm);
  const std::string path = Path("studio.kvprof");
  ASSERT_TRUE(pm->SaveProfile(path));
  const std::string written = ReadText(path);
  LoadingStatusDialog dialog;
  ASSERT_EQ(pm->LoadProfile(path, dialog, true), S_OK);

  // The same groups under new ids, the references following them.
  SGroup* set = GroupOfType(*pm, GT_OUTPUT_SET);
  SGroup* cr = GroupOfType(*pm, GT_OUTPUTS);
  ASSERT_NE(set, nullptr);
  ASSERT_NE(cr, nullptr);
  // A new id shows that the groups were really replaced. Had the open ones been left in place, the
  // comparison of the two files would pass without anything having been read.
  EXPECT_NE(set->id, output);
  EXPECT_NE(set->inFormat, format) << "the custom format was added again under a new id";
  ASSERT_EQ(cr->count, 1u);
  EXPECT_EQ(cr->elements[0].kind, EK_GROUP);
  EXPECT_EQ(cr->elements[0].ref, static_cast<u32>(set->id));
  EXPECT_EQ(Value(*pm, kEqFrequency, BandKey(set->id, 2, 0)), 1234.5f) << "the EQ band row made its band";
  // What the file says about its unit is kept apart from the unit itself, so it can be asked for
  // whether or not that unit is attached.
  EXPECT_EQ(pm->GetFileUnitName(), L"AB12");
  EXPECT_EQ(pm->GetFileDeviceName(), L"Booth");
  EXPECT_EQ(pm->GetFileUnitType(), L"Varro");
  ASSERT_EQ(pm->GetFileCards().size(), 1u);
  EXPECT_EQ(pm->GetFileCards()[0].text, L"AD8 Card");

  // Written again, it is the same file up to the ids (the profile unit is attached only once it
  // is ready, so its lines are left out here).
  EXPECT_EQ(WithoutUnit(Normalised(Saved(*pm))), WithoutUnit(Normalised(written)));
}

TEST_F(ProfileFileTest, NumbersAreWrittenAndReadInTheCFormUnderADecimalCommaLocale) {
  // A locale with a decimal comma, built into a folder of the test's own when the system has none.
  const char* name = "de_DE.UTF-8";
  if (!std::setlocale(LC_NUMERIC, name)) {
    const std::string locales = dir + "/locales";
    ::mkdir(locales.c_str(), 0700);
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) {
      // LOCPATH makes the C library look in the test's own folder, and the second setlocale then
      // tries the name again. If that fails too, the test is skipped and not passed.
      setenv("LOCPATH", locales.c_str(), 1);
    }
    if (!std::setlocale(LC_NUMERIC, name)) GTEST_SKIP() << "no locale with a decimal comma";
  }
  char probe[16];
  // Confirms that the locale is in force for the library's own number formatting. Otherwise the
  // file would have decimal points anyway and the test would prove nothing.
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_STREQ(probe, "0,5");
  BuildStudio(*pm);
  const std::string text = Saved(*pm);
  EXPECT_NE(text.find("mon_cntl_param=" + std::to_string(kSpeakerLevel) + ",0,-12.500000\r\n"),
            std::string::npos);
  EXPECT_TRUE(pm->ParseProfileLine("mon_cntl_param=" + std::to_string(kSpeakerLevel) + ",0,-7.250000"));
  EXPECT_EQ(Value(*pm, kSpeakerLevel, 0), -7.25f);
  // The locale belongs to the whole process and would change how numbers are printed in the tests
  // that follow.
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
}

// --- the reader's line rules -----------------------------------------------------------------------

struct SLineCase {
  const char* line;
  bool good;
};

TEST_F(ProfileFileTest, LinesThatAreGoodOrBadOnTheirOwn) {
  // Lines without a known key are good and do nothing. A known key is bad when fields are missing,
  // a number is out of range or not finite (1e999 overflows), or it needs an open group or format
  // that is not there. An unknown parameter id such as 99 is good, and so is a format refused for
  // its size.
  const SLineCase cases[] = {
      {"", true},
      {"=1.2", true},
      {"no key here", true},
      {"unknown_key=5", true},
      {"program_name=anything", true},
      {"mon_cntl_string=1,2,text", true},
      {"selva_layer=1,2", true},
      {"file_ver", false},
      {"file_ver=1", false},
      {"file_ver=1,2", false},
      {"file_ver=1.2", true},
      {"file_ver=0.6", true},
      {"file_ver=0.9\r", true},
      {"file_ver=0.5", false},
      {"file_ver=2.0", false},
      {"group_name=Alone", false},
      {"elem_desc=1,1,1", false},
      {"format_role=256", false},
      {"group_format=65537,128,Too big", true},
      {"group_desc=5,1,32,0,0,0,0", false},
      {"group_desc=5,1,32,0,0,0,0,4294967295", false},
      {"group_desc=5,1,32,0,0,0,0,16385", false},
      {"mon_cntl_param=1,2", false},
      {"mon_cntl_param=50462736,0,nan", false},
      {"mon_cntl_param=50462736,0,inf", false},
      {"mon_cntl_param=50462736,0,1e999", false},
      {"mon_cntl_param=99,0,1.0", true},
      {"gulmo_layer_act=0,0", false},
      {"gulmo_switch_conf=0,0,0,1,0,50462736", false},
      {"selva_sw_conf=0,0,0,1,0,1,1", false},
      {"profile_type=mon_proc", true},
      {"elem_par=1,2,3,4.0,5", false},
      {"elem_par=1,2,3,4.0,5,6", true},
      {"prof_unit_type=", false},
      {"profile_unit=", false},
      {"profile_unit=AB12", false},
      {"gulmo_unit=3,AB12", false},
      {"prof_unit_hw=1", false},
  };
  for (const SLineCase& c : cases) {
    // A manager of its own for each line, so that no group, format or version left open by an
    // earlier line changes the result.
    auto m = Make();
    EXPECT_EQ(m->ParseProfileLine(c.line), c.good) << c.line;
  }
  // The table shows that program_name takes any text, so here it is the length that makes the line
  // bad.
  EXPECT_FALSE(pm->ParseProfileLine("program_name=" + std::string(70000, 'x')));
}

TEST_F(ProfileFileTest, ValuesEndAtAnApostropheAndUnitNamesAtAComma) {
  // The group names show both rules: "Joe's set" ends at the apostrophe and becomes "Joe", while
  // "Left, right" keeps its comma. A group_name line without a value gives an empty name and is no
  // error.
  const std::vector<bool> results =
      Parse(*pm, {"file_ver=1.2", "profile_unit=AB,12,3,Booth", "group_desc=7,1,32,0,0,0,0,0",
                  "group_name=Joe's set", "group_desc=8,2,32,0,0,0,0,0", "group_name=Left, right",
                  "group_desc=9,2,32,0,0,0,0,0", "group_name", "gulmo_unit=2,RM,01,0,Desk",
                  "group_format=65540,2,Wide, 'quoted'"});
  EXPECT_EQ(results, (std::vector<bool>{true, true, true, true, true, true, true, true, true, true}));
  // The unit's name is the first field of its line, so it ends at the first comma: from
  // "AB,12,3,Booth" only "AB" is taken, and the remote "RM,01" becomes "RM".
  EXPECT_EQ(pm->GetFileUnitName(), L"AB");
  ASSERT_NE(GroupOfType(*pm, GT_INPUT_SET), nullptr);
  EXPECT_EQ(GroupOfType(*pm, GT_INPUT_SET)->name, L"Joe");
  std::vector<std::wstring> names;
  for (SGroup* g : Groups(*pm))
    if (g->type == GT_OUTPUT_SET) names.push_back(g->name);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Left, right", L""}));
  EXPECT_EQ(pm->GetGulmoConfig()->GetRemoteNames()[2], L"RM");
}

TEST_F(ProfileFileTest, NamesThatAreNotUtf8AreReadWithReplacementCharacters) {
  EXPECT_TRUE(pm->ParseProfileLine("group_desc=7,1,32,0,0,0,0,0"));
  // The literal is split because a hex escape takes as many hex digits as follow: "\xfeB" would be
  // read as one escape. The two invalid bytes become one replacement character each.
  EXPECT_TRUE(pm->ParseProfileLine(std::string("group_name=A\xff\xfe") + "B"));
  ASSERT_NE(GroupOfType(*pm, GT_INPUT_SET), nullptr);
  EXPECT_EQ(GroupOfType(*pm, GT_INPUT_SET)->name, L"A\uFFFD\uFFFDB");
}

TEST_F(ProfileFileTest, ACustomFormatOf128ChannelsIsRefusedAndItsRolesAreBad) {
  std::vector<std::string> lines = {"group_format=65537,128,Huge"};
  for (int i = 0; i < 3; ++i) lines.push_back("format_role=256");
  lines.push_back("group_format=4096,1,Low id");
  lines.push_back("format_role=256");
  lines.push_back("group_format=65538,2,Pair");
  lines.push_back("format_role=256");
  lines.push_back("format_role=512");
  lines.push_back("format_role=768");
  // The two refused formats are good lines, but they leave no format open, so the roles after them
  // are bad. "Low id" is refused because custom ids lie above 0xFFFF. "Pair" takes its two roles,
  // and the third finds it full.
  EXPECT_EQ(Parse(*pm, lines),
            (std::vector<bool>{true, false, false, false, true, false, true, true, true, false}));
  int count = 0;
  SGroupFormat* formats = pm->GetFormatList(&count);
  std::vector<std::wstring> custom;
  for (int i = 0; i < count; ++i)
    if (formats[i].id > 0xFFFF) custom.push_back(formats[i].name);
  EXPECT_EQ(custom, std::vector<std::wstring>{L"Pair"});
}

// Lines of an output set (file id 21) and of the monitors given, each playing it (file id 60 + m).
std::vector<std::string> MonitorLines(const std::string& version, std::initializer_list<int> monitors) {
  std::vector<std::string> lines = {"file_ver=" + version, "group_desc=21,2,32,0,0,0,0,2",
                                    "group_name=Speakers", "elem_desc=65,1,3", "elem_desc=66,1,3"};
  for (int m : monitors) {
    // Type 32 is an Outputs group and the second 32 its option. The number m ties the group to its
    // monitor, and the one element after it refers to group 21 by its id in the file.
    lines.push_back("group_desc=" + std::to_string(60 + m) + ",32,128,0,32," + std::to_string(m) + ",0,1");
    lines.push_back("group_name=Monitor");
    lines.push_back("elem_desc=21,2,3");
  }
  return lines;
}

TEST_F(ProfileFileTest, ParametersOfGroupsNotInTheFileAreDroppedAndGlobalOnesApplied) {
  Parse(*pm, MonitorLines("1.2", {0}));
  // No group line has the id 77, so there is nothing to translate the key to. The line counts as
  // good and sets nothing, and -2000 below says that no such row exists.
  const std::string key = std::to_string(ElementKey(77, 0));
  EXPECT_TRUE(pm->ParseProfileLine("mon_cntl_param=" + std::to_string(kElementLevel) + "," + key + ",-6.0"));
  EXPECT_TRUE(pm->ParseProfileLine("mon_cntl_param=" + std::to_string(kSpeakerLevel) + ",0,-9.5"));
  EXPECT_EQ(Value(*pm, kSpeakerLevel, 0), -9.5f);
  EXPECT_EQ(Value(*pm, kElementLevel, ElementKey(77, 0)), -2000.0f);
}

// --- old versions ----------------------------------------------------------------------------------

TEST_F(ProfileFileTest, OldMonitorLevelAndMuteIdsMoveToTheNextMonitor) {
  Parse(*pm, MonitorLines("1.1", {0, 1, 3}));
  // The monitors are read as version 1.1, and the version is lowered for the two values only. The
  // old ids 50462784 and 50462785 are 0x3020040 and 0x3020041. Key 0 lands on monitor 1 and key 2
  // on monitor 3, while monitor 0 keeps its level of 0.
  Parse(*pm, {"file_ver=0.8", "mon_cntl_param=50462784,0,-12.5", "mon_cntl_param=50462785,2,1.0"});
  EXPECT_EQ(Value(*pm, kSpeakerLevel, 1), -12.5f);
  EXPECT_EQ(Value(*pm, kMuteSpeakers, 3), 1.0f);
  EXPECT_EQ(Value(*pm, kSpeakerLevel, 0), 0.0f);
}

TEST_F(ProfileFileTest, AnOldMonitorGroupIsSplitIntoFourGroups) {
  // Type 48 is 16 and 32 together, Sources and Outputs in one group. Its elements are sorted by
  // what they refer to: the input set goes to the Sources group and the output set to the Outputs
  // group of monitor 2.
  const std::vector<bool> results = Parse(*pm, {
                                                   "file_ver=0.8",
                                                   "group_desc=20,1,32,0,0,0,0,2",
                                                   "group_name=DAW",
                                                   "elem_desc=1,1,3",
                                                   "elem_desc=2,1,3",
                                                   "group_desc=21,2,32,0,0,0,0,2",
                                                   "group_name=Speakers",
                                                   "elem_desc=65,1,3",
                                                   "elem_desc=66,1,3",
                                                   "group_desc=30,48,128,0,48,2,0,2",
                                                   "group_name=Studio",
                                                   "elem_desc=20,2,3",
                                                   "elem_desc=21,2,3",
                                               });
  EXPECT_EQ(std::count(results.begin(), results.end(), false), 0);
  SGroup* src = GroupOfType(*pm, GT_SOURCES, 2);
  SGroup* out = GroupOfType(*pm, GT_OUTPUTS, 2);
  SGroup* fold = GroupOfType(*pm, GT_FOLD_DOWN, 2);
  SGroup* meters = GroupOfType(*pm, GT_METERS, 2);
  ASSERT_TRUE(src && out && fold && meters);
  SGroup* daw = GroupOfType(*pm, GT_INPUT_SET);
  SGroup* speakers = GroupOfType(*pm, GT_OUTPUT_SET);
  EXPECT_EQ(src->name, L"Studio");
  EXPECT_EQ(out->name, L"Studio");
  // Sources and Outputs inherit the old group's name. The fold-down and meters groups have no
  // counterpart in the file and get fixed names and options.
  EXPECT_EQ(fold->name, L"Fold down");
  EXPECT_EQ(meters->name, L"Meters");
  EXPECT_EQ(out->option, 32);
  EXPECT_EQ(fold->option, 16);
  EXPECT_EQ(meters->option, 40);
  ASSERT_EQ(src->count, 1u);
  EXPECT_EQ(src->elements[0].ref, static_cast<u32>(daw->id));
  ASSERT_EQ(out->count, 1u);
  EXPECT_EQ(out->elements[0].ref, static_cast<u32>(speakers->id)) << "the output set moved to the monitor";
  // Monitor 2 gets the value 3 here, and monitor 0 gets 1 in the version 1.0 test below: the
  // number plus one.
  EXPECT_EQ(Value(*pm, kEuConMode, 2), 3.0f);
}

TEST_F(ProfileFileTest, AnOldTalkbackGroupSendsItsLevelAndActiveToTheTalkbackRows) {
  Parse(*pm, {"file_ver=0.6", "group_desc=3,4,32,0,0,0,0,1", "group_name=TB", "elem_desc=9,1,3",
              "elem_par=3,0,0,-20.0,0,0"});
  SGroup* tb = GroupOfType(*pm, GT_TALKBACK);
  ASSERT_NE(tb, nullptr);
  // The file gives the group as stereo, but the talkback group keeps the open format.
  EXPECT_EQ(tb->inFormat, kMulti);
  EXPECT_EQ(Value(*pm, kTalkbackLevel, 0), -20.0f);
  EXPECT_EQ(Value(*pm, kTalkbackActive, 0), 0.0f);
  ASSERT_GE(tb->count, 1u);
  // The element itself stays on and at level 0. The -20 and the off state have moved to the
  // talkback rows, so the level acts once and not twice.
  EXPECT_EQ(Value(*pm, 0x3021000, ElementKey(tb->id, 0)), 1.0f);
  EXPECT_EQ(Value(*pm, kElementLevel, ElementKey(tb->id, 0)), 0.0f);
}

TEST_F(ProfileFileTest, ReferencesOfVersionOneZeroAreTranslatedAndItsMonitorIsTheControlRoom) {
  Parse(*pm,
        {"file_ver=1.0", "group_desc=21,2,32,0,0,0,0,2", "group_name=Speakers", "elem_desc=65,1,3",
         "elem_desc=66,1,3", "group_desc=40,32,128,0,32,0,0,1", "group_name=Old name", "elem_desc=21,2,3"});
  SGroup* out = GroupOfType(*pm, GT_OUTPUTS);
  ASSERT_NE(out, nullptr);
  // The file calls the group "Old name". For this version the name is replaced, and the monitor
  // also becomes a master, with mode 1.
  EXPECT_EQ(out->name, L"Control Room");
  ASSERT_EQ(out->count, 1u);
  EXPECT_EQ(out->elements[0].ref, static_cast<u32>(GroupOfType(*pm, GT_OUTPUT_SET)->id));
  EXPECT_EQ(Value(*pm, kMonitorMode, 0), 1.0f);
  EXPECT_EQ(Value(*pm, kEuConMode, 0), 1.0f);
}

TEST_F(ProfileFileTest, AMonitorUsedBeforeItIsReadIsResolvedWhenItComes) {
  // Monitor 0 takes monitor 1 as a source; monitor 1's groups come later in the file.
  const std::vector<bool> results = Parse(
      *pm, {"file_ver=1.2", "group_desc=21,2,32,0,0,0,0,2", "group_name=Speakers", "elem_desc=65,1,3",
            "elem_desc=66,1,3", "group_desc=50,16,128,0,48,0,0,1", "group_name=Sources A", "elem_desc=61,2,3",
            "group_desc=60,32,128,0,32,0,0,1", "group_name=Monitor A", "elem_desc=21,2,3",
            "group_desc=61,32,128,0,32,1,0,1", "group_name=Monitor B", "elem_desc=21,2,3"});
  EXPECT_EQ(std::count(results.begin(), results.end(), false), 0);
  SGroup* src = GroupOfType(*pm, GT_SOURCES, 0);
  SGroup* b = GroupOfType(*pm, GT_OUTPUTS, 1);
  SGroup* a = GroupOfType(*pm, GT_OUTPUTS, 0);
  ASSERT_TRUE(src && a && b);
  // While group 50 is read, 61 is known only as an id in the file. Once monitor 1 is read, the one
  // element must hold the id the model gave its Outputs group, without a second element beside it.
  ASSERT_EQ(src->count, 1u);
  EXPECT_EQ(src->elements[0].kind, EK_GROUP);
  EXPECT_EQ(src->elements[0].ref, static_cast<u32>(b->id));
  EXPECT_EQ(a->elements[0].ref, static_cast<u32>(GroupOfType(*pm, GT_OUTPUT_SET)->id));
}

TEST_F(ProfileFileTest, AnEqBandRowCreatesItsBandFirst) {
  Parse(*pm, {"file_ver=1.2", "group_desc=21,2,32,0,0,0,0,2", "group_name=Speakers", "elem_desc=65,1,3",
              "elem_desc=66,1,3"});
  const int id = GroupOfType(*pm, GT_OUTPUT_SET)->id;
  // The key holds the file's id 21, while the rows are checked below under the model's id. No
  // other line announces band 3, so the first value for it has to create the band, and the second
  // one finds it there.
  EXPECT_TRUE(pm->ParseProfileLine("mon_cntl_param=" + std::to_string(0x3022000) + "," +
                                   std::to_string(BandKey(21, 3, 1)) + ",1.0"));
  EXPECT_TRUE(pm->ParseProfileLine("mon_cntl_param=" + std::to_string(kEqFrequency) + "," +
                                   std::to_string(BandKey(21, 3, 1)) + ",250.0"));
  EXPECT_EQ(Value(*pm, kEqFrequency, BandKey(id, 3, 1)), 250.0f);
  // The band is made for the speaker named in the key and not for the whole set, so speaker 0
  // still has none.
  EXPECT_EQ(Value(*pm, kEqFrequency, BandKey(id, 3, 0)), -2000.0f);
}

TEST(RgbToColour, UnpacksAndScales) {
  SRgbaColour c;
  // Red is the highest of the three bytes. A scale of all ones leaves the components as they are
  // and gives full alpha.
  RgbToColour(&c, 0x123456, 0xFFFFFFFF);
  EXPECT_EQ((std::array<int, 4>{c.red, c.green, c.blue, c.alpha}),
            (std::array<int, 4>{0x12, 0x34, 0x56, 255}));
  for (u32 v = 0; v < 256; ++v) {
    // Runs through all 256 values, so a rounding loss of one anywhere in the scaling would be
    // found.
    RgbToColour(&c, v << 16 | v << 8 | v, 0xFFFFFFFF);
    ASSERT_EQ(c.red, v);
    ASSERT_EQ(c.blue, v);
  }
  RgbToColour(&c, 0x406080, 0x00000080);  // red scaled by 128, the others kept
  EXPECT_EQ((std::array<int, 4>{c.red, c.green, c.blue, c.alpha}),
            (std::array<int, 4>{127, 0x60, 0x80, 255}));
}

// --- loading and waiting ---------------------------------------------------------------------------

class ProfileLoadTest : public ProfileFileTest {
 protected:
  ProfileLoadTest() {
    // The loop counts in milliseconds and the manager's clock in nanoseconds. With this the wait
    // takes no real time: a minute passes when the test advances the loop by 60000.
    pm->SetClock([this] { return loop.Now() * 1'000'000ull; });
  }
  // Loads the lines as a file and runs the wait; each pump of the dialog's loop runs the next
  // step (or advances a second when the script is done) and records the text shown.
  tKvResult Load(const std::vector<std::string>& lines, std::vector<std::function<void()>> script = {}) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    const std::string path = Path("load.kvprof");
    WriteText(path, text);
    std::size_t step = 0;
    loop.SetModalPump([&, this] {
      // The text is recorded before the step runs, so shown[i] is what the user saw before step i,
      // and the effect of step i is first seen in shown[i + 1].
      if (dialog.GetPimpl()) shown.push_back(dialog.GetPimpl()->GetStatusText());
      if (step < script.size()) script[step++]();
      // The clock moves by a second after a script step too, as long as the dialog runs, so the
      // number of pumps is also the number of seconds waited.
      if (dialog.GetPimpl() && dialog.GetPimpl()->IsRunning()) loop.Advance(1000);
    });
    const tKvResult r = pm->LoadProfile(path, dialog, false);
    // A file with bad lines never opens the dialog, so its text can be asked for only if it is
    // there. Otherwise this last entry is the text at the end of the wait.
    if (dialog.GetPimpl()) shown.push_back(dialog.GetPimpl()->GetStatusText());
    return r;
  }
  CManualLoop loop;
  LoadingStatusDialog dialog;
  std::vector<std::string> shown;
};

// Names a main unit and one remote to wait for. The second remote is unattached and must not be
// waited for, and the flag 1 asks for the monitor to be switched on once the unit has come.
const std::vector<std::string> kWaitingProfile = {
    "file_ver=1.2",
    "profile_unit=AB12,3,Booth",
    "prof_unit_type=Varro",
    "gulmo_unit=0,RM01,5,Remote",
    "gulmo_unit=1,<unattached>,0,",
    "profile_type=mon_proc,1",
    "group_desc=21,2,32,0,0,0,0,2",
    "group_name=Speakers",
    "elem_desc=65,1,3",
    "elem_desc=66,1,3",
};

TEST_F(ProfileLoadTest, TheWaitListsTheMainUnitThenTheRemotesAndAttachesThemAsTheyCome) {
  SDevInfo* main = inv.Discover(L"AB12", L"Varro", 3);
  main->name = L"Booth";
  units.push_back(std::make_unique<FakeUnit>(L"AB12", L"Varro"));
  // The reference stays good when the next unit is added, because the vector holds pointers and
  // the units themselves do not move.
  FakeUnit& mainUnit = *units.back();
  units.push_back(std::make_unique<FakeUnit>(L"RM01", L"Gulmo"));
  FakeUnit& remoteUnit = *units.back();
  SDevInfo* remote = inv.Discover(L"RM01", L"Gulmo", 5);
  // The main unit connects in two steps. Knowing its identity is not enough, so the text is the
  // same before and after the first step, and only the ready report moves the wait on to the
  // remote.
  const tKvResult r = Load(kWaitingProfile, {
                                                [&] { inv.Connect(main, &mainUnit, US_IDENTITY); },
                                                [&] { inv.Report(main, US_READY); },
                                                [&] { inv.Connect(remote, &remoteUnit); },
                                            });
  EXPECT_EQ(r, S_OK);
  const std::string waitingForMain =
      "Loading profile... Connecting to devices: \n  Main device: AB12 (\"Booth\", 3)\n";
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown[0], waitingForMain);
  EXPECT_EQ(shown[1], waitingForMain);
  EXPECT_EQ(shown[2], "Loading profile... Connecting to devices: \n  GULMO: RM01\n");
  EXPECT_EQ(shown.back(), "");
  // Connecting is asked for again while the wait goes on, so the number of requests is not fixed
  // and only the first one is certain.
  EXPECT_GE(std::count(connects.begin(), connects.end(), L"AB12"), 1);
  EXPECT_GE(std::count(connects.begin(), connects.end(), L"RM01"), 1);
  EXPECT_EQ(pm->GetProfileUnitName(), L"AB12");
  EXPECT_TRUE(pm->IsMonitorActive(0)) << "the file's monitor flag applies once the unit is there";
  EXPECT_EQ(pm->GetGulmoConfig()->GetRemoteNames()[1], L"<unattached>");
  ASSERT_FALSE(modified.empty());
  // Reading groups and values changes the model many times, but a profile just loaded counts as
  // unmodified, so the last report must be false.
  EXPECT_FALSE(modified.back());
  EXPECT_FALSE(dialog.GetPimpl()->IsRunning());
}

TEST_F(ProfileLoadTest, ABadLineLoadsTheRestAndShowsNoDialog) {
  std::vector<std::string> lines = kWaitingProfile;
  // A name is good only right after its group line. Group 21 has already had its name and
  // elements, so this one has nowhere to go.
  lines.push_back("group_name=no group open");
  EXPECT_EQ(Load(lines), static_cast<tKvResult>(0x80000003u));
  EXPECT_EQ(dialog.GetPimpl(), nullptr);
  EXPECT_NE(GroupOfType(*pm, GT_OUTPUT_SET), nullptr);
  // The wait for devices does not begin after bad lines, so no device is asked for, although the
  // groups are loaded.
  EXPECT_TRUE(connects.empty());
}

TEST_F(ProfileLoadTest, AFileThatCannotBeOpenedLeavesTheProfileAsItWas) {
  BuildStudio(*pm);
  const std::size_t groups = Groups(*pm).size();
  errno = 0;
  EXPECT_EQ(pm->LoadProfile(Path("absent.kvprof"), dialog, false), E_FAIL);
  EXPECT_EQ(errno, ENOENT);
  // The file has to be opened before the old profile is given up. In the other order a wrong path
  // would cost the user the open groups and the unit.
  EXPECT_EQ(Groups(*pm).size(), groups);
  EXPECT_EQ(pm->GetProfileUnitName(), L"AB12");
}

TEST_F(ProfileLoadTest, CancelEndsTheWaitAndKeepsTheProfile) {
  const tKvResult r = Load(kWaitingProfile, {[] {}, [&] { dialog.GetPimpl()->OnCancel(); }});
  EXPECT_EQ(r, E_ABORT) << "the caller cannot tell a wait given up from one that ended";
  EXPECT_NE(GroupOfType(*pm, GT_OUTPUT_SET), nullptr);
  EXPECT_FALSE(modified.back());
  // The file asks for an active monitor, but the unit never came, and a cancelled wait must not
  // switch the monitor on without it.
  EXPECT_FALSE(pm->IsMonitorActive(0));
}

TEST_F(ProfileLoadTest, ALongWaitRediscoversEveryTenSeconds) {
  // Eleven seconds of the main unit missing: one rediscovery.
  std::vector<std::function<void()>> script(11, [] {});
  script.push_back([&] { dialog.GetPimpl()->OnCancel(); });
  Load(kWaitingProfile, script);
  // A pump is worth one second, so the tenth brings the rediscovery. The wait is cancelled before
  // a second one would be due at twenty.
  EXPECT_EQ(rediscovers, 1);
}

TEST_F(ProfileLoadTest, WithoutNamedRemotesTheFirstPollEndsTheWait) {
  Unit(L"AB12", L"Varro");
  EXPECT_EQ(Load({"file_ver=1.2", "profile_unit=AB12,3,Booth", "prof_unit_type=Varro",
                  "gulmo_unit=4,<unattached>,0,", "profile_type=mon_proc,0"}),
            S_OK);
  // The one entry is the text Load records after the return. The loop was not pumped while the
  // dialog was up, as the unit is ready and slot 4 names no remote.
  EXPECT_EQ(shown, std::vector<std::string>{""});
  EXPECT_EQ(pm->GetProfileUnitName(), L"AB12");
  EXPECT_FALSE(pm->IsMonitorActive(0));
}

// --- import --------------------------------------------------------------------------------------

TEST_F(ProfileFileTest, ImportReadsSetsMatricesFormatsAndElementValuesWithoutTouchingTheProfile) {
  BuildStudio(*pm);
  const std::string path = Path("studio.kvprof");
  ASSERT_TRUE(pm->SaveProfile(path));
  auto other = Make();
  // A new manager already has its talkback group, so the count is compared with what was there and
  // not with 0.
  const std::size_t groupsBefore = Groups(*other).size();
  ASSERT_EQ(other->ReadProfileForImport(path.c_str()), S_OK);
  EXPECT_EQ(Groups(*other).size(), groupsBefore);

  ASSERT_EQ(other->GetImportFormats().size(), 1u);
  const SGroupFormat& f = other->GetImportFormats()[0].format;
  // Imported formats and groups keep the ids of the file. They are given ids of the model only
  // when they are taken over, so references between them are still in the file's numbers.
  EXPECT_EQ(f.id, format);
  EXPECT_EQ(f.name, L"LCR, wide");
  ASSERT_EQ(f.channelCount, 3);
  EXPECT_EQ((std::array<int, 3>{f.layout[0].code, f.layout[1].code, f.layout[2].code}),
            (std::array<int, 3>{0x100, 0x300, 0x200}));
  std::vector<std::pair<int, u32>> groups;
  for (const auto& g : other->GetImportGroups()) groups.emplace_back(g->id, g->type);
  // The talkback input, Sources and Outputs are in the file but not in the list: sets and matrices
  // can be imported, and monitor groups cannot.
  EXPECT_EQ(groups, (std::vector<std::pair<int, u32>>{
                        {input, GT_INPUT_SET}, {output, GT_OUTPUT_SET}, {matrix, GT_MATRIX}}));
  EXPECT_EQ(other->GetImportGroups()[1]->inFormat, format);
  EXPECT_EQ(other->GetImportGroups()[1]->elements[2].ref, 67u);
  bool elementLevel = false, band = false;
  for (const SImportParam& p : other->GetImportParams()) {
    // Ids below 0x3021000 are rows of monitors and the talkback, which belong to no imported
    // group.
    EXPECT_GE(p.paramId, 0x3021000u);
    if (p.paramId == kElementLevel && p.key == ElementKey(input, 1)) elementLevel = p.value == -3.25f;
    if (p.paramId == kEqFrequency && p.key == BandKey(output, 2, 0)) band = p.value == 1234.5f;
  }
  EXPECT_TRUE(elementLevel);
  EXPECT_TRUE(band);

  // A second read starts the lists afresh.
  ASSERT_EQ(other->ReadProfileForImport(path.c_str()), S_OK);
  EXPECT_EQ(other->GetImportGroups().size(), 3u);
  // A null path gives the result for bad content, while a path that leads to no file gives E_FAIL.
  EXPECT_EQ(other->ReadProfileForImport(nullptr), static_cast<tKvResult>(0x80000003u));
  EXPECT_EQ(other->ReadProfileForImport(Path("absent").c_str()), E_FAIL);
}

// A bad file leaves the lists of the file read before, which the import dialog still shows; a good
// one read after it replaces them.
TEST_F(ProfileFileTest, AnImportOfAnOldVersionIsBadAndKeepsTheListsOfTheFileBefore) {
  const std::string before = Path("before.kvprof");
  WriteText(before, "file_ver=1.2\ngroup_desc=31,1,32,0,0,0,0,0\ngroup_name=Before\n");
  ASSERT_EQ(pm->ReadProfileForImport(before.c_str()), S_OK);
  const std::string path = Path("old.kvprof");
  WriteText(path,
            "file_ver=1.0\nprofile_unit=AB12,3,Booth\ngroup_desc=21,2,32,0,0,0,0,2\ngroup_name=Speakers\n"
            "elem_desc=65,1,3\nelem_desc=66,1,3\ngroup_desc=22,0,32,0,0,0,0,1\ngroup_name=Other\n"
            "elem_desc=1,1,3\nmon_cntl_param=50470912,1376257,1.000000\n");
  // Loading accepts version 1.0 and importing does not. The groups before the failure look fine,
  // so the reader must not publish its lists until the whole file has passed.
  EXPECT_EQ(pm->ReadProfileForImport(path.c_str()), static_cast<tKvResult>(0x80000003u));
  ASSERT_EQ(pm->GetImportGroups().size(), 1u);
  EXPECT_EQ(pm->GetImportGroups()[0]->name, L"Before");
  // The old file has an EQ value for group 21. An empty list shows that no part of the refused
  // file was mixed into the one read before.
  EXPECT_TRUE(pm->GetImportParams().empty());
  WriteText(path, "file_ver=1.1\ngroup_desc=21,2,32,0,0,0,0,0\ngroup_name=Speakers\n");
  EXPECT_EQ(pm->ReadProfileForImport(path.c_str()), S_OK);
  ASSERT_EQ(pm->GetImportGroups().size(), 1u);
  EXPECT_EQ(pm->GetImportGroups()[0]->name, L"Speakers");
  // Nothing read stays reachable through the reader: a later line cannot reach a group.
  EXPECT_FALSE(pm->ParseImportLine("elem_desc=2,1,3"));
  EXPECT_FALSE(pm->ParseImportLine("elem_par=1,2,3,4.0,5,6"));
}

// Files that are not whole profiles: cut short after a line or inside one (a number "-12.500000"
// cut to "-1" would load as -1), empty, binary, a setting file under a profile's name, a folder.
// Loading keeps the open profile and says the file is damaged (a folder: it cannot be read); the
// import reader takes nothing of them.
TEST_F(ProfileFileTest, ADamagedForeignOrUnreadableFileKeepsTheOpenProfile) {
  BuildStudio(*pm);
  const std::string whole = Saved(*pm);
  struct SCase {
    std::string name;
    std::string text;
    bool folder = false;
    bool importWhole = false;  // whole to the import reader, which takes no unit (and finds nothing)
  };
  std::vector<SCase> cases;
  // Cut after a line before the profile unit, inside the custom format, or from the group count
  // to the last element of the last group (a run of lines of one key: its ends and every fifth
  // line); and in the middle of the first line of each run of one key up to there.
  const std::size_t groupsEnd = whole.find('\n', whole.rfind("elem_desc=")) + 1;
  const std::size_t unitLine = whole.find("profile_unit=");
  const std::size_t lastRole = whole.rfind("format_role=");
  const std::size_t countLine = whole.find("num_groups=");
  // The conditions below take the formats to lie before the group count. Should the writer change
  // that order, the cases would cover the wrong ranges, so the test stops here.
  ASSERT_LT(lastRole, countLine);
  std::vector<std::pair<std::size_t, std::size_t>> lines;  // start, end (after the LF)
  for (std::size_t start = 0; start < groupsEnd; start = lines.back().second)
    lines.emplace_back(start, whole.find('\n', start) + 1);
  auto keyOf = [&](std::size_t i) {
    return whole.substr(lines[i].first, whole.find('=', lines[i].first) - lines[i].first);
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto [start, end] = lines[i];
    const std::string line = whole.substr(start, end - start - 1);
    // A run is a stretch of neighbouring lines with the same key. Testing its ends and every fifth
    // line keeps the number of loads small without leaving out a kind of line.
    const bool runStart = i == 0 || keyOf(i) != keyOf(i - 1);
    const bool runEnd = i + 1 == lines.size() || keyOf(i) != keyOf(i + 1);
    // These are the places where a cut between two lines can be noticed: the unit is missing, a
    // format lacks roles, or there are fewer groups or elements than were announced.
    const bool cutShows = start < unitLine ||
                          (keyOf(i).find("format") != std::string::npos && start < lastRole) ||
                          (start >= countLine && end < groupsEnd);
    if (cutShows && (runStart || runEnd || i % 5 == 0))
      cases.push_back({"after " + line, whole.substr(0, end), false, start < unitLine});
    // Keeps the first half of the line: one of 20 bytes is cut after its tenth. It has no line end
    // then, and unlike a cut between lines it must be noticed wherever it falls.
    if (runStart) cases.push_back({"inside " + line, whole.substr(0, start + (end - start) / 2)});
  }
  const std::size_t number = whole.find("-12.500000");
  ASSERT_NE(number, std::string::npos);
  // Two characters of the number are left, "-1". It is a valid number, so only the file's abrupt
  // end can give it away.
  cases.push_back({"number cut", whole.substr(0, number + 2)});
  // Takes the CR LF and the last character of the last line, the smallest loss that is not just a
  // missing line end.
  cases.push_back({"last line cut", whole.substr(0, whole.size() - 3)});
  cases.push_back({"empty", ""});
  static const char binary[] = "\x00\x01\x02\xff\xfe\n\x7f=\x80\n";
  // The bytes contain NULs, so the length is given. A string built from the pointer alone would
  // end at the first one and be empty. The last byte of the array is the literal's own terminator.
  cases.push_back({"binary", std::string(binary, sizeof binary - 1)});
  // The start of a setting file: its header record with the program name in UTF-16.
  static const char setting[] = "\x01\x2a\0\0\0K\0o\0r\0v\0a\0n\0\0\0\x04\0\0\0\0\0\0\0\n\xff\x04\0\0\0";
  cases.push_back({"setting file", std::string(setting, sizeof setting - 1)});
  cases.push_back({"folder", "", true});

  const std::size_t groups = Groups(*pm).size();
  auto other = Make();
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("damaged.kvprof");
    std::error_code ec;
    // The cases share one path, and the last makes a folder there, so whatever stands at the path
    // is removed first.
    std::filesystem::remove_all(path, ec);
    if (c.folder)
      ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    else
      WriteText(path, c.text);
    LoadingStatusDialog dialog;
    errno = 0;
    const tKvResult r = pm->LoadProfile(path, dialog, false);
    if (c.folder) {
      EXPECT_EQ(r, E_FAIL);
      // Opening a folder for reading can succeed, with the failure coming only at the first read.
      // The error has to reach the caller all the same and not pass for an empty, damaged file.
      EXPECT_EQ(errno, EISDIR);
    } else {
      EXPECT_EQ(r, CProfileManager::kDamagedFile);
    }
    EXPECT_EQ(dialog.GetPimpl(), nullptr);
    EXPECT_EQ(Groups(*pm).size(), groups);
    EXPECT_EQ(pm->GetProfileUnitName(), L"AB12");
    // The value is checked as well as the groups, since a load that set values before it refused
    // the file would leave the groups as they were.
    EXPECT_EQ(Value(*pm, kSpeakerLevel, 0), -12.5f);

    EXPECT_EQ(other->ReadProfileForImport(path.c_str()), c.folder ? E_FAIL
                                                         : c.importWhole
                                                             ? S_OK
                                                             : static_cast<tKvResult>(0x80000003u));
    // The same reader goes through all cases, so a list left over from one damaged file would also
    // show in the next.
    EXPECT_TRUE(other->GetImportGroups().empty());
    EXPECT_TRUE(other->GetImportFormats().empty());
    EXPECT_TRUE(other->GetImportParams().empty());
    EXPECT_FALSE(other->ParseImportLine("elem_desc=2,1,3"));
  }
  // The whole file still loads.
  LoadingStatusDialog dialog;
  const std::string path = Path("whole.kvprof");
  WriteText(path, whole);
  EXPECT_EQ(pm->LoadProfile(path, dialog, true), S_OK);
  // The reader has refused dozens of files by now and must still take a good one, so no state of a
  // refusal stays behind.
  EXPECT_EQ(other->ReadProfileForImport(path.c_str()), S_OK);
}

// A stream that reads as a file's text followed by NUL bytes up to `size`, in lines: the file as a
// reader sees it when it grows while it is read (a file extended without being written reads as
// NULs). With `rewritten` set, a read from the start after a seek back to it finds that text: the
// file was written anew after it was first read.
struct SChangingFile {
  // The NULs come in lines of this length, so the file can grow past its size limit without
  // holding one endless line.
  static constexpr std::size_t kLine = 60000;
  std::string text;
  std::uint64_t size = 0;
  std::string rewritten;
  std::string now = {};  // what the file holds
  std::uint64_t pos = 0;

  static ssize_t Read(void* cookie, char* buffer, std::size_t wanted) {
    auto* f = static_cast<SChangingFile*>(cookie);
    // With size 0 the file ends with its text. A larger size makes it go on in NULs, which are
    // produced on demand, so a file beyond the largest size needs no memory or disk.
    const std::uint64_t size = std::max<std::uint64_t>(f->size, f->now.size());
    std::size_t n = 0;
    while (n < wanted && f->pos < size) {
      // The text is delivered first. The loop then goes round again, so one read can cover the end
      // of the text and the beginning of the NULs.
      if (f->pos < f->now.size()) {
        const std::size_t k = std::min<std::uint64_t>(wanted - n, f->now.size() - f->pos);
        std::memcpy(buffer + n, f->now.data() + f->pos, k);
        n += k;
        f->pos += k;
        continue;
      }
      const std::uint64_t inLine = (f->pos - f->now.size()) % (kLine + 1);
      // A piece ends at the latest with its line's LF. At position 59990 of a line with 100 bytes
      // wanted, 60001 - 59990 = 11 bytes are taken: ten NULs and the LF set below.
      const std::size_t k = std::min<std::uint64_t>({wanted - n, size - f->pos, kLine + 1 - inLine});
      std::memset(buffer + n, 0, k);
      if (inLine + k == kLine + 1) buffer[n + k - 1] = '\n';
      n += k;
      f->pos += k;
    }
    return static_cast<ssize_t>(n);
  }
  static int Seek(void* cookie, off64_t* offset, int whence) {
    auto* f = static_cast<SChangingFile*>(cookie);
    // A move by 0 from the current place is how the C library asks for the position, so it is
    // answered without changing anything.
    if (whence == SEEK_CUR && *offset == 0) {
      *offset = static_cast<off64_t>(f->pos);
      return 0;
    }
    // Other moves are refused. Going back to the start is the one that matters here, since it is
    // what a second pass over the file would do.
    if (whence != SEEK_SET || *offset != 0) return -1;
    f->pos = 0;
    // From here on the stream holds the second text. A loader that checked the file in one pass
    // and loaded it in another would get the cut version and give a different result.
    if (!f->rewritten.empty()) f->now = f->rewritten;
    return 0;
  }
  static int Close(void*) { return 0; }

  // A new stream from the start of the file as it was first; the caller closes it.
  std::FILE* Open() {
    // Starts over with the first text, so the same object can serve the loader and then the import
    // reader.
    pos = 0;
    now = text;
    // Without a write function the stream can only be read. Closing it frees nothing of this
    // object, which the test owns and must keep alive as long as the stream is open.
    return ::fopencookie(this, "r", cookie_io_functions_t{&Read, nullptr, &Seek, &Close});
  }
};

// The edges of what the loader is given: files it reads (a last line without its line end, a
// byte-order mark, a first line of spaces, the writer's own file of a profile without a unit, whose
// two unit lines are bad lines) replace the open profile with all they hold; files that are cut,
// empty, binary or foreign, hold a line too long to keep anywhere, or grow past a profile's largest
// size while they are read are refused and the open profile stays. A file written anew after it was
// first read is loaded as it was read once. The import reader takes or refuses the same files.
TEST_F(ProfileFileTest, TheWholeFileCheckPassesWhatTheLoaderReadsAndRefusesWhatIsDamaged) {
  BuildStudio(*pm);
  const std::string whole = Saved(*pm);
  // The call reports failure for the empty name, yet the profile is without its unit afterwards,
  // which the text saved next confirms.
  ASSERT_EQ(pm->SetProfileUnit(L"", false, 0), E_FAIL) << "the studio without its unit";
  const std::string noUnit = Saved(*pm);
  ASSERT_NE(noUnit.find("\r\nprofile_unit=,0,\r\nprof_unit_type=\r\n"), std::string::npos);

  // The file ends in CR LF, so the search starts three from the end and finds the LF before the
  // last line. The check after it makes sure that this is the key line the cuts below are meant
  // for.
  const std::size_t lastLine = whole.rfind('\n', whole.size() - 3) + 1;
  ASSERT_EQ(whole.compare(lastLine, 18, "gulmo_switch_conf="), 0);
  const std::size_t number = whole.find("-12.500000");
  ASSERT_NE(number, std::string::npos);
  const std::size_t firstElement = whole.find("elem_desc=");
  const std::size_t unitLine = whole.find("profile_unit=");
  const std::size_t unitLineLength = whole.find('\n', unitLine) + 1 - unitLine;
  std::string unitFirst = whole;
  // The unit line is cut out and put at the front, since a byte-order mark that is not skipped
  // would spoil the first key, and here that loses the unit's name.
  unitFirst.erase(unitLine, unitLineLength);
  unitFirst.insert(0, "\xEF\xBB\xBF" + whole.substr(unitLine, unitLineLength));
  const std::string tooLong(CProfileManager::kMaxLineLength + 1, 'x');
  std::string longName = whole;
  // Put in before the CR of the first group name, so the line is complete in form and only its
  // length is wrong.
  longName.insert(whole.find('\r', whole.find("group_name=")), tooLong);

  const tKvResult damaged = CProfileManager::kDamagedFile, bad = CProfileManager::kBadLines;
  struct SCase {
    const char* name;
    std::string text;
    tKvResult loaded;            // what loading gives
    const std::string* read;     // the file whose profile is then open; null: the open one stays
    std::uint64_t grownTo = 0;   // not 0: the file grows to this size while it is read
    std::string rewritten = {};  // not empty: what the file holds once it was read to its end
  };
  // A missing line end alone is no damage, but less than a whole last line is. Cutting after
  // "-12.5" leaves the right value, yet the file is refused, because everything behind it is gone.
  // The file without a unit loads in full and reports its bad lines.
  const SCase cases[] = {
      {"last line without line end", whole.substr(0, whole.size() - 2), S_OK, &whole},
      {"last line without LF", whole.substr(0, whole.size() - 1), S_OK, &whole},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + whole, S_OK, &whole},
      {"unit line first, behind a byte-order mark", unitFirst, S_OK, &whole},
      {"first line of spaces", "   \t \r\n" + whole, S_OK, &whole},
      {"profile without a unit", noUnit, bad, &noUnit},
      {"cut inside the groups", whole.substr(0, firstElement), damaged, nullptr},
      {"last line cut before its last field", whole.substr(0, whole.rfind(',') + 1), damaged, nullptr},
      {"last line cut inside its key", whole.substr(0, lastLine + 8), damaged, nullptr},
      {"last number cut", whole.substr(0, number + 5), damaged, nullptr},
      {"empty", "", damaged, nullptr},
      {"only a byte-order mark and spaces", "\xEF\xBB\xBF  \r\n", damaged, nullptr},
      {"binary", std::string("\x00\x01\x02\xff\xfe\n\x7f=\x80\n", 10), damaged, nullptr},
      {"foreign text", "[Settings]\nWindowMax=1\n", damaged, nullptr},
      {"last line without line end longer than a line can be", whole + tooLong, damaged, nullptr},
      {"a group name longer than a line can be", longName, damaged, nullptr},
      {"last line longer than a line can be, with its line end", whole + tooLong + "\r\n", damaged, nullptr},
      {"grows past a profile's largest size while read", whole, E_FAIL, nullptr,
       CProfileManager::kMaxFileBytes + 1},
      {"written anew, cut inside the groups, after it was read", whole, S_OK, &whole, 0,
       whole.substr(0, firstElement)},
  };
  const std::string path = Path("edge.kvprof");
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(path, c.text);
    auto m = Make();
    // A new manager is compared with itself before and after, so a refused file is noticed if it
    // leaves anything behind, whatever the manager holds at the start.
    const std::vector<std::string> before = Normalised(Saved(*m));
    LoadingStatusDialog dialog;
    SChangingFile changing{c.text, c.grownTo, c.rewritten};
    // A file on disk cannot change at a chosen moment of the read, so the two cases that need this
    // go through the stream. The others use the path and so cover the opening as well.
    const bool streamed = c.grownTo || !c.rewritten.empty();
    if (streamed) {
      std::FILE* stream = changing.Open();
      ASSERT_NE(stream, nullptr);
      errno = 0;
      EXPECT_EQ(m->LoadProfileFrom(stream, dialog, true), c.loaded);
      // The size has to be watched while reading. The file had its normal length at the start, so
      // a check before the first read would have let it pass.
      if (c.grownTo) EXPECT_EQ(errno, EFBIG);
      std::fclose(stream);
    } else {
      EXPECT_EQ(m->LoadProfile(path, dialog, true), c.loaded);
    }
    if (c.read) {
      EXPECT_EQ(WithoutUnit(Normalised(Saved(*m))), WithoutUnit(Normalised(*c.read)));
      // The comparison above leaves out the lines of the unit, so its name is checked here. In the
      // file without a unit it is empty.
      EXPECT_EQ(m->GetFileUnitName(), c.read == &whole ? L"AB12" : L"");
    } else {
      EXPECT_EQ(Normalised(Saved(*m)), before);
    }
    if (streamed) {
      std::FILE* stream = changing.Open();
      ASSERT_NE(stream, nullptr);
      // The rewritten case gives S_OK here too, which shows that the import reader also goes
      // through the file only once.
      EXPECT_EQ(m->ReadProfileForImportFrom(stream), c.grownTo ? E_FAIL : S_OK);
      std::fclose(stream);
    } else {
      // The file without a unit gives S_OK here although loading reports bad lines: the import
      // reader takes no unit, so those two lines do not count for it.
      EXPECT_EQ(m->ReadProfileForImport(path.c_str()), c.read ? S_OK : bad);
    }
    EXPECT_EQ(m->GetImportGroups().size(), c.read ? 3u : 0u) << "the sets and the fold-down matrix";
  }
}

}  // namespace
