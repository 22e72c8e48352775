#pragma once

// The "Midi Setup" dialog's window in wx: three drop-down lists (input port 1002, output port
// 1003, mode 1004) with their labels, OK and Cancel, laid out in dialog units of an 8-point sans
// font, with no parent window, run modally.

#include <functional>
#include <string>

#include "midi/MidiMain.h"

class wxDialog;

// The runner that the library's master gives its main. errorBox shows a failure of OK (an error
// message box when not given). Without a running wx application ShowSetupDialog fails with E_FAIL.
MidiSetupRunner MakeWxMidiSetupRunner(std::function<void(const std::wstring& text)> errorBox = {});

// The dialog while it runs (tests look at it and press its buttons).
wxDialog* GetWxMidiSetupWindow();
