#pragma once

// Ctrl+C (SIGINT), SIGTERM and a hang-up (SIGHUP, the terminal closed) for a wait outside any
// loop: the program's handlers of these signals run from its loop, which does not run yet while a
// start waits for the running instance, so the signals would be held until that wait ended. While a
// CStopSignals lives, they make a descriptor readable instead, which the wait polls beside its own.

class CStopSignals {
 public:
  // Catches the three from here on, whatever handled them before; only a hang-up that is ignored
  // (inherited so from `nohup`) stays ignored.
  CStopSignals();
  // Gives them back to what handled them before, and raises a signal that came and was not taken
  // again, so that the program still ends on it.
  ~CStopSignals();
  CStopSignals(const CStopSignals&) = delete;
  CStopSignals& operator=(const CStopSignals&) = delete;

  // Readable once one of them came; -1 when no descriptor could be made (nothing is caught).
  int Fd() const { return m_read; }
  // The signal that came first (0: none), taken: it is not raised again.
  int Take();

 private:
  int Came();

  int m_read = -1;
  int m_write = -1;
  int m_came = 0;
  bool m_taken = false;
};
