// A simulated network unit without sockets: what it answers to the lines of a session, what it
// keeps, its meter streams, unit commands and faults.

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "devices/FlashTestFiles.h"
#include "tools/unitsim/SimNetUnit.h"
#include "unit/ip/CardKinds.h"

using namespace unitsim;

namespace {

class SimUnit : public ::testing::Test {
 protected:
  SimUnit() : unit(Config()) { session = unit.OpenSession(now); }

  static SNetUnitConfig Config() {
    SNetUnitConfig c;
    c.type = "Varro";
    c.serial = "VR0001";
    c.name = "Room A";
    c.unitId = 7;
    c.address = "198.51.100.10";
    return c;
  }
  // Sends lines and returns everything the unit answered at once.
  std::string Ask(const std::string& lines) {
    unit.OnStream(session, lines.data(), lines.size(), now);
    bool close = false;
    return unit.TakeOutput(session, now, &close);
  }

  Clock::time_point now = Clock::now();
  CNetUnit unit;
  int session = 0;
};

}  // namespace

TEST_F(SimUnit, AnswersIdentityAndBoards) {
  EXPECT_EQ(Ask("?gdevid\r"), ":gdevid,0,7,'Room A'\r");
  const std::string hw = Ask("?ghwconf,2\r");
  EXPECT_EQ(hw.rfind(":ghwconf,0,2,1,'9001", 0), 0u) << hw;
  EXPECT_EQ(Ask("?ghwconf,20\r"), ":ghwconf,0,20,0,'',''\r") << "an empty position";
  EXPECT_EQ(Ask("?gswver,2\r"), ":gswver,0,2,'cpufw','1.6.2.0','recovery','1.2.0.0','fpga','2.1.0.0'\r");
  EXPECT_EQ(Ask("?gip\r"), ":gip,0,0,'198.51.100.10','255.255.255.0','0.0.0.0','020000000001'\r");
  EXPECT_EQ(unit.DiscoveryAnswer(), "!edev,0,1,7,'Room A','Varro',0,'VR0001'\r");
}

// Each unit reports a main board of its own model's family (the desk's main board is its own).
TEST(SimUnitBoards, TheMainBoardIsOneOfTheModelsOwn) {
  const std::pair<const char*, tBoardFamily> models[] = {
      {"Varro", tBoardFamily::FirstGen},  {"Brana", tBoardFamily::FirstGen},
      {"Vesko", tBoardFamily::SecondGen}, {"Halde", tBoardFamily::SecondGen},
      {"Selva", tBoardFamily::Desk},
  };
  for (const auto& [type, family] : models) {
    SNetUnitConfig c;
    c.type = type;
    c.serial = "S1";
    CNetUnit unit(c);
    const int session = unit.OpenSession(Clock::now());
    const std::string ask = "?ghwconf,2\r";
    unit.OnStream(session, ask.data(), ask.size(), Clock::now());
    bool close = false;
    const std::string hw = unit.TakeOutput(session, Clock::now(), &close);
    const std::size_t quote = hw.find('\'');
    ASSERT_NE(quote, std::string::npos) << hw;
    const std::wstring part(hw.begin() + static_cast<std::ptrdiff_t>(quote) + 1,
                            hw.begin() + static_cast<std::ptrdiff_t>(quote) + 8);
    const SCardPartNumber* board = nullptr;
    for (std::size_t p = 0; p < CardPartNumberCount; ++p)
      if (part == CardPartNumbers[p].partNumber) board = &CardPartNumbers[p];
    ASSERT_NE(board, nullptr) << type << ": " << hw;
    EXPECT_EQ(board->kind, tCardKind::MainBoard) << type;
    EXPECT_EQ(static_cast<int>(board->family), static_cast<int>(family)) << type << ": " << hw;
  }
}

TEST_F(SimUnit, KeepsWritesAndAnswersThemAsAUnitDoes) {
  EXPECT_EQ(Ask("&sadmute,1,2,1\r"), ":sadmute,0,1,2,1\r");
  EXPECT_EQ(Ask("?gadmute,1,2\r"), ":gadmute,0,1,2,1\r");
  // A write without a reply is reported back as the unit's own notice.
  EXPECT_EQ(Ask("%sgain,1,12,-6.50,0,1\r"), "!sgain,0,1,12,-6.50,0,1\r");
  EXPECT_EQ(Ask("?ggain,1,12\r"), ":ggain,0,1,12,-6.50,0,1\r");
  EXPECT_EQ(unit.Value("ggain", {"1", "12"}), (std::vector<std::string>{"1", "12", "-6.50", "0", "1"}));
  EXPECT_EQ(Ask("&sdevid,3,'Booth'\r"), ":sdevid,0,3,'Booth'\r");
  EXPECT_EQ(Ask("?gdevid,*9\r"), ":gdevid,0,3,'Booth',*9\r") << "a tag comes back";
  EXPECT_TRUE(unit.UnknownRequests().empty());
}

TEST_F(SimUnit, AnswersListsWithValuesOrWithSingleReplies) {
  unit.SetValue("gcross", {"2", "17"});
  unit.SetValue("glabel", {"0", "1", "Kick"});
  EXPECT_EQ(Ask("?lcross,1,3\r"), ":lcross,0,1,3,0,17,0\r");
  EXPECT_EQ(Ask("?llabel,0,1,2\r"), ":llabel,0,0,1,2,'Kick',''\r");
  EXPECT_EQ(Ask("?lgain,0,4,2\r"), ":lgain,0,0,4,2\r:ggain,0,0,4,0.00,0,0\r:ggain,0,0,5,0.00,0,0\r");
  // Preset input names run on into the next preset after four inputs.
  unit.SetValue("grtpreinname", {"2", "1", "Mic"});
  EXPECT_EQ(Ask("?lrtpreinname,1,4,2\r"), ":lrtpreinname,0,1,4,2,'','Mic'\r");
}

TEST_F(SimUnit, AnswersItsDefaultsForWhatWasNeverSet) {
  // A trigger's mode travels as its list value + 1: "Disabled" reads 1; priorities and trigger
  // channels count from 1.
  const struct {
    const char* ask;
    const char* answer;
  } cases[] = {
      {"?grtprintrg,3,2,4\r", ":grtprintrg,0,3,2,4,1,0,1\r"},
      {"?lrtprintrg,1,1,1,2\r",
       ":lrtprintrg,0,1,1,1,2\r:grtprintrg,0,1,1,1,1,0,1\r:grtprintrg,0,1,1,2,1,0,1\r"},
      {"?grtpretrgprio,3,2\r", ":grtpretrgprio,0,3,2,1\r"},
      {"?lrtpretrgprio,1,1,2\r", ":lrtpretrgprio,0,1,1,2,1,1\r"},
      {"?grtprintrgst,3,2,4\r", ":grtprintrgst,0,3,2,4,0\r"},
      {"?gadmute,1,1\r", ":gadmute,0,1,1,0\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ask(c.ask), c.answer) << c.ask;
}

// A Brana's main-board DigiLink ports start emulating the larger interface from release 2.3.0.3
// on, HDIO before; releases compare field by field, as numbers.
TEST(SimUnitDigiLinkStart, ABranasMainBoardPortsFollowItsRelease) {
  const struct {
    const char* release;
    const char* answer;
  } cases[] = {
      {"2.3.0.2", ":gphdmode,0,0,0,0\r"},  {"2.3.0.3", ":gphdmode,0,0,3,3\r"},
      {"2.3.0.10", ":gphdmode,0,0,3,3\r"}, {"2.2.10.0", ":gphdmode,0,0,0,0\r"},
      {"10.0.0.0", ":gphdmode,0,0,3,3\r"},
  };
  for (const auto& c : cases) {
    SNetUnitConfig config;
    config.type = "Brana";
    config.serial = "BR0001";
    config.cpuVersion = c.release;
    CNetUnit unit(config);
    const int session = unit.OpenSession(Clock::now());
    const std::string ask = "?gphdmode\r";
    unit.OnStream(session, ask.data(), ask.size(), Clock::now());
    bool close = false;
    EXPECT_EQ(unit.TakeOutput(session, Clock::now(), &close), c.answer) << c.release;
  }
}

TEST_F(SimUnit, RefusesWhatItDoesNotKnowAndLogsIt) {
  EXPECT_EQ(Ask("?gnothing,1\r"), ":gnothing,3\r");
  EXPECT_EQ(Ask("?gadmute,1\r"), ":gadmute,3\r") << "a key missing";
  EXPECT_EQ(Ask("&sadmute,1,x,1\r"), ":sadmute,3\r") << "a malformed field";
  EXPECT_EQ(Ask("%sfoo\r"), "") << "a notification gets no answer";
  EXPECT_EQ(unit.UnknownRequests(),
            (std::vector<std::string>{"?gnothing,1", "?gadmute,1", "&sadmute,1,x,1", "%sfoo"}));
}

TEST_F(SimUnit, AnswersAndAsksAlive) {
  EXPECT_EQ(Ask("?aliverequest\r"), ":aliverequest,0\r");
  unit.Poll(now + std::chrono::seconds(11));
  bool close = false;
  EXPECT_EQ(unit.TakeOutput(session, now + std::chrono::seconds(11), &close), "?aliverequest\r");
  Ask(":aliverequest,0\r");
  EXPECT_EQ(unit.AliveRequestsAnswered(), 1);
  unit.Poll(now + std::chrono::seconds(31));
  unit.TakeOutput(session, now + std::chrono::seconds(31), &close);
  EXPECT_TRUE(close) << "a host silent for three alive periods loses its connection";
}

// Told to, it asks every host at once, the request tagged, and knows when that tag's answer came.
TEST_F(SimUnit, AsksAliveWhenToldAndKnowsItsAnswer) {
  const int other = unit.OpenSession(now);
  const unsigned tag = unit.AskAlive();
  const std::string ask = "?aliverequest,*" + std::to_string(tag) + "\r";
  bool close = false;
  EXPECT_EQ(unit.TakeOutput(session, Clock::now(), &close), ask);
  EXPECT_EQ(unit.TakeOutput(other, Clock::now(), &close), ask);
  Ask(":aliverequest,0\r");
  EXPECT_FALSE(unit.AliveAnswered(tag)) << "an answer without its tag";
  Ask(":aliverequest,0,*" + std::to_string(tag) + "\r");
  EXPECT_TRUE(unit.AliveAnswered(tag));
  EXPECT_NE(unit.AskAlive(), tag);
  // Sessions: open now, and taken since the start.
  unit.CloseSession(other);
  EXPECT_EQ(unit.Sessions(), 1);
  EXPECT_EQ(unit.SessionsTaken(), 2);
}

// A host whose link dropped after the request went out, or that had none at the time, is asked
// again on the connection it makes next, until the answer comes; once it came, a later connection
// is not asked.
TEST_F(SimUnit, AsksAliveAgainOnALaterConnectionUntilItsAnswerCame) {
  const unsigned tag = unit.AskAlive();
  const std::string ask = "?aliverequest,*" + std::to_string(tag) + "\r";
  bool close = false;
  EXPECT_EQ(unit.TakeOutput(session, Clock::now(), &close), ask);
  unit.CloseSession(session);
  const unsigned unheard = unit.AskAlive();
  const std::string askUnheard = "?aliverequest,*" + std::to_string(unheard) + "\r";
  session = unit.OpenSession(now);
  EXPECT_EQ(unit.TakeOutput(session, Clock::now(), &close), ask + askUnheard)
      << "both requests, the one lost with the link and the one asked while there was none";
  Ask(":aliverequest,0,*" + std::to_string(tag) + "\r");
  EXPECT_TRUE(unit.AliveAnswered(tag));
  EXPECT_FALSE(unit.AliveAnswered(unheard));
  unit.CloseSession(session);
  session = unit.OpenSession(now);
  EXPECT_EQ(unit.TakeOutput(session, Clock::now(), &close), askUnheard) << "only the one not answered";
  Ask(":aliverequest,0,*" + std::to_string(unheard) + "\r");
  EXPECT_TRUE(unit.AliveAnswered(unheard));
  EXPECT_EQ(unit.AliveRequestsAnswered(), 2);
  EXPECT_EQ(unit.TakeOutput(unit.OpenSession(now), Clock::now(), &close), "")
      << "a connection after both answers is not asked";
}

TEST_F(SimUnit, SetsUpMeterStreamsAndSendsDatagrams) {
  EXPECT_EQ(Ask("?gppmid\r"), ":gppmid,0,1\r");
  EXPECT_EQ(Ask("&sppmcreate,'198.51.100.1',40000,1,64,33,0\r"),
            ":sppmcreate,0,'198.51.100.1',40000,1,64,33,0\r");
  Ask("%sppmchn,1,1,3\r%sppmchn,1,4,5\r");
  EXPECT_EQ(Ask("&sppmenable,1,1\r"), ":sppmenable,0,1,1\r");
  unit.SetMeterLevel(3, -12.5, 0);
  unit.Poll(now);
  const auto d = unit.TakeDatagrams();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].address, "198.51.100.1");
  EXPECT_EQ(d[0].port, 40000);
  // Encoding B: slots 0 and 3 travel as the pairs 0 and 1; levels in 1/16 dB.
  const std::vector<std::uint8_t>& b = d[0].bytes;
  ASSERT_EQ(b.size(), 16u);
  EXPECT_EQ((std::vector<std::uint8_t>(b.begin(), b.begin() + 7)),
            (std::vector<std::uint8_t>{0, 0, 0, 1, 2, 0, 1}));
  const std::uint32_t w0 = b[8] | b[9] << 8 | b[10] << 16 | static_cast<std::uint32_t>(b[11]) << 24;
  EXPECT_EQ(w0 & 0xFFF, static_cast<std::uint32_t>(-200) & 0xFFF);  // -12.5 dB
  Ask("&sppmdelete,1\r");
  EXPECT_TRUE(unit.MeterStreams().empty());
}

TEST_F(SimUnit, EncodingASendsLevelAndPeak) {
  Ask("?gppmid\r&sppmcreate,'198.51.100.1',40000,1,255,33,2\r%sppmextchn,1,2,1,1\r&sppmenable,1,1\r");
  ASSERT_EQ(unit.MeterStreams().size(), 1u);
  EXPECT_EQ(unit.MeterStreams()[0].slots[1], 2049u) << "second bank, channel 1";
  unit.SetMeterLevel(2049, 1.5, -1.0);
  unit.Poll(now);
  const auto d = unit.TakeDatagrams();
  ASSERT_EQ(d.size(), 1u);
  const auto& b = d[0].bytes;
  ASSERT_EQ(b.size(), 12u);
  EXPECT_EQ(b[4], 1);
  EXPECT_EQ(b[5], 1);
  EXPECT_EQ((std::vector<std::uint8_t>(b.begin() + 8, b.end())),
            (std::vector<std::uint8_t>{0x80, 0x01, 0x00, 0xFF}));
}

TEST_F(SimUnit, RestartsAndComesBackInTheAskedFirmware) {
  EXPECT_EQ(unit.ListenPort(), 10003);
  EXPECT_EQ(Ask("&sloadboot\r"), ":sloadboot,0\r");
  bool close = false;
  unit.TakeOutput(session, now, &close);
  EXPECT_TRUE(close);
  EXPECT_FALSE(unit.Reachable());
  EXPECT_EQ(unit.ListenPort(), 0);
  unit.Poll(now + std::chrono::milliseconds(unit.Config().rebootMs));
  EXPECT_TRUE(unit.Reachable());
  EXPECT_EQ(unit.ListenPort(), 23);
  EXPECT_EQ(unit.DiscoveryAnswer().substr(0, 9), "!edev,0,0");
  EXPECT_EQ(unit.RestartCount(), 1);
}

// An address-setting line for the unit (it sits at 198.51.100.10/24): what it answers on
// afterwards, what it reports as its main settings, and what it says when it keeps its own.
struct SAddressCase {
  std::string line;
  const char* address;  // where it answers afterwards
  const char* gip;      // its answer to "?gip" afterwards
  const char* refusal;  // part of what it says when it keeps its settings; null: it says nothing
  // What the studio's address check says of an address the unit is about to move to ("": it
  // serves it there); null: the unit has no check.
  const char* check = nullptr;
};

void PrintTo(const SAddressCase& c, std::ostream* out) {
  *out << c.line;
}

class SimUnitAddress : public SimUnit, public ::testing::WithParamInterface<SAddressCase> {
 protected:
  // Answers as the case says, noting what it was asked.
  void SetCheck(const char* says) {
    if (!says) return;
    unit.SetAddressCheck([this, says](const std::string& address, int prefix) {
      asked.push_back(address + "/" + std::to_string(prefix));
      return std::string(says);
    });
  }
  std::vector<std::string> asked;
};

TEST_P(SimUnitAddress, TakesTheSettingsOfALineForItAsAUnitDoes) {
  const SAddressCase& c = GetParam();
  SetCheck(c.check);
  const std::string before = Ask("?gip\r");
  const std::string said = unit.OnAddressLine(c.line);
  EXPECT_EQ(unit.Address(), c.address);
  if (c.refusal) {
    EXPECT_NE(said.find(std::string("VR0001 keeps 198.51.100.10: ") + c.refusal), std::string::npos) << said;
    EXPECT_EQ(unit.TakeRefusals(), std::vector<std::string>{said}) << "one refusal for the request";
    EXPECT_EQ(unit.OnAddressLine(c.line), said);
    EXPECT_EQ(unit.TakeRefusals(), std::vector<std::string>{said})
        << "the same request again is refused again";
  } else {
    EXPECT_EQ(said, "");
    EXPECT_EQ(unit.TakeRefusals(), std::vector<std::string>{});
  }
  // Its connections end only when it moves; a host that connects again reads what it took.
  bool close = false;
  unit.TakeOutput(session, now, &close);
  EXPECT_EQ(close, std::string(c.address) != "198.51.100.10");
  session = unit.OpenSession(now);
  EXPECT_EQ(Ask("?gip\r"), c.gip ? std::string(c.gip) : before);
  const bool forIt = c.line.rfind("%eip,'VR0001',", 0) == 0;
  std::vector<std::string> lines;
  if (forIt) lines.assign(c.refusal ? 2 : 1, c.line);
  EXPECT_EQ(unit.AddressLines(), lines);
  // The check is asked about each move to a fixed address, not about settings at its own address.
  if (c.check) {
    const bool moves = c.line.find(",0,'198.51.100.10'") == std::string::npos;
    EXPECT_EQ(asked, std::vector<std::string>(moves ? (c.refusal ? 2 : 1) : 0, "203.0.113.7/24"));
  }
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Lines, SimUnitAddress,
    ::testing::Values(
        SAddressCase{"%eip,'VR0001',0,'203.0.113.7','255.255.255.0','203.0.113.1',1\r", "203.0.113.7",
                     ":gip,0,0,'203.0.113.7','255.255.255.0','203.0.113.1','020000000001'\r", nullptr},
        SAddressCase{"%eip,'VR0001',0,'10.1.2.3','255.0.0.0','0.0.0.0',1\r", "10.1.2.3",
                     ":gip,0,0,'10.1.2.3','255.0.0.0','0.0.0.0','020000000001'\r", nullptr},
        // With no server handing out addresses, an automatic address is the one it has.
        SAddressCase{"%eip,'VR0001',1,'','','',1\r", "198.51.100.10",
                     ":gip,0,1,'198.51.100.10','255.255.255.0','0.0.0.0','020000000001'\r", nullptr},
        // Lines for other units.
        SAddressCase{"%eip,'VR0002',0,'203.0.113.7','255.255.255.0','203.0.113.1',1\r", "198.51.100.10",
                     nullptr, nullptr},
        SAddressCase{"%eip,'VR00011',0,'203.0.113.7','255.255.255.0','203.0.113.1',1\r", "198.51.100.10",
                     nullptr, nullptr},
        // Settings it cannot use.
        SAddressCase{"%eip,'VR0001',0,'203.0.113.7','255.0.255.0','0.0.0.0',1\r", "198.51.100.10", nullptr,
                     "the mask 255.0.255.0"},
        SAddressCase{"%eip,'VR0001',0,'203.0.113.7','255.255.255.255','0.0.0.0',1\r", "198.51.100.10",
                     nullptr, "the mask 255.255.255.255"},
        SAddressCase{"%eip,'VR0001',0,'203.0.113.0','255.255.255.0','0.0.0.0',1\r", "198.51.100.10", nullptr,
                     "the address 203.0.113.0 is the first or last"},
        SAddressCase{"%eip,'VR0001',0,'203.0.113.255','255.255.255.0','0.0.0.0',1\r", "198.51.100.10",
                     nullptr, "the address 203.0.113.255 is the first or last"},
        SAddressCase{"%eip,'VR0001',0,'127.0.0.5','255.0.0.0','0.0.0.0',1\r", "198.51.100.10", nullptr,
                     "the address 127.0.0.5 is no host's"},
        SAddressCase{"%eip,'VR0001',0,'203.0.113.300','255.255.255.0','0.0.0.0',1\r", "198.51.100.10",
                     nullptr, "the address '203.0.113.300' is no address"},
        SAddressCase{"%eip,'VR0001',0,'203.0.113.7','255.255.255.0','198.51.100.1',1\r", "198.51.100.10",
                     nullptr, "the gateway 198.51.100.1 is outside its subnet"},
        SAddressCase{"%eip,'VR0001',0,'203.0.113.7','255.255.255.0','0.0.0.0'\r", "198.51.100.10", nullptr,
                     "the line is not one of address settings"},
        // A field with a byte that is no part of an address, whatever the rest: shown, not sent on.
        SAddressCase{"%eip,'VR0001',0,'10.77.0.5\0','255.0.0.0','0.0.0.0',1\r"s, "198.51.100.10", nullptr,
                     "the address '10.77.0.5\\x00' holds a character that is no part of an address"},
        SAddressCase{"%eip,'VR0001',0,'203.0.113.7','255.255.255.0 ','0.0.0.0',1\r", "198.51.100.10", nullptr,
                     "the mask '255.255.255.0 ' holds a character"},
        SAddressCase{"%eip,'VR0001',0,'203.0.113.7','255.255.255.0','203.0.113.l',1\r", "198.51.100.10",
                     nullptr, "the gateway '203.0.113.l' holds a character"},
        SAddressCase{"%eip,'VR0001',0,'203.0.113.7\xff','255.255.255.0','',1\r", "198.51.100.10", nullptr,
                     "the address '203.0.113.7\\xFF' holds a character"},
        SAddressCase{"%eip,'VR0001',1,'0.0.0.0','0.0.0.0','\0',1\r"s, "198.51.100.10", nullptr,
                     "the gateway '\\x00' holds a character"},
        // Where the studio cannot serve it, it stays; where it can, it moves. A new mask at its own
        // address is no move.
        SAddressCase{"%eip,'VR0001',0,'203.0.113.7','255.255.255.0','203.0.113.1',1\r", "198.51.100.10",
                     nullptr, "it cannot be served at 203.0.113.7: no interface holds it",
                     "no interface holds it"},
        SAddressCase{"%eip,'VR0001',0,'203.0.113.7','255.255.255.0','203.0.113.1',1\r", "203.0.113.7",
                     ":gip,0,0,'203.0.113.7','255.255.255.0','203.0.113.1','020000000001'\r", nullptr, ""},
        SAddressCase{"%eip,'VR0001',0,'198.51.100.10','255.255.0.0','0.0.0.0',1\r", "198.51.100.10",
                     ":gip,0,0,'198.51.100.10','255.255.0.0','0.0.0.0','020000000001'\r", nullptr,
                     "no interface holds it"}));

// New main settings sent over a connection ("sip"), as the Network settings of a connected unit
// send them, and the restart that follows: where the unit answers after it, what it reports as
// its main settings, and what it says when it keeps its own.
struct SNewSettingsCase {
  std::string line;
  const char* answer;   // its answer to the line
  const char* check;    // what the studio's address check says (see SAddressCase); null: none
  const char* address;  // where it answers after the restart
  const char* gip;      // its answer to "?gip" after the restart
  const char* refusal;  // part of what it says when it keeps its settings; null: it says nothing
};

void PrintTo(const SNewSettingsCase& c, std::ostream* out) {
  *out << c.line;
}

class SimUnitSettings : public SimUnit, public ::testing::WithParamInterface<SNewSettingsCase> {};

TEST_P(SimUnitSettings, UsesTheMainSettingsItTookFromItsNextStart) {
  const SNewSettingsCase& c = GetParam();
  std::vector<std::string> asked;
  if (c.check)
    unit.SetAddressCheck([&asked, says = std::string(c.check)](const std::string& address, int prefix) {
      asked.push_back(address + "/" + std::to_string(prefix));
      return says;
    });
  EXPECT_EQ(Ask(c.line), c.answer);
  const std::vector<std::string> refusedAtOnce = unit.TakeRefusals();
  EXPECT_EQ(unit.Address(), "198.51.100.10") << "the settings wait for the next start";
  EXPECT_EQ(Ask("&srestart,1\r"), ":srestart,0\r");
  unit.Poll(now + std::chrono::milliseconds(unit.Config().rebootMs));
  std::vector<std::string> refusals = unit.TakeRefusals();
  refusals.insert(refusals.begin(), refusedAtOnce.begin(), refusedAtOnce.end());
  EXPECT_EQ(unit.Address(), c.address);
  session = unit.OpenSession(now);
  EXPECT_EQ(Ask("?gip\r"), c.gip);
  if (c.refusal) {
    ASSERT_EQ(refusals.size(), 1u) << "one refusal for the request";
    EXPECT_NE(refusals[0].find(std::string("VR0001 keeps 198.51.100.10: ") + c.refusal), std::string::npos)
        << refusals[0];
  } else {
    EXPECT_EQ(refusals, std::vector<std::string>{});
  }
  if (c.check && std::string(c.address) != "198.51.100.10")
    EXPECT_EQ(asked, std::vector<std::string>{std::string(c.address) + "/24"});
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SimUnitSettings,
    ::testing::Values(
        SNewSettingsCase{"&sip,0,'203.0.113.7','255.255.255.0','203.0.113.1'\r",
                         ":sip,0,0,'203.0.113.7','255.255.255.0','203.0.113.1'\r", nullptr, "203.0.113.7",
                         ":gip,0,0,'203.0.113.7','255.255.255.0','203.0.113.1','020000000001'\r", nullptr},
        SNewSettingsCase{"&sip,0,'203.0.113.7','255.255.255.0','203.0.113.1'\r",
                         ":sip,0,0,'203.0.113.7','255.255.255.0','203.0.113.1'\r", "", "203.0.113.7",
                         ":gip,0,0,'203.0.113.7','255.255.255.0','203.0.113.1','020000000001'\r", nullptr},
        // The studio cannot serve it there: it comes back with the settings it had.
        SNewSettingsCase{"&sip,0,'203.0.113.7','255.255.255.0','203.0.113.1'\r",
                         ":sip,0,0,'203.0.113.7','255.255.255.0','203.0.113.1'\r", "no interface holds it",
                         "198.51.100.10",
                         ":gip,0,0,'198.51.100.10','255.255.255.0','0.0.0.0','020000000001'\r",
                         "it cannot be served at 203.0.113.7: no interface holds it"},
        // A new mask at its own address is no move.
        SNewSettingsCase{"&sip,0,'198.51.100.10','255.255.0.0',''\r",
                         ":sip,0,0,'198.51.100.10','255.255.0.0',''\r", "no interface holds it",
                         "198.51.100.10", ":gip,0,0,'198.51.100.10','255.255.0.0','','020000000001'\r",
                         nullptr},
        // An automatic address with no server to give one: the one it has.
        SNewSettingsCase{"&sip,1,'','255.0.0.0',''\r", ":sip,0,1,'','255.0.0.0',''\r", nullptr,
                         "198.51.100.10",
                         ":gip,0,1,'198.51.100.10','255.255.255.0','0.0.0.0','020000000001'\r", nullptr},
        // Settings it cannot use are refused with the error status, at once.
        SNewSettingsCase{"&sip,0,'10.77.0.5\0','255.0.0.0',''\r"s, ":sip,3\r", nullptr, "198.51.100.10",
                         ":gip,0,0,'198.51.100.10','255.255.255.0','0.0.0.0','020000000001'\r",
                         "the address '10.77.0.5\\x00' holds a character that is no part of an address"},
        SNewSettingsCase{"&sip,0,'203.0.113.7','255.0.255.0',''\r", ":sip,3\r", nullptr, "198.51.100.10",
                         ":gip,0,0,'198.51.100.10','255.255.255.0','0.0.0.0','020000000001'\r",
                         "the mask 255.0.255.0 is no run"}));

TEST_F(SimUnit, CountsIdentifyAndFirmwareLines) {
  EXPECT_EQ(Ask("&sidentify,10\r"), ":sidentify,0,10\r");
  EXPECT_EQ(Ask("&sprog,0\r&sprog,1#S315000000\r&sprog,1#S315000010\r&sprog,2\r"),
            ":sprog,0,0\r:sprog,0,1\r:sprog,0,1\r:sprog,0,2\r");
  EXPECT_EQ(unit.IdentifyCount(), 1);
  EXPECT_EQ(unit.FirmwareLines(), 2);
  Ask("&sadmute,1,1,1\r");
  EXPECT_EQ(Ask("&sclear\r"), ":sclear,0\r!gadmute,0,1,1,0\r");
  EXPECT_EQ(Ask("?gadmute,1,1\r"), ":gadmute,0,1,1,0\r") << "defaults restored";
}

// The rate a unit runs at ("gactrate") is the rate set ("ggenrate") while its clock is its own
// (the rate adapted to source 1, "Internal"); adapted to a source it keeps the rate it ran at. A
// change of the rate it runs at is the unit's own and reported to every connected host, after the
// answer to the write that caused it.
TEST_F(SimUnit, RunsAtTheRateSetOnItsInternalClock) {
  const int other = unit.OpenSession(now);
  struct Step {
    const char* lines;    // what the first host sends
    const char* answer;   // what it gets back at once
    const char* others;   // what the other host hears
    const char* running;  // the rate code the unit then runs at
  };
  const Step steps[] = {
      {"&sgenrate,4\r", ":sgenrate,0,4\r!gactrate,0,4\r", "!gactrate,0,4\r", "4"},
      {"%sgenrate,6\r", "!sgenrate,0,6\r!gactrate,0,6\r", "!sgenrate,0,6\r!gactrate,0,6\r", "6"},
      {"&sgenrate,6\r", ":sgenrate,0,6\r", "", "6"},
      // Adapted to the first source after "Internal": the rate set is kept but not run at.
      {"&srateadptsrc,2\r", ":srateadptsrc,0,2\r", "", "6"},
      {"&sgenrate,1\r", ":sgenrate,0,1\r", "", "6"},
      // Back on its own clock it runs at the rate set meanwhile.
      {"&srateadptsrc,1\r", ":srateadptsrc,0,1\r!gactrate,0,1\r", "!gactrate,0,1\r", "1"},
  };
  bool close = false;
  for (const Step& step : steps) {
    EXPECT_EQ(Ask(step.lines), step.answer) << step.lines;
    EXPECT_EQ(unit.TakeOutput(other, now, &close), step.others) << step.lines;
    EXPECT_EQ(Ask("?gactrate\r"), std::string(":gactrate,0,") + step.running + "\r") << step.lines;
  }
  // A rate set on the unit itself, and one it held before any host connected.
  unit.Change("ggenrate", {"3"});
  EXPECT_EQ(unit.TakeOutput(other, Clock::now(), &close), "!ggenrate,0,3\r!gactrate,0,3\r");
  CNetUnit fresh(Config());
  fresh.SetValue("ggenrate", {"5"});
  EXPECT_EQ(fresh.Value("gactrate", {}), std::vector<std::string>{"5"});
}

// Restoring the defaults is a change the unit makes itself: after its answer, each value it changed
// is reported to every connected host at once, as the get command reads it now. Values that hold
// what they held as delivered are not reported, whether a host read them or set them back.
TEST_F(SimUnit, RestoringTheDefaultsReportsEachValueItChanged) {
  const int other = unit.OpenSession(now);
  Ask("&sadlinelevel,1,1,30.00\r&sadmute,1,2,1\r&slabel,0,3,'Kick'\r&sgenrate,4\r");
  Ask("?gadmute,1,3\r?gadlinelevel,1,4\r&sadmute,1,5,1\r&sadmute,1,5,0\r");
  bool close = false;
  EXPECT_EQ(unit.TakeOutput(other, now, &close), "!gactrate,0,4\r")
      << "a host's own writes are answered to it alone; the rate the unit runs at since is its own change";
  const std::string reports =
      "!gactrate,0,2\r!gadlinelevel,0,1,1,18.00\r!gadmute,0,1,2,0\r!ggenrate,0,2\r!glabel,0,0,3,''\r";
  EXPECT_EQ(Ask("&sclear\r"), ":sclear,0\r" + reports);
  EXPECT_EQ(unit.TakeOutput(other, now, &close), reports) << "every connected host hears them";
  EXPECT_EQ(Ask("?gadlinelevel,1,1\r"), ":gadlinelevel,0,1,1,18.00\r");
  EXPECT_EQ(Ask("&sclear\r"), ":sclear,0\r") << "nothing left to change";
}

TEST_F(SimUnit, WritesOnlySoundFirmwareRecordsInsideAStage) {
  // S3 records at 0x01000000 with two data bytes 01 02: count 07, checksum FF - (sum & FF).
  const std::string sound = "S307010000000102F4";
  const std::string badSum = "S307010000000102F5";
  Ask("&sprog,1#" + sound + "\r");  // before any start
  Ask("&sprog,0\r&sprog,1#" + sound + "\r&sprog,1#" + badSum + "\r&sprog,1#S3XY\r&sprog,2\r");
  unit.Reboot(0, false);
  EXPECT_EQ(unit.FirmwareLog(),
            (std::vector<std::string>{"refused " + sound, "start", sound, "refused " + badSum, "refused S3XY",
                                      "end", "restart"}));
  EXPECT_EQ(unit.FirmwareLines(), 4) << "every record line received counts";
}

// An image names its release in its data; a unit that wrote a whole stage of it runs that release
// from its next start and reports it as its CPU firmware.
TEST_F(SimUnit, RunsTheReleaseItsImageNamesFromItsNextStart) {
  struct Case {
    const char* what;
    std::vector<std::string> records;  // the data of the stage's records
    bool ended;                        // the stage was ended before the restart
    const char* runs;                  // the CPU firmware after the restart
  } cases[] = {
      {"named in a record", {"code", "Release:2.3.0.0;", "more"}, true, "2.3.0.0"},
      {"named across two records", {"..Rele", "ase:2.3.", "0.1;"}, true, "2.3.0.1"},
      {"named at the image's end", {"code", "Release:2.3.1.0"}, true, "2.3.1.0"},
      {"named twice: the later", {"Release:2.3.0.0;", "Release:2.4.0.0;"}, true, "2.4.0.0"},
      {"not named", {"code"}, true, "1.6.2.0"},
      {"three numbers", {"Release:2.3.0;"}, true, "1.6.2.0"},
      {"a stage the restart cut short", {"Release:2.3.0.0;"}, false, "1.6.2.0"},
  };
  const std::string before = ":gswver,0,2,'cpufw','1.6.2.0','recovery','1.2.0.0','fpga','2.1.0.0'\r";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CNetUnit u(Config());
    auto ask = [&](int session, const std::string& line) {
      u.OnStream(session, line.data(), line.size(), now);
      bool close = false;
      return u.TakeOutput(session, now, &close);
    };
    const int first = u.OpenSession(now);
    ask(first, "&sprog,0\r");
    unsigned address = 0x1000000;
    for (const std::string& data : c.records) {
      ask(first, "&sprog,1#" + flash_test::S3Of(address, data) + "\r");
      address += static_cast<unsigned>(data.size());
    }
    if (c.ended) ask(first, "&sprog,2\r");
    EXPECT_EQ(ask(first, "?gswver,2\r"), before) << "the old firmware runs until the restart";
    ASSERT_EQ(ask(first, "&srestart,0\r"), ":srestart,0\r");
    u.Poll(now + std::chrono::milliseconds(u.Config().rebootMs));
    const int second = u.OpenSession(now);
    const std::string after =
        ":gswver,0,2,'cpufw','" + std::string(c.runs) + "','recovery','1.2.0.0','fpga','2.1.0.0'\r";
    EXPECT_EQ(ask(second, "?gswver,2\r"), after);
    ask(second, "&sclear\r");
    EXPECT_EQ(ask(second, "?gswver,2\r"), after) << "restoring the defaults keeps the firmware";
  }
}

TEST_F(SimUnit, ReportsItsOwnChanges) {
  const int other = unit.OpenSession(now);
  unit.PressKey(3, true);
  unit.TurnEncoder(-2);
  bool close = false;
  const std::string a = unit.TakeOutput(session, Clock::now(), &close);
  EXPECT_EQ(a, "!gkeystate,0,4,1\r!grotcount,0,65534\r");
  EXPECT_EQ(unit.TakeOutput(other, Clock::now(), &close), a) << "every connected host hears it";
}

TEST_F(SimUnit, ShowsWhatAHostSetsOnItsPanel) {
  EXPECT_EQ(unit.LedColour(23), -1);
  EXPECT_FALSE(unit.Master());
  Ask("&smaster,1\r&sledcol,24,175,0,200\r&sswledcol,8,0,100,200\r&sfpppmch,17,1,3\r");
  EXPECT_TRUE(unit.Master());
  EXPECT_EQ(unit.LedColour(23), 0xAF00C8);
  EXPECT_EQ(unit.KeyLedColour(7), 0x0064C8);
  EXPECT_EQ(unit.FrontMeterChannel(16), 2051);
  EXPECT_EQ(unit.FrontMeterChannel(17), -1);
  bool close = false;
  unit.TakeOutput(session, Clock::now(), &close);
  unit.SetRemoteMode(true);
  EXPECT_EQ(unit.TakeOutput(session, Clock::now(), &close), "!gremote,0,1\r");
  EXPECT_EQ(Ask("?gremote\r"), ":gremote,0,1\r");
}

TEST_F(SimUnit, Faults) {
  SFaults f;
  f.garbage = true;
  unit.SetFaults(f);
  const std::string dirty = Ask("?gdevid\r");
  const std::size_t at = dirty.find(":gdevid,0,7,'Room A'\r");
  ASSERT_NE(at, std::string::npos);
  EXPECT_GT(at, 0u) << "stray bytes first";
  f = {};
  f.stall = true;
  unit.SetFaults(f);
  EXPECT_EQ(Ask("?gdevid\r"), "");
  f = {};
  f.answerDelayMs = 200;
  unit.SetFaults(f);
  EXPECT_EQ(Ask("?gdevid\r"), "");
  bool close = false;
  EXPECT_EQ(unit.TakeOutput(session, now + std::chrono::milliseconds(200), &close), ":gdevid,0,7,'Room A'\r");
  f = {};
  f.dropAfterLines = 2;
  unit.SetFaults(f);
  const int fresh = unit.OpenSession(now);
  const std::string two = "?gdevid\r?gdevid\r?gdevid\r";
  unit.OnStream(fresh, two.data(), two.size(), now);
  EXPECT_EQ(unit.TakeOutput(fresh, now, &close), "");
  EXPECT_TRUE(close) << "closed on the second line, which is not answered";
  f = {};
  f.refuseConnections = true;
  unit.SetFaults(f);
  EXPECT_EQ(unit.ListenPort(), 0);
}

namespace {

// The levels (dB) of the first pair of slots in each encoding-B datagram a unit with a stream of
// channels 3, 4 and 9 sends at the given times.
std::vector<std::pair<double, double>> LevelsAt(CNetUnit& unit, const std::vector<Clock::time_point>& times) {
  const int session = unit.OpenSession(times.front());
  const std::string setup =
      "?gppmid\r&sppmcreate,'198.51.100.1',40000,1,64,33,0\r%sppmchn,1,1,3\r%sppmchn,1,2,4\r"
      "%sppmchn,1,3,9\r&sppmenable,1,1\r";
  unit.OnStream(session, setup.data(), setup.size(), times.front());
  std::vector<std::pair<double, double>> levels;
  for (Clock::time_point t : times) {
    unit.Poll(t);
    for (const CNetUnit::SDatagram& d : unit.TakeDatagrams()) {
      if (d.bytes.size() < 12) continue;
      const std::uint32_t w = d.bytes[8] | d.bytes[9] << 8 | d.bytes[10] << 16;
      auto dB = [](std::uint32_t twelve) {
        return static_cast<double>(twelve >= 2048 ? static_cast<int>(twelve) - 4096
                                                  : static_cast<int>(twelve)) /
               16;
      };
      levels.emplace_back(dB(w & 0xFFF), dB(w >> 12 & 0xFFF));
    }
  }
  return levels;
}

}  // namespace

TEST(SimUnitLevels, MoveOnlyWhenTheUnitIsToldTo) {
  const Clock::time_point start = Clock::now();
  std::vector<Clock::time_point> times;
  for (int i = 0; i < 40; ++i) times.push_back(start + std::chrono::milliseconds(250 * i));
  for (bool moving : {false, true}) {
    SNetUnitConfig c;
    c.type = "Vesko";
    c.serial = "VK0001";
    c.movingLevels = moving;
    CNetUnit unit(c);
    const auto levels = LevelsAt(unit, times);
    ASSERT_EQ(levels.size(), times.size()) << "moving " << moving;
    std::set<std::pair<double, double>> distinct(levels.begin(), levels.end());
    if (!moving) {
      EXPECT_EQ(distinct.size(), 1u) << "fixed levels hold";
      continue;
    }
    EXPECT_GT(distinct.size(), times.size() / 2) << "the levels move";
    std::size_t apart = 0;
    for (const auto& [a, b] : levels) {
      // Where a meter shows them, not at its floor or over the top.
      EXPECT_GE(a, -60.0);
      EXPECT_LE(a, -3.0);
      EXPECT_GE(b, -60.0);
      EXPECT_LE(b, -3.0);
      apart += a != b;
    }
    EXPECT_GT(apart, times.size() / 2) << "neighbouring channels move apart";
    // The same times give the same levels on another unit: a function of time and channel.
    CNetUnit twin(c);
    EXPECT_EQ(LevelsAt(twin, times), levels);
    // A level set by hand holds.
    CNetUnit held(c);
    held.SetMeterLevel(3, -12.5, 0);
    const auto heldLevels = LevelsAt(held, times);
    // One datagram a poll (the polls are further apart than the meter interval), each one read.
    ASSERT_EQ(held.MeterDatagramsSent(), static_cast<int>(times.size()));
    ASSERT_EQ(heldLevels.size(), times.size());
    for (const auto& l : heldLevels) EXPECT_EQ(l.first, -12.5);
  }
}
