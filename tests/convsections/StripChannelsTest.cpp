// Every AD and DA strip names and meters its own channel, on a unit of each type the editor shows:
// a unit of the studio simulator (the one the demo runs), made ready in process, with cards in
// several slots, and the monitor profile sheet's groups page over the same unit. The strip an AD
// channel is numbered n by (the n-th AD input of its unit) and the n-th output of a unit's DA
// strips are the channels the sheet's channel menus call "AD, ch. n" and "DA, ch. n" (the names
// the unit's routing table gives them). For each of them:
// - its name row is that channel's routing label (Input Label, Output Label);
// - its meter shows the level the unit sends for that channel's meter (routing channel + 1, in
//   the inputs' or the outputs' bank);
// - a DA output's carrier is the n-th carrier row of the unit;
// - a name typed under the strip reaches the unit and shows in the sheet's channel menu under
//   that channel and under no other one; a label given to the channel in the sheet shows under
//   the strip.
// Besides the walk, each type's row names a few of these channels with their keys.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "ConvSectionFixture.h"
#include "gui/editor/ADView.h"
#include "gui/editor/DAView.h"
#include "profile_editor/EditorTestSupport.h"
#include "tools/unitsim/SimNetUnit.h"

using namespace convtest;

namespace {

constexpr u32 kInputLabel = 0x180028;
constexpr u32 kOutputLabel = 0x180030;
constexpr u32 kCarrier = CDAStrip::kCarrierId;
constexpr u32 kBankChannels = 2048;  // the outputs' meters follow the inputs' on the wire
constexpr int kMultiFormat = 0x80;

// A channel the row names: strip number n of the kind (AD: the strip numbered n; DA: output n),
// the key of its label and meter, its carrier row (DA) and the sheet's text for it.
struct SSpot {
  int kind;
  unsigned number;
  u32 key;
  u32 carrier;
  const char* sheet;
};

struct STypeCase {
  const char* type;
  std::vector<SSpot> spots;
};

std::ostream& operator<<(std::ostream& os, const STypeCase& c) {
  return os << c.type;
}

// "AD, ch. 11" of "AD, ch. 11 (Line 9) - 'x'": the interface and number of a channel menu entry.
std::string ChannelOf(const std::string& entry) {
  const std::size_t ch = entry.find(", ch. ");
  if (ch == std::string::npos) return entry;
  std::size_t end = ch + 6;
  while (end < entry.size() && entry[end] >= '0' && entry[end] <= '9') ++end;
  return entry.substr(0, end);
}

std::string Channel(int kind, unsigned n) {
  return std::string(kind == VK_AD ? "AD" : "DA") + ", ch. " + std::to_string(n);
}

class StripChannelsTest : public ConvSectionTest, public ::testing::WithParamInterface<STypeCase> {
 protected:
  // The sheet, the profile and the editor let go of the unit before it goes.
  void TearDown() override {
    sheet.reset();
    profile.reset();
    if (editor) editor->close();
    editor.reset();
    ConvSectionTest::TearDown();
  }

  // --- the editor's side --------------------------------------------------------------------------

  CADView* AdView() { return dynamic_cast<CADView*>(editor->GetSection(SEC_AD)); }
  CDAView* DaView() { return dynamic_cast<CDAView*>(editor->GetSection(SEC_DA)); }
  std::vector<CADStrip*> AdStrips() {
    std::vector<CADStrip*> out;
    for (unsigned i = 0; AdView() && i < AdView()->GetStripCount(); ++i)
      if (CADStrip* s = AdView()->GetStrip(i)) out.push_back(s);
    return out;
  }
  std::vector<CDAStrip*> DaStrips() {
    std::vector<CDAStrip*> out;
    for (unsigned i = 0; DaView() && i < DaView()->GetStripCount(); ++i)
      if (CDAStrip* s = DaView()->GetStrip(i)) out.push_back(s);
    return out;
  }
  // The id and key of a row of the unit.
  std::pair<u32, u32> RowId(u32 row) {
    SParamDesc d;
    if (unit->Params()->GetParamDesc(row, &d) != KV_OK) return {0, 0};
    return {d.paramId, d.key};
  }
  std::wstring TextOf(u32 row) {
    float unused = 0;
    std::wstring text;
    unit->Params()->GetValue(row, &unused, &text);
    return text;
  }

  // --- the sheet's side ---------------------------------------------------------------------------

  // The groups page on the unit as the profile's unit, with a monitor, an input set under its
  // sources and an output set under its outputs (both of any number of channels).
  void OpenSheet() {
    SProfileParts parts;
    parts.unitRecordOf = [this](SDevInfo* dev) { return inv.RecordOf(dev); };
    profile = std::make_unique<editor_test::TestProfile>(&inv, nullptr, nullptr, std::move(parts));
    const std::wstring serial = unit->Serial();
    device =
        inv.Discover(serial, std::wstring(GetParam().type, GetParam().type + strlen(GetParam().type)), 5);
    device->name = L"Unit";
    inv.records[device] = SUnitRecord{};
    inv.records[device].params = unit->Params();
    inv.records[device].statusFlags = US_READY;
    device->connected = true;
    inv.units.push_back({serial, USTATE_READY, unit->Params()});
    inv.ListChanged();
    ASSERT_EQ(profile->SetProfileUnit(serial, false, -1), S_OK);

    SMonCtrlEnv env;
    env.inventory = &inv;
    env.inventoryParam = &inv;
    env.unitRecordOf = [this](const SDevInfo* dev) { return inv.RecordOf(const_cast<SDevInfo*>(dev)); };
    sheet = std::make_unique<CMonCtrlConf>(profile.get(), profile.get(), env);
    sheet->OnInitDialog(&window, &sheetUi);
    ASSERT_NE(Page(), nullptr);
    ASSERT_GE(window.groups.selection, 0) << "the profile's unit is the page's unit";

    window.groups.ui.pickId = ID_GROUP_ADD_MONITOR;
    window.groups.tree.UserRightClick(0);
    window.groups.ui.pickId = 0;
    inputSet = profile->AddGroup(L"Strip inputs", GT_INPUT_SET, kMultiFormat, 0, 0, -1, false);
    outputSet = profile->AddGroup(L"Strip outputs", GT_OUTPUT_SET, kMultiFormat, 0, 0, -1, false);
    AddRef(GT_SOURCES, inputSet);
    AddRef(GT_OUTPUTS, outputSet);
  }
  CMonCtrlGroups* Page() { return sheet->FindPage<CMonCtrlGroups>(); }
  void AddRef(u32 partType, int set) {
    const SGroup* part = profile->FindGroupByNumber(partType, 0);
    ASSERT_NE(part, nullptr);
    SElement e;
    e.kind = EK_GROUP;
    e.ref = static_cast<u32>(set);
    ASSERT_GE(profile->AddElement(static_cast<unsigned>(part->id), &e, false), 0);
  }
  void SelectSet(int set) {
    const SGroup* g = profile->GetGroup(set, nullptr);
    ASSERT_NE(g, nullptr);
    const TreeItem item = window.groups.tree.Find(CConversions::WideToUtf8Lenient(g->name));
    ASSERT_NE(item, 0u);
    window.groups.tree.SelectItem(item);
  }
  // The channel menu of the set's first row: each channel's entry by its key.
  std::map<u32, std::string> ChannelMenu(int set) {
    std::map<u32, std::string> entries;
    SelectSet(set);
    window.groups.list.Select(0);
    std::vector<unsigned> collected;
    const CPopupMenu menu = Page()->BuildChannelMenu(&collected);
    std::function<void(const CPopupMenu&)> walk = [&](const CPopupMenu& m) {
      for (const CPopupMenu::SEntry& e : m.Entries()) {
        if (e.subMenu) walk(*e.subMenu);
        if (e.kind == CPopupMenu::SEntry::Command && e.id >= 5 && e.id < 5 + kBankChannels)
          entries[e.id - 5] = e.text;
      }
    };
    walk(menu);
    return entries;
  }
  // The key of the channel the menu calls `channel` ("AD, ch. 3"); -1 when none.
  static long KeyNamed(const std::map<u32, std::string>& menu, const std::string& channel) {
    long key = -1;
    for (const auto& [k, text] : menu)
      if (ChannelOf(text) == channel) {
        EXPECT_EQ(key, -1) << channel << " twice in the menu";
        key = k;
      }
    return key;
  }
  // Gives channel `key` of the set's bank the label `label` in the sheet: the channel becomes the
  // set's next row, whose label cell is edited.
  void LabelInSheet(int set, u32 key, const std::string& label) {
    const SGroup* g = profile->GetGroup(set, nullptr);
    ASSERT_NE(g, nullptr);
    const int row = static_cast<int>(g->count);
    SElement e;
    e.kind = EK_CHANNEL;
    e.ref = key + 1;
    e.unit = 5;
    profile->SetElement(static_cast<unsigned>(set), static_cast<unsigned>(row), &e, false);
    SelectSet(set);
    Page()->OnEditListClick(SEditListClick{IDC_GROUPS_CHANNELS, row, 2});
    ASSERT_TRUE(Page()->ChannelList().IsEditing());
    window.groups.list.UserType(label);
    Page()->ChannelList().EndEdit(true);
  }

  std::unique_ptr<guiunits::CSimNetUnit> unit;
  profiletest::FakeInventory inv;
  SDevInfo* device = nullptr;
  std::unique_ptr<editor_test::TestProfile> profile;
  editor_test::SheetWindow window;
  dialog_test::FakeDialogUi sheetUi;
  std::unique_ptr<CMonCtrlConf> sheet;
  int inputSet = -1, outputSet = -1;
};

// The levels the unit sends for a channel's meter: apart from each other and from the levels the
// simulated unit gives every other channel (-20 to -59 dB).
float AdLevel(unsigned n) {
  return -0.5f - static_cast<float>(n);
}
float DaLevel(unsigned n) {
  return -60.0f - static_cast<float>(n);
}

TEST_P(StripChannelsTest, EachStripNamesAndMetersItsOwnChannel) {
  const STypeCase& c = GetParam();
  const std::string serial = "SC" + std::string(c.type).substr(0, 4);
  unit = std::make_unique<guiunits::CSimNetUnit>(
      c.type, serial, "Unit", 5, [&](unitsim::SNetUnitConfig& config) {
        const std::vector<unitsim::SBoard> cards = guiunits::RouterCards(c.type, serial);
        if (cards.empty()) return;
        std::erase_if(config.boards,
                      [](const unitsim::SBoard& b) { return b.position >= 9 && b.position <= 16; });
        config.boards.insert(config.boards.end(), cards.begin(), cards.end());
      });
  unit->Connect();
  ASSERT_TRUE(unit->PumpUntilReady()) << std::hex << unit->Status();
  IKvParams* params = unit->Params();
  ASSERT_NE(params->GetPpmCntl(), nullptr);
  params->GetPpmCntl()->SetMeterTarget(L"127.0.0.1", 40000);
  inventory.Add(unit->Serial(), USTATE_READY, params);
  Open();
  ASSERT_FALSE(AdStrips().empty());
  ASSERT_FALSE(DaStrips().empty());
  OpenSheet();
  if (HasFatalFailure()) return;

  std::map<u32, std::string> inputs = ChannelMenu(inputSet);
  std::map<u32, std::string> outputs = ChannelMenu(outputSet);
  ASSERT_FALSE(inputs.empty());
  ASSERT_FALSE(outputs.empty());

  // The unit's carrier rows that apply, in key order.
  std::vector<u32> carriers;
  for (u32 k = 0; k < 64; ++k) {
    u32 row = 0;
    if (params->FindParam(kCarrier, k, &row) == KV_OK && params->CheckValue(row, 0, 0) == KV_OK)
      carriers.push_back(k);
  }

  // What each strip shows, as (kind, number) -> key of its label, of its meter, its carrier.
  struct SShown {
    long label = -1, meter = -1, carrier = -1;
  };
  std::map<std::pair<int, unsigned>, SShown> shown;
  std::map<std::pair<int, unsigned>, long> named;  // the key the sheet calls that channel

  for (CADStrip* s : AdStrips()) {
    ASSERT_FALSE(s->IsLinked()) << "one channel per strip";
    const unsigned n = s->GetChannelBase() + 1;
    SCOPED_TRACE("AD strip " + std::to_string(n));
    const long key = KeyNamed(inputs, Channel(VK_AD, n));
    ASSERT_GE(key, 0) << "the sheet has no " << Channel(VK_AD, n);
    named[{VK_AD, n}] = key;
    ASSERT_EQ(s->GetNameRows().size(), 1u);
    const auto [id, nameKey] = RowId(s->GetNameRows()[0]);
    EXPECT_EQ(id, kInputLabel) << "the channel's routing label";
    EXPECT_EQ(nameKey, key) << inputs[nameKey] << " instead of " << inputs[static_cast<u32>(key)];
    EXPECT_TRUE(s->HasMeter());
    EXPECT_EQ(s->GetMeterIndex(), key);
    shown[{VK_AD, n}] = {static_cast<long>(nameKey), static_cast<long>(s->GetMeterIndex()), -1};
    unit->Sim().SetMeterLevel(static_cast<u32>(key) + 1, AdLevel(n), AdLevel(n));
  }
  for (CDAStrip* s : DaStrips()) {
    ASSERT_EQ(s->GetNameRows().size(), s->GetChannelCount());
    ASSERT_EQ(s->GetCarrierRows().size(), s->GetChannelCount());
    EXPECT_TRUE(s->HasMeters());
    for (unsigned i = 0; i < s->GetChannelCount(); ++i) {
      const unsigned n = s->GetChannelBase() + 1 + i;
      SCOPED_TRACE("DA output " + std::to_string(n));
      const long key = KeyNamed(outputs, Channel(VK_DA, n));
      ASSERT_GE(key, 0) << "the sheet has no " << Channel(VK_DA, n);
      named[{VK_DA, n}] = key;
      const auto [id, nameKey] = RowId(s->GetNameRows()[i]);
      EXPECT_EQ(id, kOutputLabel) << "the channel's routing label";
      EXPECT_EQ(nameKey, key) << outputs[nameKey] << " instead of " << outputs[static_cast<u32>(key)];
      EXPECT_EQ(s->GetMeterBase() + i, key);
      const auto [carrierId, carrierKey] = RowId(s->GetCarrierRows()[i]);
      EXPECT_EQ(carrierId, kCarrier);
      ASSERT_LT(n - 1, carriers.size());
      EXPECT_EQ(carrierKey, carriers[n - 1]) << "the unit's carrier of output " << n;
      shown[{VK_DA, n}] = {static_cast<long>(nameKey), static_cast<long>(s->GetMeterBase() + i),
                           static_cast<long>(carrierKey)};
      unit->Sim().SetMeterLevel(kBankChannels + static_cast<u32>(key) + 1, DaLevel(n), DaLevel(n));
    }
  }
  // Every AD input and DA output the sheet names has its strip.
  for (const auto& [menu, kind] : {std::pair{&inputs, VK_AD}, std::pair{&outputs, VK_DA}})
    for (const auto& [k, text] : *menu)
      if (text.rfind(kind == VK_AD ? "AD, " : "DA, ", 0) == 0)
        EXPECT_EQ(named.count({kind, std::stoul(ChannelOf(text).substr(8))}), 1u) << text << " has no strip";

  // The row's channels, by their keys.
  for (const SSpot& spot : c.spots) {
    SCOPED_TRACE(Channel(spot.kind, spot.number));
    ASSERT_EQ(shown.count({spot.kind, spot.number}), 1u);
    const SShown& s = shown[{spot.kind, spot.number}];
    EXPECT_EQ(s.label, spot.key);
    EXPECT_EQ(s.meter, spot.key);
    if (spot.kind == VK_DA) EXPECT_EQ(s.carrier, spot.carrier);
    EXPECT_EQ((spot.kind == VK_AD ? inputs : outputs)[spot.key], spot.sheet);
  }

  // The meters: the unit sends the levels of the channels the strips subscribed.
  unit->Pump([] { return false; });
  ASSERT_GT(unit->DeliverMeters(), 0);
  for (CADStrip* s : AdStrips()) {
    const unsigned n = s->GetChannelBase() + 1;
    EXPECT_NEAR(s->GetFaderStrip()->GetMeterBar(0)->GetLevel(), AdLevel(n), 0.07) << "AD strip " << n;
  }
  for (CDAStrip* s : DaStrips())
    for (unsigned i = 0; i < s->GetChannelCount(); ++i) {
      const unsigned n = s->GetChannelBase() + 1 + i;
      EXPECT_NEAR(s->GetFaderStrip()->GetMeterBar(i)->GetLevel(), DaLevel(n), 0.07) << "DA output " << n;
    }

  // A name typed under each strip: on the unit under that channel's label, and in the sheet's
  // channel menu under that channel only.
  auto typed = [](int kind, unsigned n) {
    return std::string(kind == VK_AD ? "A" : "D") + std::to_string(n);
  };
  for (CADStrip* s : AdStrips()) {
    CKvTextEdit* edit = s->GetFaderStrip()->GetNameEdit(0);
    ASSERT_NE(edit, nullptr);
    edit->setText(typed(VK_AD, s->GetChannelBase() + 1).c_str());
    s->valueChanged(edit);
  }
  for (CDAStrip* s : DaStrips())
    for (unsigned i = 0; i < s->GetChannelCount(); ++i) {
      CKvTextEdit* edit = s->GetFaderStrip()->GetNameEdit(i);
      ASSERT_NE(edit, nullptr);
      edit->setText(typed(VK_DA, s->GetChannelBase() + 1 + i).c_str());
      s->valueChanged(edit);
    }
  unit->Pump([] { return false; });
  for (const auto& [channel, key] : named) {
    const auto [kind, n] = channel;
    const std::vector<std::string> held =
        unit->Sim().Value("glabel", {kind == VK_AD ? "0" : "1", std::to_string(key + 1)});
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held[2], typed(kind, n)) << "the unit's label of " << Channel(kind, n);
  }
  // The sheet's channel menus afterwards: each strip's channel with its name, every other
  // channel with the label it had.
  std::map<std::pair<int, u32>, std::string> expected;
  for (const auto& [channel, key] : named)
    expected[{channel.first, static_cast<u32>(key)}] = typed(channel.first, channel.second);
  for (const auto& [before, kind, set] :
       {std::tuple{&inputs, VK_AD, inputSet}, std::tuple{&outputs, VK_DA, outputSet}}) {
    const std::map<u32, std::string> after = ChannelMenu(set);
    ASSERT_EQ(after.size(), before->size());
    for (const auto& [k, text] : after) {
      const auto it = expected.find({kind, k});
      if (it != expected.end())
        EXPECT_EQ(text, before->at(k) + " - '" + it->second + "'");
      else
        EXPECT_EQ(text, before->at(k)) << "a channel without a strip";
    }
  }
  editor->Idle();
  viewtest::WriteScreen(Host(), std::string("strip-channels-") + c.type);

  // The other way: a label given in the sheet shows under the strip of that channel.
  for (const auto& [channel, key] : named) {
    const auto [kind, n] = channel;
    LabelInSheet(kind == VK_AD ? inputSet : outputSet, static_cast<u32>(key), "S" + typed(kind, n));
  }
  unit->Pump([] { return false; });
  for (CADStrip* s : AdStrips()) {
    const unsigned n = s->GetChannelBase() + 1;
    EXPECT_STREQ(s->GetFaderStrip()->GetNameEdit(0)->getText(), ("S" + typed(VK_AD, n)).c_str());
    EXPECT_EQ(TextOf(s->GetNameRows()[0]), CConversions::Utf8ToWideLenient("S" + typed(VK_AD, n)));
  }
  for (CDAStrip* s : DaStrips())
    for (unsigned i = 0; i < s->GetChannelCount(); ++i) {
      const unsigned n = s->GetChannelBase() + 1 + i;
      EXPECT_STREQ(s->GetFaderStrip()->GetNameEdit(i)->getText(), ("S" + typed(VK_DA, n)).c_str());
    }
  sheet->OnDestroy();
}

// The routers with cards: AD cards in slots 0 and 2 (two channels in slot 2), DA cards in slots 1
// and 3; on the second generation an analog base board in slot 2 (two inputs, six DA entries of
// which the last two are pairs) and an AES/HP base board in slot 3 (two pairs).
const std::vector<SSpot> kNarrowSpots = {
    {VK_AD, 8, 7, 0, "AD, ch. 8"},  {VK_AD, 9, 128, 0, "AD, ch. 9"},  {VK_AD, 10, 129, 0, "AD, ch. 10"},
    {VK_DA, 1, 64, 8, "DA, ch. 1"}, {VK_DA, 9, 192, 24, "DA, ch. 9"}, {VK_DA, 16, 199, 31, "DA, ch. 16"},
};
const std::vector<SSpot> kWideSpots = {
    {VK_AD, 8, 7, 0, "AD, ch. 8"},
    {VK_AD, 9, 256, 0, "AD, ch. 9 (Mic/inst 1)"},
    {VK_AD, 10, 257, 0, "AD, ch. 10 (Mic/inst 2)"},
    {VK_DA, 1, 128, 8, "DA, ch. 1"},
    {VK_DA, 9, 256, 16, "DA, ch. 9 (Monitor 1L)"},
    {VK_DA, 13, 260, 20, "DA, ch. 13 (Headphone 1L)"},
    {VK_DA, 16, 263, 23, "DA, ch. 16 (Headphone 2R)"},
    {VK_DA, 17, 384, 24, "DA, ch. 17 (Headphone 1L)"},
    {VK_DA, 20, 387, 27, "DA, ch. 20 (Headphone 2R)"},
};

INSTANTIATE_TEST_SUITE_P(
    UnitTypes, StripChannelsTest,
    ::testing::Values(STypeCase{"Varro", kNarrowSpots}, STypeCase{"Mesko", kNarrowSpots},
                      STypeCase{"Rinta", kNarrowSpots}, STypeCase{"Rinto", kNarrowSpots},
                      STypeCase{"Radori", kNarrowSpots}, STypeCase{"Brana", kNarrowSpots},
                      // The desk: 18 inputs (two Mic/inst, sixteen Line) and 22 outputs (the monitor pair,
                      // sixteen Line, two headphone pairs), routing channels 0 on; DigiLink 1 from 128 and
                      // Dante from 256 follow them.
                      STypeCase{"Selva",
                                {{VK_AD, 1, 0, 0, "AD, ch. 1 (Mic/inst 1)"},
                                 {VK_AD, 11, 10, 0, "AD, ch. 11 (Line 9)"},
                                 {VK_AD, 17, 16, 0, "AD, ch. 17 (Line 15)"},
                                 {VK_AD, 18, 17, 0, "AD, ch. 18 (Line 16)"},
                                 {VK_DA, 2, 1, 1, "DA, ch. 2 (Mon R)"},
                                 {VK_DA, 12, 11, 11, "DA, ch. 12 (Line 10)"},
                                 {VK_DA, 19, 18, 18, "DA, ch. 19 (Headphone 1L)"},
                                 {VK_DA, 22, 21, 21, "DA, ch. 22 (Headphone 2R)"}}},
                      STypeCase{"Vesko", kWideSpots}, STypeCase{"Pirel", kWideSpots},
                      STypeCase{"Tessin", kWideSpots}, STypeCase{"Halde", kWideSpots},
                      STypeCase{"Rudal", kWideSpots}, STypeCase{"Lumet", kWideSpots}),
    [](const auto& info) { return std::string(info.param.type); });

}  // namespace
