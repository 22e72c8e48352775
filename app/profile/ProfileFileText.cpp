/*
 * Turns the text of profile lines into keys and typed values, and texts and floats back into file
 * form. SplitLine cuts a line into two views and FindKey maps the key to its table index.
 * ScanFields and ScanNumbers then walk the value with a CScanner, whose position moves past what
 * each read takes. Scanning stops at the first field that does not fit, so callers compare the
 * returned count with the count they need.
 */
#include "ProfileFileText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kvprof {

// The order must match EKey, because readers switch on the position FindKey returns as an EKey
// value. A key inserted in only one of the two shifts the meaning of those after it.
const char* const kKeys[K_KEY_COUNT] = {
    "program_name",   "program_ver",     "file_ver",        "profile_unit",      "prof_unit_type",
    "gulmo_unit",     "prof_unit_hw",    "group_format",    "format_role",       "num_groups",
    "group_desc",     "group_name",      "elem_desc",       "elem_par",          "profile_type",
    "mon_cntl_param", "mon_cntl_string", "gulmo_layer_act", "gulmo_switch_conf", "selva_layer",
    "selva_sw_conf",
};

int FindKey(std::string_view key) {
  for (int i = 0; i < K_KEY_COUNT; ++i)
    if (key == kKeys[i]) return i;
  return -1;
}

namespace {

// The position of the first of the characters a or CR or LF, or the text's size. One pass: a
// find_first_of searches the set once per character, which made splitting the lines a large part
// of reading a profile.
std::size_t EndOfField(std::string_view text, char a) {
  std::size_t i = 0;
  while (i < text.size() && text[i] != a && text[i] != '\r' && text[i] != '\n') ++i;
  return i;
}

}  // namespace

int SplitLine(std::string_view line, std::string_view* key, std::string_view* value) {
  const std::size_t keyLength = EndOfField(line, '=');
  *key = line.substr(0, keyLength);
  *value = {};
  if (keyLength == 0) return 0;
  if (keyLength == line.size() || line[keyLength] != '=') return 1;
  // Only the first '=' splits, so "group_name=a=b" gives the value "a=b".
  const std::string_view rest = line.substr(keyLength + 1);
  *value = rest.substr(0, EndOfField(rest, '\''));
  return value->empty() ? 1 : 2;
}

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

class CScanner {
 public:
  explicit CScanner(std::string_view text) : m_text(text) {}

  bool Literal(char c) {
    if (m_pos >= m_text.size() || m_text[m_pos] != c) return false;
    ++m_pos;
    return true;
  }

  // Leading white space stays skipped even on failure, but a sign without digits is not consumed
  // and *out is not written.
  bool Unsigned(u32* out) {
    SkipSpace();
    std::size_t p = m_pos;
    bool negative = false;
    if (p < m_text.size() && (m_text[p] == '+' || m_text[p] == '-')) negative = m_text[p++] == '-';
    const std::size_t digits = p;
    u64 value = 0;
    bool overflow = false;
    while (p < m_text.size() && m_text[p] >= '0' && m_text[p] <= '9') {
      // Once the value passes 32 bits it is no longer accumulated, so the u64 cannot overflow; the
      // remaining digits are still consumed so that the separator comes next.
      if (!overflow) {
        value = value * 10 + static_cast<u64>(m_text[p] - '0');
        overflow = value > 0xFFFFFFFFull;
      }
      ++p;
    }
    if (p == digits) return false;
    m_pos = p;
    // Too large a number saturates before the sign is applied: "4294967296" gives 0xFFFFFFFF, and
    // "-1" wraps to the same value.
    u32 v = overflow ? 0xFFFFFFFFu : static_cast<u32>(value);
    *out = negative ? 0u - v : v;
    return true;
  }

  bool Float(float* out) {
    SkipSpace();
    std::size_t p = m_pos;
    bool negative = false;
    if (p < m_text.size() && (m_text[p] == '+' || m_text[p] == '-')) negative = m_text[p++] == '-';
    // from_chars accepts a minus itself, so without this test "+-1" would be read as -1.
    if (p < m_text.size() && (m_text[p] == '+' || m_text[p] == '-')) return false;
    double value = 0.0;
    const char* begin = m_text.data() + p;
    const char* end = m_text.data() + m_text.size();
    const auto [next, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (next == begin) return false;
    // from_chars leaves value untouched when out of range; infinity makes the finite test below
    // refuse the field.
    if (ec == std::errc::result_out_of_range) value = HUGE_VAL;
    if (negative) value = -value;
    const float f = static_cast<float>(value);
    // Tested after narrowing, since 1e39 is finite as a double but not as a float. It also refuses
    // the "inf" and "nan" that from_chars accepts.
    if (!std::isfinite(f)) return false;
    m_pos = static_cast<std::size_t>(next - m_text.data());
    *out = f;
    return true;
  }

  // The comma is left in place for the caller's Literal, and white space is kept as part of the
  // text.
  bool Text(std::string* out, bool toComma) {
    std::size_t end = toComma ? m_text.find(',', m_pos) : std::string_view::npos;
    if (end == std::string_view::npos) end = m_text.size();
    if (end == m_pos) return false;
    out->assign(m_text.substr(m_pos, end - m_pos));
    m_pos = end;
    return true;
  }

  // A comma does not end a word: "a,b c" gives "a,b".
  bool Word(std::string* out) {
    SkipSpace();
    std::size_t end = m_pos;
    while (end < m_text.size() && !IsSpace(m_text[end])) ++end;
    if (end == m_pos) return false;
    out->assign(m_text.substr(m_pos, end - m_pos));
    m_pos = end;
    return true;
  }

 private:
  void SkipSpace() {
    while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
  }

  // A view only, so the scanned text must outlive the scanner.
  std::string_view m_text;
  std::size_t m_pos = 0;
};

}  // namespace

int ScanFields(std::string_view value, std::initializer_list<SField> fields) {
  CScanner s(value);
  int taken = 0;
  for (const SField& f : fields) {
    // White space before a comma ends the scan, while numbers skip it after one: "1, 2" yields two
    // numbers, "1 ,2" only one.
    if (taken > 0 && !s.Literal(',')) break;
    bool ok = false;
    switch (f.kind) {
      case SField::Unsigned:
        ok = s.Unsigned(static_cast<u32*>(f.out));
        break;
      case SField::Float:
        ok = s.Float(static_cast<float*>(f.out));
        break;
      case SField::Text:
        ok = s.Text(static_cast<std::string*>(f.out), true);
        break;
      case SField::Rest:
        ok = s.Text(static_cast<std::string*>(f.out), false);
        break;
      case SField::Word:
        ok = s.Word(static_cast<std::string*>(f.out));
        break;
    }
    if (!ok) break;
    ++taken;
  }
  return taken;
}

// Text after the n-th number is ignored: "1.2.3" with n = 2 and '.' returns 2. Entries of out past
// the returned count keep their old values.
int ScanNumbers(std::string_view value, u32* out, int n, char separator) {
  CScanner s(value);
  int taken = 0;
  while (taken < n) {
    if (taken > 0 && !s.Literal(separator)) break;
    if (!s.Unsigned(&out[taken])) break;
    ++taken;
  }
  return taken;
}

std::string CleanText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n' && c != '\'' && c != '\0') out.push_back(c);
  return out;
}

std::string FormatFloat(float value) {
  // The longest finite float takes 47 characters: a sign, 39 digits, the point and six decimals.
  char buffer[400];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 6);
  if (ec != std::errc()) return "0.000000";
  return std::string(buffer, end);
}

}  // namespace kvprof
