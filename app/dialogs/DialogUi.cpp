// Texts shared by the dialogs' message boxes.

#include "app/dialogs/DialogUi.h"

#include <cstdio>

std::wstring ErrorCodeText(const std::wstring& text, u32 code) {
  wchar_t hex[16];
  std::swprintf(hex, 16, L"0x%08X", code);
  return text + L"\nError code: " + hex;
}
