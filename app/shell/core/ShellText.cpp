/*
 * Turns paths, command-line arguments and error numbers into the text the shell shows, and packs
 * argument lists into bytes and back. The functions keep no state between calls, and the path
 * helpers build on FileNameOfPath and IsWholePath. For a file error, FileErrorCause decides the
 * wording: FileErrorMessage adds its line, FileErrorReason speaks up just when there is none, and
 * ErrorBoxText joins message, code and reason. A later start sends what EncodeHandOver builds and
 * the running instance reads it with DecodeHandOver, so both must change together, along with
 * ReadPeer, which finds the byte count in the header itself.
 */
#include "app/shell/core/ShellText.h"

#include <cerrno>
#include <cstdio>

#include "platform/registry/AtomicFile.h"
#include "platform/registry/RegularFile.h"

namespace shell {

std::string FolderOfPath(const std::string& path) {
  const auto slash = path.rfind('/');
  // A file directly under the root, "/x", gives an empty folder too, just like a bare name.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FileNameOfPath(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtensionOfPath(const std::string& path) {
  const std::string name = FileNameOfPath(path);
  // Searching the name alone keeps a dot in a folder from counting: "/a.b/c" has no extension,
  // while ".kvs" has "kvs".
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

bool IsWholePath(const std::string& path) {
  return !path.empty() && path[0] == '/';
}

// With folder "/home/a/b", the name "../x/../c.kvs" becomes "/home/a/x/../c.kvs": the first ".."
// removes "b", the second follows "x" and stays.
std::string WholePath(const std::string& name, const std::string& folder) {
  if (name.empty() || IsWholePath(name) || !IsWholePath(folder)) return name;
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= folder.size();) {
    std::size_t slash = folder.find('/', at);
    if (slash == std::string::npos) slash = folder.size();
    if (slash > at) parts.push_back(folder.substr(at, slash - at));
    at = slash + 1;
  }
  // The parts of `folder` are real folders, so a ".." that leads up out of it is its parent's.
  std::size_t own = parts.size();
  // An `at` equal to the size is still a valid start and yields an empty last part; the step past
  // it ends the loop.
  for (std::size_t at = 0; at <= name.size();) {
    std::size_t slash = name.find('/', at);
    if (slash == std::string::npos) slash = name.size();
    const std::string part = name.substr(at, slash - at);
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    // Equal sizes mean no part of the name has been kept yet. Once one is pushed the sizes never
    // meet again, so each later ".." is kept as text. At the root there is nothing to pop and the
    // ".." is dropped.
    if (part == ".." && parts.size() == own) {
      if (!parts.empty()) parts.pop_back();
      own = parts.size();
      continue;
    }
    parts.push_back(part);
  }
  std::string whole;
  for (const std::string& part : parts) whole += "/" + part;
  // The split loses a trailing slash, so it is put back here. An empty result means the root
  // itself, as for ".." in "/a".
  if (whole.empty() || name.back() == '/') whole += "/";
  return whole;
}

bool IsFileArgument(const std::string& arg) {
  const std::string ext = ExtensionOfPath(arg);
  return ext == "kvs" || ext == "kvprof";
}

std::vector<std::string> WholeFileArguments(const std::vector<std::string>& args, const std::string& folder) {
  std::vector<std::string> whole = args;
  for (std::size_t i = 1; i < whole.size(); ++i)
    if (IsFileArgument(whole[i])) whole[i] = WholePath(whole[i], folder);
  return whole;
}

std::string BuildTitle(const std::string& setupPath, bool setupModified, const std::string& profilePath,
                       bool profileModified) {
  std::string title = kProgramTitle;
  if (!setupPath.empty()) {
    title += " - " + FileNameOfPath(setupPath);
    if (setupModified) title += "*";
  }
  if (!profilePath.empty()) {
    title += " - " + FileNameOfPath(profilePath);
    if (profileModified) title += "*";
  }
  return title;
}

// Giving another errno a cause line here also silences its system text in FileErrorReason.
std::string FileErrorCause(int err) {
  if (err == KV_EREADONLY) return "The file is read-only; nothing was written.";
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return "File not found.";
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
      return "File access denied.";
    default:
      return {};
  }
}

// Finer than the cause lines: ENOENT and ENOTDIR share one text but give 2 and 3, and EBUSY gives
// 11 where the other denials give 5.
u32 FileErrorCode(int err) {
  if (err == KV_EREADONLY) return 5;
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EACCES:
    case EPERM:
    case EROFS:
      return 5;
    case EBUSY:
      return 11;
    default:
      return static_cast<u32>(KvFileErrorCode(err));
  }
}

std::string FileErrorMessage(const std::string& firstLine, int err) {
  const std::string cause = FileErrorCause(err);
  return cause.empty() ? firstLine : firstLine + "\n" + cause;
}

std::string SaveFailedMessage(const std::string& path, int err) {
  if (err == KV_EREADONLY)
    return "The file could not be saved.\n" + FileNameOfPath(path) + " is read-only; nothing was written.";
  return FileErrorMessage("The file could not be saved.", err);
}

std::string FileErrorReason(int err) {
  if (err == 0 || !FileErrorCause(err).empty()) return {};
  return KvFileErrorText(err);
}

std::string ErrorBoxText(const std::string& message, u32 code, const std::string& reason) {
  // "0x", eight digits and the ending zero take 11 bytes, so any code fits; 5 prints as
  // 0x00000005.
  char number[16];
  std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(code));
  std::string text = message + "\nError code: " + number;
  if (!reason.empty()) text += " (" + reason + ")";
  return text;
}

std::string SettingsNotSavedMessage(const std::string& path, const std::string& reason) {
  return "The settings file\n" + path + "\ncould not be read (" + reason +
         ").\nSettings changed in this run are not saved to it.";
}

std::string OptionsNotSavedMessage(const std::string& path, u32 code, int err) {
  const std::string message = "The options could not be saved to the settings file\n" + path;
  if (err == 0) return ErrorBoxText(message, code);
  // With an errno, `code` is ignored: EACCES adds "File access denied." and code 5, with no reason
  // in brackets.
  return ErrorBoxText(FileErrorMessage(message, err), FileErrorCode(err), FileErrorReason(err));
}

std::string WrongKindMessage(const std::string& path, const std::string& extension) {
  const char* kind = extension == "kvprof" ? "a monitor profile" : "a setting file";
  return "The file could not be opened.\n" + FileNameOfPath(path) + " is not " + kind + " (*." + extension +
         ").";
}

bool HasMultiInstanceSwitch(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "-m" || a == "/m") return true;
  }
  return false;
}

namespace {
void PutU32(std::vector<u8>& out, u32 v) {
  // Lowest byte first whatever the machine's own order: 1 is stored as 01 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}
u32 GetU32(const u8* p) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not
  // fit once shifted by 24.
  return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
         static_cast<u32>(p[3]) << 24;
}
}  // namespace

// {"a", "-m"} gives a body of 5 bytes and a message of 13. The size limit is not checked here but
// by HandOverOnce, and an empty list encodes to a count of 0, which DecodeHandOver refuses.
std::vector<u8> EncodeHandOver(const std::vector<std::string>& args) {
  std::string body;
  for (const std::string& a : args) {
    body.append(a.c_str());  // an argument ends at its first zero byte
    body.push_back('\0');
  }
  std::vector<u8> out;
  PutU32(out, kHandOverWord);
  PutU32(out, static_cast<u32>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::optional<std::vector<std::string>> DecodeHandOver(const u8* data, std::size_t size) {
  // The lower bound must come first: the header reads and `size - 8` below rely on it.
  if (!data || size < 8 || size > kMaxHandOverBytes + 8) return std::nullopt;
  if (GetU32(data) != kHandOverWord) return std::nullopt;
  const u32 count = GetU32(data + 4);
  if (count == 0 || count != size - 8) return std::nullopt;
  const u8* body = data + 8;
  // A final zero byte guarantees that the loop closes the last argument, so no tail is silently
  // lost.
  if (body[count - 1] != 0) return std::nullopt;
  std::vector<std::string> args;
  std::size_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (body[i] == 0) {
      // Two zero bytes in a row give an empty argument, which keeps the later ones in their
      // positions.
      args.emplace_back(reinterpret_cast<const char*>(body + start), i - start);
      start = i + 1;
    }
  }
  return args;
}

}  // namespace shell
