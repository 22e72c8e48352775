#pragma once

// A wx string as the UTF-8 bytes the rest of the program keeps its text in.

#include <wx/string.h>

#include <string>

inline std::string ToUtf8(const wxString& text) {
  // The buffer may point into a conversion the string holds, so the string outlives it here.
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return std::string(utf8.data(), utf8.length());
}
