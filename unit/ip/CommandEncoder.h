#pragma once

// Writes instruction records as command lines: prefix, name, status (replies only), the fields the
// command's request carries, an optional ",*tag", for "sprog" step 1 "#" and the data text, and a
// carriage return. Every write is bounded by the caller's buffer.

#include "CommandCodec.h"
#include "Instruction.h"

// Encodes *record into out[0..size) and returns the line's length, the carriage return included;
// 0 when nothing was written (null buffer or record, size <= 0, a code of 377 or above, or one of
// the unnamed codes). A line longer than size - 1 characters is cut there without its carriage
// return. The output is not zero-terminated, except after a "scrossip" line.
// Text fields are made safe for the line: control bytes, DEL, commas and single quotes would end
// the line or shift its fields at the unit, so each is written as "_".
int EncodeCommandLine(SCommandCodec& codec, const SInstruction* record, char* out, int size);

// The prefix of a line: "&" (request, name beginning with "s"), "?" (other requests), ":" (reply),
// "%" (anything else). The alive bit does not change it.
char CommandPrefix(int code, u8 kind);

// The kind a prefix stands for: "&" and "?" a request, ":" a reply, anything else a notification.
u8 PrefixKind(char prefix);

// Appends ",*tag" to the line under way in codec (cut at the buffer's end).
void WriteTag(SCommandCodec& codec, u16 tag);
