// The full handshake of a large and a small network unit, driven the way the host drives it: the
// unit is made with KvUnitMain, the host installs its send function and status sink, asks for the
// full handshake and passes the unit's replies in as they arrive. At the end the unit is ready,
// every value that was read is in its row, and the lines sent are exactly the handshake's.
#include "IDataCallback.h"
#include "IDataCom.h"
#include "IGuiParams.h"
#include "IIpCom.h"
#include "IKvParams.h"
#include "KvUnitMain.h"
#include "UnitMaster.h"
#include "tests/unit/VarroScripts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace script = varro_script;

namespace {

class Host : public IDataCallback {
 public:
  explicit Host(CUnitMaster* m) : master(m) {
    master->ipCom->SetSendFunction([this](char* data, int length) {
      sent.append(data, static_cast<size_t>(length));
      ++writes;
      return 0;
    });
    master->dataCom->SetStatusCallback(this);
  }
  HRESULT OnStatus(u32 f) override {
    flags.push_back(f);
    return 0;
  }
  // The host's receive path: append, then let the unit take lines until it takes nothing.
  void Receive(const std::string& bytes) {
    buffer += bytes;
    for (;;) {
      const int n = master->ipCom->OnReceive(buffer.data(), static_cast<int>(buffer.size()), false);
      if (n <= 0) break;
      buffer.erase(0, static_cast<size_t>(n));
    }
  }
  // Delivers a conversation in pieces of `piece` bytes, as a byte stream may.
  void ReceiveInPieces(const std::string& stream, size_t piece) {
    for (size_t i = 0; i < stream.size(); i += piece) Receive(stream.substr(i, piece));
  }
  float Value(u32 id, u32 key = 0) {
    u32 row = 0;
    float v = -1.0f;
    if (master->params->FindParam(id, key, &row) != KV_OK) return -2.0f;
    master->params->GetValue(row, &v, nullptr);
    return v;
  }
  std::wstring Text(u32 id, u32 key = 0) {
    u32 row = 0;
    std::wstring t = L"<missing>";
    if (master->params->FindParam(id, key, &row) == KV_OK) master->params->GetValue(row, nullptr, &t);
    return t;
  }

  CUnitMaster* master;
  std::string sent;
  int writes = 0;
  std::string buffer;
  std::vector<u32> flags;
};

std::wstring Wide(const char* s) {
  return std::wstring(s, s + std::char_traits<char>::length(s));
}

struct SUnit {
  const wchar_t* model;
  size_t piece;  // bytes per arrival
};

class NetworkHandshake : public ::testing::TestWithParam<SUnit> {};

TEST_P(NetworkHandshake, CompletesThroughTheExportedEntry) {
  const SUnit& p = GetParam();
  std::unique_ptr<CUnitMaster> master(KvUnitMain(true, p.model));
  ASSERT_NE(master, nullptr);
  Host host(master.get());
  const script::SHandshake h = script::FullHandshake(p.model);

  ASSERT_EQ(master->guiParams->Resync(true), S_OK);
  EXPECT_EQ(host.sent, script::Join(h.resync));
  EXPECT_EQ(host.writes, 1);

  host.sent.clear();
  host.ReceiveInPieces(script::Join(h.boardReplies), p.piece);
  EXPECT_EQ(host.sent, script::Join(h.reads));
  host.sent.clear();
  host.ReceiveInPieces(script::Join(h.readReplies), p.piece);
  EXPECT_EQ(host.flags, (std::vector<u32>{0x3, 0x7}));
  const bool aliveTime = std::wstring(p.model) == L"Ralda" || std::wstring(p.model) == L"Selva";
  EXPECT_EQ(host.sent, aliveTime ? "&salivetime,20\r" : "");
  EXPECT_EQ(host.buffer, "");

  // Every row that was read holds what the unit reported.
  EXPECT_EQ(host.Value(0x80000), 8.0f);
  EXPECT_EQ(host.Value(0x800a8), 0.0f);
  EXPECT_EQ(host.Text(0x800b0), Wide(script::kIp));
  EXPECT_EQ(host.Text(0x800b8), Wide(script::kMask));
  EXPECT_EQ(host.Text(0x800c0), Wide(script::kGateway));
  EXPECT_EQ(host.Text(0x800c9), Wide(script::kMac));
  EXPECT_EQ(host.Value(0x800d8), static_cast<float>(script::kSystemDelay));
  EXPECT_EQ(host.Text(0x1000000), Wide(script::kDeviceType));
  EXPECT_EQ(host.Value(0x1000008), static_cast<float>(script::kModelNumber));
  EXPECT_EQ(host.Text(0x1000020), Wide(script::kSerial));
  EXPECT_EQ(host.Value(0x1000028), static_cast<float>(script::kUnitId));
  EXPECT_EQ(host.Text(0x1000038), Wide(script::kUnitName));
}

INSTANTIATE_TEST_SUITE_P(NetworkHandshake, NetworkHandshake,
                         ::testing::Values(SUnit{L"Vesko", 4096}, SUnit{L"Varro", 7}, SUnit{L"Selva", 1},
                                           SUnit{L"Ralda", 3}),
                         [](const auto& info) {
                           const std::wstring m = info.param.model;
                           return std::string(m.begin(), m.end());
                         });

}  // namespace
