/*
 * Plays one networked unit in memory: it reads command lines from hosts, keeps the values they
 * set, and queues replies, reports and meter datagrams. Bytes enter through OnStream, are cut into
 * lines by the session's reader, and pass through HandleLine to the handlers for lists, unit
 * actions, meters or plain values. Values live in m_values as records of texts, by command family
 * and then by key, and a record is made when it is first needed. Nothing here touches a socket:
 * the owner calls Poll for all that depends on time, and collects results with TakeOutput and
 * TakeDatagrams. Public methods take m_mutex, while the private helpers, and AliveSeconds, expect
 * it to be held already.
 */
#include "tools/unitsim/SimNetUnit.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "unit/ip/CardKinds.h"

namespace unitsim {

namespace {

// Stray bytes the garbage fault puts before a line: no line start and no carriage return in them.
const char kGarbage[] = "~#\x01junk\x7f\xfe ";

constexpr std::size_t kLogLimit = 200000;

// Keeps the low seven bits of each character, which is exact for ASCII text only.
std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += static_cast<char>(c & 0x7F);
  return s;
}

bool IsOneOf(const std::string& s, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (s == n) return true;
  return false;
}

bool FirstGen(const std::string& type) {
  return IsOneOf(type, {"Varro", "Mesko", "Rinta", "Rinto", "Radori", "Brana"});
}
bool SecondGen(const std::string& type) {
  return IsOneOf(type, {"Vesko", "Pirel", "Tessin", "Halde", "Rudal", "Lumet"});
}

// The board's serial is the unit's with the position behind it, cut to 13 characters: a unit
// serial of 10 characters leaves just enough room for the dash and a two-digit position.
SBoard MakeBoard(int position, tCardKind kind, tBoardFamily family, const std::string& serial,
                 std::vector<std::pair<std::string, std::string>> firmware) {
  SBoard b;
  b.position = position;
  b.type = BoardTypeText(kind, family);
  b.serial = (serial + "-" + std::to_string(position)).substr(0, 13);
  b.firmware = std::move(firmware);
  return b;
}

// Bounds a log that would otherwise grow for as long as the simulator runs. At 200000 entries the
// oldest 100000 are dropped in one go, so the cost of moving the rest is paid rarely.
void Append(std::vector<std::string>* log, const std::string& entry) {
  if (log->size() >= kLogLimit) log->erase(log->begin(), log->begin() + kLogLimit / 2);
  log->push_back(entry);
}

// Gives a name that can be put in a reply: 1 to 24 lower-case letters pass unchanged, anything
// else becomes "error", so that garbage from a host is not echoed back inside a line.
std::string SafeName(const std::string& name) {
  if (name.empty() || name.size() > 24) return "error";
  for (char c : name)
    if (c < 'a' || c > 'z') return "error";
  return name;
}

// The fields of an address-setting line.
struct SAddressLine {
  std::string serial;
  bool automatic = false;
  std::string address;
  std::string mask;
  std::string gateway;
};

// "%eip,'serial',dhcp,'address','mask','gateway',flag" and a carriage return, nothing else; dhcp
// and flag are 0 or 1 (the flag changes nothing here).
bool ReadAddressLine(const std::string& line, SAddressLine* out) {
  // Each small reader below moves `pos` past what it has matched, and the chain of && runs them
  // strictly from left to right and stops at the first mismatch. `out` may then be partly filled,
  // so it counts only when the result is true.
  std::size_t pos = 0;
  auto literal = [&](std::string_view text) {
    if (line.compare(pos, text.size(), text) != 0) return false;
    pos += text.size();
    return true;
  };
  auto quoted = [&](std::string* value) {
    if (!literal("'")) return false;
    // The value runs to the next quote, so it may be empty but cannot hold a quote itself.
    const std::size_t end = line.find('\'', pos);
    if (end == std::string::npos) return false;
    *value = line.substr(pos, end - pos);
    pos = end + 1;
    return true;
  };
  auto bit = [&](bool* value) {
    if (pos >= line.size() || (line[pos] != '0' && line[pos] != '1')) return false;
    *value = line[pos++] == '1';
    return true;
  };
  bool flag = false;
  return literal("%eip,") && quoted(&out->serial) && literal(",") && bit(&out->automatic) && literal(",") &&
         quoted(&out->address) && literal(",") && quoted(&out->mask) && literal(",") &&
         quoted(&out->gateway) && literal(",") && bit(&flag) && literal("\r") && pos == line.size();
}

// A text as a message shows it: bytes that are not printable as \xNN.
std::string Shown(const std::string& text) {
  std::string shown;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // The backslash is escaped too, so that a shown \x0D can only mean the byte and not four typed
    // characters.
    if (b < 0x20 || b >= 0x7F || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(b));
      shown += hex;
    } else {
      shown += c;
    }
  }
  return shown;
}

// Why the fields of new main settings cannot be used; empty when they can. Each field holds
// nothing but digits and dots (an automatic address leaves them as they are); a fixed address
// needs settings it can work with (UnusableSettings).
std::string UnusableSettings(const std::string& address, const std::string& mask, const std::string& gateway);

std::string UnusableFields(bool automatic, const std::string& address, const std::string& mask,
                           const std::string& gateway) {
  const std::pair<const char*, const std::string*> fields[] = {
      {"address", &address}, {"mask", &mask}, {"gateway", &gateway}};
  // This test covers automatic settings as well, since those skip the stricter check below. An
  // empty field passes here, and UnusableSettings then decides whether a fixed address can do
  // without it.
  for (const auto& [what, text] : fields)
    if (text->find_first_not_of("0123456789.") != std::string::npos)
      return std::string("the ") + what + " '" + Shown(*text) +
             "' holds a character that is no part of an address";
  return automatic ? std::string() : UnusableSettings(address, mask, gateway);
}

// The number of ones of a mask (a run of ones followed by zeros).
int PrefixOf(const std::string& mask) {
  in_addr m{};
  if (inet_pton(AF_INET, mask.c_str(), &m) != 1) return 32;
  return __builtin_popcount(m.s_addr);
}

// Why a unit cannot work with a fixed address, mask and gateway (none: empty or 0.0.0.0); empty
// when it can.
std::string UnusableSettings(const std::string& address, const std::string& mask,
                             const std::string& gateway) {
  in_addr a{}, m{}, g{};
  if (inet_pton(AF_INET, address.c_str(), &a) != 1) return "the address '" + address + "' is no address";
  const std::uint32_t host = ntohl(a.s_addr);
  const std::uint32_t first = host >> 24;
  // Judged by the first number of the address: 0 stands for no particular host, 127 is the
  // loopback, and from 224 on come multicast and reserved addresses.
  if (first == 0 || first == 127 || first >= 224) return "the address " + address + " is no host's";
  if (inet_pton(AF_INET, mask.c_str(), &m) != 1) return "the mask '" + mask + "' is no mask";
  const std::uint32_t ones = ntohl(m.s_addr);
  const std::uint32_t hostBits = ~ones;
  if (ones == 0 || hostBits == 0 || (hostBits & (hostBits + 1)) != 0)
    return "the mask " + mask + " is no run of ones followed by zeros";
  // A mask with a single host bit is refused here for every address, because that bit is either 0
  // (the first address) or 1 (the last).
  if ((host & hostBits) == 0 || (host & hostBits) == hostBits)
    return "the address " + address + " is the first or last of its subnet";
  if (gateway.empty() || gateway == "0.0.0.0") return {};
  if (inet_pton(AF_INET, gateway.c_str(), &g) != 1) return "the gateway '" + gateway + "' is no address";
  // The exclusive or leaves the bits in which gateway and address differ; one under the mask means
  // another subnet.
  if (((ntohl(g.s_addr) ^ host) & ones) != 0) return "the gateway " + gateway + " is outside its subnet";
  return {};
}

}  // namespace

// A type that is in no list gives Any, with which such a unit still gets its main board in
// DefaultBoards.
tBoardFamily BoardFamilyOf(const std::string& type) {
  if (FirstGen(type)) return tBoardFamily::FirstGen;
  if (SecondGen(type)) return tBoardFamily::SecondGen;
  if (type == "Selva") return tBoardFamily::Desk;
  return tBoardFamily::Any;
}

std::string BoardTypeText(tCardKind kind, tBoardFamily family) {
  // Not every kind has a part number for every family, so an empty answer falls back to the kind's
  // general one.
  std::wstring part = PartNumberOf(kind, family);
  if (part.empty()) part = PartNumberOf(kind);
  return Narrow(part) + "-01";
}

namespace {

// Whether the board at a position is one of a kind: its Type text begins with the kind's part
// number.
bool HoldsBoard(const SNetUnitConfig& c, int position, tCardKind kind) {
  // The comparison stops at the part number, so a configured board matches whatever text follows
  // it.
  const std::string part = BoardTypeText(kind, BoardFamilyOf(c.type)).substr(0, kPartNumberLength);
  for (const SBoard& b : c.boards)
    if (b.position == position) return b.type.compare(0, part.size(), part) == 0;
  return false;
}

// Whether a release ("a.b.c.d") is `from` or later; a field that is not a number counts as 0, and
// so do the fields after it.
bool ReleaseFrom(const std::string& release, const char* from) {
  auto fields = [](const char* text) {
    std::array<unsigned, 4> f{};
    std::sscanf(text, "%u.%u.%u.%u", &f[0], &f[1], &f[2], &f[3]);
    return f;
  };
  return fields(release.c_str()) >= fields(from);
}

// The emulation mode a unit's DigiLink ports start at: the first row that names the unit (its
// type, or "second generation" for every type of that family), the ports (the main board's two or
// a card's) and a release at or before the one the unit runs. A unit no row names starts them as
// "HDIO" (0), the wire's zero. Modes: 3 "Brana 32x32", 4 "DigiLink Card", 5 "Selva".
struct SDigiLinkStart {
  const char* unit;
  bool cardPorts;
  const char* from;  // the first release that starts them so
  const char* mode;
};

constexpr const char* kSecondGeneration = "second generation";

constexpr SDigiLinkStart kDigiLinkStarts[] = {
    // The desk emulates a desk, the only interface it offers on its ports.
    {"Selva", false, "0.0.0.0", "5"},
    // The second generation emulates the larger interface, the one mode of its main board's ports
    // and one of the two of a card's.
    {kSecondGeneration, false, "0.0.0.0", "3"},
    {kSecondGeneration, true, "0.0.0.0", "3"},
    // From 2.3.0.3 on a Brana's main-board ports emulate nothing but the larger interface; before,
    // they start as any other unit's.
    {"Brana", false, "2.3.0.3", "3"},
    // A Brana's card ports emulate the card, the one mode that every release offers there (2.3.0.3
    // to 2.3.1.2 offer no other).
    {"Brana", true, "0.0.0.0", "4"},
};

const char* DigiLinkStartMode(const std::string& type, bool cardPorts, const std::string& release) {
  for (const SDigiLinkStart& s : kDigiLinkStarts) {
    const bool named = std::string_view(s.unit) == kSecondGeneration ? SecondGen(type) : type == s.unit;
    if (named && s.cardPorts == cardPorts && ReleaseFrom(release, s.from)) return s.mode;
  }
  return "0";
}

}  // namespace

// Makes the boards of a unit whose configuration names none. A type of either generation gets the
// main board at 2, cards at 9 to 14, a Dante interface at 18 and an SFP module at 3 or 23; a
// "Selva" gets the main board and a module at 3, and an unknown type the main board alone.
std::vector<SBoard> DefaultBoards(const std::string& type, const std::string& serial,
                                  const std::string& cpuVersion) {
  const tBoardFamily family = BoardFamilyOf(type);
  std::vector<SBoard> boards;
  boards.push_back(MakeBoard(2, tCardKind::MainBoard, family, serial,
                             {{"cpufw", cpuVersion}, {"recovery", "1.2.0.0"}, {"fpga", "2.1.0.0"}}));
  const std::vector<std::pair<std::string, std::string>> card = {{"fpga", "1.4.0.0"}};
  if (FirstGen(type) || SecondGen(type)) {
    // Card slots are the positions 9 to 16.
    const tCardKind cards[] = {tCardKind::AdMicCard,  tCardKind::DaCard,    tCardKind::MadiCard,
                               tCardKind::AesEbuCard, tCardKind::DanteCard, tCardKind::SdiCard};
    int position = 9;
    for (tCardKind k : cards) boards.push_back(MakeBoard(position++, k, family, serial, card));
    // The main board's own Dante interface.
    boards.push_back(MakeBoard(18, tCardKind::DanteCard, family, serial, {{"swoskel", "4.2.0.0"}}));
    if (FirstGen(type))
      boards.push_back(MakeBoard(3, tCardKind::SfpModule, family, serial, card));
    else
      boards.push_back(MakeBoard(23, tCardKind::SfpModule, family, serial, card));
  } else if (type == "Selva") {
    boards.push_back(MakeBoard(3, tCardKind::ThunderboltModule, family, serial, card));
  }
  return boards;
}

// Boards given in the configuration are kept as they are. The copy in m_initial is taken right
// after Seed, before a host can change anything, because RestoreDefaults goes back to exactly this
// state.
CNetUnit::CNetUnit(SNetUnitConfig config) : m_config(std::move(config)), m_recovery(m_config.recovery) {
  if (m_config.boards.empty())
    m_config.boards = DefaultBoards(m_config.type, m_config.serial, m_config.cpuVersion);
  Seed();
  m_initial = m_values;
}

// Writes the records that depend on the configuration; other records get their start values in
// RecordIn when they are first used. The results of FindCommand are used without a test, so each
// name here has to be in the command table.
void CNetUnit::Seed() {
  const SNetUnitConfig& c = m_config;
  Store(*FindCommand("gdevid"), {std::to_string(c.unitId), c.name});
  Store(*FindCommand("gdevinfo"), {c.type.substr(0, 6), "1", c.serial});
  Store(*FindCommand("gip"), {"0", c.address, c.mask, c.gateway, c.mac.substr(0, 12)});
  Store(*FindCommand("galivetime"), {"10"});
  Store(*FindCommand("ggenrate"), {"2"});
  Store(*FindCommand("gactrate"), {"2"});
  for (const SBoard& b : c.boards) {
    const std::string pos = std::to_string(b.position);
    Store(*FindCommand("ghwconf"), {pos, std::to_string(b.status), b.type, b.serial});
    // Filed under the position as text, the key by which RunFirmware later replaces the record of
    // board 2.
    m_values["gswver"][{pos}] = VersionRecord(b);
  }
}

std::vector<std::string> CNetUnit::VersionRecord(const SBoard& board) {
  // Kept in layout order: the position, then the pairs.
  std::vector<std::string> fields{std::to_string(board.position)};
  // The record always has 11 fields: the position and five pairs. A main board with three items is
  // followed by two empty pairs, at the first of which ReplyTokens stops, and items after the
  // fifth are left out.
  for (std::size_t i = 0; i < 5; ++i) {
    fields.push_back(i < board.firmware.size() ? board.firmware[i].first : "");
    fields.push_back(i < board.firmware.size() ? board.firmware[i].second : "");
  }
  return fields;
}

// Makes a release the running one, in the configuration, the main board's firmware list and its
// version record. FactoryRecord reads cpuVersion, so records made from now on start as the new
// release has them, while those already there keep their values.
void CNetUnit::RunFirmware(const std::string& release) {
  m_config.cpuVersion = release;
  for (SBoard& b : m_config.boards) {
    if (b.position != 2) continue;
    for (auto& [item, version] : b.firmware)
      if (item == "cpufw") version = release;
    // A firmware update is no setting: restoring the defaults keeps it.
    const std::vector<std::string> record = VersionRecord(b);
    m_values["gswver"][{"2"}] = record;
    m_initial["gswver"][{"2"}] = record;
  }
}

// ---- identity ----

bool CNetUnit::InRecovery() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_recovery;
}

// Returns 0 when there is nothing to listen on, because the unit is away or is told to refuse
// connections. The port differs between recovery and normal running, so it has to be asked for
// again after a restart.
int CNetUnit::ListenPort() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_away || m_faults.refuseConnections) return 0;
  return m_recovery ? 23 : 10003;
}

bool CNetUnit::Reachable() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_away;
}

bool CNetUnit::AnswersEcho() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_away && !m_faults.ignoreEcho;
}

std::string CNetUnit::DiscoveryAnswer() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // at() throws for a missing record; Seed always makes this one, and RestoreDefaults brings it
  // back with m_initial.
  const auto dev = m_values.at("gdevid").at({});
  char line[160];
  // The precisions cut name and serial to 16 characters and the type to 6, and the clamps bound
  // the numbers, so the line stays well below the size of the buffer.
  std::snprintf(line, sizeof line, "!edev,0,%d,%d,'%.16s','%.6s',%d,'%.16s'\r", m_recovery ? 0 : 1,
                std::clamp(std::atoi(dev[0].c_str()), 0, 99), dev[1].c_str(), m_config.type.c_str(),
                std::clamp(m_config.aux, 0, 999), m_config.serial.c_str());
  return line;
}

// The check gets an address and prefix length and returns why the address cannot be served, or an
// empty text. It is called with m_mutex held, so it must not call a method of this unit that
// locks. Without a check, any usable address is accepted.
void CNetUnit::SetAddressCheck(AddressCheck check) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_addressCheck = std::move(check);
}

std::vector<std::string> CNetUnit::TakeRefusals() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::exchange(m_refusals, {});
}

// Logs why the unit stays where it is, for TakeRefusals, and returns the same text. It names the
// address in use, so it must run before m_config.address is changed.
std::string CNetUnit::Refusal(const std::string& why) {
  std::string refusal = m_config.serial + " keeps " + m_config.address + ": " + why;
  Append(&m_refusals, refusal);
  return refusal;
}

std::string CNetUnit::CheckMove(const std::string& address, const std::string& mask) {
  // Staying at the same address needs no check, so a change of mask or gateway alone passes.
  if (address == m_config.address || !m_addressCheck) return {};
  const std::string why = m_addressCheck(address, PrefixOf(mask));
  return why.empty() ? why : "it cannot be served at " + address + ": " + why;
}

// Applies an address-setting line at once, unlike "sip", which waits for the next start. The
// result is empty when the settings were taken and also when the line names another serial;
// otherwise it is the refusal. Nothing is changed until every check has passed.
std::string CNetUnit::OnAddressLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string head = "%eip,'" + m_config.serial + "',";
  if (line.compare(0, head.size(), head) != 0) return {};
  Append(&m_addressLines, line);
  SAddressLine settings;
  std::string why;
  if (!ReadAddressLine(line, &settings))
    why = "the line is not one of address settings";
  else
    why = UnusableFields(settings.automatic, settings.address, settings.mask, settings.gateway);
  if (why.empty() && !settings.automatic) why = CheckMove(settings.address, settings.mask);
  if (!why.empty()) return Refusal(why);
  // Settings it has taken now are no longer waiting for its next start.
  m_newAddressAtBoot = false;
  if (settings.automatic) {
    // No server hands out addresses on the studio's link: the unit goes on with the one it has.
    Store(*FindCommand("gip"),
          {"1", m_config.address, m_config.mask, m_config.gateway, m_config.mac.substr(0, 12)});
    return {};
  }
  // Compared before the new address overwrites the old one below.
  const bool moves = settings.address != m_config.address;
  m_config.address = settings.address;
  m_config.mask = settings.mask;
  m_config.gateway = settings.gateway.empty() ? "0.0.0.0" : settings.gateway;
  Store(*FindCommand("gip"),
        {"0", m_config.address, m_config.mask, m_config.gateway, m_config.mac.substr(0, 12)});
  if (moves) {
    // Its connections were to the address it left.
    for (auto& [id, s] : m_sessions) s.close = true;
    m_streams.clear();
  }
  return {};
}

// ---- sessions ----

int CNetUnit::OpenSession(Clock::time_point now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const int id = m_nextSession++;
  SSession& s = m_sessions[id];
  // Both times start now, so a new connection has a full alive period before Poll asks it for a
  // sign of life.
  s.lastHeard = now;
  s.lastAsked = now;
  // A request told to ask whose answer has not come is asked here too: the host that got it may
  // have lost its connection before it answered.
  for (const unsigned tag : m_aliveTagsAsked) Send(s, BuildLine('?', "aliverequest", nullptr, {}, tag), now);
  return id;
}

void CNetUnit::CloseSession(int session) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sessions.erase(session);
  // Meter streams belong to the session that made them; left behind, they would go on sending for
  // a host that has gone.
  std::erase_if(m_streams, [session](const SMeterStream& m) { return m.session == session; });
}

void CNetUnit::OnStream(int session, const char* data, std::size_t length, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_sessions.find(session);
  if (it == m_sessions.end()) return;
  // The reference stays valid through the loop because no handler removes a session: closing only
  // sets `close`, and CloseSession does the removal later.
  SSession& s = it->second;
  if (s.close) return;
  s.reader.Feed(data, length);
  SLine line;
  // `close` is tested before each line since a line can end the session, by a restart for example;
  // the lines after it are then not handled. Any complete line counts as a sign of life, not only
  // an answer to an alive request.
  while (!s.close && s.reader.Next(&line)) {
    s.lastHeard = now;
    HandleLine(session, s, line, now);
  }
}

// Hands over the bytes that are due, in the order they were queued. An entry that is not due holds
// back those behind it, even if their time has come. `close` is reported only when the queue is
// empty, so a last answer still goes out before the connection ends; an unknown session is
// reported as closed.
std::string CNetUnit::TakeOutput(int session, Clock::time_point now, bool* close) {
  std::lock_guard<std::mutex> lock(m_mutex);
  *close = false;
  const auto it = m_sessions.find(session);
  if (it == m_sessions.end()) {
    *close = true;
    return {};
  }
  SSession& s = it->second;
  std::string bytes;
  while (!s.out.empty() && s.out.front().due <= now) {
    bytes += s.out.front().bytes;
    s.out.pop_front();
  }
  *close = s.close && s.out.empty();
  return bytes;
}

std::vector<CNetUnit::SDatagram> CNetUnit::TakeDatagrams() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::exchange(m_datagrams, {});
}

// Takes no lock, as Poll calls it with m_mutex held. A stored text that is no number reads as 0
// and is raised to 1, so the period can never be zero.
int CNetUnit::AliveSeconds() const {
  const auto it = m_values.find("galivetime");
  int v = 10;
  if (it != m_values.end() && it->second.count({})) v = std::atoi(it->second.at({})[0].c_str());
  return std::clamp(v, 1, 3600);
}

// Does what is due by now: starts a delayed restart, ends a reboot, watches for silent hosts and
// makes meter datagrams. Everything that waits for a time happens only when this is called, so it
// has to be called often.
void CNetUnit::Poll(Clock::time_point now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_restartDue && now >= m_restartAt) {
    m_restartDue = false;
    BeginReboot(now, m_config.rebootMs, m_restartIntoRecovery);
  }
  // A reboot of 0 ms or less sets m_holdAway, and the unit then stays away until EndReboot
  // whatever m_backAt says.
  if (m_away && !m_holdAway && now >= m_backAt) {
    m_away = false;
    m_recovery = m_backInRecovery || m_faults.applicationWontStart;
    // The release from the last whole firmware stage is taken out as it is used, so a later start
    // does not apply it again.
    if (!m_newRelease.empty()) RunFirmware(std::exchange(m_newRelease, {}));
    // Settings stored by "sip" begin to count here. In the record, field 0 is "0" for a fixed
    // address, and address, mask and gateway follow it.
    if (std::exchange(m_newAddressAtBoot, false)) {
      const auto it = m_values.find("gip");
      if (it != m_values.end() && it->second.count({}) && it->second.at({}).size() >= 5) {
        Record& ip = it->second.at({});
        if (ip[0] != "0") {
          // No server hands out addresses on the studio's link: the unit goes on with the one it has.
          ip = {ip[0], m_config.address, m_config.mask, m_config.gateway, ip[4]};
        } else if (!ip[1].empty()) {
          if (const std::string why = CheckMove(ip[1], ip[2]); !why.empty()) {
            // It cannot be served there: it comes back with the settings it had.
            if (m_settingsBefore.size() == ip.size()) ip = m_settingsBefore;
            Refusal(why);
          } else {
            m_config.address = ip[1];
            if (!ip[2].empty()) m_config.mask = ip[2];
            m_config.gateway = ip[3].empty() ? "0.0.0.0" : ip[3];
          }
        }
      }
    }
  }
  // A stalled unit neither asks nor gives up connections nor sends meters, but the restarts above
  // still run.
  if (m_faults.stall) return;
  const auto alive = std::chrono::seconds(AliveSeconds());
  for (auto& [id, s] : m_sessions) {
    if (s.close) continue;
    // With a period of 10 s, a silent host is asked after 10 and 20 s and given up after 30 s.
    if (now - s.lastHeard >= 3 * alive) {
      // The host has stopped answering: the unit gives up the connection.
      s.close = true;
      continue;
    }
    if (now - s.lastHeard >= alive && now - s.lastAsked >= alive) {
      Send(s, BuildLine('?', "aliverequest", nullptr, {}), now);
      s.lastAsked = now;
    }
  }
  if (now >= m_nextMeters) {
    // Counted from now rather than from the last due time, so a late call does not cause a burst
    // of datagrams to catch up.
    m_nextMeters = now + std::chrono::milliseconds(std::max(10, m_config.meterIntervalMs));
    for (const SMeterStream& m : m_streams) {
      if (!m.enabled || m.port <= 0) continue;
      if (std::none_of(m.slots.begin(), m.slots.end(), [](std::uint32_t c) { return c != 0; })) continue;
      m_datagrams.push_back({m.session, m.address, m.port, MeterDatagram(m, now)});
      ++m_meterDatagrams;
    }
  }
}

// ---- lines ----

void CNetUnit::Send(SSession& s, std::string line, Clock::time_point now) {
  // Faults are applied here, so whatever is sent through Send or SendAll shows them. Bytes from
  // InjectBytes go straight into the queue and do not.
  if (m_faults.garbage) line = kGarbage + line;
  s.out.push_back({now + std::chrono::milliseconds(m_faults.answerDelayMs), std::move(line)});
}

void CNetUnit::SendAll(const std::string& line, Clock::time_point now) {
  for (auto& [id, s] : m_sessions)
    if (!s.close) Send(s, line, now);
}

// Logs a line the unit could not act on, and answers it only if its prefix asks for a reply.
void CNetUnit::Refuse(SSession& s, const SLine& line, Clock::time_point now) {
  Append(&m_unknown, line.text);
  if (line.prefix == '?' || line.prefix == '&') {
    // A unit names what it could not do and gives the error status 3.
    const std::string status = "3";
    Send(s, BuildLine(':', SafeName(line.name), &status, {}, line.tag), now);
  }
}

void CNetUnit::HandleLine(int id, SSession& s, const SLine& line, Clock::time_point now) {
  // Logged before any fault is looked at, so that ReceivedLines shows what arrived even from a
  // stalled unit.
  Append(&m_received, line.text);
  ++s.lines;
  // With a value of 3 the third line is not handled, and answers to the first two that have not
  // been collected are thrown away, as with a connection that breaks.
  if (m_faults.dropAfterLines > 0 && s.lines >= m_faults.dropAfterLines) {
    s.close = true;
    s.out.clear();
    return;
  }
  if (m_faults.stall) return;
  if (line.malformed) {
    Append(&m_unknown, line.text);
    return;
  }
  if (line.prefix == ':' && line.name == "aliverequest") {
    ++m_aliveAnswered;
    // Moving the tag from the asked to the answered set stops OpenSession from repeating the
    // request and lets AliveAnswered report it. An answer without a tag is only counted.
    if (line.tag != 0) {
      m_aliveTagsAnswered.insert(line.tag);
      m_aliveTagsAsked.erase(line.tag);
    }
    return;
  }
  if (line.prefix == ':' || line.prefix == '!') {
    Append(&m_unknown, line.text);
    return;
  }
  const std::string zero = "0";
  const bool request = line.prefix == '?' || line.prefix == '&';
  if (line.name == "aliverequest") {
    if (request) Send(s, BuildLine(':', "aliverequest", &zero, {}, line.tag), now);
    return;
  }
  if (line.name == "lppmid") {
    std::vector<std::string> ids;
    for (const SMeterStream& m : m_streams)
      if (m.session == id && ids.size() < 32) ids.push_back(std::to_string(m.id));
    if (request) Send(s, BuildLine(':', "lppmid", &zero, ids, line.tag), now);
    return;
  }
  // Lists are looked up before single commands, so a name found in both tables is handled as a
  // list.
  if (const SListCommand* list = FindListCommand(line.name)) {
    HandleList(id, s, line, *list, now);
    return;
  }
  if (const SCommand* cmd = FindCommand(line.name)) {
    HandleCommand(id, s, line, *cmd, now);
    return;
  }
  Refuse(s, line, now);
}

// Builds the key under which a record is filed, from the family's request fields. Field numbers
// count from 1, hence the -1 into the layout, and a field that was not given counts with its
// default.
CNetUnit::Keys CNetUnit::KeyOf(const SCommand& family, const std::map<int, std::string>& fields) const {
  Keys keys;
  for (int f : family.request) {
    const auto it = fields.find(f);
    keys.push_back(it != fields.end() ? it->second : DefaultField(family.layout[f - 1]));
  }
  return keys;
}

// Finds a record or makes it, so even a plain read leaves one behind. The reference survives later
// insertions, as map entries do not move, but not RestoreDefaults, which replaces m_values.
CNetUnit::Record& CNetUnit::RecordFor(const SCommand& family, Keys keys) {
  return RecordIn(m_values[family.family], family, FreshFields(family.family), std::move(keys));
}

CNetUnit::Record& CNetUnit::RecordIn(Records& records, const SCommand& family,
                                     const std::vector<SFreshField>& fresh, Keys keys) const {
  // One walk of the tree, whether the record is there or goes in right here.
  const auto it = records.lower_bound(keys);
  if (it != records.end() && it->first == keys) return it->second;
  // The start values are laid over each other, and the order matters: field defaults, then the
  // family's fresh values, then the key, so that a record always carries the key it is filed
  // under. FactoryRecord comes last because it reads the card's slot from the first field.
  Record r;
  r.reserve(family.layout.size());
  for (const SField& f : family.layout) r.push_back(DefaultField(f));
  for (const SFreshField& f : fresh)
    if (f.field >= 1 && static_cast<std::size_t>(f.field) <= r.size()) r[f.field - 1] = f.value;
  for (std::size_t i = 0; i < family.request.size() && i < keys.size(); ++i)
    r[family.request[i] - 1] = keys[i];
  FactoryRecord(family.family, &r);
  return records.emplace_hint(it, std::move(keys), std::move(r))->second;
}

void CNetUnit::FactoryRecord(std::string_view family, Record* r) const {
  // The emulation modes of the two DigiLink ports of the main board or of a card (after the card's
  // slot and the DigiLink mode).
  if (family == "gphdmode" || family == "gcphdmode") {
    const bool card = family == "gcphdmode";
    const char* mode = DigiLinkStartMode(m_config.type, card, m_config.cpuVersion);
    // The indexes count from 0: fields 1 and 2 for the main board, 2 and 3 for a card, whose
    // record has the slot in front.
    for (std::size_t f = card ? 2 : 1; f < (card ? 4u : 3u) && f < r->size(); ++f) (*r)[f] = mode;
    return;
  }
  // The inputs of an analog base board take a microphone or an instrument, no line level: they
  // start as microphone inputs.
  if (family == "gadinpmode" && r->size() >= 3 &&
      HoldsBoard(m_config, 8 + std::atoi((*r)[0].c_str()), tCardKind::AnalogBaseBoard)) {
    (*r)[2] = "1";
    return;
  }
  // Field of the DHCP switch in the records of the unit's own Dante interface and of a card's
  // (whose first field is the card's slot); address, mask, gateway, DNS server and MAC follow.
  const bool own = family == "gbkip" || family == "gbksecip";
  const bool card = family == "gcdntip" || family == "gcdntsecip";
  if (!own && !card) return;
  const std::size_t first = own ? 0 : 1;
  if (r->size() < first + 6) return;
  // Each interface has an identity of its own: the unit's serial, the card slot, and primary or
  // secondary.
  const bool secondary = family.find("sec") != std::string_view::npos;
  const std::string which = m_config.serial + "/" + (card ? (*r)[0] : "main") + (secondary ? "/2" : "/1");
  // A 32-bit FNV-1a hash of that text. The same unit, slot and interface give the same address and
  // MAC on every run, so restored defaults match the first ones.
  std::uint32_t h = 2166136261u;
  for (char c : which) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  // Factory state: the address is obtained automatically; with no DHCP server on the network, an
  // interface takes a link-local address (169.254.1.0 to 169.254.254.255).
  (*r)[first] = "1";
  (*r)[first + 1] = "169.254." + std::to_string(1 + h % 254) + "." + std::to_string((h >> 8) % 256);
  (*r)[first + 2] = "255.255.0.0";
  (*r)[first + 3] = "0.0.0.0";
  (*r)[first + 4] = "0.0.0.0";
  // Twelve digits and the terminating zero. The leading 02 marks a locally administered address,
  // four bytes come from the hash, and the last byte is 1 for primary and 2 for secondary.
  char mac[16];
  std::snprintf(mac, sizeof mac, "02%02X%02X%02X%02X%02X", static_cast<unsigned>(h >> 24) & 0xFFu,
                static_cast<unsigned>(h >> 16) & 0xFFu, static_cast<unsigned>(h >> 8) & 0xFFu,
                static_cast<unsigned>(h) & 0xFFu, secondary ? 2u : 1u);
  (*r)[first + 5] = mac;
}

// Turns a stored record into the tokens of a reply, in the order the command lists its fields.
// Field numbers count from 1, and those beyond the end of the record are skipped.
std::vector<std::string> CNetUnit::ReplyTokens(const SCommand& cmd, const Record& record) const {
  std::vector<std::string> tokens;
  for (int f : cmd.reply)
    if (f - 1 < static_cast<int>(record.size()))
      tokens.push_back(WriteField(cmd.layout[f - 1], record[f - 1]));
  if (cmd.versionPairs) {
    // Names are at the odd indexes with their versions behind them, and the first empty name ends
    // the list. So a record with three pairs adds six tokens, however many empty pairs follow.
    for (std::size_t i = 1; i + 1 < record.size(); i += 2) {
      if (record[i].empty()) break;
      tokens.push_back("'" + record[i] + "'");
      tokens.push_back("'" + record[i + 1] + "'");
    }
  }
  return tokens;
}

// Writes values given in the order of the command's reply into the family's record. The key is
// taken from the same values, so they decide which record is meant; fields the reply does not name
// keep what they had, and surplus values are ignored.
void CNetUnit::Store(const SCommand& cmd, const std::vector<std::string>& replyFields) {
  const SCommand* family = FamilyCommand(cmd.family);
  if (!family) family = &cmd;
  std::map<int, std::string> fields;
  for (std::size_t i = 0; i < cmd.reply.size() && i < replyFields.size(); ++i)
    fields[cmd.reply[i]] = replyFields[i];
  Record& r = RecordFor(*family, KeyOf(*family, fields));
  for (const auto& [f, v] : fields)
    if (f - 1 < static_cast<int>(r.size())) r[f - 1] = v;
}

void CNetUnit::HandleCommand(int id, SSession& s, const SLine& line, const SCommand& cmd,
                             Clock::time_point now) {
  std::map<int, std::string> fields;
  // Missing arguments are refused, extra ones ignored.
  if (line.args.size() < cmd.request.size()) {
    Refuse(s, line, now);
    return;
  }
  for (std::size_t i = 0; i < cmd.request.size(); ++i) {
    const int f = cmd.request[i];
    std::string value;
    // Each argument is checked before anything is stored, so a line with one bad field changes
    // nothing.
    if (!ReadField(cmd.layout[f - 1], line.args[i], &value)) {
      Refuse(s, line, now);
      return;
    }
    fields[f] = value;
  }
  // Commands that act rather than store are tried first. "sip" passes its checks there but still
  // returns false, so that its values are stored below.
  if (HandleUnitCommand(id, s, line, cmd, fields, now)) return;
  if (HandleMeterCommand(id, s, line, cmd, fields, now)) return;

  const SCommand* family = FamilyCommand(cmd.family);
  if (!family) family = &cmd;
  const std::string zero = "0";
  const bool request = line.prefix == '?' || line.prefix == '&';
  Record& record = RecordFor(*family, KeyOf(*family, fields));
  // A name with "s" in front writes. If its family has another command, a host can read the value
  // back and the change is worth reporting; if the command is its own family, it is stored without
  // a report.
  const bool isSet = cmd.name[0] == 's' && family != &cmd;
  const bool setOnly = cmd.name[0] == 's' && family == &cmd;
  if (isSet || setOnly) {
    for (const auto& [f, v] : fields) record[f - 1] = v;
  }
  const std::vector<std::string> tokens = ReplyTokens(cmd, record);
  // A request gets a tagged ':' reply, on its own session only. Without a request, a change is
  // reported to each open session, and a read is answered with a '!' line to the one that sent it.
  if (request) {
    Send(s, BuildLine(':', cmd.name, &zero, tokens, line.tag), now);
  } else if (isSet) {
    // A change written without asking for a reply is reported to every connected host.
    SendAll(BuildLine('!', cmd.name, &zero, tokens), now);
  } else if (!setOnly) {
    Send(s, BuildLine('!', cmd.name, &zero, tokens), now);
  }
  if (isSet) FollowClock(*family, true, now);
}

// Copies the set rate into "gactrate" while "grateadptsrc" is "1". It has to run after the new
// value is stored, because it reads both settings from their records. Other families return at
// once, and an unchanged rate is not reported.
void CNetUnit::FollowClock(const SCommand& family, bool report, Clock::time_point now) {
  const std::string_view name = family.name;
  if (name != "ggenrate" && name != "grateadptsrc") return;
  if (RecordFor(*FindCommand("grateadptsrc"), {}).front() != "1") return;
  const std::string set = RecordFor(*FindCommand("ggenrate"), {}).front();
  const SCommand& act = *FindCommand("gactrate");
  Record& running = RecordFor(act, {});
  if (running.front() == set) return;
  running.front() = set;
  const std::string zero = "0";
  if (report) SendAll(BuildLine('!', act.name, &zero, ReplyTokens(act, running)), now);
}

// A Motorola S3 record as a unit's loader takes it: "S3", hex digit pairs, the byte count of the
// rest, a 32-bit address and the ones' complement checksum of count, address and data. False for
// any other line; else the data bytes.
static bool SoundFirmwareRecord(const std::string& line, std::string* data) {
  // The shortest record has 14 characters: "S3", 2 digits of count, 8 of address and 2 of
  // checksum.
  if (line.size() < 4 + 10 || line.compare(0, 2, "S3") != 0 || line.size() % 2 != 0) return false;
  std::vector<unsigned> bytes;
  for (std::size_t i = 2; i < line.size(); i += 2) {
    const std::string pair = line.substr(i, 2);
    // Both digits are checked first because stoul would also take a sign or a blank, and throws
    // when it finds no number.
    if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
        !std::isxdigit(static_cast<unsigned char>(pair[1])))
      return false;
    bytes.push_back(static_cast<unsigned>(std::stoul(pair, nullptr, 16)));
  }
  // The count leaves out its own byte. A record without data has the count 5 (four address bytes
  // and the checksum) and 6 bytes in all.
  if (bytes[0] + 1 != bytes.size()) return false;
  unsigned sum = 0;
  for (unsigned b : bytes) sum += b;
  // The checksum is the complement of the sum of the others, so together they end in 0xFF: 05 00
  // 00 00 00 adds up to 05, its checksum is FA, and 05 + FA is FF.
  if ((sum & 0xFF) != 0xFF) return false;
  // Skips the count and the four address bytes in front, and the checksum at the end.
  data->assign(bytes.begin() + 5, bytes.end() - 1);
  return true;
}

// An image names its release in its data, as the firmware file's header does: "Release:" and four
// numbers with dots between them. The records of a stage are searched as one run of bytes, so the
// text may span two of them.
void CNetUnit::NoteImageData(const std::string& data) {
  static constexpr std::string_view kTag = "Release:";
  static constexpr std::size_t kLongest = 4 * 10 + 3;  // four 32-bit numbers and their dots
  m_imageTail += data;
  std::size_t at = 0;
  while ((at = m_imageTail.find(kTag, at)) != std::string::npos) {
    const std::size_t from = at + kTag.size();
    std::size_t end = from;
    int dots = 0;
    bool digit = false;
    while (end < m_imageTail.size() && end - from <= kLongest) {
      const char c = m_imageTail[end];
      if (c >= '0' && c <= '9') {
        digit = true;
      } else if (c == '.' && digit && dots < 3) {
        ++dots;
        digit = false;
      } else {
        break;
      }
      ++end;
    }
    // The release goes on in the next record.
    if (end == m_imageTail.size() && end - from <= kLongest) break;
    if (dots == 3 && digit) m_stageRelease = m_imageTail.substr(from, end - from);
    at = end;
  }
  // Keep what a release text started in this record may need of it.
  const std::size_t keep = kTag.size() + kLongest;
  if (at != std::string::npos)
    m_imageTail.erase(0, at);
  else if (m_imageTail.size() > keep)
    m_imageTail.erase(0, m_imageTail.size() - keep);
}

// Carries out the commands that make the unit do something. True means the line is finished with;
// false sends it back to HandleCommand, to be treated as a meter command or a stored value.
bool CNetUnit::HandleUnitCommand(int, SSession& s, const SLine& line, const SCommand& cmd,
                                 const std::map<int, std::string>& fields, Clock::time_point now) {
  const std::string zero = "0";
  const bool request = line.prefix == '?' || line.prefix == '&';
  auto answer = [&](std::vector<std::string> tokens) {
    if (request) Send(s, BuildLine(':', cmd.name, &zero, tokens, line.tag), now);
  };
  const std::string name = cmd.name;
  if (name == "sip") {
    // Settings it can use are stored as any setting and used at the next start.
    const std::string why = UnusableFields(fields.at(1) != "0", fields.at(2), fields.at(3), fields.at(4));
    if (!why.empty()) {
      const std::string status = "3";
      if (request) Send(s, BuildLine(':', cmd.name, &status, {}, line.tag), now);
      Refusal(why);
      return true;
    }
    // Only the first "sip" since the last start saves the old settings. After a second one, Poll
    // can still go back to those the unit really ran with and not to the ones of the first "sip".
    if (!std::exchange(m_newAddressAtBoot, true)) m_settingsBefore = RecordFor(*FamilyCommand("gip"), {});
    return false;
  }
  if (name == "sprog") {
    const std::string step = fields.at(1);
    // Counts each record line that arrives, including those refused below.
    if (step == "1") ++m_firmwareLines;
    // The unit writes a record only inside a stage it was told to start, and only a whole one.
    if (step == "0") {
      // A new start forgets what an unfinished stage had collected, so data of two images never
      // mix.
      m_firmwareStageOpen = true;
      m_imageTail.clear();
      m_stageRelease.clear();
      m_firmwareLog.push_back("start");
    } else if (step == "1") {
      std::string data;
      const bool written = m_firmwareStageOpen && SoundFirmwareRecord(line.data, &data);
      if (written) NoteImageData(data);
      m_firmwareLog.push_back(written ? line.data : "refused " + line.data);
    } else if (step == "2") {
      // The image of a whole stage runs from the next start; its end ends a release text too.
      if (m_firmwareStageOpen) NoteImageData(std::string(1, '\0'));
      // A stage that named no release leaves the running one, or one found in an earlier stage, as
      // it is.
      if (m_firmwareStageOpen && !m_stageRelease.empty()) m_newRelease = m_stageRelease;
      m_firmwareStageOpen = false;
      m_firmwareLog.push_back("end");
    }
    answer({step});
    return true;
  }
  if (name == "srestart" || name == "sloadboot" || name == "sloadapp") {
    // The answer is queued before the restart marks the sessions as closing, after which
    // TakeOutput still hands it out. A unit told to ignore restarts answers as well but does
    // nothing more.
    answer(name == "sloadapp" ? std::vector<std::string>{fields.at(1)} : std::vector<std::string>{});
    // "srestart" comes back in the mode the unit is in now; the other two choose recovery or the
    // application.
    const bool recovery = name == "sloadboot" ? true : name == "sloadapp" ? false : m_recovery;
    if (m_faults.ignoreRestart) return true;
    if (m_config.restartAfterMs > 0) {
      m_restartDue = true;
      m_restartAt = now + std::chrono::milliseconds(m_config.restartAfterMs);
      m_restartIntoRecovery = recovery;
    } else {
      BeginReboot(now, m_config.rebootMs, recovery);
    }
    return true;
  }
  if (name == "sidentify") {
    ++m_identify;
    answer({fields.at(1)});
    return true;
  }
  if (name == "sclear") {
    // Queued first, so the host reads the reply ahead of the reports of what changed.
    answer({});
    RestoreDefaults(now);
    return true;
  }
  return false;
}

void CNetUnit::RestoreDefaults(Clock::time_point now) {
  // The old values are kept for comparison. A record that m_initial does not hold is made anew by
  // RecordFor under the same key, and only records that differ are reported.
  const std::map<std::string, Records> before = std::exchange(m_values, m_initial);
  const std::string zero = "0";
  for (const auto& [family, records] : before) {
    // Values are what get commands read; a set command without one keeps no value a host reads.
    const SCommand* get = FamilyCommand(family);
    if (!get || get->name[0] != 'g') continue;
    for (const auto& [keys, old] : records) {
      const Record& fresh = RecordFor(*get, keys);
      if (fresh != old) SendAll(BuildLine('!', get->name, &zero, ReplyTokens(*get, fresh)), now);
    }
  }
}

bool CNetUnit::HandleMeterCommand(int id, SSession& s, const SLine& line, const SCommand& cmd,
                                  const std::map<int, std::string>& fields, Clock::time_point now) {
  const std::string name = cmd.name;
  if (!IsOneOf(name, {"gppmid", "sppmcreate", "sppmchn", "sppmextchn", "sppmenable", "sppmdelete"}))
    return false;
  const std::string zero = "0";
  const bool request = line.prefix == '?' || line.prefix == '&';
  if (name == "gppmid") {
    // Stream number 0 is skipped, also when the 32-bit counter wraps around. A number is used up
    // even if the line asked for no reply.
    if (m_nextStreamId == 0) ++m_nextStreamId;
    const std::uint32_t streamId = m_nextStreamId++;
    if (request) Send(s, BuildLine(':', name, &zero, {std::to_string(streamId)}, line.tag), now);
    return true;
  }
  const std::uint32_t streamId = static_cast<std::uint32_t>(std::stoul(fields.at(1)));
  // The number and the session must both match, so one host cannot change a stream of another that
  // has the same number.
  auto stream = std::find_if(m_streams.begin(), m_streams.end(),
                             [&](const SMeterStream& m) { return m.id == streamId && m.session == id; });
  if (name == "sppmcreate") {
    SMeterStream m;
    m.id = streamId;
    m.session = id;
    // 510 slots make 255 pairs, the highest number the single count byte of a datagram can give.
    m.capacity = std::clamp(std::atoi(fields.at(2).c_str()), 1, 510);
    m.encoding = std::atoi(fields.at(4).c_str());
    m.port = std::atoi(fields.at(5).c_str());
    m.address = fields.at(6);
    m.slots.assign(static_cast<std::size_t>(m.capacity), 0);
    // Creating a stream again under its number replaces it: its slots are empty and its channels
    // have to be set anew.
    if (stream != m_streams.end())
      *stream = m;
    else
      m_streams.push_back(m);
  } else if (stream == m_streams.end()) {
    Refuse(s, line, now);
    return true;
  } else if (name == "sppmchn" || name == "sppmextchn") {
    const int slot = std::atoi(fields.at(2).c_str());
    // One command carries the channel number whole, the other in two parts: 2 and 5 give 2 * 2048
    // + 5 = 4101. Channel 0 leaves the slot empty, as MeterDatagram passes over it.
    const std::uint32_t channel = name == "sppmchn"
                                      ? static_cast<std::uint32_t>(std::stoul(fields.at(3)))
                                      : static_cast<std::uint32_t>(std::atoi(fields.at(3).c_str()) * 2048 +
                                                                   std::atoi(fields.at(4).c_str()));
    if (slot < 1 || slot > static_cast<int>(stream->slots.size())) {
      Refuse(s, line, now);
      return true;
    }
    stream->slots[static_cast<std::size_t>(slot - 1)] = channel;
  } else if (name == "sppmenable") {
    stream->enabled = fields.at(2) != "0";
  } else if (name == "sppmdelete") {
    m_streams.erase(stream);
  }
  if (request) {
    std::vector<std::string> tokens;
    for (int f : cmd.reply)
      tokens.push_back(WriteField(cmd.layout[f - 1], fields.count(f) ? fields.at(f) : "0"));
    Send(s, BuildLine(':', name, &zero, tokens, line.tag), now);
  }
  return true;
}

// Answers for a run of records with one line, or with a line for each record behind it. The
// leading arguments are whole numbers, of which one is the count and others form the key of the
// first record.
void CNetUnit::HandleList(int, SSession& s, const SLine& line, const SListCommand& list,
                          Clock::time_point now) {
  std::vector<long> req;
  std::vector<std::string> reqTokens;
  for (int i = 0; i < list.requestFields; ++i) {
    std::string v;
    if (i >= static_cast<int>(line.args.size()) ||
        !ReadField({SField::Int, 0}, line.args[static_cast<std::size_t>(i)], &v)) {
      Refuse(s, line, now);
      return;
    }
    req.push_back(std::atol(v.c_str()));
    reqTokens.push_back(v);
  }
  const long count = req[static_cast<std::size_t>(list.countField - 1)];
  const SCommand* element = FindCommand(list.element);
  // The bound keeps one short line from creating an unlimited number of records.
  if (count < 0 || count > 4096 || !element) {
    Refuse(s, line, now);
    return;
  }
  const std::string zero = "0";
  const bool request = line.prefix == '?' || line.prefix == '&';
  std::vector<std::string> values;
  std::vector<std::string> singles;
  Records& records = m_values[element->family];
  const std::vector<SFreshField>& fresh = FreshFields(element->family);
  for (long i = 0; i < count; ++i) {
    Keys keys;
    for (std::size_t j = 0; j < list.keyFrom.size(); ++j) {
      long v = req[static_cast<std::size_t>(list.keyFrom[j] - 1)];
      // One part of the key counts up while the others stay: a start of 5 and a count of 3 read
      // the records 5, 6 and 7.
      if (static_cast<int>(j) == list.runs - 1) v += i;
      keys.push_back(std::to_string(v));
    }
    if (list.rollsOverPresets) {
      // The second key part runs from 1 to 4 and carries into the first. From first key 1 and
      // second key 3, four entries are 1/3, 1/4, 2/1 and 2/2.
      const long n = req[1] + i - 1;
      keys[0] = std::to_string(req[0] + n / 4);
      keys[1] = std::to_string(n % 4 + 1);
    }
    const Record& r = RecordIn(records, *element, fresh, std::move(keys));
    if (list.values == SListCommand::None) {
      singles.push_back(BuildLine(':', element->name, &zero, ReplyTokens(*element, r)));
    } else {
      const int f = list.valueField;
      values.push_back(
          WriteField(element->layout[static_cast<std::size_t>(f - 1)], r[static_cast<std::size_t>(f - 1)]));
    }
  }
  if (!request) return;
  std::vector<std::string> tokens = reqTokens;
  tokens.insert(tokens.end(), values.begin(), values.end());
  Send(s, BuildLine(':', list.name, &zero, tokens, line.tag), now);
  // The single lines follow the list reply and carry no tag, since only that reply answers the
  // request.
  for (std::string& l : singles) Send(s, std::move(l), now);
}

// ---- meters ----

std::vector<std::uint8_t> CNetUnit::MeterDatagram(const SMeterStream& m, Clock::time_point now) const {
  auto levelOf = [&](std::uint32_t channel) {
    const auto it = m_levels.find(channel);
    // A level set by SetMeterLevel goes before the made-up ones, moving or not.
    if (it != m_levels.end()) return it->second;
    // Still levels spread from -20 to -59 dB by channel, with the peak 2 dB higher: channel 45
    // gives -25 and -23.
    double l = -20.0 - static_cast<double>(channel % 40);
    if (m_config.movingLevels) {
      // A sine of 4 to 8 s between -42 and -6 dB, its phase and period set by the channel, so
      // that neighbouring meters move apart.
      constexpr double kTwoPi = 6.283185307179586;
      const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
      const double period = 4.0 + static_cast<double>(channel % 5);
      const double phase = 0.9 * static_cast<double>(channel % 7);
      l = -24.0 + 18.0 * std::sin(kTwoPi * std::fmod(seconds / period, 1.0) + phase);
    }
    return std::make_pair(l, l + 2.0);
  };
  std::vector<std::uint8_t> index;
  std::vector<std::uint32_t> words;
  const bool a = m.encoding == 2;
  if (a) {
    // Slot and count each have to fit in one byte, hence both limits.
    for (std::size_t slot = 0; slot < m.slots.size() && slot < 256 && index.size() < 255; ++slot) {
      if (!m.slots[slot]) continue;
      const auto [level, peak] = levelOf(m.slots[slot]);
      // Steps of 1/256 dB in 16 bits: -20 dB becomes -5120, or 0xEC00, and a peak of -18 dB
      // 0xEE00, which makes the word 0xEE00EC00. The clamp to 127 keeps the product within 16
      // bits.
      const auto lo = static_cast<std::uint16_t>(
          static_cast<std::int16_t>(std::lround(std::clamp(level, -127.0, 127.0) * 256)));
      const auto hi = static_cast<std::uint16_t>(
          static_cast<std::int16_t>(std::lround(std::clamp(peak, -127.0, 127.0) * 256)));
      index.push_back(static_cast<std::uint8_t>(slot));
      words.push_back(static_cast<std::uint32_t>(lo) | (static_cast<std::uint32_t>(hi) << 16));
    }
  } else {
    for (std::size_t pair = 0; pair * 2 < m.slots.size() && pair < 256 && index.size() < 255; ++pair) {
      const std::uint32_t c0 = m.slots[pair * 2];
      // With an odd number of slots the last one has no partner, which then counts as empty.
      const std::uint32_t c1 = pair * 2 + 1 < m.slots.size() ? m.slots[pair * 2 + 1] : 0;
      if (!c0 && !c1) continue;
      auto twelve = [&](std::uint32_t c) {
        // Steps of 1/16 dB in 12 bits, without a peak: -20 dB becomes -320, or 0xEC0. An empty
        // slot beside a used one is sent as -128 dB, the lowest value, 0x800.
        const double l = c ? levelOf(c).first : -128.0;
        return static_cast<std::uint32_t>(std::clamp<long>(std::lround(l * 16), -2048, 2047)) & 0xFFF;
      };
      index.push_back(static_cast<std::uint8_t>(pair));
      words.push_back(twelve(c0) | (twelve(c1) << 12));
    }
  }
  const std::size_t n = index.size();
  // Rounds the 5 header bytes and n index bytes up to a multiple of 4: 3 entries take 8 bytes, so
  // the levels start at 8; 4 entries take 9, so they start at 12.
  const std::size_t levelStart = ((4 + n) / 4 + 1) * 4;
  std::vector<std::uint8_t> d(levelStart + 4 * n, 0);
  // The stream number goes out with its highest byte first, while the level words below have their
  // lowest byte first.
  d[0] = static_cast<std::uint8_t>(m.id >> 24);
  d[1] = static_cast<std::uint8_t>(m.id >> 16);
  d[2] = static_cast<std::uint8_t>(m.id >> 8);
  d[3] = static_cast<std::uint8_t>(m.id);
  d[4] = static_cast<std::uint8_t>(n);
  std::copy(index.begin(), index.end(), d.begin() + 5);
  for (std::size_t k = 0; k < n; ++k)
    for (int b = 0; b < 4; ++b)
      d[levelStart + 4 * k + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(words[k] >> (8 * b));
  return d;
}

std::vector<SMeterStream> CNetUnit::MeterStreams() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_streams;
}

void CNetUnit::SetMeterLevel(std::uint32_t channel, double level, double peak) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_levels[channel] = {level, peak};
}

int CNetUnit::MeterDatagramsSent() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_meterDatagrams;
}

// ---- what tests see and do ----

std::vector<std::string> CNetUnit::ReceivedLines() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_received;
}
std::vector<std::string> CNetUnit::UnknownRequests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_unknown;
}
std::vector<std::string> CNetUnit::AddressLines() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_addressLines;
}
int CNetUnit::Sessions() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Sessions marked for closing still count until CloseSession removes them.
  return static_cast<int>(m_sessions.size());
}
int CNetUnit::SessionsTaken() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nextSession - 1;
}
int CNetUnit::IdentifyCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_identify;
}
int CNetUnit::FirmwareLines() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_firmwareLines;
}
std::vector<std::string> CNetUnit::FirmwareLog() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_firmwareLog;
}
std::string CNetUnit::Address() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_config.address;
}
std::string CNetUnit::Mask() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_config.mask;
}

int CNetUnit::RestartCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_restarts;
}
int CNetUnit::AliveRequestsAnswered() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_aliveAnswered;
}

// Asks each open session for a sign of life and returns the tag to pass to AliveAnswered. The tag
// stays in the asked set until an answer comes, so a session opened meanwhile is asked too.
// m_sendNow is called with m_mutex held, so it must not call a locking method of this unit.
unsigned CNetUnit::AskAlive() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Tags run 1..65535.
  m_lastAliveTag = m_lastAliveTag % 65535 + 1;
  // Tags come round again after 65535, so an old answer under this number must not count for the
  // new request.
  m_aliveTagsAnswered.erase(m_lastAliveTag);
  m_aliveTagsAsked.insert(m_lastAliveTag);
  const Clock::time_point now = Clock::now();
  for (auto& [id, s] : m_sessions)
    if (!s.close) {
      Send(s, BuildLine('?', "aliverequest", nullptr, {}, m_lastAliveTag), now);
      s.lastAsked = now;
    }
  if (m_sendNow) m_sendNow();
  return m_lastAliveTag;
}

bool CNetUnit::AliveAnswered(unsigned tag) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_aliveTagsAnswered.count(tag) != 0;
}

// Only looks: unlike RecordFor it makes no record, so a value nobody has set or asked for yet
// comes back empty, and callers have to allow for that. The keys must be written exactly as
// stored.
std::vector<std::string> CNetUnit::Value(const std::string& family,
                                         const std::vector<std::string>& keys) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto f = m_values.find(family);
  if (f == m_values.end()) return {};
  const auto r = f->second.find(keys);
  return r == f->second.end() ? std::vector<std::string>{} : r->second;
}

// Sets a value silently, with no report to hosts; Change is the way to set one that hosts are told
// about.
void CNetUnit::SetValue(const std::string& family, const std::vector<std::string>& fields) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const SCommand* cmd = FindCommand(family);
  if (!cmd) return;
  Store(*cmd, fields);
  if (const SCommand* fam = FamilyCommand(cmd->family)) FollowClock(*fam, false, Clock::now());
}

// Plays a change made at the unit itself: stores the values, reports the whole record to each open
// session, and has the output sent at once if a function for that is set.
void CNetUnit::Change(const std::string& family, const std::vector<std::string>& fields) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const SCommand* cmd = FindCommand(family);
  if (!cmd) return;
  Store(*cmd, fields);
  const SCommand* fam = FamilyCommand(cmd->family);
  std::map<int, std::string> byField;
  // Maps the values to their field numbers as Store does, so that the key leads to the record
  // Store has just written.
  for (std::size_t i = 0; i < cmd->reply.size() && i < fields.size(); ++i) byField[cmd->reply[i]] = fields[i];
  const Record& r = RecordFor(*fam, KeyOf(*fam, byField));
  const std::string zero = "0";
  SendAll(BuildLine('!', fam->name, &zero, ReplyTokens(*fam, r)), Clock::now());
  FollowClock(*fam, true, Clock::now());
  if (m_sendNow) m_sendNow();
}

void CNetUnit::SetSendNow(std::function<void()> sendNow) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sendNow = std::move(sendNow);
}

void CNetUnit::PressKey(int key, bool down) {
  // Keys count from 0 here and from 1 in the records, as do the LEDs and meters below.
  Change("gkeystate", {std::to_string(key + 1), down ? "1" : "0"});
}

void CNetUnit::TurnEncoder(int steps) {
  // Value and Change each take the lock themselves, so it must not be held here.
  const std::vector<std::string> r = Value("grotcount", {});
  const long now = r.empty() ? 0 : std::atol(r[0].c_str());
  // The counter has 16 bits and wraps both ways: one step back from 0 gives 65535.
  Change("grotcount", {std::to_string((now + steps) & 0xFFFF)});
}

void CNetUnit::SetRemoteMode(bool remote) {
  Change("gremote", {remote ? "1" : "0"});
}

bool CNetUnit::Master() const {
  const std::vector<std::string> r = Value("gmaster", {});
  return !r.empty() && std::atoi(r[0].c_str()) != 0;
}

namespace {

// Joins the three colour fields behind the key into one number: 255, 128 and 0 give 0xFF8000. A
// record that is missing or too short gives -1, which no colour can be.
int RgbOf(const std::vector<std::string>& record) {
  if (record.size() < 4) return -1;
  int rgb = 0;
  for (std::size_t i = 1; i < 4; ++i) rgb = rgb << 8 | (std::atoi(record[i].c_str()) & 0xFF);
  return rgb;
}

}  // namespace

int CNetUnit::LedColour(int led) const {
  return RgbOf(Value("gledcol", {std::to_string(led + 1)}));
}

int CNetUnit::KeyLedColour(int key) const {
  return RgbOf(Value("gswledcol", {std::to_string(key + 1)}));
}

int CNetUnit::FrontMeterChannel(int meter) const {
  const std::vector<std::string> r = Value("gfpppmch", {std::to_string(meter + 1)});
  if (r.size() < 3) return -1;
  // The same numbering as the two-part channel of "sppmextchn", so the result can be compared with
  // a stream's slots.
  return 2048 * std::atoi(r[1].c_str()) + std::atoi(r[2].c_str());
}

// ---- faults ----

void CNetUnit::SetFaults(const SFaults& faults) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults = faults;
  // Lines are counted towards a drop from the moment the fault is set.
  for (auto& [id, s] : m_sessions) s.lines = 0;
}

SFaults CNetUnit::Faults() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_faults;
}

void CNetUnit::InjectBytes(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Due at once, but still behind whatever the session already has in its queue.
  for (auto& [id, s] : m_sessions) s.out.push_back({Clock::now(), bytes});
}

void CNetUnit::InjectOverlongLine(std::size_t length) {
  // The line has length + 2 bytes with its prefix and carriage return, so `length` alone decides
  // whether a reader finds it too long.
  InjectBytes(":" + std::string(length, 'x') + "\r");
}

void CNetUnit::Reboot(int ms, bool recovery) {
  std::lock_guard<std::mutex> lock(m_mutex);
  BeginReboot(Clock::now(), ms, recovery);
}

// Ends a reboot that would last until told otherwise, or cuts a timed one short. The unit is back
// only after the next Poll, which also applies a new release and new address settings.
void CNetUnit::EndReboot() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_holdAway = false;
  m_backAt = Clock::now();
}

// Takes the unit off the network; Poll brings it back. Values are kept, while the sessions are
// marked to close and the meter streams are dropped.
void CNetUnit::BeginReboot(Clock::time_point now, int ms, bool recovery) {
  // A delayed restart still waiting is covered by this one and must not follow it.
  m_restartDue = false;
  ++m_restarts;
  // A stage the restart cut short wrote no image that runs.
  m_firmwareStageOpen = false;
  m_stageRelease.clear();
  m_firmwareLog.push_back("restart");
  m_away = true;
  m_holdAway = ms <= 0;
  m_backAt = now + std::chrono::milliseconds(ms);
  m_backInRecovery = recovery;
  for (auto& [id, s] : m_sessions) s.close = true;
  m_streams.clear();
}

}  // namespace unitsim
