// The sheet: its pages, registrations, fan-out and capacity warning.

#include "EditorTestSupport.h"

using namespace editor_test;

namespace {

// Fixture for the sheet tests. Its maker gives the pages away through unique_ptr but keeps raw
// pointers, so a test can set a page's answer or hook once the sheet is open.
class SheetTest : public EditorFixture {
 protected:
  // Three recording pages; the third is the desktop controller's.
  CMonCtrlConf::PageMaker Recording(std::vector<std::string>* log) {
    // The lambda holds this and the log pointer, so the log must still exist whenever the sheet
    // notifies a page.
    return [this, log](CMonCtrlConf&) {
      SMonCtrlPages pages;
      for (const char* title : {"A", "B"}) {
        auto page = std::make_unique<RecordingPage>(title, log);
        recording.push_back(page.get());
        pages.fixed.push_back(std::move(page));
      }
      // Kept out of the fixed pages: these tests see only A and B until UpdateSelvaPage gets a
      // unit of type Selva.
      auto selva = std::make_unique<RecordingPage>("S", log);
      recording.push_back(selva.get());
      pages.selva = std::move(selva);
      return pages;
    };
  }
  // Not owning, filled in the order the maker builds them: 0 is A, 1 is B, 2 is S.
  std::vector<RecordingPage*> recording;
};

TEST_F(SheetTest, RegistersItsFiveFacesFromInitialisationUntilItsWindowGoes) {
  OpenSheet();
  EXPECT_EQ(inv.inventCallbacks[1], sheet.get()) << "the profile manager holds the first slot";
  EXPECT_EQ(inv.paramCallbacks[1], sheet.get());
  EXPECT_EQ(window.tabs, (std::vector<std::string>{"Groups", "Fold down", "Group formats", "Gulmo"}));
  sheet->OnDestroy();
  EXPECT_EQ(inv.inventCallbacks[1], nullptr);
  EXPECT_EQ(inv.paramCallbacks[1], nullptr);
  // Unregistered from the model: a change reaches no page any more.
  const std::string before = Tree().Describe();
  profile->AddGroup(L"Late", GT_INPUT_SET, 0x20, 0, 0, -1, false);
  EXPECT_EQ(Tree().Describe(), before);
}

TEST_F(SheetTest, FanOutGoesInPageOrderAndStopsAtTheFirstNonZeroAnswer) {
  std::vector<std::string> log;
  OpenSheet(Recording(&log));
  ASSERT_EQ(window.tabs, (std::vector<std::string>{"A", "B"}));
  recording[0]->answer = 0;
  recording[1]->answer = 7;
  EXPECT_EQ(sheet->OnProfileChanged(2, 0), 7);
  EXPECT_EQ(log, (std::vector<std::string>{"A:profile 2", "B:profile 2"}));
  log.clear();
  // E_FAIL is negative, so this shows that a non-zero answer of either sign stops the round: B
  // gets no entry.
  recording[0]->answer = E_FAIL;
  EXPECT_EQ(sheet->OnUnitListChanged(3, nullptr), E_FAIL);
  EXPECT_EQ(log, (std::vector<std::string>{"A:list 3"}));
}

TEST_F(SheetTest, APageAddedByAHandlerHearsTheSameNotification) {
  std::vector<std::string> log;
  OpenSheet(Recording(&log));
  SDevInfo selva;
  selva.typeName = L"Selva";
  // B's handler adds S while the sheet is still walking its pages. The walk must survive the page
  // list growing under it; an end fixed before the first call would miss S.
  recording[1]->onCall = [&] { sheet->UpdateSelvaPage(&selva); };
  sheet->OnProfileChanged(1, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"A:profile 1", "B:profile 1", "S:profile 1"}));
  EXPECT_EQ(window.tabs, (std::vector<std::string>{"A", "B", "S"}));
}

// The desktop controller's page comes with a profile unit of the desk's type and goes with any
// other: a row for every unit type and one for a name the unit table does not hold.
TEST_F(SheetTest, TheDeskPageFollowsTheProfileUnitsType) {
  // Selva stands before each other type, so every false row starts with the page shown. Otherwise
  // such a row would pass even if nothing had taken the page away.
  const struct {
    const wchar_t* type;
    bool shown;
  } cases[] = {
      {L"Selva", true},  {L"Varro", false},  {L"Selva", true},  {L"Mesko", false},  {L"Selva", true},
      {L"Rinta", false}, {L"Selva", true},   {L"Rinto", false}, {L"Selva", true},   {L"Radori", false},
      {L"Selva", true},  {L"Ralda", false},  {L"Selva", true},  {L"Raldyn", false}, {L"Selva", true},
      {L"Brana", false}, {L"Selva", true},   {L"Vesko", false}, {L"Selva", true},   {L"Pirel", false},
      {L"Selva", true},  {L"Tessin", false}, {L"Selva", true},  {L"Halde", false},  {L"Selva", true},
      {L"Rudal", false}, {L"Selva", true},   {L"Lumet", false}, {L"Selva", true},   {L"Nonesuch", false},
  };
  std::vector<std::string> log;
  OpenSheet(Recording(&log));
  for (const auto& c : cases) {
    SDevInfo unit;
    unit.typeName = c.type;
    sheet->UpdateSelvaPage(&unit);
    EXPECT_EQ(window.tabs,
              c.shown ? (std::vector<std::string>{"A", "B", "S"}) : (std::vector<std::string>{"A", "B"}))
        << CConversions::WideToUtf8Lenient(c.type);
  }
}

TEST_F(SheetTest, EachPageGetsItsOwnCopyOfNameAndAssignment) {
  std::vector<std::string> log;
  OpenSheet(Recording(&log));
  SKeyAssign assign;
  assign.row = 12;
  // If a page wrote into a shared record, another row would show up in B's entry or in the final
  // check, which both expect 12.
  sheet->OnGulmoConfChanged(0, 1, 2, 3, &assign);
  sheet->OnUnitStateChanged(L"AB12", 4);
  EXPECT_EQ(log, (std::vector<std::string>{"A:conf 0,1,2,3 row 12", "B:conf 0,1,2,3 row 12", "A:state AB12,4",
                                           "B:state AB12,4"}));
  EXPECT_EQ(assign.row, 12) << "the notifier's record is left alone";
}

TEST_F(SheetTest, WithoutGroupModelGroupChangesAreRefused) {
  std::vector<std::string> log;
  // The group model is null while the profile manager is real, so the empty tab list and the
  // refusal come from the null model alone.
  CMonCtrlConf empty(nullptr, profile.get(), Env(), Recording(&log));
  SheetWindow w;
  empty.OnInitDialog(&w, &sheetUi);
  EXPECT_TRUE(w.tabs.empty()) << "a sheet without model shows no page";
  EXPECT_EQ(empty.OnGroupChanged(4, 1, -1), E_ACCESSDENIED);
  EXPECT_TRUE(log.empty());
}

TEST(SheetCapacity, TheWarningHasOneParagraphPerExceededResource) {
  // Arguments are functions needed and available, then inputs needed and available. A need equal
  // to the limit fits, so 4 of 4 and 9 of 9 give an empty text.
  EXPECT_EQ(CMonCtrlConf::CapacityWarning(4, 4, 9, 9), L"");
  EXPECT_EQ(CMonCtrlConf::CapacityWarning(5, 4, 2, 9),
            L"Invalid configuration\nThe current configuration requires 5 sum functions.\n"
            L"Only 4 sum functions are available.\n");
  // The inputs paragraph ends without a line break, while the functions paragraph ends with one,
  // so the two can be joined as they are.
  EXPECT_EQ(CMonCtrlConf::CapacityWarning(1, 4, 12, 9),
            L"Invalid configuration\nThe current configuration requires 12 sum inputs.\n"
            L"Only 9 sum inputs are available.");
  EXPECT_EQ(CMonCtrlConf::CapacityWarning(5, 4, 12, 9),
            L"Invalid configuration\nThe current configuration requires 5 sum functions.\n"
            L"Only 4 sum functions are available.\nThe current configuration requires 12 sum inputs.\n"
            L"Only 9 sum inputs are available.");
}

TEST_F(SheetTest, CapacityIsCheckedAfterEveryChangeButOfNameAndNumber) {
  std::vector<std::string> log;
  OpenSheet(Recording(&log));
  profile->capacityGiven = true;
  profile->fMax = 4;
  profile->fUsed = 6;
  profile->iMax = 10;
  profile->iUsed = 3;
  // 6 functions against 4 are already too many here, so only the event number keeps these three
  // calls from raising a box.
  for (unsigned event : {1u, 2u, 3u}) sheet->OnGroupChanged(event, 1, -1);
  EXPECT_TRUE(sheetUi.boxes.empty());
  sheet->OnGroupChanged(4, 1, -1);
  ASSERT_EQ(sheetUi.boxes.size(), 1u);
  EXPECT_EQ(sheetUi.boxes[0].text, CMonCtrlConf::CapacityWarning(6, 4, 3, 10));
  EXPECT_EQ(sheetUi.boxes[0].icon, EPromptIcon::Warning);
  EXPECT_EQ(sheetUi.boxes[0].buttons, EPromptButtons::Ok);
  profile->fUsed = 4;
  sheet->OnGroupChanged(192, 1, -1);
  EXPECT_EQ(sheetUi.boxes.size(), 1u) << "within capacity: no box";
  // A real change of the model reaches the sheet through its registration.
  profile->fUsed = 9;
  // The count only has to grow past 1, so the test holds however many notifications one AddGroup
  // sends.
  profile->AddGroup(L"Set", GT_OUTPUT_SET, 0x20, 0, 0, -1, false);
  EXPECT_GT(sheetUi.boxes.size(), 1u);
}

TEST_F(SheetTest, TheDesktopControllerPageFollowsTheProfileUnit) {
  Unit(L"SV01", L"Selva", US_READY, 1, L"Desk");
  Unit(L"VR02", L"Varro", US_READY, 2, L"Rack");
  // Set before the sheet opens, so the desk page must be in the first tab list without any unit
  // change.
  ASSERT_EQ(profile->SetProfileUnit(L"SV01", false, -1), S_OK);
  std::vector<std::string> log;
  OpenSheet([&](CMonCtrlConf& s) {
    SMonCtrlPages pages;
    // This page is the real one, because the unit is switched through its OnUnitSelChange; the
    // others only supply their titles as tabs.
    pages.fixed.push_back(std::make_unique<CMonCtrlGroups>(&s, s.Groups(), s.ProfileManager(), s.Env()));
    for (const char* title : {"Fold down", "Group formats", "Remotes"})
      pages.fixed.push_back(std::make_unique<RecordingPage>(title, &log));
    pages.selva = std::make_unique<RecordingPage>("Desk controller", &log);
    return pages;
  });
  const std::vector<std::string> five{"Groups", "Fold down", "Group formats", "Remotes", "Desk controller"};
  EXPECT_EQ(window.tabs, five);
  ASSERT_TRUE(Groups().Pick("Rack"));
  Page().OnUnitSelChange();
  EXPECT_EQ(window.tabs, (std::vector<std::string>{"Groups", "Fold down", "Group formats", "Remotes"}));
  ASSERT_TRUE(Groups().Pick("Desk"));
  Page().OnUnitSelChange();
  EXPECT_EQ(window.tabs, five);
}

}  // namespace
