#pragma once

// The unit library's exported splitting routine (not the C runtime's bounds-checked function of
// the same name): strtok semantics, plus the position after the token for the caller.

#include "KvExport.h"

// Splits text at runs of the separator characters, as strtok does: a non-null text starts a new
// split, a null text continues the current one (the saved position is per thread). *next, when
// next is not null, receives the position just after the token's terminator, or the token's end
// when the token ended the text. Exported with C linkage, under its plain name.
extern "C" KV_EXPORT char* strtok_s(char* text, const char* separators, char** next);
