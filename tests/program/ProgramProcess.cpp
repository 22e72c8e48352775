/*
 * Starts a program as a child process in a private folder for tests, then lets them wait for its
 * end and read what it wrote. A test makes the folder first, because the constructor opens its
 * output files there and points the XDG variables at its subfolders. WaitEnd is what collects the
 * exit status, so ExitedWith and Status report only what an earlier WaitEnd saw. A separate helper
 * runs a settings script to completion and returns its output as text.
 */
#include "tests/program/ProgramProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/HangGuard.h"

extern char** environ;

namespace fs = std::filesystem;

// The condition is tested before the clock, so it runs at least once even with zero seconds, and
// once more after the last sleep. The wait can overrun the limit by about one sleep plus the time
// done() takes.
bool WaitFor(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path ProgramBesideTheTest() {
  std::error_code ec;
  // If the link can't be read, the parent path is empty and the result is the relative path
  // "korvan".
  return fs::read_symlink("/proc/self/exe", ec).parent_path() / "korvan";
}

void MakeProgramFolders(const fs::path& folder) {
  fs::create_directories(folder / "config" / "korvan");
  fs::create_directories(folder / "runtime");
  // A runtime directory must be accessible to its owner alone, and the umask may have left it
  // wider.
  fs::permissions(folder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
}

fs::path NewProgramFolder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "_XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real folder name afterwards.
  // Failure yields an empty path.
  if (!::mkdtemp(pattern.data())) return {};
  MakeProgramFolders(pattern);
  return pattern;
}

// The three requests may come in any order, but the last flag needs a further line that matches
// none of them. With gdevid, ghwconf, gswver and then "x" the result is true; with "x" first it is
// false.
bool HandshakeThrough(const std::vector<std::string>& lines, std::size_t from) {
  bool identity = false, boards = false, versions = false, values = false;
  for (std::size_t i = from; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.find("gdevid") != std::string::npos)
      identity = true;
    else if (l.find("ghwconf") != std::string::npos)
      boards = true;
    else if (l.find("gswver") != std::string::npos)
      versions = true;
    else if (identity && boards && versions)
      values = true;
  }
  return identity && boards && versions && values;
}

std::string RunDemoSettings(const fs::path& folder) {
  std::string script = std::string(KV_SOURCE_DIR) + "/scripts/demo-settings";
  std::string where = folder.string();
  char* argv[] = {script.data(), where.data(), nullptr};
  int out[2];
  if (pipe(out) != 0) return "<failed: no pipe>";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, script.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or read would never report end of file after the script
  // exits.
  close(out[1]);
  std::string printed;
  char buf[512];
  for (;;) {
    // The time limit applies to each wait for output, not to the whole run.
    pollfd p{out[0], POLLIN, 0};
    if (spawned != 0 || poll(&p, 1, kvtest::kHangGuardMs) <= 0) break;
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    printed.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  if (spawned != 0) return "<failed to start " + script + ">";
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "<failed: " + printed + ">";
  if (!printed.empty() && printed.back() == '\n') printed.pop_back();
  return printed;
}

CProgram::CProgram(const fs::path& exe, const fs::path& folder, int run, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment, const fs::path& workingFolder)
    : m_folder(folder) {
  m_stderr = folder / ("stderr-" + std::to_string(run) + ".txt");
  m_stdout = folder / ("stdout-" + std::to_string(run) + ".txt");
  std::vector<std::string> changes{"XDG_CONFIG_HOME=" + (folder / "config").string(),
                                   "XDG_RUNTIME_DIR=" + (folder / "runtime").string(), "NO_AT_BRIDGE=1",
                                   // The toolkit's settings from memory: a machine without a
                                   // session bus has no dconf to ask.
                                   "GSETTINGS_BACKEND=memory"};
  changes.insert(changes.end(), environment.begin(), environment.end());
  // An entry without '=' is its own name, so "DISPLAY" in environment removes that variable: it
  // blocks the inherited value and is never added itself.
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (std::none_of(changes.begin(), changes.end(),
                     [&](const std::string& c) { return nameOf(c) == nameOf(entry); }))
      env.push_back(entry);
  }
  // A later change of the same variable wins.
  for (auto c = changes.begin(); c != changes.end(); ++c)
    if (c->find('=') != std::string::npos &&
        std::none_of(c + 1, changes.end(),
                     [&](const std::string& later) { return nameOf(later) == nameOf(*c); }))
      env.push_back(*c);
  std::vector<char*> envp;
  // envp points into the strings of env, so env must not grow or change from here on; the same
  // holds for words and argv.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> words{exe.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // Path strings are built before the fork so that the child makes only plain system calls before
  // execve.
  const std::string err = m_stderr.string(), out = m_stdout.string(), work = workingFolder.string();
  m_pid = ::fork();
  if (m_pid == 0) {
    // Both files are opened before chdir, so a relative folder still resolves against the parent's
    // directory. A relative exe, however, resolves against workingFolder.
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (e < 0 || o < 0) ::_exit(126);
    if (!work.empty() && ::chdir(work.c_str()) != 0) ::_exit(125);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
}

CProgram::~CProgram() {
  // Once WaitEnd has reaped the child, its pid may belong to another process, so it must not be
  // signalled.
  if (m_pid > 0 && !m_ended) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
}

bool CProgram::WaitEnd(double seconds) {
  return WaitFor(
      [&] {
        // A child can be reaped only once, so m_ended keeps the result and later calls return true
        // at once.
        if (!m_ended && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_ended = true;
        return m_ended;
      },
      seconds);
}

bool CProgram::ExitedWith(int code) const {
  // False while the end is unseen and also after death by a signal. Codes 125 to 127 can come from
  // the child's own setup failing before the program ran.
  return m_ended && WIFEXITED(m_status) && WEXITSTATUS(m_status) == code;
}

std::string CProgram::Status() const {
  if (!m_ended) return "still running";
  if (WIFSIGNALED(m_status)) return "killed by signal " + std::to_string(WTERMSIG(m_status));
  return "exit " + std::to_string(WEXITSTATUS(m_status));
}
