// The device list: what its cells show (state, hardware health, cards), renames, connecting and
// disconnecting by check box, its layout and the registry value, sorting across refills, the unit
// commands offered and what they send, and the routing to open sub-dialogs.

#include <optional>

#include "DeviceListDoubles.h"
#include "support/NetNamespace.h"

namespace dev_test {
namespace {

// Hiding the serial list gives it an empty rectangle and shares its space between the other two.
// Two lists take 146 + 8 + 146 = 300 units of height, three take 3 * 95 + 2 * 8 = 301, so the
// block of lists keeps nearly the same height either way.
TEST_F(DeviceListTest, WithoutTheSettingTheSerialListHasNoSizeAndTheOthersAre146UnitsHigh) {
  Open();
  EXPECT_FALSE(list->GetShowSerialDevices());
  EXPECT_EQ(window.moves[IDC_DEVLIST_SERIAL], (SListRect{0, 0, 0, 0}));
  // (7, 7, 467, 153) units, the gap 8 units: 3/2 px across, 2 px down.
  EXPECT_EQ(window.moves[IDC_DEVLIST_IP], (SListRect{10, 14, 700, 306}));
  EXPECT_EQ(window.moves[IDC_DEVLIST_CARDS], (SListRect{10, 306 + 16, 700, 306 + 16 + 292}));

  // The handler has to do three things in one call: store the setting, tick the box and lay the
  // lists out again. The setting is checked right after the call, so it may not wait for the
  // dialog to close.
  list->OnShowSerialDevices(true);
  EXPECT_EQ(registry, 1u);
  EXPECT_TRUE(window.boxes[IDC_DEVLIST_SHOW_SERIAL]);
  // Three lists of 95 units: (7, 7, 467, 102).
  EXPECT_EQ(window.moves[IDC_DEVLIST_SERIAL], (SListRect{10, 14, 700, 204}));
  EXPECT_EQ(window.moves[IDC_DEVLIST_IP], (SListRect{10, 220, 700, 410}));
  // The third list starts at 7 + 2 * (95 + 8) = 213 units and ends at 308, which at 2 px per unit
  // gives 426 and 616.
  EXPECT_EQ(window.moves[IDC_DEVLIST_CARDS], (SListRect{10, 426, 700, 616}));
  list->OnShowSerialDevices(false);
  EXPECT_EQ(registry, 0u);
  EXPECT_EQ(window.moves[IDC_DEVLIST_SERIAL], (SListRect{0, 0, 0, 0}));
}

// Where another program on this machine holds the units' answer port, the list says in a line why
// no unit can be found from here, until a Refresh once that program has ended; with the port, or
// with a stand-in that listens nowhere, no line.
TEST_F(DeviceListTest, ALineSaysWhyNoUnitCanBeFoundWhenAnotherProgramHoldsTheAnswerPort) {
  Open();
  EXPECT_EQ(window.status, "") << "a stand-in that listens nowhere";
  // The list goes before the inventory it is registered with. The same order is kept wherever this
  // test replaces or ends an inventory.
  list.reset();
  inventory.reset();
  CNetNamespace ns;  // the port is this test's alone
  if (ns.Refused()) GTEST_SKIP() << ns.Error();
  ASSERT_TRUE(ns.Ok()) << ns.Error();
  // The program's own inventories: the first one has the port, the later one not.
  inventory = std::make_unique<CInventoryMaster>([] {}, [](bool) {}, std::make_unique<CLinkFactory>());
  ASSERT_TRUE(inventory->HasDiscoveryListener());
  // The marker makes sure the empty line below was written by this Open and is not a leftover of
  // the one before.
  window.status = "<never set>";
  Open();
  EXPECT_EQ(window.status, "");
  list.reset();
  // Moving the first inventory aside keeps it alive, and with it the port, while the second one is
  // made and tries to listen.
  std::unique_ptr<CInventoryMaster> first = std::move(inventory);
  inventory = std::make_unique<CInventoryMaster>([] {}, [](bool) {}, std::make_unique<CLinkFactory>());
  Open();
  EXPECT_EQ(window.status,
            "Another program on this machine uses UDP port 10004, so units cannot be found from here.");
  // A Refresh while the first one runs leaves the line; once the first one has ended, the next
  // Refresh takes the port and the line goes.
  list->OnRefresh();
  EXPECT_EQ(window.status,
            "Another program on this machine uses UDP port 10004, so units cannot be found from here.");
  // Ending the first inventory frees the port, but the second does not take it by itself: the
  // attempt is made by the Refresh that follows.
  first.reset();
  list->OnRefresh();
  EXPECT_TRUE(inventory->HasDiscoveryListener());
  EXPECT_EQ(window.status, "");
  list.reset();
  inventory.reset();
}

TEST_F(DeviceListTest, TheStoredSettingShowsTheSerialList) {
  // The value has to be there before Open, since the dialog takes its first layout and the state
  // of the check box from it.
  registry = 1;
  Open();
  EXPECT_TRUE(list->GetShowSerialDevices());
  EXPECT_TRUE(window.boxes[IDC_DEVLIST_SHOW_SERIAL]);
  EXPECT_EQ(window.moves[IDC_DEVLIST_SERIAL], (SListRect{10, 14, 700, 204}));
}

TEST_F(DeviceListTest, ColumnsAndTheirWidthsFollowTheClientWidth) {
  Open();
  ASSERT_EQ(window.ip.columns.size(), 7u);
  EXPECT_EQ(window.ip.columns[2].title, "HW Status");
  // The widths are given for 740 and scaled to the list's 690 px (700 - 10) in integer arithmetic:
  // 118 * 690 / 740 is 110 and 288 * 690 / 740 is 268, both cut down and not rounded.
  EXPECT_EQ(window.ip.GetColumnWidth(0), 118 * 690 / 740);
  EXPECT_EQ(window.serial.GetColumnWidth(0), 288 * 690 / 740);
  int used = 0;
  for (int c = 0; c < 5; ++c) used += window.serial.GetColumnWidth(c);
  // Scaling each column cuts off a fraction of a pixel, so the last column is not scaled but given
  // what the first five leave. Otherwise a gap could stay at the right edge.
  EXPECT_EQ(window.serial.GetColumnWidth(5), 690 - used) << "the last column fills the rest";
  EXPECT_EQ(window.cards.columns[3].title, "Type and version");
}

TEST_F(DeviceListTest, HardwareStatusShowsOkTheFailuresOrADash) {
  // Each case adds rows to those a plain unit reports and gives the text of the one cell that sums
  // them up. Without a connection there are no values to judge, so both the status and the
  // hardware cell show a dash.
  struct SCase {
    const char* what;
    std::vector<SDevRow> extra;
    bool connect;
    const char* expected;
  };
  // Builds a row whose value is present but may be marked as not applicable, so that a case can
  // show that such a row is skipped even when its value alone would count as a failure.
  auto row = [](u32 id, u32 key, float value, tKvResult check = KV_OK) {
    SDevRow r{id, key, value};
    r.check = check;
    return r;
  };
  // The numbers shown count from 1 while the keys do not: key 1 of 0x800e8 is PSU 2, key 2 of
  // 0x800f0 is Fan 3, and card keys start at 7, so key 9 is Card 3. A card fails at the value 2; 1
  // is OK, and 1.5 is not taken as 2.
  const std::vector<SCase> cases = {
      {"ready, nothing failing", {row(0x800e8, 0, 0), row(0x800e8, 1, 0), row(0x1000048, 9, 1)}, true, "OK"},
      {"PSU 2 and card slot 3",
       {row(0x800e8, 0, 0), row(0x800e8, 1, 1), row(0x1000048, 9, 2)},
       true,
       "PSU 2 Fail, Card 3 Fail"},
      {"fan 3; a fan row that does not apply",
       {row(0x800f0, 0, 1, KV_NOT_APPLICABLE), row(0x800f0, 2, 1)},
       true,
       "Fan 3 Fail"},
      {"card status 1.5 is no failure", {row(0x1000048, 7, 1.5f)}, true, "OK"},
      {"not connected", {}, false, "-"},
  };
  for (const SCase& c : cases) {
    // Called by hand so that each case starts from a new script without the devices of the case
    // before. Googletest calls TearDown once more after the body, so it has to stand being run
    // repeatedly. The other tests that loop over cases rely on this too.
    TearDown();
    script = std::make_shared<SScript>();
    SDevInfo* dev = Discover(L"S100", L"198.51.100.20");
    if (c.connect) {
      auto rows = BaseRows(L"Varro", 1, L"A", L"S100");
      rows.insert(rows.end(), c.extra.begin(), c.extra.end());
      Connect(dev, rows);
    }
    Open();
    ASSERT_EQ(window.ip.GetItemCount(), 1) << c.what;
    EXPECT_EQ(window.ip.GetItemText(0, 2), c.expected) << c.what;
    EXPECT_EQ(window.ip.GetItemText(0, 1), c.connect ? "Unit ready" : "-") << c.what;
  }
}

TEST_F(DeviceListTest, CardRowsOfTheSelectedNetworkUnit) {
  SDevInfo* dev = Discover(L"S100", L"198.51.100.20");
  auto rows = BaseRows(L"Varro", 1, L"A", L"S100");
  std::vector<std::wstring> states = {L"Empty", L"OK", L"Fail"};
  // The keys take both ends of the slot range, 7 and 14, and a key on either side of it, 0 and 15.
  // Key 8 lies inside the range, so it is its value of 0.5 and not its key that leaves it out.
  for (u32 key : {0u, 7u, 8u, 14u, 15u}) {
    SDevRow status{0x1000048, key, key == 8 ? 0.5f : 1.0f, L"", VT_LIST};
    status.max = 2;
    status.options = states;
    rows.push_back(status);
    rows.push_back({0x1000050, key, 0, L"Card " + std::to_wstring(key), VT_STRING});
  }
  // Only key 7 gets these two texts, which land in columns 3 and 5. Column 4 has no row behind it,
  // which is the case of a text the unit does not have.
  rows.push_back({0x1000058, 7, 0, L"AD8 1.2", VT_STRING});
  rows.push_back({0x1000068, 7, 0, L"3.04", VT_STRING});
  Connect(dev, rows);
  Open();
  // The cards list is filled by the selection, so it can be checked only after a row is selected.
  window.ip.Select(0);
  ASSERT_EQ(window.cards.GetItemCount(), 4) << "key 8 at 0.5 gives no row";
  EXPECT_EQ(window.cards.Column(0), (std::vector<std::string>{"Card 0", "Card 7", "Card 14", "Card 15"}));
  // The slot is the key less 6: key 7 gives 1 and key 14 gives 8. Keys outside 7 to 14 still get a
  // row but show a dash for the slot.
  EXPECT_EQ(window.cards.Column(1), (std::vector<std::string>{"-", "1", "8", "-"}));
  EXPECT_EQ(window.cards.GetItemText(1, 2), "OK");
  EXPECT_EQ(window.cards.GetItemText(1, 3), "AD8 1.2");
  EXPECT_EQ(window.cards.GetItemText(1, 4), "") << "a card text the unit does not have stays empty";
  EXPECT_EQ(window.cards.GetItemText(1, 5), "3.04");
}

TEST_F(DeviceListTest, CardRowsOfTheSelectedSerialUnit) {
  SSerialInfo port;
  port.portName = L"ttyS0";
  port.friendlyName = L"Serial port (ttyS0)";
  port.available = true;
  script->ports = {port};
  MakeInventory();
  auto rows = BaseRows(L"Ferro", 3, L"Booth", L"F7", 2);
  // The rows are queued before AddUnit because the unit is made inside that call. Afterwards the
  // new unit is the last one in the script.
  script->unitRows.push_back(rows);
  ASSERT_EQ(inventory->AddUnit(inventory->GetPort(0), nullptr), S_OK);
  DevUnit* unit = script->units.back();
  // A serial unit's cards come from records the unit holds and not from parameter rows. The code
  // 0x1A is shown in hexadecimal, and the bytes 2 and 5 become the version 2.05, the second one
  // padded to two digits.
  SCardRecord card;
  card.data[0] = 4;
  card.data[1] = 2;
  card.data[2] = 5;
  card.name = "AD-8";
  card.code = 0x1A;
  unit->cards = {card};
  unit->SetStatus(US_READY);
  registry = 1;
  Open();
  ASSERT_EQ(window.serial.GetItemCount(), 1);
  EXPECT_TRUE(window.serial.GetCheck(0));
  EXPECT_EQ(window.serial.GetItemText(0, 0), "Serial port (ttyS0)");
  EXPECT_EQ(window.serial.GetItemText(0, 1), "Unit ready");
  EXPECT_EQ(window.serial.GetItemText(0, 3), "3");
  EXPECT_EQ(window.serial.GetItemText(0, 4), "Booth");
  EXPECT_EQ(window.serial.GetItemText(0, 5), "F7");
  window.serial.Select(0);
  ASSERT_EQ(window.cards.GetItemCount(), 1);
  EXPECT_EQ(window.cards.rows[0].texts, (std::vector<std::string>{"AD-8", "-", "OK", "0x1A", "-", "2.05"}));
}

TEST_F(DeviceListTest, FirstColumnIsTheAddressOrThunderbolt) {
  Discover(L"S1", L"198.51.100.21");
  Discover(L"S2", L"198.51.100.22");
  script->thunderbolt.insert(L"S2");
  Open();
  ASSERT_EQ(window.ip.GetItemCount(), 2);
  // Comparing as a set leaves open which of the two devices comes first, since the order of the
  // rows is not the point here.
  std::set<std::string> firsts = {window.ip.GetItemText(0, 0), window.ip.GetItemText(1, 0)};
  EXPECT_EQ(firsts, (std::set<std::string>{"198.51.100.21", "Thunderbolt"}));
}

TEST_F(DeviceListTest, RenamingWritesTheUnitAndTheCellFollowsTheReport) {
  struct SCase {
    const char* what;
    int column;
    const char* typed;
    u32 flags;
    bool writes;
    float value;
  };
  // The number is cut and not rounded, so 12.7 writes 12 and not 13. Input that is no number or
  // lies outside the range is dropped and not clamped to the nearest limit, and an empty name
  // counts as no change.
  for (const SCase& c : {SCase{"12.7 writes 12", 4, "12.7", US_READY, true, 12.0f},
                         SCase{"letters", 4, "abc", US_READY, false, 0},
                         SCase{"above the soft range", 4, "100", US_READY, false, 0},
                         SCase{"below the soft range", 4, "-1", US_READY, false, 0},
                         SCase{"not ready", 4, "5", US_IDENTITY | US_CONFIGURATION, false, 0},
                         SCase{"a name", 5, "Booth 2", US_READY, true, 0},
                         SCase{"an emptied name keeps the old one", 5, "", US_READY, false, 0}}) {
    TearDown();
    script = std::make_shared<SScript>();
    SDevInfo* dev = Discover(L"S100", L"198.51.100.20", 1, L"Old", 4);
    DevUnit* unit = Connect(dev, BaseRows(L"Varro", 4, L"Old", L"S100"), c.flags);
    Open();
    // The row is clicked; the list starts an edit only for a ready unit.
    window.ip.UserClick(0, c.column);
    // The status has to be ready for an edit to start. The case that is not ready carries two
    // other flags, so having some status is not enough.
    ASSERT_EQ(list->IpList().IsEditing(), c.flags == US_READY) << c.what;
    if (!list->IpList().IsEditing()) {
      // A report for a unit that is not ready is dropped all the same.
      SEditListResult result{IDC_DEVLIST_IP, 0, c.column, c.typed};
      // The handler is called directly, past the list that refused the edit, to show that it
      // checks the unit's state itself. The 5 would otherwise be a valid number.
      list->OnEditListDone(true, result);
      EXPECT_TRUE(unit->writes.empty()) << c.what;
      continue;
    }
    window.ip.UserType(c.typed);
    // The first argument stands for Return and the second for Escape. The result is true when the
    // edit has used up the key, so that the dialog does not act on it as well.
    EXPECT_TRUE(list->PreTranslateKey(true, false));
    if (!c.writes) {
      EXPECT_TRUE(unit->writes.empty()) << c.what;
      // The cell goes back to the value the unit has, 4 or Old, and does not keep the refused
      // text.
      EXPECT_EQ(window.ip.GetItemText(0, c.column), c.column == 4 ? "4" : "Old") << c.what;
      continue;
    }
    ASSERT_EQ(unit->writes.size(), 1u) << c.what;
    if (c.column == 4) {
      EXPECT_EQ(unit->writes[0].first, 0x1000028u);
      // A write is recorded in two lists side by side: the identifier with its text in one, the
      // number in the other. The number has to be read from the second.
      EXPECT_EQ(unit->writtenValues[0], c.value);
      EXPECT_EQ(window.ip.GetItemText(0, 4), "12");
    } else {
      EXPECT_EQ(unit->writes[0].first, 0x1000038u);
      EXPECT_EQ(unit->writes[0].second, L"Booth 2");
      EXPECT_EQ(window.ip.GetItemText(0, 5), "Booth 2");
    }
  }
}

TEST_F(DeviceListTest, EscapeEndsTheEditWithoutWriting) {
  SDevInfo* dev = Discover(L"S100", L"198.51.100.20", 1, L"Old", 4);
  DevUnit* unit = Connect(dev, BaseRows(L"Varro", 4, L"Old", L"S100"));
  Open();
  window.ip.UserClick(0, 5);
  window.ip.UserType("New");
  // The first Escape ends the edit and is used up by it. The second finds no edit and comes back
  // as false, which leaves the key to the dialog.
  EXPECT_TRUE(list->PreTranslateKey(false, true));
  EXPECT_FALSE(list->IpList().IsEditing());
  EXPECT_FALSE(list->PreTranslateKey(false, true)) << "without an edit Escape closes the dialog";
  EXPECT_TRUE(unit->writes.empty());
}

// A name being typed into a unit's cell is kept by whatever comes before Return: a command of a
// unit's menu (its own, another unit's, or none chosen) writes it first; a refill (a unit comes,
// another moves ahead of it in the sort) leaves the edit open over its unit's new row, and Return
// then writes it to that unit.
TEST_F(DeviceListTest, ANameBeingTypedIsKeptByAMenuCommandAndByARefill) {
  // The first three end the edit themselves and write the name. The last two fill the list anew
  // and must leave the edit open until Return.
  enum class EThen { RestartIt, SynchronizeTheOther, DismissTheMenu, AUnitComes, TheOtherMovesAhead };
  struct SCase {
    const char* what;
    EThen then;
  };
  for (const SCase& c : {SCase{"Restart from its own menu", EThen::RestartIt},
                         SCase{"Synchronize from the other unit's menu", EThen::SynchronizeTheOther},
                         SCase{"a menu opened and dismissed", EThen::DismissTheMenu},
                         SCase{"a unit comes ahead of it", EThen::AUnitComes},
                         SCase{"the other unit renames itself ahead of it", EThen::TheOtherMovesAhead}}) {
    SCOPED_TRACE(c.what);
    // The case runs in a lambda called on the spot, because a failed ASSERT returns from the
    // function it stands in. This way it ends one case and the loop goes on with the next.
    [&] {
      TearDown();
      script = std::make_shared<SScript>();
      ui = FakeDialogUi{};
      DevUnit* booth = Connect(Discover(L"S100", L"198.51.100.20", 1, L"Booth", 4),
                               BaseRows(L"Varro", 4, L"Booth", L"S100"));
      DevUnit* hall = Connect(Discover(L"S200", L"198.51.100.21", 1, L"Hall", 5),
                              BaseRows(L"Varro", 5, L"Hall", L"S200"));
      Open();
      // Connecting sends commands of its own. They are dropped here so that the comparisons below
      // see just what the menu sent.
      booth->commands.clear();
      hall->commands.clear();
      // The list is sorted by name at first, so Booth stands above Hall. Both refill cases depend
      // on this: Annex and Aula sort before Booth and push it from row 0 to row 1.
      ASSERT_EQ(IpRowOf(L"S100"), 0);
      window.ip.UserClick(0, 5);
      ASSERT_TRUE(list->IpList().IsEditing());
      window.ip.UserType("Studio");
      const int fills = window.ip.clears;
      bool refill = false;
      switch (c.then) {
        case EThen::RestartIt:
          // No answer is queued for the restart question, and the command is sent all the same:
          // the double answers Yes unless told otherwise.
          ui.pick = "Restart";
          window.ip.UserRightClick(IpRowOf(L"S100"));
          EXPECT_EQ(booth->commands, std::vector<std::string>{"restart 0"});
          break;
        case EThen::SynchronizeTheOther:
          ui.pick = "Synchronize";
          window.ip.UserRightClick(IpRowOf(L"S200"));
          EXPECT_EQ(hall->commands, std::vector<std::string>{"resync"});
          break;
        // With nothing picked the menu closes without a command. Opening it is already enough to
        // write the typed name, although it belongs to the other unit.
        case EThen::DismissTheMenu:
          window.ip.UserRightClick(IpRowOf(L"S200"));
          EXPECT_EQ(ui.menus.size(), 1u);
          break;
        case EThen::AUnitComes:
          Connect(Discover(L"S050", L"198.51.100.22", 1, L"Annex", 6),
                  BaseRows(L"Varro", 6, L"Annex", L"S050"));
          refill = true;
          break;
        case EThen::TheOtherMovesAhead: {
          // The unit itself reports a new name.
          u32 index = 0;
          // Values are set by index and not by identifier, so the index of the name has to be
          // looked up first.
          ASSERT_EQ(hall->FindParam(0x1000038, 0, &index), KV_OK);
          std::wstring name = L"Aula";
          hall->SetValue(index, 0.0f, &name, 0, false, 0, 0, false, false);
          refill = true;
          break;
        }
      }
      if (refill) {
        // These checks guard the test itself. Without a refill that really moved the row, an edit
        // tied to its row number instead of to its unit would pass as well.
        ASSERT_GT(window.ip.clears, fills) << "the list was not filled anew";
        ASSERT_EQ(IpRowOf(L"S100"), 1) << "the unit moved down a row";
        ASSERT_TRUE(list->IpList().IsEditing()) << "the refill ended the edit";
        EXPECT_EQ(list->IpList().GetResult().row, 1) << "the edit stays over its unit's row";
        EXPECT_EQ(window.ip.editorText, "Studio");
        EXPECT_TRUE(window.ip.editorShown);
        EXPECT_TRUE(booth->writes.empty());
        // Return is sent only after a refill. In the menu cases the edit has already ended and the
        // name is written by the time the switch is left.
        EXPECT_TRUE(list->PreTranslateKey(true, false));
      }
      EXPECT_FALSE(list->IpList().IsEditing());
      ASSERT_FALSE(booth->writes.empty()) << "the typed name was lost";
      EXPECT_EQ(booth->writes.back(), (std::pair<u32, std::wstring>{0x1000038, L"Studio"}));
      // The other unit may have writes of its own, so only the typed name is ruled out for it and
      // not writing as such.
      for (const auto& write : hall->writes) EXPECT_NE(write.second, L"Studio");
      EXPECT_EQ(window.ip.GetItemText(IpRowOf(L"S100"), 5), "Studio");
    }();
  }
}

// A unit's menu runs its command on the unit it was opened for: the list filled anew while the
// menu is open puts another unit in its row; a unit that goes while the menu or the command's
// question is open takes the command with it.
TEST_F(DeviceListTest, AMenuCommandGoesToTheUnitItWasOpenedForOrNowhere) {
  // The three moments differ in how far the command has come: the row changes its unit before the
  // choice, the unit goes before the choice, or it goes after the choice but before the answer.
  enum class EMeanwhile { AUnitComesAhead, TheUnitGoes, TheUnitGoesWhileAsked };
  struct SCase {
    const char* what;
    EMeanwhile meanwhile;
  };
  for (const SCase& c :
       {SCase{"a unit comes ahead of it while the menu is open", EMeanwhile::AUnitComesAhead},
        SCase{"it goes while the menu is open", EMeanwhile::TheUnitGoes},
        SCase{"it goes while the restart question is open", EMeanwhile::TheUnitGoesWhileAsked}}) {
    SCOPED_TRACE(c.what);
    [&] {
      TearDown();
      script = std::make_shared<SScript>();
      ui = FakeDialogUi{};
      DevUnit* booth = Connect(Discover(L"S100", L"198.51.100.20", 1, L"Booth", 4),
                               BaseRows(L"Varro", 4, L"Booth", L"S100"));
      DevUnit* hall = Connect(Discover(L"S200", L"198.51.100.21", 1, L"Hall", 5),
                              BaseRows(L"Varro", 5, L"Hall", L"S200"));
      Open();
      booth->commands.clear();
      hall->commands.clear();
      DevUnit* annex = nullptr;
      ui.pick = "Restart";
      switch (c.meanwhile) {
        case EMeanwhile::AUnitComesAhead:
          // The hook runs after the menu was built and before its choice comes back. The new unit
          // takes row 0, where the menu was opened, so a command that looked its unit up by row
          // would restart Annex.
          ui.whileMenuOpen = [&] {
            annex = Connect(Discover(L"S050", L"198.51.100.22", 1, L"Annex", 6),
                            BaseRows(L"Varro", 6, L"Annex", L"S050"));
            ASSERT_EQ(IpRowOf(L"S050"), 0);
          };
          break;
        case EMeanwhile::TheUnitGoes:
          ui.whileMenuOpen = [&] {
            inventory->ForgetDevice(inventory->FindDevice(L"S100"));
            // The unit is gone after this call and the pointer would dangle. Setting it to null
            // also tells the checks below that there is nobody left to have received the command.
            booth = nullptr;
          };
          break;
        case EMeanwhile::TheUnitGoesWhileAsked:
          ui.whileOpen = [&](const FakeDialogUi::SBox&) {
            inventory->RemoveUnit(nullptr, inventory->FindDevice(L"S100"));
            booth = nullptr;
          };
          break;
      }
      window.ip.UserRightClick(IpRowOf(L"S100"));
      ASSERT_EQ(ui.menus.size(), 1u);
      if (booth) {
        EXPECT_EQ(booth->commands, std::vector<std::string>{"restart 0"});
      }
      EXPECT_TRUE(hall->commands.empty());
      if (annex) {
        // This unit was connected while the menu was open, and its list holds what connecting
        // sent. It cannot be expected to be empty, so only the restart is ruled out.
        for (const std::string& command : annex->commands) EXPECT_NE(command, "restart 0");
      }
      // A unit that goes while the menu is open never gets as far as the question. In the other
      // two cases the question is asked once, and a command that lost its unit adds no error box
      // to it.
      const std::size_t questions = c.meanwhile == EMeanwhile::TheUnitGoes ? 0u : 1u;
      EXPECT_EQ(ui.boxes.size(), questions) << "the question, and no error box";
    }();
  }
}

// The same for a serial unit: its unit goes while "Restore defaults" asks; the command goes with it.
TEST_F(DeviceListTest, ASerialUnitsCommandGoesWithItsUnit) {
  // Two ports are needed so that a unit remains after the first one is removed. It is the one that
  // would wrongly get the command if the list simply took what it finds next.
  std::vector<SSerialInfo> ports(2);
  for (int i = 0; i < 2; ++i) {
    ports[i].portName = L"ttyS" + std::to_wstring(i);
    ports[i].friendlyName = ports[i].portName;
    ports[i].available = true;
  }
  script->ports = ports;
  MakeInventory();
  std::vector<DevUnit*> units;
  for (int i = 0; i < 2; ++i) {
    // The last argument is the model value. It is 3 because a serial unit with the value 1 is not
    // offered Restore defaults, and the menu would then have nothing to pick.
    script->unitRows.push_back(BaseRows(L"Ferro", 1, L"", L"F" + std::to_wstring(i), 3));
    ASSERT_EQ(inventory->AddUnit(inventory->GetPort(static_cast<unsigned>(i)), nullptr), S_OK);
    units.push_back(script->units.back());
    units.back()->SetStatus(US_READY);
  }
  registry = 1;
  Open();
  // Only the second unit's commands are cleared and read. The first unit is removed while the
  // question is open, so its pointer must not be used after that.
  units[1]->commands.clear();
  ui.pick = "Restore defaults";
  ui.whileOpen = [&](const FakeDialogUi::SBox&) { inventory->RemoveUnit(inventory->GetPort(0), nullptr); };
  int row = -1;
  // The row is found by its port name, since the sort and not the order of the ports decides where
  // it stands.
  for (int r = 0; r < window.serial.GetItemCount(); ++r)
    if (window.serial.GetItemText(r, 0) == "ttyS0") row = r;
  ASSERT_GE(row, 0);
  window.serial.UserRightClick(row);
  ASSERT_EQ(ui.menus.size(), 1u);
  EXPECT_EQ(ui.boxes.size(), 1u) << "the question, and no error box";
  EXPECT_TRUE(units[1]->commands.empty()) << "the other port's unit was given the command";
}

TEST_F(DeviceListTest, TheSortIsKeptAcrossRefillsAndComparesTexts) {
  // The names are picked to tell a comparison of texts from one of numbers and from one that
  // ignores case. By character codes 10 comes before 9, since 1 is less than 9, and B comes before
  // b.
  for (auto [serial, name] : {std::pair{L"S1", L"b"}, {L"S2", L"9"}, {L"S3", L"10"}, {L"S4", L"B"}})
    Discover(serial, L"198.51.100.20", 1, name);
  Open();
  EXPECT_EQ(window.ip.Column(5), (std::vector<std::string>{"10", "9", "B", "b"}));
  // The first click on another column sorts it upwards and the second turns it round, so two
  // clicks give a descending order.
  window.ip.UserClickHeader(6);
  window.ip.UserClickHeader(6);
  EXPECT_EQ(window.ip.Column(6), (std::vector<std::string>{"S4", "S3", "S2", "S1"}));
  // The new device goes last in the descending order of serials. Had the refill gone back to
  // sorting by name, its name would have put it between B and b.
  Discover(L"S0", L"198.51.100.20", 1, L"a");  // a new device: the lists are filled again
  EXPECT_EQ(window.ip.Column(6), (std::vector<std::string>{"S4", "S3", "S2", "S1", "S0"}));
}

TEST_F(DeviceListTest, CheckingConnectsAndUncheckingDisconnects) {
  SDevInfo* dev = Discover(L"S100", L"198.51.100.20");
  Open();
  ASSERT_FALSE(window.ip.GetCheck(0));
  window.ip.UserCheck(0, true);
  EXPECT_TRUE(dev->connected);
  EXPECT_EQ(inventory->GetWantedDevices().count(L"S100"), 1u);
  // The wait is shown once while connecting, and the depth of 0 shows that it was ended again and
  // is not left standing.
  EXPECT_EQ(ui.waits, 1);
  EXPECT_EQ(ui.waitDepth, 0);
  // The row is looked up again because connecting fills the list anew, and a row number from
  // before need not name the same device afterwards.
  const int row = IpRowOf(L"S100");
  ASSERT_GE(row, 0);
  EXPECT_TRUE(window.ip.GetCheck(row)) << "the refill shows the connection";
  window.ip.UserCheck(row, false);
  EXPECT_FALSE(dev->connected);
  EXPECT_EQ(inventory->GetWantedDevices().count(L"S100"), 0u);
  EXPECT_EQ(inventory->GetUnitCount(), 0);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(DeviceListTest, ARefusedConnectionShowsTheBoxUnchecksAndIsNoLongerWanted) {
  Discover(L"S100", L"198.51.100.20");
  // The refusal has to be in place before the tick, as the connection is attempted inside
  // UserCheck.
  script->nextConnect = E_FAIL;
  Open();
  window.ip.UserCheck(0, true);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, L"Cannot connect to unit");
  EXPECT_EQ(ui.boxes[0].icon, EPromptIcon::Warning);
  EXPECT_FALSE(window.ip.GetCheck(IpRowOf(L"S100")));
  // The tick made the device a wanted one. The failure has to take that back too, not only the
  // tick.
  EXPECT_EQ(inventory->GetWantedDevices().count(L"S100"), 0u);
  EXPECT_EQ(inventory->GetUnitCount(), 0);
}

// A refused connection unticks the unit the user ticked and leaves the others' ticks, also where
// the list was filled anew while it connected, with the devices in other places (one forgotten,
// one discovered and connected): the ticked row's item data then names the connected one.
TEST_F(DeviceListTest, ARefusedConnectionUnticksTheTickedUnitAfterARefillThatMovedTheRows) {
  for (const wchar_t* serial : {L"S1", L"S2", L"S3"}) Discover(serial, L"198.51.100.20");
  Open();
  const int ticked = IpRowOf(L"S3");
  ASSERT_GE(ticked, 0);
  // The item data is kept to prove later that it changed its owner, which is what makes this case
  // differ from a plain refusal.
  const u64 data = window.ip.GetItemData(ticked);
  ui.whileWaiting = [&] {
    ui.whileWaiting = nullptr;
    ASSERT_EQ(inventory->ForgetDevice(inventory->FindDevice(L"S1")), S_OK);
    Connect(Discover(L"S4", L"198.51.100.20"), BaseRows(L"Varro", 1, L"", L"S4"));  // fills the lists anew
    // This is set only after S4 has connected. Set any earlier, the failure would hit S4's
    // connection, and S3 would connect.
    script->nextConnect = E_FAIL;  // the ticked unit's connection
  };
  window.ip.UserCheck(ticked, true);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, L"Cannot connect to unit");
  const int s3 = IpRowOf(L"S3"), s4 = IpRowOf(L"S4");
  ASSERT_GE(s3, 0);
  ASSERT_GE(s4, 0);
  // The devices S1, S2, S3 have become S2, S3, S4, so the third place passes from S3 to S4 and the
  // item data with it. Unticking by the remembered data would therefore hit S4, and the two checks
  // below would fail.
  ASSERT_EQ(window.ip.GetItemData(s4), data) << "the refill did not give the ticked row's item data to S4";
  EXPECT_FALSE(window.ip.GetCheck(s3)) << "the refused unit stays ticked";
  EXPECT_TRUE(window.ip.GetCheck(s4)) << "the connected unit was unticked";
  EXPECT_FALSE(window.ip.GetCheck(IpRowOf(L"S2")));
  EXPECT_FALSE(inventory->FindDevice(L"S3")->connected);
  EXPECT_TRUE(inventory->FindDevice(L"S4")->connected);
  EXPECT_EQ(inventory->GetWantedDevices().count(L"S3"), 0u);
}

// A refill sets the check boxes itself, and those changes must not be taken for the user's. One
// device is connected and the other is not, so a mistake in either direction would show.
TEST_F(DeviceListTest, RefillsNeverConnectOrDisconnect) {
  SDevInfo* a = Discover(L"S1", L"198.51.100.21");
  Discover(L"S2", L"198.51.100.22");
  Connect(a, BaseRows(L"Varro", 1, L"A", L"S1"));
  Open();
  const int units = inventory->GetUnitCount();
  for (int i = 0; i < 3; ++i) list->OnUnitListChanged(0, nullptr);
  EXPECT_EQ(inventory->GetUnitCount(), units);
  EXPECT_TRUE(a->connected);
  EXPECT_FALSE(inventory->FindDevice(L"S2")->connected);
}

TEST_F(DeviceListTest, RefreshStartsOneDiscoveryPass) {
  Open();
  // The count is taken after Open and compared as a difference, so that broadcasts sent earlier do
  // not matter.
  const int before = script->broadcasts;
  list->OnRefresh();
  EXPECT_EQ(script->broadcasts, before + 1);
}

TEST_F(DeviceListTest, ADoubleClickOnASerialRowOpensItsPort) {
  SSerialInfo port;
  port.portName = L"ttyS1";
  port.friendlyName = L"ttyS1";
  port.available = true;
  script->ports = {port};
  MakeInventory();
  registry = 1;
  Open();
  ASSERT_EQ(window.serial.GetItemCount(), 1);
  EXPECT_FALSE(window.serial.GetCheck(0));
  window.serial.UserDoubleClick(0);
  // Opening the port and finding a unit on it are two steps. Here only the first has happened, so
  // the row is ticked and says that the port is open, not that a unit is ready.
  EXPECT_NE(inventory->GetPort(0)->dataCom, nullptr);
  EXPECT_TRUE(window.serial.GetCheck(0));
  EXPECT_EQ(window.serial.GetItemText(0, 1), "Port open");
}

// A port that cannot be opened, ticked or double-clicked: the tick goes off and the row says why,
// in the words of the system's refusal, until the port is opened or unticked. Nothing else is
// asked of the user.
TEST_F(DeviceListTest, APortThatCannotBeOpenedSaysWhyInItsRow) {
  // The Windows error codes 5, 32 and 2 are access denied, sharing violation and file not found.
  // Each has its own words, and a failure without words of its own falls back to the general text.
  struct SCase {
    const char* name;
    HRESULT open;
    const char* status;
  } cases[] = {
      {"not the user's", HRESULT_FROM_WIN32(5), "Access denied"},
      {"held by another program", HRESULT_FROM_WIN32(32), "Port in use"},
      {"gone", HRESULT_FROM_WIN32(2), "Port not found"},
      {"another failure", E_FAIL, "Cannot open port"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SSerialInfo port;
    port.portName = L"ttyS0";
    port.friendlyName = L"ttyS0";
    port.available = true;
    script->ports = {port};
    script->nextSerialOpen = c.open;
    // The list is released first because MakeInventory replaces the inventory it is registered
    // with.
    list.reset();
    MakeInventory();
    registry = 1;
    Open();
    ASSERT_EQ(window.serial.GetItemCount(), 1);
    window.serial.UserCheck(0, true);
    EXPECT_EQ(inventory->GetPort(0)->dataCom, nullptr);
    EXPECT_FALSE(window.serial.GetCheck(0));
    EXPECT_EQ(window.serial.GetItemText(0, 1), c.status);
    // A refill (a unit's report, a port plugged in) keeps the reason.
    list->OnUnitListChanged(0, nullptr);
    EXPECT_EQ(window.serial.GetItemText(0, 1), c.status);
    // The script still refuses to open the port, so the double click makes a second attempt, fails
    // in the same way and leaves the reason standing.
    window.serial.UserDoubleClick(0);
    EXPECT_FALSE(window.serial.GetCheck(0));
    EXPECT_EQ(window.serial.GetItemText(0, 1), c.status);
    EXPECT_TRUE(ui.boxes.empty());
    // Once the port can be opened, its row is a port's again.
    script->nextSerialOpen = S_OK;
    window.serial.UserCheck(0, true);
    EXPECT_NE(inventory->GetPort(0)->dataCom, nullptr);
    EXPECT_TRUE(window.serial.GetCheck(0));
    EXPECT_EQ(window.serial.GetItemText(0, 1), "Port open");
    window.serial.UserCheck(0, false);
    // Unticking closes the port and leaves a plain dash. The reason of the earlier refusal must
    // not come back once an attempt has succeeded.
    EXPECT_EQ(window.serial.GetItemText(0, 1), "-");
  }
}

// A port that failed to open before the list was opened (at the start, from a setting file):
// its row is unticked and says why.
TEST_F(DeviceListTest, APortRefusedBeforeTheListOpensSaysWhyInItsRow) {
  SSerialInfo port;
  port.portName = L"ttyS0";
  port.friendlyName = L"ttyS0";
  port.available = true;
  script->ports = {port};
  script->nextSerialOpen = HRESULT_FROM_WIN32(5);
  list.reset();
  MakeInventory();
  // The ports have to be enumerated before GetPort can return one, as no list has been opened yet
  // in this test.
  inventory->UpdateSerialPorts(0);
  ASSERT_NE(inventory->GetPort(0), nullptr);
  // AddUnit passes the refusal on unchanged. No list exists at this moment, so the reason has to
  // be remembered outside it for the row to show it later.
  EXPECT_EQ(inventory->AddUnit(inventory->GetPort(0), nullptr), HRESULT_FROM_WIN32(5));
  registry = 1;
  Open();
  ASSERT_EQ(window.serial.GetItemCount(), 1);
  EXPECT_FALSE(window.serial.GetCheck(0));
  EXPECT_EQ(window.serial.GetItemText(0, 1), "Access denied");
  EXPECT_TRUE(ui.boxes.empty());
}

// One unit and the whole menu it is offered. The menu is written as text with one entry per line
// and a dash alone for a separator, so order and grouping are checked along with the entries.
struct SMenuCase {
  const char* what;
  bool serial;
  // The value 0 is a unit running its recovery firmware, which is offered the way back to
  // application mode. With 1 it is offered recovery mode instead.
  int appMode;
  std::wstring model;
  // Used only for serial units, where it decides whether Restore defaults is offered.
  float modelValue;
  u32 flags;
  bool connected;
  const char* menu;
};

TEST_F(DeviceListTest, TheCommandsOfferedFollowTheUnit) {
  // Identify depends on the model, and the settings entry alone is left for a device that is not
  // connected. A unit that does not respond offers nothing, even though it is flagged as ready as
  // well.
  const std::vector<SMenuCase> cases = {
      {"recovery firmware", false, 0, L"Varro", 0, US_IDENTITY | US_CONFIGURATION, true,
       "Network settings...\nRestart\n-\nLoad application mode\nFirmware Update...\n"},
      {"identifiable, ready", false, 1, L"Ralda", 0, US_READY, true,
       "Identify\n-\nNetwork settings...\nSynchronize\nRestore defaults\nRestart\n-\nLoad recovery mode\n"
       "Firmware Update...\n"},
      {"ready, not identifiable", false, 1, L"Varro", 0, US_READY, true,
       "Network settings...\nSynchronize\nRestore defaults\nRestart\n-\nLoad recovery mode\nFirmware "
       "Update...\n"},
      {"not responding", false, 1, L"Raldyn", 0, US_READY | US_NOT_RESPONDING, true, ""},
      {"not connected", false, 1, L"Varro", 0, 0, false, "Network settings...\n"},
      {"serial, model 1", true, 1, L"Ferro", 1, US_READY, true, "Synchronize\n"},
      {"serial, model 3", true, 1, L"Ferro", 3, US_READY, true, "Synchronize\nRestore defaults\n"},
  };
  for (const SMenuCase& c : cases) {
    TearDown();
    script = std::make_shared<SScript>();
    ui = FakeDialogUi{};
    int listId = IDC_DEVLIST_IP;
    if (c.serial) {
      SSerialInfo port;
      port.portName = L"ttyS0";
      port.friendlyName = L"ttyS0";
      port.available = true;
      script->ports = {port};
      MakeInventory();
      script->unitRows.push_back(BaseRows(c.model, 1, L"", L"F1", c.modelValue));
      ASSERT_EQ(inventory->AddUnit(inventory->GetPort(0), nullptr), S_OK);
      script->units.back()->SetStatus(c.flags);
      listId = IDC_DEVLIST_SERIAL;
    } else {
      SDevInfo* dev = Discover(L"S100", L"198.51.100.20", c.appMode);
      if (c.connected) Connect(dev, BaseRows(c.model, 1, L"", L"S100"), c.flags);
    }
    Open();
    FakeReportList& rows = c.serial ? window.serial : window.ip;
    ASSERT_EQ(rows.GetItemCount(), 1) << c.what;
    rows.UserRightClick(0);
    // A unit that offers nothing opens no menu.
    if (*c.menu == '\0') {
      EXPECT_TRUE(ui.menus.empty()) << c.what;
    } else {
      ASSERT_EQ(ui.menus.size(), 1u) << c.what;
      EXPECT_EQ(ui.menus[0], c.menu) << c.what;
    }
    // The menu is also built without a click, to show that an empty one is really empty and was
    // not merely left unopened.
    EXPECT_EQ(list->BuildContextMenu(0, listId).Describe(), c.menu);
  }
}

TEST_F(DeviceListTest, CommandsSendWhatTheyNameAndNoSendsNothing) {
  struct SCase {
    const char* entry;
    std::vector<EPromptResult> answers;
    std::vector<std::string> sent;
    int boxes;
  };
  // Commands that change or interrupt the unit ask first and send nothing on No. Identify and
  // Synchronize go out without a question. The command is recorded with its argument, so the
  // argument is compared too.
  for (const SCase& c :
       {SCase{"Identify", {}, {"identify 10"}, 0}, SCase{"Synchronize", {}, {"resync"}, 0},
        SCase{"Restart", {EPromptResult::Yes}, {"restart 0"}, 1},
        SCase{"Restart", {EPromptResult::No}, {}, 1}, SCase{"Restore defaults", {EPromptResult::No}, {}, 1},
        SCase{"Restore defaults", {EPromptResult::Yes}, {"restore"}, 1},
        SCase{"Load recovery mode", {EPromptResult::Yes}, {"bootmode 1"}, 1},
        SCase{"Load recovery mode", {EPromptResult::No}, {}, 1}}) {
    TearDown();
    script = std::make_shared<SScript>();
    ui = FakeDialogUi{};
    SDevInfo* dev = Discover(L"S100", L"198.51.100.20");
    DevUnit* unit = Connect(dev, BaseRows(L"Ralda", 1, L"", L"S100"));
    Open();
    unit->commands.clear();  // what connecting sent
    ui.pick = c.entry;
    ui.answers.assign(c.answers.begin(), c.answers.end());
    window.ip.UserRightClick(0);
    EXPECT_EQ(unit->commands, c.sent) << c.entry;
    ASSERT_EQ(static_cast<int>(ui.boxes.size()), c.boxes) << c.entry;
    if (c.boxes) {
      EXPECT_EQ(ui.boxes[0].buttons, EPromptButtons::YesNo);
      EXPECT_EQ(ui.boxes[0].icon, EPromptIcon::Question);
      // Only the closing sentence is looked for, because the text before it differs from command
      // to command.
      EXPECT_NE(ui.boxes[0].text.find(L"\n\nAre you sure you want to continue?"), std::wstring::npos);
    }
  }
}

TEST_F(DeviceListTest, FailedCommandsShowTheirBoxes) {
  struct SCase {
    const char* entry;
    const char* command;
    std::wstring box;
  };
  // Results are set by the bare name of the command, without the argument it is recorded with. The
  // code shown is E_FAIL in hexadecimal. Restart shows its text without a code, and a failed
  // Identify shows nothing at all.
  for (const SCase& c :
       {SCase{"Synchronize", "resync", L"Synchronization error\nError code: 0x80004005"},
        SCase{"Restore defaults", "restore", L"Error restoring defaults\nError code: 0x80004005"},
        SCase{"Restart", "restart", L"Error restarting unit"},
        SCase{"Load recovery mode", "bootmode", L"Error restarting unit\nError code: 0x80004005"},
        SCase{"Identify", "identify", L""}}) {
    TearDown();
    script = std::make_shared<SScript>();
    ui = FakeDialogUi{};
    SDevInfo* dev = Discover(L"S100", L"198.51.100.20");
    DevUnit* unit = Connect(dev, BaseRows(L"Raldyn", 1, L"", L"S100"));
    unit->results[c.command] = E_FAIL;
    Open();
    ui.pick = c.entry;
    window.ip.UserRightClick(0);
    const std::wstring last = ui.boxes.empty() ? L"" : ui.boxes.back().text;
    // Tells an error box from the question before it. Restart gives two boxes, so the last one is
    // the error. Synchronize gives one that is not a Yes/No box, so that one is the error. A
    // single Yes/No box would mean that no error was shown.
    const bool confirmed =
        ui.boxes.size() > 1 || (ui.boxes.size() == 1 && ui.boxes[0].buttons != EPromptButtons::YesNo);
    EXPECT_EQ(confirmed ? last : std::wstring(), c.box) << c.entry;
    if (!c.box.empty()) {
      EXPECT_EQ(ui.boxes.back().icon, EPromptIcon::Warning);
    }
  }
}

// What the sub-dialogs' hooks see: the device they run for, and the list routing to them.
class FakeNetworkSettings final : public IOpenNetworkSettings {
 public:
  std::wstring serial;
  int cancels = 0;
  // Holds the index of each change that reached the dialog, so that a change of another unit would
  // show up as an extra entry.
  std::vector<unsigned> changes;
  std::wstring GetDeviceSerial() const override { return serial; }
  tKvResult OnParamChanged(int, unsigned index, float, const std::wstring*) override {
    changes.push_back(index);
    return KV_OK;
  }
  void EndAsCancel() override { ++cancels; }
};
// Unlike the network settings, this dialog is not ended by a change of state. It is told the new
// state and stays open, so the double records the states in order.
class FakeFirmwareUpdate final : public IOpenFirmwareUpdate {
 public:
  std::wstring serial;
  std::vector<int> states;
  std::wstring GetDeviceSerial() const override { return serial; }
  void OnUnitEvent(int state) override { states.push_back(state); }
};

TEST_F(DeviceListTest, AnOpenSubDialogGetsItsDevicesChanges) {
  FakeNetworkSettings settings;
  FakeFirmwareUpdate firmware;
  DevUnit* unit = nullptr;
  DevUnit* other = nullptr;
  // The hook stands for the whole time the sub-dialog is open. What happens inside it is routed,
  // and the list drops the registration itself once the hook returns.
  networkHook = [&](CSerialList& owner, SDevInfo* device) {
    settings.serial = device->serial;
    owner.SetOpenNetworkSettings(&settings);
    // Both units change the same index, so only the serial of the device can tell the two changes
    // apart. Exactly one of them may arrive.
    other->SetValue(1, 7, nullptr, 0, false, 0, 0, false, false);  // another unit: not routed
    unit->SetValue(1, 5, nullptr, 0, false, 0, 0, false, false);
    // Any change of state counts here, also one that leaves the ready flag set.
    unit->SetStatus(US_READY | US_NOT_RESPONDING);
  };
  firmwareHook = [&](CSerialList& owner, SDevInfo* device) {
    firmware.serial = device->serial;
    owner.SetOpenFirmwareUpdate(&firmware);
    // The other unit's state differs from its own: only its own reaches it.
    other->SetStatus(US_READY | US_NOT_RESPONDING);
    // This is the first of the two states recorded. The second comes from the discovery below,
    // which repeats the state although it has not changed.
    unit->SetStatus(US_IDENTITY);
    // A change of the unit list (a unit found) passes on the state the unit is listed with: a
    // unit connected anew reports no change of its state.
    Discover(L"S300", L"198.51.100.22");
  };
  SDevInfo* dev = Discover(L"S100", L"198.51.100.20");
  SDevInfo* dev2 = Discover(L"S200", L"198.51.100.21");
  unit = Connect(dev, BaseRows(L"Varro", 1, L"", L"S100"));
  other = Connect(dev2, BaseRows(L"Varro", 2, L"", L"S200"));
  Open();
  window.ip.Select(IpRowOf(L"S100"));
  ui.pick = "Network settings...";
  // The row of -1 is a click beside the rows. The menu then belongs to the selected unit, which is
  // why S100 was selected first.
  list->OnEditListRightClick(IDC_DEVLIST_IP, -1, -1);
  EXPECT_EQ(settings.changes, (std::vector<unsigned>{1u}));
  EXPECT_EQ(settings.cancels, 1) << "a state change of its device ends it as Cancel";
  // The first hook left the unit not responding, and such a unit is offered no commands. It has to
  // be ready again or there would be no Firmware Update entry to pick.
  unit->SetStatus(US_READY);
  ui.pick = "Firmware Update...";
  list->OnEditListRightClick(IDC_DEVLIST_IP, -1, -1);
  EXPECT_EQ(firmware.states, (std::vector<int>{USTATE_INITIALIZING, USTATE_INITIALIZING}));
  // Once they returned, nothing is routed any more.
  unit->SetStatus(US_READY);
  // Finding a device would pass the state on to an open firmware dialog, as it did above, so an
  // unchanged count shows that the registration is gone.
  Discover(L"S400", L"198.51.100.23");
  EXPECT_EQ(settings.cancels, 1);
  EXPECT_EQ(firmware.states.size(), 2u);
}

TEST_F(DeviceListTest, WithoutHooksTheSubDialogEntriesDoNothing) {
  SDevInfo* dev = Discover(L"S100", L"198.51.100.20");
  DevUnit* unit = Connect(dev, BaseRows(L"Varro", 1, L"", L"S100"));
  Open();
  unit->commands.clear();
  // Both entries are still offered when nobody has supplied a dialog for them. Picking one must
  // then end quietly, without a command or an error box.
  for (const char* entry : {"Network settings...", "Firmware Update..."}) {
    ui.pick = entry;
    window.ip.UserRightClick(0);
  }
  EXPECT_TRUE(unit->commands.empty());
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(DeviceListTest, UnitTextsAreShownAsUnicode) {
  Discover(L"S100", L"198.51.100.20", 1, L"Régie \u00e9 \U0001F3B5");
  Open();
  // The accented letter is written once directly and once as an escape, and both must give the
  // same two bytes. The last character lies beyond 16 bits and takes four bytes in UTF-8.
  EXPECT_EQ(window.ip.GetItemText(0, 5), "R\xC3\xA9gie \xC3\xA9 \xF0\x9F\x8E\xB5");
  // Half of a surrogate pair has no valid UTF-8 form. What is shown in its place is left open; the
  // conversion only has to go on and keep the text before it.
  EXPECT_EQ(CSerialList::ToListText(std::wstring(L"a") + wchar_t(0xD800) + L"b").front(), 'a');
}

TEST_F(DeviceListTest, TheDialogLeavesTheInventoryWhenDestroyed) {
  Open();
  // Destroying the window both empties the lists and ends the registration with the inventory,
  // while the list object itself still exists.
  list->OnDestroy();
  EXPECT_EQ(window.ip.GetItemCount(), 0);
  list.reset();
  // Nothing reaches a destroyed list: a new device is only the inventory's business.
  Discover(L"S9", L"198.51.100.29");
  EXPECT_EQ(window.ip.GetItemCount(), 0);
}

TEST_F(DeviceListTest, AWindowMadeAgainLeavesNoRegistrationBehind) {
  Open();
  // A second window initialisation registers again; the first registration must not outlive it.
  ASSERT_TRUE(list->OnInitDialog(&window));
  // A single OnDestroy has to be enough after two initialisations. If one registration remained,
  // the discovery below would call into a list that has already been released.
  list->OnDestroy();
  list.reset();
  Discover(L"S9", L"198.51.100.29");
  EXPECT_EQ(window.ip.GetItemCount(), 0);
}

}  // namespace
}  // namespace dev_test
