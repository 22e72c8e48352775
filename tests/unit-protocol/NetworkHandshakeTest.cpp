// The full handshake of large and small network units, driven the way the host drives it: the
// unit is made with KvUnitMain, the host installs its send function and status sink, asks for the
// full handshake and passes the unit's replies in as they arrive. At the end the unit is ready,
// every value the unit reported is in its row, and the lines sent are exactly the handshake's and
// the reads of all values its model calls for.
//
// The unit on the other end is simulated (tests/unit/VarroUnitSim.h). What it holds follows from
// its own configuration, which it learns from a reference unit of the same type built from the unit
// library's sources and given the same boards; the unit under test is reached only through what
// the library exports.
#include "IDataCallback.h"
#include "IDataCom.h"
#include "IGuiParams.h"
#include "IIpCom.h"
#include "IKvParams.h"
#include "IpCom.h"
#include "KvParams.h"
#include "KvUnitMain.h"
#include "UnitMaster.h"
#include "tests/unit/VarroScripts.h"
#include "tests/unit/VarroUnitSim.h"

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
  std::vector<std::string> SentLines() const {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
      if (sent[i] == '\r') {
        lines.push_back(sent.substr(start, i + 1 - start));
        start = i + 1;
      }
    }
    return lines;
  }

  CUnitMaster* master;
  std::string sent;
  int writes = 0;
  std::string buffer;
  std::vector<u32> flags;
};

// A unit of the same type built from the library's sources: it takes the same board replies and
// so gets the same configuration, which tells the simulated unit what it holds.
struct SReference {
  explicit SReference(const std::wstring& model) : link(model) {
    link.SetSendFunction([](char*, int) { return 0; });
  }
  void Receive(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) link.OnReceive(l.data(), static_cast<int>(l.size()), false);
  }
  CIpCom link;
};

std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

struct SUnit {
  const wchar_t* model;
  size_t piece;  // bytes per arrival
};

class NetworkHandshake : public ::testing::TestWithParam<SUnit> {};

TEST_P(NetworkHandshake, CompletesThroughTheExportedEntry) {
  const SUnit& p = GetParam();
  const script::SUnitSetup setup = script::UnitSetup(p.model);
  std::unique_ptr<CUnitMaster> master(KvUnitMain(true, p.model));
  ASSERT_NE(master, nullptr);
  Host host(master.get());

  ASSERT_EQ(master->guiParams->Resync(true), S_OK);
  EXPECT_EQ(host.sent, script::Join(script::ResyncLines(p.model)));
  EXPECT_EQ(host.writes, 1);

  // The boards: the unit is configured and asks for every value its model has.
  host.sent.clear();
  const std::vector<std::string> boards = script::BoardReplies(setup);
  host.ReceiveInPieces(script::Join(boards), p.piece);
  EXPECT_EQ(host.flags, (std::vector<u32>{0x3}));

  SReference reference(p.model);
  reference.link.Resync(true);
  reference.Receive(boards);
  script::CUnitSim sim(*reference.link.Adapter());
  const std::vector<std::string> reads = host.SentLines();

  // The unit's answers, as they arrive: it knows every read and refuses none, and the reads ask
  // for every value the host expects.
  host.sent.clear();
  const std::vector<std::string> answers = sim.Answer(reads);
  EXPECT_EQ(sim.Unanswered(), std::vector<std::string>{});
  EXPECT_EQ(sim.Refused(), std::vector<std::string>{});
  EXPECT_EQ(sim.Volunteered(), std::vector<std::string>{});
  host.ReceiveInPieces(script::Join(answers), p.piece);
  EXPECT_EQ(host.flags, (std::vector<u32>{0x3, 0x7}));
  const bool aliveTime = std::wstring(p.model) == L"Ralda" || std::wstring(p.model) == L"Selva";
  EXPECT_EQ(host.sent, aliveTime ? "&salivetime,20\r" : "");
  EXPECT_EQ(host.buffer, "");

  // Every row the unit reported holds its value, as the host reads it: the reference, given the
  // same answers, holds the unit's values, and the unit under test reads the same.
  reference.Receive(answers);
  EXPECT_EQ(sim.Mismatches(), std::vector<std::string>{});
  IKvParams* mine = master->params;
  IKvParams* theirs = reference.link.Params();
  ASSERT_EQ(mine->GetParamCount(), theirs->GetParamCount());
  size_t differ = 0, read = 0;
  for (u32 row : sim.Expected()) {
    float a = -12345.0f, b = -12345.0f;
    std::wstring ta, tb;
    const tKvResult ra = mine->GetValue(row, &a, &ta);
    const tKvResult rb = theirs->GetValue(row, &b, &tb);
    read += ra == KV_OK;
    if (ra != rb || a != b || ta != tb) {
      if (++differ <= 5) ADD_FAILURE() << "row " << sim.Name(row) << ": " << a << " / " << b;
    }
  }
  EXPECT_EQ(differ, 0u);
  EXPECT_EQ(read, sim.Expected().size());

  // The identity and the boards from the handshake's own replies.
  u32 row = 0;
  ASSERT_EQ(mine->FindParam(0x1000038, 0, &row), KV_OK);
  std::wstring name;
  mine->GetValue(row, nullptr, &name);
  EXPECT_EQ(name, Wide(setup.unitName));
  ASSERT_EQ(mine->FindParam(0x1000058, 0, &row), KV_OK);
  std::wstring type;
  mine->GetValue(row, nullptr, &type);
  EXPECT_EQ(type, Wide(setup.At(script::kMainKey)->type));
}

// Large units (a first- and a second-generation unit with a card of every kind), the desktop
// controller and a small compact converter, each in pieces of another size.
INSTANTIATE_TEST_SUITE_P(NetworkHandshake, NetworkHandshake,
                         ::testing::Values(SUnit{L"Vesko", 4096}, SUnit{L"Varro", 7}, SUnit{L"Selva", 1},
                                           SUnit{L"Ralda", 3}),
                         [](const auto& info) { return script::Narrow(info.param.model); });

}  // namespace
