#pragma once

// One running Korvan per user: the running instance listens on a local socket in a runtime folder
// of the user's own (mode 0700) named by the main window's class; a later start finds it there,
// hands over its argument list and ends. Only peers of the same user are listened to.
//
// The place: beside the socket lies a lock file (the socket's name and ".lock"), which the running
// instance holds from the moment it found no other until it is gone. A start takes the lock or
// finds it held in one step, so of any number of starts at the same moment exactly one becomes
// the running instance and the others hand over to it; a socket is replaced only by the holder of
// the lock and only when nothing answers on it. An instance that has decided to end stops
// listening but keeps the lock while it stores its settings: a start meanwhile waits for its end
// and then becomes the running instance itself, so two instances never use the settings at once.
//
// The exchange: the later start sends the hand-over message (ShellText.h); the running instance
// answers with a little-endian 32-bit word, 0 when it took the arguments, as soon as it has them,
// from a thread of its own (a busy UI loop keeps no later start waiting), and acts on them from the
// UI loop afterwards, so a message box about a handed file never holds the later start.
//
// A socket path longer than the address can hold is reached through the folder's descriptor
// (/proc/self/fd/N/name), so the program and the demo may live in folders of any depth.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/loop/KvLoop.h"

namespace shell {

// How long a later start waits for the running instance to take its arguments, in all.
inline constexpr int kHandOverTimeoutMs = 5000;
// How long the running instance waits for a connected peer's whole message.
inline constexpr int kPeerTimeoutMs = 2000;
// Connected peers the running instance waits for at once; past it the oldest is dropped.
inline constexpr std::size_t kMaxPendingPeers = 64;
// How long a later start waits for an instance that holds the place without listening (it is
// ending, or just starting) before it gives up.
inline constexpr int kEndingWaitMs = 30000;
// How long the running instance leaves its socket alone when it cannot take a connection (no
// descriptor is free): the socket stays readable, and asking again at once would spin.
inline constexpr int kAcceptBackOffMs = 100;

// $XDG_RUNTIME_DIR/<class name>, or the same in a folder of our own under /tmp without the
// variable (made, mode 0700, when missing).
std::string InstanceSocketPath();

// Whether an instance of this user listens at path.
bool FindRunningInstance(const std::string& path);

// What became of a hand-over.
struct SHandOver {
  // An instance of this user runs at the path (else the caller is the first instance).
  bool found = false;
  // It answered that it took the arguments.
  bool taken = false;
  // Why not, when one was found that did not take them; for the first instance, why it does not
  // listen (empty when it does).
  std::string failure;
  // The start was told to stop before the instance took the arguments: they were not handed over.
  bool stopped = false;
};

// Hands the arguments to the instance listening at path, over one connection, waiting at most
// timeoutMs in all.
SHandOver ForwardCommandLine(const std::string& path, const std::vector<std::string>& args,
                             int timeoutMs = kHandOverTimeoutMs);

// Takes a connection from the instance's listening socket as its thread does (the connection does
// not block and is closed on exec): the connection, or -1 with errno set.
int AcceptPeer(int listener);

// The running instance's side: takes the place at a path, answers each well-formed argument list
// from its own thread at once, and then calls the handler with it from the UI loop, in the order
// they came; a list whose answer did not reach its sender (it gave up) is dropped.
class CInstanceServer {
 public:
  using Handler = std::function<void(const std::vector<std::string>& args)>;
  // What the server's thread does that tests change.
  struct SServeOptions {
    // How long a connected peer has for its whole message.
    int peerTimeoutMs = kPeerTimeoutMs;
    // How a connection is taken (AcceptPeer when empty).
    std::function<int(int listener)> accept;
    // How long the socket is left alone after a connection could not be taken.
    int acceptBackOffMs = kAcceptBackOffMs;
  };
  CInstanceServer() = default;
  // Stops listening and gives the place up.
  ~CInstanceServer();
  CInstanceServer(const CInstanceServer&) = delete;
  CInstanceServer& operator=(const CInstanceServer&) = delete;

  // A start's one step: becomes the running instance at path when no other holds it (found false;
  // failure says why it could not listen, if so), or hands args to the one that does (found true).
  // An instance that holds the place without listening (ending, or just starting) is waited for
  // up to endingWaitMs; a hand-over cut off by such an end is tried again. Once stopFd (when not
  // -1) is readable, every wait ends at once: the result is found, not taken and stopped.
  SHandOver Start(const std::string& path, const std::vector<std::string>& args, Handler handler,
                  int timeoutMs = kHandOverTimeoutMs, int endingWaitMs = kEndingWaitMs, int stopFd = -1);
  // Takes the place at path and listens when no other instance holds it; false when one does or
  // when it cannot (why says which).
  bool Listen(const std::string& path, Handler handler, std::string* why = nullptr);
  // Stops listening (a later start waits for this server to go, then takes the place). Returns
  // the argument lists answered but not handed to the handler yet, oldest first.
  std::vector<std::vector<std::string>> Close();
  bool IsListening() const { return m_fd >= 0; }
  // For the next Listen or Start.
  void SetServeOptions(SServeOptions options) { m_options = std::move(options); }

 private:
  enum class EPlace { Listening, Held, Failed };
  struct SShared;
  EPlace TakePlace(const std::string& path, Handler handler, std::string* why);
  // The thread: accepts, reads, answers and hands on until m_stop is signalled.
  static void Serve(int listener, int stop, std::shared_ptr<SShared> shared, SServeOptions options);
  void ReleasePlace();

  std::string m_path;
  // The socket file as bound (only that one is removed at the end).
  ino_t m_inode = 0;
  int m_fd = -1;
  // The lock file's descriptor, held while this server holds the place.
  int m_lock = -1;
  int m_stop = -1;
  std::thread m_thread;
  std::shared_ptr<SShared> m_shared;
  SServeOptions m_options;
};

}  // namespace shell
