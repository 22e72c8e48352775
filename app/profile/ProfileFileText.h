#pragma once

// The text forms of the monitor profile file: the key table, the split of a line into key and
// value, and the field scanner the line readers use. Numbers are read and written in the C form
// (a point as decimal separator) whatever locale the program runs in.

#include "KvTypes.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace kvprof {

// The keys in table order; a key's position is its index.
enum EKey : int {
  K_PROGRAM_NAME = 0,
  K_PROGRAM_VER,
  K_FILE_VER,
  K_PROFILE_UNIT,
  K_PROF_UNIT_TYPE,
  K_GULMO_UNIT,
  K_PROF_UNIT_HW,
  K_GROUP_FORMAT,
  K_FORMAT_ROLE,
  K_NUM_GROUPS,
  K_GROUP_DESC,
  K_GROUP_NAME,
  K_ELEM_DESC,
  K_ELEM_PAR,
  K_PROFILE_TYPE,
  K_MON_CNTL_PARAM,
  K_MON_CNTL_STRING,
  K_GULMO_LAYER_ACT,
  K_GULMO_SWITCH_CONF,
  K_SELVA_LAYER,
  K_SELVA_SW_CONF,
  K_KEY_COUNT,
};

extern const char* const kKeys[K_KEY_COUNT];

// The key's index, or -1 for a text that is no key (exact, case-sensitive comparison).
int FindKey(std::string_view key);

// Splits "key=value": the key runs to the first '=', CR or LF; the value runs from the '=' to the
// first apostrophe, CR or LF. 0 when the line has no key, 1 for a key without value (value then
// empty), 2 for both.
int SplitLine(std::string_view line, std::string_view* key, std::string_view* value);

// One field of a comma-separated value.
struct SField {
  enum EKind {
    Unsigned,  // decimal number, optional sign (a negative one wraps); u32*
    Float,     // decimal fraction in the C form; a value that is not finite is not taken; float*
    Text,      // one or more characters up to the next comma; std::string*
    Rest,      // one or more characters to the end; std::string*
    Word,      // leading white space skipped, then one or more characters up to white space; std::string*
  };
  EKind kind;
  void* out;
};

// Scans the fields in order, separated by single commas; the number of fields taken (a field
// that is not taken ends the scan and leaves its output as it was).
int ScanFields(std::string_view value, std::initializer_list<SField> fields);
// n unsigned numbers separated by `separator`.
int ScanNumbers(std::string_view value, u32* out, int n, char separator = ',');

// Text for a line: CR, LF, NUL and apostrophes are removed, so that no text can end or cut a line.
std::string CleanText(std::string_view text);
// "%f": six decimals with a point.
std::string FormatFloat(float value);

}  // namespace kvprof
