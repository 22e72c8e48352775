// The import from another profile file, end to end on real profile models: a profile is saved by
// the profile writer, read through the dialog, and its ticked sets, fold-downs and custom formats
// are copied into another profile with their element and EQ values; the pages follow.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "IKvParams.h"
#include "PageFakes.h"
#include "platform/loop/ManualLoop.h"
#include "tests/support/HostileFiles.h"

namespace editor_test {
namespace {

// Copies groups, formats and parameter values from a saved profile into another through the import
// dialog. The fixture fills and saves a source profile; a test opens that file, ticks rows by name
// and calls DoDataExchange(true), which does the import. New groups and formats get ids of their
// own in the target, so the tests find them by type and order or through the dialog's maps from
// file id to new id. Values are then compared under keys made from the new ids.
constexpr u32 kActive = 0x3021000, kLevel = 0x3021010, kEqActive = 0x3022000, kEqFrequency = 0x3022010;

// Packs group, EQ band and element into one key. Group 21, element 1, band 2 gives 0x150000 |
// 0x800 | 1 = 0x150801. The element must stay below 1024 and the band below 64, or the fields run
// into each other. Parameters without a band use 0.
u32 Key(int group, unsigned element, unsigned band = 0) {
  return static_cast<u32>(group) << 16 | band << 10 | element;
}

// Reports a parameter that does not exist as false and records no failure, so the caller decides
// what its absence means.
bool Find(CProfileManager& p, u32 id, u32 key, float* value) {
  IKvParams* params = p.GetMonitorParams(0);
  u32 row = 0;
  if (params->FindParam(id, key, &row) != KV_OK) return false;
  return params->GetValue(row, value, nullptr) == KV_OK;
}

void Set(CProfileManager& p, u32 id, u32 key, float value) {
  IKvParams* params = p.GetMonitorParams(0);
  u32 row = 0;
  // In a helper this assertion leaves only the helper: the write to a wrong row is skipped, but
  // the calling test goes on.
  ASSERT_EQ(params->FindParam(id, key, &row), KV_OK) << std::hex << id << " " << key;
  params->SetValue(row, value, nullptr, 0, false, 0, 0, false, false);
}

// The pointers lead into the model's own list and are meant to be used before it changes. The
// list's order is kept, so groups added last come last.
std::vector<const SGroup*> GroupsOfType(CProfileManager& p, u32 type) {
  std::vector<const SGroup*> out;
  int count = 0;
  SGroup* groups = p.GetGroupList(&count);
  for (int i = 0; i < count; ++i)
    if (groups[i].type == type) out.push_back(&groups[i]);
  return out;
}

std::vector<const SGroupFormat*> CustomFormats(CProfileManager& p) {
  std::vector<const SGroupFormat*> out;
  int count = 0;
  SGroupFormat* formats = p.GetFormatList(&count);
  // The presets are in the same list; only ids above 0x10000 are custom formats.
  for (int i = 0; i < count; ++i)
    if (formats[i].id > 0x10000) out.push_back(&formats[i]);
  return out;
}

class ImportProfile : public ::testing::Test {
 protected:
  ImportProfile() : source(MakeProfile(inventory)), target(MakeProfile(inventory)) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kvimport-XXXXXX";
    dir = mkdtemp(pattern);
  }
  ~ImportProfile() override {
    // There is no dialog if a test opened no file or has already closed and reset it.
    if (dialog) dialog->OnDestroy();
    std::system(("rm -rf '" + dir + "'").c_str());
  }

  // The studio to import from: a custom format shared by two output sets (one with an EQ band), an
  // input set with an element level, and a 5.1 to stereo fold-down with an edited cross point.
  void BuildSource() {
    const int lcr[3] = {0x100, 0x300, 0x200};
    wide = source->AddFormat(3, L"LCR wide", lcr);
    const int quad[4] = {0x100, 0x200, 0x800, 0x900};
    // No group uses this format, so it can reach the target only by being ticked itself.
    spare = source->AddFormat(4, L"Quad", quad);
    daw = source->AddGroup(L"DAW", GT_INPUT_SET, 0x20, 0, 0, 0, false);
    mains = source->AddGroup(L"Mains", GT_OUTPUT_SET, wide, 0, 0, 0, false);
    alt = source->AddGroup(L"Alt", GT_OUTPUT_SET, wide, 0, 0, 0, false);
    down = source->AddGroup(L"Down", GT_MATRIX, 0x50, 0x20, 0, -1, false);
    // The defaults come first, so that the edited cross point below is written on top of them.
    ASSERT_TRUE(source->ResetFoldDown(down));
    Set(*source, kLevel, Key(daw, 1), -3.25f);
    // With two outputs, element 2 is row 1, column 0: C to L.
    Set(*source, kLevel, Key(down, 2), -4.5f);
    Set(*source, kActive, Key(down, 2), 1.0f);
    // The result is the number of the new band, 2, which the key below needs. The target does not
    // have this band until the import adds it.
    ASSERT_EQ(source->AddEqBand(static_cast<unsigned>(mains), 1, -1), 2);
    Set(*source, kEqFrequency, Key(mains, 1, 2), 1234.5f);
    path = dir + "/studio.kvprof";
    ASSERT_TRUE(source->SaveProfile(path));
  }

  void Open(const std::string& file) {
    // The dialog is made at the first call and kept, so a second Open shows what a new file does
    // to the lists already filled.
    if (!dialog) {
      dialog = std::make_unique<CImpProfDlg>(target.get(), &ui, [] { return std::string("/studio/work"); });
      dialog->OnInitDialog(&window);
    }
    // The fake's file dialog returns this path; an empty one acts as Cancel.
    window.chosen = file;
    dialog->OnOpenFile();
  }
  // Ticks the group rows of these names and the format rows of those.
  void Tick(const std::vector<std::string>& groups, const std::vector<std::string>& formats = {}) {
    // A name that matches no row ticks nothing and reports nothing, so a misspelt one shows up
    // only in later expectations.
    for (int r = 0; r < window.groups.GetItemCount(); ++r)
      for (const std::string& g : groups)
        if (window.groups.GetItemText(r, 0) == g) window.groups.UserCheck(r, true);
    for (int r = 0; r < window.formats.GetItemCount(); ++r)
      for (const std::string& f : formats)
        if (window.formats.GetItemText(r, 0) == f) window.formats.UserCheck(r, true);
  }

  CManualLoop loop;
  profiletest::FakeInventory inventory;
  std::unique_ptr<CProfileManager> source, target;
  std::string dir, path;
  int wide = 0, spare = 0, daw = 0, mains = 0, alt = 0, down = 0;
  FakeImportWindow window;
  dialog_test::FakeDialogUi ui;
  std::unique_ptr<CImpProfDlg> dialog;
};

TEST_F(ImportProfile, TheListsShowTheFilesGroupsByKindAndItsCustomFormats) {
  BuildSource();
  // The file lists the sets in creation order; the dialog puts the fold-down last whatever the order.
  Open(path);
  // The folder passed to the file dialog comes from the function given to the dialog's
  // constructor.
  EXPECT_EQ(window.asked, std::vector<std::string>{"/studio/work"});
  EXPECT_EQ(window.groups.Column(0), (std::vector<std::string>{"DAW", "Mains", "Alt", "Down"}));
  EXPECT_EQ(window.groups.Column(1),
            (std::vector<std::string>{"Source set", "Output set", "Output set", "Fold down"}));
  EXPECT_EQ(window.groups.Column(2), (std::vector<std::string>{"Stereo", "LCR wide", "LCR wide", "5.1"}));
  // Only a fold-down has an output format; sets show a dash.
  EXPECT_EQ(window.groups.Column(3), (std::vector<std::string>{"-", "-", "-", "Stereo"}));
  EXPECT_EQ(window.formats.Column(0), (std::vector<std::string>{"LCR wide", "Quad"}));
  EXPECT_TRUE(window.groups.checkBoxes);
  ASSERT_EQ(window.groups.columns.size(), 4u);
  EXPECT_EQ(window.groups.columns[2].title, "Group (in) format");
  EXPECT_EQ(window.groups.columns[0].width, 140);
  EXPECT_EQ(window.groups.columns[1].width, 140);
  EXPECT_EQ(window.groups.columns[2].width, 110);
  EXPECT_EQ(window.groups.columns[3].width, -2) << "the last column fits its header";
  EXPECT_TRUE(ui.boxes.empty());
  // One wait for one file read, and a depth of 0 shows that it was ended again.
  EXPECT_EQ(ui.waits, 1);
  EXPECT_EQ(ui.waitDepth, 0);
}

TEST_F(ImportProfile, SetsAFoldDownASharedFormatAndTheirValuesArriveUnderNewIds) {
  BuildSource();
  // The target has groups already, so the new ids differ from the file's.
  target->AddGroup(L"Here", GT_INPUT_SET, 0x10, 0, 0, 0, false);
  target->AddGroup(L"There", GT_INPUT_SET, 0x10, 0, 0, 0, false);
  // The pages of the target's sheet.
  CMonCtrlFoldDown foldDown(target.get(), target.get());
  FakeFoldDownWindow foldWindow;
  dialog_test::FakeDialogUi pageUi;
  foldDown.OnInitDialog(&foldWindow, &pageUi);
  target->RegisterGrpCallback(&foldDown);
  RecordingSheet sheet;
  CMonCtrlGroupFormats formats(&sheet, target.get(), target.get());
  FakeFormatsWindow formatsWindow;
  formats.OnInitDialog(&formatsWindow, &pageUi);

  Open(path);
  Tick({"DAW", "Mains", "Alt", "Down"});
  ASSERT_TRUE(dialog->DoDataExchange(true));
  EXPECT_TRUE(ui.boxes.empty());

  const auto custom = CustomFormats(*target);
  // Mains and Alt both use it, so the second group has to find the format that the first one
  // brought along.
  ASSERT_EQ(custom.size(), 1u) << "the shared format is added once";
  EXPECT_EQ(custom[0]->name, L"LCR wide");
  const auto outputs = GroupsOfType(*target, GT_OUTPUT_SET);
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0]->inFormat, custom[0]->id);
  EXPECT_EQ(outputs[1]->inFormat, custom[0]->id);
  const auto inputs = GroupsOfType(*target, GT_INPUT_SET);
  ASSERT_EQ(inputs.size(), 3u);
  // Two input sets existed before, so the imported one is the third. The output sets keep the
  // file's order, Mains before Alt.
  const int newDaw = inputs[2]->id, newMains = outputs[0]->id;
  // With equal ids, a value written under the file's id instead of the new one would go unnoticed.
  EXPECT_NE(newDaw, daw);
  float v = 0;
  ASSERT_TRUE(Find(*target, kLevel, Key(newDaw, 1), &v));
  EXPECT_FLOAT_EQ(v, -3.25f);
  ASSERT_TRUE(Find(*target, kEqFrequency, Key(newMains, 1, 2), &v)) << "the band was made first";
  EXPECT_FLOAT_EQ(v, 1234.5f);
  EXPECT_TRUE(Find(*target, kEqActive, Key(newMains, 1, 2), &v));
  EXPECT_EQ(dialog->GroupMap().size(), 4u);
  // The pairs are file id and new id, in the order of import: DAW is entry 0 and Mains entry 1.
  EXPECT_EQ(dialog->GroupMap()[1], std::make_pair(mains, newMains));

  // The fold-down with its levels and on/off states, cell for cell as in the source.
  const auto matrices = GroupsOfType(*target, GT_MATRIX);
  ASSERT_EQ(matrices.size(), 1u);
  const SGroup& m = *matrices[0];
  EXPECT_EQ(m.inFormat, 0x50);
  EXPECT_EQ(m.outFormat, 0x20);
  // 6 inputs x 2 outputs = 12 cross points. They are compared exactly, although the values have
  // passed through the saved file.
  for (unsigned e = 0; e < 12; ++e) {
    float a = 0, b = 0;
    ASSERT_TRUE(Find(*source, kActive, Key(down, e), &a));
    ASSERT_TRUE(Find(*target, kActive, Key(m.id, e), &b));
    EXPECT_EQ(a, b) << e;
    ASSERT_TRUE(Find(*source, kLevel, Key(down, e), &a));
    ASSERT_TRUE(Find(*target, kLevel, Key(m.id, e), &b));
    EXPECT_EQ(a, b) << e;
  }

  // The pages follow: the new matrix is listed; the sheet then refills the formats tree and
  // refreshes the matrix, as it does when the dialog ends with OK.
  EXPECT_EQ(foldWindow.list.Column(0), std::vector<std::string>{"Down"});
  foldWindow.list.Select(0);
  formats.FillTree();
  formats.ShowFormat(true);
  foldDown.RefreshMatrix();
  EXPECT_EQ(formatsWindow.tree.ChildTexts(formats.CustomRoot()), std::vector<std::string>{"LCR wide"});
  EXPECT_EQ(foldWindow.grid.GetItemText(2, 1), "-4.50") << "C to L, the source's edit";
  EXPECT_EQ(foldWindow.input.Texts().back(), "LCR wide");
  // Both fake windows are destroyed before their pages, so the pages are closed by hand first.
  formats.OnDestroyWindow();
  foldDown.OnDestroyWindow();
}

TEST_F(ImportProfile, AnIdenticalFormatIsReusedAndOneWithOtherCodesIsAdded) {
  BuildSource();
  const int lcr[3] = {0x100, 0x300, 0x200};
  // Same name and same codes as in the file, so the import has to use this format and not add a
  // second one.
  const int same = target->AddFormat(3, L"LCR wide", lcr);
  const int quadOther[4] = {0x100, 0x200, 0xA00, 0xB00};
  // Same name as the file's spare format but two other codes, so the name alone must not count as
  // a match.
  target->AddFormat(4, L"Quad", quadOther);
  Open(path);
  Tick({"Mains"}, {"LCR wide", "Quad"});
  dialog->DoDataExchange(true);
  const auto custom = CustomFormats(*target);
  // The target's own two formats plus the imported "Quad"; "LCR wide" was ticked and is used by
  // Mains, yet adds nothing.
  ASSERT_EQ(custom.size(), 3u);
  EXPECT_EQ(custom[2]->name, L"Quad");
  // 0x800 marks the imported "Quad"; the target's own has 0xA00 in this place.
  EXPECT_EQ(custom[2]->layout[2].code, 0x800);
  EXPECT_EQ(GroupsOfType(*target, GT_OUTPUT_SET)[0]->inFormat, same);
  // "Quad" was added too but has no entry: no ticked group uses it, so no id had to be translated
  // for it.
  EXPECT_EQ(dialog->FormatMap(), (std::vector<std::pair<int, int>>{{wide, same}}));
}

TEST_F(ImportProfile, ATickedFormatAloneIsAddedAndWithItsGroupOnlyOnce) {
  BuildSource();
  Open(path);
  Tick({}, {"Quad"});
  dialog->DoDataExchange(true);
  ASSERT_EQ(CustomFormats(*target).size(), 1u);
  EXPECT_EQ(CustomFormats(*target)[0]->name, L"Quad");
  EXPECT_TRUE(GroupsOfType(*target, GT_OUTPUT_SET).empty());

  // A fresh profile and dialog, so that formats imported above cannot hide a second copy.
  auto other = MakeProfile(inventory);
  CImpProfDlg second(other.get(), &ui);
  FakeImportWindow w;
  second.OnInitDialog(&w);
  w.chosen = path;
  second.OnOpenFile();
  for (int r = 0; r < w.groups.GetItemCount(); ++r)
    if (w.groups.GetItemText(r, 0) == "Alt") w.groups.UserCheck(r, true);
  w.formats.UserCheck(0, true);  // "LCR wide", which Alt uses
  second.DoDataExchange(true);
  // The format is asked for twice, by its own tick and by Alt, and is added once.
  EXPECT_EQ(CustomFormats(*other).size(), 1u);
  // The window w is destroyed before the dialog, so the dialog is closed while w exists.
  second.OnDestroy();
}

TEST_F(ImportProfile, CancelAndAWrongExtensionChangeNothing) {
  BuildSource();
  int groupsBefore = 0, formatsBefore = 0;
  target->GetGroupList(&groupsBefore);
  target->GetFormatList(&formatsBefore);
  Open(dir + "/studio.txt");
  EXPECT_EQ(window.groups.GetItemCount(), 0);
  // No such file exists, yet there is no error box: the extension is checked before any attempt to
  // open the file.
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.waits, 0) << "the file was not read";
  Open("");  // Cancel in the file dialog
  EXPECT_EQ(ui.waits, 0);
  Open(path);
  Tick({"DAW", "Mains", "Down"}, {"Quad"});
  dialog->OnDestroy();  // Cancel: the dialog ends without the import
  // The reset keeps the fixture's destructor from closing the dialog a second time.
  dialog.reset();
  int groupsAfter = 0, formatsAfter = 0;
  target->GetGroupList(&groupsAfter);
  target->GetFormatList(&formatsAfter);
  EXPECT_EQ(groupsAfter, groupsBefore);
  EXPECT_EQ(formatsAfter, formatsBefore);
  EXPECT_EQ(window.groups.GetItemCount(), 0) << "the lists are emptied with the window";
}

TEST_F(ImportProfile, ReadErrorsAreShownWithTheirCodes) {
  BuildSource();
  Open(path);
  ASSERT_EQ(window.groups.GetItemCount(), 4);
  // The extension in capitals is accepted, so this gets as far as opening the file and fails
  // there.
  Open(dir + "/absent.KVPROF");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, L"File open failed.\nNo such file or directory.\nError code: 0x80004005");
  EXPECT_EQ(ui.boxes[0].icon, EPromptIcon::Error);
  EXPECT_EQ(window.groups.GetItemCount(), 4) << "a file that cannot be opened leaves the lists";

  const std::string old = dir + "/old.kvprof";
  std::ofstream(old) << "file_ver=1.0\r\ngroup_desc=21,2,32,0,0,0,0,0\r\ngroup_name=Old\r\n";
  Open(old);
  ASSERT_EQ(ui.boxes.size(), 2u);
  // The file opens but cannot be parsed, so both the reason and the code differ from those of a
  // file that is not there.
  EXPECT_EQ(ui.boxes[1].text, L"File open failed.\nError parsing file.\nError code: 0x80000003");
  // The lists stay as they were, and OK imports what they show.
  EXPECT_EQ(window.groups.Column(0), (std::vector<std::string>{"DAW", "Mains", "Alt", "Down"}));
  EXPECT_EQ(window.formats.Column(0), (std::vector<std::string>{"LCR wide", "Quad"}));
  Tick({"Mains"});
  ASSERT_TRUE(dialog->DoDataExchange(true));
  const auto outputs = GroupsOfType(*target, GT_OUTPUT_SET);
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0]->name, L"Mains");
  ASSERT_EQ(CustomFormats(*target).size(), 1u);
  EXPECT_EQ(CustomFormats(*target)[0]->name, L"LCR wide");
  EXPECT_EQ(outputs[0]->inFormat, CustomFormats(*target)[0]->id);
}

// What is no profile file to read (a pipe, a socket, a device, a folder, a file larger than a
// profile can be) is refused at once with its reason, and the lists of the file read before stay.
TEST_F(ImportProfile, OnlyARegularFileOfAProfilesSizeIsRead) {
  BuildSource();
  std::ifstream in(path, std::ios::binary);
  // The text of a valid profile is handed to each case, so that a refusal comes from the kind or
  // size of the file and not from its content.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Open(path);
  ASSERT_EQ(window.groups.GetItemCount(), 4);
  hostile::CFiles files;
  for (const hostile::SCase& c : hostile::kCases) {
    SCOPED_TRACE(c.name);
    const std::string file = files.Make(c.kind, "kvprof", CProfileManager::kMaxFileBytes, text);
    ASSERT_FALSE(file.empty());
    ui.boxes.clear();
    Open(file);
    EXPECT_EQ(window.groups.GetItemCount(), 4);
    // A case with err 0 is a file that may be read: no box appears, and the valid text lists the
    // same four groups.
    if (c.err == 0) {
      EXPECT_TRUE(ui.boxes.empty());
      continue;
    }
    // An expectation followed by continue, rather than an assertion, lets the remaining cases run
    // after a failure.
    EXPECT_EQ(ui.boxes.size(), 1u);
    if (ui.boxes.size() != 1u) continue;
    EXPECT_EQ(ui.boxes[0].text, L"File open failed.\n" + CConversions::Utf8ToWideLenient(c.reason) +
                                    L".\nError code: 0x80004005");
  }
}

TEST_F(ImportProfile, AGroupWhoseFormatTheProfileCannotTakeIsLeftOutWithItsValues) {
  BuildSource();
  // A full format table: 17 presets and 111 custom formats.
  const int one[1] = {0x300};
  // 17 + 111 = 128 formats fill the table. Each addition is checked, so the next one is sure to
  // find no room.
  for (int i = 0; i < 111; ++i) ASSERT_GT(target->AddFormat(1, L"F" + std::to_wstring(i), one), 0);
  int groupsBefore = 0;
  target->GetGroupList(&groupsBefore);
  Open(path);
  // DAW uses the Stereo preset and needs no new format; Mains and Alt both need "LCR wide", which
  // cannot be added.
  Tick({"DAW", "Mains", "Alt"});
  dialog->DoDataExchange(true);
  int groupsAfter = 0;
  target->GetGroupList(&groupsAfter);
  EXPECT_EQ(groupsAfter, groupsBefore + 1) << "only the set on a preset format";
  EXPECT_TRUE(GroupsOfType(*target, GT_OUTPUT_SET).empty());
  // The map leads from file groups to new ones, so a group that was left out must not have an
  // entry.
  for (const auto& [file, id] : dialog->GroupMap()) EXPECT_NE(file, mains);
  // One warning covers both groups: it names the format and then the groups left out, but not DAW,
  // which did arrive.
  ASSERT_EQ(ui.boxes.size(), 1u);
  const std::wstring& text = ui.boxes[0].text;
  EXPECT_EQ(ui.boxes[0].icon, EPromptIcon::Warning);
  EXPECT_NE(text.find(L"LCR wide"), std::wstring::npos);
  EXPECT_NE(text.find(L"\n  Mains\n  Alt"), std::wstring::npos);
  EXPECT_EQ(text.find(L"DAW"), std::wstring::npos);
}

}  // namespace
}  // namespace editor_test
