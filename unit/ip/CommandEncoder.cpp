#include "CommandEncoder.h"

#include <algorithm>
#include <cstring>

namespace {

// A byte that would change the line's structure at the unit: it ends the line, splits a field or
// closes a quoted text.
bool IsUnsafeTextByte(unsigned char b) {
  return b < 0x20 || b == 0x7F || b == ',' || b == '\'';
}

// Copies at most n characters of text, cut to what remains.
void Put(SCommandCodec& c, const char* text, std::size_t n, bool sanitize) {
  n = static_cast<std::size_t>(std::min<u64>(n, c.remaining));
  char* dest = c.buffer + c.length;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    dest[i] = sanitize && IsUnsafeTextByte(b) ? '_' : static_cast<char>(b);
  }
  c.length += static_cast<int>(n);
  c.remaining -= n;
}

void PutChar(SCommandCodec& c, char ch) {
  if (c.remaining == 0) return;
  c.buffer[c.length++] = ch;
  --c.remaining;
}

// Append-with-separator: the separator when there is room, then as much of the text as fits.
void Append(SCommandCodec& c, char separator, const char* text, std::size_t n, bool sanitize = false) {
  PutChar(c, separator);
  Put(c, text, n, sanitize);
}

// Decimal digits of v, at least minDigits of them (zeros in front), written backwards from end;
// returns the first character.
char* Digits(char* end, u32 v, int minDigits = 1) {
  char* p = end;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
    --minDigits;
  } while (v != 0 || minDigits > 0);
  return p;
}

// A signed value as printf's "%d" (minDigits 1) or "%.2d" (minDigits 2) writes it.
char* Signed(char* end, std::int32_t v, int minDigits = 1) {
  const u32 magnitude = v < 0 ? 0u - static_cast<u32>(v) : static_cast<u32>(v);
  char* p = Digits(end, magnitude, minDigits);
  if (v < 0) *--p = '-';
  return p;
}

void AppendInt(SCommandCodec& c, std::int32_t v) {
  char s[16];
  char* end = s + sizeof s;
  const char* p = Signed(end, v);
  Append(c, ',', p, static_cast<std::size_t>(end - p));
}

void AppendUnsigned(SCommandCodec& c, u32 v) {
  char s[16];
  char* end = s + sizeof s;
  const char* p = Digits(end, v);
  Append(c, ',', p, static_cast<std::size_t>(end - p));
}

// "%d.%.2d" of the whole and hundredths fields, behind a "-" when the negative flag is set.
void AppendFixed(SCommandCodec& c, const SFixedPoint& v) {
  char s[16];
  char* end = s + sizeof s;
  char* p = Signed(end, v.hundredths, 2);
  *--p = '.';
  p = Signed(p, v.whole);
  if (v.negative) *--p = '-';
  Append(c, ',', p, static_cast<std::size_t>(end - p));
}

// A quoted text: "'text'" as formatted into a 64-byte scratch buffer (at most 61 characters keep
// their closing quote; every quoted field is shorter).
void AppendQuoted(SCommandCodec& c, std::string_view text) {
  char s[64];
  const std::size_t n = std::min<std::size_t>(text.size(), sizeof s - 2);
  s[0] = '\'';
  std::memcpy(s + 1, text.data(), n);
  std::size_t len = n + 1;
  if (len < sizeof s - 1) s[len++] = '\'';
  PutChar(c, ',');
  PutChar(c, s[0]);
  Put(c, s + 1, n, true);
  Put(c, s + 1 + n, len - 1 - n, false);
}

void AppendField(SCommandCodec& c, const SInstruction& r, const SFieldSpec& s, int field) {
  switch (s.type) {
    case FT_INT:
      AppendInt(c, r.GetInt(field));
      break;
    case FT_UNSIGNED:
      AppendUnsigned(c, r.GetUnsigned(field));
      break;
    case FT_FIXED:
      AppendFixed(c, r.GetFixed(field));
      break;
    case FT_QUOTED:
      AppendQuoted(c, r.GetText(field));
      break;
    case FT_RAW: {
      std::string_view t = r.GetText(field);
      Append(c, ',', t.data(), t.size(), true);
      break;
    }
    default:
      break;
  }
}

}  // namespace

char CommandPrefix(int code, u8 kind) {
  switch (kind & 0xF0) {
    case KIND_REQUEST:
      return code >= 0 && code < kCommandCount && IpCommandTable[code][0] == 's' ? '&' : '?';
    case KIND_REPLY:
      return ':';
    default:
      return '%';
  }
}

u8 PrefixKind(char prefix) {
  if (prefix == '&' || prefix == '?') return KIND_REQUEST;
  if (prefix == ':') return KIND_REPLY;
  return KIND_NOTIFY;
}

void WriteTag(SCommandCodec& c, u16 tag) {
  if (!c.buffer) return;
  char s[8];
  char* end = s + sizeof s;
  char* p = Digits(end, tag);
  *--p = '*';
  Append(c, ',', p, static_cast<std::size_t>(end - p));
}

int EncodeCommandLine(SCommandCodec& codec, const SInstruction* record, char* out, int size) {
  SCommandCodec& c = codec;
  c.length = 0;
  c.remaining = 0;
  c.buffer = out;
  if (!out || size <= 0) return 0;
  c.remaining = static_cast<u64>(size) - 1;
  if (!record || record->code >= kCommandCount || IsPlaceholderCode(record->code)) return 0;
  const SInstruction& r = *record;

  PutChar(c, CommandPrefix(r.code, r.kind));
  const char* name = IpCommandTable[r.code];
  Put(c, name, std::strlen(name), false);
  if (r.kind & KIND_REPLY) AppendInt(c, r.status);

  const SCommandFormat& f = CommandFormat(r.code);
  for (int k = 0; k < f.requestCount; ++k) AppendField(c, r, f.fields[f.request[k] - 1], f.request[k]);

  if (c.remaining > 0) {
    if (r.tag != 0) WriteTag(c, r.tag);
    if (r.code == CommandCode("sprog") && r.GetInt(1) == 1) {
      std::string_view data = r.GetText(2);
      Append(c, '#', data.data(), data.size(), true);
    }
  }
  if (c.remaining > 0) {
    c.buffer[c.length] = '\r';
    ++c.length;
  }
  // The one line that its consumer reads as a zero-terminated text; the byte after the line is
  // always inside the buffer because one byte is never written.
  if (r.code == CommandCode("scrossip")) c.buffer[c.length] = 0;
  return c.length;
}
