// Writing a setting file (every record's bytes, the sizes) and reading one back (header checks,
// records skipped by length, ports with their boxes, EuCon, MIDI, the stored-unit limit, damaged
// lengths).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SetupTestSupport.h"
#include "shared/Conversions.h"

namespace setup_test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

const std::vector<u8> kHeader = {0x01, 0x2A, 0, 0, 0, 0x4B, 0, 0x6F, 0, 0x72, 0, 0x76, 0, 0x61, 0,
                                 0x6E, 0,    0, 0, 4, 0,    0, 0,    0, 0,    0, 0,    5, 0,    0,
                                 0,    8,    0, 0, 0, 1,    0, 0,    0, 6,    0, 0,    0};
const std::vector<u8> kEuConOff = {0x04, 5, 0, 0, 0, 0};
const std::vector<u8> kMidiNone = {0x05, 0x19, 0,    0,    0,    0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0,
                                   0,    0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,    0,    0,    0,    0};
const std::vector<u8> kViewEmpty = {0x06, 4, 0, 0, 0};
const std::vector<u8> kEnd = {0xFF, 4, 0, 0, 0};

using SetupSave = SetupTest;

TEST_F(SetupSave, EmptySetupIsHeaderEuConMidiViewAndEnd) {
  auto stream = Save();
  ASSERT_EQ(stream->GetCapacity(), 43u + 6 + 26 + 5 + 5);
  EXPECT_EQ(stream->GetPosition(), stream->GetCapacity());
  std::vector<u8> expected = kHeader;
  for (auto* part : {&kEuConOff, &kMidiNone, &kViewEmpty, &kEnd})
    expected.insert(expected.end(), part->begin(), part->end());
  EXPECT_THAT(Bytes(*stream, 0, stream->GetCapacity()), ElementsAreArray(expected));
}

TEST_F(SetupSave, EuConOnAndMidiMasterState) {
  kv_fakes::FakeMidiMaster midi;
  midi.Init(inventory.get(), nullptr);
  midi.OpenInput(3, false);
  midi.SetMode(1);
  const u8 state[4] = {9, 8, 7, 6};
  midi.SetMapperState(4, state);
  app.midi = &midi;
  app.eucon = true;
  EXPECT_EQ(setup->GetRecordSize(SR_MIDI, 0), 30u);
  auto stream = Save();
  EXPECT_THAT(Bytes(*stream, 43, 6), ElementsAre(4, 5, 0, 0, 0, 1));
  EXPECT_THAT(Bytes(*stream, 49, 30), ElementsAre(5, 29, 0, 0, 0, 1, 1, 0, 3, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 1, 0, 0, 0, 4, 0, 0, 0, 9, 8, 7, 6));
}

TEST_F(SetupSave, UnitRecordFieldsAndListDump) {
  SUnitRecord* unit = AddStudioUnit(L"AB12", 3, L"Booth");
  auto stream = Save();
  const unsigned at = 43 + 6 + 26;
  const unsigned d = 4 + 4 * 20 + 4 * 144;
  EXPECT_EQ(setup->GetUnitParamsSize(unit), d);
  EXPECT_EQ(setup->GetRecordSize(SR_UNIT, 0), 669 + d);
  EXPECT_EQ(stream->Data()[at], 3);
  EXPECT_EQ(U32At(*stream, at + 1), 668 + d);
  EXPECT_EQ(U32At(*stream, at + 5), 3u);  // family number
  EXPECT_EQ(FieldText(*stream, at + 21), L"AB12");
  EXPECT_EQ(U32At(*stream, at + 149), 3u);
  EXPECT_EQ(FieldText(*stream, at + 153), L"Booth");
  EXPECT_EQ(FieldText(*stream, at + 281), L"NOPORT");
  EXPECT_EQ(FieldText(*stream, at + 409), L"Varro");
  EXPECT_EQ(FieldText(*stream, at + 537), L"198.51.100.20");
  EXPECT_EQ(U32At(*stream, at + 665), d);
  EXPECT_EQ(U32At(*stream, at + 669), 8u);  // rows
  // Row 0 (family, a list row): id, key, type, size 4, value 3.0.
  EXPECT_THAT(Bytes(*stream, at + 673, 20),
              ElementsAre(0, 0, 0, 1, 0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0x40, 0x40));
  // Row 1 (serial, a string row): size 128 and its text field.
  EXPECT_EQ(U32At(*stream, at + 693 + 8), 4u);
  EXPECT_EQ(U32At(*stream, at + 693 + 12), 128u);
  EXPECT_EQ(FieldText(*stream, at + 693 + 16), L"AB12");
  EXPECT_EQ(stream->GetPosition(), stream->GetCapacity());
}

TEST_F(SetupSave, UnitsWithoutStatusAreLeftOutAndSizeStillMatches) {
  AddStudioUnit(L"AB12", 3, L"Booth");
  SUnitRecord* silent = AddStudioUnit(L"CD34", 4, L"Hall");
  silent->statusFlags = 0;
  EXPECT_EQ(setup->GetRecordSize(SR_UNIT, 1), 0u);
  auto stream = Save();
  EXPECT_EQ(stream->GetPosition(), stream->GetCapacity());
  EXPECT_EQ(stream->Data()[stream->GetCapacity() - 5 - 5], 6);  // view record right after the one unit
}

TEST_F(SetupSave, RawFormCarriesTheBlock) {
  script->unitRows.push_back(
      {{kFamilyRow, 0, 1.0f, L"", true, VT_LIST, 0}, {kSerialRow, 0, 0, L"R1", true, VT_STRING, 0}});
  SDevInfo* dev = Discover(L"R1");
  ASSERT_EQ(inventory->AddUnit(nullptr, dev), S_OK);
  SUnitRecord* record = dev->sockCont->unitRecord;
  record->statusFlags = US_READY;
  Unit(record)->rawBlock = {1, 2, 3};
  EXPECT_EQ(setup->GetUnitParamsSize(record), 7u);
  auto stream = Save();
  const unsigned at = 43 + 6 + 26;
  EXPECT_THAT(Bytes(*stream, at + 665, 11), ElementsAre(7, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3));
}

TEST_F(SetupSave, SerialPortsAndTheirUnitsPortName) {
  SSerialInfo port;
  port.portName = L"ttyUSB0";
  port.description = L"Conv";
  port.available = true;
  script->ports = {port};
  Make();
  app.inventory = inventory.get();
  inventory->UpdateSerialPorts(0);
  script->unitRows.push_back(StudioRows(L"S9", 1, L"Conv"));
  ASSERT_EQ(inventory->AddUnit(inventory->GetPort(0), nullptr), S_OK);
  inventory->GetUnitRecord(0)->statusFlags = US_READY;
  EXPECT_EQ(setup->GetRecordSize(SR_PORT, 0), 10u + 14 + 8);
  auto stream = Save();
  const unsigned at = 43 + 6 + 26;
  FileBuilder expected;
  expected.Port("ttyUSB0", "Conv", 1);
  EXPECT_EQ(Bytes(*stream, at, 32), expected.bytes);
  EXPECT_EQ(FieldText(*stream, at + 32 + 281), L"ttyUSB0");
  EXPECT_EQ(stream->GetPosition(), stream->GetCapacity());
}

// How a network unit came to run its recovery firmware.
enum class ERecovery {
  None,
  FromTheStart,              // found there, never read
  AfterItWasReady,           // put there during the run (found there again by a discovery)
  AfterItWentSilent,         // its model dropped while it did not answer, then found there
  FromTheStartInTheFileRead,  // found there, and a file holding it was read (its wait cancelled)
};

// A unit whose settings cannot be read whole, on a serial port or on the network, beside a ready
// network unit: the set-up is saved all the same. Such a unit has no record in the file (a unit
// that can still be read keeps its own, a unit in its recovery firmware the one it last had), its
// port's record says the port is open, the size announced is the size written, and the file reads
// back with every unit it holds.
struct SNoParamsCase {
  const char* name;
  bool serial;            // on the port ttyS0, else a network unit
  std::vector<SRow> rows;  // the rows its model has now
  u32 flags;               // its status
  bool available = true;   // the port still there
  HRESULT rawResult = S_OK;
  bool noParams = false;  // its model without a parameter face
  HRESULT open = S_OK;    // the port's open
  bool written = false;   // the unit keeps a record
  ERecovery recovery = ERecovery::None;
};

// What the model of a unit in its recovery firmware holds: its address, and neither its identity
// nor its settings.
std::vector<SRow> RecoveryRows() {
  return {{kFamilyRow, 0, 0.0f, L"", true, VT_LIST, 0},
          {kSerialRow, 0, 0.0f, L"", true, VT_STRING, 0},
          {kIdRow, 0, 1.0f, L"", true, VT_INT, 1},
          {kNameRow, 0, 0.0f, L"", true, VT_STRING, 1},
          {kAddressRow, 0, 0.0f, L"198.51.100.21", true, VT_STRING, 1}};
}

// The loading dialog as a test steps it: the loader's poll is kept and called by the test.
class SteppedLoading final : public ILoadingStatus {
 public:
  void Show(LoadStatusCallback callback) override { poll = std::move(callback); }
  LoadStatusCallback poll;
};

// The size word and dump of the stored unit `index` of a file, read by a set-up of its own.
std::vector<u8> StoredDump(FakeSetupApp* app, const CKvStream& file, unsigned index, std::wstring* serial) {
  CKvSetup reader(app);
  CKvStream copy(file.GetCapacity());
  copy.Write(file.Data(), file.GetCapacity(), nullptr);
  copy.Seek(0, 0, nullptr);
  LoadingStatusDialog none;
  if (reader.LoadSetup(&copy, none, true) != S_OK) return {};
  std::unique_ptr<CKvStream> dump(reader.GetStoredUnitStream(index, nullptr, serial, nullptr, nullptr));
  if (!dump) return {};
  return std::vector<u8>(dump->Data(), dump->Data() + dump->GetCapacity());
}

std::vector<SRow> ConverterRows() {
  return {{kFamilyRow, 0, 1.0f, L"", true, VT_LIST, 0}, {kSerialRow, 0, 0.0f, L"C7", true, VT_STRING, 0}};
}

class SetupSaveNoParams : public SetupTest, public testing::WithParamInterface<SNoParamsCase> {};

TEST_P(SetupSaveNoParams, TheSetupIsSavedAndReadsBack) {
  const SNoParamsCase& c = GetParam();
  SSerialInfo port;
  port.portName = L"ttyS0";
  port.description = L"ttyS0";
  port.available = true;
  script->ports = {port};
  script->nextSerialOpen = c.open;
  Make();
  Follow();
  inventory->UpdateSerialPorts(0);
  AddStudioUnit(L"AB12", 3, L"Booth");
  script->unitRows.push_back(c.rows);
  SUnitRecord* record = nullptr;
  std::vector<u8> had;  // what a unit in its recovery firmware had: its size word and dump
  if (c.recovery != ERecovery::None) {
    const std::wstring serial = L"EF56", address = L"198.51.100.21";
    if (c.recovery == ERecovery::FromTheStart || c.recovery == ERecovery::FromTheStartInTheFileRead) {
      ASSERT_EQ(inventory->AddUnit(nullptr, Discover(serial, address, 0)), S_OK);
    } else {
      script->unitRows.front() = StudioRows(serial, 5, L"Hall");
      script->unitRows.push_back(c.rows);
      SDevInfo* dev = Discover(serial, address);
      ASSERT_EQ(inventory->AddUnit(nullptr, dev), S_OK);
      dev->sockCont->unitRecord->statusFlags = US_READY;
      Unit(dev->sockCont->unitRecord)->rawBlock = {1, 2, 3};
      auto before = Save();
      std::wstring stored;
      had = StoredDump(&app, *before, 1, &stored);
      ASSERT_EQ(stored, serial);
      if (c.recovery == ERecovery::AfterItWentSilent) {
        // Not answering, and no answer to a discovery: the sweep forgets it, and it is wanted.
        inventory->AddWantedDevice(serial);
        dev->sockCont->unitRecord->statusFlags = US_READY | US_NOT_RESPONDING;
        inventory->MarkAllStale();
        inventory->FindDevice(L"AB12")->stale = false;
        ASSERT_EQ(inventory->OnTimer(), S_OK);
        ASSERT_EQ(inventory->FindDevice(serial), nullptr);
      }
      Discover(serial, address, 0);
    }
    SDevInfo* dev = inventory->FindDevice(serial);
    ASSERT_NE(dev, nullptr);
    ASSERT_TRUE(dev->connected);
    record = dev->sockCont->unitRecord;
    if (c.recovery == ERecovery::FromTheStartInTheFileRead) {
      // A file that holds the unit's settings is read: the unit is waited for, and the wait given up.
      FileBuilder file = FileBuilder().Header();
      file.Unit("EF56", 5, "Hall", "Varro", "198.51.100.21", {{0x10038, 2, 1.0f, ""}, {0x20010, 0, 0, "Lead", true}});
      file.End();
      std::unique_ptr<CKvStream> stream(file.Stream());
      SteppedLoading loading;
      ASSERT_EQ(setup->LoadSetup(stream.get(), loading, false), S_OK);
      ASSERT_TRUE(loading.poll);
      record->statusFlags = c.flags;
      const LoadStatus waiting = loading.poll(false);
      ASSERT_FALSE(waiting.IsFinished());
      EXPECT_NE(waiting.Text().find(L"EF56"), std::wstring::npos);
      loading.poll(true);
      std::wstring stored;
      had = StoredDump(&app, *stream, 0, &stored);
      ASSERT_EQ(stored, serial);
    }
  } else if (c.serial) {
    EXPECT_EQ(inventory->AddUnit(inventory->GetPort(0), nullptr), c.open);
    record = inventory->GetPort(0)->dataCom ? inventory->GetPort(0)->dataCom->unitRecord : nullptr;
    inventory->GetPort(0)->available = c.available;
  } else {
    SDevInfo* dev = Discover(L"EF56", L"198.51.100.21");
    ASSERT_EQ(inventory->AddUnit(nullptr, dev), S_OK);
    record = dev->sockCont->unitRecord;
  }
  ASSERT_EQ(record != nullptr, c.open == S_OK);
  if (record) {
    record->statusFlags = c.flags;
    Unit(record)->rawBlock = {1, 2, 3};
    Unit(record)->rawResult = c.rawResult;
    if (c.noParams) record->params = nullptr;
  }

  auto stream = Save();
  ASSERT_EQ(stream->GetPosition(), stream->GetCapacity());
  // The port's record: its name, description and whether it is open.
  const unsigned at = 43 + 6 + 26;
  FileBuilder expected;
  expected.Port("ttyS0", "ttyS0", c.serial && c.open == S_OK ? 1 : 0);
  EXPECT_EQ(Bytes(*stream, at, static_cast<unsigned>(expected.bytes.size())), expected.bytes);

  stream->Seek(0, 0, nullptr);
  EXPECT_EQ(setup->LoadSetup(stream.get(), dialog, true), S_OK);
  ASSERT_EQ(setup->GetStoredUnitCount(), c.written ? 2u : 1u);
  std::wstring serial, family, name;
  std::unique_ptr<CKvStream> first(setup->GetStoredUnitStream(0, nullptr, &serial, &family, &name));
  EXPECT_EQ(name, L"Booth");
  if (c.written && c.recovery != ERecovery::None) {
    serial.clear();
    ASSERT_FALSE(had.empty());
    EXPECT_EQ(StoredDump(&app, *stream, 1, &serial), had) << "its settings as it last had them";
    EXPECT_EQ(serial, L"EF56");
  } else if (c.written) {
    serial.clear();
    std::unique_ptr<CKvStream> second(setup->GetStoredUnitStream(1, nullptr, &serial, nullptr, nullptr));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(serial, L"C7");
    EXPECT_EQ(second->GetCapacity(), 4u + 4 + 3) << "its raw block as it was last read";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupSaveNoParams,
    testing::Values(
        SNoParamsCase{"APortWithNoUnitBehindIt", true, {}, US_NOT_RESPONDING},
        SNoParamsCase{"AConverterSwitchedOffAfterItWasReady", true, ConverterRows(), US_READY | US_NOT_RESPONDING,
                      true, S_OK, false, S_OK, true},
        SNoParamsCase{"AConverterUnpluggedAfterItWasReady", true, ConverterRows(), US_READY | US_NOT_RESPONDING,
                      false, S_OK, false, S_OK, true},
        SNoParamsCase{"APortThatCannotBeOpened", true, {}, 0, true, S_OK, false, HRESULT_FROM_WIN32(5)},
        SNoParamsCase{"ANetworkUnitThatDoesNotAnswer", false, {}, US_NOT_RESPONDING},
        SNoParamsCase{"AUnitInRecoveryMode", false, {}, US_RECOVERY},
        SNoParamsCase{"AUnitInRecoveryModeFromTheStart", false, RecoveryRows(), US_RECOVERY, true, S_OK, false, S_OK,
                      false, ERecovery::FromTheStart},
        SNoParamsCase{"AUnitPutIntoRecoveryModeAfterItWasReady", false, RecoveryRows(), US_RECOVERY, true, S_OK,
                      false, S_OK, true, ERecovery::AfterItWasReady},
        SNoParamsCase{"AUnitFoundInRecoveryModeAfterItWentSilent", false, RecoveryRows(), US_RECOVERY, true, S_OK,
                      false, S_OK, true, ERecovery::AfterItWentSilent},
        SNoParamsCase{"AUnitInRecoveryModeHeldByTheFileRead", false, RecoveryRows(), US_RECOVERY, true, S_OK, false,
                      S_OK, true, ERecovery::FromTheStartInTheFileRead},
        SNoParamsCase{"AUnitWhoseBlockIsStillBeingRead", true, ConverterRows(), US_IDENTITY, true, E_ACCESSDENIED},
        SNoParamsCase{"AUnitWhoseIdentityIsStillBeingRead", false,
                      {{kFamilyRow, 0, 3.0f, L"", false, VT_LIST, 0}}, US_IDENTITY},
        SNoParamsCase{"AUnitWhoseModelHasNoParameters", false, StudioRows(L"GH78", 5, L"Hall"), US_READY, true,
                      S_OK, true}),
    [](const testing::TestParamInfo<SNoParamsCase>& info) { return std::string(info.param.name); });

// The editor's view states: a switch and a text.
class FakeViews final : public ILOParams {
 public:
  unsigned GetParamCount() override { return 2; }
  tKvResult FindParam(unsigned, unsigned, unsigned*) override { return KV_NOT_FOUND; }
  tKvResult GetParamDesc(unsigned index, SParamDesc* desc) override {
    if (index > 1) return KV_BAD_ARG;
    *desc = SParamDesc{};
    desc->valueType = index == 0 ? VT_SWITCH : VT_STRING;
    return KV_OK;
  }
  tKvResult GetValue(unsigned index, float* value, std::wstring* text) override {
    if (value) *value = index == 0 ? 1.0f : 0.0f;
    if (text) *text = L"ab";
    return KV_OK;
  }
  tKvResult SetValue(unsigned, float, const std::wstring*, unsigned) override {
    ++sets;
    return KV_OK;
  }
  tKvResult CheckValue(unsigned, float) override { return KV_OK; }
  unsigned RegisterParCallback(ILOParCallback*) override { return 0; }
  bool UnregisterParCallback(unsigned) override { return false; }
  int sets = 0;
};

TEST_F(SetupSave, ViewStatesAreWrittenAndNeverRead) {
  FakeViews views;
  app.views = &views;
  EXPECT_EQ(setup->GetViewStatesSize(), 4u + 16 + 16);
  auto stream = Save();
  const unsigned at = 43 + 6 + 26;
  EXPECT_THAT(Bytes(*stream, at, 41), ElementsAre(6, 40, 0, 0, 0, 2, 0, 0, 0,                            //
                                                  0, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0x80, 0x3F,  //
                                                  1, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 'a', 0, 'b', 0));
  stream->Seek(0, 0, nullptr);
  EXPECT_EQ(setup->LoadSetup(stream.get(), dialog, true), S_OK);
  EXPECT_EQ(views.sets, 0);
}

TEST_F(SetupSave, GrownSetupFailsAndNullStream) {
  auto stream = std::make_unique<CKvStream>(setup->GetSetupSize());
  AddStudioUnit(L"AB12", 3, L"Booth");
  EXPECT_EQ(setup->SaveSetup(stream.get()), E_ACCESSDENIED);
  EXPECT_EQ(setup->SaveSetup(nullptr), E_POINTER);
  EXPECT_EQ(setup->GetRecordSize(7, 0), 0u);
}

// ---- reading ----

using SetupLoad = SetupTest;

struct SHeaderCase {
  const char* name;
  FileBuilder file;
  tKvResult result;
};

class SetupHeader : public SetupTest, public testing::WithParamInterface<SHeaderCase> {};

TEST_P(SetupHeader, Check) {
  EXPECT_EQ(Load(GetParam().file), GetParam().result);
  EXPECT_TRUE(app.euconEnables.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Header, SetupHeader,
    testing::Values(SHeaderCase{"Good", FileBuilder().Header().End(), S_OK},
                    SHeaderCase{"FirstRecordNotHeader", FileBuilder().EuCon(1).Header().End(), E_FAIL},
                    SHeaderCase{"NameCase", FileBuilder().Header("korvan").EuCon(1).End(), E_FAIL},
                    SHeaderCase{"NameShort", FileBuilder().Header("Korva").EuCon(1).End(), E_FAIL},
                    SHeaderCase{"NameLong", FileBuilder().Header("Korvans").EuCon(1).End(), E_FAIL},
                    SHeaderCase{"Version41", FileBuilder().Header("Korvan", 4, 1).EuCon(1).End(), E_FAIL},
                    SHeaderCase{"Version30", FileBuilder().Header("Korvan", 3, 0).EuCon(1).End(), E_FAIL},
                    SHeaderCase{"Truncated",
                                [] {
                                  FileBuilder f = FileBuilder().Header();
                                  f.bytes.resize(19);  // cut before the format version
                                  return f;
                                }(),
                                E_FAIL}),
    [](const testing::TestParamInfo<SHeaderCase>& info) { return std::string(info.param.name); });

// A unit record without a serial, as earlier versions wrote one for a unit in its recovery firmware,
// names no unit that could be found: a file that holds one loads without waiting for it, beside a
// unit it names or alone, and says nothing of it.
TEST_F(SetupLoad, ARecordWithoutASerialIsNotWaitedFor) {
  AddStudioUnit(L"AB12", 3, L"Booth");
  for (const bool beside : {true, false}) {
    SCOPED_TRACE(beside ? "beside a unit" : "alone");
    FileBuilder file = FileBuilder().Header();
    if (beside) file.Unit("AB12", 3, "Booth", "Varro", "", {{0x10038, 2, 1.0f, ""}});
    file.Unit("", 1, "", "", "198.51.100.21", {});
    file.End();
    std::unique_ptr<CKvStream> stream(file.Stream());
    SteppedLoading loading;
    ASSERT_EQ(setup->LoadSetup(stream.get(), loading, false), S_OK);
    ASSERT_TRUE(loading.poll);
    EXPECT_EQ(setup->GetStoredUnitCount(), beside ? 1u : 0u);
    LoadStatus status = loading.poll(false);
    // A unit given its settings costs one more poll.
    if (beside && !status.IsFinished()) status = loading.poll(false);
    EXPECT_TRUE(status.IsFinished()) << CConversions::WideToUtf8Lenient(status.Text());
    EXPECT_EQ(app.warnings, std::vector<std::wstring>{});
    EXPECT_FALSE(app.modified);
  }
}

TEST_F(SetupLoad, UnknownRecordsAndASecondHeaderAreSkippedByLength) {
  EXPECT_EQ(Load(FileBuilder().Header().Record(9, {1, 2, 3}).Record(0, {}).Header().EuCon(1).End()), S_OK);
  EXPECT_THAT(app.euconEnables, ElementsAre(true));
}

TEST_F(SetupLoad, EuConZeroNeverSwitchesOff) {
  EXPECT_EQ(Load(FileBuilder().Header().EuCon(0).End()), S_OK);
  EXPECT_TRUE(app.euconEnables.empty());
}

TEST_F(SetupLoad, EndRecordStopsAndMissingEndReadsToTheLastByte) {
  EXPECT_EQ(Load(FileBuilder().Header().End().EuCon(1)), S_OK);
  EXPECT_TRUE(app.euconEnables.empty());
  EXPECT_EQ(Load(FileBuilder().Header().EuCon(1)), S_OK);
  EXPECT_THAT(app.euconEnables, ElementsAre(true));
}

TEST_F(SetupLoad, MidiDeviceIds65535MeanNone) {
  kv_fakes::FakeMidiMaster midi;
  midi.Init(inventory.get(), nullptr);
  app.midi = &midi;
  midi.calls.clear();
  FileBuilder file = FileBuilder().Header();
  file.U8(5).U32(25).U8(1).U8(1).U8(0).U32(0xFFFF).U8(1).U8(0).U32(2).U32(0).U32(0).End();
  EXPECT_EQ(Load(file), S_OK);
  EXPECT_THAT(midi.calls, ElementsAre("OpenInput -1 0", "OpenOutput 2 0", "SetMode 0", "SetMapperState 0"));
}

TEST_F(SetupLoad, MidiStateOfAnotherLengthIsNotRead) {
  kv_fakes::FakeMidiMaster midi;
  midi.Init(inventory.get(), nullptr);
  app.midi = &midi;
  FileBuilder file = FileBuilder().Header();
  file.U8(5).U32(29).U8(1).U8(0).U8(0).U32(0xFFFFFFFF).U8(0).U8(0).U32(0xFFFFFFFF).U32(0).U32(4);
  file.U8(1).U8(2).U8(3).U8(4).EuCon(1).End();
  EXPECT_EQ(Load(file), S_OK);
  EXPECT_EQ(midi.calls.back(), "SetMapperState 0");
  EXPECT_THAT(app.euconEnables, ElementsAre(true));  // the record was skipped by its length
}

TEST_F(SetupLoad, SeventeenthUnitIsDropped) {
  FileBuilder file = FileBuilder().Header();
  for (int i = 0; i < 17; ++i) file.Unit("S" + std::to_string(i), static_cast<u32>(i), "U", "Varro", "", {});
  file.End();
  EXPECT_EQ(Load(file), S_OK);
  ASSERT_EQ(setup->GetStoredUnitCount(), 16u);
  std::wstring serial;
  std::unique_ptr<CKvStream> last(setup->GetStoredUnitStream(15, nullptr, &serial, nullptr, nullptr));
  EXPECT_EQ(serial, L"S15");
}

class SetupPorts : public SetupTest {
 protected:
  void SetUp() override {
    SSerialInfo port;
    port.portName = L"ttyUSB0";
    port.description = L"Conv";
    port.available = true;
    script->ports = {port};
    InventoryTest::SetUp();
    inventory->UpdateSerialPorts(0);
    app.inventory = inventory.get();
  }
};

TEST_F(SetupPorts, StoredOpenPortIsOpened) {
  EXPECT_EQ(Load(FileBuilder().Header().Port("ttyUSB0", "Conv", 1).End()), S_OK);
  EXPECT_NE(inventory->GetPort(0)->dataCom, nullptr);
  EXPECT_TRUE(app.prompts.empty());
  // Already open: left as it is.
  CDataCom* link = inventory->GetPort(0)->dataCom;
  EXPECT_EQ(Load(FileBuilder().Header().Port("ttyUSB0", "Conv", 1).End()), S_OK);
  EXPECT_EQ(inventory->GetPort(0)->dataCom, link);
}

TEST_F(SetupPorts, MissingPortAsksAndAbortEndsTheLoad) {
  app.answers = {EPromptAnswer::Abort};
  EXPECT_EQ(Load(FileBuilder().Header().Port("ttyS7", "Other", 1).EuCon(1).End()), E_ABORT);
  ASSERT_EQ(app.prompts.size(), 1u);
  EXPECT_EQ(app.prompts[0], L"Korvan cannot find port:\nttyS7 (Other)");
  EXPECT_TRUE(app.euconEnables.empty());
}

TEST_F(SetupPorts, RetryReadsTheRecordAgainUntilIgnored) {
  script->nextSerialOpen = E_FAIL;
  app.answers = {EPromptAnswer::Retry, EPromptAnswer::Retry, EPromptAnswer::Ignore};
  EXPECT_EQ(Load(FileBuilder().Header().Port("ttyUSB0", "Conv", 1).EuCon(1).End()), S_OK);
  ASSERT_EQ(app.prompts.size(), 3u);
  EXPECT_EQ(app.prompts[2],
            L"Korvan cannot open port:\nttyUSB0 (Conv)\n\nThe port might be in use by another program");
  EXPECT_THAT(app.euconEnables, ElementsAre(true));
}

// The question about a port that does not open names why, as the system refused it; a refusal
// with nothing more to say keeps the question's old words.
TEST_F(SetupPorts, TheOpenQuestionSaysWhyThePortDidNotOpen) {
  struct SCase {
    const char* name;
    HRESULT open;
    const wchar_t* why;
  } cases[] = {
      {"not the user's", HRESULT_FROM_WIN32(5),
       L"Access denied: your user may not open this port. It must be in the port's group (dialout on most "
       L"systems), then log in again."},
      {"held by another program", HRESULT_FROM_WIN32(32), L"Port in use: another program holds it."},
      {"gone", HRESULT_FROM_WIN32(2), L"Port not found: its device is gone."},
      {"another failure", E_FAIL, L"The port might be in use by another program"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    script->nextSerialOpen = c.open;
    app.prompts.clear();
    app.answers = {EPromptAnswer::Ignore};
    EXPECT_EQ(Load(FileBuilder().Header().Port("ttyUSB0", "Conv", 1).End()), S_OK);
    ASSERT_EQ(app.prompts.size(), 1u);
    EXPECT_EQ(app.prompts[0], std::wstring(L"Korvan cannot open port:\nttyUSB0 (Conv)\n\n") + c.why);
    EXPECT_EQ(inventory->GetPort(0)->dataCom, nullptr);
    // The Device List finds the reason where the inventory keeps it.
    EXPECT_EQ(inventory->PortRefusal(L"ttyUSB0"), c.open);
  }
}

// A port the start could not open stays in the stored settings until the user acts on it. A
// setting file that asks for it and cannot open it either is no act of the user's: the port stays
// kept, with the file's reason, whatever the question's answer. One the start did not keep is not
// kept by the file.
TEST_F(SetupPorts, AFailedOpenOfAStoredPortByASettingFileKeepsItStored) {
  for (EPromptAnswer answer : {EPromptAnswer::Ignore, EPromptAnswer::Abort}) {
    SCOPED_TRACE(static_cast<int>(answer));
    // The start's try: refused, kept.
    script->nextSerialOpen = HRESULT_FROM_WIN32(32);
    ASSERT_EQ(inventory->AddUnit(inventory->GetPort(0), nullptr), HRESULT_FROM_WIN32(32));
    ASSERT_TRUE(inventory->KeepRefusedPort(L"ttyUSB0"));
    script->nextSerialOpen = HRESULT_FROM_WIN32(5);
    app.prompts.clear();
    app.answers = {answer};
    Load(FileBuilder().Header().Port("ttyUSB0", "Conv", 1).End());
    ASSERT_EQ(app.prompts.size(), 1u);
    EXPECT_EQ(inventory->GetPort(0)->dataCom, nullptr);
    EXPECT_EQ(inventory->PortRefusal(L"ttyUSB0"), HRESULT_FROM_WIN32(5));
    EXPECT_TRUE(inventory->IsRefusedPortKept(L"ttyUSB0")) << "the file's try dropped the stored port";
    inventory->ForgetPortRefusal(L"ttyUSB0");
  }
  app.answers = {EPromptAnswer::Ignore};
  EXPECT_EQ(Load(FileBuilder().Header().Port("ttyUSB0", "Conv", 1).End()), S_OK);
  EXPECT_EQ(inventory->PortRefusal(L"ttyUSB0"), HRESULT_FROM_WIN32(5));
  EXPECT_FALSE(inventory->IsRefusedPortKept(L"ttyUSB0"));
}

TEST_F(SetupPorts, ClosedOrBrokenPortRecordsDoNothing) {
  FileBuilder file = FileBuilder().Header().Port("ttyUSB0", "Conv", 0);
  file.Record(2, {'x', 0}).EuCon(1).End();  // cut short: skipped without a box
  EXPECT_EQ(Load(file), S_OK);
  EXPECT_EQ(inventory->GetPort(0)->dataCom, nullptr);
  EXPECT_TRUE(app.prompts.empty());
  EXPECT_THAT(app.euconEnables, ElementsAre(true));
}

// A port record whose length leaves room after the open byte (a later format's field) is read and
// acted on; the rest of it is skipped by the length and the next record is read.
TEST_F(SetupPorts, PortRecordWithRoomToSpareIsActedOn) {
  for (std::size_t spare : {1u, 3u, 200u}) {
    SCOPED_TRACE(spare);
    if (SSerialInfo* port = inventory->GetPort(0); port->dataCom) inventory->RemoveUnit(port, nullptr);
    app.euconEnables.clear();
    FileBuilder file = FileBuilder().Header();
    file.U8(2)
        .U32(static_cast<u32>(9 + 2 * 7 + 2 * 4 + spare))
        .Units("ttyUSB0", true)
        .Units("Conv", true)
        .U8(1);
    for (std::size_t i = 0; i < spare; ++i) file.U8(0xA5);
    file.EuCon(1).End();
    EXPECT_EQ(Load(file), S_OK);
    EXPECT_NE(inventory->GetPort(0)->dataCom, nullptr) << "the port is opened";
    EXPECT_TRUE(app.prompts.empty());
    EXPECT_TRUE(app.warnings.empty());
    EXPECT_THAT(app.euconEnables, ElementsAre(true)) << "the next record is read";
  }
}

TEST_F(SetupLoad, HugeLengthEndsTheReadingAtOnce) {
  for (u8 type : {u8{3}, u8{9}, u8{2}, u8{6}}) {
    FileBuilder file = FileBuilder().Header();
    file.U8(type).U32(0xFFFFFFFF).U32(0).U32(0).EuCon(1);
    app.euconEnables.clear();
    EXPECT_EQ(Load(file), S_OK) << int(type);
    EXPECT_TRUE(app.euconEnables.empty()) << int(type);
    EXPECT_LE(setup->GetStoredUnitCount(), 1u);
    if (setup->GetStoredUnitCount()) {
      EXPECT_LE(setup->GetStoredUnits()[0].record->GetCapacity(), 669u);
    }
  }
}

TEST_F(SetupLoad, LengthBelowFourStopsAndTellsWhere) {
  FileBuilder file = FileBuilder().Header().EuCon(1);
  file.U8(9).U32(2).EuCon(1).End();
  EXPECT_EQ(Load(file), S_OK);
  EXPECT_THAT(app.euconEnables, ElementsAre(true));
  ASSERT_EQ(app.warnings.size(), 1u);
  EXPECT_NE(app.warnings[0].find(L"damaged at byte 49"), std::wstring::npos);
}

// A file cut at any byte: a cut at a record's end loads the whole records before it, silently; a cut
// inside a record loads the records before it and says where the damage starts. No unit record is
// kept in part (its zero-filled rest would never match a unit and the loading would wait for ever).
TEST_F(SetupLoad, FileCutAtAnyByteKeepsOnlyWholeRecords) {
  FileBuilder file = FileBuilder().Header();
  std::vector<std::size_t> ends = {file.bytes.size()};
  auto mark = [&] { ends.push_back(file.bytes.size()); };
  file.EuCon(1);
  mark();
  file.U8(5).U32(25).U8(1).U8(1).U8(0).U32(0xFFFF).U8(1).U8(0).U32(2).U32(0).U32(0);
  mark();
  file.Port("ttyS9", "Spare", 0);
  mark();
  file.Unit("AB12", 3, "Booth", "Varro", "", {{0x10038, 2, 1.0f, ""}, {0x20010, 0, 0.0f, "Vocal", true}});
  mark();
  file.Unit("CD34", 4, "Live", "Mesko", "", {{0x10040, 2, -12.5f, ""}});
  mark();
  file.End();
  mark();
  const std::vector<std::size_t> unitEnds = {ends[4], ends[5]};

  for (std::size_t cut = 1; cut < file.bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    FileBuilder part;
    part.bytes.assign(file.bytes.begin(), file.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    app.warnings.clear();
    app.euconEnables.clear();
    const tKvResult r = Load(part);
    if (cut < ends[0]) {
      EXPECT_EQ(r, E_FAIL);
      EXPECT_TRUE(app.warnings.empty());
      continue;
    }
    ASSERT_EQ(r, S_OK);
    // The record the cut falls into, if any.
    std::size_t start = 0;
    bool inside = false;
    for (std::size_t i = 0; i + 1 < ends.size(); ++i)
      if (cut > ends[i] && cut < ends[i + 1]) start = ends[i], inside = true;
    if (inside) {
      ASSERT_EQ(app.warnings.size(), 1u);
      EXPECT_NE(app.warnings[0].find(L"damaged at byte " + std::to_wstring(start) + L"."), std::wstring::npos)
          << testing::PrintToString(app.warnings[0]);
    } else {
      EXPECT_TRUE(app.warnings.empty());
    }
    EXPECT_EQ(app.euconEnables.size(), cut >= ends[1] ? 1u : 0u);
    std::size_t whole = 0;
    for (std::size_t end : unitEnds) whole += cut >= end ? 1 : 0;
    ASSERT_EQ(setup->GetStoredUnitCount(), whole);
    for (std::size_t i = 0; i < whole; ++i)
      EXPECT_EQ(setup->GetStoredUnits()[i].record->GetCapacity(), unitEnds[i] - ends[3 + i]);
  }
}

TEST_F(SetupLoad, NoInventoryOrNoStream) {
  EXPECT_EQ(setup->LoadSetup(nullptr, dialog, true), E_POINTER);
  app.inventory = nullptr;
  std::unique_ptr<CKvStream> stream(FileBuilder().Header().End().Stream());
  EXPECT_EQ(setup->LoadSetup(stream.get(), dialog, true), E_ACCESSDENIED);
}

TEST_F(SetupLoad, SavedSetupReadsBackWithItsUnit) {
  AddStudioUnit(L"AB12", 3, L"Booth");
  app.eucon = true;
  auto stream = Save();
  EXPECT_EQ(setup->LoadSetup(stream.get(), dialog, true), S_OK);
  EXPECT_EQ(setup->GetFormatMajor(), 4u);
  EXPECT_THAT(app.euconEnables, ElementsAre(true));
  ASSERT_EQ(setup->GetStoredUnitCount(), 1u);
  u32 id = 0;
  std::wstring serial = L">", family, name;
  std::unique_ptr<CKvStream> dump(setup->GetStoredUnitStream(0, &id, &serial, &family, &name));
  ASSERT_NE(dump, nullptr);
  EXPECT_EQ(id, 3u);
  EXPECT_EQ(serial, L">AB12");  // appended
  EXPECT_EQ(family, L"Varro");
  EXPECT_EQ(name, L"Booth");
  EXPECT_EQ(dump->GetCapacity(), 4u + 4 + 4 * 20 + 4 * 144);
  EXPECT_EQ(dump->GetPosition(), dump->GetCapacity());
  EXPECT_EQ(setup->GetStoredUnitStream(1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(SetupLoad, ModifiedFlagGoesThroughTheApplication) {
  setup->SetModified(false);
  EXPECT_FALSE(setup->IsModified());
  setup->SetModified(true);
  EXPECT_TRUE(setup->IsModified());
  CKvSetup alone(nullptr);
  alone.SetModified(true);
  EXPECT_FALSE(alone.IsModified());
}

}  // namespace
}  // namespace setup_test
