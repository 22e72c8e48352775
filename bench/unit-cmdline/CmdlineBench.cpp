// Parse throughput of the reply stream of a large unit's full handshake (identity, 19 boards,
// every AD/DA channel value, labels, routing, delays and presets), beside the floor of merely
// cutting the same bytes into lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CommandCodec.h"
#include "CommandParser.h"

namespace {

// Formats one reply and ends it with the carriage return that CountLines counts. The buffer holds
// 511 characters and snprintf cuts off the rest, so the long list replies below are assembled as
// strings instead.
std::string Line(const char* format, auto... args) {
  char s[512];
  std::snprintf(s, sizeof s, format, args...);
  return std::string(s) + "\r";
}

// The replies a large network unit sends during a full handshake and the reads of all values.
const std::string& ReplyStream() {
  // The lambda runs once, on the first call. Later calls return the same string, so both
  // benchmarks work on identical bytes.
  static const std::string stream = [] {
    std::string s;
    s += Line(":gdevid,0,1,'Varro Studio A'");
    s += Line(":gdevinfo,0,'Varro',3,'VA123456'");
    s += Line(":gip,0,0,'192.168.1.20','255.255.255.0','192.168.1.1','00:1d:c1:00:12:34'");
    // Two lines for each of the 19 positions. Position 2 gives 'ABC0002 AD card' and 'SN000014'.
    for (int pos = 2; pos <= 20; ++pos) {
      s += Line(":ghwconf,0,%d,0,'ABC%04d AD card','SN%06d'", pos, pos, pos * 7);
      s += Line(":gswver,0,%d,'cpufw','2.3.1.5','fpga','1.0.0.7','recovery','1.1.0.1'", pos);
    }
    for (const char* cmd : {"ggenrate", "gactrate", "gsyncterm", "gwclkout", "gsystemdelay", "galivetime"}) {
      s += Line(":%s,0,4", cmd);
    }
    s += Line(":lsyncprio,0,1,8,1,2,3,4,5,6,7,8");
    // Ten lines for each of 64 channels, 640 in all, which is the bulk of the 812 lines in the
    // stream.
    for (int board = 1; board <= 8; ++board) {
      for (int ch = 1; ch <= 8; ++ch) {
        s += Line(":gadinpmode,0,%d,%d,1", board, ch);
        // The channel number is worked into the levels so that neighbouring lines differ: channel
        // 3 gives 23.50 here and -3.25 in the next line.
        s += Line(":gadmiclevel,0,%d,%d,%d.50", board, ch, 20 + ch);
        s += Line(":gadlinelevel,0,%d,%d,-%d.25", board, ch, ch);
        s += Line(":gadinstlevel,0,%d,%d,0.00", board, ch);
        s += Line(":gadmute,0,%d,%d,0", board, ch);
        s += Line(":gadphanpow,0,%d,%d,1", board, ch);
        s += Line(":gadphase,0,%d,%d,0", board, ch);
        s += Line(":gadgrp,0,%d,%d,%d", board, ch, ch % 4);
        s += Line(":gdaoutlevel,0,%d,%d,18.00", board, ch);
        s += Line(":gdamute,0,%d,%d,0", board, ch);
      }
    }
    for (int side = 0; side <= 1; ++side) {
      // Blocks of 32 labels, 32 lines per side. The start index counts from 0 but the label text
      // from 1, so side 1 with start 32 begins with 'Out 33'.
      for (int first = 0; first < 1024; first += 32) {
        std::string l = ":llabel,0," + std::to_string(side) + "," + std::to_string(first) + ",32";
        for (int i = 0; i < 32; ++i)
          l += ",'" + std::string(side ? "Out " : "In ") + std::to_string(first + i + 1) + "'";
        s += l + "\r";
      }
    }
    // Starts at 1, unlike the labels and delays, and runs to 1921 in 16 lines. The modulo keeps
    // the values within 0 to 699; in the line starting at 641, entry 59 wraps to 0.
    for (int first = 1; first <= 2048; first += 128) {
      std::string l = ":lcross,0," + std::to_string(first) + ",128";
      for (int i = 0; i < 128; ++i) l += "," + std::to_string((first + i) % 700);
      s += l + "\r";
    }
    // Eight lines with the same values, from 0 to 15875 in steps of 125.
    for (int first = 0; first < 1024; first += 128) {
      std::string l = ":ldelay,0," + std::to_string(first) + ",128";
      for (int i = 0; i < 128; ++i) l += "," + std::to_string(i * 125);
      s += l + "\r";
    }
    for (const char* cmd : {"lrtpreena", "lrtpresort", "lrtpreactin"}) {
      std::string l = std::string(":") + cmd + ",0,1,32";
      for (int i = 0; i < 32; ++i) l += "," + std::to_string(i % 2);
      s += l + "\r";
    }
    std::string names = ":lrtprename,0,1,32";
    for (int i = 0; i < 32; ++i) names += ",'Preset " + std::to_string(i + 1) + "'";
    s += names + "\r";
    // Four lines for each of the eight pairs of card and port.
    for (int card = 1; card <= 4; ++card) {
      for (int port = 1; port <= 2; ++port) {
        s += Line(":gcmadiinmode,0,%d,%d,1", card, port);
        s += Line(":gcmadioutmode,0,%d,%d,1,0,1", card, port);
        s += Line(":gcifstatus,0,%d,%d,aS", card, port);
        s += Line(":gciflabel,0,%d,%d,'MADI %d/%d'", card, port, card, port);
      }
    }
    return s;
  }();
  return stream;
}

// Adds 1 for each carriage return. No reply contains one except at its end, so this is the number
// of lines.
int CountLines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\r';
  return n;
}

void BM_ParseReplyStream(benchmark::State& state) {
  const std::string& stream = ReplyStream();
  std::vector<char> work(stream.size());
  static SCommandCodec codec;
  // The index must be built before the first line is parsed. It is done outside the loop and so is
  // not timed.
  BuildCommandIndex(codec);
  SInstruction record;
  int records = 0;
  for (auto _ : state) {
    // The parser is given writable memory, so each pass starts from a fresh copy. The floor makes
    // the same copy, which keeps the two times comparable.
    std::memcpy(work.data(), stream.data(), stream.size());
    int pos = 0;
    const int length = static_cast<int>(work.size());
    records = 0;
    while (pos < length) {
      const int n = ParseCommandLine(codec, work.data() + pos, length - pos, &record);
      // A result of 0 means no progress; without this exit the loop would stay at the same
      // position forever.
      if (n == 0) break;
      // Counts a line when it gave a complete record with a known command, so an unrecognised line
      // shows up as a shortfall in the check after the loop.
      records += codec.recordReady && record.code != kNoCommand;
      pos += n;
    }
    benchmark::DoNotOptimize(record);
  }
  // The count is reset at the start of each pass, so this compares the last pass with the expected
  // number of lines.
  if (records != CountLines(stream)) state.SkipWithError("a line of the stream did not parse");
  state.SetItemsProcessed(state.iterations() * CountLines(stream));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
  state.counters["lines"] = CountLines(stream);
}
BENCHMARK(BM_ParseReplyStream);

// The floor: copy the same bytes and cut them at each carriage return, nothing more.
void BM_ParseReplyStream_Floor(benchmark::State& state) {
  const std::string& stream = ReplyStream();
  std::vector<char> work(stream.size());
  for (auto _ : state) {
    // Needed in every pass, because the loop below overwrites the carriage returns with zeros; a
    // second pass over the same buffer would find no lines.
    std::memcpy(work.data(), stream.data(), stream.size());
    char* p = work.data();
    char* end = p + work.size();
    int lines = 0;
    while (p < end) {
      char* cr = static_cast<char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
      if (!cr) break;
      *cr = 0;
      ++lines;
      p = cr + 1;
    }
    benchmark::DoNotOptimize(lines);
    // Makes the compiler treat the buffer as read, so the copy and the written zeros can't be
    // dropped as unused.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * CountLines(stream));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_ParseReplyStream_Floor);

}  // namespace
