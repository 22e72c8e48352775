#pragma once

// The simulated unit's side of the command lines: a reader that takes lines out of the bytes a
// host sends, faults and garbage included, and the writer of the unit's own lines.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/unitsim/SimCommands.h"

namespace unitsim {

// One line as a host sent it, split into its parts.
struct SLine {
  char prefix = 0;         // '?', '&', '%', ':' or '!'
  std::string name;        // command name
  bool hasStatus = false;  // ':' and '!' lines carry a status first
  std::string status;
  std::vector<std::string> args;  // argument tokens, the tag excluded
  unsigned tag = 0;               // 0 = no tag
  std::string data;               // what follows '#' on a firmware line
  std::string text;               // the whole line without its carriage return
  bool malformed = false;         // no name, a name too long or too many arguments
};

class CLineReader {
 public:
  // Longest line a unit accepts; a partial line that grows beyond it is thrown away and the
  // reader starts again at the next line start.
  static constexpr std::size_t kMaxLine = 1024;

  void Feed(const char* data, std::size_t length);
  // Takes the next complete line; false when none is complete yet.
  bool Next(SLine* line);
  // Bytes thrown away so far: bytes outside any line and over-long lines.
  std::size_t Discarded() const { return m_discarded; }
  std::size_t Pending() const { return m_buffer.size(); }

 private:
  std::string m_buffer;
  std::size_t m_discarded = 0;
};

// Splits the text of one line (without its carriage return) into its parts.
SLine SplitLine(std::string_view text);

bool IsLineStart(char c);

// Field readers: whether a token is a valid field of the type, and its value in the unit's
// stored form (numbers written plainly, texts without their quotes).
bool ReadField(const SField& field, const std::string& token, std::string* value);

// Writes a field's stored value as a line carries it.
std::string WriteField(const SField& field, const std::string& value);

// The default stored value of a field.
std::string DefaultField(const SField& field);

// Builds one line: prefix, name, the status when given, the tokens and the tag, and CR.
std::string BuildLine(char prefix, std::string_view name, const std::string* status,
                      const std::vector<std::string>& tokens, unsigned tag = 0);

}  // namespace unitsim
