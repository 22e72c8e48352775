#pragma once

// A network unit fed the way the host feeds it, kept across fuzz inputs (a unit has 174441 rows,
// far too many to build per input) and brought back to its state after each one.
//
// Input format shared by the receive targets: byte 0 chooses the unit type (bits 0-1), the unit's
// state (bits 2-3: 0 waiting for the replies of a full handshake, 1 ready after one with its main
// board only, 2 ready with the rows of more boards active) and whether the host ticks between
// pieces (bit 7); byte 1 the piece size (1..256); the rest is the byte stream.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "IDataCallback.h"
#include "IKvParCallback.h"
#include "IKvParams.h"
#include "IpCom.h"
#include "UnitMaster.h"
#include "UnitObjects.h"
#include "VarroAdapt.h"
#include "VarroReq.h"
#include "fuzz/support/FuzzSupport.h"
#include "tests/unit/VarroScripts.h"
#include "tests/unit/VarroUnitSim.h"

namespace receive_fuzz {

using fuzz::Require;

inline const wchar_t* const kModels[] = {L"Ralda", L"Varro", L"Selva", L"Vesko"};

struct SInput {
  int model;
  int state;
  bool ticks;
  size_t piece;
  std::string stream;
};

// False for inputs outside the format (too short, too long, a state that does not exist).
inline bool ReadInput(const std::uint8_t* data, std::size_t size, SInput* in) {
  if (size < 2 || size > 65536) return false;
  in->model = data[0] & 3;
  in->state = (data[0] >> 2) & 3;
  if (in->state > 2) return false;
  in->ticks = data[0] & 0x80;
  in->piece = static_cast<size_t>(data[1]) + 1;
  in->stream.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  return true;
}

struct SHost {
  explicit SHost(CIpCom* l) : link(l) {
    link->SetSendFunction([this](char* data, int length) {
      Require(length > 0 && length <= CIpCom::kChunkSize);
      sent += static_cast<size_t>(length);
      if (recording) recorded.append(data, static_cast<size_t>(length));
      return 0;
    });
  }
  // One arrival: the unit takes lines from one exact-size copy of what waits, so that any read
  // beyond the bytes given is a finding (one copy per arrival, not per line: a replayed handshake
  // is thousands of lines).
  void Receive(std::string_view bytes) {
    buffer += bytes;
    if (buffer.empty()) return;
    std::unique_ptr<char[]> copy(new char[buffer.size()]);
    std::memcpy(copy.get(), buffer.data(), buffer.size());
    size_t taken = 0;
    while (taken < buffer.size()) {
      const size_t left = buffer.size() - taken;
      const int n = link->OnReceive(copy.get() + taken, static_cast<int>(left), false);
      Require(n >= 0 && static_cast<size_t>(n) <= left);
      if (n == 0) break;
      taken += static_cast<size_t>(n);
    }
    Require(std::memcmp(copy.get(), buffer.data(), buffer.size()) == 0);
    buffer.erase(0, taken);
    // What stays behind is one partial line of bounded length.
    Require(buffer.size() <= static_cast<size_t>(CVarroAdapt::kMaxPartialLine));
  }

  // The lines sent while recording, each with its carriage return.
  std::vector<std::string> RecordedLines() const {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t cr = recorded.find('\r'); cr != std::string::npos; cr = recorded.find('\r', start)) {
      lines.push_back(recorded.substr(start, cr + 1 - start));
      start = cr + 1;
    }
    return lines;
  }

  CIpCom* link;
  std::string buffer;
  size_t sent = 0;
  bool recording = false;
  std::string recorded;
};

// One unit of a type in one state, brought back to that state after every input from a copy
// taken once (a handshake and a model build per input would cost far more than the input). With
// `fixedHardware` the inputs carry no board replies, so the model configuration never changes.
class CUnitUnderTest : public IKvParCallback {
 public:
  CUnitUnderTest(const std::wstring& model, int state, bool fixedHardware)
      : m_master(true, model),
        m_link(m_master.objects->ipCom),
        m_adapter(m_link->Adapter()),
        m_state(state),
        m_fixedHardware(fixedHardware),
        host(m_link) {
    m_link->SetStatusCallback(&m_status);
    m_master.params->RegisterParCallback(this);
    Start();
    m_adapter->CopyState(&m_start);
    m_builds = m_adapter->ModelBuilds();
    m_changed.clear();
  }

  // The rows whose values or texts the input changed.
  tKvResult OnParChanged(int event, u32 index, float, const std::wstring*) override {
    if (event == 0) m_changed.push_back(index);
    return 0;
  }

  void Feed(const SInput& in) {
    for (size_t i = 0; i < in.stream.size(); i += in.piece) {
      host.Receive(std::string_view(in.stream).substr(i, in.piece));
      if (in.ticks && !(m_adapter->StatusFlags() & US_NOT_RESPONDING)) m_link->Tick();
    }
    Require(m_adapter->SilentTicks() <= CVarroAdapt::kSilentTickLimit);
    const CVarroReq* engine = m_adapter->Engine();
    Require(!engine->HasRowsPending() || engine->RowsPendingCount() <= m_adapter->RowCount());
  }

  // Board positions the handshake asks about.
  size_t SlotCount() const { return m_adapter->Engine()->SlotCount(); }

  // The unit as it was before the input: rows, flags, meter settings and handshake state. Only a
  // model build writes texts without telling (there are 17975 texts, too many to copy each time).
  void Reset() {
    const bool built = m_adapter->ModelBuilds() != m_builds;
    Require(m_adapter->RestoreState(m_start, built ? nullptr : &m_changed));
    m_builds = m_adapter->ModelBuilds();
    m_changed.clear();
    host.buffer.clear();
  }

 private:
  // Takes the unit's status reports.
  struct SStatus : IDataCallback {
    HRESULT OnStatus(u32) override { return 0; }
  };

  // The state the unit starts every input in: fresh (a full handshake asked for and nothing
  // answered yet), or ready after a handshake of its boards, answered by the simulated unit.
  void Start() {
    Require(m_link->Resync(true) == 0);
    if (m_state >= 1) {
      varro_script::SUnitSetup setup = varro_script::UnitSetup(m_adapter->Model());
      if (m_state == 1 || !m_fixedHardware) {
        // The main board only, with an early firmware: the unit a reconfiguring input starts from.
        setup.boards.resize(1);
        setup.boards[0].versions = varro_script::MainVersions("1.0.0.0");
      }
      host.recording = true;
      host.Receive(varro_script::Join(varro_script::BoardReplies(setup)));
      host.recording = false;
      // The unit's answers to the reads of all values the host sent.
      host.Receive(varro_script::Join(varro_script::CUnitSim(*m_adapter).Answer(host.RecordedLines())));
      host.recorded.clear();
      Require(m_adapter->StatusFlags() == US_READY);
    }
    if (m_state == 2 && !m_fixedHardware) {
      // Rows of low keys active, as a configured model with many boards has them, without making
      // every reconfiguration read all rows.
      for (u32 r = 0; r < m_adapter->RowCount();) {
        const u32 end = m_adapter->ParamRowsEnd(r);
        const u32 low = std::min(end - r, 256u);
        m_adapter->SetRowsActive(r, low, true);
        m_adapter->SetRowsActive(r + low, end - r - low, false);
        r = end;
      }
    }
  }

  CUnitMaster m_master;
  CIpCom* m_link;
  CVarroAdapt* m_adapter;
  int m_state;
  bool m_fixedHardware;
  SStatus m_status;
  CVarroAdapt::SStateCopy m_start;
  u32 m_builds = 0;
  std::vector<u32> m_changed;

 public:
  SHost host;
};

// The unit of a type and state, built on first use.
inline CUnitUnderTest& UnitFor(int model, int state, bool fixedHardware) {
  static std::unique_ptr<CUnitUnderTest> units[2][4][3];
  std::unique_ptr<CUnitUnderTest>& u = units[fixedHardware][model][state];
  if (!u) u = std::make_unique<CUnitUnderTest>(kModels[model], state, fixedHardware);
  return *u;
}

using fuzz::WithoutLeakChecksPerInput;

// What a Varro with its main board (with `card`: and its first card) sends on a fresh
// connection: the answers to a full handshake (first), then the simulated unit's answers to the
// reads of all values they made the host send (second).
inline std::pair<std::string, std::string> VarroConnectionStream(bool card) {
  CUnitMaster master(true, L"Varro");
  CIpCom* link = master.objects->ipCom;
  SHost host(link);
  Require(link->Resync(true) == 0);
  varro_script::SUnitSetup setup = varro_script::UnitSetup(L"Varro");
  // The large unit's first card only, so that the stream stays small.
  setup.boards.resize(card ? 4 : 1);
  if (card) setup.boards.erase(setup.boards.begin() + 1, setup.boards.begin() + 3);
  if (!card) setup.boards[0].versions = varro_script::MainVersions("1.0.0.0");
  const std::string handshake = varro_script::Join(varro_script::BoardReplies(setup));
  host.recording = true;
  host.Receive(handshake);
  host.recording = false;
  const std::string answers =
      varro_script::Join(varro_script::CUnitSim(*link->Adapter()).Answer(host.RecordedLines()));
  host.Receive(answers);
  Require(link->Adapter()->StatusFlags() == US_READY);
  return {handshake, answers};
}

// The longest input fuzz_link_stream takes: the time an input costs grows with its length, and
// this leaves room for a partial line longer than the unit model keeps.
inline constexpr size_t kLinkMaxInput = 6144;

// With KV_FUZZ_WRITE_LINK_SEEDS=<folder>: seeds of fuzz_link_stream (its input format:
// fuzz/links/FuzzLinkStream.cpp; read sizes of 256 bytes), each cut after its last whole line
// within kLinkMaxInput bytes. From a fresh connection: the stream of a Varro with its main board,
// and with its first card (the handshake and the first values). On the ready unit: values once
// more, and a card that changes (the model is configured again and every value read). Then the
// process ends.
inline void WriteLinkSeedsWhenAsked() {
  const char* folder = std::getenv("KV_FUZZ_WRITE_LINK_SEEDS");
  if (!folder) return;
  const std::string cuts(16, '\xff');
  auto write = [folder, &cuts](const char* name, bool ready, const std::string& stream) {
    std::string seed = std::string(1, ready ? '\x01' : '\x00') + cuts + stream;
    if (seed.size() > kLinkMaxInput) seed.resize(seed.rfind('\r', kLinkMaxInput - 1) + 1);
    fuzz::WriteSeed(folder, name, seed);
  };
  const auto [mainBoard, mainBoardValues] = VarroConnectionStream(false);
  write("handshake_main_board", false, mainBoard + mainBoardValues);
  const auto [card, cardValues] = VarroConnectionStream(true);
  write("handshake_card", false, card + cardValues);
  write("ready_values", true, cardValues.substr(cardValues.size() / 2));
  const int slot = varro_script::SlotKey(1);
  write("ready_card_changes", true,
        varro_script::BoardReply(slot, varro_script::TypeText(tCardKind::DaCard)) +
            varro_script::Line(":gswver,0,%d,'fw','1.3.0.0'", slot + 2));
  std::exit(0);
}

// The stream with only its first `keep` board replies: every later segment up to a carriage
// return that holds the name goes (a line lies within one such segment, whatever comes before its
// prefix).
inline std::string WithBoardRepliesUpTo(const std::string& stream, size_t keep) {
  std::string out;
  size_t start = 0;
  size_t kept = 0;
  while (start < stream.size()) {
    size_t end = stream.find('\r', start);
    end = end == std::string::npos ? stream.size() : end + 1;
    const std::string_view segment(stream.data() + start, end - start);
    if (segment.find("hwconf") == std::string_view::npos || kept++ < keep) out.append(segment);
    start = end;
  }
  return out;
}

// One input: read and fed to the unit of its type and state, which is then brought back. With
// `fixedHardware` no board reply reaches the unit. Without it, an input reconfigures the unit at
// most once, so that each input costs at most one model build (a build costs as much as hundreds
// of other inputs): a fresh unit takes as many board replies as its handshake asks for, a ready
// unit one.
inline int RunInput(const std::uint8_t* data, std::size_t size, bool fixedHardware) {
  SInput in;
  if (!ReadInput(data, size, &in)) return 0;
  CUnitUnderTest& unit = UnitFor(in.model, in.state, fixedHardware);
  const size_t boardReplies = fixedHardware ? 0 : in.state == 0 ? unit.SlotCount() : 1;
  in.stream = WithBoardRepliesUpTo(in.stream, boardReplies);
  unit.Feed(in);
  unit.Reset();
  return 0;
}

}  // namespace receive_fuzz
