#pragma once

// The built program as a process of its own, for the tests and tools that start `korvan` as a
// user does: started with a settings folder of its own (XDG_CONFIG_HOME and XDG_RUNTIME_DIR
// there, the toolkit's settings from memory), its stdout and stderr in files of that folder per
// start.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Polls `done` every 50 ms until it holds or `seconds` have passed: the program is another
// process, whose progress shows only on the wire, in its windows and in its exit.
bool WaitFor(const std::function<bool()>& done, double seconds);

std::string ReadFile(const std::filesystem::path& path);

// The korvan built beside the running test program (both land in the build's bin/ folder).
std::filesystem::path ProgramBesideTheTest();

// Gives `folder` what CProgram points the program at: config/korvan for the settings and a
// runtime folder only the user may enter (the single-instance socket lives there).
void MakeProgramFolders(const std::filesystem::path& folder);

// A new folder /tmp/<prefix>_XXXXXX with the program's folders in it; empty when none was made.
std::filesystem::path NewProgramFolder(const std::string& prefix);

// Whether the lines a simulated network unit received from `from` on show a host's handshake
// (identity, boards, versions) and, after it, the reading of the unit's values.
bool HandshakeThrough(const std::vector<std::string>& lines, std::size_t from);

// Runs scripts/demo-settings on a demo folder, as scripts/run does: what it printed (the path of
// the demo's serial converter, a link it names in the stored port), or "<failed ...>".
std::string RunDemoSettings(const std::filesystem::path& folder);

class CProgram {
 public:
  // Starts `exe` with the settings folder `folder` and the arguments `args`; its stdout and
  // stderr go to stdout-<run>.txt and stderr-<run>.txt there. `environment` changes the test's environment
  // for it: "NAME=value" sets a variable, a bare "NAME" removes it. It works in `workingFolder`
  // (the test's own when empty), as a user's start from a shell in that folder does.
  CProgram(const std::filesystem::path& exe, const std::filesystem::path& folder, int run,
           const std::vector<std::string>& args = {}, const std::vector<std::string>& environment = {},
           const std::filesystem::path& workingFolder = {});
  // A program still running is killed.
  ~CProgram();
  CProgram(const CProgram&) = delete;
  CProgram& operator=(const CProgram&) = delete;

  pid_t Pid() const { return m_pid; }
  bool Started() const { return m_pid > 0; }
  // Waits for the end; false when it did not end in time.
  bool WaitEnd(double seconds);
  bool ExitedWith(int code) const;
  std::string Status() const;
  std::string Stderr() const { return ReadFile(m_stderr); }
  std::string Stdout() const { return ReadFile(m_stdout); }

 private:
  std::filesystem::path m_folder, m_stderr, m_stdout;
  pid_t m_pid = -1;
  int m_status = 0;
  bool m_ended = false;
};
