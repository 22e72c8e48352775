#pragma once

// Small helpers shared by the processors: texts for the client library and the on/off primitives.

#include <string>

#include "platform/eucon/EuPrimitive.h"

// A unit or profile text narrowed to printable ASCII for the client library.
inline std::string EuNarrow(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  return out;
}

// An on/off primitive on the "KvSwitch" table in the given switch mode.
inline void EuSetupSwitchPrimitive(EuPrimitive p, EuHandle table, int mode) {
  p.Initialize(EU_TYPE_INT, 2);
  p.SetAlternateTable(table);
  p.SetSwitchMode(mode);
}
