#pragma once

// The commands a simulated network unit answers, with the layout of each command's fields and
// which of them a request and a reply carry. This is the unit's own table: the simulator never
// learns what to answer from the program's code.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace unitsim {

// One field of a command's record.
struct SField {
  enum Type : unsigned char {
    Int,     // signed decimal
    Uns,     // unsigned decimal
    Fix,     // fixed point with two decimals
    Text,    // text between single quotes, at most width - 1 characters
    Raw,     // bare characters, at most width characters
    Unused,  // a field of the family's layout that this command does not carry
  };
  Type type;
  int width;
};

// A single command. Field numbers count the layout's fields from 1, in the order in which a line
// carries them.
struct SCommand {
  const char* name;
  // The state a command reads or writes: a get command and its set command share the name of
  // the get command; every other command is a family of its own.
  const char* family;
  std::vector<SField> layout;
  std::vector<int> request;   // fields a request carries (for a get: its key fields)
  std::vector<int> reply;     // fields a reply carries
  bool versionPairs = false;  // the reply carries up to five pairs of texts after its fields
};

// A list command: a request names a run of elements of one family; the reply repeats the
// request's fields and then carries one value per element, or none (then the unit follows the
// bare list reply with the single reply of every element).
struct SListCommand {
  enum Values : unsigned char { Ints, Texts, Letters, None };
  const char* name;
  const char* element;  // the get command of the elements
  int requestFields;    // number of integer fields the request carries
  int countField;       // 1-based index of the count among them
  Values values;
  int valueField;  // the element's field that a value is (for Ints, Texts, Letters)
  // How the element key follows from the request: for each key field of the element, the index
  // of the request field it is taken from (1-based); the field marked as `runs` counts up with
  // the element number.
  std::vector<int> keyFrom;
  int runs;                       // 1-based position in keyFrom of the key field that counts up
  bool rollsOverPresets = false;  // four inputs per preset: the run continues into the next one
};

const std::vector<SCommand>& Commands();
const std::vector<SListCommand>& ListCommands();

const SCommand* FindCommand(std::string_view name);
const SListCommand* FindListCommand(std::string_view name);

// The get command of a family (its own command when the family has no get).
const SCommand* FamilyCommand(std::string_view family);

// A field of a family's record that holds something other than its type's zero on a unit that was
// never set: its number (from 1) and what it holds, in the stored form. The wire is not always the
// parameter: a trigger's mode travels as its list value + 1, so a unit's "Disabled" reads 1.
struct SFreshField {
  int field;
  const char* value;
};
// Those of a family, each field once; empty for most families.
const std::vector<SFreshField>& FreshFields(std::string_view family);

}  // namespace unitsim
