#pragma once

// Recording windows of the network settings and clone dialogs: radio buttons, IP fields, lists,
// texts and what was enabled, shown and focused, kept as plain state a test can set and read; a
// sorted drop-down list; a setup object that hands out and takes parameter dumps while it
// records what it was asked; and the network rows of a unit with Dante entries.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/devices/CloneDialog.h"
#include "app/devices/NetworkSettings.h"
#include "app/inventory/KvStream.h"
#include "devices/DeviceListDoubles.h"

namespace dev_test {

class FakeNetWindow final : public INetworkSettingsWindow {
 public:
  struct SIp {
    bool blank = true;
    TIpOctets octets{0, 0, 0, 0};
  };
  struct SList {
    std::vector<std::pair<std::string, u64>> items;
    int selection = -1;
  };
  std::map<int, bool> checks, enabled, shown;
  std::map<int, SIp> ips;
  std::map<int, SList> lists;
  std::map<int, std::string> texts;
  int focus = 0;
  int width = 0;
  std::vector<int> ends;
  SScreenRect dialogRect{100, 50, 1150, 550};
  SScreenRect mainGroupRect{111, 60, 420, 300};

  bool IsChecked(int id) override { return checks[id]; }
  void SetCheck(int id, bool checked) override { checks[id] = checked; }
  void EnableControl(int id, bool enable) override { enabled[id] = enable; }
  void ShowControl(int id, bool show) override { shown[id] = show; }
  void FocusControl(int id) override { focus = id; }
  bool IsIpBlank(int id) override { return ips[id].blank; }
  TIpOctets GetIp(int id) override { return ips[id].octets; }
  void SetIp(int id, const TIpOctets& octets) override { ips[id] = SIp{false, octets}; }
  void SetIpPart(int id, int part, int value) override {
    ips[id].blank = false;
    ips[id].octets[static_cast<std::size_t>(part)] = value;
  }
  void ClearList(int id) override { lists[id] = SList{}; }
  void AddListItem(int id, const std::string& text, u64 data) override {
    lists[id].items.emplace_back(text, data);
  }
  int GetListSelection(int id) override { return lists[id].selection; }
  void SetListSelection(int id, int index) override {
    SList& list = lists[id];
    list.selection = index >= 0 && index < static_cast<int>(list.items.size()) ? index : -1;
  }
  u64 GetListItemData(int id, int index) override {
    SList& list = lists[id];
    return index >= 0 && index < static_cast<int>(list.items.size())
               ? list.items[static_cast<std::size_t>(index)].second
               : ~0ull;
  }
  std::string GetText(int id) override { return texts[id]; }
  void SetText(int id, const std::string& text) override { texts[id] = text; }
  SScreenRect GetControlScreenRect(int id) override {
    return id == IDC_NET_MAIN_GROUP ? mainGroupRect : dialogRect;
  }
  void SetDialogWidth(int w) override { width = w; }
  void CloseDialog(int result) override { ends.push_back(result); }

  // The user types an address.
  void Type(int id, const TIpOctets& octets) { ips[id] = SIp{false, octets}; }
  void Blank(int id) { ips[id] = SIp{}; }
  // The user chooses a fixed main CPU address and types it.
  void TypeMain(const TIpOctets& address, const TIpOctets& mask, const TIpOctets& gateway) {
    checks[IDC_NET_MAIN_AUTO] = false;
    checks[IDC_NET_MAIN_MANUAL] = true;
    Type(IDC_NET_MAIN_IP, address);
    Type(IDC_NET_MAIN_MASK, mask);
    Type(IDC_NET_MAIN_GATEWAY, gateway);
  }
};

// A drop-down list that sorts by text (byte order) and keeps each item's number.
class FakeSortedCombo final : public ISortedComboBox {
 public:
  std::vector<std::pair<std::string, u64>> items;
  int selection = -1;
  int resets = 0;

  void ResetContent() override {
    items.clear();
    selection = -1;
    ++resets;
  }
  int AddString(const std::string& text) override {
    const auto at = std::upper_bound(items.begin(), items.end(), text,
                                     [](const std::string& t, const auto& item) { return t < item.first; });
    const int index = static_cast<int>(at - items.begin());
    items.insert(at, {text, 0});
    if (selection >= index) ++selection;
    return index;
  }
  void SetItemData(int index, u64 data) override { items.at(static_cast<std::size_t>(index)).second = data; }
  u64 GetItemData(int index) override { return items.at(static_cast<std::size_t>(index)).second; }
  int GetCount() override { return static_cast<int>(items.size()); }
  int GetCurSel() override { return selection; }
  void SetCurSel(int index) override { selection = index >= 0 && index < GetCount() ? index : -1; }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& item : items) texts.push_back(item.first);
    return texts;
  }
  std::string Selected() const {
    return selection >= 0 ? items[static_cast<std::size_t>(selection)].first : "";
  }
  // The user picks the item with that text.
  void Pick(const std::string& text) {
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].first == text) selection = static_cast<int>(i);
  }
};

class FakeCloneWindow final : public ICloneWindow {
 public:
  FakeSortedCombo targets, sources;
  std::map<int, bool> checks;
  std::map<int, bool> enabled;
  std::vector<int> ends;

  ISortedComboBox* GetCombo(int id) override {
    return id == IDC_CLONE_TARGET ? &targets : id == IDC_CLONE_SOURCE ? &sources : nullptr;
  }
  bool IsChecked(int id) override { return checks[id]; }
  void SetCheck(int id, bool checked) override { checks[id] = checked; }
  void EnableControl(int id, bool enable) override { enabled[id] = enable; }
  void CloseDialog(int result) override { ends.push_back(result); }
  // The user clicks a radio button of the pair.
  void ClickRadio(int id) {
    checks[IDC_CLONE_FROM_UNIT] = id == IDC_CLONE_FROM_UNIT;
    checks[IDC_CLONE_FROM_FILE] = id == IDC_CLONE_FROM_FILE;
  }
};

// The setup object for cloning: a unit's dump is a fixed byte pattern per unit (its "size" bytes of
// the unit's serial, cycled); stored records are what a test puts in; every apply keeps the bytes
// the stream held from its position on.
class FakeCloneSetup final : public ICloneSetup {
 public:
  struct SRecord {
    u32 unitId;
    std::wstring serial, typeName, name;
    std::vector<u8> dump;  // the record's length word and dump
  };
  std::map<SUnitRecord*, std::string> dumps;  // the bytes each live unit writes
  std::vector<SRecord> records;
  tKvResult writeResult = KV_OK;
  tKvResult applyResult = KV_OK;
  struct SApply {
    SUnitRecord* unit;
    unsigned position;
    std::vector<u8> bytes;
  };
  std::vector<SApply> applies;
  std::vector<unsigned> streamsHandedOut;  // record indices

  unsigned GetUnitParamsSize(SUnitRecord* unit) override {
    const auto it = dumps.find(unit);
    return it == dumps.end() ? 0 : static_cast<unsigned>(it->second.size());
  }
  tKvResult WriteUnitParams(CKvStream* stream, SUnitRecord* unit) override {
    if (writeResult != KV_OK) return writeResult;
    const std::string& bytes = dumps[unit];
    return stream->Write(reinterpret_cast<const u8*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                         nullptr);
  }
  unsigned GetStoredUnitCount() override { return static_cast<unsigned>(records.size()); }
  CKvStream* GetStoredUnitStream(unsigned index, u32* unitId, std::wstring* serial, std::wstring* typeName,
                                 std::wstring* name) override {
    if (index >= records.size()) return nullptr;
    const SRecord& r = records[index];
    if (unitId) *unitId = r.unitId;
    if (serial) *serial += r.serial;
    if (typeName) *typeName += r.typeName;
    if (name) *name += r.name;
    streamsHandedOut.push_back(index);
    auto* stream = new CKvStream(static_cast<unsigned>(r.dump.size()));
    stream->Write(r.dump.data(), static_cast<unsigned>(r.dump.size()), nullptr);
    return stream;  // at its end, as the setup object hands it out
  }
  tKvResult ApplyStoredUnit(CKvStream* stream, SUnitRecord* unit) override {
    const unsigned position = stream->GetPosition();
    std::vector<u8> bytes(stream->Data() + position, stream->Data() + stream->GetCapacity());
    applies.push_back({unit, position, bytes});
    return applyResult;
  }

  // A record's bytes: length word, then the dump.
  static std::vector<u8> Dump(const std::string& payload) {
    const u32 n = static_cast<u32>(payload.size()) + 4;
    std::vector<u8> bytes{static_cast<u8>(n), static_cast<u8>(n >> 8), static_cast<u8>(n >> 16),
                          static_cast<u8>(n >> 24)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
  }
};

// ---- rows of a unit's network settings ----

constexpr u32 kAuto = 0x800a8, kIp = 0x800b0, kMask = 0x800b8, kGw = 0x800c0, kDns = 0x800c8;
constexpr u32 kName = 0x800d0, kMode = 0x800d2, kPin = 0x800d7;
constexpr u32 kDomState = 0x80108, kDomConn = 0x80109, kDomAccess = 0x8010a;

inline void AddInterface(std::vector<SDevRow>& rows, u32 key, bool automatic, const std::wstring& ip,
                         const std::wstring& mask, const std::wstring& gateway,
                         const std::wstring& dns = L"") {
  rows.push_back({kAuto, key, automatic ? 1.0f : 0.0f});
  rows.push_back({kIp, key, 0, ip, VT_STRING});
  rows.push_back({kMask, key, 0, mask, VT_STRING});
  rows.push_back({kGw, key, 0, gateway, VT_STRING});
  if (key != 0) rows.push_back({kDns, key, 0, dns, VT_STRING});
}

inline void AddSwitchMode(std::vector<SDevRow>& rows, u32 slot, float mode, tKvResult check = KV_OK) {
  SDevRow row{kMode, slot, mode};
  row.options = {L"Switched", L"Redundant"};
  row.max = 1;
  row.check = check;
  rows.push_back(row);
}

// A unit at 198.51.100.20/24 with Dante entries in slots 0 and 2 (slot 2 redundant, both with
// secondaries) and a domain status for slot 0.
inline std::vector<SDevRow> DanteRows() {
  std::vector<SDevRow> rows = BaseRows(L"Varro", 3, L"Studio A", L"1234");
  AddInterface(rows, 0, false, L"198.51.100.20", L"255.255.255.0", L"198.51.100.1");
  rows.push_back({kName, 0, 0, L"MainDante", VT_STRING});
  AddSwitchMode(rows, 0, 0);
  AddInterface(rows, 1, false, L"203.0.113.10", L"255.255.255.0", L"203.0.113.1", L"203.0.113.2");
  AddInterface(rows, 2, true, L"203.0.113.11", L"255.255.255.0", L"203.0.113.1", L"203.0.113.2");
  rows.push_back({kName, 2, 0, L"Card2", VT_STRING});
  AddSwitchMode(rows, 2, 1);
  AddInterface(rows, 5, false, L"203.0.113.50", L"255.255.255.0", L"203.0.113.1", L"203.0.113.2");
  AddInterface(rows, 6, false, L"203.0.113.60", L"255.255.255.0", L"203.0.113.1", L"203.0.113.2");
  rows.push_back({kPin, 0, 0});
  rows.push_back({kDomState, 0, 2});
  return rows;
}

}  // namespace dev_test
