#pragma once

// The program's message boxes in wx, for the prompt seams of the parts that ask the user.

#include <string>

#include "app/inventory/Prompts.h"

class wxDialog;
class wxWindow;

// A warning box with the buttons Abort, Retry and Ignore; Esc or closing answers Abort.
EPromptAnswer WxAbortRetryIgnoreBox(wxWindow* parent, const std::wstring& text);
// A warning box with OK.
void WxWarningBox(wxWindow* parent, const std::wstring& text);
// A box with those buttons and that icon; with defaultNo a Yes/No box starts on No. Escape or
// closing answers Cancel, or No for a Yes/No box. `shown`, when given, holds the box while it is
// open and null otherwise (AnswerMessageBox of ModalDialogs.h closes it).
EPromptResult WxMessageBox(wxWindow* parent, const std::wstring& text, EPromptButtons buttons,
                           EPromptIcon icon, bool defaultNo = false, wxDialog** shown = nullptr);
