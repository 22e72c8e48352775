#pragma once

// The words for a serial port the system would not open, from the serial link's result (the
// HRESULT of a Win32 code, platform/serial/Win32Error.h).

#include <string>

#include "KvTypes.h"

// A few words for the port's row in the Device List: "Access denied", "Port in use",
// "Port not found", else "Cannot open port".
std::string PortRefusalText(HRESULT result);

// A sentence for a box or a message line, beginning with those words, with what the user can do:
// for access denied the group
// the user must be in (the port file's own group when that group may use it, else dialout as on
// most systems), for a port in use or gone that; empty for any other failure (the caller keeps
// its own words). devicePath: the port's file, may be empty.
std::wstring PortRefusalReason(HRESULT result, const std::wstring& devicePath);
