#pragma once

// Answers of the program's Abort/Retry/Ignore warning boxes.
enum class EPromptAnswer { Abort, Retry, Ignore };
