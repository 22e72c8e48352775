#pragma once

// The in-memory record of one command line of the network units. It travels between the request
// engine, the encoder, the parser and the reply dispatcher; only the line is ever sent.

#include <cstdint>
#include <string_view>

#include "IpCommandTable.h"
#include "KvTypes.h"

// Line kinds. The alive bit marks the alive exchange on top of a request or a reply.
enum : u8 {
  KIND_NOTIFY = 0x00,  // "%" (and "!" when parsed): expects no reply
  KIND_ALIVE = 0x08,
  KIND_REQUEST = 0x10,  // "&" for names beginning with "s", "?" for the others
  KIND_REPLY = 0x20,    // ":", carries a status
  KIND_ALIVE_REQUEST = 0x18,
  KIND_ALIVE_REPLY = 0x28,
};

// A fixed-point field: the sign is a flag of its own so that -0.50 keeps it.
struct SFixedPoint {
  u32 negative = 0;
  std::int16_t whole = 0;
  std::int16_t hundredths = 0;
};

// One command. The argument area holds the fields of the command's layout (CommandFormat(code))
// at their offsets; the accessors address a field by its number in the layout, counted from 1.
// An accessor given a field of another type, or a number outside the layout, reads 0 or the empty
// text and refuses to write (E_KV_INVALID).
struct SInstruction {
  u16 totalLength = 0;  // payload size + 6, set by the sender
  u8 reserved = 0;
  u8 kind = 0;
  u16 tag = 0;  // 0 = none; otherwise the line ends its arguments with ",*tag"
  u16 payloadSize = 0;
  u16 code = kNoCommand;
  std::int32_t status = 0;  // of ":" and "!" lines, -32767..32767
  alignas(4) char args[kArgumentAreaSize] = {};

  // Clears the whole record and sets the code and kind.
  void Reset(u16 newCode = kNoCommand, u8 newKind = 0);

  // Integer fields (n, u and the unused "." fields; u reads as its bit pattern).
  std::int32_t GetInt(int field) const;
  u32 GetUnsigned(int field) const;
  SFixedPoint GetFixed(int field) const;
  // Quoted (t) and bare (r) texts, up to their terminator or their room.
  std::string_view GetText(int field) const;

  HRESULT SetInt(int field, std::int32_t value);
  HRESULT SetUnsigned(int field, u32 value);
  HRESULT SetFixed(int field, SFixedPoint value);
  // Refuses (E_KV_INVALID, field unchanged) a text longer than the field's room (width - 1
  // characters for t, width for r) or one holding a zero byte: nothing is ever cut silently.
  HRESULT SetText(int field, std::string_view text);
};

// Field number of "gswver"'s i-th item name and version (i = 0..4), after the board position.
constexpr int SwVersionNameField(int i) {
  return 2 + i;
}
constexpr int SwVersionValueField(int i) {
  return 7 + i;
}
