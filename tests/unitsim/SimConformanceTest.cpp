// What the simulated unit sends is what the unit library reads: every reply of every command it
// answers parses with the library's parser into the record its fields stand for, and the example
// lines of the units' command reference read the same on both sides.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CommandCodec.h"
#include "CommandEncoder.h"
#include "CommandParser.h"
#include "Instruction.h"
#include "IpCommandTable.h"
#include "tools/unitsim/SimLine.h"
#include "tools/unitsim/SimNetUnit.h"

namespace {

int LibraryCode(const std::string& name) {
  for (int c = 0; c < kCommandCount; ++c)
    if (!IsPlaceholderCode(c) && name == IpCommandTable[c]) return c;
  return -1;
}

std::string Sample(const unitsim::SField& f) {
  switch (f.type) {
    case unitsim::SField::Fix:
      return "-1.25";
    case unitsim::SField::Text:
      return "'ab'";
    case unitsim::SField::Raw:
      return "a";
    default:
      return "2";
  }
}

// The field of a parsed record as the simulator stores it.
std::string Stored(const SInstruction& r, int field, const unitsim::SField& f) {
  switch (f.type) {
    case unitsim::SField::Int:
      return std::to_string(r.GetInt(field));
    case unitsim::SField::Uns:
      return std::to_string(r.GetUnsigned(field));
    case unitsim::SField::Fix: {
      const SFixedPoint x = r.GetFixed(field);
      char s[24];
      std::snprintf(s, sizeof s, "%s%d.%02d", x.negative && (x.whole || x.hundredths) ? "-" : "", x.whole,
                    x.hundredths);
      return s;
    }
    default:
      return std::string(r.GetText(field));
  }
}

// Splits the unit's output into lines and parses each with the library.
std::vector<SInstruction> Parse(SCommandCodec& codec, std::string out, std::vector<std::string>* failures) {
  std::vector<SInstruction> records;
  while (!out.empty()) {
    SInstruction r;
    const int used = ParseCommandLine(codec, out.data(), static_cast<int>(out.size()), &r);
    if (used <= 0) {
      failures->push_back("unparsed: " + out);
      break;
    }
    if (!codec.recordReady || r.code == kNoCommand) failures->push_back("no record");
    records.push_back(r);
    out.erase(0, static_cast<std::size_t>(used));
  }
  return records;
}

class SimConformance : public ::testing::Test {
 protected:
  SimConformance() : unit(Config()) {
    BuildCommandIndex(codec);
    session = unit.OpenSession(now);
  }
  static unitsim::SNetUnitConfig Config() {
    unitsim::SNetUnitConfig c;
    c.type = "Vesko";
    c.serial = "VK0001";
    c.name = "Stage";
    c.address = "198.51.100.10";
    return c;
  }
  std::string Ask(const std::string& line) {
    unit.OnStream(session, line.data(), line.size(), now);
    bool close = false;
    return unit.TakeOutput(session, now, &close);
  }

  SCommandCodec codec;
  unitsim::Clock::time_point now = unitsim::Clock::now();
  unitsim::CNetUnit unit;
  int session = 0;
};

}  // namespace

TEST_F(SimConformance, EveryReplyParsesIntoTheRecordItStandsFor) {
  std::vector<std::string> failures;
  int checked = 0;
  for (const unitsim::SCommand& cmd : unitsim::Commands()) {
    const std::string name = cmd.name;
    // The unit-level commands restart the unit or clear it; the alive exchange has no fields.
    if (name == "srestart" || name == "sloadboot" || name == "sloadapp" || name == "sclear" ||
        name == "aliverequest" || name == "error")
      continue;
    if (name[0] != 'g' && name[0] != 's') continue;
    std::string request = std::string(name[0] == 's' ? "&" : "?") + name;
    for (int f : cmd.request) request += "," + Sample(cmd.layout[static_cast<std::size_t>(f - 1)]);
    // A unit takes new main settings only with addresses in their fields.
    if (name == "sip") request = "&sip,0,'198.51.100.20','255.255.255.0','198.51.100.1'";
    if (name == "sppmchn" || name == "sppmextchn" || name == "sppmenable" || name == "sppmdelete")
      Ask("&sppmcreate,'198.51.100.1',40000,2,64,33,0\r");  // the stream the sample fields name
    const std::string out = Ask(request + "\r");
    const std::vector<SInstruction> records = Parse(codec, out, &failures);
    if (records.size() != 1) {
      failures.push_back(name + ": " + std::to_string(records.size()) + " lines");
      continue;
    }
    const SInstruction& r = records[0];
    if (r.code != LibraryCode(name) || r.kind != KIND_REPLY || r.status != 0) {
      failures.push_back(name + ": code, kind or status of " + out);
      continue;
    }
    // The unit and meter commands answer with the fields they were given.
    if (name == "sprog" || name == "sidentify" || name.rfind("sppm", 0) == 0) {
      for (int f : cmd.reply) {
        const unitsim::SField& field = cmd.layout[static_cast<std::size_t>(f - 1)];
        std::string given;
        unitsim::ReadField(field, Sample(field), &given);
        if (Stored(r, f, field) != given)
          failures.push_back(name + ": field " + std::to_string(f) + " of " + out);
      }
      ++checked;
      continue;
    }
    // The fields the reply carries hold what the unit holds.
    const unitsim::SCommand* family = unitsim::FamilyCommand(cmd.family);
    std::vector<std::string> keys;
    for (int f : family->request)
      keys.push_back(Stored(r, f, family->layout[static_cast<std::size_t>(f - 1)]));
    const std::vector<std::string> held = unit.Value(cmd.family, keys);
    if (held.empty() && name != "gppmid") {
      failures.push_back(name + ": nothing held for its keys");
      continue;
    }
    for (int f : cmd.reply) {
      const unitsim::SField& field = cmd.layout[static_cast<std::size_t>(f - 1)];
      if (!held.empty() && Stored(r, f, field) != held[static_cast<std::size_t>(f - 1)])
        failures.push_back(name + ": field " + std::to_string(f) + " of " + out);
    }
    ++checked;
  }
  EXPECT_GT(checked, 300);
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_EQ(unit.UnknownRequests(), std::vector<std::string>{});
}

TEST_F(SimConformance, EveryListReplyParses) {
  std::vector<std::string> failures;
  for (const unitsim::SListCommand& list : unitsim::ListCommands()) {
    std::string request = std::string("?") + list.name;
    for (int i = 1; i <= list.requestFields; ++i) request += i == list.countField ? ",3" : ",1";
    const std::string out = Ask(request + "\r");
    const std::vector<SInstruction> records = Parse(codec, out, &failures);
    const std::size_t lines = list.values == unitsim::SListCommand::None ? 4 : 1;
    if (records.size() != lines || records[0].code != LibraryCode(list.name) || records[0].status != 0)
      failures.push_back(std::string(list.name) + ": " + out);
  }
  EXPECT_EQ(failures, std::vector<std::string>{});
}

// Lines of the command reference, read by the unit and written or read by the library.
TEST_F(SimConformance, ReferenceExamplesReadAlikeOnBothSides) {
  struct SExample {
    const char* line;
    const char* name;
    u8 kind;
    std::vector<std::string> fields;  // in line order
  };
  const SExample examples[] = {
      {"%sadmute,2,3,1\r", "sadmute", KIND_NOTIFY, {"2", "3", "1"}},
      {"?gadmute,2,3\r", "gadmute", KIND_REQUEST, {"2", "3"}},
      {"&sgain,1,12,-6.50,0,0\r", "sgain", KIND_REQUEST, {"1", "12", "-6.50", "0", "0"}},
  };
  for (const SExample& e : examples) {
    SCOPED_TRACE(e.line);
    // The unit reads it.
    const unitsim::SLine line = unitsim::SplitLine(std::string(e.line, std::strlen(e.line) - 1));
    const unitsim::SCommand* cmd = unitsim::FindCommand(line.name);
    ASSERT_NE(cmd, nullptr);
    ASSERT_EQ(line.args.size(), e.fields.size());
    for (std::size_t i = 0; i < e.fields.size(); ++i) {
      std::string v;
      ASSERT_TRUE(
          unitsim::ReadField(cmd->layout[static_cast<std::size_t>(cmd->request[i] - 1)], line.args[i], &v));
      EXPECT_EQ(v, e.fields[i]);
    }
    // The library writes it from the same fields.
    SInstruction r;
    r.Reset(static_cast<u16>(LibraryCode(e.name)), e.kind);
    const SCommandFormat& fmt = CommandFormat(r.code);
    for (std::size_t i = 0; i < e.fields.size(); ++i) {
      const int f = fmt.request[i];
      if (fmt.fields[f - 1].type == FT_FIXED) {
        SFixedPoint x;
        std::string t = e.fields[i];
        x.negative = t[0] == '-';
        if (x.negative) t.erase(0, 1);
        x.whole = static_cast<std::int16_t>(std::stoi(t.substr(0, t.find('.'))));
        x.hundredths = static_cast<std::int16_t>(std::stoi(t.substr(t.find('.') + 1)));
        r.SetFixed(f, x);
      } else {
        r.SetInt(f, std::stoi(e.fields[i]));
      }
    }
    char out[512];
    const int n = EncodeCommandLine(codec, &r, out, sizeof out);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), e.line);
  }
  // The alive answer with a tag, and a reply of the reference, as the unit writes them.
  EXPECT_EQ(Ask("?aliverequest,*7\r"), ":aliverequest,0,*7\r");
  unit.SetValue("gadmute", {"1", "2", "1"});
  std::string reply = Ask("?gadmute,1,2\r");
  EXPECT_EQ(reply, ":gadmute,0,1,2,1\r");
  SInstruction r;
  ASSERT_EQ(ParseCommandLine(codec, reply.data(), static_cast<int>(reply.size()), &r), 17);
  EXPECT_EQ(r.code, 101);
  EXPECT_EQ(r.kind, KIND_REPLY);
  EXPECT_EQ(r.GetInt(1), 1);
  EXPECT_EQ(r.GetInt(2), 2);
  EXPECT_EQ(r.GetInt(3), 1);
  // A firmware line as the library writes it and as the unit reads it.
  SInstruction prog;
  prog.Reset(2, KIND_REQUEST);
  prog.SetInt(1, 1);
  prog.SetText(2, "D");
  char out[512];
  const int n = EncodeCommandLine(codec, &prog, out, sizeof out);
  const std::string progLine(out, static_cast<std::size_t>(n));
  EXPECT_EQ(progLine, "&sprog,1#D\r");
  EXPECT_EQ(Ask(progLine), ":sprog,0,1\r");
  EXPECT_EQ(unit.FirmwareLines(), 1);
}
