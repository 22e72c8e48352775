#pragma once

// A network unit as the unit master builds it, with a fake host on its link and an observer on its
// store, for the tests of the receive path, the handshake and the reply dispatcher.

#include "IKvParams.h"
#include "IpCom.h"
#include "KvParams.h"
#include "UnitMaster.h"
#include "UnitObjects.h"
#include "UnitTestDoubles.h"
#include "VarroAdapt.h"
#include "VarroReq.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace varro_test {

class TestUnit {
 public:
  explicit TestUnit(const std::wstring& model)
      : master(std::make_unique<CUnitMaster>(true, model)),
        link(master->objects->ipCom),
        adapter(link->Adapter()),
        engine(adapter->Engine()),
        host(link) {
    link->SetStatusCallback(&host);
    master->params->RegisterParCallback(&observer);
  }

  void Feed(const std::string& bytes) { host.Feed(bytes); }
  void Feed(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) host.Feed(l);
  }

  // Everything sent so far, cut into lines (each with its carriage return).
  std::vector<std::string> SentLines() const {
    std::vector<std::string> lines;
    std::string all;
    for (const std::string& w : host.writes) all += w;
    size_t start = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == '\r') {
        lines.push_back(all.substr(start, i + 1 - start));
        start = i + 1;
      }
    }
    if (start < all.size()) lines.push_back(all.substr(start));
    return lines;
  }
  std::string Sent() const {
    std::string all;
    for (const std::string& w : host.writes) all += w;
    return all;
  }
  void ClearSent() { host.writes.clear(); }

  u32 Row(u32 id, u32 key = 0) const { return adapter->LocateRow(id, key); }
  float Value(u32 id, u32 key = 0) const {
    const u32 row = Row(id, key);
    return row < adapter->RowCount() ? adapter->StoredValue(row) : -12345.0f;
  }
  std::wstring Text(u32 id, u32 key = 0) const {
    const std::wstring* t = adapter->StoredText(Row(id, key));
    return t ? *t : std::wstring(L"<no text>");
  }
  void Activate(u32 id, u32 key = 0) { adapter->SetActive(Row(id, key), true); }
  void ActivateAll() {
    for (u32 r = 0; r < adapter->RowCount(); ++r) adapter->SetActive(r, true);
  }
  // Events of event 0 announced for a row.
  int Announced(u32 row) const {
    int n = 0;
    for (const unit_test::ParEvent& e : observer.events) n += e.event == 0 && e.index == row;
    return n;
  }

  std::unique_ptr<CUnitMaster> master;
  CIpCom* link;
  CVarroAdapt* adapter;
  CVarroReq* engine;
  unit_test::FakeHost host;
  unit_test::RecordingObserver observer;
};

inline std::wstring Wide(const char* s) {
  return std::wstring(s, s + std::char_traits<char>::length(s));
}

}  // namespace varro_test
