#pragma once

// The line reader of the profile files: the loader, its whole-file check and the import reader
// read a file's lines through it, each with its own use of a line.

#include <cstdio>
#include <functional>
#include <string_view>

namespace kvprof {

// How a reading of the lines ended.
struct SLinesRead {
  bool good = true;              // every line was taken
  bool lastLineEnded = true;     // the file ends with a line end (an empty file counts as ended)
  bool lastLineTooLong = false;  // the last line, without a line end, was longer than the limit
  bool tooLarge = false;         // the stream held more than a profile file can: it grew while read
};

// Gives every line of the file from where it stands (split at LF, without it; the first without a
// UTF-8 byte-order mark) to parse, which says whether it took the line. A line longer than
// CProfileManager::kMaxLineLength is never stored and counts as bad. Reading stops once more bytes
// came than a profile file can have: the size was bounded when the file was opened, but a file
// may grow while it is read.
SLinesRead ReadLines(std::FILE* file, const std::function<bool(std::string_view)>& parse);

}  // namespace kvprof
