/*
 * Reads and writes single arguments of a command record as raw bytes. Each accessor asks Field for
 * the numbered field in the layout of the record's current code, checks that its type fits, then
 * copies to or from args at the field's offset. The code has to be set, as by Reset, before the
 * arguments are, because another code gives the same bytes another meaning.
 */
#include "Instruction.h"

#include <cstring>

namespace {

const SFieldSpec* Field(const SInstruction& r, int field) {
  const SCommandFormat& f = CommandFormat(r.code);
  if (field < 1 || field > f.fieldCount) return nullptr;
  return &f.fields[field - 1];
}

bool IsIntType(char t) {
  return t == FT_INT || t == FT_UNSIGNED || t == FT_UNUSED;
}

// Characters a text field may hold: a quoted text keeps its last byte for the terminator.
std::size_t TextRoom(const SFieldSpec& s) {
  // A t17 field has room for 16 characters, an r3 field for 3, since its terminator lies beyond
  // the width. The table refuses t0, so the subtraction cannot wrap.
  return s.type == FT_QUOTED ? s.width - 1u : s.width;
}

}  // namespace

void SInstruction::Reset(u16 newCode, u8 newKind) {
  *this = SInstruction{};
  code = newCode;
  kind = newKind;
}

std::int32_t SInstruction::GetInt(int field) const {
  const SFieldSpec* s = Field(*this, field);
  if (!s || !IsIntType(s->type)) return 0;
  std::int32_t v;
  std::memcpy(&v, args + s->offset, sizeof v);
  return v;
}

u32 SInstruction::GetUnsigned(int field) const {
  return static_cast<u32>(GetInt(field));
}

SFixedPoint SInstruction::GetFixed(int field) const {
  const SFieldSpec* s = Field(*this, field);
  SFixedPoint v;
  if (!s || s->type != FT_FIXED) return v;
  std::memcpy(&v.negative, args + s->offset, 4);
  std::memcpy(&v.whole, args + s->offset + 4, 2);
  std::memcpy(&v.hundredths, args + s->offset + 6, 2);
  return v;
}

std::string_view SInstruction::GetText(int field) const {
  const SFieldSpec* s = Field(*this, field);
  if (!s || (s->type != FT_QUOTED && s->type != FT_RAW)) return {};
  const char* p = args + s->offset;
  // The view points into this record: it holds only while the record lives and the field is
  // unchanged.
  return {p, strnlen(p, TextRoom(*s))};
}

HRESULT SInstruction::SetInt(int field, std::int32_t value) {
  const SFieldSpec* s = Field(*this, field);
  if (!s || !IsIntType(s->type)) return E_KV_INVALID;
  std::memcpy(args + s->offset, &value, sizeof value);
  return S_OK;
}

HRESULT SInstruction::SetUnsigned(int field, u32 value) {
  return SetInt(field, static_cast<std::int32_t>(value));
}

HRESULT SInstruction::SetFixed(int field, SFixedPoint value) {
  const SFieldSpec* s = Field(*this, field);
  if (!s || s->type != FT_FIXED) return E_KV_INVALID;
  std::memcpy(args + s->offset, &value.negative, 4);
  std::memcpy(args + s->offset + 4, &value.whole, 2);
  std::memcpy(args + s->offset + 6, &value.hundredths, 2);
  return S_OK;
}

HRESULT SInstruction::SetText(int field, std::string_view text) {
  const SFieldSpec* s = Field(*this, field);
  if (!s || (s->type != FT_QUOTED && s->type != FT_RAW)) return E_KV_INVALID;
  if (text.size() > TextRoom(*s) || text.find('\0') != std::string_view::npos) return E_KV_INVALID;
  char* p = args + s->offset;
  // Clearing the whole field removes the tail of a longer earlier text and leaves a zero after the
  // new one.
  std::memset(p, 0, s->size);
  std::memcpy(p, text.data(), text.size());
  return S_OK;
}
