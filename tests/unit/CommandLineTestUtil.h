#pragma once

// Helpers for the command-line tests: a built codec, parsing a line from a string, and a compact
// rendering of a record that a table of cases can spell out.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "CommandCodec.h"
#include "CommandParser.h"
#include "Instruction.h"

namespace cmdline_test {

inline std::unique_ptr<SCommandCodec> MakeCodec() {
  auto codec = std::make_unique<SCommandCodec>();
  BuildCommandIndex(*codec);
  return codec;
}

// "name kKK sS tT | f1 f2 ...": the command (ERR for the error record), kind in hex, status, tag,
// then every field of the layout: integers in decimal, fixed point as {negative,whole,hundredths},
// texts in single quotes.
inline std::string Describe(const SInstruction& r) {
  std::string s = r.code < kCommandCount ? IpCommandTable[r.code] : r.code == kNoCommand ? "ERR" : "?";
  char head[64];
  std::snprintf(head, sizeof head, " k%02x s%d t%u |", r.kind, static_cast<int>(r.status),
                static_cast<unsigned>(r.tag));
  s += head;
  const SCommandFormat& f = CommandFormat(r.code);
  for (int k = 1; k <= f.fieldCount; ++k) {
    s += ' ';
    switch (f.fields[k - 1].type) {
      case FT_UNSIGNED:
        s += std::to_string(r.GetUnsigned(k));
        break;
      case FT_FIXED: {
        SFixedPoint v = r.GetFixed(k);
        s += "{" + std::to_string(v.negative) + "," + std::to_string(v.whole) + "," +
             std::to_string(v.hundredths) + "}";
        break;
      }
      case FT_QUOTED:
      case FT_RAW:
        s += "'" + std::string(r.GetText(k)) + "'";
        break;
      default:
        s += std::to_string(r.GetInt(k));
    }
  }
  return s;
}

struct SParsed {
  int consumed = 0;
  bool ready = false;
  SInstruction record;
};

// Parses the first line of text (a private copy, so the parser may write into it).
inline SParsed ParseText(SCommandCodec& codec, const std::string& text) {
  // Exactly the text's size, so that a read past it is a sanitizer finding.
  std::unique_ptr<char[]> buf(new char[text.size()]);
  std::memcpy(buf.get(), text.data(), text.size());
  SParsed p;
  p.consumed = ParseCommandLine(codec, buf.get(), static_cast<int>(text.size()), &p.record);
  p.ready = codec.recordReady;
  return p;
}

}  // namespace cmdline_test
