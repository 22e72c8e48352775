#pragma once

// A firmware file (.flash) as read and checked before anything of it goes to a unit: the header
// line (";Type:<unit type>,Release:a.b.c.d"), and every S3 record line, checked whole (hex digits,
// byte count, checksum, address, length). The file is outside input and a bad record can leave a
// unit that no longer starts, so one bad line refuses the whole file; the lines that pass are kept
// exactly as they stood and go to the unit unchanged. A pure function of the bytes: no I/O.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "KvTypes.h"

class CFlashFile {
 public:
  // A file larger than this is refused unread (a whole image is a few megabytes).
  static constexpr std::size_t kMaxFileBytes = 64u * 1024u * 1024u;
  // The longest record line a unit takes in one programming step.
  static constexpr std::size_t kMaxRecordLine = 319;
  // The address from which an old unit takes its records only after a restart.
  static constexpr u32 kSplitAddress = 0x1700000;

  struct SRecord {
    std::string line;  // the line as it stood, without its line end
    u32 address = 0;
    unsigned lineNumber = 0;  // 1-based line of the file
  };

  // Why a file was refused; lineNumber 0 when the fault is not one line's.
  struct SError {
    unsigned lineNumber = 0;
    std::string reason;
  };

  // Reads and checks the bytes of a file. False (with the error) when any S3 line is bad, the file
  // is too large, or it holds no S3 record at all.
  bool Read(std::string_view bytes, SError* error);

  bool HasHeader() const { return m_hasHeader; }
  // The header's unit type (UTF-8, as in the file) and release text; empty without a header.
  const std::string& Type() const { return m_type; }
  const std::string& Release() const { return m_release; }
  const std::vector<SRecord>& Records() const { return m_records; }

  // a.b.c.d -> a*1000000 + b*10000 + c*100 + d in unsigned 32-bit arithmetic; fields that are
  // missing or do not read count as 0.
  static u32 VersionNumber(std::string_view release);
  // Whether firmware for unit type `fileType` may go into a unit of type `unitType` (UTF-8 names
  // compared byte for byte; both must be known unit types).
  static bool TypeFits(const std::string& fileType, const std::string& unitType);
  // The row of a unit-type name (UTF-8) in the table of unit types, -1 for none.
  static int TypeRow(const std::string& name);
  // Checks one line that starts with "S3"; empty when it is a sound record (address set), else the
  // reason.
  static std::string CheckRecord(std::string_view line, u32* address);

 private:
  void ReadHeader(std::string_view line);

  bool m_hasHeader = false;
  std::string m_type;
  std::string m_release;
  std::vector<SRecord> m_records;
};
