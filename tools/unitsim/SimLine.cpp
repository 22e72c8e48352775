/*
 * Cuts a stream of bytes into command lines, splits a line into its parts and converts single
 * fields between their wire form and a stored form. Bytes gather in the reader through Feed, and
 * Next takes out one line ended by a carriage return at a time, passing it through SplitLine. That
 * split looks only at separators and sizes; whether a token suits its field's type is decided by
 * ReadField. In the other direction WriteField turns a stored value into a token, and BuildLine
 * joins tokens into a line that SplitLine can take apart again.
 */
#include "tools/unitsim/SimLine.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace unitsim {

namespace {

constexpr std::size_t kMaxName = 24;
constexpr std::size_t kMaxArgs = 160;

// The upper length bound also keeps the number conversions after it from overflowing.
bool AllDigits(std::string_view s, std::size_t lo, std::size_t hi) {
  if (s.size() < lo || s.size() > hi) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

bool IsLineStart(char c) {
  return c == '?' || c == '&' || c == '%' || c == ':' || c == '!';
}

void CLineReader::Feed(const char* data, std::size_t length) {
  m_buffer.append(data, length);
}

// Returns false when no complete line is held; a partial one stays in the buffer until more is
// fed. Bytes ahead of a line start are dropped and counted: "ab?x,1\r" discards two and yields
// "?x,1".
bool CLineReader::Next(SLine* line) {
  for (;;) {
    std::size_t start = 0;
    while (start < m_buffer.size() && !IsLineStart(m_buffer[start])) ++start;
    m_discarded += start;
    m_buffer.erase(0, start);
    if (m_buffer.empty()) return false;
    const std::size_t cr = m_buffer.find('\r');
    if (cr == std::string::npos) {
      if (m_buffer.size() <= kMaxLine) return false;
      // An over-long partial line: drop it up to the next line start.
      std::size_t next = 1;
      while (next < m_buffer.size() && !IsLineStart(m_buffer[next])) ++next;
      // The search began at 1, past the current line start, so each round removes at least one
      // byte and the loop comes to an end.
      m_discarded += next;
      m_buffer.erase(0, next);
      continue;
    }
    // A finished line that is too long goes as a whole, and the + 1 takes its carriage return
    // along.
    if (cr > kMaxLine) {
      m_discarded += cr + 1;
      m_buffer.erase(0, cr + 1);
      continue;
    }
    *line = SplitLine(std::string_view(m_buffer).substr(0, cr));
    // Erased only after the split, which reads the line through a view into this buffer.
    m_buffer.erase(0, cr + 1);
    return true;
  }
}

// For example ":x,ok,3,*7" gives the name "x", the status "ok", the single argument "3" and the
// tag 7.
SLine SplitLine(std::string_view text) {
  SLine line;
  line.text = std::string(text);
  if (text.empty()) {
    line.malformed = true;
    return line;
  }
  line.prefix = text[0];
  std::string_view rest = text.substr(1);
  // A firmware record follows the step behind '#'; no other command carries one.
  const std::size_t firstComma = rest.find_first_of(",#");
  // The record is cut off before the split at commas, so commas inside it do not break it up.
  if (rest.substr(0, firstComma) == "sprog") {
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
      line.data = std::string(rest.substr(hash + 1));
      rest = rest.substr(0, hash);
    }
  }
  std::vector<std::string> tokens;
  std::size_t i = 0;
  // With <= a trailing comma brings one last round, which adds nothing and leaves through the
  // break.
  while (i <= rest.size()) {
    const std::size_t comma = rest.find(',', i);
    const std::size_t end = comma == std::string_view::npos ? rest.size() : comma;
    if (end > i) tokens.emplace_back(rest.substr(i, end - i));  // empty fields do not exist
    if (comma == std::string_view::npos) break;
    i = comma + 1;
  }
  if (tokens.empty() || tokens[0].size() > kMaxName) {
    line.malformed = true;
    return line;
  }
  line.name = tokens[0];
  std::size_t next = 1;
  if (line.prefix == ':' || line.prefix == '!') {
    if (next < tokens.size()) {
      line.hasStatus = true;
      line.status = tokens[next++];
    }
  }
  line.args.assign(tokens.begin() + static_cast<std::ptrdiff_t>(next), tokens.end());
  // Reading the first character is fine because empty tokens were never stored.
  if (!line.args.empty() && line.args.back()[0] == '*') {
    const std::string t = line.args.back().substr(1);
    if (AllDigits(t, 1, 5)) {
      const unsigned long v = std::strtoul(t.c_str(), nullptr, 10);
      if (v <= 65535) line.tag = static_cast<unsigned>(v);
    }
    // The token leaves the arguments even when it does not read as a tag from 0 to 65535.
    line.args.pop_back();
  }
  if (line.args.size() > kMaxArgs) line.malformed = true;
  return line;
}

// Writes to value only on success, and in one normal form for numbers: "007" is stored as "7".
bool ReadField(const SField& field, const std::string& token, std::string* value) {
  switch (field.type) {
    case SField::Int: {
      const std::string_view digits =
          token.size() > 0 && token[0] == '-' ? std::string_view(token).substr(1) : std::string_view(token);
      if (!AllDigits(digits, 1, 10)) return false;
      const long long v = std::strtoll(token.c_str(), nullptr, 10);
      // Ten digits always fit a long long, so the range can be checked after the conversion.
      if (v < INT32_MIN || v > INT32_MAX) return false;
      *value = std::to_string(v);
      return true;
    }
    case SField::Uns: {
      if (!AllDigits(token, 1, 10)) return false;
      const unsigned long long v = std::strtoull(token.c_str(), nullptr, 10);
      if (v > UINT32_MAX) return false;
      *value = std::to_string(v);
      return true;
    }
    case SField::Fix: {
      const std::size_t dot = token.find('.');
      if (dot == std::string::npos) return false;
      std::string_view whole = std::string_view(token).substr(0, dot);
      const std::string_view frac = std::string_view(token).substr(dot + 1);
      const bool negative = !whole.empty() && whole[0] == '-';
      if (negative) whole.remove_prefix(1);
      if (!AllDigits(whole, 1, 5) || !AllDigits(frac, 1, 2)) return false;
      const long w = std::strtol(std::string(whole).c_str(), nullptr, 10);
      if (w > 32767) return false;
      long h = std::strtol(std::string(frac).c_str(), nullptr, 10);
      // A single decimal counts tenths: "3.5" becomes 50 hundredths and is stored as "3.50".
      if (frac.size() == 1) h *= 10;
      char out[48];
      // The sign is written apart because a whole part of 0 cannot carry it: "-0.5" gives "-0.50",
      // while "-0.0" gives "0.00".
      std::snprintf(out, sizeof out, "%s%ld.%02ld", negative && (w || h) ? "-" : "", w, h);
      *value = out;
      return true;
    }
    case SField::Text: {
      if (token.size() < 2 || token.front() != '\'' || token.back() != '\'') return false;
      const std::string inner = token.substr(1, token.size() - 2);
      if (inner.find('\'') != std::string::npos) return false;
      // The width counts one more than the characters allowed, and a width of 0 sets no limit.
      if (field.width > 0 && inner.size() > static_cast<std::size_t>(field.width - 1)) return false;
      *value = inner;
      return true;
    }
    case SField::Raw:
      if (token.empty() || (field.width > 0 && token.size() > static_cast<std::size_t>(field.width)))
        return false;
      // Without the cast, bytes from 0x80 up would be negative where char is signed and fail as
      // control characters.
      for (char c : token)
        if (c == '\'' || static_cast<unsigned char>(c) < 0x20) return false;
      *value = token;
      return true;
    case SField::Unused:
      return false;
  }
  return false;
}

std::string WriteField(const SField& field, const std::string& value) {
  if (field.type == SField::Text) return "'" + value + "'";
  return value;
}

// This is the stored form, so a text is empty here and gets its quotes from WriteField.
std::string DefaultField(const SField& field) {
  switch (field.type) {
    case SField::Fix:
      return "0.00";
    case SField::Text:
      return "";
    case SField::Raw:
      return "0";
    default:
      return "0";
  }
}

// A null status leaves that field out, and a tag of 0 means no tag is written.
std::string BuildLine(char prefix, std::string_view name, const std::string* status,
                      const std::vector<std::string>& tokens, unsigned tag) {
  std::string line(1, prefix);
  line += name;
  if (status) line += "," + *status;
  for (const std::string& t : tokens) line += "," + t;
  if (tag) line += ",*" + std::to_string(tag);
  line += '\r';
  return line;
}

}  // namespace unitsim
