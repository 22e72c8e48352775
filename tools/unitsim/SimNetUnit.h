#pragma once

// A simulated network unit: what it holds (identity, boards, firmware, every value it has been
// told or reports), how it answers the command lines of its connections, the meter streams a
// host sets up on it, the unit commands, and the faults it can be told to show. It knows nothing
// of sockets: the studio (UnitSim.h) carries its lines and datagrams, over TCP and UDP or in
// process. All operations are thread-safe.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/unitsim/SimCommands.h"
#include "tools/unitsim/SimLine.h"
#include "unit/ip/CardKinds.h"

namespace unitsim {

using Clock = std::chrono::steady_clock;

// One board position of a unit.
struct SBoard {
  int position = 2;    // board position on the wire: 2 is the main board
  std::string type;    // Type text: the part number first (at most 16 characters)
  std::string serial;  // at most 13 characters
  int status = 1;      // hardware status: 1 = fitted and working
  // Firmware items with their versions, as the unit lists them (at most five).
  std::vector<std::pair<std::string, std::string>> firmware;
};

struct SNetUnitConfig {
  std::string type = "Ralda";  // unit-type name
  std::string serial;          // at most 16 characters
  std::string name;            // at most 16 characters
  int unitId = 1;              // 0 .. 99
  bool recovery = false;       // runs its recovery firmware
  std::string address;         // IPv4 address it answers on; empty: reached only in process
  std::string mask = "255.255.255.0";
  std::string gateway = "0.0.0.0";
  std::string mac = "020000000001";    // at most 12 characters on the wire
  int aux = 0;                         // fifth value of the discovery answer
  std::string cpuVersion = "1.6.2.0";  // version of the main board's CPU firmware
  // Boards; when empty, the boards a unit of its type usually carries (DefaultBoards).
  std::vector<SBoard> boards;
  // How long a restart keeps the unit away: a few seconds, as a unit takes to start its firmware.
  int rebootMs = 3000;
  // How long it runs on after it has answered a restart command before it goes away (0: at once),
  // as a unit that finishes its work first.
  int restartAfterMs = 0;
  int meterIntervalMs = 100;
  // Meter levels rise and fall slowly, each channel on a wave of its own (a function of the time
  // and the channel only), as in a studio with signals; off: each channel holds one level, which
  // tests that compare levels or pictures rely on. A level set with SetMeterLevel holds either way.
  bool movingLevels = false;
};

// The board family of a unit type: its main board is one of that family's.
tBoardFamily BoardFamilyOf(const std::string& type);
// The Type text of a board of that kind on a unit of the family: the kind's part number of the
// family, else the kind's first part number.
std::string BoardTypeText(tCardKind kind, tBoardFamily family);

// Boards of a unit of a type as delivered: the main board, and on the routers a card of each
// common kind.
std::vector<SBoard> DefaultBoards(const std::string& type, const std::string& serial,
                                  const std::string& cpuVersion);

// Faults a unit can be told to show.
struct SFaults {
  int dropAfterLines = 0;          // close a connection after it received this many lines (0: never)
  bool stall = false;              // read everything, answer nothing, send nothing
  bool garbage = false;            // put stray bytes before every line it sends
  int answerDelayMs = 0;           // send every answer this late
  bool refuseConnections = false;  // take no new connection
  bool ignoreEcho = false;         // leave echo requests unanswered
  // Its application firmware does not start: a restart into it brings up the recovery firmware.
  bool applicationWontStart = false;
  // It answers a restart command (srestart, sloadboot, sloadapp) as usual but keeps running.
  bool ignoreRestart = false;
};

// One meter stream as a host set it up.
struct SMeterStream {
  std::uint32_t id = 0;
  int session = 0;
  std::string address;
  int port = 0;
  int capacity = 0;
  int encoding = 0;  // 2: level and peak in 1/256 dB; 0: two 12-bit levels in 1/16 dB
  bool enabled = false;
  std::vector<std::uint32_t> slots;  // channel of each slot as the host named it; 0 = free
};

class CNetUnit {
 public:
  explicit CNetUnit(SNetUnitConfig config);

  // ---- Identity ----
  const SNetUnitConfig& Config() const { return m_config; }
  std::string Serial() const { return m_config.serial; }
  // The address it answers on; a restart after new main settings ("sip") moves it to the address
  // set there, unless the settings ask for an automatic address; an address-setting line for it
  // moves it at once. It moves only where the address check (SetAddressCheck) lets it.
  std::string Address() const;
  std::string Mask() const;
  bool InRecovery() const;
  // The port its command connection is taken on: 10003, 23 in recovery, 0 while it is away
  // (restarting) or refusing connections.
  int ListenPort() const;
  // Whether it answers discovery and echo now.
  bool Reachable() const;
  bool AnswersEcho() const;

  // ---- The wire (called by the studio's thread) ----
  // The answer to a discovery request.
  std::string DiscoveryAnswer() const;
  // An address-setting line for any unit ("%eip,'serial',dhcp,'address','mask','gateway',flag"):
  // one that names its serial it keeps (AddressLines) and takes at once, as its main settings: a
  // fixed address, mask and gateway, or an address obtained automatically (with no address server
  // on the network it keeps the one it has). Its connections end when its address changes. Settings
  // it cannot use (a field with a character that is no part of an address, an address that is no
  // host's, a mask whose ones do not run together, an address that is its subnet's first or last, a
  // gateway outside its subnet, an address the address check refuses) it leaves, keeping its own;
  // then the answer says so, as the refusal it gives (TakeRefusals). Empty for a line it took or
  // that is not its.
  std::string OnAddressLine(const std::string& line);
  // New main settings ("sip") are refused in the same way when they are given, with the error
  // status; those it took are used at its next start, when an address the address check refuses
  // leaves it at its own settings, again with a refusal.

  // What the studio answers when the unit is about to move to another fixed address (with the
  // mask's prefix length): empty when it can serve the unit there from now on, else why not. The
  // unit calls it holding its own lock, on the thread that hands it the line or the turn. Without
  // one the unit moves wherever it is sent.
  using AddressCheck = std::function<std::string(const std::string& address, int prefix)>;
  void SetAddressCheck(AddressCheck check);
  // Why it kept its settings, one line for each request it refused since the last call
  // ("SERIAL keeps ADDRESS: why").
  std::vector<std::string> TakeRefusals();

  int OpenSession(Clock::time_point now);
  void OnStream(int session, const char* data, std::size_t length, Clock::time_point now);
  void CloseSession(int session);
  // Timers: alive requests, meter datagrams, the end of a restart.
  void Poll(Clock::time_point now);
  // What is due for a session now; `close` is set when the unit has ended it.
  std::string TakeOutput(int session, Clock::time_point now, bool* close);
  struct SDatagram {
    int session;
    std::string address;
    int port;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<SDatagram> TakeDatagrams();

  // ---- What tests see and do ----
  // Every line received, in order, and the requests it did not understand.
  std::vector<std::string> ReceivedLines() const;
  std::vector<std::string> UnknownRequests() const;
  std::vector<std::string> AddressLines() const;
  // The sessions open now, and those taken since the start, ended ones included.
  int Sessions() const;
  int SessionsTaken() const;
  int IdentifyCount() const;
  // Every firmware record line received (taken or not).
  int FirmwareLines() const;
  // The firmware programming as the unit saw it, in order: "start" and "end" of each stage, each
  // record it wrote (the line), "refused <line>" for a record outside a stage or not a sound S3
  // record, and "restart" for each restart. An image names its release in its data ("Release:"
  // and a.b.c.d, as a firmware file's header); after a whole stage of it the unit runs that
  // release from its next start and reports it as its CPU firmware ("cpufw").
  std::vector<std::string> FirmwareLog() const;
  int RestartCount() const;
  int AliveRequestsAnswered() const;
  // Asks every connected host at once whether it is alive, as the unit does after a silence, the
  // request tagged; returns the tag. Until its answer comes, the request is asked again on every
  // connection taken later: a host whose link dropped and came back answers it there. A host
  // answers its lines in the order they come, after what it sent before: once AliveAnswered(tag)
  // holds, the unit has read every line that host sent before the request reached it, on the
  // connection it answered on and on those that ended before (what a host sends on a connection
  // after the unit ended it of its own accord is lost).
  unsigned AskAlive();
  bool AliveAnswered(unsigned tag) const;

  // A value the unit holds: the fields of a family's record, in layout order (texts without
  // quotes); empty when it holds none for these keys. Keys are the get request's fields.
  std::vector<std::string> Value(const std::string& family, const std::vector<std::string>& keys) const;
  // Sets a value without telling anyone (the unit's state before a host connects). `fields` are
  // those of the family's get reply, in line order, in stored form (texts without quotes). What
  // the value changes on the unit follows it, as after any change (the rate it runs at).
  void SetValue(const std::string& family, const std::vector<std::string>& fields);
  // The unit changes a value by itself (a control turned on the unit) and reports it to every
  // connected host at once, with what that changes on the unit; `fields` as for SetValue.
  void Change(const std::string& family, const std::vector<std::string>& fields);
  // What the studio runs when the unit has something to send at once (a change of its own), so
  // that it goes out now rather than at the studio's next turn.
  void SetSendNow(std::function<void()> sendNow);
  // A key of the front panel or remote pressed (true) or let go (false); keys count from 0.
  void PressKey(int key, bool down);
  // The encoder turned by `steps` (negative: the other way).
  void TurnEncoder(int steps);
  // The front panel's switch between local and remote control ("gremote"), reported to the hosts.
  void SetRemoteMode(bool remote);
  // Whether a host has taken control of the keys and LEDs ("gmaster").
  bool Master() const;
  // What the panel shows, as R x 65536 + G x 256 + B, or -1 while no host has set it: an RGB LED
  // (the ring, row and bank LEDs; "gledcol") and a key's LED ("gswledcol"). LEDs and keys count
  // from 0.
  int LedColour(int led) const;
  int KeyLedColour(int key) const;
  // The channel a front meter shows as the host set it ("gfpppmch", counted from 0 like the LEDs;
  // channels of bank 1 count from 2048); -1 while unset.
  int FrontMeterChannel(int meter) const;

  std::vector<SMeterStream> MeterStreams() const;
  // Level and peak in dB of a channel as the host named it in its slot commands.
  void SetMeterLevel(std::uint32_t channel, double level, double peak);
  int MeterDatagramsSent() const;

  // ---- Faults ----
  void SetFaults(const SFaults& faults);
  SFaults Faults() const;
  // Sends these bytes to every connection before anything else.
  void InjectBytes(const std::string& bytes);
  // Sends one line of `length` characters without a command to every connection.
  void InjectOverlongLine(std::size_t length);
  // Restarts: away for `ms` (0: until EndReboot), then back in its application or recovery
  // firmware.
  void Reboot(int ms, bool recovery);
  // Ends a restart now: the unit is back from the next turn of the simulator.
  void EndReboot();

 private:
  struct SOut {
    Clock::time_point due;
    std::string bytes;
  };
  struct SSession {
    std::deque<SOut> out;
    CLineReader reader;
    int lines = 0;
    bool close = false;
    Clock::time_point lastHeard;
    Clock::time_point lastAsked;
  };
  using Keys = std::vector<std::string>;
  using Record = std::vector<std::string>;
  // Orders keys as std::less does (field by field; of two where one's fields begin the other's,
  // the shorter first), in fewer steps: a list read looks up tens of thousands of them.
  struct SKeysLess {
    bool operator()(const Keys& a, const Keys& b) const {
      const std::size_t n = a.size() < b.size() ? a.size() : b.size();
      for (std::size_t i = 0; i < n; ++i)
        if (const int c = a[i].compare(b[i]); c != 0) return c < 0;
      return a.size() < b.size();
    }
  };
  using Records = std::map<Keys, Record, SKeysLess>;

  void Seed();
  void HandleLine(int id, SSession& s, const SLine& line, Clock::time_point now);
  void HandleCommand(int id, SSession& s, const SLine& line, const SCommand& cmd, Clock::time_point now);
  void HandleList(int id, SSession& s, const SLine& line, const SListCommand& list, Clock::time_point now);
  bool HandleUnitCommand(int id, SSession& s, const SLine& line, const SCommand& cmd,
                         const std::map<int, std::string>& fields, Clock::time_point now);
  bool HandleMeterCommand(int id, SSession& s, const SLine& line, const SCommand& cmd,
                          const std::map<int, std::string>& fields, Clock::time_point now);
  void Store(const SCommand& cmd, const std::vector<std::string>& replyFields);
  // The clock after a change of the rate set ("ggenrate") or of the source the rate is adapted to
  // ("grateadptsrc"): on its internal clock (source 1, "Internal") the unit runs at the rate set;
  // adapted to a source it runs at that source's rate, which, with nothing feeding its inputs, is
  // the rate it ran at. The rate it runs at is "gactrate"; a change of it is reported to every
  // connected host when `report` is set, as any change the unit makes itself.
  void FollowClock(const SCommand& family, bool report, Clock::time_point now);
  void Refuse(SSession& s, const SLine& line, Clock::time_point now);
  // Why the unit cannot move to a fixed address with a (sound) mask: what the address check says;
  // empty when it can or stays where it is.
  std::string CheckMove(const std::string& address, const std::string& mask);
  // Keeps a refusal for TakeRefusals and returns it.
  std::string Refusal(const std::string& why);
  void Send(SSession& s, std::string line, Clock::time_point now);
  void SendAll(const std::string& line, Clock::time_point now);
  Keys KeyOf(const SCommand& family, const std::map<int, std::string>& fields) const;
  // The record of a family for these keys; a new one, as the unit left the factory, when it holds
  // none yet. RecordIn takes the family's records (m_values) and fresh fields (FreshFields) as
  // found once for many keys.
  Record& RecordFor(const SCommand& family, Keys keys);
  Record& RecordIn(Records& records, const SCommand& family, const std::vector<SFreshField>& fresh,
                   Keys keys) const;
  // What a new record of a family holds on this unit as it left the factory where that depends on
  // the unit: the emulation modes of the DigiLink ports (the main board's and a card's) by the
  // unit's type and release, the input modes of an analog base board, and the network settings of
  // each Dante interface.
  void FactoryRecord(std::string_view family, Record* record) const;
  std::vector<std::string> ReplyTokens(const SCommand& cmd, const Record& record) const;
  std::vector<std::uint8_t> MeterDatagram(const SMeterStream& stream, Clock::time_point now) const;
  // Every value goes back to what the unit held as it left the factory (its identity, boards and
  // firmware stay); each value this changed is reported to every connected host, as the unit
  // reports any change of its own.
  void RestoreDefaults(Clock::time_point now);
  void BeginReboot(Clock::time_point now, int ms, bool recovery);
  void NoteImageData(const std::string& data);
  // The main board runs the application firmware of this release from now on.
  void RunFirmware(const std::string& release);
  static std::vector<std::string> VersionRecord(const SBoard& board);
  int AliveSeconds() const;

  mutable std::mutex m_mutex;
  std::function<void()> m_sendNow;
  SNetUnitConfig m_config;
  SFaults m_faults;
  bool m_recovery;
  bool m_away = false;
  bool m_holdAway = false;  // away until EndReboot
  Clock::time_point m_backAt;
  bool m_backInRecovery = false;
  // A restart command answered, the restart to begin at restartAt (restartAfterMs).
  bool m_restartDue = false;
  Clock::time_point m_restartAt;
  bool m_restartIntoRecovery = false;
  bool m_newAddressAtBoot = false;  // "sip" was taken since the last start
  Record m_settingsBefore;          // its main settings ("gip") before the first "sip" since then
  AddressCheck m_addressCheck;
  std::vector<std::string> m_refusals;
  std::map<int, SSession> m_sessions;
  int m_nextSession = 1;
  std::map<std::string, Records> m_values;
  std::map<std::string, Records> m_initial;
  std::vector<std::string> m_received;
  std::vector<std::string> m_unknown;
  std::vector<std::string> m_addressLines;
  int m_identify = 0;
  int m_firmwareLines = 0;
  bool m_firmwareStageOpen = false;
  std::vector<std::string> m_firmwareLog;
  std::string m_imageTail;     // the last bytes the records of this stage wrote
  std::string m_stageRelease;  // the release this stage's image names
  std::string m_newRelease;    // of the last whole stage's image: the firmware of the next start
  int m_restarts = 0;
  int m_aliveAnswered = 0;
  unsigned m_lastAliveTag = 0;
  std::set<unsigned> m_aliveTagsAnswered;
  std::set<unsigned> m_aliveTagsAsked;  // asked and not answered yet
  std::vector<SMeterStream> m_streams;
  std::uint32_t m_nextStreamId = 1;
  std::map<std::uint32_t, std::pair<double, double>> m_levels;
  Clock::time_point m_nextMeters;
  std::vector<SDatagram> m_datagrams;
  int m_meterDatagrams = 0;
};

}  // namespace unitsim
