// Its own source file: libKvUnit.so exports this symbol, so the deliverable must compile this file
// in (an archive member nobody references would be left out of the link).
#include "StrtokS.h"

namespace {
// The split under way on this thread.
thread_local char* t_position = nullptr;

bool IsSeparator(char c, const char* separators) {
  for (const char* s = separators; *s; ++s)
    if (*s == c) return true;
  return false;
}
}  // namespace

char* strtok_s(char* text, const char* separators, char** next) {
  char* p = text ? text : t_position;
  if (!p || !separators) return nullptr;
  // Plain loops rather than strspn/strcspn: the address sanitizer checks each byte read here.
  while (*p && IsSeparator(*p, separators)) ++p;
  if (*p == 0) {
    t_position = p;
    return nullptr;
  }
  char* end = p;
  while (*end && !IsSeparator(*end, separators)) ++end;
  // A separator after the token becomes its terminator and the split goes on behind it; a token
  // that ends the text leaves the position at that end, never past it.
  t_position = *end ? end + 1 : end;
  if (*end) *end = 0;
  if (next) *next = t_position;
  return p;
}
