#pragma once

// Answers of the program's Abort/Retry/Ignore warning boxes.
enum class EPromptAnswer { Abort, Retry, Ignore };

// The program's other message boxes: which buttons, which icon, and the button the user chose
// (closing a box answers Cancel, or No when it has no Cancel button).
enum class EPromptButtons { Ok, OkCancel, YesNo };
enum class EPromptIcon { None, Information, Question, Warning, Error };
enum class EPromptResult { Ok, Cancel, Yes, No };
