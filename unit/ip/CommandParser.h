#pragma once

// Turns the bytes a network unit sent into instruction records, one line per call. The input is
// outside data: every read is bounded by the given length and by each field's room.

#include <cstdint>

#include "CommandCodec.h"
#include "Instruction.h"

// Parses the first complete line in data[0..length) into *out and returns the bytes consumed
// (0..length). The line's carriage return and separators are overwritten with zero bytes.
// - No prefix character ("!", "%", "&", ":", "?"): 0.
// - A prefix without a carriage return after it: the bytes before the prefix (the partial line
//   stays for the next call).
// - A complete line: everything up to and including its carriage return. codec.recordReady tells
//   whether *out holds a record: a line without a name, with a name longer than 24 characters or
//   with more than 160 argument tokens yields none. An unknown name, a bad status or a missing or
//   malformed field yields the error record: code 377, field 1 = 1, field 2 = the code named
//   (377 when unknown). A line without a status token has status 0.
// When no record is produced, *out is left as an empty record of code 377.
int ParseCommandLine(SCommandCodec& codec, char* data, int length, SInstruction* out);

// Token readers. Each accepts the whole token or nothing.
// Status: optional "-", 1..5 digits, magnitude <= 32767.
bool ReadStatus(const char* token, std::int32_t* value);
// Integer (n): optional "-", 1..7 digits.
bool ReadInteger(const char* token, std::int32_t* value);
// Unsigned (u): 1..10 digits, no sign, taken modulo 2^32.
bool ReadUnsigned(const char* token, u32* value);
// Fixed point (f): whole part (optional "-", 1..5 digits, <= 32767), ".", then an optional "-"
// and 1..2 digits, read as they stand ("12.5" is 12 and 5 hundredths).
bool ReadFixed(const char* token, SFixedPoint* value);
// Quoted text (tK) into dest[width]: skips up to the first single quote, copies up to the next
// one; at most width characters of the token are examined. Without a quote: the empty text.
void ReadQuotedText(const char* token, char* dest, int width);
// Bare text (rK) into dest[width + 1]: the first width characters.
void ReadBareText(const char* token, char* dest, int width);
// Tag token "*n": 1..65535, else 0 (a zero, negative or malformed tag is no tag).
u16 ReadTag(const char* token);

// List accessors: copy the first count entries of a buffer when 0 <= count <= its capacity and
// return true; copy nothing and return false otherwise.
bool GetRoutingValues(const SCommandCodec& codec, int count, std::int32_t* dest);
bool GetLabelTexts(const SCommandCodec& codec, int count, SListLabel* dest);
bool GetSyncValues(const SCommandCodec& codec, int count, std::int32_t* dest);
bool GetInputStatuses(const SCommandCodec& codec, int count, SListInputStatus* dest);
bool GetInputRates(const SCommandCodec& codec, int count, std::int32_t* dest);
bool GetLevelDetectorValues(const SCommandCodec& codec, int count, std::int32_t* dest);
bool GetStreamIds(const SCommandCodec& codec, int count, u32* dest);
bool GetDelayValues(const SCommandCodec& codec, int count, std::int32_t* dest);
bool GetPresetValues(const SCommandCodec& codec, int count, std::int32_t* dest);
bool GetPresetTexts(const SCommandCodec& codec, int count, SListPresetText* dest);
