#pragma once

// Reading and writing the rows of a unit as the routing-presets dialog does: missing rows read as
// 0 or empty text and are skipped on writing; texts go to the lists as their UTF-8 bytes.

#include <cstdarg>
#include <cstdio>
#include <string>

#include "IKvParams.h"
#include "shared/Conversions.h"
#include "shared/UnitTables.h"

namespace rtpre_detail {

inline bool FindRow(IKvParams* params, u32 id, u32 key, u32* row) {
  return params && params->FindParam(id, key, row) == KV_OK;
}

// 3 and 10 to 12 mean "not available".
inline bool Unavailable(tKvResult r) {
  return r == KV_NOT_APPLICABLE || r == KV_INACTIVE || r == KV_BAD_ARG || r == KV_NOT_FOUND;
}

inline bool RowAvailable(IKvParams* params, u32 row) {
  float value = 0.0f;
  if (params->GetValue(row, &value, nullptr) != KV_OK) value = 0.0f;
  return !Unavailable(params->CheckValue(row, value, 0));
}

// The row's value; `fallback` when the row is missing or cannot be read.
inline float ReadValue(IKvParams* params, u32 id, u32 key, float fallback = 0.0f) {
  u32 row = 0;
  float value = 0.0f;
  if (!FindRow(params, id, key, &row) || params->GetValue(row, &value, nullptr) != KV_OK) return fallback;
  return value;
}

inline std::wstring ReadText(IKvParams* params, u32 id, u32 key) {
  u32 row = 0;
  float value = 0.0f;
  std::wstring text;
  if (!FindRow(params, id, key, &row) || params->GetValue(row, &value, &text) != KV_OK) return {};
  return text;
}

// A whole number of a value as the lists show it (truncated; NaN and negatives give 0).
inline unsigned ToUnsigned(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967295.0f) return 0xFFFFFFFFu;
  return static_cast<unsigned>(v);
}

inline int ToInt(float v) {
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  return static_cast<int>(v);
}

// Writes a row where it exists, as the dialog writes: no text unless given, no skipped observer,
// no link flag, no owner. KV_NOT_FOUND for a missing row.
inline tKvResult WriteRow(IKvParams* params, u32 id, u32 key, float value, const std::wstring* text = nullptr,
                          bool localOnly = false, bool force = false) {
  u32 row = 0;
  if (!FindRow(params, id, key, &row)) return KV_NOT_FOUND;
  std::wstring copy = text ? *text : std::wstring();
  return params->SetValue(row, value, text ? &copy : nullptr, 0, false, 0, 0, localOnly, force);
}

inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

inline std::string ListText(const std::wstring& text) {
  return CConversions::WideToUtf8Lenient(text);
}

// The value name of a list row's value, when the value lies within the descriptor's range.
inline bool ValueName(const SParamDesc& desc, int value, std::string* name) {
  if (value < 0 || static_cast<double>(value) > static_cast<double>(desc.max)) return false;
  *name = desc.optionTexts ? ListText(desc.optionTexts[value]) : std::string();
  return true;
}

// Routing presets are a feature of the second generation.
inline bool IsPresetUnitType(const std::wstring& type) {
  return UnitFamilyOf(type) == tUnitFamily::SecondGen;
}

}  // namespace rtpre_detail
