/*
 * Provides units for GUI tests by joining the real unit master code to simulated devices, without
 * hardware. CNetUnit runs a scripted handshake to the ready state in its constructor, CSimNetUnit
 * leaves connecting and pumping to the test, and CSerialConverter talks to its simulator through a
 * pseudo terminal and a manual message loop. CFakeInvent and CFakeProfMan stand in for the
 * inventory and the profile manager, and CCountingParams counts calls on their way to another
 * parameter set. CStudio puts four network units and one serial converter together and lists them
 * in the inventory.
 */
#include "guiunits/GuiUnits.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <poll.h>
#include <unistd.h>

#include "GroupModel.h"
#include "IComControl.h"
#include "IDataCallback.h"
#include "IDataCom.h"
#include "IGuiParams.h"
#include "IIpCom.h"
#include "IpCom.h"
#include "KvUnitMain.h"
#include "PtyPair.h"
#include "UnitCom.h"
#include "UnitObjects.h"
#include "platform/loop/ManualLoop.h"
#include "platform/loop/MessageWindow.h"
#include "tests/support/HangGuard.h"
#include "tools/unitsim/SimNetUnit.h"
#include "tools/unitsim/SimSerialUnit.h"
#include "tools/unitsim/SimSysEx.h"
#include "unit/UnitTestDoubles.h"
#include "unit/VarroScripts.h"
#include "unit/VarroUnitSim.h"

namespace guiunits {

namespace script = varro_script;

// --- network units -----------------------------------------------------------------------------

CNetUnit::CNetUnit(const std::wstring& model, int unitId) : m_model(model) {
  // True asks for a network master; the serial converter below passes false and uses comControl
  // instead of ipCom.
  m_master.reset(KvUnitMain(true, model));
  if (!m_master || !m_master->ipCom) throw std::runtime_error("no network unit master");
  m_host = std::make_unique<unit_test::FakeHost>(m_master->ipCom);
  // Must be set before the handshake starts, because Status reads only what this callback has
  // recorded.
  m_master->dataCom->SetStatusCallback(m_host.get());

  // The handshake: the host asks for identity and boards, the unit answers them, the host then
  // reads every value the unit's model holds and the simulated unit answers each read.
  script::SUnitSetup setup = script::UnitSetup(model);
  setup.unitId = unitId;
  setup.unitName = "Unit " + std::to_string(unitId);
  m_master->guiParams->Resync(true);
  m_host->Feed(script::Join(script::BoardReplies(setup)));
  CVarroAdapt* adapter = m_master->objects->ipCom->Adapter();
  m_sim = std::make_unique<script::CUnitSim>(*adapter);
  // The captured lines start with the fixed resync requests, followed by the value reads that the
  // board replies set off. Skipping the first part by its known count leaves the reads; the min
  // keeps the range valid if fewer lines were sent.
  std::vector<std::string> sent = SentLines();
  const size_t resync = script::ResyncLines(model).size();
  const std::vector<std::string> reads(sent.begin() + static_cast<long>(std::min(resync, sent.size())),
                                       sent.end());
  // The reads are already copied, so the record can be emptied before the answers cause new
  // writes.
  ClearSent();
  std::vector<std::string> answers = m_sim->Answer(reads);
  // The simulated unit holds made-up texts in every text row; a unit reports its own model name
  // and a serial number of its own (the name the inventory lists it by).
  bool identified = false;
  for (std::string& line : answers) {
    // With the start position 0, rfind tests only whether the line begins with this text.
    if (line.rfind(":gdevinfo,0,", 0) != 0) continue;
    // The serial is three capitals of the model name plus the unit number in four digits: Mesko
    // with unitId 1 gives MES0001. Different unit numbers keep serials apart even for the same
    // model.
    std::string serial = script::Narrow(model).substr(0, 3);
    for (char& c : serial) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", unitId);
    serial += digits;
    line = ":gdevinfo,0,'" + script::Narrow(model) + "',1,'" + serial + "'\r";
    identified = true;
  }
  // Without this reply the inventory would list the unit under a made-up text, so construction
  // stops here.
  if (!identified) throw std::runtime_error("the unit was not asked for its identity");
  m_host->Feed(script::Join(answers));
  ClearSent();
  // A constructed object is ready to use: an incomplete handshake ends in an exception and not in
  // a half-connected unit.
  if (Status() != US_READY) throw std::runtime_error("network unit did not become ready");
}

CNetUnit::~CNetUnit() = default;

// The last status word reported, or 0 as long as none has arrived.
u32 CNetUnit::Status() const {
  return m_host->statusWords.empty() ? 0 : m_host->statusWords.back();
}

// Writes need not match lines, so they are joined first and then cut after each carriage return,
// which stays part of the line. Writes "a\rb" and "c\r" give "a\r" and "bc\r"; an unfinished rest
// becomes the last element.
std::vector<std::string> CNetUnit::SentLines() const {
  std::vector<std::string> lines;
  std::string all;
  for (const std::string& w : m_host->writes) all += w;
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

void CNetUnit::ClearSent() {
  m_host->writes.clear();
}

// Feeds the text to the host side unchanged, as if the unit had sent it, so the line has to bring
// its own carriage return.
void CNetUnit::Report(const std::string& line) {
  m_host->Feed(line);
}

// The result of FindParam is not looked at: if it leaves the row untouched, the answer is 0, which
// looks the same as row 0.
u32 CNetUnit::Row(u32 id, u32 key) const {
  u32 row = 0;
  Params()->FindParam(id, key, &row);
  return row;
}

// Starts from NaN, so a value that was not delivered compares unequal to any expected number.
float CNetUnit::Value(u32 id, u32 key) const {
  float v = std::nanf("");
  Params()->GetValue(Row(id, key), &v, nullptr);
  return v;
}

std::wstring CNetUnit::Text(u32 id, u32 key) const {
  float v = 0;
  std::wstring t;
  Params()->GetValue(Row(id, key), &v, &t);
  return t;
}

// CStudio lists the unit in the inventory under this text.
std::wstring CNetUnit::Serial() const {
  return Text(0x1000020);
}

// --- network units of the studio simulator ------------------------------------------------------

CSimNetUnit::CSimNetUnit(const std::string& type, const std::string& serial, const std::string& name,
                         int unitId, const std::function<void(unitsim::SNetUnitConfig&)>& configure)
    : m_serial(serial) {
  unitsim::SNetUnitConfig config;
  config.type = type;
  config.serial = serial;
  config.name = name;
  config.unitId = unitId;
  // The default boards are filled in before the callback runs, so a test can change or remove
  // single boards instead of describing the whole set.
  if (configure) {
    config.boards = unitsim::DefaultBoards(type, serial, config.cpuVersion);
    configure(config);
  }
  m_sim = std::make_unique<unitsim::CNetUnit>(config);
  // Widens character by character, which is right for plain ASCII type names only.
  m_master.reset(KvUnitMain(true, std::wstring(type.begin(), type.end())));
  if (!m_master || !m_master->ipCom) throw std::runtime_error("no network unit master");
  m_host = std::make_unique<unit_test::FakeHost>(m_master->ipCom);
  m_master->dataCom->SetStatusCallback(m_host.get());
  // Only opens the session. The handshake starts with Connect, and nothing moves between the two
  // sides until Pump is called.
  m_session = m_sim->OpenSession(std::chrono::steady_clock::now());
}

CSimNetUnit::~CSimNetUnit() {
  m_sim->CloseSession(m_session);
}

u32 CSimNetUnit::Status() const {
  return m_host->statusWords.empty() ? 0 : m_host->statusWords.back();
}

// Starts the requests; they collect in the fake host's writes until Pump carries them to the
// simulator.
void CSimNetUnit::Connect() {
  m_master->guiParams->Resync(true);
}

bool CSimNetUnit::Pump(const std::function<bool()>& done, size_t chunk,
                       const std::function<void()>& between) {
  // Bounded: a handshake takes a few hundred exchanges at most.
  for (int turn = 0; turn < 100000 && !done(); ++turn) {
    // m_written remembers how many writes have been passed on, also between calls, so each goes to
    // the simulator once. The list of writes must therefore not be cleared from outside.
    std::string toUnit;
    for (; m_written < m_host->writes.size(); ++m_written) toUnit += m_host->writes[m_written];
    const auto now = std::chrono::steady_clock::now();
    if (!toUnit.empty()) m_sim->OnStream(m_session, toUnit.data(), toUnit.size(), now);
    bool closed = false;
    // Output is appended to what an earlier turn left over, so small chunks lose nothing and keep
    // their order.
    m_pending += m_sim->TakeOutput(m_session, now, &closed);
    // Nothing is under way in either direction, so further turns would not bring the condition
    // closer.
    if (toUnit.empty() && m_pending.empty()) break;
    // A chunk of 0 delivers everything at once. With chunk 3 and 8 waiting bytes the host gets 3,
    // 3 and 2 over three turns if no more arrive, which splits lines at arbitrary places.
    const size_t n = chunk == 0 ? m_pending.size() : std::min(chunk, m_pending.size());
    const std::string part = m_pending.substr(0, n);
    m_pending.erase(0, n);
    if (!part.empty()) m_host->Feed(part);
    // Runs after every exchange, so a test can look at or change the state in the middle of a
    // handshake.
    if (between) between();
  }
  return done();
}

// Polls the simulator, hands the datagrams of this session straight to ipCom and returns how many
// there were. Those of other sessions are taken from the simulator too and dropped.
int CSimNetUnit::DeliverMeters() {
  m_sim->Poll(std::chrono::steady_clock::now());
  int carried = 0;
  for (unitsim::CNetUnit::SDatagram& d : m_sim->TakeDatagrams()) {
    if (d.session != m_session) continue;
    m_master->ipCom->OnReceive(reinterpret_cast<const char*>(d.bytes.data()),
                               static_cast<int>(d.bytes.size()), true);
    ++carried;
  }
  return carried;
}

// --- serial converter ----------------------------------------------------------------------------

// The host's port window: parses what arrived when the link says so.
class CSerialConverter::CPortWindow : public CMessageWindow {
 public:
  explicit CPortWindow(IComControl* link) : m_link(link) {}
  // Other messages are ignored. Received bytes are parsed here, on the thread that runs the
  // window's messages.
  LRESULT OnMessage(UINT msg, WPARAM, LPARAM) override {
    if (msg == WM_SERIAL_DATA) m_link->ProcessReceived();
    return 0;
  }

 private:
  IComControl* m_link;
};

// Keeps every reported status word in order of arrival.
class CSerialConverter::CStatusSink final : public IDataCallback {
 public:
  HRESULT OnStatus(u32 flags) override {
    reports.push_back(flags);
    return S_OK;
  }
  std::vector<u32> reports;
};

CSerialConverter::CSerialConverter(int unitId) {
  // Checked first, because Pump advances the host side only by running the installed loop.
  if (!CManualLoop::Installed()) throw std::runtime_error("the serial converter needs a manual loop");
  m_pty = std::make_unique<PtyPair>();
  m_master.reset(KvUnitMain(false, L""));
  if (!m_master || !m_master->comControl) throw std::runtime_error("no serial unit master");
  m_window = std::make_unique<CPortWindow>(m_master->comControl);
  // The session asks for a configuration only with someone to tell of the unit's status.
  m_status = std::make_unique<CStatusSink>();
  m_master->dataCom->SetStatusCallback(m_status.get());
  // The record and the window are members because the port is opened with a plain pointer and a
  // handle to them; they have to exist for as long as it is open.
  m_record = std::make_unique<SComPortRecord>();
  m_record->portName = std::wstring(m_pty->SlavePath().begin(), m_pty->SlavePath().end());
  if (m_master->comControl->Open(m_record.get(), m_window->GetHandle()) != S_OK)
    throw std::runtime_error("cannot open the converter's port");
  unitsim::SSerialUnitConfig config;
  config.unitId = unitId;
  m_sim = std::make_unique<unitsim::CSerialUnit>(config);
  // Like the network unit, a constructed converter is ready. Pump gives up at its time limit, and
  // the failure becomes an exception.
  if (!Pump([this] { return Status() == US_READY; }))
    throw std::runtime_error("serial converter did not become ready");
}

CSerialConverter::~CSerialConverter() {
  // The port closes (and its threads end) before the window and the terminal go.
  m_master.reset();
}

// Moves bytes both ways until the condition holds or the time limit passes. In a turn the
// simulator's output goes to the terminal, the host's bytes go to the simulator, and then the
// queued loop work runs, so the condition is tested after both sides have had their chance.
bool CSerialConverter::Pump(const std::function<bool()>& done) {
  CManualLoop* loop = CManualLoop::Installed();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
  std::vector<u8> buffer(4096);
  while (std::chrono::steady_clock::now() < limit) {
    m_sim->Poll(std::chrono::steady_clock::now());
    const std::vector<u8> out = m_sim->TakeOutput();
    if (!out.empty()) m_pty->Send(out);
    pollfd p{m_pty->Master(), POLLIN, 0};
    // Waits up to 2 ms for bytes from the host, which also keeps the loop from spinning at full
    // speed. One read takes at most 4096 bytes; the rest stays for the next turn.
    if (poll(&p, 1, 2) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = read(m_pty->Master(), buffer.data(), buffer.size());
      if (n > 0) m_sim->OnBytes(buffer.data(), static_cast<size_t>(n));
    }
    if (loop) loop->RunPending();
    if (done()) return true;
  }
  // One last look, in case the condition became true just as the time ran out.
  return done();
}

std::vector<std::vector<u8>> CSerialConverter::ControlChanges() const {
  return m_sim->ControlChanges();
}

// Reads the unit's current flags directly, not the words collected by the status sink.
u32 CSerialConverter::Status() const {
  return m_master->objects->unitCom->GetFlags();
}

// --- inventory -----------------------------------------------------------------------------------

HRESULT CFakeInvent::GetUnitState(std::wstring name, int* state) {
  // The first entry with the name decides. A null pointer and an unknown name give different
  // errors, and in both cases nothing is written.
  if (!state) return E_POINTER;
  for (const SUnitEntry& e : entries) {
    if (e.name == name) {
      *state = e.state;
      return S_OK;
    }
  }
  return E_KV_INVALID;
}

HRESULT CFakeInvent::GetUnits(int* count, SUnitEntry** list) {
  if (!count || !list) return E_POINTER;
  // The caller gets a pointer into this copy, not into entries. The list therefore survives later
  // Add or Remove calls and stays valid until the next GetUnits.
  m_snapshot = entries;
  *count = static_cast<int>(m_snapshot.size());
  *list = m_snapshot.data();
  return S_OK;
}

// Uses the first free of 16 slots and returns its index plus one, so handles run from 1 to 16 and
// 0 means failure: a null callback or a full table. A freed slot, and with it the handle, is used
// again.
unsigned CFakeInvent::RegisterInventCallback(IKvInventCallback* cb) {
  if (!cb) return 0;
  for (unsigned i = 0; i < 16; ++i) {
    if (!m_callbacks[i]) {
      m_callbacks[i] = cb;
      return i + 1;
    }
  }
  return 0;
}

HRESULT CFakeInvent::UnregisterInventCallback(unsigned handle) {
  // Only the range is checked, so unregistering a free slot also succeeds.
  if (handle < 1 || handle > 16) return E_KV_INVALID;
  m_callbacks[handle - 1] = nullptr;
  return S_OK;
}

unsigned CFakeInvent::Registered() const {
  return static_cast<unsigned>(std::count_if(std::begin(m_callbacks), std::end(m_callbacks),
                                             [](IKvInventCallback* c) { return c != nullptr; }));
}

void CFakeInvent::NotifyList() {
  if (silent) return;
  // A copy, so a callback that changes entries does not disturb the list the remaining callbacks
  // receive. The pointer they get is valid only until this function returns.
  const std::vector<SUnitEntry> list = entries;
  for (IKvInventCallback* cb : m_callbacks) {
    if (cb) cb->OnUnitListChanged(static_cast<unsigned>(list.size()), list.data());
  }
}

void CFakeInvent::Add(const std::wstring& name, int state, IKvParams* params) {
  entries.push_back({name, state, params});
  NotifyList();
}

// Removes every entry with the name and reports the list even if there was none.
void CFakeInvent::Remove(const std::wstring& name) {
  entries.erase(
      std::remove_if(entries.begin(), entries.end(), [&](const SUnitEntry& e) { return e.name == name; }),
      entries.end());
  NotifyList();
}

// Changes the order only. Both positions must be below the number of entries, as they are not
// checked.
void CFakeInvent::Swap(size_t a, size_t b) {
  std::swap(entries[a], entries[b]);
  NotifyList();
}

// Swaps the parameter set behind a name while its state and place in the list stay the same.
void CFakeInvent::Replace(const std::wstring& name, IKvParams* params) {
  for (SUnitEntry& e : entries) {
    if (e.name == name) e.params = params;
  }
  NotifyList();
}

// Reports the one unit through OnUnitStateChanged and not the whole list. The callbacks are told
// even if no entry has the name; with silent set, the state changes without a report.
void CFakeInvent::SetState(const std::wstring& name, int state) {
  for (SUnitEntry& e : entries) {
    if (e.name == name) e.state = state;
  }
  if (silent) return;
  for (IKvInventCallback* cb : m_callbacks) {
    if (cb) cb->OnUnitStateChanged(name, state);
  }
}

// --- profile manager -----------------------------------------------------------------------------

namespace {

// The group model with the profile unit kept as a name: the profile manager's part of it (the
// unit's parameter set, remotes) plays no part in the GUI's lookups.
class CStudioGroups : public CGroupModel {
 public:
  // The base class wants a callback taking a bool; an empty one is enough here.
  CStudioGroups() : CGroupModel([](bool) {}) {}
  // Only the name is kept; the other two arguments have no effect, which is why CFakeProfMan can
  // pass false and 0.
  HRESULT SetProfileUnit(std::wstring serial, bool, int) override {
    m_unit = std::move(serial);
    return S_OK;
  }
  HRESULT RemoveRemote(unsigned) override { return E_FAIL; }
  std::wstring GetProfileUnitName() override { return m_unit; }
  // Stays null even when a profile unit name is set, so callers must not take the name as proof of
  // a parameter set.
  IKvParams* GetProfileUnit(int*) override { return nullptr; }

 private:
  std::wstring m_unit;
};

}  // namespace

CFakeProfMan::CFakeProfMan() : m_groups(std::make_unique<CStudioGroups>()) {}
CFakeProfMan::~CFakeProfMan() = default;

IKvGroups* CFakeProfMan::GetGroups() {
  // With noGroups set, a test can see how the GUI copes without a group model; the model itself
  // and its contents are kept.
  return noGroups ? nullptr : m_groups.get();
}

void CFakeProfMan::SetProfileUnit(const std::wstring& serial) {
  m_groups->SetProfileUnit(serial, false, 0);
}

// --- counting parameter set ---------------------------------------------------------------------

unsigned CCountingParams::GetParamCount() {
  // Counted before the call is passed on, so failed calls count as well. The methods below do the
  // same, and the arguments and results go through unchanged.
  ++calls;
  return m_inner->GetParamCount();
}
tKvResult CCountingParams::FindParam(u32 paramId, u32 key, u32* index) {
  ++calls;
  return m_inner->FindParam(paramId, key, index);
}
tKvResult CCountingParams::GetParamDesc(u32 index, SParamDesc* desc) {
  ++calls;
  return m_inner->GetParamDesc(index, desc);
}
std::string CCountingParams::GetParamName(u32 index) {
  ++calls;
  return m_inner->GetParamName(index);
}
tKvResult CCountingParams::GetParamAux(u32 index, int* value) {
  ++calls;
  return m_inner->GetParamAux(index, value);
}
tKvResult CCountingParams::GetValue(u32 index, float* value, std::wstring* text) {
  ++calls;
  return m_inner->GetValue(index, value, text);
}
tKvResult CCountingParams::SetValue(u32 index, float value, std::wstring* text, u32 skipHandle,
                                    bool sendAlways, u8 linkFlag, int owner, bool localOnly, bool force) {
  ++calls;
  return m_inner->SetValue(index, value, text, skipHandle, sendAlways, linkFlag, owner, localOnly, force);
}
tKvResult CCountingParams::CheckValue(u32 index, float value, int owner) {
  ++calls;
  return m_inner->CheckValue(index, value, owner);
}
int CCountingParams::GetLockOwner(int index) {
  ++calls;
  return m_inner->GetLockOwner(index);
}
tKvResult CCountingParams::SetLockOwner(u32 index, int owner) {
  ++calls;
  return m_inner->SetLockOwner(index, owner);
}
unsigned CCountingParams::RegisterParCallback(IKvParCallback* cb) {
  ++calls;
  return m_inner->RegisterParCallback(cb);
}
bool CCountingParams::UnregisterParCallback(u32 handle) {
  ++calls;
  // Counted on its own besides calls, whatever the result, so a test can check that a view gives
  // up its registration.
  ++unregistrations;
  return m_inner->UnregisterParCallback(handle);
}
IPpmCntl* CCountingParams::GetPpmCntl() {
  ++calls;
  return m_inner->GetPpmCntl();
}

// --- the studio ----------------------------------------------------------------------------------

CStudio::CStudio() {
  // The serial converter's constructor refuses to run without an installed loop, so one is made
  // here unless the test already has its own.
  if (!CManualLoop::Installed()) loop = std::make_unique<CManualLoop>();
  int id = 1;
  // The network units get the numbers 1 to 4, which leaves 5 for the serial converter.
  for (const wchar_t* model : {L"Mesko", L"Pirel", L"Selva", L"Brana"})
    net.push_back(std::make_unique<CNetUnit>(model, id++));
  serial = std::make_unique<CSerialConverter>(id);
  // The list is filled without reports and opened afterwards, so later changes are the first ones
  // a callback hears of.
  inventory.silent = true;
  for (auto& u : net) inventory.Add(u->Serial(), USTATE_READY, u->Params());
  inventory.Add(kSerialPort, USTATE_READY, serial->Params());
  inventory.silent = false;
}

CStudio::~CStudio() = default;

// Returns the first unit of the model and throws for an unknown one, so a typing error in a test
// shows at once.
CNetUnit& CStudio::ByModel(const std::wstring& model) {
  for (auto& u : net) {
    if (u->Model() == model) return *u;
  }
  throw std::out_of_range("no such model in the studio");
}

std::vector<unitsim::SBoard> RouterCards(const std::string& type, const std::string& serial) {
  const tBoardFamily family = unitsim::BoardFamilyOf(type);
  // Stays empty for other board families, and the result is then an empty list.
  std::vector<tCardKind> kinds;
  if (family == tBoardFamily::FirstGen)
    kinds = {tCardKind::AdMicCard, tCardKind::DaCard, tCardKind::Ad2ChMicCard, tCardKind::DaStandardCard};
  else if (family == tBoardFamily::SecondGen)
    kinds = {tCardKind::AdMicCard, tCardKind::DaCard, tCardKind::AnalogBaseBoard, tCardKind::AesHpBaseBoard};
  std::vector<unitsim::SBoard> boards;
  for (std::size_t s = 0; s < kinds.size(); ++s) {
    unitsim::SBoard b;
    // Four cards take the positions 9 to 12.
    b.position = 9 + static_cast<int>(s);  // card slot s
    b.type = unitsim::BoardTypeText(kinds[s], family);
    // The first six characters of the unit's serial plus the position: MES0001 gives MES000-9 for
    // the first card. A shorter serial is used whole.
    b.serial = serial.substr(0, 6) + "-" + std::to_string(b.position);
    b.firmware = {{"fpga", "1.4.0.0"}};
    boards.push_back(b);
  }
  return boards;
}

}  // namespace guiunits
