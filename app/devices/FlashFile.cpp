// Reading and checking a firmware file: the header, the S3 records and the rules of which unit
// types take which firmware.

#include "app/devices/FlashFile.h"

#include <algorithm>

#include "shared/Conversions.h"
#include "shared/UnitTables.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int CFlashFile::TypeRow(const std::string& name) {
  // Bytes that are not UTF-8 name no type (every type name is), so the comparison stays byte for byte.
  std::wstring wide;
  if (!CConversions::TryUtf8ToWide(name, wide)) return -1;
  return FindUnitType(wide);
}

std::string CFlashFile::CheckRecord(std::string_view line, u32* address) {
  if (line.size() < 2 || line[0] != 'S' || line[1] != '3') return "not an S3 record";
  if (line.size() > kMaxRecordLine) return "record too long";
  const std::string_view hex = line.substr(2);
  for (char c : hex)
    if (HexValue(c) < 0) return "character that is not a hex digit";
  if (hex.size() % 2 != 0) return "odd number of hex digits";
  // Byte count, four address bytes and the checksum at the least.
  if (hex.size() < 2 * 6) return "record too short";
  std::vector<u8> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<u8>(HexValue(hex[2 * i]) * 16 + HexValue(hex[2 * i + 1]));
  if (bytes[0] != bytes.size() - 1) return "byte count does not match the record";
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) sum += bytes[i];
  if (static_cast<u8>(~sum & 0xFF) != bytes.back()) return "checksum does not match";
  if (address)
    *address = (static_cast<u32>(bytes[1]) << 24) | (static_cast<u32>(bytes[2]) << 16) |
               (static_cast<u32>(bytes[3]) << 8) | bytes[4];
  return {};
}

// ";Type:<type>,Release:<release>": the type ends at a comma, an apostrophe or the line's end and
// is not empty; the release runs to the next blank and is not empty. Anything else is no header.
void CFlashFile::ReadHeader(std::string_view line) {
  constexpr std::string_view kType = ";Type:";
  constexpr std::string_view kRelease = ",Release:";
  if (line.substr(0, kType.size()) != kType) return;
  std::size_t pos = kType.size();
  const std::size_t typeEnd = line.find_first_of(",'", pos);
  if (typeEnd == std::string_view::npos || typeEnd == pos) return;
  const std::string_view type = line.substr(pos, typeEnd - pos);
  pos = typeEnd;
  if (line.substr(pos, kRelease.size()) != kRelease) return;
  pos += kRelease.size();
  while (pos < line.size() && (line[pos] == ' ' || (line[pos] >= '\t' && line[pos] <= '\r'))) ++pos;
  std::size_t end = pos;
  while (end < line.size() && !(line[end] == ' ' || (line[end] >= '\t' && line[end] <= '\r'))) ++end;
  if (end == pos) return;
  m_type = std::string(type);
  m_release = std::string(line.substr(pos, end - pos));
  m_hasHeader = true;
}

bool CFlashFile::Read(std::string_view bytes, SError* error) {
  *this = CFlashFile();
  SError local;
  SError& e = error ? *error : local;
  e = SError();
  if (bytes.size() > kMaxFileBytes) {
    e.reason = "the file is too large for a firmware file";
    return false;
  }
  bool headerSeen = false;
  unsigned lineNumber = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line[0] == ';') {
      if (!headerSeen) ReadHeader(line);
      headerSeen = true;
      continue;
    }
    if (line.size() < 2 || line[0] != 'S' || line[1] != '3') continue;
    SRecord record;
    const std::string reason = CheckRecord(line, &record.address);
    if (!reason.empty()) {
      e.lineNumber = lineNumber;
      e.reason = reason;
      m_records.clear();
      return false;
    }
    record.line = std::string(line);
    record.lineNumber = lineNumber;
    m_records.push_back(std::move(record));
  }
  if (m_records.empty()) {
    e.reason = "the file holds no firmware record";
    return false;
  }
  return true;
}

u32 CFlashFile::VersionNumber(std::string_view release) {
  u32 field[4] = {0, 0, 0, 0};
  std::size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (pos >= release.size() || release[pos] != '.') break;
      ++pos;
    }
    if (pos >= release.size() || release[pos] < '0' || release[pos] > '9') break;
    u64 v = 0;
    for (; pos < release.size() && release[pos] >= '0' && release[pos] <= '9'; ++pos)
      v = std::min<u64>(v * 10 + static_cast<u64>(release[pos] - '0'), 0xFFFFFFFFu);
    field[i] = static_cast<u32>(v);
  }
  return field[0] * 1000000u + field[1] * 10000u + field[2] * 100u + field[3];
}

bool CFlashFile::TypeFits(const std::string& fileType, const std::string& unitType) {
  const int file = TypeRow(fileType);
  const int unit = TypeRow(unitType);
  if (file < 0 || unit < 0) return false;
  if (file == unit) return true;
  // The firmware of three types serves a whole line; the others serve their own type only.
  switch (file) {
    case kTypeRinta:
      return IsFirstGen(unit);
    case kTypeVesko:
      return UnitFamilyOf(unit) == tUnitFamily::SecondGen;
    case kTypeRalda:
      return IsCompactConverter(unit);
    default:
      return false;
  }
}
