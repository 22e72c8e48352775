#pragma once

// The shell's small pure rules: the parts of a path, file extensions, whole file names, the window
// title, the cause lines of file errors, the multi-instance switch and the hand-over message of a
// second instance.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "KvTypes.h"

namespace shell {

inline constexpr const char* kVersionText = "5.8.1.6";
inline constexpr const char* kProgramTitle = "Korvan 5.8.1.6";
// The main window's class name; a second instance finds the first by it.
inline constexpr const char* kMainWindowClass = "net.zelvane.Korvan.MainFrame";

// Everything before the last "/" (empty without one).
std::string FolderOfPath(const std::string& path);
// Everything after the last "/" (the whole path without one).
std::string FileNameOfPath(const std::string& path);
// The part of the last path component from its last dot, without the dot, lower-cased; empty
// when the component has no dot.
std::string ExtensionOfPath(const std::string& path);

// Whether the path starts at the root ("/..."): a name that means the same file in every process.
bool IsWholePath(const std::string& path);
// A file name made whole: a relative one joined to `folder`, the working folder it is relative to
// as getcwd gives it (no symbolic link in it). Its "." parts and empty parts are dropped, and so are
// the ".." parts that lead up out of `folder`; a ".." after a part of the name stays, since that
// part may be a symbolic link whose ".." is elsewhere. A whole name, an empty one, and any name when
// `folder` is not whole (unknown) come back as they are.
std::string WholePath(const std::string& name, const std::string& folder);
// Whether a command-line argument names a file the program opens: a setting file (*.kvs) or a
// monitor profile (*.kvprof), the extension in any case of letters.
bool IsFileArgument(const std::string& arg);
// The program's arguments (the program path first, kept) with every file argument made whole
// against `folder` (WholePath); the switches and any other argument as they are.
std::vector<std::string> WholeFileArguments(const std::vector<std::string>& args, const std::string& folder);

// "Korvan 5.8.1.6[ - setup[*]][ - profile[*]]".
std::string BuildTitle(const std::string& setupPath, bool setupModified, const std::string& profilePath,
                       bool profileModified);

// The cause line of a file error: "File not found." for ENOENT and ENOTDIR, "File access denied."
// for EACCES, EPERM, EROFS and EBUSY, "The file is read-only; nothing was written." for a save's
// KV_EREADONLY, empty for any other errno.
std::string FileErrorCause(int err);
// The code shown with a file error: 2, 3, 5 (KV_EREADONLY's too) or 11 for the mapped causes, else
// the errno itself (EINVAL's for the refusal of a file that is not a regular file).
u32 FileErrorCode(int err);
// "<first line>[\n<cause>]".
std::string FileErrorMessage(const std::string& firstLine, int err);
// The first lines of the box of a save of `path` that failed with `err`: "The file could not be
// saved.", then "<name> is read-only; nothing was written." for KV_EREADONLY, else the cause line
// as FileErrorMessage gives it.
std::string SaveFailedMessage(const std::string& path, int err);
// The system's reason for a file error that has no cause line ("No space left on device"); empty
// when the cause line says it.
std::string FileErrorReason(int err);
// The error box's text: "<message>\nError code: 0x%08X", and " (<reason>)" after the code when
// there is one.
std::string ErrorBoxText(const std::string& message, u32 code, const std::string& reason = {});

// The box for a file of another kind chosen in an open dialog that asked for `extension` ("kvs"
// or "kvprof"): "The file could not be opened.\n<name> is not a setting file (*.kvs)." (a
// monitor profile (*.kvprof)).
std::string WrongKindMessage(const std::string& path, const std::string& extension);

// The box that tells the settings of this run are not saved: "The settings file\n<path>\ncould
// not be read (<reason>).\nSettings changed in this run are not saved to it."
std::string SettingsNotSavedMessage(const std::string& path, const std::string& reason);

// The box that tells the options were not saved, in the error box's form: "The options could not
// be saved to the settings file\n<path>", the cause line of a file error where it has one, and the
// code: of the system's error number `err` as a file's save gives it, or, without one (0), the
// store's Win32 error `code`.
std::string OptionsNotSavedMessage(const std::string& path, u32 code, int err);

// Whether one argument (the program's included) is exactly "-m" or "/m".
bool HasMultiInstanceSwitch(const std::vector<std::string>& args);

// The hand-over message: data word 1, byte count, then the arguments each ended by a zero byte.
inline constexpr u32 kHandOverWord = 1;
inline constexpr std::size_t kMaxHandOverBytes = 64 * 1024;
std::vector<u8> EncodeHandOver(const std::vector<std::string>& args);
// The arguments of a hand-over message; nothing for a message that is short, longer than its
// header says, oversized, of another data word, empty, or not made of zero-ended arguments.
std::optional<std::vector<std::string>> DecodeHandOver(const u8* data, std::size_t size);

}  // namespace shell
