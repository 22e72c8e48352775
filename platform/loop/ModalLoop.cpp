/*
 * Repeats the core's modal step until End is called or a step reports that nothing more can
 * happen. The first End claims the exit, stores its code, raises the flag that Run checks and
 * wakes the loop.
 */
#include "platform/loop/ModalLoop.h"

#include <cstdio>

#include "platform/loop/LoopCore.h"

int CModalLoop::Run() {
  CLoopCore& core = CLoopCore::Instance();
  if (m_running || !core.IsLoopThread()) {
    std::fprintf(stderr, "KvLoop: modal loop refused (%s)\n",
                 m_running ? "already running" : "not on the loop thread or no loop installed");
    return -1;
  }
  m_running = true;
  while (!m_ended) {
    if (!core.ModalStep()) {
      // A manual pump that only calls End makes no progress, so the step returns false; the code
      // it gave must stand.
      if (!m_ended) {
        std::fprintf(stderr, "KvLoop: modal loop has nothing left that could end it; ending with -1\n");
        End(-1);
      }
      break;
    }
  }
  int code = m_code;
  m_running = false;
  m_ended = false;  // ready to run again
  m_claimed = false;
  return code;
}

void CModalLoop::End(int code) {
  if (m_claimed.exchange(true)) return;
  m_code = code;
  m_ended = true;  // published after the code, so Run never returns a stale one
  CLoopCore::Instance().Wake();
}
