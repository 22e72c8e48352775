// How long a test waits for something that is bound to happen (a simulated unit ready, a reply, a
// program's window, a dialog on the screen) before it calls the wait a hang. The bound is no
// measure: a wait ends as soon as what it waits for holds. It is sized for the sanitizer build on a
// machine that runs twice as many jobs as it has cores, where a second-generation router's
// handshake (about 200 KB of replies) takes many times the few seconds it takes alone.

#pragma once

namespace kvtest {

constexpr int kHangGuardMs = 120000;
constexpr double kHangGuardSeconds = kHangGuardMs / 1000.0;

}  // namespace kvtest
