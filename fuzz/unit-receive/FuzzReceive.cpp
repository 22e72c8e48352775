// Feeds arbitrary bytes to a network unit the way the host does: appended to a receive buffer in
// pieces, the unit taking lines until it takes nothing, with the once-a-second tick in between.
//
// Input: byte 0 chooses the unit type (bits 0-1), the unit's state (bits 2-3: 0 waiting for the
// replies of a full handshake, 1 ready after one, 2 ready with the rows of keys below 256 active,
// as a configured model with many boards has them) and whether the host ticks between pieces (bit 7); byte 1
// the piece size (1..256); the rest is the byte stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "IDataCallback.h"
#include "IKvParCallback.h"
#include "IKvParams.h"
#include "IpCom.h"
#include "UnitMaster.h"
#include "UnitObjects.h"
#include "VarroAdapt.h"
#include "VarroReq.h"
#include "tests/unit/VarroScripts.h"
#include "tests/unit/VarroUnitSim.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

const wchar_t* const kModels[] = {L"Ralda", L"Varro", L"Selva", L"Vesko"};
// Keys active in state 2: enough for every board, card and port of a fully fitted unit and the
// first channels of routing, processing and presets, without making every reconfiguration read
// all 174441 rows.
constexpr u32 kActiveKeys = 256;

struct SHost {
  explicit SHost(CIpCom* l) : link(l) {
    link->SetSendFunction([this](char* data, int length) {
      Require(length > 0 && length <= CIpCom::kChunkSize);
      // Every line the unit sends ends with its carriage return, and a chunk holds whole lines
      // or the start of one.
      sent += static_cast<size_t>(length);
      (void)data;
      return 0;
    });
  }
  // One arrival: the unit takes lines from an exact-size copy of the buffer, so that any read
  // beyond the bytes given is a finding.
  void Receive(const std::string& bytes) {
    buffer += bytes;
    for (;;) {
      if (buffer.empty()) break;
      std::unique_ptr<char[]> copy(new char[buffer.size()]);
      std::memcpy(copy.get(), buffer.data(), buffer.size());
      const int n = link->OnReceive(copy.get(), static_cast<int>(buffer.size()), false);
      Require(n >= 0 && static_cast<size_t>(n) <= buffer.size());
      Require(std::memcmp(copy.get(), buffer.data(), buffer.size()) == 0);
      if (n == 0) break;
      buffer.erase(0, static_cast<size_t>(n));
    }
    // What stays behind is one partial line of bounded length.
    Require(buffer.size() <= static_cast<size_t>(CVarroAdapt::kMaxPartialLine));
  }

  CIpCom* link;
  std::string buffer;
  size_t sent = 0;
};

// One unit per type and state, built once (a unit has 174441 rows) and brought back to its state
// after every input: the rows the input changed get their values back, the engine its handshake.
class CUnitUnderTest : public IKvParCallback {
 public:
  CUnitUnderTest(const std::wstring& model, int state)
      : m_master(true, model),
        m_link(m_master.objects->ipCom),
        m_adapter(m_link->Adapter()),
        m_state(state),
        host(m_link) {
    m_link->SetStatusCallback(&m_status);
    m_master.params->RegisterParCallback(this);
    Restart();
    m_values.resize(m_adapter->RowCount());
    for (u32 r = 0; r < m_adapter->RowCount(); ++r) {
      m_values[r] = m_adapter->StoredValue(r);
      if (const std::wstring* t = m_adapter->StoredText(r)) m_texts.emplace(r, *t);
    }
    m_changed.clear();
  }

  tKvResult OnParChanged(int event, u32 index, float, const std::wstring*) override {
    if (event == 0) m_changed.push_back(index);
    return 0;
  }

  void Reset() {
    for (u32 r : m_changed) {
      if (r >= m_values.size()) continue;
      m_adapter->StoreValue(r, m_values[r]);
      auto t = m_texts.find(r);
      if (t != m_texts.end()) *m_adapter->StoredText(r) = t->second;
    }
    m_changed.clear();
    host.buffer.clear();
    // The handshake is replayed only when the input moved the unit out of its state; that is what
    // costs most here.
    const CVarroReq* engine = m_adapter->Engine();
    const bool undisturbed = m_status.reports == 0 && m_state >= 1 && m_adapter->StatusFlags() == US_READY &&
                             !engine->HasRowsPending();
    if (undisturbed) {
      m_adapter->ResetSilentTicks();
      return;
    }
    Restart();
  }

  CVarroAdapt* Adapter() const { return m_adapter; }
  CIpCom* Link() const { return m_link; }

 private:
  // Counts the status reports of an input; a report with the configuration flag means the model
  // configuration may have been rebuilt.
  struct SStatus : IDataCallback {
    HRESULT OnStatus(u32 flags) override {
      ++reports;
      configured = configured || (flags & US_CONFIGURATION);
      return 0;
    }
    int reports = 0;
    bool configured = false;
  };

  // The state the unit starts every input in: fresh (a full handshake asked for and nothing
  // answered yet), ready after a handshake, or ready with the rows of low keys active.
  void Restart() {
    // The handshake is replayed on the rows a fresh unit has active; a model configuration built
    // during the input is undone as well.
    if (m_state == 2 || m_status.configured) {
      for (u32 r = 0; r < m_adapter->RowCount(); ++r) m_adapter->SetActive(r, false);
    }
    Require(m_link->Resync(true) == 0);
    if (m_state >= 1) {
      // The unit has its main board only and an early firmware, so that the handshake replayed
      // after every input that disturbed it stays short; state 2 opens the rows of every board.
      if (m_boards.empty()) {
        varro_script::SUnitSetup setup = varro_script::UnitSetup(m_adapter->Model());
        setup.boards.resize(1);
        setup.boards[0].versions = varro_script::MainVersions("1.0.0.0");
        m_boards = varro_script::Join(varro_script::BoardReplies(setup));
      }
      host.Receive(m_boards);
      // The unit's answers to the reads of all values, made once: replayed, they bring the same
      // values back.
      if (m_answers.empty()) m_answers = varro_script::Join(varro_script::CUnitSim(*m_adapter).AnswerAll());
      host.Receive(m_answers);
      Require(m_adapter->StatusFlags() == US_READY);
    }
    if (m_state == 2) {
      for (u32 r = 0; r < m_adapter->RowCount(); ++r)
        m_adapter->SetActive(r, m_adapter->RowKey(r) < kActiveKeys);
    }
    m_status.reports = 0;
    m_status.configured = false;
  }

  CUnitMaster m_master;
  CIpCom* m_link;
  CVarroAdapt* m_adapter;
  int m_state;
  SStatus m_status;
  std::vector<float> m_values;
  std::unordered_map<u32, std::wstring> m_texts;
  std::vector<u32> m_changed;
  std::string m_boards;
  std::string m_answers;

 public:
  SHost host;
};

CUnitUnderTest& UnitFor(int model, int state) {
  static std::unique_ptr<CUnitUnderTest> units[4][3];
  std::unique_ptr<CUnitUnderTest>& u = units[model][state];
  if (!u) u = std::make_unique<CUnitUnderTest>(kModels[model], state);
  return *u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 65536) return 0;
  const int state = (data[0] >> 2) & 3;
  if (state > 2) return 0;
  const bool ticks = data[0] & 0x80;
  const size_t piece = static_cast<size_t>(data[1]) + 1;
  const std::string stream(reinterpret_cast<const char*>(data + 2), size - 2);

  CUnitUnderTest& unit = UnitFor(data[0] & 3, state);
  CVarroAdapt* adapter = unit.Adapter();
  for (size_t i = 0; i < stream.size(); i += piece) {
    unit.host.Receive(stream.substr(i, piece));
    if (ticks && !(adapter->StatusFlags() & US_NOT_RESPONDING)) unit.Link()->Tick();
  }
  Require(adapter->SilentTicks() <= CVarroAdapt::kSilentTickLimit);
  const CVarroReq* engine = adapter->Engine();
  Require(!engine->HasRowsPending() || engine->RowsPendingCount() <= adapter->RowCount());
  unit.Reset();
  return 0;
}
