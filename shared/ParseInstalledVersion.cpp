#include "shared/ParseInstalledVersion.h"

#include <limits>

namespace {
bool IsBlank(wchar_t c) {
  return c == L' ' || (c >= L'\t' && c <= L'\r');
}

// Reads one unsigned field the way "%u" does: leading blanks skipped, then at least one digit.
// Signs are not taken: a version field is never negative. Very long digit runs saturate.
bool ReadField(const std::wstring& s, std::size_t& pos, u32& value) {
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  if (pos >= s.size() || s[pos] < L'0' || s[pos] > L'9') return false;
  u64 v = 0;
  for (; pos < s.size() && s[pos] >= L'0' && s[pos] <= L'9'; ++pos) {
    v = v * 10 + static_cast<u64>(s[pos] - L'0');
    if (v > std::numeric_limits<u32>::max()) v = std::numeric_limits<u32>::max();
  }
  value = static_cast<u32>(v);
  return true;
}
}  // namespace

u32 ParseInstalledVersion(const std::wstring* text, std::wstring item) {
  if (!text || text->empty() || item.empty()) return 0;
  const std::size_t at = text->find(item);
  if (at == std::wstring::npos) return 0;
  std::size_t pos = at + item.size();

  // The pattern ": %u.%u.%u.%u": a colon, any blanks, then four fields separated by dots.
  u32 field[4] = {0, 0, 0, 0};
  if (pos < text->size() && (*text)[pos] == L':') {
    ++pos;
    for (int i = 0; i < 4; ++i) {
      if (i > 0) {
        if (pos >= text->size() || (*text)[pos] != L'.') break;
        ++pos;
      }
      if (!ReadField(*text, pos, field[i])) break;
    }
  }
  return field[0] * 1000000u + field[1] * 10000u + field[2] * 100u + field[3];
}
