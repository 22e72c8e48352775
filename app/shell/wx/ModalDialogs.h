#pragma once

// The modal dialogs open now, in the order they were opened, and the way to end them one by one
// from the innermost, as the program does when it is told to end.
//
// Each modal dialog runs a loop of its own inside the one it was opened from. The toolkit ends
// the innermost loop running, whichever dialog is ended: an outer dialog ended first stops
// counting as modal while its loop runs on for good. So the innermost must go first, and the
// toolkit's window list cannot tell which that is: a file chooser is a native dialog that wx
// keeps out of its list of top-level windows. wx tells every modal dialog that starts and ends to
// a hook, in order, file choosers included.

#include <wx/modalhook.h>

#include <vector>

class CModalDialogs : public wxModalDialogHook {
 public:
  CModalDialogs() { Register(); }

  // Ends the innermost dialog that runs a loop of wx's own, with Cancel, unless a box of the
  // toolkit was opened inside it; and answers the toolkit's own boxes that are open as their close
  // button would (the caller reads Cancel). Those boxes (a wxMessageDialog, a chooser's question
  // whether to replace a file) run a loop that ends with their answer alone, and only that loop.
  // A popup menu that is shown (wx waits for it in a loop too) is cancelled first, alone. Called
  // again until no dialog is left, it ends a stack of them from the inside out.
  void EndInnermost();

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  std::vector<wxDialog*> m_open;  // a dialog whose ShowModal runs twice the hook is there twice
};
