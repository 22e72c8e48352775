#pragma once

// One argument of a command line as the engine builds it: the arguments of a command are given in
// the order the line carries them, and FillRequest puts each into the record field that the
// command's request prints at that place.

#include "Instruction.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

struct SLineArg {
  enum class tKind : u8 { Int, Fixed, Text };

  SLineArg(std::int32_t v) : kind(tKind::Int), value(v) {}
  SLineArg(u32 v) : kind(tKind::Int), value(static_cast<std::int32_t>(v)) {}
  SLineArg(SFixedPoint f) : kind(tKind::Fixed), fixed(f) {}
  SLineArg(std::string_view t) : kind(tKind::Text), text(t) {}
  SLineArg(const char* t) : kind(tKind::Text), text(t) {}
  SLineArg(std::string t) : kind(tKind::Text), text(std::move(t)) {}

  // A text that is cut to what its field holds (texts taken from rows); any other text that does
  // not fit is refused.
  static SLineArg Cut(std::string t) {
    SLineArg a(std::move(t));
    a.cut = true;
    return a;
  }

  tKind kind;
  std::int32_t value = 0;
  SFixedPoint fixed{};
  std::string text;
  bool cut = false;
};

// Clears `record` and fills the fields the request of `code` carries, in line order, from `args`.
// E_KV_INVALID (the record is then not to be sent) when the count or the kind of an argument does
// not match the command's request, or a text does not fit its field.
HRESULT FillRequest(SInstruction& record, u16 code, std::initializer_list<SLineArg> args);
HRESULT FillRequest(SInstruction& record, u16 code, const SLineArg* args, std::size_t count);
