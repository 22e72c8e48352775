#pragma once

// Canned conversations with network units: what the host sends on a full handshake, the boards a
// unit of each family reports and the lines it answers the handshake with, and a long reply stream
// of a large unit. Used by the handshake tests, the receive-path fuzz target and the protocol
// benchmark; the answers to the reads of all values come from the simulated unit (VarroUnitSim.h).

#include "CardKinds.h"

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

inline std::string Narrow(const std::wstring& w) {
  return std::string(w.begin(), w.end());
}

// Board slots a unit type asks for in its handshake (wire numbers 2 .. slots + 1).
inline int SlotsOf(const std::wstring& model) {
  if (model == L"Ralda" || model == L"Raldyn") return 1;
  for (const wchar_t* m : {L"Varro", L"Mesko", L"Rinta", L"Rinto", L"Radori", L"Brana", L"Selva"}) {
    if (model == m) return 19;
  }
  return 22;
}

// The lines a full resynchronisation sends: identity, then every board, then every version.
inline std::vector<std::string> ResyncLines(const std::wstring& model) {
  std::vector<std::string> lines{"?gdevid\r"};
  const int last = SlotsOf(model) + 1;
  for (int n = 2; n <= last; ++n) lines.push_back(Line("?ghwconf,%d", n));
  for (int n = 2; n <= last; ++n) lines.push_back(Line("?gswver,%d", n));
  return lines;
}

// Board positions (keys: the wire position minus 2).
inline constexpr int kMainKey = 0;
inline constexpr int kModuleKey = 1;  // SFP module (first generation) or Thunderbolt module
inline constexpr int kDanteIpKey = 16;
inline constexpr int kSfpKey2 = 21;  // SFP module of the second generation
constexpr int SlotKey(int slot) {
  return slot + 7;
}

// A fitted board: its position, Type text and firmware items (quoted name/version pairs).
struct SBoard {
  int key;
  std::string type;
  std::string versions;
};

// A unit as it reports itself in the handshake.
struct SUnitSetup {
  std::wstring model;
  int unitId = 7;
  std::string unitName = "Studio A";
  std::vector<SBoard> boards;  // positions without a board report HW Status 0

  const SBoard* At(int key) const {
    for (const SBoard& b : boards)
      if (b.key == key) return &b;
    return nullptr;
  }
};

inline std::string TypeText(tCardKind kind, tBoardFamily family = tBoardFamily::Any) {
  return Narrow(PartNumberOf(kind, family)) + " rev B";
}

// The firmware items of a main board with the given CPU firmware.
inline std::string MainVersions(const char* cpufw) {
  return std::string("'cpufw','") + cpufw + "','recovery','1.1.0.1','fpga','1.0.0.7'";
}

inline bool IsSecondGen(const std::wstring& m) {
  for (const wchar_t* n : {L"Vesko", L"Pirel", L"Tessin", L"Halde", L"Rudal", L"Lumet"})
    if (m == n) return true;
  return false;
}

// A unit of each family with a realistic set of boards, its firmware new enough for every rule of
// its family. Varro and Vesko are the large units (every kind of card their family takes, the
// optional modules and the Dante interface); the compact converters are the small ones.
inline SUnitSetup UnitSetup(const std::wstring& model) {
  using K = tCardKind;
  using F = tBoardFamily;
  SUnitSetup u;
  u.model = model;
  const std::string card = "'fw','1.2.0.0'";
  if (model == L"Ralda" || model == L"Raldyn") {
    u.boards = {{kMainKey, TypeText(K::MainBoard), MainVersions("1.0.0.16")}};
  } else if (model == L"Selva") {
    u.boards = {{kMainKey, TypeText(K::MainBoard), MainVersions("1.0.8.12")},
                {kModuleKey, TypeText(K::ThunderboltModule), card}};
  } else if (model == L"Vesko") {
    u.boards = {{kMainKey, TypeText(K::MainBoardDigiLink, F::SecondGen), MainVersions("1.1.0.9")},
                {kModuleKey, TypeText(K::ThunderboltModule), card},
                {kDanteIpKey, "Dante IP", "'swoskel','4.2.0.0'"},
                {kSfpKey2, TypeText(K::SfpModule), card},
                {SlotKey(0), TypeText(K::AnalogBaseBoard), card},
                {SlotKey(1), TypeText(K::AesHpBaseBoard), card},
                {SlotKey(2), TypeText(K::SdiCard), card},
                {SlotKey(3), TypeText(K::AesEbuCard), card},
                {SlotKey(4), TypeText(K::MadiCard), card},
                {SlotKey(5), TypeText(K::ZorpaCard), card},
                {SlotKey(6), TypeText(K::DanteCard), card},
                {SlotKey(7), TypeText(K::DigiLinkCard), card}};
  } else if (IsSecondGen(model)) {
    u.boards = {{kMainKey, TypeText(K::MainBoard, F::SecondGen), MainVersions("1.1.0.9")},
                {SlotKey(0), TypeText(K::AdMicCard), card},
                {SlotKey(1), TypeText(K::DaCard), card},
                {SlotKey(2), TypeText(K::MadiDualSrcCard), card},
                {SlotKey(3), TypeText(K::FrontPanel), card}};
  } else if (model == L"Varro") {
    u.boards = {{kMainKey, TypeText(K::MainBoardDigiLink, F::FirstGen), MainVersions("2.5.0.1")},
                {kModuleKey, TypeText(K::SfpModule), card},
                {kDanteIpKey, "Dante IP", "'swoskel','4.2.0.0'"},
                {SlotKey(0), TypeText(K::AdMicCard), card},
                {SlotKey(1), TypeText(K::DaCard), card},
                {SlotKey(2), TypeText(K::SdiCard), card},
                {SlotKey(3), TypeText(K::AesEbuCard), card},
                {SlotKey(4), TypeText(K::MadiCard), card},
                {SlotKey(5), TypeText(K::ZorpaCard), card},
                {SlotKey(6), TypeText(K::DanteCard), card},
                {SlotKey(7), TypeText(K::DigiLinkCard), card}};
  } else {
    // The other first-generation units, and any type name this build does not know.
    u.boards = {{kMainKey, TypeText(K::MainBoard, F::FirstGen), MainVersions("2.5.0.1")},
                {SlotKey(0), TypeText(K::Ad2ChMicCard), card},
                {SlotKey(1), TypeText(K::DaStandardCard), card},
                {SlotKey(2), TypeText(K::MadiDualSrcCard), card}};
  }
  return u;
}

// The board part of a reply: HW Status, Type and Serial Number of one position.
inline std::string BoardReply(int key, const std::string& type) {
  return Line(":ghwconf,0,%d,1,'%s','SN%05d'", key + 2, type.c_str(), 100 + key);
}

// The unit's answers to a full resynchronisation, in the order of the requests.
inline std::vector<std::string> BoardReplies(const SUnitSetup& u) {
  std::vector<std::string> lines{Line(":gdevid,0,%d,'%s'", u.unitId, u.unitName.c_str())};
  const int last = SlotsOf(u.model) + 1;
  for (int n = 2; n <= last; ++n) {
    const SBoard* b = u.At(n - 2);
    lines.push_back(b ? BoardReply(n - 2, b->type) : Line(":ghwconf,0,%d,0,'',''", n));
  }
  for (int n = 2; n <= last; ++n) {
    const SBoard* b = u.At(n - 2);
    lines.push_back(b ? Line(":gswver,0,%d,%s", n, b->versions.c_str()) : Line(":gswver,0,%d", n));
  }
  return lines;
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
  const SUnitSetup unit = UnitSetup(L"Varro");
  for (int n = 2; n <= 20; ++n) {
    const SBoard* b = unit.At(n - 2);
    s += b ? BoardReply(n - 2, b->type) : Line(":ghwconf,0,%d,0,'',''", n);
    s += b ? Line(":gswver,0,%d,%s", n, b->versions.c_str()) : Line(":gswver,0,%d", n);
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
