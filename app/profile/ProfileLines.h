#pragma once

// The line reader of the profile files: a file is read once into memory, and the loader, its
// whole-file check and the import reader read that text's lines, each with its own use of a line.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace kvprof {

// How a reading of the lines ended.
struct SLinesRead {
  bool good = true;           // every line was taken
  bool lastLineEnded = true;  // the text ends with a line end (an empty one counts as ended)
  bool lineTooLong = false;   // a line was longer than a line can be
};

// Gives every line of a file's text (split at LF, without it; the first without a UTF-8
// byte-order mark) to parse, which says whether it took the line; a line longer than
// CProfileManager::kMaxLineLength is not given and counts as bad.
SLinesRead ReadLines(std::string_view text, const std::function<bool(std::string_view)>& parse);

// Reads a stream from where it stands to its end into *text, at most a profile file's largest
// size: 0, or why not (EFBIG: it held more, as a file that grows while it is read).
int ReadStream(std::FILE* file, std::string* text);

}  // namespace kvprof
