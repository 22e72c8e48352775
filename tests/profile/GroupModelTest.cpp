// The group model: formats, groups, elements, events and the rows kept in step with them.

#include "GroupModel.h"
#include "ProfileTestDoubles.h"

#include <gtest/gtest.h>

using namespace profiletest;

namespace {

// The group model with the profile-unit slots answered trivially.
class TestGroupModel : public CGroupModel {
 public:
  // The callback receives the model's modified notices; an empty one is accepted, as the capacity
  // test at the end shows.
  explicit TestGroupModel(std::function<void(bool)> modified) : CGroupModel(std::move(modified)) {}
  void Attach(IMonitorProcessing* monProc) { SetMonitorProcessing(monProc); }
  using CGroupModel::ClearProfileGroups;
  HRESULT SetProfileUnit(std::wstring, bool, int) override { return E_FAIL; }
  HRESULT RemoveRemote(unsigned) override { return E_FAIL; }
  std::wstring GetProfileUnitName() override { return {}; }
  IKvParams* GetProfileUnit(int*) override { return nullptr; }
};

[[maybe_unused]] constexpr int kMono = 0x10, kStereo = 0x20, k21 = 0x21, kLcr = 0x30, kLcrs = 0x40,
                               k51 = 0x50, k512 = 0x51, k71 = 0x60, k91 = 0x70, k914 = 0x72, k916 = 0x73,
                               kMulti = 0x80;

class GroupModelTest : public ::testing::Test {
 protected:
  // The observer registered here takes handle 1, which the test of the sixteen observers counts
  // on.
  GroupModelTest() {
    model.Attach(&mp);
    model.RegisterGrpCallback(&observer);
  }

  // Adds the group with its events switched on, so tests that compare events clear the observer's
  // list after their setup.
  int AddSet(unsigned type, int format, int option = 0, int number = 0) {
    return model.AddGroup(L"g", type, format, 0, option, number, false);
  }
  // Appends silently. The result is the new element count, or the existing index when a group
  // reference is already present.
  int AddRef(int group, int ref, int kind = EK_GROUP) {
    SElement e;
    e.kind = kind;
    e.ref = static_cast<u32>(ref);
    return model.AddElement(static_cast<unsigned>(group), &e, true);
  }
  // Looks the group up afresh. Records move within the table when an earlier group is removed, so
  // a pointer kept across such a change may show another group.
  SGroup* G(int id) { return model.GetGroup(id, nullptr); }

  // Declared before the model, whose callback appends to it.
  std::vector<bool> modified;
  TestGroupModel model{[this](bool m) { modified.push_back(m); }};
  // Needs the address of the model and is therefore declared after it.
  FakeMonitorProcessing mp{&model};
  RecordingGroupObserver observer;
};

// --- formats --------------------------------------------------------------------------------------

TEST_F(GroupModelTest, StartsWithThePresetFormatsAndNoGroups) {
  int count = 0;
  SGroupFormat* formats = model.GetFormatList(&count);
  // Sixteen presets with a fixed layout, followed by the multi format, which has no channels of
  // its own.
  ASSERT_EQ(count, 17);
  EXPECT_EQ(formats[0].id, kMono);
  EXPECT_EQ(formats[15].id, k916);
  EXPECT_EQ(formats[16].id, kMulti);
  EXPECT_EQ(formats[16].channelCount, 0);
  // The entry behind the last format is blank, with id 0 and no name.
  EXPECT_EQ(formats[17].id, 0);
  EXPECT_TRUE(formats[17].name.empty());
  int groups = -1;
  model.GetGroupList(&groups);
  EXPECT_EQ(groups, 0);
}

struct SFormatCase {
  const char* what;
  // The layout to add, one code per channel in order; its size is passed as the channel count.
  std::vector<int> codes;
  bool accepted;
};

class AddFormatCodes : public GroupModelTest, public ::testing::WithParamInterface<SFormatCase> {};

// A refused format must leave the table as it was, so the count is checked along with the returned
// id.
TEST_P(AddFormatCodes, AcceptsOnlyValidChannelCodes) {
  const SFormatCase& c = GetParam();
  const int id = model.AddFormat(static_cast<unsigned>(c.codes.size()), L"custom", c.codes.data());
  int count = 0;
  model.GetFormatList(&count);
  if (c.accepted) {
    // Each case runs on a new model, so the accepted format is its first custom one.
    EXPECT_EQ(id, 0x10001);
    EXPECT_EQ(count, 18);
  } else {
    EXPECT_EQ(id, -1);
    EXPECT_EQ(count, 17);
  }
}

// The low byte must stay below the number of channels its type has. Left has one, so 0x101 is
// refused; left side has twelve, so 0x80B passes and 0x80C does not; Lfe has eight, so 0x607
// passes and 0x608 does not. The same code may occur twice in a layout.
INSTANTIATE_TEST_SUITE_P(Codes, AddFormatCodes,
                         ::testing::Values(SFormatCase{"second_left", {0x100, 0x101}, false},
                                           SFormatCase{"thirteenth_left_side", {0x80C}, false},
                                           SFormatCase{"twelfth_left_side", {0x80B}, true},
                                           SFormatCase{"eighth_lfe", {0x607}, true},
                                           SFormatCase{"ninth_lfe", {0x608}, false},
                                           SFormatCase{"beyond_the_types", {0xE00}, false},
                                           SFormatCase{"negative", {-1}, false},
                                           SFormatCase{"duplicates", {0x100, 0x100}, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// The number in a name is the low byte plus one: 0x80B has index 11 and is called 12. A type with
// several channels numbers its first one too, hence Lfe1.
TEST_F(GroupModelTest, CustomChannelsAreNamedFromTheTypeTable) {
  const int codes[] = {0x80B, 0x100, 0x600};
  const int id = model.AddFormat(3, L"Wide", codes);
  const SGroupFormat* f = model.FindFormat(id);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->name, L"Wide");
  EXPECT_EQ(f->layout[0].longName, L"Left side 12");
  EXPECT_EQ(f->layout[0].shortName, L"Ls12");
  EXPECT_EQ(f->layout[1].longName, L"Left");  // a type of one channel keeps its names
  EXPECT_EQ(f->layout[1].shortName, L"L");
  EXPECT_EQ(f->layout[2].shortName, L"Lfe1");
  // One added format gives exactly one notice.
  EXPECT_EQ(modified, std::vector<bool>{true});
}

TEST_F(GroupModelTest, AddFormatRefusesAnEmptyOrMissingLayoutAndAFullTable) {
  const int code = 0x100;
  EXPECT_EQ(model.AddFormat(0, L"none", &code), -1);
  EXPECT_EQ(model.AddFormat(1, L"none", nullptr), -1);
  // The table holds 128 formats: 17 presets and the 111 added by this loop.
  for (int i = 17; i < 128; ++i) ASSERT_GT(model.AddFormat(1, L"f", &code), 0) << i;
  EXPECT_EQ(model.AddFormat(1, L"one too many", &code), -1);
}

TEST_F(GroupModelTest, CustomFormatIdsAreNotReusedAfterTheProfileCloses) {
  const int code = 0x300;
  EXPECT_EQ(model.AddFormat(1, L"a", &code), 0x10001);
  EXPECT_EQ(model.AddFormat(1, L"b", &code), 0x10002);
  // Drops the custom formats but leaves the id counter alone, so the next id is 0x10003. An id
  // kept from the closed profile therefore can't come to mean another format.
  model.ClearProfileGroups();
  int count = 0;
  SGroupFormat* formats = model.GetFormatList(&count);
  EXPECT_EQ(count, 17);
  // The freed entry is blank again and marks the end of the list.
  EXPECT_EQ(formats[17].id, 0);
  EXPECT_EQ(model.AddFormat(1, L"c", &code), 0x10003);
}

TEST_F(GroupModelTest, ModifyFormatSendsTheEventToTheGroupsThatUseIt) {
  const int six[] = {0x100, 0x200, 0x300, 0x600, 0x800, 0x900};
  const int id = model.AddFormat(6, L"six", six);
  const int user = AddSet(GT_OUTPUT_SET, id);
  const int other = AddSet(GT_OUTPUT_SET, k51);
  observer.events.clear();

  EXPECT_FALSE(model.ModifyFormat(k51, 6, L"x", six));  // presets stay
  EXPECT_FALSE(model.ModifyFormat(0x10009, 6, L"x", six));
  const int bad[] = {0x101};
  // The codes are checked before anything is changed: the format keeps its old name after the
  // refusal.
  EXPECT_FALSE(model.ModifyFormat(id, 1, L"bad", bad));
  EXPECT_EQ(model.FindFormat(id)->name, L"six");

  // A count of 0 without a layout changes the name alone. The group that uses the format gets a
  // format event with no structure flag.
  EXPECT_TRUE(model.ModifyFormat(id, 0, L"renamed", nullptr));
  EXPECT_EQ(observer.events, (std::vector<SGroupEvent>{{GE_FORMAT, user, -1}}));
  // Going from 6 to 2 channels changes the number of elements, so the structure flag is added.
  EXPECT_TRUE(model.ModifyFormat(id, 2, L"two", six));
  EXPECT_EQ(observer.events.back(), (SGroupEvent{GE_STRUCTURE | GE_FORMAT, user, -1}));
  EXPECT_EQ(model.FindFormat(id)->channelCount, 2);
  EXPECT_EQ(G(other)->count, 6u);
}

// Readers index a group's layout by its elements: a format that changes its channel count takes
// the element count of its groups along, keeping the elements that remain.
TEST_F(GroupModelTest, ModifyFormatKeepsTheElementsOfItsGroupsInStepWithTheLayout) {
  const int six[] = {0x100, 0x200, 0x300, 0x600, 0x800, 0x900};
  const int id = model.AddFormat(6, L"six", six);
  const int user = AddSet(GT_OUTPUT_SET, id);
  // The elements refer to outputs 11 to 16, so a kept element can be told by its reference.
  for (u32 i = 0; i < 6; ++i) {
    SElement e;
    e.kind = EK_CHANNEL;
    e.ref = 11 + i;
    model.SetElement(static_cast<unsigned>(user), i, &e, true);
  }
  // Row numbers taken before the change show later whether the rows were kept or merely created
  // anew.
  const std::vector<u32> before{G(user)->elements[0].rowActive, G(user)->elements[1].rowActive};
  const int rows = mp.UsedRows();

  ASSERT_TRUE(model.ModifyFormat(id, 2, L"two", six));
  ASSERT_EQ(G(user)->count, 2u);
  EXPECT_EQ(G(user)->elements[1].ref, 12u) << "the remaining channels keep their outputs";
  EXPECT_EQ(G(user)->elements[1].rowActive, before[1]) << "and their rows";
  // Each element owns 7 rows, so four lost channels give back 28.
  EXPECT_EQ(mp.UsedRows(), rows - 4 * 7) << "the rows of the four channels gone are released";

  const int three[] = {0x100, 0x200, 0x300};
  // Growing again keeps the first two elements and appends one with rows of its own.
  ASSERT_TRUE(model.ModifyFormat(id, 3, L"three", three));
  ASSERT_EQ(G(user)->count, 3u);
  EXPECT_EQ(G(user)->elements[0].ref, 11u);
  EXPECT_TRUE(G(user)->elements[2].rowsReady) << "a new channel gets its rows";
  for (u32 i = 0; i < G(user)->count; ++i)
    EXPECT_LT(static_cast<int>(i), model.FindFormat(G(user)->inFormat)->channelCount);
}

TEST_F(GroupModelTest, RemovingACustomFormatRemovesEveryGroupThatUsesIt) {
  const int codes[] = {0x100, 0x200};
  const int id = model.AddFormat(2, L"pair", codes);
  // A group with a preset format, to show that the removal stops at the users of the custom one.
  const int keep = AddSet(GT_INPUT_SET, kStereo);
  const int a = AddSet(GT_INPUT_SET, id);
  const int b = AddSet(GT_OUTPUT_SET, id);
  EXPECT_FALSE(model.RemoveFormat(kStereo));
  EXPECT_TRUE(model.RemoveFormat(id));
  EXPECT_EQ(G(a), nullptr);
  EXPECT_EQ(G(b), nullptr);
  EXPECT_NE(G(keep), nullptr);
  EXPECT_EQ(model.FindFormat(id), nullptr);
  // The first removal already took the id out of the table, so a second one fails.
  EXPECT_FALSE(model.RemoveFormat(id));
}

// --- groups ---------------------------------------------------------------------------------------

TEST_F(GroupModelTest, AddGroupBuildsTheElementsAndAnnouncesTheGroup) {
  // A number of -1 asks for the lowest free one, here 0.
  const int id = model.AddGroup(L"Main", GT_OUTPUT_SET, k51, 0, 0, -1, false);
  EXPECT_EQ(id, 1);
  const SGroup* g = G(id);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->name, L"Main");
  EXPECT_EQ(g->number, 0);
  EXPECT_EQ(g->count, 6u);
  for (u32 i = 0; i < g->count; ++i) EXPECT_EQ(g->elements[i].rowsReady, 1) << i;
  // The structure event comes before the added event. Observers hear of the elements first, and
  // both events already carry the final id.
  EXPECT_EQ(observer.events,
            (std::vector<SGroupEvent>{{GE_STRUCTURE | GE_FORMAT, id, -1}, {GE_ADDED, id, -1}}));
  EXPECT_EQ(model.AddGroup(L"Silent", GT_INPUT_SET, kStereo, 0, 0, 0, true), 2);
  EXPECT_EQ(observer.events.size(), 2u);
}

// The model keeps a single talkback group. A second request writes its name, option and formats
// into the first one and returns that id, ignoring the number 3 it asked for.
TEST_F(GroupModelTest, ASecondTalkbackGroupReturnsTheFirst) {
  const int first = model.AddGroup(L"Talk back input", GT_TALKBACK, kMulti, 0, 0, -1, false);
  const int set = AddSet(GT_INPUT_SET, kStereo);
  const int second = model.AddGroup(L"Talk", GT_TALKBACK, kMono, 0, 5, 3, false);
  EXPECT_EQ(second, first);
  int count = 0;
  model.GetGroupList(&count);
  EXPECT_EQ(count, 2);
  const SGroup* g = G(first);
  EXPECT_EQ(g->name, L"Talk");
  EXPECT_EQ(g->option, 5);
  EXPECT_EQ(g->inFormat, kMono);
  EXPECT_EQ(g->number, 0);                                                      // number and position stay
  // The set was the last group to take an id, so the next id follows directly on it.
  EXPECT_EQ(model.AddGroup(L"next", GT_INPUT_SET, 0, 0, 0, 0, true), set + 1);  // the counter did not move
}

TEST_F(GroupModelTest, MonitorNumbersAreHandedOutLowestFirst) {
  EXPECT_GT(model.AddGroup(L"", GT_OUTPUTS, k51, 0, 40, 0, true), 0);
  EXPECT_GT(model.AddGroup(L"", GT_OUTPUTS, k51, 0, 40, 2, true), 0);
  // Numbers 0 and 2 are taken, so the free 1 between them is handed out instead of 3.
  const int third = model.AddGroup(L"", GT_OUTPUTS, k51, 0, 40, -1, true);
  EXPECT_EQ(G(third)->number, 1);
  const int sources = model.AddGroup(L"", GT_SOURCES, kMulti, 0, 16, -1, true);
  EXPECT_EQ(G(sources)->number, 0);  // numbers are counted per type
  const int set = model.AddGroup(L"", GT_INPUT_SET, kStereo, 0, 0, -1, true);
  EXPECT_EQ(G(set)->number, 0);
  // Fills 3 to 15. With 0, 1 and 2 in use, all sixteen numbers of this type are then gone.
  for (int n = 3; n < 16; ++n) ASSERT_GT(model.AddGroup(L"", GT_OUTPUTS, k51, 0, 40, -1, true), 0);
  EXPECT_EQ(model.AddGroup(L"", GT_OUTPUTS, k51, 0, 40, -1, true), -1);
  // A number asked for by name must lie in 0 to 15 as well.
  EXPECT_EQ(model.AddGroup(L"", GT_INPUT_SET, kStereo, 0, 0, 16, true), -1);
}

TEST_F(GroupModelTest, TheTableHoldsTwoHundredFiftySixGroups) {
  // Format 0 gives groups without elements, which keeps the loop light. An explicit number 0 may
  // be repeated by groups of this type.
  for (int i = 0; i < 256; ++i) ASSERT_GT(model.AddGroup(L"", GT_INPUT_SET, 0, 0, 0, 0, true), 0);
  EXPECT_EQ(model.AddGroup(L"", GT_INPUT_SET, 0, 0, 0, 0, true), -1);
}

// Group ids run from 1 to 0xFFFF and then start over. The test drives the counter to its end and
// checks that the next id is one that no group holds.
TEST_F(GroupModelTest, AfterTheIdCounterWrapsIdsInUseAreSkipped) {
  const int talkback = model.AddGroup(L"Talk back input", GT_TALKBACK, kMulti, 0, 0, -1, true);
  ASSERT_EQ(talkback, 1);
  const int second = model.AddGroup(L"", GT_INPUT_SET, 0, 0, 0, 0, true);
  ASSERT_EQ(second, 2);
  int id = 0;
  // Each added group is removed at once: the counter moves on while the table stays far below its
  // limit.
  for (int i = 3; i <= 0xFFFF; ++i) {
    id = model.AddGroup(L"", GT_INPUT_SET, 0, 0, 0, 0, true);
    model.RemoveGroup(static_cast<unsigned>(id), true);
  }
  ASSERT_EQ(id, 0xFFFF);
  // Frees id 2, so that after the wrap 1 is the id in use and 2 the first free one.
  model.RemoveGroup(static_cast<unsigned>(second), true);
  EXPECT_EQ(model.AddGroup(L"", GT_INPUT_SET, 0, 0, 0, 0, true), 2);  // 1 still belongs to the talkback
}

TEST_F(GroupModelTest, GroupQueriesFindByIdAndByNumber) {
  const int a = model.AddGroup(L"", GT_OUTPUTS, k51, 0, 40, 4, true);
  const int b = model.AddGroup(L"", GT_SOURCES, kMulti, 0, 16, 4, true);
  unsigned position = 99;
  EXPECT_EQ(model.GetGroup(b, &position)->id, b);
  EXPECT_EQ(position, 1u);
  EXPECT_EQ(model.GetGroup(77, &position), nullptr);
  // When nothing is found, the position is the number of groups, one past the last record.
  EXPECT_EQ(position, 2u);
  EXPECT_EQ(model.FindGroupByNumber(GT_OUTPUTS, 4)->id, a);
  // Number 4 exists for two types, so the type is part of the search; an unassigned number gives
  // null.
  EXPECT_EQ(model.FindGroupByNumber(GT_OUTPUTS, 3), nullptr);
}

TEST_F(GroupModelTest, SetGroupNumberTakesTheNumberFromAnotherGroupOfTheType) {
  const int a = model.AddGroup(L"", GT_OUTPUTS, k51, 0, 40, 2, true);
  const int b = model.AddGroup(L"", GT_OUTPUTS, k51, 0, 40, 5, true);
  const int s = model.AddGroup(L"", GT_SOURCES, kMulti, 0, 16, 5, true);
  observer.events.clear();
  // Group b holds 5 and loses it. It gets 0 and not the old number of a, so this is no swap, and
  // its event is sent before the one for a.
  EXPECT_EQ(model.SetGroupNumber(static_cast<unsigned>(a), 5), S_OK);
  EXPECT_EQ(G(a)->number, 5);
  EXPECT_EQ(G(b)->number, 0);
  // The sources group has number 5 as well, but numbers of another type don't collide.
  EXPECT_EQ(G(s)->number, 5);
  EXPECT_EQ(observer.events, (std::vector<SGroupEvent>{{GE_NUMBER, b, -1}, {GE_NUMBER, a, -1}}));
  EXPECT_EQ(model.SetGroupNumber(999, 1), E_FAIL);
}

TEST_F(GroupModelTest, OptionAndNameChangesAreAnnouncedUnlessSilent) {
  const int set = AddSet(GT_OUTPUT_SET, kStereo);
  const int mon = model.AddGroup(L"", GT_OUTPUTS, kMulti, 0, 40, 0, true);
  AddRef(mon, set);
  observer.events.clear();
  // Setting the value the group already has succeeds without an event.
  EXPECT_EQ(model.SetGroupOption(static_cast<unsigned>(set), 0, false), S_OK);
  EXPECT_TRUE(observer.events.empty());
  model.SetGroupOption(static_cast<unsigned>(set), 32, false);
  EXPECT_EQ(observer.events, (std::vector<SGroupEvent>{{GE_OPTION, set, -1}}));
  EXPECT_EQ(G(set)->option, 32);
  observer.events.clear();
  // Renaming a set sends element events for the monitor elements showing it, even when silent.
  EXPECT_EQ(model.SetGroupName(static_cast<unsigned>(set), L"Near", true), S_OK);
  EXPECT_EQ(G(set)->name, L"Near");
  EXPECT_EQ(observer.events, (std::vector<SGroupEvent>{{GE_ELEMENT, mon, 0}}));
  observer.events.clear();
  model.SetGroupName(static_cast<unsigned>(set), L"Far", false);
  EXPECT_EQ(observer.events, (std::vector<SGroupEvent>{{GE_NAME, set, -1}, {GE_ELEMENT, mon, 0}}));
  EXPECT_EQ(model.SetGroupName(999, L"x", false), E_KV_INVALID);
  EXPECT_EQ(model.SetGroupOption(999, 1, false), E_KV_INVALID);
}

// A set keeps its elements by position, not by channel: element 5 is Lfe in 5.1 and Lr in 7.1, yet
// it keeps its rows. A matrix follows the channels instead, as a later test shows.
TEST_F(GroupModelTest, ChangingASetFrom51To71KeepsTheSixElementsWithTheirRows) {
  const int set = AddSet(GT_OUTPUT_SET, k51);
  std::vector<u32> rows;
  for (u32 i = 0; i < 6; ++i) rows.push_back(G(set)->elements[i].rowActive);
  observer.events.clear();

  EXPECT_EQ(model.SetGroupFormats(static_cast<unsigned>(set), k71, 0, false), S_OK);
  const SGroup* g = G(set);
  ASSERT_EQ(g->count, 8u);
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(g->elements[i].rowActive, rows[i]) << i;
  EXPECT_EQ(g->elements[6].rowsReady, 1);
  EXPECT_EQ(mp.CountCalls("RemoveElementRows"), 0);
  EXPECT_EQ(observer.events, (std::vector<SGroupEvent>{{GE_STRUCTURE | GE_FORMAT, set, -1}}));

  observer.events.clear();
  // Setting the same format again is a success without an event.
  EXPECT_EQ(model.SetGroupFormats(static_cast<unsigned>(set), k71, 0, false), S_OK);
  EXPECT_TRUE(observer.events.empty());

  // Back to 5.1: the two extra elements lose their rows and bands.
  const u32 seventh = G(set)->elements[6].rowActive;
  // Elements 6 and 7 fall away. Both lose their rows, which makes the two RemoveElementRows calls
  // counted below.
  model.SetGroupFormats(static_cast<unsigned>(set), k51, 0, false);
  EXPECT_TRUE(mp.Called("RemoveElementRows(" + std::to_string(seventh) + ")"));
  EXPECT_TRUE(mp.Called("RemoveEqRows(" + std::to_string(set) + ",7,-1)"));
  EXPECT_EQ(mp.CountCalls("RemoveElementRows"), 2);

  // Same count: event 4.
  const int six[] = {0x100, 0x200, 0x300, 0x400, 0x500, 0x600};
  // Six channels like 5.1, so the elements stay and the event has no structure flag.
  const int custom = model.AddFormat(6, L"six", six);
  observer.events.clear();
  model.SetGroupFormats(static_cast<unsigned>(set), custom, 0, false);
  EXPECT_EQ(observer.events, (std::vector<SGroupEvent>{{GE_FORMAT, set, -1}}));
  EXPECT_EQ(model.SetGroupFormats(999, k51, 0, false), E_KV_INVALID);
}

TEST_F(GroupModelTest, AFormatOutsideTheTableLeavesTheGroupEmpty) {
  const int set = AddSet(GT_OUTPUT_SET, k51);
  // An unknown format is not an error here. The call succeeds, the format becomes 0 and the six
  // elements go together with their rows.
  EXPECT_EQ(model.SetGroupFormats(static_cast<unsigned>(set), 0x99, 0, true), S_OK);
  EXPECT_EQ(G(set)->count, 0u);
  EXPECT_EQ(G(set)->inFormat, 0);
  EXPECT_EQ(mp.CountCalls("RemoveElementRows"), 6);
}

// In a multi group SetElement also changes the size: writing directly behind the last element
// appends, and writing reference 0 removes.
TEST_F(GroupModelTest, AMultiGroupKeepsItsSizeWhenItsFormatIsSetAgain) {
  const int set = AddSet(GT_INPUT_SET, kMulti);
  EXPECT_EQ(G(set)->count, 0u);
  SElement e;
  e.kind = EK_CHANNEL;
  e.ref = 9;
  // The result is the new count when the group grows. Otherwise it is -1, both for a refusal and
  // for a successful replacement or removal, so -1 alone doesn't mean failure.
  EXPECT_EQ(model.SetElement(static_cast<unsigned>(set), 0, &e, true), 1);  // grows by one past the end
  e.ref = 10;
  EXPECT_EQ(model.SetElement(static_cast<unsigned>(set), 1, &e, true), 2);
  e.ref = 0;
  EXPECT_EQ(model.SetElement(static_cast<unsigned>(set), 0, &e, true), -1);  // shrinks with ref 0
  ASSERT_EQ(G(set)->count, 1u);
  EXPECT_EQ(G(set)->elements[0].ref, 10u);
  e.ref = 11;
  EXPECT_EQ(model.SetElement(static_cast<unsigned>(set), 0, &e, true), -1);
  EXPECT_EQ(G(set)->elements[0].ref, 11u);
  // With one element, index 1 would append; index 2 would leave a gap and is refused.
  EXPECT_EQ(model.SetElement(static_cast<unsigned>(set), 2, &e, true), -1);

  const int fixed = AddSet(GT_INPUT_SET, kStereo);
  // A group with a fixed format doesn't grow, not even directly behind its last element.
  EXPECT_EQ(model.SetElement(static_cast<unsigned>(fixed), 2, &e, true), -1);
  EXPECT_EQ(G(fixed)->count, 2u);
}

// When the formats of a matrix change, a cell follows its pair of input and output channels. Its
// rows move with it, so the values survive even though the cell's index changes.
TEST_F(GroupModelTest, AMatrixKeepsTheCellsWhoseChannelsRemain) {
  const int m = model.AddGroup(L"Fold", GT_MATRIX, k51, kStereo, 0, 0, false);
  SGroup* g = G(m);
  ASSERT_EQ(g->count, 12u);
  ASSERT_EQ(g->columns, 2u);
  // 5.1 is L C R Ls Rs Lfe; mark the Lfe to R cell (5 x 2 + 1).
  mp.rows[g->elements[11].rowLevel].value = -6.0f;
  std::map<int, u32> rowOfInput;  // input position in 5.1 -> rowActive of its cell to L
  // With two columns, cell t * 2 is input t to the left output.
  for (int t = 0; t < 6; ++t) rowOfInput[t] = g->elements[t * 2].rowActive;
  const u32 lfeToR = g->elements[11].rowActive;

  EXPECT_EQ(model.SetGroupFormats(static_cast<unsigned>(m), k71, kStereo, false), S_OK);
  g = G(m);
  ASSERT_EQ(g->count, 16u);
  // 7.1 is L C R Ls Rs Lr Rr Lfe: Lfe moved from input 5 to input 7.
  const int from51[8] = {0, 1, 2, 3, 4, -1, -1, 5};
  for (int t = 0; t < 8; ++t) {
    if (from51[t] < 0) {
      EXPECT_NE(g->elements[t * 2].rowActive, 0u);
      EXPECT_EQ(g->elements[t * 2].kind, EK_CELL);
      continue;
    }
    EXPECT_EQ(g->elements[t * 2].rowActive, rowOfInput[from51[t]]) << t;
  }
  // Lfe to R was 5 * 2 + 1 = 11 and is now 7 * 2 + 1 = 15, with the same row.
  EXPECT_EQ(g->elements[15].rowActive, lfeToR);
  EXPECT_FLOAT_EQ(mp.Value(g->elements[15].rowLevel), -6.0f);
  EXPECT_EQ(mp.rows[lfeToR].key, ElementKey(m, 15));  // the rows follow the cell
  EXPECT_TRUE(mp.Called("SetElementRowKeys(" + std::to_string(m) + ",15)"));
  // All six old inputs exist in 7.1, so no cell is lost.
  EXPECT_EQ(mp.CountCalls("RemoveElementRows"), 0);
}

// The groups of one monitor belong together by their number. Removing the outputs group with
// number 3 also takes the sources, meters and fold-down groups of that number, but leaves monitor
// 2 and the shared output set.
TEST_F(GroupModelTest, RemovingAMonitorRemovesItsGroupsAndTheReferencesToThem) {
  const int set = AddSet(GT_OUTPUT_SET, kStereo);
  const int out3 = model.AddGroup(L"", GT_OUTPUTS, kMulti, 0, 40, 3, true);
  const int src3 = model.AddGroup(L"", GT_SOURCES, kMulti, 0, 16, 3, true);
  const int met3 = model.AddGroup(L"", GT_METERS, kMulti, 0, 40, 3, true);
  const int fold3 = model.AddGroup(L"", GT_FOLD_DOWN, kMulti, 0, 16, 3, true);
  const int out2 = model.AddGroup(L"", GT_OUTPUTS, kMulti, 0, 40, 2, true);
  const int src2 = model.AddGroup(L"", GT_SOURCES, kMulti, 0, 16, 2, true);
  AddRef(out3, set);
  AddRef(src2, out3);  // a monitor fed by monitor 3
  AddRef(src2, met3);
  AddRef(src2, set);
  observer.events.clear();

  EXPECT_EQ(model.RemoveGroup(static_cast<unsigned>(out3), false), S_OK);
  for (int gone : {out3, src3, met3, fold3}) EXPECT_EQ(G(gone), nullptr) << gone;
  for (int kept : {set, out2, src2}) EXPECT_NE(G(kept), nullptr) << kept;
  // Three references went in. Those to the outputs and meters of monitor 3 are gone, and the one
  // to the set remains.
  ASSERT_EQ(G(src2)->count, 1u);
  EXPECT_EQ(G(src2)->elements[0].ref, static_cast<u32>(set));
  EXPECT_TRUE(mp.Called("ResetMonitorRows(3)"));
  int removed = 0;
  // Only the removal events are counted, because the element changes in the remaining groups may
  // announce themselves in between.
  for (const SGroupEvent& e : observer.events) removed += e.event == GE_REMOVED;
  EXPECT_EQ(removed, 4);
  EXPECT_EQ(model.RemoveGroup(static_cast<unsigned>(out3), false), E_KV_INVALID);
}

TEST_F(GroupModelTest, RemovingAGroupMovesTheLaterRecordsDown) {
  const int a = AddSet(GT_INPUT_SET, kStereo);
  const int b = AddSet(GT_INPUT_SET, k51);
  int count = 0;
  SGroup* table = model.GetGroupList(&count);
  // Points at the second record and not at the group itself, so it shows what becomes of the place
  // the group moved out of.
  SGroup* second = &table[1];
  const u32 rowsBefore = static_cast<u32>(mp.UsedRows());
  model.RemoveGroup(static_cast<unsigned>(a), true);
  model.GetGroupList(&count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(table[0].id, b);
  EXPECT_EQ(second->id, -1);  // the record stays where it was, cleared
  EXPECT_EQ(second->count, 0u);
  // Two elements of 7 rows each are released with the stereo set.
  EXPECT_EQ(static_cast<u32>(mp.UsedRows()), rowsBefore - 14);
}

// --- elements -------------------------------------------------------------------------------------

TEST_F(GroupModelTest, AddElementReturnsTheNewCountAndKeepsGroupReferencesUnique) {
  const int mon = model.AddGroup(L"", GT_OUTPUTS, kMulti, 0, 40, 0, true);
  const int a = AddSet(GT_OUTPUT_SET, kStereo);
  const int b = AddSet(GT_OUTPUT_SET, kStereo);
  observer.events.clear();
  SElement e;
  e.kind = EK_GROUP;
  e.ref = static_cast<u32>(a);
  // The result of a successful addition is the new count, not the index of the new element.
  EXPECT_EQ(model.AddElement(static_cast<unsigned>(mon), &e, false), 1);
  e.ref = static_cast<u32>(b);
  EXPECT_EQ(model.AddElement(static_cast<unsigned>(mon), &e, false), 2);
  EXPECT_EQ(observer.events, (std::vector<SGroupEvent>{{GE_STRUCTURE | GE_ELEMENT, mon, 0},
                                                       {GE_STRUCTURE | GE_ELEMENT, mon, 1}}));
  EXPECT_TRUE(mp.Called("AddElementRows(" + std::to_string(mon) + ",1)"));
  EXPECT_TRUE(mp.Called("ValidateSetReferences(" + std::to_string(mon) + ")"));
  observer.events.clear();
  e.ref = static_cast<u32>(a);
  // Here the result is an index, 0. Callers can't tell from the number alone whether something was
  // added.
  EXPECT_EQ(model.AddElement(static_cast<unsigned>(mon), &e, false), 0);  // the existing index
  EXPECT_TRUE(observer.events.empty());
  // The same reference value as a channel is no duplicate: uniqueness applies to elements of kind
  // EK_GROUP.
  e.kind = EK_CHANNEL;
  EXPECT_EQ(model.AddElement(static_cast<unsigned>(mon), &e, false), 3);  // channels may repeat
  EXPECT_EQ(model.AddElement(999, &e, false), -1);
  EXPECT_EQ(model.AddElement(static_cast<unsigned>(mon), nullptr, false), -1);
}

// In a sources group with option 32 one element has to stay on. Removing the active one therefore
// switches on another, while the rows of the rest keep their numbers and only get new keys.
TEST_F(GroupModelTest, RemoveElementReKeysTheRestAndKeepsOneElementOnInAnOption32Group) {
  const int src = model.AddGroup(L"", GT_SOURCES, kMulti, 0, 32, 0, true);
  for (int ref = 1; ref <= 3; ++ref) AddRef(src, 100 + ref);
  SGroup* g = G(src);
  // The first element is the one that is on, so its removal leaves none active.
  mp.rows[g->elements[0].rowActive].value = 1.0f;
  mp.rows[g->elements[1].rowActive].value = 0.0f;
  mp.rows[g->elements[2].rowActive].value = 0.0f;
  const u32 secondActive = g->elements[1].rowActive;
  observer.events.clear();

  EXPECT_EQ(model.RemoveElement(static_cast<unsigned>(src), 0, false), S_OK);
  g = G(src);
  ASSERT_EQ(g->count, 2u);
  EXPECT_EQ(g->elements[0].ref, 102u);
  EXPECT_TRUE(mp.Called("SetRowGroupKeys(" + std::to_string(src) + ")"));
  // Same row, but its key now names element 0, the place the second element moved to.
  EXPECT_EQ(mp.rows[secondActive].key, ElementKey(src, 0));
  EXPECT_FLOAT_EQ(mp.Value(secondActive), 1.0f);  // switched on: none of the rest was on
  EXPECT_EQ(observer.events, (std::vector<SGroupEvent>{{GE_STRUCTURE | GE_ELEMENT, src, 0}}));

  EXPECT_EQ(model.RemoveElement(static_cast<unsigned>(src), 2, false), E_KV_INVALID);
  EXPECT_EQ(model.RemoveElement(static_cast<unsigned>(src), static_cast<unsigned>(-1), false), E_KV_INVALID);
  model.RemoveElement(static_cast<unsigned>(src), 0, true);
  model.RemoveElement(static_cast<unsigned>(src), 0, true);
  EXPECT_EQ(G(src)->count, 0u);
  // The array is released with the last element, so code reading an empty group must go by the
  // count.
  EXPECT_EQ(G(src)->elements, nullptr);
}

TEST_F(GroupModelTest, ElementsOfAMonitorGroupAreFoundMovedAndRemovedByReference) {
  const int src = model.AddGroup(L"", GT_SOURCES, kMulti, 0, 16, 0, true);
  // Reference 7 occurs twice, to show that a removal by reference takes every match.
  for (int ref : {7, 8, 7, 9}) AddRef(src, ref, EK_CHANNEL);
  unsigned index = 99;
  EXPECT_EQ(model.FindElement(src, 9, &index), S_OK);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(model.FindElement(src, 5, &index), E_KV_INVALID);
  EXPECT_EQ(model.FindElement(src, -1, &index), E_KV_INVALID);

  observer.events.clear();
  // The arguments are the reference to look for and its target index. The elements in between move
  // up by one.
  EXPECT_EQ(model.MoveElement(static_cast<unsigned>(src), 9, 0, false), S_OK);
  std::vector<u32> refs;
  for (u32 i = 0; i < G(src)->count; ++i) refs.push_back(G(src)->elements[i].ref);
  EXPECT_EQ(refs, (std::vector<u32>{9, 7, 8, 7}));
  // The event carries the old index, 3, and not the target.
  EXPECT_EQ(observer.events, (std::vector<SGroupEvent>{{GE_STRUCTURE | GE_ELEMENT, src, 3}}));
  EXPECT_EQ(model.MoveElement(static_cast<unsigned>(src), 8, 3, true), S_OK);
  EXPECT_EQ(G(src)->elements[3].ref, 8u);
  // Four elements allow targets 0 to 3.
  EXPECT_EQ(model.MoveElement(static_cast<unsigned>(src), 8, 4, true), E_KV_INVALID);

  EXPECT_EQ(model.RemoveElementsByRef(static_cast<unsigned>(src), 7, true), S_OK);
  // Both elements with reference 7 went; 9 and 8 are left.
  EXPECT_EQ(G(src)->count, 2u);

  const int set = AddSet(GT_INPUT_SET, kStereo);
  // An input set has no elements to be moved or removed by reference. This gives E_FAIL, while a
  // bad reference or index in a monitor group gives E_KV_INVALID.
  EXPECT_EQ(model.MoveElement(static_cast<unsigned>(set), 0, 1, true), E_FAIL);
  EXPECT_EQ(model.RemoveElementsByRef(static_cast<unsigned>(set), 0, true), E_FAIL);
  EXPECT_EQ(model.RemoveElementsByRef(static_cast<unsigned>(src), -1, true), E_KV_INVALID);
}

TEST_F(GroupModelTest, ExpandedElementsReplaceGroupReferencesOneLevelDeep) {
  const int inner = AddSet(GT_INPUT_SET, kMulti);
  AddRef(inner, 5, EK_CHANNEL);
  const int set = AddSet(GT_INPUT_SET, kMulti);
  AddRef(set, 1, EK_CHANNEL);
  AddRef(set, 2, EK_CHANNEL);
  const int src = model.AddGroup(L"", GT_SOURCES, kMulti, 0, 16, 0, true);
  AddRef(src, set);
  AddRef(src, 3, EK_CHANNEL);
  AddRef(src, 999);  // a missing group adds nothing
  const int outer = model.AddGroup(L"", GT_SOURCES, kMulti, 0, 16, 1, true);
  AddRef(outer, src);

  std::unique_ptr<SElement[]> out;
  // The set contributes its two channels, the direct channel one, and the missing group none.
  ASSERT_EQ(model.GetExpandedElements(src, &out), 3u);
  EXPECT_EQ(out[0].ref, 1u);
  EXPECT_EQ(out[1].ref, 2u);
  EXPECT_EQ(out[2].ref, 3u);
  // The reference to src is replaced by the three elements of src, among them the missing group
  // 999, which is not looked up at this level.
  ASSERT_EQ(model.GetExpandedElements(outer, &out), 3u);
  EXPECT_EQ(out[0].kind, EK_GROUP);  // one level only
  std::unique_ptr<SElement[]> untouched;
  EXPECT_EQ(model.GetExpandedElements(-1, &untouched), 0u);
  EXPECT_EQ(model.GetExpandedElements(999, &untouched), 0u);
  // A group that isn't found leaves the caller's pointer alone.
  EXPECT_EQ(untouched, nullptr);
  (void)inner;
}

TEST_F(GroupModelTest, AddGroupCopyCopiesTheElementsWithNewRows) {
  const int src = model.AddGroup(L"Src", GT_INPUT_SET, kMulti, 0, 0, 0, true);
  AddRef(src, 17, EK_CHANNEL);
  AddRef(src, 18, EK_CHANNEL);
  observer.events.clear();
  const int copy = model.AddGroupCopy(G(src));
  ASSERT_GT(copy, src);
  const SGroup* g = G(copy);
  ASSERT_EQ(g->count, 2u);
  EXPECT_EQ(g->name, L"Src");
  EXPECT_EQ(g->elements[1].ref, 18u);
  EXPECT_EQ(g->elements[1].rowsReady, 1);
  // The copy must not share rows with its source, or a change to one group would also change the
  // other.
  EXPECT_NE(g->elements[1].rowActive, G(src)->elements[1].rowActive);
  // One event combines structure and addition, where AddGroup sends two.
  EXPECT_EQ(observer.events, (std::vector<SGroupEvent>{{GE_STRUCTURE | GE_ADDED, copy, -1}}));
  EXPECT_EQ(model.AddGroupCopy(nullptr), -1);
}

// --- use of groups ----------------------------------------------------------------------------------

class UseTest : public GroupModelTest {
 protected:
  // Monitor 1 shows near with channels 1 and 2, and monitor 2 shows far with channel 3. No monitor
  // shows spare or inputs. Channel 1 is in both near and spare, which the tests need to tell a
  // used set from an unused one.
  void SetUp() override {
    near = AddSet(GT_OUTPUT_SET, kMulti);
    AddRef(near, 1, EK_CHANNEL);
    AddRef(near, 2, EK_CHANNEL);
    far = AddSet(GT_OUTPUT_SET, kMulti);
    AddRef(far, 3, EK_CHANNEL);
    spare = AddSet(GT_OUTPUT_SET, kMulti);
    AddRef(spare, 1, EK_CHANNEL);
    inputs = AddSet(GT_INPUT_SET, kStereo);
    mon1 = model.AddGroup(L"", GT_OUTPUTS, kMulti, 0, 40, 1, true);
    AddRef(mon1, near);
    mon2 = model.AddGroup(L"", GT_OUTPUTS, kMulti, 0, 40, 2, true);
    AddRef(mon2, far);
    meters = model.AddGroup(L"", GT_METERS, kMulti, 0, 40, 1, true);
  }
  int near = 0, far = 0, spare = 0, inputs = 0, mon1 = 0, mon2 = 0, meters = 0;
};

TEST_F(UseTest, IsElementUsedFindsOutputsAndSets) {
  int number = -1;
  // Kind 2 asks about a whole set and reports the number of the monitor that shows it; kind 1 asks
  // about a channel.
  EXPECT_TRUE(model.IsElementUsed(near, 2, &number, nullptr));
  EXPECT_EQ(number, 1);
  EXPECT_FALSE(model.IsElementUsed(spare, 2, nullptr, nullptr));
  EXPECT_TRUE(model.IsElementUsed(3, 1, &number, nullptr));
  EXPECT_EQ(number, 0);  // the output set's number
  EXPECT_FALSE(model.IsElementUsed(7, 1, nullptr, nullptr));
}

TEST_F(UseTest, AChannelIsActiveOnlyWhileItsSetIsSwitchedOnInAMonitor) {
  bool active = false;
  EXPECT_TRUE(model.IsElementUsed(3, 1, nullptr, &active));
  EXPECT_TRUE(active);
  // Switches off the element of monitor 2 that shows far. The channel remains in use but is no
  // longer active.
  mp.rows[G(mon2)->elements[0].rowActive].value = 0.0f;
  EXPECT_TRUE(model.IsElementUsed(3, 1, nullptr, &active));
  EXPECT_FALSE(active);
  // Channel 1 is in `near` (in use) and in `spare` (not in use): the used set answers.
  mp.rows[G(near)->elements[0].rowActive].value = 0.0f;
  // Set to true again so that the false below has to be written by the call.
  active = true;
  EXPECT_TRUE(model.IsElementUsed(1, 1, nullptr, &active));
  EXPECT_FALSE(active);
}

TEST_F(UseTest, CanAddElementRefusesAChannelThatAnotherMonitorDrives) {
  const SGroup* target1 = G(mon1);
  const SGroup* target2 = G(mon2);
  EXPECT_FALSE(model.CanAddElement(spare, 1, 3, target1, false));  // channel 3 belongs to monitor 2
  // Monitor 2 already drives channel 3, so a further set may carry it as long as the target is
  // that same monitor.
  EXPECT_TRUE(model.CanAddElement(spare, 1, 3, target2, false));
  EXPECT_FALSE(model.CanAddElement(far, 1, 3, target2, true));  // already in this very set
  EXPECT_FALSE(model.CanAddElement(spare, 1, 3, G(meters), false));
  // Channel 9 is in no set, and reference 0 on the next line names no channel, so neither can
  // conflict.
  EXPECT_TRUE(model.CanAddElement(spare, 1, 9, target1, false));
  EXPECT_TRUE(model.CanAddElement(spare, 1, 0, target1, false));
  EXPECT_FALSE(model.CanAddElement(999, 1, 3, target1, false));
  EXPECT_FALSE(model.CanAddElement(spare, 1, 3, nullptr, false));
  // A set as a whole: refused when in use, or when one of its channels belongs to another monitor.
  EXPECT_FALSE(model.CanAddElement(near, 2, 0, target2, false));
  // This set is in no monitor, but its channel 3 belongs to monitor 2. Monitor 1 may not take the
  // set, while monitor 2 may.
  const int mixed = AddSet(GT_OUTPUT_SET, kMulti);
  AddRef(mixed, 3, EK_CHANNEL);
  EXPECT_FALSE(model.CanAddElement(mixed, 2, 0, target1, false));
  EXPECT_TRUE(model.CanAddElement(mixed, 2, 0, target2, false));
}

TEST_F(UseTest, UnusedSetsAreListedAndRemoved) {
  // Input sets count as well as output sets, listed in table order. The meters group is left out
  // although nothing refers to it.
  EXPECT_EQ(model.GetUnusedGroups(),
            (std::vector<unsigned>{static_cast<unsigned>(spare), static_cast<unsigned>(inputs)}));
  EXPECT_EQ(model.RemoveUnusedGroups(), S_OK);
  EXPECT_EQ(G(spare), nullptr);
  EXPECT_EQ(G(inputs), nullptr);
  EXPECT_NE(G(near), nullptr);
  EXPECT_TRUE(model.GetUnusedGroups().empty());
}

// --- observers ------------------------------------------------------------------------------------

TEST_F(GroupModelTest, SixteenObserversFitAndHandlesAreChecked) {
  RecordingGroupObserver more;
  EXPECT_EQ(model.RegisterGrpCallback(nullptr), 0u);
  // The fixture's observer has handle 1, so fifteen places are left.
  for (unsigned h = 2; h <= 16; ++h) EXPECT_EQ(model.RegisterGrpCallback(&more), h);
  EXPECT_EQ(model.RegisterGrpCallback(&more), 0u);
  EXPECT_FALSE(model.UnregisterGrpCallback(0));
  EXPECT_FALSE(model.UnregisterGrpCallback(17));
  EXPECT_TRUE(model.UnregisterGrpCallback(5));
  // The lowest free handle is given out again, here the one just released.
  EXPECT_EQ(model.RegisterGrpCallback(&more), 5u);
  AddSet(GT_INPUT_SET, 0);
  // One event for each of the fifteen registrations. A group with format 0 has no elements, so no
  // structure event is sent.
  EXPECT_EQ(more.events.size(), 15u);  // registered twice counts twice
}

TEST_F(GroupModelTest, AnObserverMayChangeTheModelFromInsideAnEvent) {
  const int first = AddSet(GT_INPUT_SET, kStereo);
  const int second = AddSet(GT_OUTPUT_SET, kStereo);
  // On the addition of a Sources group the observer removes the first set (moving every later
  // record down) and fills the new group.
  observer.onGroup = [&](unsigned event, int id, int) {
    const SGroup* g = model.GetGroup(id, nullptr);
    // Limits the reaction to the one addition. The removal and the new element below send events
    // of their own, which come back into this function.
    if (event != GE_ADDED || !g || g->type != GT_SOURCES) return;
    // The record of the new group moves down while AddGroup is still announcing it, so the model
    // must not rely on its old position afterwards.
    model.RemoveGroup(static_cast<unsigned>(first), false);
    SElement e;
    e.kind = EK_GROUP;
    e.ref = static_cast<u32>(second);
    model.AddElement(static_cast<unsigned>(id), &e, false);
  };
  const int src = model.AddGroup(L"", GT_SOURCES, kMulti, 0, 16, 0, false);
  observer.onGroup = nullptr;
  ASSERT_NE(G(src), nullptr);
  EXPECT_EQ(G(src)->count, 1u);
  EXPECT_EQ(G(first), nullptr);
  int count = 0;
  SGroup* table = model.GetGroupList(&count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(table[0].id, second);
  EXPECT_EQ(table[1].id, src);
  // And removing an element from inside the element event of another removal.
  observer.onGroup = [&](unsigned event, int id, int) {
    // The count check ends the recursion, since each removal inside the event sends the same event
    // again.
    if (event == (GE_STRUCTURE | GE_ELEMENT) && id == src && G(src)->count > 0)
      model.RemoveElement(static_cast<unsigned>(src), 0, false);
  };
  AddRef(src, 50, EK_CHANNEL);
  // The group holds two elements here. This call removes one, and the observer removes the other
  // during the event.
  model.RemoveElement(static_cast<unsigned>(src), 0, false);
  observer.onGroup = nullptr;
  EXPECT_EQ(G(src)->count, 0u);
}

// --- capacity ---------------------------------------------------------------------------------------

struct SCapacityCase {
  // Available and used amounts of functions and inputs. They are handed to the fake and must come
  // back unchanged.
  unsigned fMax, fUsed, iMax;
  int iUsed;
  // Expected result, made of two flags: 1 when functions are free and 2 when inputs are free.
  unsigned room;
};

class CapacityTest : public GroupModelTest, public ::testing::WithParamInterface<SCapacityCase> {};

TEST_P(CapacityTest, TellsWhereTheSumsHaveRoom) {
  const SCapacityCase& c = GetParam();
  mp.functionsAvailable = c.fMax;
  mp.functionsUsed = c.fUsed;
  mp.inputsAvailable = c.iMax;
  mp.inputsUsed = c.iUsed;
  // Values that occur in no case, so an output the call leaves alone makes the test fail.
  unsigned fMax = 9, fUsed = 9, iMax = 9;
  int iUsed = 9;
  EXPECT_EQ(model.GetCapacity(&fMax, &fUsed, &iMax, &iUsed), c.room);
  EXPECT_EQ(fMax, c.fMax);
  EXPECT_EQ(fUsed, c.fUsed);
  EXPECT_EQ(iMax, c.iMax);
  EXPECT_EQ(iUsed, c.iUsed);
}

// With 3 of 32 functions and 10 of 256 inputs used, both have room: 1 + 2 = 3. A resource is full
// once the used amount equals the available one, so 32 of 32 drops the 1 and 256 of 256 drops the
// 2.
INSTANTIATE_TEST_SUITE_P(Rooms, CapacityTest,
                         ::testing::Values(SCapacityCase{32, 3, 256, 10, 3},
                                           SCapacityCase{32, 3, 256, 256, 1},
                                           SCapacityCase{32, 32, 256, 10, 2},
                                           SCapacityCase{32, 32, 256, 256, 0}));

TEST(GroupModelCapacity, WithoutProcessingEverythingIsZero) {
  TestGroupModel model{nullptr};
  unsigned fMax = 9, fUsed = 9, iMax = 9;
  int iUsed = 9;
  // Nothing available counts as no room, and the outputs are still written, here with zeros.
  EXPECT_EQ(model.GetCapacity(&fMax, &fUsed, &iMax, &iUsed), 0u);
  EXPECT_EQ(fMax + fUsed + iMax, 0u);
  EXPECT_EQ(iUsed, 0);
}

}  // namespace
