// The desktop-controller page on the real profile: its eight layers with their state, the six
// controls of a layer with their functions and colour cells, a chosen colour, the assignment menu,
// and the layer menu (switch, defaults of one layer and of all).

#include <gtest/gtest.h>

#include "profile_editor/RemotePagesSupport.h"

using namespace editor_test;
using profiletest::kStereoFormat;

namespace {

using MP = CMonProcProf;
constexpr unsigned kDesk = kGulmoDesk;

class SelvaPage : public RemotePagesTest {
 protected:
  SelvaPage() {
    // One monitor per output role, so that every layer has defaults: the control room (1) and
    // monitors A to D (2 to 5).
    for (int m = 0; m < 5; ++m) AddMonitor(m, kStereoFormat, {1, 2}, static_cast<float>(m + 1));
    pm->SetGroupName(static_cast<unsigned>(pm->FindGroupByNumber(GT_OUTPUTS, 0)->id), L"Control", true);
    gm->SetClient(kDesk, true, nullptr);
    NewRemote(L"S-1", L"Selva", L"Desk", 1);
    OpenSelva();
  }
  void SelectLayer(unsigned layer) { layers.Select(FindRowByData(layers, layer + 1)); }
  std::vector<std::vector<SKeyAssign>> AllLayers() {
    std::vector<std::vector<SKeyAssign>> out;
    for (unsigned layer = 0; layer < kDeskRows; ++layer) {
      unsigned count = 0;
      auto keys = gm->GetLayerKeys(kDesk, layer, &count);
      out.emplace_back(keys.get(), keys.get() + count);
    }
    return out;
  }
  static bool Assigned(const std::vector<SKeyAssign>& layer) {
    for (const SKeyAssign& a : layer)
      if (a.row >= 0) return true;
    return false;
  }
};

TEST_F(SelvaPage, ListsTheEightLayersWithTheirState) {
  ASSERT_EQ(gm->SetLayerActive(kDesk, 6, true), S_OK);
  EXPECT_EQ(
      layers.Column(0),
      (std::vector<std::string>{"Control Room 1 (Inactive)", "Control Room 2 (Inactive)",
                                "Control Room 3 (Inactive)", "Control Room 4 (Inactive)", "Cue 1 (Inactive)",
                                "Cue 2 (Inactive)", "Cue 3 (Active)", "Cue 4 (Inactive)"}));
  EXPECT_EQ(layers.GetItemData(0), 1u);
  EXPECT_EQ(layers.columns[0].title, "Layer Definitions");
  const auto before = layers.Column(0);
  ui.path = {"Active"};
  layers.UserRightClick(6);
  EXPECT_EQ(MenuUi::Texts(ui.Last()),
            (std::vector<std::string>{"Active", "-", "Default preset", "Default All preset"}));
  EXPECT_EQ(ui.Last().Entries()[0].flags, MENU_CHECKED);
  EXPECT_FALSE(gm->GetLayerActive(kDesk, 6));
  auto after = before;
  after[6] = "Cue 3 (Inactive)";
  EXPECT_EQ(layers.Column(0), after);
  // Over an empty place there is no menu.
  const std::size_t menus = ui.menus.size();
  selva->OnPresetContextMenu(-1);
  EXPECT_EQ(ui.menus.size(), menus);
}

TEST_F(SelvaPage, ShowsTheSixControlsOfALayerAndTheirColours) {
  EXPECT_EQ(deskSwitches.GetItemCount(), 0);
  ASSERT_EQ(gm->AssignDefaultKeys(kDesk, 1, -1), S_OK);
  SelectLayer(1);
  EXPECT_EQ(deskSwitches.Column(0),
            (std::vector<std::string>{"A", "B", "C", "External", "Encoder Press", "Encoder"}));
  EXPECT_EQ(deskSwitches.GetItemData(3), 12u);
  EXPECT_EQ(deskSwitches.columns.size(), 6u);
  EXPECT_EQ(deskSwitches.columns[5].title, "Colour");
  EXPECT_EQ(deskSwitches.GetColumnWidth(0), 72);
  EXPECT_EQ(deskSwitches.GetColumnWidth(1), 120);
  CMonCtrlSelva::CColorList& colours = selva->ColorList();
  for (unsigned control : CMonCtrlSelva::kControls) {
    const int row = FindRowByData(deskSwitches, control);
    const SKeyAssign a = Key(kDesk, 1, control);
    const bool led = control != 11 && control != 12;
    EXPECT_EQ(colours.IsColourShown(row), led && a.row >= 0) << control;
    if (colours.IsColourShown(row)) {
      EXPECT_EQ(colours.GetRowColour(row), a.onColour & 0xFFFFFFu) << control;
    }
  }
  // Painting asks for the colour cells' colours and shows colour A where the cell is shown.
  const auto own = deskSwitches.Paint();
  ASSERT_EQ(own.size(), 6u);
  for (int row = 0; row < 6; ++row) {
    EXPECT_FALSE(own[static_cast<std::size_t>(row)][1]);
    EXPECT_EQ(own[static_cast<std::size_t>(row)][5], colours.IsColourShown(row));
  }
  // An unassigned control shows no colour; assigned, it shows one.
  const int rowA = FindRowByData(deskSwitches, 7);
  ui.path = {"Unassigned"};
  deskSwitches.UserRightClick(rowA);
  EXPECT_FALSE(colours.IsColourShown(rowA));
  ui.path = {"Control", "Mute Speakers"};
  deskSwitches.UserRightClick(rowA);
  EXPECT_TRUE(colours.IsColourShown(rowA));
  // The encoder's push and the external key never show one.
  ui.path = {"Control", "Dim Speakers"};
  deskSwitches.UserRightClick(FindRowByData(deskSwitches, 12));
  EXPECT_EQ(Key(kDesk, 1, 12).row, Row(MP::kDimSpeakers, 0));
  EXPECT_FALSE(colours.IsColourShown(FindRowByData(deskSwitches, 12)));
  EXPECT_FALSE(colours.IsColourShown(FindRowByData(deskSwitches, 11)));
}

TEST_F(SelvaPage, AChosenColourChangesOnlyColourA) {
  SelectLayer(5);
  const int rowB = FindRowByData(deskSwitches, 6);
  ui.path = {"TBack Active, Latch"};
  deskSwitches.UserRightClick(rowB);
  const SKeyAssign before = Key(kDesk, 5, 6);
  ASSERT_GE(before.row, 0);
  ASSERT_TRUE(selva->ColorList().IsColourShown(rowB));
  chooseColour = 0x00336699u;  // blue 0x33, green 0x66, red 0x99
  deskSwitches.UserClick(rowB, 2);
  EXPECT_EQ(Key(kDesk, 5, 6), before) << "a click beside the colour cell";
  deskSwitches.UserClick(rowB, CMonCtrlSelva::kColourColumn);
  SKeyAssign want = before;
  want.onColour = 0xFF336699u;
  EXPECT_EQ(Key(kDesk, 5, 6), want);
  EXPECT_EQ(KeyColourToRgb(want.onColour), 0x996633u);
  EXPECT_EQ(selva->ColorList().GetRowColour(rowB), 0x336699u);
  EXPECT_EQ(RowTexts(deskSwitches, 6),
            (std::vector<std::string>{"< common >", "-", "-", "TBack Active, Latch"}));
  // Cancelled: nothing changes. Hidden cells choose nothing.
  chooseColour.reset();
  const std::size_t writes = config.writes.size();
  deskSwitches.UserClick(rowB, CMonCtrlSelva::kColourColumn);
  deskSwitches.UserClick(FindRowByData(deskSwitches, 11), CMonCtrlSelva::kColourColumn);
  EXPECT_EQ(config.writes.size(), writes);
  // The button command of a row that does not exist.
  EXPECT_FALSE(selva->ColorList().OnCommand(256 + 6, 0x112233u));
  EXPECT_FALSE(selva->ColorList().OnCommand(12, 0x112233u));
}

TEST_F(SelvaPage, AssignsControlsKeepingTheColoursRead) {
  SelectLayer(0);
  const int rowC = FindRowByData(deskSwitches, 5);
  ui.path = {"Control", "Reference Lock"};
  deskSwitches.UserRightClick(rowC);
  chooseColour = 0x000000FFu;
  deskSwitches.UserClick(rowC, CMonCtrlSelva::kColourColumn);
  const SKeyAssign coloured = Key(kDesk, 0, 5);
  EXPECT_EQ(coloured.onColour, 0xFF0000FFu);

  ui.path = {"Unassigned"};
  deskSwitches.UserRightClick(rowC);
  const RecordingConfig::SWrite& w = config.writes.back();
  EXPECT_EQ(w.key, 5u);
  EXPECT_EQ(w.assignment, (SKeyAssign{KM_RAW, 0, coloured.onColour, coloured.offColour, -1}));
  const SKeyAssign stored = Key(kDesk, 0, 5);
  EXPECT_EQ(stored.mode, KM_NONE);
  EXPECT_EQ(stored.onColour, 0xFF00C800u) << "the key's default colours";
  EXPECT_EQ(RowTexts(deskSwitches, 5), (std::vector<std::string>{"-", "-", "-", "-"}));

  // The encoder is offered levels only.
  deskSwitches.UserRightClick(FindRowByData(deskSwitches, CMonCtrlSelva::kEncoder));
  const CPopupMenu& menu = ui.Last();
  EXPECT_EQ(MenuUi::Entry(menu, {"Dim Level"})->id, (2u << 24) | static_cast<u32>(Row(MP::kDimLevel, 0) + 2));
  EXPECT_NE(MenuUi::Entry(menu, {"TBack Level"}), nullptr);
  EXPECT_NE(MenuUi::Entry(menu, {"Control", "Speaker Level"}), nullptr);
  EXPECT_NE(MenuUi::Entry(menu, {"Control", "Sources", "Set", "Element Level"}), nullptr);
  EXPECT_EQ(MenuUi::Entry(menu, {"Control", "Outputs"}), nullptr);
  EXPECT_EQ(MenuUi::Entry(menu, {"Control", "Dim Speakers"}), nullptr);
  EXPECT_EQ(MenuUi::Entry(menu, {"TBack Active, Raw"}), nullptr);
}

TEST_F(SelvaPage, FillsOneLayerOrAllWithDefaults) {
  for (const auto& layer : AllLayers()) ASSERT_FALSE(Assigned(layer));
  ui.path = {"Default preset"};
  layers.UserRightClick(2);
  auto all = AllLayers();
  for (unsigned layer = 0; layer < kDeskRows; ++layer) EXPECT_EQ(Assigned(all[layer]), layer == 2) << layer;
  ui.path = {"Default All preset"};
  layers.UserRightClick(4);
  all = AllLayers();
  for (unsigned layer = 0; layer < kDeskRows; ++layer) EXPECT_TRUE(Assigned(all[layer])) << layer;
  // The selected layer's rows followed the model.
  int shown = 0;
  for (unsigned control : CMonCtrlSelva::kControls) shown += RowTexts(deskSwitches, control)[3] != "-";
  EXPECT_GT(shown, 0);
}

TEST_F(SelvaPage, FollowsTheModelAndKeepsTheSelectedLayerAcrossRefills) {
  SelectLayer(3);
  ui.path = {"Control", "Dim Speakers"};
  deskSwitches.UserRightClick(0);
  EXPECT_EQ(RowTexts(deskSwitches, 7)[0], "Control");
  // Another layer's change leaves the list alone; a hardware remote's too.
  ASSERT_EQ(gm->SetKeyAssign(kDesk, 2, 7, Assign(Row(MP::kMuteSpeakers, 0), KM_MULTI)), S_OK);
  EXPECT_EQ(RowTexts(deskSwitches, 7)[3], "Dim Speakers");
  gm->SetClient(0, true, nullptr);
  ASSERT_EQ(gm->SetLayerActive(0, 3, true), S_OK);
  EXPECT_EQ(layers.GetItemText(3, 0), "Control Room 4 (Inactive)");
  // A renamed group refills; so does a change of the profile's units, keeping the layer.
  ASSERT_EQ(pm->SetGroupName(static_cast<unsigned>(pm->FindGroupByNumber(GT_OUTPUTS, 0)->id), L"Main", false),
            S_OK);
  EXPECT_EQ(RowTexts(deskSwitches, 7)[0], "Main");
  ASSERT_EQ(pm->SetProfileUnit(L"R-7", true, -1), S_OK);
  EXPECT_EQ(layers.GetNextSelected(-1), 3);
  EXPECT_EQ(deskSwitches.GetItemCount(), 6);
  // A unit change of the desktop controller rewrites the selected layer's row.
  layers.SetItemText(3, 0, "stale");
  inv.ReportParam(Device(L"S-1"), remotes[0]->nameRow);
  EXPECT_EQ(layers.GetItemText(3, 0), "Control Room 4 (Inactive)");
}

// Only a unit change of a desktop controller rewrites the selected layer's row: a row per unit
// type and one for a name the unit table does not hold.
TEST_F(SelvaPage, AUnitChangeRewritesTheLayerOnlyForADesktopController) {
  const struct {
    const wchar_t* type;
    bool rewrites;
  } cases[] = {
      {L"Varro", false},  {L"Mesko", false}, {L"Rinta", false},  {L"Rinto", false},
      {L"Radori", false}, {L"Ralda", false}, {L"Raldyn", false}, {L"Brana", false},
      {L"Selva", true},   {L"Vesko", false}, {L"Pirel", false},  {L"Tessin", false},
      {L"Halde", false},  {L"Rudal", false}, {L"Lumet", false},  {L"Nonesuch", false},
  };
  SelectLayer(2);
  int unitId = 10;
  for (const auto& c : cases) {
    const std::wstring serial = L"U-" + std::to_wstring(unitId);
    RemoteUnit* unit = NewRemote(serial, c.type, L"Unit", unitId++);
    layers.SetItemText(2, 0, "stale");
    inv.ReportParam(Device(serial), unit->nameRow);
    EXPECT_EQ(layers.GetItemText(2, 0), c.rewrites ? "Control Room 3 (Inactive)" : "stale")
        << CConversions::WideToUtf8Lenient(c.type);
  }
}

}  // namespace
