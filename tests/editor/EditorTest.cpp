// The master and the editor with recording sections on an off-screen frame: opening and closing,
// building and stacking the sections, relayouts and the frame size, the view-state rule, the
// numbering of the units' entries, meter blocks and the idle redraw.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cstdio>

#include "GuiMaster.h"
#include "IPpmCallback.h"
#include "editor/EditorTestSupport.h"
#include "gui/editor/KvGuiMaster.h"
#include "guiunits/GuiUnits.h"

using namespace edtest;
using guiunits::CFakeInvent;
using guiunits::CFakeProfMan;

namespace {

// Fixture for an editor on an off-screen window, with recording sections and fake units. Tests
// keep their editor as a local variable, so it is destroyed before the host, inventory, profiles
// and window it was given. A test that needs hooks in the first build sets them on `sections`
// before it calls Open().
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallOffscreenPlatform(); }

  // An editor over the inventory, opened in the off-screen window.
  std::unique_ptr<CVstEditor> Open() {
    auto editor = std::make_unique<CVstEditor>(&host, &inventory, &profiles, Settings());
    editor->open(&window);
    return editor;
  }
  // Writes straight into the list and sends no notification, so units are added before Open(). The
  // entry holds a bare pointer: the test keeps the params alive for as long as an editor uses
  // them.
  void AddUnit(const std::wstring& name, IKvParams* params, int state = USTATE_READY) {
    inventory.entries.push_back({name, state, params});
  }

  RecordingSections sections;
  SHostSlot window;
  RecordingHost host;
  CFakeInvent inventory;
  CFakeProfMan profiles;
};

}  // namespace

// --- master -----------------------------------------------------------------------------------------

TEST_F(EditorTest, MasterOpensOnceAndHandsOutOneStore) {
  CKvGuiMaster master;
  EXPECT_FALSE(master.IsOpen());
  EXPECT_EQ(master.GetLOParams(), nullptr);
  // Calls on a master that was never opened must do nothing, hence the check of an empty log
  // rather than of return values.
  master.Idle();
  master.Update();
  master.SetSize(10, 20);
  EXPECT_TRUE(sections.log.empty()) << "nothing happens while closed";

  const SGuiSettings settings{};
  ASSERT_TRUE(master.Open(&inventory, &profiles, &window, &host, &settings));
  CVstEditor* first = master.GetEditor();
  ILOParams* store = master.GetLOParams();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store, master.GetLOParams());

  // A second Open succeeds but changes nothing: the theme stays at 1, not 2, and `created` stays
  // at 6, where a second editor would have made it 12.
  SGuiSettings other{};
  other.theme = 2;
  EXPECT_TRUE(master.Open(&inventory, &profiles, &window, &host, &other));
  EXPECT_EQ(master.GetEditor(), first) << "the first editor stays";
  SGuiSettings seen{};
  EXPECT_EQ(first->GetOptions(&seen), &seen);
  EXPECT_EQ(seen.theme, 1);
  EXPECT_EQ(sections.created, 6);

  // SetSize ends up as the frame's scroll position, not as its width and height.
  master.SetSize(5, 7);
  EXPECT_EQ(window.host->getFrame()->getScrollPosition(), CPoint(5, 7));

  // Closing is repeatable: the second call finds nothing open and still returns true.
  EXPECT_TRUE(master.Close());
  EXPECT_TRUE(master.Close());
  EXPECT_FALSE(master.IsOpen());
  EXPECT_EQ(master.GetLOParams(), nullptr);
  sections.log.clear();
  master.Idle();
  master.Update();
  master.SetSize(1, 1);
  EXPECT_TRUE(sections.log.empty());
  EXPECT_EQ(inventory.Registered(), 0u) << "the closed editor left the inventory";
}

TEST_F(EditorTest, MasterRefusesNullArguments) {
  const SGuiSettings settings{};
  // Each row has exactly one false flag, which becomes a null pointer in Open. A refusal can
  // therefore only come from the argument the row is named after.
  struct SCase {
    const char* name;
    bool inventory, profiles, parent, host, settings;
  };
  const SCase cases[] = {{"inventory", false, true, true, true, true},
                         {"profiles", true, false, true, true, true},
                         {"parent", true, true, false, true, true},
                         {"host", true, true, true, false, true},
                         {"settings", true, true, true, true, false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CKvGuiMaster master;
    EXPECT_FALSE(master.Open(c.inventory ? &inventory : nullptr, c.profiles ? &profiles : nullptr,
                             c.parent ? &window : nullptr, c.host ? &host : nullptr,
                             c.settings ? &settings : nullptr));
    EXPECT_FALSE(master.IsOpen());
  }
}

#ifdef KV_GUI_LIBRARY
// Lists the dynamic symbols with nm and compares the names left after filtering with the two entry
// points. Any further symbol that becomes visible in the library fails the test.
TEST(GuiLibrary, ExportsOnlyItsEntryPair) {
  const std::string command = std::string("nm -D --defined-only '") + KV_GUI_LIBRARY + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> names;
  char line[1024];
  while (fgets(line, sizeof line, pipe)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // A line such as "0000000000001139 T KvGuiMain" has 16 digits at 0 to 15, the type letter at
    // 17 and the name after the last space, at 19. This fits 64-bit addresses only, as shorter
    // ones would shift the letter.
    const size_t space = s.rfind(' ');
    const std::string type = s.size() > 17 ? s.substr(17, 1) : "";
    const std::string name = s.substr(space + 1);
    // The linker's own markers of the data segments are no offer of the library.
    if (name == "_edata" || name == "_end" || name == "__bss_start") continue;
    // Absolute symbols (A), undefined ones (U) and undefined weak ones (w) are not definitions the
    // library offers to callers.
    if (type != "A" && type != "U" && type != "w") names.push_back(name);
  }
  // pclose returns the command's exit status, so a failed nm is reported here and not mistaken for
  // a library without exports.
  ASSERT_EQ(pclose(pipe), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"KvGuiMain", "KvGuiVersion"}));
}

TEST(GuiLibrary, EntryPairThroughTheLoader) {
  // RTLD_NOW resolves the library's undefined functions at once, so a missing one fails here with
  // dlerror's text and not at a later call.
  void* lib = dlopen(KV_GUI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  // dlsym looks up the plain name, so both functions need C linkage. The casts must match their
  // real signatures, because nothing checks them.
  auto version = reinterpret_cast<const char* (*)()>(dlsym(lib, "KvGuiVersion"));
  auto make = reinterpret_cast<CGuiMaster* (*)()>(dlsym(lib, "KvGuiMain"));
  ASSERT_NE(version, nullptr);
  ASSERT_NE(make, nullptr);
  EXPECT_STREQ(version(), "5.8.1.6");
  CGuiMaster* master = make();
  ASSERT_NE(master, nullptr);
  EXPECT_FALSE(master->IsOpen());
  EXPECT_EQ(master->GetLOParams(), nullptr);
  EXPECT_TRUE(master->Close());
  delete master;
  EXPECT_STREQ(version(), "5.8.1.6") << "without a master as well";
}
#endif

// --- building and stacking ---------------------------------------------------------------------------

TEST_F(EditorTest, SectionsAreCreatedInOrderAndStackedTopToBottom) {
  auto editor = Open();
  // Each section is placed just before it is built, at the sum of the heights above it: 120, then
  // 120 + 80 = 200, 260, 290 and 380. The AD section stays at the top and logs no origin. On the
  // screen the presets come before the matrix, although other passes reach them last.
  EXPECT_EQ(sections.log, (std::vector<std::string>{
                              "build AD", "origin DA 0,120", "build DA", "origin monitor 0,200",
                              "build monitor", "origin presets 0,260", "build presets", "origin matrix 0,290",
                              "build matrix", "origin config 0,380", "build config"}));
  // The frame covers the union of the six; the host is asked for that size.
  EXPECT_EQ(window.host->getFrame()->getViewSize(), CRect(0, 0, 320, 420));
  ASSERT_FALSE(host.sizes.empty());
  EXPECT_EQ(host.sizes.back(), (std::pair<unsigned, unsigned>{320, 420}));
  // The stand-ins draw nothing of their own: for the picture each gets a face in a colour of its
  // own with its name, filling the room it was given.
  const CColor faces[SEC_COUNT] = {CColor(170, 200, 240), CColor(170, 230, 180), CColor(240, 210, 150),
                                   CColor(220, 180, 230), CColor(200, 200, 200), CColor(240, 170, 170)};
  for (int s = 0; s < SEC_COUNT; ++s) {
    auto* face = new CTextLabel(CRect(CPoint(0, 0), sections[s]->size), kSectionNames[s]);
    face->setBackColor(faces[s]);
    face->setFontColor(kBlackCColor);
    sections[s]->Add(face);
    sections[s]->SetVisible(true);
    // Gives up the test's own reference; from here on the label belongs to the section, which must
    // still have it when the picture is written.
    face->forget();
  }
  EXPECT_NE(viewtest::WriteScreen(*window.host, "editor-recording-sections"), "");
}

TEST_F(EditorTest, RelayoutMovesTheSectionsBelowTheChangedOne) {
  auto editor = Open();
  sections.log.clear();
  // The level names the section that changed; only those below it on the screen get a new origin,
  // and nothing is rebuilt.
  editor->Relayout(CVstEditor::RL_AD);
  EXPECT_EQ(sections.log,
            (std::vector<std::string>{"origin DA 0,120", "origin monitor 0,200", "origin presets 0,260",
                                      "origin matrix 0,290", "origin config 0,380"}));
  struct SCase {
    int level;
    size_t moved;
  };
  // The levels do not run in screen order: 2 moves two sections (matrix and configuration), while
  // 3 moves only the configuration section. Level 1 has nothing below it, and 0 and the unknown 9
  // move nothing.
  for (SCase c :
       {SCase{5, 4}, SCase{4, 3}, SCase{2, 2}, SCase{3, 1}, SCase{1, 0}, SCase{0, 0}, SCase{9, 0}}) {
    sections.log.clear();
    editor->Relayout(c.level);
    EXPECT_EQ(sections.log.size(), c.moved) << "level " << c.level;
  }

  // The configuration section grows: nothing moves, the frame follows.
  sections.log.clear();
  host.sizes.clear();
  // The section starts at y 380, so the bottom edge is 380 + 100.6 = 480.6. The host gets whole
  // numbers, cut and not rounded: 320 and 480.
  sections[SEC_CONFIG]->size = CPoint(320.8, 100.6);
  editor->Relayout(CVstEditor::RL_CONFIG);
  EXPECT_TRUE(sections.log.empty());
  EXPECT_EQ(host.sizes, (std::vector<std::pair<unsigned, unsigned>>{{320, 480}})) << "sizes are truncated";

  // Relayouts wait while a rebuild is pending.
  editor->RequestRelayout(CVstEditor::RL_REBUILD);
  sections.log.clear();
  editor->Relayout(CVstEditor::RL_AD);
  EXPECT_TRUE(sections.log.empty());
  editor->Idle();
  // One build came from Open and one from Idle. A rebuild keeps the section objects, so their
  // counters and hooks survive it.
  EXPECT_EQ(sections[SEC_AD]->builds, 2) << "the idle pass rebuilt everything";
  EXPECT_EQ(editor->GetPendingLevel(), 0);
}

TEST_F(EditorTest, RelayoutsDuringTheBuildAreIgnored) {
  int relayouts = 0;
  // Set before Open, so that each section already has its build hook when the first build reaches
  // it.
  sections.onMake = [&](RecordingSection* s) {
    s->onBuild = [&](RecordingSection* self) {
      self->size.y += 10;
      self->Editor()->Relayout(CVstEditor::RL_AD);
      ++relayouts;
    };
  };
  auto editor = Open();
  EXPECT_EQ(relayouts, 6);
  // Only the stacking itself placed the sections, once each.
  int origins = 0;
  // Adds one for each log line that starts with "origin". Five are expected, since the AD section
  // is never moved; a relayout carried out during the build would add more.
  for (const std::string& s : sections.log) origins += s.rfind("origin", 0) == 0;
  EXPECT_EQ(origins, 5);
  // Each of the six sections grew by 10 in its own build, and the stacking still counted it, so
  // sizes are read after a section is built.
  EXPECT_EQ(window.host->getFrame()->getViewSize().getHeight(), 420 + 60);
}

// --- units and their entries ---------------------------------------------------------------------

TEST_F(EditorTest, EntriesAreNumberedUnitAfterUnit) {
  auto a = WithAd({0, 1, 2});
  auto b = WithAd({});
  auto c = WithAd({4, 7});
  AddUnit(L"A", a.get());
  AddUnit(L"B", b.get());
  AddUnit(L"C", c.get());
  auto editor = Open();
  ASSERT_EQ(editor->GetUnitCount(), 3u);
  std::vector<unsigned> firsts;
  for (unsigned i = 0; i < 3; ++i) firsts.push_back(editor->GetUnit(i)->unit->GetFirstIndex(VK_AD));
  // A unit's first index is the number of entries before it: A has 3 and starts at 0, B has none
  // and starts at 3, and C also starts at 3 and covers 3 and 4. Index 4 must therefore pass over
  // the empty B, and 5 is past the end.
  EXPECT_EQ(firsts, (std::vector<unsigned>{0, 3, 3}));
  EXPECT_EQ(editor->FindUnitByIndex(VK_AD, 4), editor->GetUnit(2)->unit.get());
  EXPECT_EQ(editor->FindUnitByIndex(VK_AD, 2), editor->GetUnit(0)->unit.get());
  EXPECT_EQ(editor->FindUnitByIndex(VK_AD, 5), nullptr);
  EXPECT_EQ(editor->SumCounts(VK_AD), 5);
  EXPECT_EQ(editor->CountUnits(VK_AD), 2u);
  EXPECT_EQ(editor->CountUnits(VK_CONFIG), 3u);
  // For a kind that does not exist, all units are counted.
  EXPECT_EQ(editor->CountUnits(99), 3u);
  // Configuration blocks: one per attached unit.
  EXPECT_EQ(editor->GetUnit(2)->unit->GetFirstIndex(VK_CONFIG), 2u);
  EXPECT_EQ(editor->FindUnitParams(editor->GetUnit(1)->unit.get()), b.get());
  // Belongs to the same editor but is not in its list, so the lookup must go by the list.
  CUnitMan stranger(editor.get());
  EXPECT_EQ(editor->FindUnitParams(&stranger), nullptr);
  EXPECT_EQ(editor->FindUnitParams(nullptr), nullptr);
}

TEST_F(EditorTest, ViewStatesMayBeSetOnlyWhereUnitsHaveSuchChannels) {
  {
    auto editor = Open();
    EXPECT_EQ(editor->CheckValue(0, 0), KV_NOT_APPLICABLE) << "no units";
    // An unknown state number is refused as such even when there are no units.
    EXPECT_EQ(editor->CheckValue(7, 0), KV_NOT_FOUND);
  }
  auto none = WithAd({});
  AddUnit(L"A", none.get());
  {
    auto editor = Open();
    EXPECT_EQ(editor->CheckValue(0, 0), KV_INACTIVE);
    EXPECT_EQ(editor->SetValue(0, 0, nullptr, 0), KV_INACTIVE) << "the store asks the editor";
    EXPECT_EQ(editor->CheckValue(2, 0), KV_INACTIVE);
    EXPECT_EQ(editor->CheckValue(3, 0), KV_OK);
  }
  auto some = WithAd({5});
  AddUnit(L"B", some.get());
  {
    auto editor = Open();
    // A still has no channels; one attached unit with some, here B, is enough.
    EXPECT_EQ(editor->CheckValue(0, 0), KV_OK);
    EXPECT_EQ(editor->SetValue(0, 0, nullptr, 0), KV_OK);
  }
  AddUnit(L"C", some.get(), USTATE_INITIALIZING);
  // Moves C to the front, giving C, A, B. B still has a channel, yet the answer is "not
  // applicable", because the unattached first unit decides it.
  inventory.entries.insert(inventory.entries.begin(), inventory.entries.back());
  inventory.entries.pop_back();
  auto editor = Open();
  EXPECT_EQ(editor->CheckValue(0, 0), KV_NOT_APPLICABLE) << "the first unit is not attached";
}

TEST_F(EditorTest, MeterBlocksFillTheTablesAndReportWhatWasShown) {
  auto params = WithAd({0});
  AddUnit(L"A", params.get());
  auto editor = Open();
  CUnitMan* unit = editor->GetUnit(0)->unit.get();
  sections[SEC_AD]->shows = {{0, 1}};
  sections[SEC_PRESETS]->shows = {{1, 2048}};
  // Channels count from 1, so channel 1 goes to slot 0 and 2048 to slot 2047. Channels 0 and 2049
  // lie outside the tables and are dropped.
  SPpmValue block[] = {{0, 1, -10.0f, -3.0f, 0},
                       {1, 2048, -20.0f, -6.0f, 0},
                       {0, 0, -1.0f, -1.0f, 0},
                       {0, 2049, -2.0f, -2.0f, 0},
                       {0, 5, -30.0f, -9.0f, 0}};
  unit->meterA[4].used = true;  // left from the last block
  sections.log.clear();
  EXPECT_EQ(unit->OnPpmData(5, block), 0);
  EXPECT_EQ(sections.log, (std::vector<std::string>{"meters AD", "meters DA", "meters monitor",
                                                    "meters matrix", "meters presets"}))
      << "every section but the configuration section, in creation order";
  EXPECT_EQ(unit->meterA[0].level, -10.0f);
  EXPECT_EQ(unit->meterA[0].peak, -3.0f);
  EXPECT_EQ(unit->meterB[2047].level, -20.0f) << "the second bank goes to the second table";
  EXPECT_EQ(unit->meterA[2047].level, -127.5f);
  EXPECT_EQ(unit->meterA[4].level, -30.0f);
  EXPECT_FALSE(unit->meterA[4].used) << "a new reading is unused until a section shows it";
  std::vector<int> consumed;
  for (const SPpmValue& v : block) consumed.push_back(v.consumed);
  // Only readings that some section showed are marked. Channel 5 was stored but not shown, so it
  // stays 0. The presets section runs last and its reading counts, so the marks are written after
  // all sections ran.
  EXPECT_EQ(consumed, (std::vector<int>{1, 1, 0, 0, 0}));

  sections.log.clear();
  EXPECT_EQ(unit->OnPpmData(0, block), 0);
  EXPECT_EQ(unit->OnPpmData(5, nullptr), 0);
  EXPECT_TRUE(sections.log.empty());
}

TEST_F(EditorTest, ChangesGoToEverySectionInCreationOrder) {
  auto params = WithAd({0});
  const u32 gain = params->Add(0x10010, 0, 20, 72);
  const u32 unitId = params->Add(0x1000028, 0, 3, 99);
  AddUnit(L"A", params.get());
  auto editor = Open();
  std::vector<int> order;
  for (int s = 0; s < SEC_COUNT; ++s) {
    sections[s]->onPar = [&order, s](RecordingSection*, CUnitMan*, unsigned, float) { order.push_back(s); };
    // Drops calls recorded while opening, so that the count below covers the one report.
    sections[s]->calls.clear();
  }
  params->Report(0x10010, 0, 30);
  EXPECT_EQ(order, (std::vector<int>{SEC_AD, SEC_DA, SEC_MONITOR, SEC_MATRIX, SEC_CONFIG, SEC_PRESETS}));
  ASSERT_EQ(sections[SEC_CONFIG]->calls.size(), 1u);
  const SParCall& call = sections[SEC_CONFIG]->calls[0];
  EXPECT_EQ(call.unit, editor->GetUnit(0)->unit.get());
  EXPECT_FALSE(call.stateChanged);
  EXPECT_EQ(call.index, gain);
  EXPECT_EQ(call.value, 30.0f);

  // A new unit ID redraws the whole frame at the next idle pass.
  auto* probe = new CTextLabel(CRect(0, 0, 40, 20), "probe");
  sections[SEC_AD]->Add(probe);
  sections[SEC_AD]->SetVisible(true);
  probe->forget();
  editor->Idle();
  // With the only added view clean, the redraw expected below cannot come from a dirty control.
  probe->setDirty(false);
  params->Report(0x1000028, 0, 4);
  EXPECT_EQ(sections[SEC_AD]->calls.back().index, unitId);
  // Empties the invalid area first, so that what is found after Idle was put there by Idle.
  window.host->render();
  EXPECT_TRUE(window.host->getInvalidArea().isEmpty());
  editor->Idle();
  EXPECT_EQ(window.host->getInvalidArea(), window.host->getFrame()->getViewSize()) << "all of it";
  window.host->render();
  editor->Idle();
  EXPECT_TRUE(window.host->getInvalidArea().isEmpty()) << "once";
}

TEST_F(EditorTest, IdleRedrawsTheDirtyControlsOnly) {
  auto editor = Open();
  struct Counting : CTextLabel {
    using CTextLabel::CTextLabel;
    void draw(CDrawContext* c) override {
      ++draws;
      CTextLabel::draw(c);
    }
    int draws = 0;
  };
  auto* a = new Counting(CRect(0, 0, 50, 20), "a");
  auto* b = new Counting(CRect(200, 300, 250, 320), "b");
  sections[SEC_AD]->Add(a);
  sections[SEC_CONFIG]->Add(b);
  sections[SEC_AD]->SetVisible(true);
  sections[SEC_CONFIG]->SetVisible(true);
  a->forget();
  b->forget();
  // Gets the drawing caused by adding the labels out of the way before the counters are reset.
  editor->Idle();
  a->draws = b->draws = 0;
  a->setDirty(false);
  b->setDirty(false);
  a->setDirty(true);
  // Idle paints by itself here; no render() call is needed for the count to rise.
  editor->Idle();
  EXPECT_EQ(a->draws, 1);
  EXPECT_EQ(b->draws, 0) << "outside the dirty area";
  EXPECT_FALSE(a->isDirty());
  editor->Idle();
  EXPECT_EQ(a->draws, 1) << "clean views are not drawn again";
}

TEST_F(EditorTest, PeriodicUpdatesAndDpiChanges) {
  SGuiSettings settings{};
  settings.theme = 0;
  auto editor = std::make_unique<CVstEditor>(&host, &inventory, &profiles, settings);
  EXPECT_EQ(editor->GetTheme(), 0) << "the skin follows the settings";
  editor->UpdateViews();
  EXPECT_TRUE(sections.log.empty()) << "no sections before the editor opens";
  editor->open(&window);
  sections.log.clear();
  editor->UpdateViews();
  EXPECT_EQ(sections.log, (std::vector<std::string>{"update AD", "update DA", "update monitor",
                                                    "update matrix", "update config", "update presets"}));

  // A new scale factor makes the six sections anew and stacks them again.
  host.sizes.clear();
  window.host->setScaleFactor(2.0);
  // Six from opening and six new ones, unlike a rebuild, which keeps the objects. Section pointers
  // taken before the change must be looked up again.
  EXPECT_EQ(sections.created, 12);
  EXPECT_EQ(sections[SEC_AD]->builds, 1) << "a new section";
  // The host is asked again although 320 by 420 is the size it already had.
  ASSERT_EQ(host.sizes.size(), 1u) << "the size is forced";
  EXPECT_EQ(host.sizes[0], (std::pair<unsigned, unsigned>{320, 420}));
}

TEST_F(EditorTest, AUnitLeavingDuringABuildLivesUntilTheNextOne) {
  auto a = WithAd({0});
  auto b = WithAd({1});
  b->Add(0x1000020, 0, 0, 0, L"SN-B");
  AddUnit(L"A", a.get());
  AddUnit(L"B", b.get());
  profiles.SetProfileUnit(L"SN-B");
  auto editor = Open();
  // The monitor section looks for the profile unit while it builds, as the monitor view does.
  CUnitMan* found = nullptr;
  // Installed after Open, so it runs only in the rebuild below, when the AD section has already
  // been built.
  sections[SEC_MONITOR]->onBuild = [&](RecordingSection* s) { found = s->Editor()->FindProfileUnit(); };
  CUnitMan* unitA = editor->GetUnit(0)->unit.get();
  // The AD section, built before, keeps A's unit object.
  inventory.silent = true;
  inventory.Remove(L"A");
  inventory.silent = false;
  editor->RequestRelayout(CVstEditor::RL_REBUILD);
  editor->Idle();
  EXPECT_EQ(found, editor->GetUnit(0)->unit.get());
  EXPECT_EQ(editor->GetUnitCount(), 1u);
  // A's object is out of the unit list but kept aside, and another pass stays pending. That pass
  // rebuilds the AD section without A, and only then is the object released; `unitA` must not be
  // used after it.
  EXPECT_EQ(editor->GetRetiredCount(), 1u) << "the AD section still refers to it";
  EXPECT_EQ(editor->FindUnitParams(unitA), nullptr);
  EXPECT_EQ(editor->GetPendingLevel(), 7);
  editor->Idle();
  EXPECT_EQ(editor->GetRetiredCount(), 0u);
}
