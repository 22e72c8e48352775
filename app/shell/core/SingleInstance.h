#pragma once

// One running Korvan per user: the running instance listens on a local socket under
// $XDG_RUNTIME_DIR named by the main window's class; a later start finds it there, hands over its
// argument list and ends. Only peers of the same user are listened to.

#include <functional>
#include <string>
#include <vector>

#include "platform/loop/KvLoop.h"

namespace shell {

// $XDG_RUNTIME_DIR/<class name> (a folder of our own under /tmp without the variable, made when
// missing); empty when no usable place exists.
std::string InstanceSocketPath();

// Whether an instance listens at path.
bool FindRunningInstance(const std::string& path);
// Sends the arguments to the instance at path and returns its answer; 0 when none answers.
LRESULT ForwardCommandLine(const std::string& path, const std::vector<std::string>& args);

// The running instance's side: listens on the UI loop and calls the handler with each
// well-formed argument list; its result goes back to the sender.
class CInstanceServer {
 public:
  using Handler = std::function<LRESULT(const std::vector<std::string>& args)>;
  CInstanceServer() = default;
  ~CInstanceServer();
  CInstanceServer(const CInstanceServer&) = delete;
  CInstanceServer& operator=(const CInstanceServer&) = delete;

  // Takes over path (a stale socket left by a crashed instance is replaced); false when it cannot.
  bool Listen(const std::string& path, Handler handler);
  void Close();
  bool IsListening() const { return m_fd >= 0; }

 private:
  struct SPeer;
  void OnAccept();
  void OnPeer(SPeer* peer);
  void DropPeer(SPeer* peer);

  std::string m_path;
  Handler m_handler;
  int m_fd = -1;
  u64 m_watch = 0;
  std::vector<SPeer*> m_peers;
};

}  // namespace shell
