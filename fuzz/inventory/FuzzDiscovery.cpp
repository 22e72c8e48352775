// Drives the inventory's discovery with arbitrary datagrams and events and checks that its books
// stay consistent: every live unit has a record, a link and a list entry, the list never exceeds
// 16 units, and nothing is left behind when the inventory goes.
//
// Input: a sequence of operations, each one byte followed by its arguments:
//   0 s n d[n]  UDP answer of n bytes from source address s (one of four)
//   1 n d[n]    Thunderbolt answer of n bytes
//   2           broadcast (every device stale)
//   3           sweep
//   4 k         serial k (one of eight) becomes wanted; 5 k: no longer wanted
//   6 i f       device i reports status flags from table entry f
//   7 i         remove device i's unit; 8 i: forget device i
//   9 r         the next links connect (r even) or fail (r odd)
//   10 k        a Thunderbolt device named by serial k is attached
// An answer body of n bytes may be given as a template: byte 0xFE then mode, id, type, serial
// selectors, so that well-formed answers are common.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "inventory/InventoryDoubles.h"
#include "platform/loop/ManualLoop.h"
#include "shared/Conversions.h"

using namespace inv_test;

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

const char* const kSources[] = {"198.51.100.1", "198.51.100.2", "203.0.113.9", ""};
const char* const kSerials[] = {"AB12", "AB13", "X", "", "A-1", "ZZZZZZZZZZZZZZZZ", "\xC3\xA4", "AB12 "};
const char* const kTypes[] = {"Varro", "Selva", "varro", "Lumet", "", "Raldyn"};
const u32 kFlags[] = {0, 1, 7, 0x10000, 0x10007, 0x1007, 0x407, 0x400, 0x10000000, 0x107};

struct SReader {
  const uint8_t* p;
  size_t n;
  bool Byte(uint8_t* b) {
    if (!n) return false;
    *b = *p++;
    --n;
    return true;
  }
};

std::string Answer(SReader& in) {
  uint8_t len = 0;
  if (!in.Byte(&len)) return {};
  if (len == 0xFE) {
    uint8_t mode = 0, id = 0, type = 0, serial = 0;
    in.Byte(&mode);
    in.Byte(&id);
    in.Byte(&type);
    in.Byte(&serial);
    return std::string(mode & 1 ? "!" : ":") + "edev,0," + std::to_string(mode % 10) + "," +
           std::to_string(id % 100) + ",'n" + std::to_string(id) + "','" + kTypes[type % 6] + "'," +
           std::to_string(id) + ",'" + kSerials[serial % 8] + "'\r";
  }
  std::string out;
  for (uint8_t i = 0; i < len; ++i) {
    uint8_t b = 0;
    if (!in.Byte(&b)) break;
    out.push_back(static_cast<char>(b));
  }
  return out;
}

void Check(CInventoryMaster& inv) {
  Require(inv.GetUnitRecordCount() <= 16);
  Require(inv.GetUnitCount() >= 0 && inv.GetUnitCount() <= 16);
  unsigned connected = 0;
  for (int i = 0; i < inv.GetDeviceCount(); ++i) {
    SDevInfo* dev = inv.GetDevice(static_cast<unsigned>(i));
    Require(dev != nullptr);
    if (dev->connected) {
      ++connected;
      Require(dev->sockCont && dev->sockCont->unitRecord);
    } else if (dev->sockCont) {
      Require(dev->sockCont->unitRecord == nullptr);
    }
  }
  Require(connected == inv.GetUnitRecordCount());
  Require(static_cast<unsigned>(inv.GetUnitCount()) == connected);
  int count = 0;
  SUnitEntry* list = nullptr;
  Require(inv.GetUnits(&count, &list) == S_OK);
  for (int i = 0; i < count; ++i) {
    Require(list[i].params != nullptr);
    Require(inv.FindDevice(list[i].name) != nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CManualLoop loop;
  auto script = std::make_shared<SFactoryScript>();
  {
    CInventoryMaster inv([] {}, [](bool) {}, std::make_unique<FakeLinkFactory>(script));
    SReader in{data, size};
    uint8_t op = 0;
    while (in.Byte(&op)) {
      uint8_t a = 0, b = 0;
      switch (op % 11) {
        case 0: {
          in.Byte(&a);
          std::string bytes = Answer(in);
          inv.OnUdpDiscovery(std::vector<char>(bytes.begin(), bytes.end()), kSources[a % 4]);
          break;
        }
        case 1: {
          std::string bytes = Answer(in);
          if (script->thunderboltCallback)
            script->thunderboltCallback(std::vector<char>(bytes.begin(), bytes.end()));
          break;
        }
        case 2:
          inv.BroadcastDiscovery();
          break;
        case 3:
          inv.OnTimer();
          break;
        case 4:
          in.Byte(&a);
          inv.AddWantedDevice(CConversions::Utf8ToWideLenient(kSerials[a % 8]));
          break;
        case 5:
          in.Byte(&a);
          inv.RemoveWantedDevice(CConversions::Utf8ToWideLenient(kSerials[a % 8]));
          break;
        case 6: {
          in.Byte(&a);
          in.Byte(&b);
          SDevInfo* dev = inv.GetDevice(a % 8);
          if (dev && dev->sockCont && dev->sockCont->unitRecord) dev->sockCont->OnStatus(kFlags[b % 10]);
          break;
        }
        case 7: {
          in.Byte(&a);
          if (SDevInfo* dev = inv.GetDevice(a % 8)) inv.RemoveUnit(nullptr, dev);
          break;
        }
        case 8: {
          in.Byte(&a);
          if (SDevInfo* dev = inv.GetDevice(a % 8)) inv.ForgetDevice(dev);
          break;
        }
        case 9:
          in.Byte(&a);
          script->nextConnect = (a & 1) ? E_FAIL : S_OK;
          break;
        case 10:
          in.Byte(&a);
          script->thunderboltDevices.push_back(CConversions::Utf8ToWideLenient(kSerials[a % 8]));
          break;
      }
      Check(inv);
    }
  }
  Require(FakeUnit::Alive() == 0);
  Require(FakeSockCont::Alive() == 0);
  return 0;
}
