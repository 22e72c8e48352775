#pragma once

// Canned conversations with network units: the lines a unit gets during a full handshake and the
// lines it answers with, per unit type, and a long reply stream of a large unit. Used by the
// handshake tests, the receive-path fuzz seeds and the protocol benchmark.

#include <cstdio>
#include <string>
#include <vector>

namespace varro_script {

inline std::string Line(const char* format, auto... args) {
  char s[512];
  std::snprintf(s, sizeof s, format, args...);
  return std::string(s) + "\r";
}

inline std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l;
  return s;
}

// Board slots a unit type asks for in its handshake (wire numbers 2 .. slots + 1).
inline int SlotsOf(const std::wstring& model) {
  if (model == L"Ralda" || model == L"Raldyn") return 1;
  for (const wchar_t* m : {L"Varro", L"Mesko", L"Rinta", L"Rinto", L"Radori", L"Brana", L"Selva"}) {
    if (model == m) return 19;
  }
  return 22;
}

// A full handshake, step by step: what the host sends, what the unit answers.
struct SHandshake {
  std::vector<std::string> resync;        // sent on a full resynchronisation
  std::vector<std::string> boardReplies;  // the unit's answers to it
  std::vector<std::string> reads;         // sent once the unit is configured
  std::vector<std::string> readReplies;   // the unit's answers to the reads
};

// Values the replies carry, as the rows hold them afterwards.
inline constexpr const char* kUnitName = "Studio A";
inline constexpr int kUnitId = 7;
inline constexpr const char* kMainType = "100201A Mainbrd";
inline constexpr const char* kMainSerial = "MB00042";
inline constexpr const char* kCardType = "100310B AD card";
inline constexpr const char* kMainVersions = "'cpufw','2.3.1.5','recovery','1.1.0.1','fpga','1.0.0.7'";
inline constexpr const char* kMainSwVersion = "cpufw: 2.3.1.5, recovery: 1.1.0.1, fpga: 1.0.0.7";
inline constexpr const char* kIp = "192.168.0.20";
inline constexpr const char* kMask = "255.255.255.0";
inline constexpr const char* kGateway = "192.168.0.1";
inline constexpr const char* kMac = "001D2C3B4A59";
inline constexpr const char* kDeviceType = "VRO";
inline constexpr int kModelNumber = 3;
inline constexpr const char* kSerial = "VA000123";
inline constexpr int kRateCode = 7;  // stored as list value 8
inline constexpr int kSystemDelay = 12;

inline SHandshake FullHandshake(const std::wstring& model) {
  SHandshake h;
  const int last = SlotsOf(model) + 1;
  h.resync.push_back("?gdevid\r");
  for (int n = 2; n <= last; ++n) h.resync.push_back(Line("?ghwconf,%d", n));
  for (int n = 2; n <= last; ++n) h.resync.push_back(Line("?gswver,%d", n));

  // The main board at slot 2, an AD card in the first card slot (wire 9) where there is one,
  // nothing elsewhere.
  h.boardReplies.push_back(Line(":gdevid,0,%d,'%s'", kUnitId, kUnitName));
  for (int n = 2; n <= last; ++n) {
    if (n == 2)
      h.boardReplies.push_back(Line(":ghwconf,0,2,1,'%s','%s'", kMainType, kMainSerial));
    else if (n == 9)
      h.boardReplies.push_back(Line(":ghwconf,0,9,1,'%s','AD00009'", kCardType));
    else
      h.boardReplies.push_back(Line(":ghwconf,0,%d,0,'',''", n));
  }
  for (int n = 2; n <= last; ++n) {
    if (n == 2)
      h.boardReplies.push_back(Line(":gswver,0,2,%s", kMainVersions));
    else if (n == 9)
      h.boardReplies.push_back(Line(":gswver,0,9,'adfw','1.2.0.0'"));
    else
      h.boardReplies.push_back(Line(":gswver,0,%d", n));
  }

  // The rows every unit has before its model rules are in place, read in table order.
  h.reads = {"?ggenrate\r", "?gip\r", "?gsystemdelay\r", "?gdevinfo\r"};
  h.readReplies = {
      Line(":ggenrate,0,%d", kRateCode),
      Line(":gip,0,0,'%s','%s','%s','%s'", kIp, kMask, kGateway, kMac),
      Line(":gsystemdelay,0,%d", kSystemDelay),
      Line(":gdevinfo,0,'%s',%d,'%s'", kDeviceType, kModelNumber, kSerial),
  };
  return h;
}

// The replies a large unit sends during a full handshake and the reads of all its values:
// identity, 19 boards, every AD and DA channel value, labels, routing, delays and presets. `variant`
// changes every value but the boards', so that feeding the variants in turn to a configured unit
// stores a changed value every time without configuring it again.
inline std::string LargeUnitReplyStream(int variant) {
  const int v = variant & 1;
  std::string s;
  s += Line(":gdevid,0,%d,'Studio %c'", 1 + v, 'A' + v);
  s += Line(":gdevinfo,0,'VRO',%d,'VA12345%d'", 3 + v, v);
  s += Line(":gip,0,%d,'192.168.1.2%d','255.255.255.0','192.168.1.1','001D2C3B4A5%d'", v, v, v);
  for (int n = 2; n <= 20; ++n) {
    s += Line(":ghwconf,0,%d,1,'1003%02dB board','SN%06d'", n, n, n * 7);
    s += Line(":gswver,0,%d,'cpufw','2.3.1.5','fpga','1.0.0.7','recovery','1.1.0.1'", n);
  }
  s += Line(":ggenrate,0,%d", 4 + v);
  s += Line(":gactrate,0,%d", 4 + v);
  s += Line(":gsyncterm,0,%d", v);
  s += Line(":gwclkout,0,%d", v);
  s += Line(":gsystemdelay,0,%d", 12 + v);
  for (int p = 1; p <= 8; ++p) s += Line(":gsyncprio,0,%d,%d", p, (p + v) % 9);
  for (int board = 1; board <= 8; ++board) {
    for (int ch = 1; ch <= 8; ++ch) {
      s += Line(":gadinpmode,0,%d,%d,%d", board, ch, v);
      s += Line(":gadmiclevel,0,%d,%d,%d.50", board, ch, 20 + ch + v);
      s += Line(":gadlinelevel,0,%d,%d,%d.25", board, ch, 10 + ch + v);
      s += Line(":gadmute,0,%d,%d,%d", board, ch, v);
      s += Line(":gadphanpow,0,%d,%d,%d", board, ch, 1 - v);
      s += Line(":gadphase,0,%d,%d,%d", board, ch, v);
      s += Line(":gdaoutlevel,0,%d,%d,%d.00", board, ch, 18 + v);
      s += Line(":gdamute,0,%d,%d,%d", board, ch, v);
    }
  }
  for (int side = 0; side <= 1; ++side) {
    for (int first = 1; first <= 1024; first += 32) {
      std::string l = ":llabel,0," + std::to_string(side) + "," + std::to_string(first) + ",32";
      for (int i = 0; i < 32; ++i)
        l += ",'" + std::string(side ? "Out " : "In ") + std::to_string(first + i + v) + "'";
      s += l + "\r";
    }
  }
  for (int first = 1; first <= 2048; first += 128) {
    std::string l = ":lcross,0," + std::to_string(first) + ",128";
    for (int i = 0; i < 128; ++i) l += "," + std::to_string((first + i + v) % 700);
    s += l + "\r";
  }
  for (int card = 1; card <= 8; ++card) {
    std::string l = ":lcdelay,0," + std::to_string(card) + ",1,128";
    for (int i = 0; i < 128; ++i) l += "," + std::to_string(i * 125 + v);
    s += l + "\r";
  }
  for (const char* cmd : {"lrtpreena", "lrtpresort", "lrtpreactin"}) {
    std::string l = std::string(":") + cmd + ",0,1,32";
    for (int i = 0; i < 32; ++i) l += "," + std::to_string((i + v) % 2);
    s += l + "\r";
  }
  std::string names = ":lrtprename,0,1,32";
  for (int i = 0; i < 32; ++i) names += ",'Preset " + std::to_string(i + 1 + v) + "'";
  s += names + "\r";
  return s;
}

}  // namespace varro_script
