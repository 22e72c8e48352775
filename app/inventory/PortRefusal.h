#pragma once

// The words for a serial port the system would not open, from the serial link's result (the
// HRESULT of a Win32 code, platform/serial/Win32Error.h).

#include <string>

#include "KvTypes.h"

// A few words for the port's row in the Device List: "Access denied", "Port in use",
// "Port not found", else "Cannot open port".
std::string PortRefusalText(HRESULT result);

// A sentence for a box or a message line, beginning with those words, with what the user can do:
// for access denied the group the user must be in (the port file's own group when that group may
// read and write it and is not root's; dialout as on most systems when the file cannot be read),
// or, where no group the user could join may use the port, that the administrator must give it
// one; for a port in use or gone that; empty for any other failure (the caller keeps its own
// words). devicePath: the port's file, may be empty.
std::wstring PortRefusalReason(HRESULT result, const std::wstring& devicePath);
