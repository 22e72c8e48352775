#pragma once

// One running Korvan per user: the running instance listens on a local socket under
// $XDG_RUNTIME_DIR named by the main window's class; a later start finds it there, hands over its
// argument list and ends. Only peers of the same user are listened to.
//
// The exchange: the later start sends the hand-over message (ShellText.h); the running instance
// answers with a little-endian 32-bit word, 0 when it took the arguments, as soon as it has them,
// and acts on them afterwards, so a message box about a handed file never holds the later start.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/loop/KvLoop.h"

namespace shell {

// How long a later start waits for the running instance to take its arguments, in all.
inline constexpr int kHandOverTimeoutMs = 5000;
// How long the running instance waits for a connected peer's whole message.
inline constexpr int kPeerTimeoutMs = 2000;
// Connected peers the running instance waits for at once; past it the oldest is dropped.
inline constexpr std::size_t kMaxPendingPeers = 64;

// $XDG_RUNTIME_DIR/<class name> (a folder of our own under /tmp without the variable, made when
// missing); empty when no usable place exists.
std::string InstanceSocketPath();

// Whether an instance listens at path.
bool FindRunningInstance(const std::string& path);

// What became of a hand-over.
struct SHandOver {
  // An instance of this user listens at the path (else the caller is the first instance).
  bool found = false;
  // It answered that it took the arguments.
  bool taken = false;
  // Why not, when one was found that did not take them.
  std::string failure;
};

// Hands the arguments to the instance at path, waiting at most timeoutMs in all.
SHandOver ForwardCommandLine(const std::string& path, const std::vector<std::string>& args,
                             int timeoutMs = kHandOverTimeoutMs);

// The running instance's side: listens on the UI loop, answers each well-formed argument list at
// once and then calls the handler with it from the loop; a list whose answer did not reach its
// sender (it gave up) is dropped.
class CInstanceServer {
 public:
  using Handler = std::function<void(const std::vector<std::string>& args)>;
  CInstanceServer() = default;
  ~CInstanceServer();
  CInstanceServer(const CInstanceServer&) = delete;
  CInstanceServer& operator=(const CInstanceServer&) = delete;

  // Takes over path (a stale socket left by a crashed instance is replaced); false when it cannot.
  bool Listen(const std::string& path, Handler handler);
  // Stops listening; argument lists already answered but not yet handled are dropped.
  void Close();
  bool IsListening() const { return m_fd >= 0; }

 private:
  struct SPeer;
  void OnAccept();
  // Reads what the peer has sent; at a whole message answers it and hands it on. True while the
  // peer is still short of its message (false: it is gone).
  bool OnPeer(SPeer* peer);
  void DropPeer(SPeer* peer);

  std::string m_path;
  std::shared_ptr<Handler> m_handler;
  int m_fd = -1;
  u64 m_watch = 0;
  std::vector<SPeer*> m_peers;
};

}  // namespace shell
