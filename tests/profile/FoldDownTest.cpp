// Fold-down matrices with their default coefficients, and the speaker EQ bands of the model.

#include "GroupModel.h"
#include "ProfileTestDoubles.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace profiletest;

namespace {

// Checks how the group model builds fold-down matrices, writes their default coefficients and
// manages the EQ bands of an output set's speakers. A matrix starts as a detached group from
// NewFoldDown, enters the model through AddGroupCopy and is then filled by ResetFoldDown, which
// needs the id that the copy received. Results are read back from the fake processing object
// attached to the model, which keeps the row values, the log of writes and the bands. The last
// test leaves that object out and pins what the EQ calls return then.
class TestGroupModel : public CGroupModel {
 public:
  TestGroupModel() : CGroupModel(nullptr) {}
  // Attaching is a separate step because the fake takes the model's address in its own
  // constructor, so the model has to exist first.
  void Attach(IMonitorProcessing* monProc) { SetMonitorProcessing(monProc); }
  HRESULT SetProfileUnit(std::wstring, bool, int) override { return E_FAIL; }
  HRESULT RemoveRemote(unsigned) override { return E_FAIL; }
  std::wstring GetProfileUnitName() override { return {}; }
  IKvParams* GetProfileUnit(int*) override { return nullptr; }
};

// Format ids. The tests rely on 2 channels for kStereo, 6 for k51 and 8 for k71; kMulti has no
// fixed layout.
constexpr int kMono = 0x10, kStereo = 0x20, kLcr = 0x30, kLcrs = 0x40, k51 = 0x50, k512 = 0x51, k71 = 0x60,
              k91 = 0x70, k914 = 0x72, k916 = 0x73, kMulti = 0x80;
// A channel code holds the channel type in the high byte and a zero-based index within that type
// in the low byte: LS is 0x800 and LS2, the second channel of the same type, is 0x801.
constexpr int L = 0x100, R = 0x200, C = 0x300, LFE = 0x600, S = 0x700, LS = 0x800, LS2 = 0x801, RS = 0x900,
              RS2 = 0x901, LR = 0xA00, RR = 0xB00;

class FoldDownTest : public ::testing::Test {
 protected:
  // The constructor body runs after both members are built, so the model receives a complete fake.
  FoldDownTest() { model.Attach(&mp); }
  TestGroupModel model;
  // Declared after model, whose address it takes.
  FakeMonitorProcessing mp{&model};
};

// --- new matrices ---------------------------------------------------------------------------------

struct SNewCase {
  // Becomes the suffix of the test name, so it must be unique in its table and use letters, digits
  // and underscores.
  const char* what;
  int src, dst;
  bool made;
};

// The id a fresh model gives its first custom format. The case table needs it as a constant
// because the parameters are built before a model exists; SetUp checks that the value still holds.
const int kCustom = 0x10001;

class NewFoldDownFormats : public FoldDownTest, public ::testing::WithParamInterface<SNewCase> {
 protected:
  void SetUp() override {
    const int codes[] = {L, R};
    // A fatal failure here keeps the test body from running, so the custom case can't pass merely
    // because the format is missing.
    ASSERT_EQ(model.AddFormat(2, L"pair", codes), kCustom);
  }
};

TEST_P(NewFoldDownFormats, TakesPresetsThatFoldDown) {
  const SNewCase& c = GetParam();
  std::unique_ptr<SGroup> g = model.NewFoldDown(L"Fold", c.src, c.dst);
  EXPECT_EQ(g != nullptr, c.made);
}

// Equal size is accepted (k51 to k51), yet k916 to itself is refused, so k916 is ruled out as a
// destination for a reason other than its size. Custom formats, kMulti, id 0 and a destination
// with more channels than the source are refused as well.
INSTANTIATE_TEST_SUITE_P(
    Formats, NewFoldDownFormats,
    ::testing::Values(SNewCase{"from_916_to_914", k916, k914, true}, SNewCase{"to_916", k916, k916, false},
                      SNewCase{"from_multi", kMulti, kStereo, false},
                      SNewCase{"to_multi", k51, kMulti, false},
                      SNewCase{"from_custom", kCustom, kStereo, false},
                      SNewCase{"widening", kStereo, k51, false}, SNewCase{"same_size", k51, k51, true},
                      SNewCase{"to_mono", k51, kMono, true}, SNewCase{"none", 0, kStereo, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(FoldDownTest, ANewMatrixHasEmptyCellsAndIsNotInTheModel) {
  const int codes[] = {L, R};
  ASSERT_EQ(model.AddFormat(2, L"pair", codes), kCustom);
  EXPECT_EQ(model.NewFoldDown(L"x", kCustom, kStereo), nullptr);
  std::unique_ptr<SGroup> g = model.NewFoldDown(L"Down", k71, k51);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->name, L"Down");
  // The id stays -1 until AddGroupCopy puts a copy into the model.
  EXPECT_EQ(g->id, -1);
  EXPECT_EQ(g->type, static_cast<u32>(GT_MATRIX));
  EXPECT_EQ(g->inFormat, k71);
  EXPECT_EQ(g->outFormat, k51);
  EXPECT_EQ(g->columns, 6u);
  // One cell for each pair of input and output: 8 inputs of 7.1 times 6 outputs of 5.1.
  ASSERT_EQ(g->count, 48u);
  for (u32 c = 0; c < g->count; ++c) {
    EXPECT_EQ(g->elements[c].kind, EK_CELL);
    EXPECT_EQ(g->elements[c].rowsReady, 0);
  }
  // Starts at -1 so that the 0 below has to come from the call.
  int groups = -1;
  model.GetGroupList(&groups);
  EXPECT_EQ(groups, 0);
}

// --- default coefficients -------------------------------------------------------------------------

struct SResetCase {
  const char* what;
  int src, dst;
  std::vector<std::tuple<int, int, float>> on;  // input code, output code, gain; every other cell off
};

class ResetFoldDownTable : public FoldDownTest, public ::testing::WithParamInterface<SResetCase> {};

// Compares each cell of the matrix with the table: a listed pair must be active at its gain, an
// unlisted one inactive at level 0. Because a listed gain can be 0 dB too, it is rowActive that
// tells such a pair from an unlisted one.
TEST_P(ResetFoldDownTable, SetsTheDefaultCoefficients) {
  const SResetCase& c = GetParam();
  std::unique_ptr<SGroup> fresh = model.NewFoldDown(L"Fold", c.src, c.dst);
  ASSERT_NE(fresh, nullptr);
  // ResetFoldDown takes a group id and writes rows, and the detached matrix has neither.
  const int id = model.AddGroupCopy(fresh.get());
  ASSERT_GT(id, 0);
  const SGroup* g = model.GetGroup(id, nullptr);
  // Disturb every row first, so that the reset has to write each of them.
  for (u32 cell = 0; cell < g->count; ++cell)
    for (u32 r : {g->elements[cell].rowActive, g->elements[cell].rowLevel, g->elements[cell].rowMute,
                  g->elements[cell].rowPan, g->elements[cell].rowPhase, g->elements[cell].rowSolo})
      mp.rows[r].value = 7.0f;
  // A nonzero option, set silently, makes the return to 0 after the reset visible.
  model.SetGroupOption(static_cast<unsigned>(id), 16, true);

  ASSERT_TRUE(model.ResetFoldDown(id));
  g = model.GetGroup(id, nullptr);
  EXPECT_EQ(g->option, 0);
  const SGroupFormat* src = model.FindFormat(c.src);
  const SGroupFormat* dst = model.FindFormat(c.dst);
  int onCount = 0;
  for (u32 cell = 0; cell < g->count; ++cell) {
    // Cells are stored input by input. From 5.1 to stereo, cell 11 is input 11 / 2 = 5 and output
    // 11 % 2 = 1, that is Lfe to R.
    const int in = src->layout[cell / g->columns].code;
    const int out = dst->layout[cell % g->columns].code;
    const SElement& e = g->elements[cell];
    float gain = 0.0f;
    bool on = false;
    for (const auto& [i, o, dB] : c.on)
      if (i == in && o == out) on = true, gain = dB;
    onCount += on;
    EXPECT_FLOAT_EQ(mp.Value(e.rowActive), on ? 1.0f : 0.0f) << std::hex << in << " -> " << out;
    EXPECT_FLOAT_EQ(mp.Value(e.rowLevel), gain) << std::hex << in << " -> " << out;
    for (u32 r : {e.rowMute, e.rowPan, e.rowPhase, e.rowSolo}) EXPECT_FLOAT_EQ(mp.Value(r), 0.0f);
  }
  // Catches a table entry whose codes are missing from the two formats: it would match no cell and
  // otherwise go unnoticed.
  EXPECT_EQ(onCount, static_cast<int>(c.on.size()));
}

// Where several inputs meet in one output, their gains drop: 7.1 to 5.1 joins side and rear at -3
// each, and 9.1 to stereo joins three channels per side at -12. A channel absent from a list must
// stay off, such as LFE from 5.1 to LCRS.
INSTANTIATE_TEST_SUITE_P(
    Defaults, ResetFoldDownTable,
    ::testing::Values(SResetCase{"from_51_to_stereo",
                                 k51,
                                 kStereo,
                                 {{L, L, 0},
                                  {R, R, 0},
                                  {C, L, -3},
                                  {C, R, -3},
                                  {LFE, L, -6},
                                  {LFE, R, -6},
                                  {LS, L, -6},
                                  {RS, R, -6}}},
                      SResetCase{"from_71_to_51",
                                 k71,
                                 k51,
                                 {{L, L, 0},
                                  {C, C, 0},
                                  {R, R, 0},
                                  {LFE, LFE, 0},
                                  {LS, LS, -3},
                                  {LR, LS, -3},
                                  {RS, RS, -3},
                                  {RR, RS, -3}}},
                      SResetCase{"from_512_to_stereo",
                                 k512,
                                 kStereo,
                                 {{L, L, 0}, {R, R, 0}, {C, L, -3}, {C, R, -3}, {LFE, L, -6}, {LFE, R, -6}}},
                      SResetCase{"from_51_to_lcrs",
                                 k51,
                                 kLcrs,
                                 {{L, L, 0}, {C, C, 0}, {R, R, 0}, {LS, S, -3}, {RS, S, -3}}},
                      SResetCase{"from_51_to_lcr",
                                 k51,
                                 kLcr,
                                 {{L, L, 0}, {C, C, 0}, {R, R, 0}, {LFE, C, -3}, {LS, L, -6}, {RS, R, -6}}},
                      SResetCase{"from_91_to_71",
                                 k91,
                                 k71,
                                 {{L, L, 0},
                                  {C, C, 0},
                                  {R, R, 0},
                                  {LFE, LFE, 0},
                                  {LS, LS, -3},
                                  {LS2, LS, -3},
                                  {RS, RS, -3},
                                  {RS2, RS, -3},
                                  {LR, LR, 0},
                                  {RR, RR, 0}}},
                      SResetCase{"from_91_to_stereo",
                                 k91,
                                 kStereo,
                                 {{L, L, 0},
                                  {R, R, 0},
                                  {C, L, -3},
                                  {C, R, -3},
                                  {LFE, L, -6},
                                  {LFE, R, -6},
                                  {LS, L, -12},
                                  {LS2, L, -12},
                                  {LR, L, -12},
                                  {RS, R, -12},
                                  {RS2, R, -12},
                                  {RR, R, -12}}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(FoldDownTest, ResetWritesLevelBeforeActiveAndLeavesTheDelay) {
  std::unique_ptr<SGroup> fresh = model.NewFoldDown(L"Fold", kStereo, kMono);
  const int id = model.AddGroupCopy(fresh.get());
  // A copy of the element, so the row numbers stay at hand whatever the reset does to the group.
  const SElement first = model.GetGroup(id, nullptr)->elements[0];
  mp.writes.clear();
  ASSERT_TRUE(model.ResetFoldDown(id));
  // Two inputs times one output make 2 cells, with 6 rows written for each.
  ASSERT_EQ(mp.writes.size(), 12u);
  // The level comes before the active row, so a cell isn't switched on while it still has its old
  // level.
  const std::vector<u32> order = {first.rowLevel, first.rowActive, first.rowMute,
                                  first.rowPan,   first.rowPhase,  first.rowSolo};
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(mp.writes[i].first, order[i]) << i;
  for (const auto& w : mp.writes) EXPECT_NE(w.first, first.rowDelay);
}

TEST_F(FoldDownTest, ResetRefusesGroupsThatAreNotPresetMatrices) {
  EXPECT_FALSE(model.ResetFoldDown(42));
  const int set = model.AddGroup(L"", GT_OUTPUT_SET, k51, 0, 0, 0, true);
  EXPECT_FALSE(model.ResetFoldDown(set));  // no destination format
  // AddGroup accepts a matrix that widens from 2 to 6 channels; it is the reset that turns it
  // down.
  const int widening = model.AddGroup(L"", GT_MATRIX, kStereo, k51, 0, 0, true);
  EXPECT_FALSE(model.ResetFoldDown(widening));
  const int codes[] = {L, R};
  const int custom = model.AddFormat(2, L"pair", codes);
  const int m = model.AddGroup(L"", GT_MATRIX, k51, custom, 0, 0, true);
  EXPECT_FALSE(model.ResetFoldDown(m));
  mp.writes.clear();
  const int ok = model.AddGroup(L"", GT_MATRIX, k51, kStereo, 0, 0, true);
  EXPECT_TRUE(model.ResetFoldDown(ok));
  // 6 inputs times 2 outputs times 6 rows. The log was cleared before AddGroup, so the number also
  // shows that adding the group logs no writes.
  EXPECT_EQ(mp.writes.size(), 72u);
}

// --- speaker EQ bands ---------------------------------------------------------------------------

class EqBandTest : public FoldDownTest {
 protected:
  // The 5.1 set gives speakers 0 to 5, which the tests use as element indexes.
  void SetUp() override { set = model.AddGroup(L"Speakers", GT_OUTPUT_SET, k51, 0, 0, 0, true); }
  unsigned Set() const { return static_cast<unsigned>(set); }
  // Returns the third value of each user band, in band order. Bands 0 and 1 are not part of this
  // list. The results show that the fake starts a band at 100 times its number, so a value
  // identifies a band even after it has moved.
  std::vector<float> Frequencies(unsigned element) {
    // A wrong start value, so that GetEqBands must set the count even when it returns no array.
    unsigned count = 99;
    std::unique_ptr<SEqBand[]> bands = model.GetEqBands(Set(), element, &count);
    std::vector<float> f;
    for (unsigned i = 0; i < count; ++i) {
      EXPECT_EQ(bands[i].paramCount, 6u);
      EXPECT_EQ(bands[i].paramIds[2], 0x3022010u);
      f.push_back(bands[i].values[2]);
    }
    return f;
  }
  int set = 0;
};

TEST_F(EqBandTest, AddEqBandNeedsTheSpeaker) {
  // With -1 the model picks the number. User bands start at 2, as 0 and 1 belong to bass
  // management.
  EXPECT_EQ(model.AddEqBand(Set(), 0, -1), 2);
  EXPECT_EQ(model.AddEqBand(Set(), 0, -1), 3);
  EXPECT_EQ(model.AddEqBand(Set(), 0, 2), 2);  // exists already
  // The set has six speakers, so index 6 is the first one outside it.
  EXPECT_EQ(model.AddEqBand(Set(), 6, -1), -1);
  EXPECT_EQ(model.AddEqBand(999, 0, -1), -1);
  EXPECT_EQ(mp.Bands(set, 0), (std::vector<int>{2, 3}));
}

TEST_F(EqBandTest, RemovingAUserBandClosesTheGapAbove) {
  for (int i = 0; i < 3; ++i) model.AddEqBand(Set(), 1, -1);  // bands 2, 3, 4
  EXPECT_EQ(Frequencies(1), (std::vector<float>{200, 300, 400}));
  EXPECT_EQ(model.RemoveEqBand(Set(), 1, 3), S_OK);
  EXPECT_EQ(mp.Bands(set, 1), (std::vector<int>{2, 3}));
  EXPECT_EQ(Frequencies(1), (std::vector<float>{200, 400}));  // the old band 4 is band 3 now
  // The arguments are group, speaker, old band and new band. The move carries the settings along,
  // which is why 400 is now found at band 3.
  EXPECT_TRUE(mp.Called("MoveEqBand(" + std::to_string(set) + ",1,4,3)"));
  // A band that is not there moves nothing.
  const int moves = mp.CountCalls("MoveEqBand");
  // Removing an absent band still succeeds.
  EXPECT_EQ(model.RemoveEqBand(Set(), 1, 7), S_OK);
  EXPECT_EQ(mp.CountCalls("MoveEqBand"), moves);
}

TEST_F(EqBandTest, BandsAddedWithGapsKeepTheirNumbers) {
  for (int b : {0, 1, 4}) EXPECT_EQ(model.AddEqBand(Set(), 2, b), b);
  bool band0 = false, band1 = false;
  EXPECT_EQ(model.GetEqBandCount(Set(), 2, &band0, &band1), 3u);
  EXPECT_TRUE(band0);
  EXPECT_TRUE(band1);
  EXPECT_EQ(Frequencies(2), (std::vector<float>{400}));  // described by its own number
  // The new band goes above the highest one, 4, and does not fill the free numbers 2 and 3.
  EXPECT_EQ(model.AddEqBand(Set(), 2, -1), 5);
  // Bass-management bands never move the user bands.
  EXPECT_EQ(model.RemoveEqBand(Set(), 2, 0), S_OK);
  EXPECT_EQ(model.RemoveEqBand(Set(), 2, 1), S_OK);
  EXPECT_EQ(mp.Bands(set, 2), (std::vector<int>{4, 5}));
  EXPECT_EQ(mp.CountCalls("MoveEqBand"), 0);
  // Band 5 moves down to 4 and brings its 500 with it; the gap at 2 and 3 remains.
  EXPECT_EQ(model.RemoveEqBand(Set(), 2, 4), S_OK);
  EXPECT_EQ(mp.Bands(set, 2), (std::vector<int>{4}));
  EXPECT_EQ(Frequencies(2), (std::vector<float>{500}));
}

TEST_F(EqBandTest, RemovingEveryBandMovesNothing) {
  for (int b : {0, 1, 2, 3}) model.AddEqBand(Set(), 3, b);
  // Band -1 stands for the whole speaker, bands 0 and 1 included. With nothing left above a gap,
  // no move is needed.
  EXPECT_EQ(model.RemoveEqBand(Set(), 3, -1), S_OK);
  EXPECT_TRUE(mp.Bands(set, 3).empty());
  EXPECT_EQ(mp.CountCalls("MoveEqBand"), 0);
  unsigned count = 99;
  EXPECT_EQ(model.GetEqBands(Set(), 3, &count), nullptr);
  EXPECT_EQ(count, 0u);
  // The cast turns -2 into a huge element index, which is refused.
  EXPECT_EQ(model.RemoveEqBand(Set(), static_cast<unsigned>(-2), 2), E_FAIL);
}

TEST_F(EqBandTest, RemovingAnElementRemovesItsBands) {
  const int mon = model.AddGroup(L"", GT_SOURCES, kMulti, 0, 16, 0, true);
  SElement e;
  e.kind = EK_GROUP;
  // No group has id 5 here; the element is added all the same and can carry a band.
  e.ref = 5;
  model.AddElement(static_cast<unsigned>(mon), &e, true);
  model.AddEqBand(static_cast<unsigned>(mon), 0, 2);
  model.RemoveElement(static_cast<unsigned>(mon), 0, true);
  EXPECT_TRUE(mp.Bands(mon, 0).empty());
}

TEST(EqBandsWithoutProcessing, DoNothing) {
  TestGroupModel model;
  const int set = model.AddGroup(L"", GT_OUTPUT_SET, k51, 0, 0, 0, true);
  EXPECT_EQ(model.AddEqBand(static_cast<unsigned>(set), 0, -1), -1);
  EXPECT_EQ(model.RemoveEqBand(static_cast<unsigned>(set), 0, 2), E_ACCESSDENIED);
  bool band0 = false;
  EXPECT_EQ(model.GetEqBandCount(static_cast<unsigned>(set), 0, &band0, nullptr), 0u);
  unsigned count = 77;
  EXPECT_EQ(model.GetEqBands(static_cast<unsigned>(set), 0, &count), nullptr);
  // Without processing the count is left untouched, whereas a speaker without bands sets it to 0.
  // Callers must initialise it themselves.
  EXPECT_EQ(count, 77u);
}

}  // namespace
