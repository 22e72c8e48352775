// The hardware-remote page on the real profile: its tree of remotes and layers, the switch list of
// a layer with its row texts, the assignment menu of keys and of the level encoder, and the tree's
// menu (attach, remove, rename, identify, LED intensity, defaults, layer switch, copy and paste).

#include <gtest/gtest.h>

#include "app/profile_editor/KeyAssignMenu.h"
#include "profile_editor/RemotePagesSupport.h"
#include "shared/ChannelTables.h"

using namespace editor_test;
using profiletest::kStereoFormat;

namespace {

using MP = CMonProcProf;

class GulmoPage : public RemotePagesTest {
 protected:
  // Every test starts with monitor 0, so "Near" turns up in each assignment menu. The name is
  // changed from the default "Monitor" to tell it apart from monitors that a test adds later.
  GulmoPage() {
    near = AddMonitor(0);
    pm->SetGroupName(static_cast<unsigned>(near), L"Near", true);
  }
  // Attaches the unit of that serial to the first free slot.
  void Attach(const std::wstring& serial) { ASSERT_EQ(pm->SetProfileUnit(serial, true, -1), S_OK); }
  // Id of the outputs group of monitor 0, set by the constructor. It is a group id and not the
  // monitor's number, so it suits SetGroupName but not FindGroupByNumber.
  int near = 0;
};

TEST_F(GulmoPage, ShowsRemotesWithTheirLayersAndTheKeysOfALayer) {
  NewRemote(L"R-200", L"Ralda", L"Desk remote", 4);
  Attach(L"R-200");
  // The slot keeps the serial even if no such unit is known; the name and id columns then show
  // "-".
  Attach(L"R-999");  // not in the inventory
  OpenGulmo();
  const auto roots = tree.Roots();
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(tree.Texts(roots[0]), (std::vector<std::string>{"Desk remote", "4", "R-200"}));
  EXPECT_EQ(tree.Texts(roots[1]), (std::vector<std::string>{"-", "-", "R-999"}));
  const auto children = tree.GetChildren(roots[0]);
  ASSERT_EQ(children.size(), 4u);
  EXPECT_EQ(tree.GetItemText(children[0], 0), "Layer 1 (Inactive)");
  // Labels count layers from 1 and the item data counts from 0, so index 3 is the fourth layer.
  EXPECT_EQ(tree.GetItemData(children[3]), CMonCtrlGulmo::LayerItemData(0, 3));
  EXPECT_EQ(tree.columns.size(), 3u);
  EXPECT_EQ(tree.GetColumnWidth(0), 275);
  EXPECT_EQ(tree.GetColumnWidth(1), 50);

  SelectLayer(0, 1);
  EXPECT_EQ(switches.Column(0), (std::vector<std::string>{"1", "2", "3", "A", "B", "C", "Ref", "Dim", "Talk",
                                                          "Cut", "External", "Level"}));
  // Item data holds the key number, which is not the row: "Level" is in row 11 but is key 12. A
  // layer has 13 keys and the list only 12 rows, so tests go through SwitchRow to find a key's
  // row.
  EXPECT_EQ(switches.GetItemData(11), 12u);
  for (int r = 0; r < switches.GetItemCount(); ++r) EXPECT_EQ(switches.GetItemText(r, 1), "-");
  // A remote item shows no keys.
  tree.UserSelect(roots[0]);
  EXPECT_EQ(switches.GetItemCount(), 0);
}

TEST_F(GulmoPage, AssignsAKeyThroughItsMenuWithTheModeInTheTopByte) {
  Attach(L"R-1");
  OpenGulmo();
  SelectLayer(0, 0);
  const int talkback = Row(MP::kTalkbackActive, 0);
  const int dim = Row(MP::kDimSpeakers, 0);

  // The path names the menu entry to choose and must be set before the right click, since the menu
  // is shown and answered within that call.
  ui.path = {"TBack Active, Latch"};
  switches.UserRightClick(SwitchRow(switches, 7));
  const CPopupMenu& menu = ui.Last();
  EXPECT_EQ(MenuUi::Entry(menu, {"Unassigned"})->id, kAssignUnassigned);
  // The id is the mode in the top byte and the table row plus 2 below it. For a row 10 this would
  // give 0x0100000C for Latch and 0x0000000C for Raw, and Dim Speakers has mode 2 in the same
  // place.
  EXPECT_EQ(MenuUi::Entry(menu, {"TBack Active, Latch"})->id, (1u << 24) | static_cast<u32>(talkback + 2));
  EXPECT_EQ(MenuUi::Entry(menu, {"TBack Active, Raw"})->id, static_cast<u32>(talkback + 2));
  EXPECT_EQ(MenuUi::Entry(menu, {"Near", "Dim Speakers"})->id, (2u << 24) | static_cast<u32>(dim + 2));
  EXPECT_EQ(MenuUi::Texts(*MenuUi::Entry(menu, {"Near"})->subMenu),
            (std::vector<std::string>{"Dim Speakers", "Mute Speakers", "Reference Lock", "Mon. Delay Enable",
                                      "Sources Summed", "-", "Sources", "Outputs"}));
  EXPECT_EQ(MenuUi::Entry(menu, {"Dim Level"}), nullptr) << "a key is offered no level";

  ASSERT_FALSE(config.writes.empty());
  // The stored assignment holds the plain row: the 2 that was added for the menu id has been taken
  // off again.
  EXPECT_EQ(config.writes.back().assignment, (SKeyAssign{KM_LATCH, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, talkback}));
  // Talkback belongs to no single monitor, so the first text is "< common >" where a monitor's key
  // shows its name. The four texts are columns 1 to 4, with the function last.
  EXPECT_EQ(RowTexts(switches, 7), (std::vector<std::string>{"< common >", "-", "-", "TBack Active, Latch"}));

  ui.path = {"Near", "Dim Speakers"};
  switches.UserRightClick(SwitchRow(switches, 0));
  EXPECT_EQ(Key(0, 0, 0).row, dim);
  EXPECT_EQ(RowTexts(switches, 0), (std::vector<std::string>{"Near", "-", "-", "Dim Speakers"}));

  ui.path = {"Unassigned"};
  switches.UserRightClick(SwitchRow(switches, 7));
  // An unassigned key is stored with row -1 and mode KM_NONE, and its columns all go back to "-".
  EXPECT_EQ(config.writes.back().assignment.row, -1);
  EXPECT_EQ(Key(0, 0, 7).mode, KM_NONE);
  EXPECT_EQ(RowTexts(switches, 7), (std::vector<std::string>{"-", "-", "-", "-"}));
}

TEST_F(GulmoPage, OffersTheLevelEncoderOnlyLevels) {
  // This monitor keeps its default name and is listed as "Monitor" after "Near".
  AddMonitor(3);
  Attach(L"R-1");
  OpenGulmo();
  SelectLayer(0, 2);
  switches.UserRightClick(SwitchRow(switches, CMonCtrlGulmo::kLevelKey));
  const CPopupMenu& menu = ui.Last();
  EXPECT_EQ(MenuUi::Texts(menu),
            (std::vector<std::string>{"Unassigned", "-", "Dim Level", "TBack Level", "Near", "Monitor"}));
  const CPopupMenu& nearMenu = *MenuUi::Entry(menu, {"Near"})->subMenu;
  // The keys' switches and the Outputs submenu are gone here; Sources stays because its elements
  // have levels.
  EXPECT_EQ(MenuUi::Texts(nearMenu), (std::vector<std::string>{"Speaker Level", "-", "Sources"}));
  const CPopupMenu& sources = *MenuUi::Entry(nearMenu, {"Sources"})->subMenu;
  ASSERT_EQ(sources.GetCount(), 2u);
  const SGroup* group = pm->FindGroupByNumber(GT_SOURCES, 0);
  // Entry follows the texts from submenu to submenu. The path leads to the first of the two
  // sources, so the expected row is that of elements[0].
  const CPopupMenu::SEntry* level = MenuUi::Entry(sources, {"Set", "Element Level"});
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->id, (2u << 24) | (group->elements[0].rowLevel + 2));
  EXPECT_EQ(MenuUi::Entry(menu, {"TBack Active, Raw"}), nullptr);
}

TEST_F(GulmoPage, OffersAnOutputSetsSwitchesAndChannelsAndNamesItsRows) {
  // A 2.1 set with a user EQ band and bass management has the set-wide switches.
  const int wide = AddMonitor(1, 0x21, {1, 2, 3});
  pm->SetGroupName(static_cast<unsigned>(wide), L"Wide", true);
  // The monitor's outputs group holds references to sets, and ref is the id of the set itself.
  // Both groups are renamed so that each level of the menu path has its own text.
  const int set = static_cast<int>(pm->GetGroup(wide, nullptr)->elements[0].ref);
  pm->SetGroupName(static_cast<unsigned>(set), L"Main pair", true);
  // -1 adds a user band, numbered from 2 upwards, and band 0 is a bass management band. The first
  // brings up "All Eq Active", the second "Bass Mngt Active"; the stereo set below has neither.
  ASSERT_GE(pm->AddEqBand(static_cast<unsigned>(set), 0, -1), 2);
  ASSERT_EQ(pm->AddEqBand(static_cast<unsigned>(set), 0, 0), 0);
  Attach(L"R-1");
  OpenGulmo();
  SelectLayer(0, 0);
  ui.path = {"Wide", "Outputs", "Main pair", "Right"};
  switches.UserRightClick(SwitchRow(switches, 3));
  const CPopupMenu& pair = *MenuUi::Entry(ui.Last(), {"Wide", "Outputs", "Main pair"})->subMenu;
  const GroupFormatDef* format = FindGroupFormat(0x21);
  EXPECT_EQ(MenuUi::Texts(pair),
            (std::vector<std::string>{"Element Active", "All Eq Active", "Bass Mngt Active", "-",
                                      CConversions::WideToUtf8String(format->layout[0].longName),
                                      CConversions::WideToUtf8String(format->layout[1].longName),
                                      CConversions::WideToUtf8String(format->layout[2].longName)}));
  // The set's id goes into the upper 16 bits of the index and the lower 16 stay 0, as the switch
  // covers the whole set. A set with id 7 would have index 0x00070000.
  EXPECT_EQ(MenuUi::Entry(ui.Last(), {"Wide", "Outputs", "Main pair", "All Eq Active"})->id,
            (2u << 24) | static_cast<u32>(Row(MP::kAllEqActive, static_cast<u32>(set) << 16) + 2));
  // A stereo set without EQ has no set-wide switches.
  const CPopupMenu& nearSet = *MenuUi::Entry(ui.Last(), {"Near", "Outputs", "Set"})->subMenu;
  EXPECT_EQ(MenuUi::Texts(nearSet), (std::vector<std::string>{"Element Active", "-", "Left", "Right"}));

  const SGroup* setGroup = pm->GetGroup(set, nullptr);
  // "Right" is the second channel, so the key holds the active row of elements[1].
  EXPECT_EQ(Key(0, 0, 3).row, static_cast<int>(setGroup->elements[1].rowActive));
  EXPECT_EQ(RowTexts(switches, 3), (std::vector<std::string>{"Wide", "Outputs", "Main pair", "Right"}));

  // A set on its own: no monitor uses it.
  const int lone = AddSet(GT_OUTPUT_SET, kStereoFormat, {5, 6});
  const SGroup* loneGroup = pm->GetGroup(lone, nullptr);
  // Assigned directly through the remote configuration, because the menu reaches a set only
  // through a monitor and no monitor refers to this one. The row then has "-" where the monitor's
  // name would stand.
  ASSERT_EQ(gm->SetKeyAssign(0, 0, 4, Assign(static_cast<int>(loneGroup->elements[0].rowActive), KM_MULTI)),
            S_OK);
  EXPECT_EQ(RowTexts(switches, 4), (std::vector<std::string>{"-", "Outputs", "Set", "Left"}));
}

TEST_F(GulmoPage, FillsOneLayerPerMonitorWithDefaultsAndCopiesLayers) {
  AddMonitor(2);
  AddMonitor(5);
  Attach(L"R-1");
  Attach(L"R-2");
  Attach(L"R-3");
  OpenGulmo();
  // What the remote configuration makes of each monitor, on a third remote.
  for (unsigned layer = 0; layer < 3; ++layer)
    ASSERT_EQ(
        gm->AssignDefaultKeys(2, static_cast<int>(layer), static_cast<int>(std::vector<int>{0, 2, 5}[layer])),
        S_OK);
  ui.path = {"Default preset"};
  tree.UserRightClick(tree.ByData(CMonCtrlGulmo::RemoteItemData(0)));
  // Copies the keys into a vector, since the array that GetLayerKeys returns is released when the
  // lambda ends.
  const auto layerOf = [&](unsigned remote, unsigned layer) {
    unsigned count = 0;
    auto keys = gm->GetLayerKeys(remote, layer, &count);
    return std::vector<SKeyAssign>(keys.get(), keys.get() + count);
  };
  for (unsigned layer = 0; layer < 3; ++layer) EXPECT_EQ(layerOf(0, layer), layerOf(2, layer)) << layer;
  // Guards the comparison above: if every layer had the same keys, a preset that ignored the
  // monitor would pass too.
  EXPECT_NE(layerOf(0, 0), layerOf(0, 1));
  EXPECT_EQ(layerOf(0, 3), layerOf(1, 3)) << "the fourth layer stays as it was";

  ui.path = {"Copy layer"};
  tree.UserRightClick(tree.ByData(CMonCtrlGulmo::LayerItemData(0, 0)));
  // The menu was built before the copy took place, so with nothing copied yet its paste entry is
  // grayed.
  EXPECT_EQ(MenuUi::Entry(ui.Last(), {"Paste layer"})->flags & MENU_GRAYED, MENU_GRAYED);
  ui.path = {"Paste layer"};
  tree.UserRightClick(tree.ByData(CMonCtrlGulmo::LayerItemData(1, 3)));
  const auto pasted = layerOf(1, 3);
  // All 13 keys are copied, including the one that has no row in the switch list.
  EXPECT_EQ(pasted.size(), 13u);
  EXPECT_EQ(pasted, layerOf(0, 0));
}

TEST_F(GulmoPage, AddsAttachesAndRemovesRemotes) {
  NewRemote(L"R-300", L"Raldyn", L"Booth", 7);
  NewRemote(L"R-100", L"Ralda", L"Edit suite", 3, false);
  NewUnit(L"V-1", L"Varro");
  Attach(L"R-900");
  // Leaves slot 0 empty after it has been used, so the remote added below must take that same slot
  // again. An empty slot has no item in the tree.
  ASSERT_EQ(pm->RemoveRemote(0), S_OK);
  OpenGulmo();
  ASSERT_TRUE(tree.Roots().empty());
  ui.path = {"Add new GULMO", "Booth, ID: 7, SN: R-300"};
  // Item 0 is the empty space of the tree, whose menu offers to add a remote.
  tree.UserRightClick(0);
  const CPopupMenu& add = *MenuUi::Entry(ui.Last(), {"Add new GULMO"})->subMenu;
  // The Varro is absent because it is no remote. The remote that is not ready stays in the list
  // but is grayed, so it can be seen but not chosen.
  EXPECT_EQ(MenuUi::Texts(add), (std::vector<std::string>{"<unattached>", "-", "Edit suite, ID: 3, SN: R-100",
                                                          "Booth, ID: 7, SN: R-300"}));
  EXPECT_EQ(add.Entries()[2].flags, MENU_GRAYED) << "a unit that is not ready";
  EXPECT_EQ(add.Entries()[3].flags, 0u);
  // Booth is entry 3 of the submenu but device 1: the unattached entry and the separator are not
  // counted in the id.
  EXPECT_EQ(add.Entries()[3].id, static_cast<u32>(ID_GULMO_FIRST_DEVICE + 1));
  EXPECT_EQ(gm->GetRemoteNames()[0], L"R-300");
  ASSERT_EQ(tree.Roots().size(), 1u);
  EXPECT_EQ(tree.Texts(tree.Roots()[0]), (std::vector<std::string>{"Booth", "7", "R-300"}));

  // "Attach" replaces the slot's unit; "<unattached>" leaves the slot without one.
  ui.path = {"Attach", "<unattached>"};
  tree.UserRightClick(tree.Roots()[0]);
  EXPECT_EQ(gm->GetRemoteNames()[0], UnattachedText);
  EXPECT_EQ(tree.Texts(tree.Roots()[0]), (std::vector<std::string>{"-", "-", "<unattached>"}));

  ui.path = {"Remove"};
  tree.UserRightClick(tree.Roots()[0]);
  // Removing clears the slot's name and its item disappears. That differs from the unattached
  // state above, where the slot keeps a placeholder text and stays in the tree.
  EXPECT_TRUE(gm->GetRemoteNames()[0].empty());
  EXPECT_TRUE(tree.Roots().empty());
}

TEST_F(GulmoPage, RenamesIdentifiesAndDimsOnlyAReadyRemote) {
  RemoteUnit* ready = NewRemote(L"R-1", L"Ralda", L"Left desk", 1, true, 4);
  RemoteUnit* waiting = NewRemote(L"R-2", L"Ralda", L"Right desk", 2, false);
  Attach(L"R-1");
  Attach(L"R-2");
  OpenGulmo();
  const TreeItem first = tree.ByData(0), second = tree.ByData(1);

  tree.UserRightClick(second);
  // Rename, Identify and LED intensity act on the unit itself and are missing while it is not
  // ready. Attach, Remove and the preset change only the profile and remain.
  EXPECT_EQ(MenuUi::Texts(ui.Last()), (std::vector<std::string>{"Attach", "Remove", "-", "Default preset"}));
  tree.EditLabel(second);
  tree.UserType("Other");
  EXPECT_FALSE(tree.UserEndEdit()) << "a unit that is not ready keeps its name";
  // Refusing the edit must also mean that no text has reached the unit.
  EXPECT_TRUE(waiting->texts.empty());

  tree.UserRightClick(first);
  EXPECT_EQ(MenuUi::Texts(ui.Last()), (std::vector<std::string>{"Attach", "Remove", "Rename", "Identify",
                                                                "LED intensity", "-", "Default preset"}));
  const CPopupMenu& led = *MenuUi::Entry(ui.Last(), {"LED intensity"})->subMenu;
  ASSERT_EQ(MenuUi::Texts(led), (std::vector<std::string>{"Low", "Normal", "High", "Max"}));
  EXPECT_EQ(led.Entries()[1].flags, MENU_CHECKED);
  // Every value has an id of its own, apart from every other command of the menu.
  for (std::size_t v = 0; v < 4; ++v) {
    const u32 id = led.Entries()[v].id;
    EXPECT_EQ(id, static_cast<u32>(ID_GULMO_LED + v));
    // Device ids start at ID_GULMO_FIRST_DEVICE and run on by the size of the inventory, so the
    // LED ids have to lie beyond that range. Otherwise choosing an intensity could attach a unit.
    EXPECT_GT(id, static_cast<u32>(ID_GULMO_FIRST_DEVICE + inv.GetDeviceCount()));
  }
  ui.path = {"LED intensity", "Max"};
  tree.UserRightClick(first);
  // The value written is the entry's position: Low is 0 and Max is 3.
  EXPECT_EQ(ready->Value(0x200019, 0), 3.0f);
  ui.path = {"Identify"};
  tree.UserRightClick(first);
  EXPECT_EQ(ready->identified, std::vector<int>{10});

  ui.path = {"Rename"};
  tree.UserRightClick(first);
  ASSERT_EQ(tree.editing, first);
  EXPECT_EQ(tree.editorText, "Left desk");
  // The two bytes are one accented letter in UTF-8. It is dropped while the blanks on either side
  // stay, which explains the double blank in the expected name.
  tree.UserType("Left \xC3\xA9 desk 2");
  EXPECT_TRUE(tree.UserEndEdit());
  ASSERT_EQ(ready->texts, std::vector<std::wstring>{L"Left  desk 2"}) << "only 7-bit characters are typed";
  // The unit confirms: the item shows the new name.
  Device(L"R-1")->name = L"Left  desk 2";
  // The page takes the name from the inventory, so the test changes it there first and then
  // reports the name's row to make the page read it again.
  inv.ReportParam(Device(L"R-1"), ready->nameRow);
  EXPECT_EQ(tree.Texts(first), (std::vector<std::string>{"Left  desk 2", "1", "R-1"}));
  // A layer is never renamed.
  tree.EditLabel(tree.ByData(CMonCtrlGulmo::LayerItemData(0, 0)));
  EXPECT_EQ(tree.editing, 0u);
}

TEST_F(GulmoPage, FollowsLayerSwitchesKeyChangesAndRenamedGroups) {
  Attach(L"R-1");
  Attach(L"R-2");
  OpenGulmo();
  ui.path = {"Active"};
  tree.UserRightClick(tree.ByData(CMonCtrlGulmo::LayerItemData(1, 2)));
  EXPECT_TRUE(gm->GetLayerActive(1, 2));
  EXPECT_EQ(tree.GetItemText(tree.ByData(CMonCtrlGulmo::LayerItemData(1, 2)), 0), "Layer 3 (Active)");
  // The same layer of the other remote must keep its state; both remote and layer decide which
  // item is relabelled.
  EXPECT_EQ(tree.GetItemText(tree.ByData(CMonCtrlGulmo::LayerItemData(0, 2)), 0), "Layer 3 (Inactive)");
  // The desktop controller's rows are not this page's.
  gm->SetClient(kGulmoDesk, true, nullptr);
  ASSERT_EQ(gm->SetLayerActive(kGulmoDesk, 0, true), S_OK);
  EXPECT_EQ(tree.GetItemText(tree.ByData(CMonCtrlGulmo::LayerItemData(0, 1)), 0), "Layer 2 (Inactive)");

  SelectLayer(1, 0);
  const int mute = Row(MP::kMuteSpeakers, 0);
  ASSERT_EQ(gm->SetKeyAssign(0, 0, 9, Assign(mute, KM_MULTI)), S_OK);
  // Only changes to the layer on display reach the list. Remote 0 was changed while layer 0 of
  // remote 1 is selected, so the function column still shows "-".
  EXPECT_EQ(switches.GetItemText(SwitchRow(switches, 9), 4), "-") << "another remote's layer";
  ASSERT_EQ(gm->SetKeyAssign(1, 0, 9, Assign(mute, KM_MULTI)), S_OK);
  EXPECT_EQ(switches.GetItemText(SwitchRow(switches, 9), 1), "Near");
  // The row's first text comes from the group's name, so a rename must refresh the list even
  // though no key has changed.
  ASSERT_EQ(pm->SetGroupName(static_cast<unsigned>(near), L"Far", false), S_OK);
  EXPECT_EQ(switches.GetItemText(SwitchRow(switches, 9), 1), "Far");

  // A refill of the tree keeps the selected layer.
  Attach(L"R-3");
  // The refill is checked through the item data, which names remote and layer, because handles may
  // differ once the tree has been filled again.
  EXPECT_EQ(tree.GetItemData(tree.GetSelection()), CMonCtrlGulmo::LayerItemData(1, 0));
  EXPECT_EQ(switches.GetItemCount(), 12);
}

TEST_F(GulmoPage, WithoutAWindowNotificationsChangeNothing) {
  // A new page that has not been given its tree and list. The attach and the layer change below
  // send their notifications while it has nothing to draw on.
  gulmo = std::make_unique<CMonCtrlGulmo>(pm.get(), &face, Env());
  Attach(L"R-1");
  EXPECT_EQ(gm->SetLayerActive(0, 1, false), S_OK);
  SDevInfo* dev = inv.Discover(L"R-5", L"Ralda");
  // The same device gives 0 here and KV_BAD_ARG once the page is open, so the window is checked
  // before the device. A null device gives 0 even with the page open.
  EXPECT_EQ(gulmo->OnUnitParChanged(nullptr, dev, 0, 0, 0.0f, nullptr), 0);
  OpenGulmo();
  EXPECT_EQ(gulmo->OnUnitParChanged(nullptr, nullptr, 0, 0, 0.0f, nullptr), 0);
  EXPECT_EQ(gulmo->OnUnitParChanged(nullptr, dev, 0, 0, 0.0f, nullptr), KV_BAD_ARG)
      << "a device without unit";
  // A page without profile and frame still opens and gives the same error for a device without a
  // unit.
  CMonCtrlGulmo bare(nullptr, nullptr, Env());
  EXPECT_TRUE(bare.OnInitDialog(&tree, &switches, &ui));
  EXPECT_EQ(bare.OnUnitParChanged(nullptr, dev, 0, 0, 0.0f, nullptr), KV_BAD_ARG);
  bare.OnDestroy();
}

}  // namespace
