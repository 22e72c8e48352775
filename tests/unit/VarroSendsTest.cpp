// Parameter writes and reads of network units as exact lines: the key forms, the model families,
// the rows written together, texts made safe for the line, and runs of rows read with one list
// command. Writes whose line the unit echoes are fed back as replies: the row must come back to
// the value that was sent.
#include "CardKinds.h"
#include "IKvParams.h"
#include "VarroTestUnit.h"

#include <gtest/gtest.h>

#include <variant>

using varro_test::TestUnit;

namespace {

// A row value: a number, or a text.
using Value = std::variant<float, const wchar_t*>;

struct SRowValue {
  u32 id;
  u32 key;
  Value value;
};

struct SWriteCase {
  const char* name;
  const wchar_t* model;
  SRowValue row;                    // the row written
  const char* line;                 // exactly what goes out ("" for nothing)
  std::vector<SRowValue> others{};  // rows the rule reads as well
  u32 firmware = 0;
  bool roundTrip = false;  // the set reply of the line stores the row's value again
};

void Set(TestUnit& u, const SRowValue& r) {
  const u32 row = u.Row(r.id, r.key);
  ASSERT_LT(row, u.adapter->RowCount()) << std::hex << r.id << "/" << r.key;
  u.adapter->SetActive(row, true);
  if (const float* v = std::get_if<float>(&r.value))
    u.adapter->StoreValue(row, *v);
  else
    *u.adapter->StoredText(row) = std::get<const wchar_t*>(r.value);
}

std::wstring AnalogBase() {
  return PartNumberOf(tCardKind::AnalogBaseBoard) + L" Analog base";
}
std::wstring AesHpBase() {
  return PartNumberOf(tCardKind::AesHpBaseBoard) + L" AES/HP base";
}
// The Type texts are built at run time; the table holds them in these.
const std::wstring kAnalogType = AnalogBase();
const std::wstring kAesHpType = AesHpBase();

class WriteTable : public ::testing::TestWithParam<SWriteCase> {};

TEST_P(WriteTable, SendsTheLine) {
  const SWriteCase& c = GetParam();
  TestUnit u(c.model);
  u.adapter->SetFirmwareVersion(c.firmware);
  for (const SRowValue& o : c.others) Set(u, o);
  Set(u, c.row);
  EXPECT_TRUE(u.engine->SendParam(true, u.Row(c.row.id, c.row.key)));
  EXPECT_EQ(u.Sent(), c.line);

  if (!c.roundTrip) return;
  // The unit answers a set command with its fields: the dispatcher must read them back into the
  // same row with the same value.
  std::string reply = c.line;
  ASSERT_EQ(reply[0], '%');
  const size_t comma = reply.find(',');
  reply = ":" + reply.substr(1, comma == std::string::npos ? reply.size() - 2 : comma - 1) + ",0" +
          (comma == std::string::npos ? std::string("\r") : reply.substr(comma));
  const u32 row = u.Row(c.row.id, c.row.key);
  u.adapter->StoreValue(row, -999.0f);
  if (std::wstring* t = u.adapter->StoredText(row)) *t = L"<old>";
  u.Feed(reply);
  if (const float* v = std::get_if<float>(&c.row.value))
    EXPECT_FLOAT_EQ(u.adapter->StoredValue(row), *v) << reply;
  else
    EXPECT_EQ(*u.adapter->StoredText(row), std::get<const wchar_t*>(c.row.value)) << reply;
}

INSTANTIATE_TEST_SUITE_P(
    VarroSends, WriteTable,
    ::testing::Values(
        // AD inputs: Selva by channel, the others by board slot and channel (S8).
        SWriteCase{"SelvaMicGain5", L"Selva", {0x10010, 3, 5.0f}, "%sltadmiclevel,4,-2.00\r", {}, 0, true},
        SWriteCase{"SelvaMicGain125", L"Selva", {0x10010, 3, 1.25f}, "%sltadmiclevel,4,1.75\r", {}, 0, true},
        SWriteCase{"VarroMicGain", L"Varro", {0x10010, 10, 5.0f}, "%sadmiclevel,2,3,-2.00\r", {}, 0, true},
        SWriteCase{"SelvaInstGain", L"Selva", {0x10011, 0, -3.0f}, "%sltadinstlevel,1,0.00\r", {}, 0, true},
        SWriteCase{"VeskoInstGain", L"Vesko", {0x10011, 0, -3.0f}, "%sadinstlevel,1,1,6.00\r", {}, 0, true},
        SWriteCase{"SelvaAdInput", L"Selva", {0x10008, 1, 2.0f}, "%sltadinpmode,2,1\r"},
        SWriteCase{"VarroPhantom", L"Varro", {0x10020, 9, 1.0f}, "%sadphanpow,2,2,1\r", {}, 0, true},
        SWriteCase{
            "LineClipNegative", L"Varro", {0x10048, 0, -0.5f}, "%sadlinelevel,1,1,-0.50\r", {}, 0, true},
        // DA outputs: the headphone pair by the board in the slot (Type row at key slot + 7).
        SWriteCase{"MaxOutAnalogBase",
                   L"Vesko",
                   {0x20008, 13, 18.5f},
                   "%schpdaoutlevel,2,2,18.50\r",
                   {{0x1000058, 8, kAnalogType.c_str()}}},
        SWriteCase{"MaxOutAnalogBaseLine",
                   L"Vesko",
                   {0x20008, 10, 18.5f},
                   "%sdaoutlevel,2,3,18.50\r",
                   {{0x1000058, 8, kAnalogType.c_str()}}},
        SWriteCase{"MaxOutAesHpBase",
                   L"Vesko",
                   {0x20008, 13, 18.5f},
                   "%schpdaoutlevel,2,6,18.50\r",
                   {{0x1000058, 8, kAesHpType.c_str()}}},
        SWriteCase{"MaxOutShortType",
                   L"Vesko",
                   {0x20008, 13, 18.5f},
                   "%sdaoutlevel,2,6,18.50\r",
                   {{0x1000058, 8, L"10032"}}},
        SWriteCase{"SelvaMaxOutMonitor", L"Selva", {0x20008, 0, -3.0f}, "%smondaoutlevel,-3.00\r"},
        SWriteCase{"SelvaMaxOutLine", L"Selva", {0x20008, 5, -3.0f}, "%sltdaoutlevel,5,-3.00\r"},
        SWriteCase{"SelvaMaxOutPhones", L"Selva", {0x20008, 17, -3.0f}, "%shpdaoutlevel,1,-3.00\r"},
        SWriteCase{"SelvaMaxOutBeyond", L"Selva", {0x20008, 19, -3.0f}, ""},
        SWriteCase{"SelvaDaMutePhones", L"Selva", {0x20010, 18, 1.0f}, "%shpdamute,2,1\r"},
        SWriteCase{"DaFilterAnalogBase",
                   L"Vesko",
                   {0x20012, 12, 1.0f},
                   "%schpdafilt,2,1,1\r",
                   {{0x1000058, 8, kAnalogType.c_str()}}},
        // SDI boards: S2 and S8b.
        SWriteCase{"SdiEmbedderS2", L"Varro", {0x30000, 3, 1.0f}, "%sembena,2,2,1\r"},
        SWriteCase{"SdiEmbedderModeS8b", L"Varro", {0x30010, 13, 3.0f}, "%sembmode,2,2,2,3\r"},
        // Interfaces and option cards: own ports by K, card ports by C2.
        SWriteCase{"MadiRxOwnPort", L"Varro", {0x80060, 1, 1.0f}, "%smadiinmode,2,1\r"},
        SWriteCase{"MadiRxCardPort", L"Varro", {0x80060, 4, 1.0f}, "%scmadiinmode,1,2,1\r"},
        SWriteCase{"MadiOutTogether",
                   L"Varro",
                   {0x80040, 1, 1.0f},
                   "%smadioutmode,2,2,1,1\r",
                   {{0x80038, 1, 0.0f}, {0x80068, 1, 2.0f}}},
        SWriteCase{"MadiOutCardRate",
                   L"Varro",
                   {0x80038, 5, 1.0f},
                   "%scmadioutmode,2,1,3,0,1\r",
                   {{0x80040, 5, 1.0f}, {0x80068, 5, 3.0f}}},
        SWriteCase{"SampleRate6", L"Varro", {0x80000, 0, 6.0f}, "%sgenrate,9\r", {}, 0, true},
        SWriteCase{"SampleRate3", L"Varro", {0x80000, 0, 3.0f}, "%sgenrate,4\r", {}, 0, true},
        SWriteCase{"SampleRateAdapt", L"Varro", {0x80028, 0, 2.0f}, "%srateadptsrc,3\r"},
        SWriteCase{"OptionModeCard", L"Varro", {0x80070, 3, 2.0f}, "%scifmode,2,2\r"},
        SWriteCase{"RedundancyOwn", L"Varro", {0x80071, 0, 1.0f}, "%soptred,1,2\r", {{0x80072, 0, 2.0f}}},
        SWriteCase{"PhdModeOfCard",
                   L"Varro",
                   {0x80080, 3, 0.0f},
                   "%scphdmode,1,2,1,0\r",
                   {{0x80078, 1, 2.0f}, {0x80080, 2, 1.0f}}},
        SWriteCase{"DanteNameOfUnit", L"Varro", {0x800d0, 0, L"Stage Box"}, "%sbkname,'Stage Box'\r"},
        SWriteCase{"DantePerformance",
                   L"Varro",
                   {0x800d3, 0, 2000.0f},
                   "%sperformip,'localhost',2000,32\r",
                   {{0x800d4, 0, 32.0f}}},
        SWriteCase{"DantePerformanceDsp",
                   L"Vesko",
                   {0x800d4, 0, 16.0f},
                   "%sdperformip,1000,16\r",
                   {{0x800d3, 0, 1000.0f}}},
        SWriteCase{"DantePerformanceCard",
                   L"Vesko",
                   {0x800d3, 2, 500.0f},
                   "%scperformip,2,500,8\r",
                   {{0x800d4, 2, 8.0f}}},
        SWriteCase{"DantePrefMaster", L"Varro", {0x800d6, 0, 1.0f}, "%sprefmastip,'localhost',1\r"},
        SWriteCase{"NetworkRowsReadBack", L"Varro", {0x800a8, 4, 1.0f}, "%gcdntsecip,1\r"},
        SWriteCase{"SineLevel", L"Varro", {0x80131, 0, -20.25f}, "%ssinelev,-20.25\r"},
        // Routing, labels and DSP.
        SWriteCase{"CrossPoint", L"Varro", {0x180010, 9, 17.0f}, "%scross,10,17,0,0\r"},
        SWriteCase{"InputLabel", L"Varro", {0x180028, 4, L"Kick"}, "%slabel,0,5,'Kick'\r", {}, 0, true},
        SWriteCase{"OutputLabelCut",
                   L"Varro",
                   {0x180030, 0, L"A label of twenty chars"},
                   "%slabel,1,1,'A label of twent'\r"},
        SWriteCase{"SumCross",
                   L"Varro",
                   {0x190040, 3, -6.5f},
                   "%ssumcross,4,5,2,-6.50,0,1\r",
                   {{0x190030, 3, 5.0f}, {0x190038, 3, 2.0f}, {0x190048, 3, 1.0f}, {0x190050, 3, 0.0f}}},
        SWriteCase{"EqCrossPoint", L"Varro", {0x190058, 2049, 3.0f}, "%sccross,2,2,3,0,0\r"},
        SWriteCase{"EqDelaySelva", L"Selva", {0x19008a, 3, 1.5f}, "%sdelay,4,1500\r"},
        SWriteCase{"EqDelayCard", L"Varro", {0x19008a, 130, 1.5f}, "%scdelay,2,3,1500\r"},
        SWriteCase{"EqDelayOwnDsp", L"Vesko", {0x19008a, 1025, 0.25f}, "%sdelay,2,250\r"},
        SWriteCase{
            "EqSumCross",
            L"Varro",
            {0x1900a0, 257, 1.0f},
            "%scsumcross,2,2,1,2,1.00,1,0\r",
            {{0x190090, 257, 1.0f}, {0x190098, 257, 2.0f}, {0x1900a8, 257, 0.0f}, {0x1900b0, 257, 1.0f}}},
        SWriteCase{"MainIfLabelSelva", L"Selva", {0x180038, 6, L"Desk"}, "%siflabel,7,'Desk'\r"},
        SWriteCase{"MainIfLabelOwn", L"Varro", {0x180038, 20, L"Desk"}, "%siflabel,4,'Desk'\r"},
        SWriteCase{"MainIfLabelCompactOwn", L"Ralda", {0x180038, 1, L"Desk"}, ""},
        SWriteCase{"MainIfLabelDigiLink", L"Varro", {0x180038, 5, L"Desk"}, "%sdlciflabel,2,2,'Desk'\r"},
        SWriteCase{"MainIfLabelCard", L"Varro", {0x180038, 30, L"Desk"}, "%sciflabel,2,2,'Desk'\r"},
        SWriteCase{"MainIfLabelSdi", L"Varro", {0x180038, 61, L"Desk"}, "%ssdiiflabel,2,2,'Desk'\r"},
        // Front panel, presets and identity.
        SWriteCase{"FrontPpmSecondBank", L"Selva", {0x200030, 0, 2049.0f}, "%sfpppmch,1,1,1\r", {}, 0, true},
        SWriteCase{
            "FrontPpmFirstBankLast", L"Selva", {0x200030, 0, 2048.0f}, "%sfpppmch,1,0,2048\r", {}, 0, true},
        SWriteCase{"LedColour", L"Selva", {0x20001a, 2, 16744448.0f}, "%sledcol,3,255,128,0\r", {}, 0, true},
        SWriteCase{"LedIntensity", L"Selva", {0x200019, 0, 2.0f}, "%sledint,3\r"},
        SWriteCase{"SwitchMode", L"Selva", {0x200008, 1, 4.0f}, "%skeymode,2,3,4\r", {{0x200000, 1, 2.0f}}},
        SWriteCase{"PresetName", L"Varro", {0x210008, 1, L"Night"}, "%srtprename,2,'Night'\r"},
        SWriteCase{"PresetInChan", L"Varro", {0x210020, 1282, 7.0f}, "%srtpreinch,2,2,3,7\r"},
        SWriteCase{"PresetTrigger",
                   L"Varro",
                   {0x210040, 21, 3.0f},
                   "%srtprintrg,2,2,2,2,3,4\r",
                   {{0x210038, 21, 1.0f}, {0x210048, 21, 4.0f}}},
        SWriteCase{"UnitNameOldFirmware",
                   L"Varro",
                   {0x1000038, 0, L"Studio Alpha Bravo"},
                   "%sdevid,7,'Studio Alpha Br'\r",
                   {{0x1000028, 0, 7.0f}},
                   2010016},
        SWriteCase{"UnitNameNewFirmware",
                   L"Varro",
                   {0x1000038, 0, L"Studio Alpha Bravo"},
                   "%sdevid,7,'Studio Alpha Bra'\r",
                   {{0x1000028, 0, 7.0f}},
                   2010017},
        SWriteCase{"Master", L"Varro", {0x1000088, 0, 0.75f}, "%smaster,1\r"},
        SWriteCase{"TemperatureSendsNothing", L"Varro", {0x800f8, 0, 40.0f}, ""},
        SWriteCase{"ReadOnlyRowSendsItsRead", L"Varro", {0x10050, 9, 1.0f}, "%gadsigdet,2,2\r"}),
    [](const auto& info) { return std::string(info.param.name); });

// Texts reach the line only as safe bytes: nothing in a label can end the line or shift its fields.
TEST(VarroSends, LabelTextsCannotEndTheLine) {
  struct {
    const wchar_t* text;
    const char* line;
  } cases[] = {
      {L"Kick\r&sclear", "%slabel,0,1,'Kick_&sclear'\r"},
      {L"A\u010D&sclear", "%slabel,0,1,'A?&sclear'\r"},  // low byte 0x0D
      {L"a,b'c\n\x7F\x85", "%slabel,0,1,'a_b_c___'\r"},
      {L"\u012C\u0127",
       "%slabel,0,1,'?"
       "?'\r"},  // low bytes "," and "'"
      {L"Caf\u00E9", "%slabel,0,1,'Caf\xE9'\r"},
  };
  for (const auto& c : cases) {
    TestUnit u(L"Varro");
    *u.adapter->StoredText(u.Row(0x180028, 0)) = c.text;
    u.engine->SendParam(true, u.Row(0x180028, 0));
    EXPECT_EQ(u.Sent(), c.line);
  }
  char narrow[8];
  CopyNarrow(narrow, 3, L"abcdef");
  EXPECT_STREQ(narrow, "abc");
  EXPECT_EQ(CopyNarrow(L"x\ty", 16), "x_y");
}

TEST(VarroSends, FixedPointArguments) {
  struct {
    float x;
    u32 negative;
    int whole;
    int hundredths;
  } cases[] = {{-2.0f, 1, 2, 0},  {1.75f, 0, 1, 75},   {0.0f, 0, 0, 0},
               {-0.05f, 1, 0, 5}, {18.999f, 0, 19, 0}, {-127.5f, 1, 127, 50}};
  for (const auto& c : cases) {
    const SFixedPoint f = ToFixedPoint(c.x);
    EXPECT_EQ(f.negative, c.negative) << c.x;
    EXPECT_EQ(f.whole, c.whole) << c.x;
    EXPECT_EQ(f.hundredths, c.hundredths) << c.x;
  }
}

// Reads go out as requests; a row the unit only reports is read the same way on a write.
TEST(VarroSends, ReadRequests) {
  struct {
    const wchar_t* model;
    u32 id;
    u32 key;
    const char* line;
  } cases[] = {
      {L"Selva", 0x10010, 3, "?gltadmiclevel,4\r"},
      {L"Varro", 0x10010, 10, "?gadmiclevel,2,3\r"},
      {L"Varro", 0x30038, 20, "?gsdirxaudstat,1,2,2\r"},
      {L"Varro", 0x80074, 5, "?gcifinact,2,2\r"},
      {L"Varro", 0x800d5, 0, "?gmaxlatencyip,'localhost'\r"},
      {L"Vesko", 0x800d5, 0, "?gdmaxlatencyip\r"},
      {L"Varro", 0x800d3, 3, "?gclatencyip,3\r"},
      {L"Varro", 0x80118, 0, "?grtcapsip,'localhost'\r"},
      {L"Selva", 0x190089, 3, "?gbiquad,4,6\r"},
      {L"Vesko", 0x190089, 8195, "?gbiquad,4,8\r"},
      {L"Varro", 0x190089, 1027, "?gcbiquad,2,4,8\r"},
      {L"Varro", 0x190018, 4, "?ggain,1,5\r"},
      {L"Varro", 0x1000060, 3, "?ghwconf,5\r"},
      {L"Varro", 0x190068, 0, ""},  // filter rows come with Eq Stat
      {L"Varro", 0x200000, 2, "?gkeymode,3\r"},
      {L"Varro", 0x1000038, 0, "?gdevid\r"},
  };
  for (const auto& c : cases) {
    TestUnit u(c.model);
    EXPECT_TRUE(u.engine->SendParam(false, u.Row(c.id, c.key))) << std::hex << c.id;
    EXPECT_EQ(u.Sent(), c.line) << std::hex << c.id;
  }
  TestUnit u(L"Varro");
  EXPECT_FALSE(u.engine->SendParam(false, u.Row(0x190088, 0)));  // Eq Scope has no rule
  EXPECT_FALSE(u.engine->SendParam(true, u.Row(0x210038, 0)));   // nor Preset Trg Mode In
  EXPECT_FALSE(u.engine->SendParam(false, u.adapter->RowCount()));
  EXPECT_EQ(u.Sent(), "");
}

// A combined write whose partner row the unit model does not offer sends nothing.
TEST(VarroSends, MissingPartnerRowSendsNothing) {
  TestUnit u(L"Varro");
  u.adapter->RemoveFromIndex(0x80072);
  EXPECT_TRUE(u.engine->SendParam(true, u.Row(0x80071, 0)));
  EXPECT_EQ(u.Sent(), "");
}

// Label runs: one list read covers at most the given number of rows; a gap in the keys or an
// inactive row ends the run.
TEST(VarroSends, LabelRangeReads) {
  TestUnit u(L"Varro");
  for (u32 k = 0; k < 40; ++k) u.Activate(0x180028, k);
  EXPECT_EQ(u.engine->SendParamRange(false, u.Row(0x180028, 0), 32), 32u);
  EXPECT_EQ(u.Sent(), "?llabel,0,1,32\r");
  u.ClearSent();
  u.adapter->SetActive(u.Row(0x180028, 36), false);
  EXPECT_EQ(u.engine->SendParamRange(true, u.Row(0x180028, 32), 32), 4u);
  EXPECT_EQ(u.Sent(), "?llabel,0,33,4\r");
  u.ClearSent();
  EXPECT_EQ(u.engine->SendParamRange(false, u.Row(0x180028, 5), 1), 1u);  // a single row
  EXPECT_EQ(u.Sent(), "?glabel,0,6\r");
  u.ClearSent();
  // A row with no list command: nothing.
  EXPECT_EQ(u.engine->SendParamRange(false, u.Row(0x10010, 0), 8), 0u);
  // The trigger rows have a list command but no single read.
  EXPECT_EQ(u.engine->SendParamRange(false, u.Row(0x210038, 0), 1), 1u);
  EXPECT_EQ(u.Sent(), "");
  EXPECT_EQ(u.engine->SendParamRange(false, u.Row(0x210038, 0), 2), 1u);
  EXPECT_EQ(u.Sent(), "?lrtprintrg,1,1,1,1\r");
}

// Through the store: a write of an active row stores the value and sends it.
TEST(VarroSends, WriteThroughTheStore) {
  TestUnit u(L"Varro");
  const u32 row = u.Row(0x10038, 10);
  u.adapter->SetActive(row, true);
  EXPECT_EQ(u.master->params->SetValue(row, 1.0f, nullptr, 0, false, 0, 0, false, false), KV_OK);
  EXPECT_EQ(u.Sent(), "%sadmute,2,3,1\r");
  u.ClearSent();
  // localOnly stores without sending.
  EXPECT_EQ(u.master->params->SetValue(row, 0.0f, nullptr, 0, false, 0, 0, true, false), KV_OK);
  EXPECT_EQ(u.Sent(), "");
}

TEST(VarroSends, PackColour) {
  EXPECT_EQ(PackColour(255, 128, 0, -1), 0xFF8000);
  EXPECT_EQ(PackColour(255, 255, 255, 0x00FF80), 0x80FF00);
  EXPECT_EQ(PackColour(200, 100, 50, 0), 0);
}

}  // namespace
