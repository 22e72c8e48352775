/*
 * Turns received bytes into instruction records. ParseCommandLine cuts out one line, splits it in
 * place into name, status and argument tokens, finds the command in the codec's name index and
 * reads the tokens by that command's layout, which ends in a filled record or an error record. The
 * values of list replies go to the codec's list buffers instead, from which the Get functions copy
 * them until another reply overwrites them. The index has to be built before the first line is
 * parsed, and the tokens point into the caller's buffer.
 */
#include "CommandParser.h"

#include <algorithm>
#include <cstring>

namespace {

template <typename T, std::size_t N>
void ClearList(T (&list)[N]) {
  std::fill(std::begin(list), std::end(list), T{});
}

bool IsPrefix(char c) {
  return c == '!' || c == '%' || c == '&' || c == ':' || c == '?';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads an optional "-" (when allowed) and 1..maxDigits digits from p, which then points after
// them. The caller decides what may follow.
bool ReadDigits(const char*& p, bool allowSign, int maxDigits, bool* negative, u64* magnitude) {
  *negative = false;
  if (allowSign && *p == '-') {
    *negative = true;
    ++p;
  }
  u64 v = 0;
  int n = 0;
  while (IsDigit(*p)) {
    // The digit limit counts leading zeros too and keeps the sum far inside 64 bits.
    if (++n > maxDigits) return false;
    v = v * 10 + static_cast<u64>(*p++ - '0');
  }
  *magnitude = v;
  return n > 0;
}

// Callers limit the magnitude to at most seven digits, so neither the cast nor the negation can
// overflow.
std::int32_t Signed(bool negative, u64 magnitude) {
  auto v = static_cast<std::int32_t>(magnitude);
  return negative ? -v : v;
}

// Copied bytewise because args is a plain character array and the offset comes from the layout.
void PutInt(SInstruction& r, const SFieldSpec& s, std::int32_t v) {
  std::memcpy(r.args + s.offset, &v, sizeof v);
}

// Reads one field of the layout from its token into the record.
bool ReadField(SInstruction& r, const SFieldSpec& s, const char* token) {
  switch (s.type) {
    case FT_INT: {
      std::int32_t v;
      if (!ReadInteger(token, &v)) return false;
      PutInt(r, s, v);
      return true;
    }
    case FT_UNSIGNED: {
      u32 v;
      if (!ReadUnsigned(token, &v)) return false;
      // The bits are kept unchanged: 4294967295 is stored as the same four bytes as -1.
      PutInt(r, s, static_cast<std::int32_t>(v));
      return true;
    }
    case FT_FIXED: {
      SFixedPoint v;
      if (!ReadFixed(token, &v)) return false;
      // The field takes eight bytes: the sign flag at 0, the whole part at 4 and the hundredths at
      // 6.
      std::memcpy(r.args + s.offset, &v.negative, 4);
      std::memcpy(r.args + s.offset + 4, &v.whole, 2);
      std::memcpy(r.args + s.offset + 6, &v.hundredths, 2);
      return true;
    }
    // Text fields cannot fail: a text without an opening quote is stored empty, and one that is
    // too long is cut.
    case FT_QUOTED:
      ReadQuotedText(token, r.args + s.offset, s.width);
      return true;
    case FT_RAW:
      ReadBareText(token, r.args + s.offset, s.width);
      return true;
    default:
      return false;
  }
}

// Null stands for a field the line does not carry; for a field of the layout the caller turns that
// into a failed line.
const char* Token(const SCommandCodec& c, int i) {
  return i < c.tokenCount ? c.tokens[i] : nullptr;
}

// "gswver": the board position, then up to five pairs of item name and version texts.
bool ReadSwVersion(SCommandCodec& c, SInstruction& r, const SCommandFormat& f) {
  const char* position = Token(c, 0);
  if (!position || !ReadField(r, f.fields[0], position)) return false;
  // The division drops an unpaired last token, such as a tag: position, name, version and tag are
  // four tokens, and (4 - 1) / 2 gives one pair.
  int pairs = (c.tokenCount - 1) / 2;
  if (pairs > 5) pairs = 5;
  for (int i = 0; i < pairs; ++i) {
    ReadField(r, f.fields[SwVersionNameField(i) - 1], c.tokens[2 * i + 1]);
    ReadField(r, f.fields[SwVersionValueField(i) - 1], c.tokens[2 * i + 2]);
  }
  return true;
}

// "lppmid": the stream ids up to a tag token, at most 32.
bool ReadStreamIds(SCommandCodec& c) {
  // One token more than the capacity is allowed for the tag. With no tokens or too many, the line
  // still counts as read and the ids of the previous reply stay.
  if (c.tokenCount < 1 || c.tokenCount > kStreamIdCapacity + 1) return true;
  ClearList(c.streamIds);
  for (int i = 0; i < c.tokenCount && i < kStreamIdCapacity; ++i) {
    if (c.tokens[i][0] == '*') break;
    if (!ReadUnsigned(c.tokens[i], &c.streamIds[i])) return false;
  }
  return true;
}

// The values of a list reply, read from the tokens after its leading fields.
bool ReadListValues(SCommandCodec& c, SInstruction& r, const SCommandFormat& f, const SListCommand& l) {
  const int lead = f.replyCount;
  // The leading fields are already in the record: the first one is where the run starts, the last
  // one is the number of values. The start is held in 64 bits so that adding the count cannot
  // overflow.
  const std::int64_t first = r.GetInt(f.reply[0]);
  const std::int32_t count = r.GetInt(f.reply[lead - 1]);
  if (count < 0 || count > l.capacity) return false;
  // For commands with the input limit, start plus count may reach 15: start 1 with 14 values
  // passes, start 2 with 14 does not.
  if (l.inputLimit && first + count > 15) return false;
  // A reply with an error status is accepted without values, and the buffer keeps those of an
  // earlier reply. The count has been checked by then, so a bad one fails the line whatever the
  // status.
  if (r.status != 0) return true;
  if (lead + count > c.tokenCount) return false;
  const char* const* values = c.tokens + lead;
  switch (l.buffer) {
    case LB_ROUTING:
    case LB_SYNC:
    case LB_INPUT_RATES:
    case LB_LEVEL_DETECTOR:
    case LB_DELAY:
    case LB_PRESET_VALUES: {
      std::int32_t* dest = l.buffer == LB_ROUTING          ? c.routingValues
                           : l.buffer == LB_SYNC           ? c.syncValues
                           : l.buffer == LB_INPUT_RATES    ? c.inputRates
                           : l.buffer == LB_LEVEL_DETECTOR ? c.levelDetectorValues
                           : l.buffer == LB_DELAY          ? c.delayValues
                                                           : c.presetValues;
      // The whole list is zeroed first, so a short reply leaves no values of a longer one behind
      // it. If a value is then unreadable, those before it remain in the buffer although the line
      // fails.
      std::fill_n(dest, l.capacity, 0);
      for (int i = 0; i < count; ++i) {
        if (!ReadInteger(values[i], &dest[i])) return false;
      }
      return true;
    }
    case LB_INPUT_STATUSES:
      ClearList(c.inputStatuses);
      for (int i = 0; i < count; ++i) {
        // The reply carries only the letters; the input numbers count up from the start, so with
        // start 3 the third entry is input 5.
        c.inputStatuses[i].input = static_cast<std::int32_t>(first + i);
        ReadBareText(values[i], c.inputStatuses[i].letters, 3);
      }
      return true;
    // Here the leading fields are side, first channel and count: side 1, channel 5 and count 3
    // label channels 5, 6 and 7 of side 1.
    case LB_LABEL_TEXTS: {
      ClearList(c.labelTexts);
      const std::int32_t side = r.GetInt(f.reply[0]);
      const std::int64_t channel = r.GetInt(f.reply[1]);
      for (int i = 0; i < count; ++i) {
        c.labelTexts[i].side = side;
        c.labelTexts[i].channel = static_cast<std::int32_t>(channel + i);
        ReadQuotedText(values[i], c.labelTexts[i].text, sizeof c.labelTexts[i].text);
      }
      return true;
    }
    case LB_PRESET_TEXTS: {
      ClearList(c.presetTexts);
      const bool byInput = r.code == CommandCode("lrtpreinname");
      const std::int64_t firstInput = byInput ? r.GetInt(f.reply[1]) : 0;
      for (int i = 0; i < count; ++i) {
        SListPresetText& e = c.presetTexts[i];
        if (byInput) {
          // Four inputs per preset: the run continues into the next preset.
          const std::int64_t n = firstInput + i - 1;
          // Starting at preset 2, input 3, n runs 2, 3, 4 and gives preset 2 input 3, preset 2
          // input 4, then preset 3 input 1.
          e.preset = static_cast<std::int32_t>(first + n / 4);
          e.input = static_cast<std::int32_t>(n % 4 + 1);
        } else {
          // The input stays 0 from the clearing above, as these names belong to a whole preset.
          e.preset = static_cast<std::int32_t>(first + i);
        }
        ReadQuotedText(values[i], e.text, sizeof e.text);
      }
      return true;
    }
    default:
      return true;
  }
}

// The count is checked against the buffer's capacity, not against the number of values the last
// reply held; dest must have room for count entries. On false nothing is copied.
template <typename T>
bool CopyList(const T* src, int capacity, int count, T* dest) {
  if (!dest || count < 0 || count > capacity) return false;
  std::copy_n(src, count, dest);
  return true;
}

}  // namespace

// Five digits could reach 99999, so the range is checked as well: -32767 to 32767 is accepted. The
// value is left untouched on failure.
bool ReadStatus(const char* token, std::int32_t* value) {
  bool negative;
  u64 magnitude;
  if (!token || !ReadDigits(token, true, 5, &negative, &magnitude) || *token || magnitude > 32767)
    return false;
  *value = Signed(negative, magnitude);
  return true;
}

// Accepts -9999999 to 9999999 and nothing after the digits, so a tag token such as "*12" is
// refused as a value.
bool ReadInteger(const char* token, std::int32_t* value) {
  bool negative;
  u64 magnitude;
  if (!token || !ReadDigits(token, true, 7, &negative, &magnitude) || *token) return false;
  *value = Signed(negative, magnitude);
  return true;
}

bool ReadUnsigned(const char* token, u32* value) {
  bool negative;
  u64 magnitude;
  if (!token || !ReadDigits(token, false, 10, &negative, &magnitude) || *token) return false;
  *value = static_cast<u32>(magnitude);
  return true;
}

// The sign goes into its own flag because a whole part of 0 cannot carry it: "-0.50" gives
// negative 1, whole 0 and hundredths 50. The point is required, with one or two digits after it.
bool ReadFixed(const char* token, SFixedPoint* value) {
  bool negative, fractionNegative;
  u64 whole, fraction;
  if (!token || !ReadDigits(token, true, 5, &negative, &whole) || whole > 32767 || *token != '.')
    return false;
  ++token;
  if (!ReadDigits(token, true, 2, &fractionNegative, &fraction) || *token) return false;
  value->negative = negative ? 1 : 0;
  value->whole = static_cast<std::int16_t>(whole);
  value->hundredths =
      static_cast<std::int16_t>(fractionNegative ? -static_cast<int>(fraction) : static_cast<int>(fraction));
  return true;
}

// Copies what stands between the first two quotes. The width limits the position in the token,
// opening quote included, so a width of 17 yields at most 16 characters and the closing zero still
// fits in dest. A missing closing quote is tolerated.
void ReadQuotedText(const char* token, char* dest, int width) {
  if (!dest || width <= 0) return;
  dest[0] = 0;
  if (!token) return;
  int i = 0;
  while (i < width && token[i] && token[i] != '\'') ++i;
  if (i >= width || token[i] != '\'') return;
  ++i;
  int n = 0;
  while (i < width && token[i] && token[i] != '\'') dest[n++] = token[i++];
  dest[n] = 0;
}

// Writes up to width characters and then a zero, so dest needs width + 1 bytes: the status letters
// are read with width 3 into an array of 4.
void ReadBareText(const char* token, char* dest, int width) {
  if (!dest || width < 0) return;
  int n = 0;
  if (token) {
    while (n < width && token[n]) {
      dest[n] = token[n];
      ++n;
    }
  }
  dest[n] = 0;
}

// Returns 0 for no tag as well as for a malformed one: "*42" gives 42, while "*-5" and "*70000"
// give 0.
u16 ReadTag(const char* token) {
  if (!token || *token != '*') return 0;
  ++token;
  bool negative;
  u64 magnitude;
  if (!ReadDigits(token, true, 5, &negative, &magnitude) || *token || negative || magnitude > 65535) return 0;
  return static_cast<u16>(magnitude);
}

// Returns how many bytes the caller can discard. Two stray bytes before ":abc" without a carriage
// return give 2, so the unfinished line stays for the next call; with the carriage return the
// result is 7. The buffer is modified, since separators become zero bytes.
int ParseCommandLine(SCommandCodec& codec, char* data, int length, SInstruction* out) {
  SCommandCodec& c = codec;
  c.lineLength = 0;
  c.lineStart = nullptr;
  c.prefix = 0;
  c.name[0] = 0;
  c.statusToken = nullptr;
  c.tokenCount = 0;
  c.failed = 0;
  c.recordReady = false;
  if (out) out->Reset();
  if (!data || length <= 0 || !out) return 0;

  // The line: from the first prefix character to the first carriage return after it.
  int start = 0;
  while (start < length && !IsPrefix(data[start])) ++start;
  if (start == length) return 0;
  char* line = data + start;
  auto* cr = static_cast<char*>(std::memchr(line + 1, '\r', static_cast<std::size_t>(length - start - 1)));
  if (!cr) return start;
  const int consumed = static_cast<int>(cr - data) + 1;
  *cr = 0;
  c.lineStart = line;
  c.lineLength = static_cast<int>(cr - line);
  c.prefix = *line;

  // Tokens, split at runs of commas; a zero byte ends the line's text like its end.
  char* p = line + 1;
  char* end = static_cast<char*>(std::memchr(p, 0, static_cast<std::size_t>(cr - p)));
  if (!end) end = cr;
  // Empty fields vanish, because leading commas are skipped: "a,,b" yields two tokens, not three.
  auto next = [&]() -> char* {
    while (p < end && *p == ',') ++p;
    if (p >= end) return nullptr;
    char* t = p;
    while (p < end && *p != ',') ++p;
    if (p < end) *p++ = 0;
    return t;
  };
  char* name = next();
  // The length test protects the copy into c.name. This failure and the one for too many tokens
  // return before recordReady is set, so they leave only the reset record.
  if (!name || std::strlen(name) > kMaxNameLength) {
    c.failed = 1;
    return consumed;
  }
  std::strcpy(c.name, name);
  // Only these two prefixes carry a status, so it is taken out before the arguments are numbered.
  if (c.prefix == ':' || c.prefix == '!') c.statusToken = next();
  while (char* t = next()) {
    if (c.tokenCount == kMaxArgumentTokens) {
      c.failed = 1;
      c.tokenCount = 0;
      return consumed;
    }
    c.tokens[c.tokenCount++] = t;
  }
  // Set before the fields are checked: from here on a bad line also produces a record, the error
  // record.
  c.recordReady = true;

  // The kind from the prefix, the command from its name.
  SInstruction& r = *out;
  // A "!" line gets the same kind as a "%" line, although it has a status.
  r.kind = c.prefix == '&' || c.prefix == '?' ? KIND_REQUEST : c.prefix == ':' ? KIND_REPLY : KIND_NOTIFY;
  int position = 0;
  const u16 named = FindCommand(c, c.name, &position) ? c.index[position] : kNoCommand;
  r.code = named;
  if (named == kNoCommand) c.failed = 1;

  // Status; a line without a status token counts as status 0.
  if (c.statusToken && !ReadStatus(c.statusToken, &r.status)) c.failed = 1;

  // Fields by the command's layout, in the order the reply carries them, then a list command's
  // values.
  if (!c.failed) {
    // Reached only with a known command, so named is a valid code for the layout lookup.
    const SCommandFormat& f = CommandFormat(named);
    if (named == CommandCode("gswver")) {
      if (!ReadSwVersion(c, r, f)) c.failed = 1;
    } else {
      // Token k belongs to the field whose number is reply[k]; field numbers start at 1, hence the
      // - 1. A missing token fails the line, while surplus ones are ignored here.
      for (int k = 0; k < f.replyCount && !c.failed; ++k) {
        const char* t = Token(c, k);
        if (!t || !ReadField(r, f.fields[f.reply[k] - 1], t)) c.failed = 1;
      }
    }
    // Must follow the fields, since the list's start and count are read back from the record.
    const SListCommand* l = FindListCommand(named);
    if (!c.failed && l) {
      if (l->buffer == LB_STREAM_IDS) {
        if (!ReadStreamIds(c)) c.failed = 1;
      } else if (l->buffer != LB_NONE) {
        if (!ReadListValues(c, r, f, *l)) c.failed = 1;
      }
    }
    if (!c.failed && named == CommandCode("aliverequest")) {
      r.kind |= KIND_ALIVE;
      r.status = 0;
    }
  }

  // Tag: a last argument token "*n"; it stays among the tokens.
  if (!c.failed && c.tokenCount > 0) r.tag = ReadTag(c.tokens[c.tokenCount - 1]);

  // A line that failed gives an error record: no command, argument 1 set, argument 2 the command
  // named (none when the name was unknown).
  if (c.failed) {
    // Fields read before the failure may already be in args, so they are wiped before the two
    // error arguments are set. Kind and any status that was read remain.
    std::memset(r.args, 0, sizeof r.args);
    r.code = kNoCommand;
    r.tag = 0;
    r.SetInt(1, 1);
    r.SetInt(2, named);
  }
  return consumed;
}

// This and the functions below hand out copies, so the result stays valid when the next line is
// parsed. Check the record's status first, as an error reply leaves older values here.
bool GetRoutingValues(const SCommandCodec& c, int count, std::int32_t* dest) {
  return CopyList(c.routingValues, kRoutingCapacity, count, dest);
}
bool GetLabelTexts(const SCommandCodec& c, int count, SListLabel* dest) {
  return CopyList(c.labelTexts, kLabelTextCapacity, count, dest);
}
bool GetSyncValues(const SCommandCodec& c, int count, std::int32_t* dest) {
  return CopyList(c.syncValues, kSyncCapacity, count, dest);
}
bool GetInputStatuses(const SCommandCodec& c, int count, SListInputStatus* dest) {
  return CopyList(c.inputStatuses, kInputStatusCapacity, count, dest);
}
bool GetInputRates(const SCommandCodec& c, int count, std::int32_t* dest) {
  return CopyList(c.inputRates, kInputRateCapacity, count, dest);
}
bool GetLevelDetectorValues(const SCommandCodec& c, int count, std::int32_t* dest) {
  return CopyList(c.levelDetectorValues, kLevelDetectorCapacity, count, dest);
}
// Entries past the last id read are 0, because the list is cleared before it is filled.
bool GetStreamIds(const SCommandCodec& c, int count, u32* dest) {
  return CopyList(c.streamIds, kStreamIdCapacity, count, dest);
}
bool GetDelayValues(const SCommandCodec& c, int count, std::int32_t* dest) {
  return CopyList(c.delayValues, kDelayCapacity, count, dest);
}
bool GetPresetValues(const SCommandCodec& c, int count, std::int32_t* dest) {
  return CopyList(c.presetValues, kPresetValueCapacity, count, dest);
}
bool GetPresetTexts(const SCommandCodec& c, int count, SListPresetText* dest) {
  return CopyList(c.presetTexts, kPresetTextCapacity, count, dest);
}
