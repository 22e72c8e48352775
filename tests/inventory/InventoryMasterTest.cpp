// The inventory's units: adding and removing them, the sorted unit list with states, observers,
// and linked writes.

#include "InventoryTestFixture.h"

namespace inv_test {
namespace {

using testing::ElementsAre;

// Each test drives one CInventoryMaster through fakes. It scripts unit rows, connect results or
// serial ports, opens units with AddUnit, and then reads the result from the device or port, the
// unit records, the sorted list, and the calls kept in observer and modifiedCalls. The script has
// to be filled before the AddUnit that uses it, and ports before Make, which builds a new
// inventory. Setup steps are recorded too, so a test clears the recordings just before the step it
// judges. ElementsAre compares a whole recording, so a missing, extra or reordered call fails.
TEST_F(InventoryTest, AddUnitConnectsADeviceAndResynchronisesIt) {
  SDevInfo* dev = Discover(L"S1");
  observer.calls.clear();
  ASSERT_EQ(inventory->AddUnit(nullptr, dev), S_OK);
  EXPECT_TRUE(dev->connected);
  ASSERT_NE(dev->sockCont, nullptr);
  ASSERT_EQ(inventory->GetUnitRecordCount(), 1u);
  SUnitRecord* rec = inventory->GetUnitRecord(0);
  EXPECT_EQ(dev->sockCont->unitRecord, rec);
  FakeUnit* unit = UnitOf(dev);
  EXPECT_EQ(rec->params, unit);
  EXPECT_EQ(rec->serialLink, nullptr);
  EXPECT_NE(rec->parCallbackHandle, 0u);
  EXPECT_EQ(unit->statusCallback, dev->sockCont);
  // The flag is true because Discover defaults to appMode 1. A device with appMode 0 and a serial
  // unit both get false.
  EXPECT_THAT(unit->resyncs, ElementsAre(true));
  EXPECT_THAT(modifiedCalls, ElementsAre(true));
  EXPECT_THAT(observer.calls, ElementsAre("list S1"));
  EXPECT_EQ(inventory->GetUnitCount(), 1);

  // The model writes through the link.
  char line[] = "abc\r";
  // The length 4 covers "abc" and the carriage return but not the array's closing zero, so the
  // link must go by the length and not by the end of the string.
  EXPECT_EQ(unit->Send(line, 4), S_OK);
  EXPECT_THAT(static_cast<FakeSockCont*>(dev->sockCont)->sent, ElementsAre("abc\r"));

  // Already connected: nothing happens.
  modifiedCalls.clear();
  EXPECT_EQ(inventory->AddUnit(nullptr, dev), S_OK);
  EXPECT_EQ(inventory->GetUnitRecordCount(), 1u);
  EXPECT_TRUE(modifiedCalls.empty());
}

TEST_F(InventoryTest, RecoveryFirmwareResynchronisesWithoutTheFullHandshake) {
  SDevInfo* dev = Discover(L"S1", L"198.51.100.20", 0);
  ASSERT_EQ(inventory->AddUnit(nullptr, dev), S_OK);
  EXPECT_THAT(UnitOf(dev)->resyncs, ElementsAre(false));
}

TEST_F(InventoryTest, AddUnitRefusesUnknownTypesAndASeventeenthUnit) {
  EXPECT_EQ(inventory->AddUnit(nullptr, nullptr), E_POINTER);
  // The type name has to match "Varro" exactly: "varro" differs in case and "Varro " by one
  // trailing space, and both end in E_FAIL.
  SDevInfo* lower = Discover(L"L1", L"198.51.100.9", 1, L"varro");
  EXPECT_EQ(inventory->AddUnit(nullptr, lower), E_FAIL);
  SDevInfo* longer = Discover(L"L2", L"198.51.100.9", 1, L"Varro ");
  EXPECT_EQ(inventory->AddUnit(nullptr, longer), E_FAIL);
  EXPECT_EQ(inventory->GetUnitRecordCount(), 0u);
  EXPECT_TRUE(script->units.empty()) << "no unit model for a refused type";

  // Serials run from D10 to D25 with IDs 0 to 15, which fills the inventory to its limit of 16
  // units.
  for (int i = 0; i < 16; ++i) Connect(L"D" + std::to_wstring(10 + i), static_cast<float>(i));
  ASSERT_EQ(inventory->GetUnitCount(), 16);
  // Counted after the sixteenth unit, so an equal count later proves that the limit is checked
  // before the factory is asked for a model.
  const std::size_t models = script->units.size();
  modifiedCalls.clear();
  SDevInfo* extra = Discover(L"D99");
  EXPECT_EQ(inventory->AddUnit(nullptr, extra), E_FAIL);
  EXPECT_EQ(script->units.size(), models) << "no model made for the 17th";
  EXPECT_EQ(extra->sockCont, nullptr) << "no link made for the 17th";
  EXPECT_FALSE(extra->connected);
  EXPECT_EQ(inventory->GetUnitRecordCount(), 16u);
  EXPECT_EQ(inventory->GetUnitCount(), 16);
  EXPECT_TRUE(modifiedCalls.empty());
}

TEST_F(InventoryTest, FailedConnectKeepsTheLinkAndStillRebuildsAndMarksTheSetup) {
  // A code other than E_FAIL shows that AddUnit hands back the link's own result instead of a
  // general failure.
  script->nextConnect = static_cast<tKvResult>(0x80000001u);
  SDevInfo* dev = Discover(L"S1");
  observer.calls.clear();
  EXPECT_EQ(inventory->AddUnit(nullptr, dev), static_cast<tKvResult>(0x80000001u));
  EXPECT_FALSE(dev->connected);
  ASSERT_NE(dev->sockCont, nullptr) << "the link stays with the device";
  auto* link = static_cast<FakeSockCont*>(dev->sockCont);
  EXPECT_EQ(link->disconnects, 1);
  // The record and its model are deleted on failure while the link lives on, so the link's pointer
  // has to be cleared or it would dangle.
  EXPECT_EQ(link->unitRecord, nullptr);
  EXPECT_EQ(inventory->GetUnitRecordCount(), 0u);
  EXPECT_EQ(FakeUnit::Alive(), 0) << "the model is deleted";
  EXPECT_THAT(modifiedCalls, ElementsAre(true));
  // A list call without names: the rebuild ran and found no open unit.
  EXPECT_THAT(observer.calls, ElementsAre("list"));

  // A later attempt reuses the link.
  link->connectResult = S_OK;
  EXPECT_EQ(inventory->AddUnit(nullptr, dev), S_OK);
  EXPECT_EQ(dev->sockCont, link);
  EXPECT_EQ(link->connects, 2);
  EXPECT_TRUE(dev->connected);
}

TEST_F(InventoryTest, SerialUnitsOpenOnTheirPortAndFailWithoutTrace) {
  // The last field says whether the port is available. It is false for ttyS0, which still lets the
  // port open but decides the state shown for it.
  script->ports = {{L"/dev/ttyUSB0", L"ttyUSB0", L"USB serial", L"adapter", nullptr, true},
                   {L"/dev/ttyS0", L"ttyS0", L"", L"", nullptr, false}};
  Make();
  ASSERT_EQ(inventory->GetPortCount(), 2u);
  EXPECT_EQ(inventory->GetPort(2), nullptr);
  SSerialInfo* usb = inventory->GetPort(0);
  SSerialInfo* com = inventory->GetPort(1);

  ASSERT_EQ(inventory->AddUnit(usb, nullptr), S_OK);
  ASSERT_NE(usb->dataCom, nullptr);
  SUnitRecord* rec = inventory->GetUnitRecord(0);
  // A record names its transport by which pointer is set: serialLink here with ipCom null, while a
  // network unit's record has a null serialLink.
  EXPECT_EQ(rec->serialLink, usb->dataCom);
  EXPECT_EQ(rec->ipCom, nullptr);
  EXPECT_THAT(static_cast<FakeUnit*>(rec->master)->resyncs, ElementsAre(false));
  EXPECT_EQ(inventory->AddUnit(usb, nullptr), S_OK) << "already open";
  EXPECT_EQ(inventory->GetUnitRecordCount(), 1u);

  // A port that cannot be opened leaves nothing: no link, model, record, list call or modified mark.
  auto before = observer.calls.size();
  modifiedCalls.clear();
  script->nextSerialOpen = HRESULT_FROM_WIN32(2);
  EXPECT_EQ(inventory->AddUnit(com, nullptr), HRESULT_FROM_WIN32(2));
  EXPECT_EQ(com->dataCom, nullptr);
  EXPECT_EQ(inventory->GetUnitRecordCount(), 1u);
  // The one model and one serial link still alive belong to ttyUSB0; those made for the failed
  // attempt are gone.
  EXPECT_EQ(FakeUnit::Alive(), 1);
  EXPECT_EQ(FakeDataCom::Alive(), 1);
  EXPECT_EQ(observer.calls.size(), before);
  EXPECT_TRUE(modifiedCalls.empty());

  // An unavailable port shows "Port unavailable" whatever its unit says.
  script->nextSerialOpen = S_OK;
  ASSERT_EQ(inventory->AddUnit(com, nullptr), S_OK);
  int state = -1;
  EXPECT_EQ(inventory->GetUnitState(L"ttyS0", &state), S_OK);
  EXPECT_EQ(state, USTATE_PORT_UNAVAILABLE);
  EXPECT_EQ(inventory->GetUnitState(L"ttyUSB0", &state), S_OK);
  EXPECT_EQ(state, USTATE_PORT_OPEN);

  EXPECT_EQ(inventory->RemoveUnit(usb, nullptr), S_OK);
  EXPECT_EQ(usb->dataCom, nullptr);
  EXPECT_THAT(ListNames(), ElementsAre(L"ttyS0"));
}

// A network unit's serial may be any text a discovery answer carries, also a port's name: the two
// units' entries are told apart by their units, never by the name alone.
TEST_F(InventoryTest, SerialAndNetworkUnitsOfTheSameNameKeepTheirOwnEntries) {
  script->ports = {{L"/dev/ttyUSB0", L"ttyUSB0", L"", L"", nullptr, true}};
  Make();
  SSerialInfo* port = inventory->GetPort(0);
  // Rows for the serial unit are queued by hand, as Connect serves network devices only. ID 1 puts
  // this unit ahead of the network unit with ID 5.
  script->unitRows.push_back(UnitRows(1));
  ASSERT_EQ(inventory->AddUnit(port, nullptr), S_OK);
  IKvParams* serialParams = port->dataCom->unitRecord->params;
  SDevInfo* dev = Connect(L"ttyUSB0", 5);
  IKvParams* networkParams = dev->sockCont->unitRecord->params;
  ASSERT_THAT(ListNames(), ElementsAre(L"ttyUSB0", L"ttyUSB0"));

  // Reads the list afresh on each call and pairs the params pointer with the state, because the
  // equal names cannot show which entry belongs to which unit.
  auto entries = [this] {
    int count = 0;
    SUnitEntry* list = nullptr;
    EXPECT_EQ(inventory->GetUnits(&count, &list), S_OK);
    std::vector<std::pair<IKvParams*, int>> out;
    for (int i = 0; i < count; ++i) out.emplace_back(list[i].params, list[i].state);
    return out;
  };
  // A state update of either unit lands on its own entry, also when a rebuild follows.
  dev->sockCont->unitRecord->statusFlags = US_READY;
  ASSERT_EQ(inventory->UpdateUnitState(nullptr, dev), S_OK);
  EXPECT_THAT(entries(), ElementsAre(std::pair{serialParams, int{USTATE_PORT_OPEN}},
                                     std::pair{networkParams, int{USTATE_READY}}));
  observer.calls.clear();
  // The flags change without UpdateUnitState, so the rebuild has to notice the difference itself.
  // The network unit was already brought to USTATE_READY, so only the serial unit gets a state
  // call before the list.
  port->dataCom->unitRecord->statusFlags = US_READY;
  inventory->RebuildUnitList();
  EXPECT_THAT(observer.calls, ElementsAre("state ttyUSB0 8", "list ttyUSB0 ttyUSB0"));
  // With no flags set the state falls back to USTATE_PORT_OPEN, and the network entry must keep
  // USTATE_READY.
  port->dataCom->unitRecord->statusFlags = 0;
  ASSERT_EQ(inventory->UpdateUnitState(port, nullptr), S_OK);
  EXPECT_THAT(entries(), ElementsAre(std::pair{serialParams, int{USTATE_PORT_OPEN}},
                                     std::pair{networkParams, int{USTATE_READY}}));

  // Closing the network unit removes its entry; the serial unit's stays with its live parameters.
  EXPECT_EQ(inventory->RemoveUnit(nullptr, dev), S_OK);
  EXPECT_THAT(entries(), ElementsAre(std::pair{serialParams, int{USTATE_PORT_OPEN}}));
  EXPECT_EQ(inventory->RemoveUnit(port, nullptr), S_OK);
  EXPECT_TRUE(entries().empty());
}

TEST_F(InventoryTest, ListIsSortedStablyByUnitIdWithUnreadableIdsAs100) {
  script->ports = {{L"/dev/a", L"portA", L"", L"", nullptr, true},
                   {L"/dev/b", L"portB", L"", L"", nullptr, true}};
  Make();
  // Ports come first, then devices in serial order; then a stable sort by ID.
  script->unitRows.push_back(UnitRows(5));                 // portA
  script->unitRows.push_back({{kNameRow, 0, 0.0f, L""}});  // portB: no ID row
  ASSERT_EQ(inventory->AddUnit(inventory->GetPort(0), nullptr), S_OK);
  ASSERT_EQ(inventory->AddUnit(inventory->GetPort(1), nullptr), S_OK);
  // Z is connected before A though both have ID 3. The list still puts A first, since devices are
  // taken in serial order and not in the order of connecting.
  Connect(L"Z", 3);
  auto unreadable = UnitRows(1);
  // The row holds ID 1, but an unreadable row does not count, so Y sorts as 100 and not near the
  // top.
  unreadable[0].readable = false;
  script->unitRows.push_back(unreadable);
  Discover(L"Y");
  ASSERT_EQ(inventory->AddUnit(nullptr, inventory->FindDevice(L"Y")), S_OK);
  Connect(L"A", 3);
  Connect(L"B", 150);
  // 99.5 must land before the two units at 100, so the sort uses the fraction.
  Connect(L"C", 99.5f);
  // IDs: portA 5, portB 100, A 3, B 150, C 99.5, Y 100 (unreadable), Z 3.
  EXPECT_THAT(ListNames(), ElementsAre(L"A", L"Z", L"portA", L"C", L"portB", L"Y", L"B"));
  EXPECT_EQ(observer.lists.back(), ListNames());
}

TEST_F(InventoryTest, StateChangesAreToldBeforeTheNewList) {
  SDevInfo* a = Connect(L"A", 1);
  SDevInfo* b = Connect(L"B", 2);
  SDevInfo* c = Discover(L"C");
  observer.calls.clear();
  // Writing the flags straight into the record tells nobody. The change comes to light when
  // AddUnit for C rebuilds the list and compares states.
  a->sockCont->unitRecord->statusFlags = US_READY;
  // Not responding outranks ready, so B is reported as state 6 and not 8.
  b->sockCont->unitRecord->statusFlags = US_NOT_RESPONDING | US_READY;
  ASSERT_EQ(inventory->AddUnit(nullptr, c), S_OK);  // C is new: no state call
  EXPECT_THAT(observer.calls, ElementsAre("state A 8", "state B 6", "list A B C"));

  // A link reports new flags: one state call, also when the state stays the same.
  observer.calls.clear();
  EXPECT_EQ(a->sockCont->OnStatus(US_READY), S_OK);
  // An error outranks ready in the same way, giving state 5, which is USTATE_INIT_ERROR.
  EXPECT_EQ(a->sockCont->OnStatus(US_READY | US_ERROR), S_OK);
  EXPECT_THAT(observer.calls, ElementsAre("state A 8", "state A 5"));
  int state = 0;
  EXPECT_EQ(inventory->GetUnitState(L"A", &state), S_OK);
  EXPECT_EQ(state, USTATE_INIT_ERROR);
}

TEST_F(InventoryTest, UnitStateQueriesAndUpdates) {
  Connect(L"Ab1", 1);
  int state = -1;
  EXPECT_EQ(inventory->GetUnitState(L"Ab1", nullptr), E_POINTER);
  EXPECT_EQ(inventory->GetUnitState(L"ab1", &state), E_KV_INVALID) << "names differ in case";
  // A failed query leaves the caller's variable as it was.
  EXPECT_EQ(state, -1);
  EXPECT_EQ(inventory->GetUnitState(L"Ab1", &state), S_OK);
  EXPECT_EQ(state, USTATE_PORT_OPEN);

  EXPECT_EQ(inventory->UpdateUnitState(nullptr, nullptr), E_POINTER);
  // Lone is discovered but never added, so it counts among the two devices and not among the
  // units.
  SDevInfo* lone = Discover(L"Lone");
  EXPECT_EQ(inventory->UpdateUnitState(nullptr, lone), E_POINTER) << "no link";
  int count = 0;
  SUnitEntry* list = nullptr;
  EXPECT_EQ(inventory->GetUnits(nullptr, &list), E_POINTER);
  EXPECT_EQ(inventory->GetUnits(&count, nullptr), E_POINTER);
  EXPECT_EQ(inventory->GetUnits(&count, &list), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(inventory->GetDeviceCount(), 2);
  EXPECT_EQ(inventory->GetDevice(0)->serial, L"Ab1");
  EXPECT_EQ(inventory->GetDevice(1)->serial, L"Lone");
  EXPECT_EQ(inventory->GetDevice(2), nullptr);
}

TEST_F(InventoryTest, ObserverTablesHandOutSlotsAndReuseFreedOnes) {
  // Fifteen of these fill slots 2 to 16. The first, others[0], is held back to try the full table
  // and later to take the freed slot 5.
  RecordingObserver others[16];
  // Slot 1 is the fixture's observer.
  for (unsigned i = 2; i <= 16; ++i) EXPECT_EQ(inventory->RegisterInventCallback(&others[i - 1]), i);
  EXPECT_EQ(inventory->RegisterInventCallback(&others[0]), 0u) << "table full";
  EXPECT_EQ(inventory->RegisterInventCallback(nullptr), 0u);
  // Handles run from 1 to 16. Zero is what a refused registration returns, so it can never name a
  // slot.
  EXPECT_EQ(inventory->UnregisterInventCallback(0), E_KV_INVALID);
  EXPECT_EQ(inventory->UnregisterInventCallback(17), E_KV_INVALID);
  EXPECT_EQ(inventory->UnregisterInventCallback(5), S_OK);
  EXPECT_EQ(inventory->UnregisterInventCallback(5), S_OK) << "a free slot";
  EXPECT_EQ(inventory->RegisterInventCallback(&others[0]), 5u);

  // Parameter observers have a table of their own: slot 2 is free here although the other table is
  // full. Giving up handle 2 leaves the fixture's first registration in place.
  EXPECT_EQ(inventory->RegisterParCallback(&observer), 2u) << "no check for a second registration";
  EXPECT_EQ(inventory->UnregisterParCallback(17), E_KV_INVALID);
  EXPECT_EQ(inventory->UnregisterParCallback(2), S_OK);
}

TEST_F(InventoryTest, LinkedWriteIsCopiedToEveryUnitWithTheRowWithoutSpreading) {
  SDevInfo* a = Connect(L"A", 1);
  SDevInfo* b = Connect(L"B", 2);
  script->unitRows.push_back({{kIdRow, 0, 3.0f, L""}});  // C has no such row
  SDevInfo* c = Discover(L"C");
  ASSERT_EQ(inventory->AddUnit(nullptr, c), S_OK);
  FakeUnit* ua = UnitOf(a);
  FakeUnit* ub = UnitOf(b);
  FakeUnit* uc = UnitOf(c);
  u32 row = 0;
  // The row index is looked up by parameter number. It comes out as 2, the second number in the
  // calls expected below.
  ASSERT_EQ(ua->FindParam(0x190018, 3, &row), KV_OK);
  RecordingParObserver gui;
  unsigned guiHandle = ub->RegisterParCallback(&gui);
  ASSERT_NE(guiHandle, 0u);
  observer.calls.clear();
  modifiedCalls.clear();

  // A local write with the link flag on A.
  ASSERT_EQ(ua->SetValue(row, -6.0f, nullptr, 0, false, 1, 0, false, false), KV_OK);

  ASSERT_EQ(ub->sets.size(), 1u);
  EXPECT_EQ(ub->sets[0].value, -6.0f);
  EXPECT_EQ(ub->sets[0].linkFlag, 0) << "the copy does not spread again";
  // A skip handle of 0 leaves out no observer, which is why B's own observer gets to see the copy.
  EXPECT_EQ(ub->sets[0].skipHandle, 0u);
  EXPECT_TRUE(uc->sets.empty()) << "a unit without the row is skipped";
  // The first entry is the local write and the second is the copy. That second write adds no
  // listener call: A appears just once below.
  ASSERT_EQ(ua->sets.size(), 2u) << "the reporting unit is written too";
  EXPECT_EQ(ua->sets[1].linkFlag, 0);
  // B's own observers saw an ordinary value report.
  EXPECT_THAT(gui.events, ElementsAre(PE_VALUE));
  // Listeners of the inventory: B's copy (event 0) first, then A's report, turned into event 0.
  EXPECT_THAT(observer.calls, ElementsAre("par B 0 2 -6.000000", "par A 0 2 -6.000000"));
  // One local write marks the setup as modified twice, matching the two listener calls.
  EXPECT_THAT(modifiedCalls, ElementsAre(true, true));
}

TEST_F(InventoryTest, RenamingAndRenumberingKeepTheDeviceAndListCurrent) {
  SDevInfo* a = Connect(L"A", 1);
  SDevInfo* b = Connect(L"B", 2);
  FakeUnit* ua = UnitOf(a);
  observer.calls.clear();
  std::wstring name = L"Control Room";
  // Row 1 carries the name. Its text travels through the pointer and the number stays 0, as the
  // recorded call shows.
  ua->Report(1, 0.0f, PE_VALUE, &name);
  EXPECT_EQ(a->name, L"Control Room");
  EXPECT_THAT(observer.calls, ElementsAre("par A 0 1 0.000000", "list A B"));

  observer.calls.clear();
  ua->Report(0, 7.9f);
  // The device keeps the whole part of the ID, 7 from 7.9. The list then moves A behind B, whose
  // ID is 2.
  EXPECT_EQ(a->unitId, 7);
  EXPECT_THAT(observer.calls, ElementsAre("par A 0 0 7.900000", "list B A"));

  // Other rows and other events do not rebuild the list.
  observer.calls.clear();
  ua->Report(2, 1.0f);
  // Row 0 is the ID row, so here the event alone keeps the list as it is. Listeners still get the
  // call, with event number 2.
  ua->Report(0, 0.5f, PE_REREAD);
  EXPECT_THAT(observer.calls, ElementsAre("par A 0 2 1.000000", "par A 2 0 0.500000"));
  (void)b;
}

TEST_F(InventoryTest, RemoveUnitClosesTheUnitAndTellsTheObservers) {
  SDevInfo* a = Connect(L"A", 1);
  Connect(L"B", 2);
  FakeUnit* ua = UnitOf(a);
  int unregistered = 0;
  // The model is deleted inside RemoveUnit, so the hook counts in a local variable that can still
  // be read afterwards.
  ua->onUnregister = [&] { ++unregistered; };
  observer.calls.clear();
  modifiedCalls.clear();
  EXPECT_EQ(inventory->RemoveUnit(nullptr, a), S_OK);
  EXPECT_EQ(unregistered, 1) << "the link stopped observing the unit";
  EXPECT_FALSE(a->connected);
  // The device stays in the map after its unit is closed, marked stale and without a link.
  EXPECT_TRUE(a->stale);
  EXPECT_EQ(a->sockCont, nullptr);
  // The one link and one model left are B's.
  EXPECT_EQ(FakeSockCont::Alive(), 1);
  EXPECT_EQ(FakeUnit::Alive(), 1);
  EXPECT_EQ(inventory->GetUnitRecordCount(), 1u);
  EXPECT_THAT(observer.calls, ElementsAre("list B"));
  EXPECT_THAT(modifiedCalls, ElementsAre(true));

  EXPECT_EQ(inventory->RemoveUnit(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(inventory->RemoveUnit(nullptr, a), E_POINTER) << "no link any more";
}

TEST_F(InventoryTest, RemoveUnitMissingFromTheListStillFreesLinkModelAndRecord) {
  SDevInfo* a = Connect(L"A", 1);
  // A unit can drop out of the list while it stays open: here the list is rebuilt while the
  // device is not marked connected.
  a->connected = false;
  inventory->RebuildUnitList();
  // The mark is set again after the rebuild, so RemoveUnit meets a connected device with a record
  // but no list entry.
  a->connected = true;
  ASSERT_EQ(inventory->GetUnitCount(), 0);
  ASSERT_EQ(inventory->GetUnitRecordCount(), 1u);

  // The error reports only the missing list entry. The unit is closed all the same, so a caller
  // must not take this result to mean that it is still open.
  EXPECT_EQ(inventory->RemoveUnit(nullptr, a), E_KV_INVALID);
  EXPECT_FALSE(a->connected);
  EXPECT_EQ(a->sockCont, nullptr);
  EXPECT_EQ(inventory->GetUnitRecordCount(), 0u);
  EXPECT_EQ(FakeUnit::Alive(), 0);
  EXPECT_EQ(FakeSockCont::Alive(), 0);
}

TEST_F(InventoryTest, ForgetDeviceAndShutdownLeaveNothingOpen) {
  SDevInfo* a = Connect(L"A", 1);
  Connect(L"B", 2);
  // C fails to connect but keeps its link. Shutdown therefore cannot find every link by walking
  // the unit records, as C has none.
  script->nextConnect = E_FAIL;
  SDevInfo* c = Discover(L"C");
  EXPECT_EQ(inventory->AddUnit(nullptr, c), E_FAIL);
  ASSERT_NE(c->sockCont, nullptr);

  SDevInfo stranger;
  stranger.serial = L"nobody";
  EXPECT_EQ(inventory->ForgetDevice(&stranger), E_KV_INVALID);
  // Forgetting an open device closes its unit as well as dropping it from the map. The test looks
  // it up by serial from here on and leaves the old pointer alone.
  EXPECT_EQ(inventory->ForgetDevice(a), S_OK);
  EXPECT_EQ(inventory->FindDevice(L"A"), nullptr);
  EXPECT_THAT(ListNames(), ElementsAre(L"B"));

  inventory->Shutdown();
  EXPECT_EQ(inventory->GetUnitRecordCount(), 0u);
  EXPECT_EQ(inventory->GetUnitCount(), 0);
  // Of the three devices discovered, A was forgotten, so B and C remain.
  EXPECT_EQ(inventory->GetDeviceCount(), 2) << "devices stay known";
  EXPECT_EQ(FakeUnit::Alive(), 0);
  EXPECT_EQ(FakeSockCont::Alive(), 0) << "also the link of the device that never connected";
}

TEST_F(InventoryTest, WantedSetIsAnOrderedSetOfSerials) {
  inventory->AddWantedDevice(L"B");
  inventory->AddWantedDevice(L"A");
  inventory->AddWantedDevice(L"B");
  // Removing a serial that was never added changes nothing, and the second B above adds no second
  // entry.
  inventory->RemoveWantedDevice(L"Z");
  EXPECT_THAT(inventory->GetWantedDevices(), ElementsAre(L"A", L"B"));
  inventory->RemoveWantedDevice(L"A");
  EXPECT_THAT(inventory->GetWantedDevices(), ElementsAre(L"B"));
}

}  // namespace
}  // namespace inv_test
