// Feeds arbitrary bytes to the command-line parser the way the host does (again and again on what
// is left until nothing is consumed) and writes every record back as a line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "CommandCodec.h"
#include "CommandEncoder.h"
#include "CommandParser.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

SCommandCodec& Codec() {
  static SCommandCodec* codec = [] {
    auto* c = new SCommandCodec;
    BuildCommandIndex(*c);
    return c;
  }();
  return *codec;
}

void CheckRecord(SCommandCodec& codec, const SInstruction& r, std::size_t size) {
  Require(r.code <= kNoCommand);
  Require(codec.tokenCount >= 0 && codec.tokenCount <= kMaxArgumentTokens);
  if (r.code == kNoCommand) Require(r.GetInt(1) == 1 && r.GetInt(2) >= 0 && r.GetInt(2) <= kNoCommand);
  const SCommandFormat& f = CommandFormat(r.code);
  for (int k = 1; k <= f.fieldCount; ++k) {
    const SFieldSpec& s = f.fields[k - 1];
    if (s.type == FT_QUOTED) Require(r.GetText(k).size() < s.width);
    if (s.type == FT_RAW) Require(r.GetText(k).size() <= s.width);
  }

  // Whatever the record holds, its line is one line: a carriage return only at its end.
  char line[512];
  int n = EncodeCommandLine(codec, &r, line, sizeof line);
  Require(n >= 0 && n < static_cast<int>(sizeof line));
  if (n > 0) Require(std::memchr(line, '\r', static_cast<std::size_t>(n - 1)) == nullptr);
  // And a small buffer is never overrun (ASan watches the heap copy).
  const int small = static_cast<int>(size % 9);
  std::unique_ptr<char[]> out(new char[small > 0 ? small : 1]);
  Require(EncodeCommandLine(codec, &r, out.get(), small) <= (small > 0 ? small - 1 : 0));

  const SListCommand* l = FindListCommand(r.code);
  if (l && l->buffer != LB_NONE && f.replyCount > 0) {
    std::int32_t values[kRoutingCapacity];
    GetRoutingValues(codec, r.GetInt(f.reply[f.replyCount - 1]), values);
    SListPresetText texts[kPresetTextCapacity];
    GetPresetTexts(codec, r.GetInt(f.reply[f.replyCount - 1]), texts);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  SCommandCodec& codec = Codec();
  // An exact-size copy: any read past the given length is a finding.
  std::unique_ptr<char[]> buf(new char[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(buf.get(), data, size);
  const int length = static_cast<int>(size);
  int pos = 0;
  while (pos < length) {
    SInstruction r;
    const int n = ParseCommandLine(codec, buf.get() + pos, length - pos, &r);
    Require(n >= 0 && n <= length - pos);
    if (n == 0) break;
    if (codec.recordReady)
      CheckRecord(codec, r, size);
    else
      Require(r.code == kNoCommand);
    pos += n;
  }
  return 0;
}
