// A later start (or anything of the same user that connects) talks to the running instance's
// socket: arbitrary bytes in pieces of any size, then the end of its sending. The running instance
// takes a message only when it is whole, answers it once, drops a peer that sends too much or
// goes away, and never calls the handler for anything but the message the bytes form.
//
// Input: byte 0 is the piece size (1..256), the rest is what the peer sends. The first
// kPiecesOneByOne pieces go in sends of their own, which the running instance's thread reads as
// they come; the rest goes in one send (past them a message is only ever longer).

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/core/ShellText.h"
#include "app/shell/core/SingleInstance.h"
#include "fuzz/support/FuzzSupport.h"
#include "platform/loop/GLibLoop.h"

namespace {

using fuzz::Require;

constexpr std::size_t kPiecesOneByOne = 64;

// Runs what the loop has ready now.
void Pump() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Runs one round of the loop: a socket that has just been sent to is read in it.
void PumpOnce() {
  g_main_context_iteration(nullptr, FALSE);
}

struct SInstance {
  CGLibLoop loop;
  shell::CInstanceServer server;
  std::string path;
  std::vector<std::vector<std::string>> handled;

  SInstance() {
    char folder[] = "/tmp/kv_fuzz_instance_XXXXXX";
    Require(::mkdtemp(folder) != nullptr);
    path = std::string(folder) + "/korvan";
    Require(server.Listen(path, [this](const std::vector<std::string>& args) { handled.push_back(args); }));
  }
};

// The seeds: hand-overs of a later start as it sends them.
void WriteSeeds(const char* folder) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> seeds = {
      {"open_file", {"korvan", "/home/studio/sessions/Booth.kvs"}},
      {"open_profile", {"korvan", "-p", "/home/studio/Control Room.kvprof", "-multi"}},
      {"no_arguments", {"korvan"}}};
  for (const auto& [name, args] : seeds) {
    std::vector<u8> seed = {static_cast<u8>(name[5] == 'f' ? 255 : 6)};
    const std::vector<u8> message = shell::EncodeHandOver(args);
    seed.insert(seed.end(), message.begin(), message.end());
    fuzz::WriteSeed(folder, name, seed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::WriteSeedsWhenAsked(WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SInstance* instance = new SInstance();
  if (size < 1 || size > shell::kMaxHandOverBytes + 64) return 0;
  const std::size_t piece = static_cast<std::size_t>(data[0]) + 1;
  const std::uint8_t* stream = data + 1;
  const std::size_t length = size - 1;
  instance->handled.clear();

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  Require(fd >= 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, instance->path.c_str(), sizeof address.sun_path - 1);
  Require(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
  Pump();
  for (std::size_t at = 0, pieces = 1; at < length; ++pieces) {
    const std::size_t n = pieces < kPiecesOneByOne ? std::min(piece, length - at) : length - at;
    // The instance may have answered and closed already; what it no longer reads is lost.
    if (::send(fd, stream + at, n, MSG_NOSIGNAL) < 0) break;
    PumpOnce();
    at += n;
  }
  ::shutdown(fd, SHUT_WR);
  // The instance answers and lets the connection go from a thread of its own: what it sent, up to
  // its end, and then what it handed to the loop.
  std::vector<u8> answer;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    Require(::poll(&p, 1, 10000) > 0);
    u8 bytes[64];
    const ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
    if (n <= 0) break;
    answer.insert(answer.end(), bytes, bytes + n);
  }
  ::close(fd);
  Pump();

  // The handler ran for the message the bytes start with, when they start with a whole one.
  Require(instance->handled.size() <= 1);
  std::optional<std::vector<std::string>> expected;
  if (length >= 8) {
    const u32 count = stream[4] | stream[5] << 8 | stream[6] << 16 | static_cast<u32>(stream[7]) << 24;
    if (count <= shell::kMaxHandOverBytes && length >= 8 + static_cast<std::size_t>(count))
      expected = shell::DecodeHandOver(stream, 8 + static_cast<std::size_t>(count));
  }
  Require(expected.has_value() == !instance->handled.empty());
  if (expected) {
    Require(instance->handled[0] == *expected);
    Require(answer == std::vector<u8>(4, 0));
  }
  return 0;
}
