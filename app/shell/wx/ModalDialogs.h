#pragma once

// The modal dialogs open now, in the order they were opened, and the way to end them one by one
// from the innermost, as the program does when it is told to end.
//
// Each modal dialog runs a loop of its own inside the one it was opened from. wx ends a dialog's
// loop only while it is the innermost one running: an outer dialog ended first stops counting as
// modal while its loop runs on for good. So the innermost must go first, and the toolkit's window
// list cannot tell which that is: a file chooser is a native dialog that wx keeps out of its list
// of top-level windows. wx tells every modal dialog that starts and ends to a hook, in order, file
// choosers included. A dialog ended by its own code counts as modal no more while its loop is
// still the innermost, until its ShowModal returns: it stays the innermost all the same.

#include <wx/modalhook.h>

#include <vector>

class wxDialog;
class wxEventLoopBase;

// Answers a message box (a wxMessageDialog) that is shown as its close button would: its ShowModal
// returns Cancel once its loop, the toolkit's own, has its turn. False when the box is not shown
// (not yet, or no more) or is not the toolkit's kind of dialog.
bool AnswerMessageBox(wxDialog* box);

class CModalDialogs : public wxModalDialogHook {
 public:
  // The program makes one before the toolkit starts, so that every modal dialog is in it, the
  // ones opened before the main loop (a first run's device list, a file's questions) too.
  CModalDialogs() : m_before(s_latest) {
    s_latest = this;
    Register();
  }
  ~CModalDialogs() override {
    if (s_latest == this) s_latest = m_before;
  }
  CModalDialogs(const CModalDialogs&) = delete;
  CModalDialogs& operator=(const CModalDialogs&) = delete;

  // The list made last that is still there (the program's); null before one is made.
  static CModalDialogs* Latest() { return s_latest; }

  // The modal dialogs open now, each once, the oldest first (the one that waits for its answer
  // last).
  std::vector<wxDialog*> Open() const;

  // Answers the toolkit's own boxes that are open as their close button would (the caller reads
  // Cancel): a wxMessageDialog, and a box wx knows nothing of, a chooser's question whether to
  // replace a file. Each runs a loop that ends with its answer alone, and only that loop. Then it
  // ends the innermost dialog that runs a loop of wx's own, with Cancel, unless the dialog opened
  // last is a wxMessageDialog that was answered: that one's opener goes in a later call. A
  // chooser's replace question reaches no hook, so the chooser ends in the same pass as its
  // question. A popup menu that is shown (wx waits for it in a loop too) is cancelled first,
  // alone. The innermost dialog ended already (by its own code, or by whatever ended it while a
  // loop inside it ran) but not returned is not passed over for its opener: its loop is ended
  // once more, as the loop running now, and its opener goes in a later call. Called again until
  // no dialog is left, it ends a stack of them from the inside out.
  void EndInnermost();

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  struct SOpen {
    wxDialog* dialog;
    wxEventLoopBase* opener;  // the loop that ran when its ShowModal began (none before the main loop)
  };
  std::vector<SOpen> m_open;  // a dialog whose ShowModal runs twice the hook is there twice
  CModalDialogs* m_before;
  static inline CModalDialogs* s_latest = nullptr;
};
