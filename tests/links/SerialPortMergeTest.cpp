// The port list brought up to date with the enumeration: the kinds of change as a table of
// before/after lists.
#include "app/inventory/SerialPortMerge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A port entry as the test writes it: name, description, and whether a unit is open on it.
struct SPort {
  // The name is the key that pairs entries of two lists, and it is compared exactly: "ttyusb0" and
  // "ttyUSB0" are different ports.
  std::wstring name;
  std::wstring description;
  bool open = false;
};

// A non-null link marker; the merge only carries the pointer.
CDataCom* const kOpenLink = reinterpret_cast<CDataCom*>(static_cast<std::uintptr_t>(0x1000));

// Fills the remaining fields from the three given: name "ttyUSB0" with description "B" gives the
// path "/dev/ttyUSB0" and the friendly name "B (ttyUSB0)". Every entry starts as available, which
// the test of the reused entry relies on.
TSerialPortList ListOf(const std::vector<SPort>& ports) {
  TSerialPortList list;
  for (const SPort& p : ports) {
    auto e = std::make_unique<SSerialInfo>();
    e->portName = p.name;
    e->devicePath = L"/dev/" + p.name;
    e->description = p.description;
    e->friendlyName = p.description + L" (" + p.name + L")";
    e->available = true;
    e->dataCom = p.open ? kOpenLink : nullptr;
    list.push_back(std::move(e));
  }
  return list;
}

// Keeps only what the table compares. The marker pointer shrinks to a yes or no and is never
// followed, since it points at no real object.
std::vector<SPort> PortsOf(const TSerialPortList& list) {
  std::vector<SPort> out;
  for (const auto& e : list) out.push_back({e->portName, e->description, e->dataCom != nullptr});
  return out;
}

// Turns a list into one string so that a failed comparison prints readable text and order counts.
// An open port gets a star: ttyS0 with description "S" and a unit gives "ttyS0/S* ".
std::wstring Text(const std::vector<SPort>& ports) {
  std::wstring s;
  for (const SPort& p : ports) s += p.name + L"/" + p.description + (p.open ? L"*" : L"") + L" ";
  return s;
}

struct SMergeCase {
  const char* name;
  int kind;
  std::vector<SPort> before;
  std::vector<SPort> enumerated;
  std::vector<SPort> after;
  std::vector<std::wstring> closed;  // ports whose unit was closed
};

// Each case runs on its own list, so no case sees the links or entries of another.
class SerialPortMerge : public ::testing::TestWithParam<SMergeCase> {};

TEST_P(SerialPortMerge, Table) {
  const SMergeCase& c = GetParam();
  TSerialPortList list = ListOf(c.before);
  // Closing a unit clears the entry's link, as the inventory does.
  std::vector<std::wstring> closed;
  // The callback runs while the entry still exists, so its name can be read. On a removal it runs
  // even for a port without a unit: NodesChangedAlsoRemoves expects ttyUSB0 in the closed list
  // although nothing is open on it.
  ASSERT_TRUE(MergeSerialPorts(c.kind, list, ListOf(c.enumerated), [&](SSerialInfo* p) {
    closed.push_back(p->portName);
    p->dataCom = nullptr;
  }));
  EXPECT_EQ(Text(PortsOf(list)), Text(c.after));
  EXPECT_EQ(closed, c.closed);
}

// Kind 0 takes the enumeration as it is: ttyS0 loses its link and no close is reported. Kinds 1
// and 3 drop the ports that are gone and report them, while the ports that stay keep their link.
// Kind 2 reports no close; a missing port stays only if a unit is open on it, and then behind the
// enumerated ones.
const SMergeCase kMergeCases[] = {
    {"BuildTakesTheEnumeration",
     0,
     {{L"ttyS0", L"old", true}},
     {{L"ttyUSB0", L"A"}, {L"ttyS0", L"B"}},
     {{L"ttyUSB0", L"A"}, {L"ttyS0", L"B"}},
     {}},
    {"RemovalClosesTheOpenUnitOfAGonePort",
     3,
     {{L"ttyUSB0", L"A", true}, {L"ttyUSB1", L"B", true}},
     {{L"ttyUSB1", L"B"}},
     {{L"ttyUSB1", L"B", true}},
     {L"ttyUSB0"}},
    {"NodesChangedAlsoRemoves",
     1,
     {{L"ttyUSB0", L"A", false}, {L"ttyS0", L"S"}},
     {{L"ttyS0", L"S"}},
     {{L"ttyS0", L"S"}},
     {L"ttyUSB0"}},
    {"RenamedDescriptionKeepsTheLink",
     1,
     {{L"ttyUSB0", L"old name", true}},
     {{L"ttyUSB0", L"new name"}},
     {{L"ttyUSB0", L"new name", true}},
     {}},
    {"ReappearingPortHasNoLink", 2, {}, {{L"ttyUSB0", L"A"}}, {{L"ttyUSB0", L"A"}}, {}},
    {"ArrivalTakesTheEnumerationOrder",
     2,
     {{L"ttyUSB1", L"B", true}},
     {{L"ttyUSB0", L"A"}, {L"ttyUSB1", L"B"}},
     {{L"ttyUSB0", L"A"}, {L"ttyUSB1", L"B", true}},
     {}},
    {"ArrivalKeepsAMissingPortThatHasAUnit",
     2,
     {{L"ttyUSB0", L"A", true}, {L"ttyUSB1", L"B"}},
     {{L"ttyUSB2", L"C"}},
     {{L"ttyUSB2", L"C"}, {L"ttyUSB0", L"A", true}},
     {}},
    {"NamesMatchExactly",
     3,
     {{L"ttyusb0", L"A", true}},
     {{L"ttyUSB0", L"A"}},
     {{L"ttyUSB0", L"A"}},
     {L"ttyusb0"}},
};

INSTANTIATE_TEST_SUITE_P(Kinds, SerialPortMerge, ::testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty enumeration would wipe the list if one of these kinds were taken for a removal, so the
// unchanged entry shows that the kind is checked first.
TEST(SerialPortMergeKinds, AnyOtherKindChangesNothing) {
  TSerialPortList list = ListOf({{L"ttyS0", L"S", true}});
  EXPECT_FALSE(MergeSerialPorts(4, list, ListOf({}), nullptr));
  EXPECT_FALSE(MergeSerialPorts(-1, list, ListOf({}), nullptr));
  EXPECT_EQ(Text(PortsOf(list)), L"ttyS0/S* ");
}

// The merge has to write the new texts into the old object instead of putting the fresh one in its
// place, or pointers to the entry held elsewhere would dangle after a port event.
TEST(SerialPortMergeKinds, AReusedEntryIsTheSameObjectWithTheNewTexts) {
  TSerialPortList list = ListOf({{L"ttyUSB0", L"A", true}});
  list[0]->available = false;
  SSerialInfo* const entry = list[0].get();
  TSerialPortList fresh = ListOf({{L"ttyUSB0", L"B"}});
  fresh[0]->devicePath = L"/dev/serial/by-id/x";
  ASSERT_TRUE(MergeSerialPorts(2, list, std::move(fresh), nullptr));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].get(), entry);
  EXPECT_EQ(entry->devicePath, L"/dev/serial/by-id/x");
  EXPECT_EQ(entry->friendlyName, L"B (ttyUSB0)");
  EXPECT_FALSE(entry->available);  // availability stays with the entry
}

// The bytes C3 A4 are UTF-8 for one letter, while FF can never occur in UTF-8. The bad byte
// becomes the replacement character U+FFFD and the rest of the text survives, so one odd
// description does not cost the whole entry.
TEST(SerialPortEntries, TextsFromTheSystemAreDecodedLeniently) {
  SSerInfo p;
  p.devicePath = "/dev/ttyUSB0";
  p.portName = "ttyUSB0";
  p.description = "Wandler \xC3\xA4 \xFF";
  p.friendlyName = p.description + " (ttyUSB0)";
  p.available = true;
  const TSerialPortList entries = PortEntriesOf({p});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]->description, L"Wandler \u00e4 \uFFFD");
  EXPECT_EQ(entries[0]->portName, L"ttyUSB0");
  EXPECT_TRUE(entries[0]->available);
  EXPECT_EQ(entries[0]->dataCom, nullptr);
}

// Add and remove have kinds of their own; change and bind fall to the general "nodes" kind. An
// empty or null action gives 0.
TEST(SerialPortMonitorKinds, UdevActionsMapToKinds) {
  EXPECT_EQ(CSerialPortMonitor::KindOfAction("add"), SERIAL_CHANGE_ARRIVAL);
  EXPECT_EQ(CSerialPortMonitor::KindOfAction("remove"), SERIAL_CHANGE_REMOVAL);
  EXPECT_EQ(CSerialPortMonitor::KindOfAction("change"), SERIAL_CHANGE_NODES);
  EXPECT_EQ(CSerialPortMonitor::KindOfAction("bind"), SERIAL_CHANGE_NODES);
  EXPECT_EQ(CSerialPortMonitor::KindOfAction(""), 0);
  EXPECT_EQ(CSerialPortMonitor::KindOfAction(nullptr), 0);
}

}  // namespace
