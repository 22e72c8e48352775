// The modal dialogs open now, and their end from the innermost (ModalDialogs.h).

#include "app/shell/wx/ModalDialogs.h"

#include <glib-object.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>

#include <algorithm>

#include "app/shell/wx/ToolkitFunction.h"

namespace {

// The toolkit's top-level windows now (dialogs, the popup windows that menus lie in, ...); empty
// where the toolkit's list cannot be had. The toolkit is the one wx runs on, so its functions are
// looked up in the running program.
std::vector<void*> ToolkitToplevels() {
  using ListToplevels = GList* (*)();
  static const auto list = ToolkitFunction<ListToplevels>("gtk_window_list_toplevels");
  std::vector<void*> toplevels;
  if (!list) return toplevels;
  GList* windows = list();
  for (GList* w = windows; w; w = w->next) toplevels.push_back(w->data);
  g_list_free(windows);
  return toplevels;
}

// Answers one of the toolkit's modal dialogs that is shown, as closing it would. False when the
// window is none of these.
bool AnswerToolkitBox(void* window) {
  using GetType = GType (*)();
  using GetFlag = gboolean (*)(void*);
  using Respond = void (*)(void*, gint);
  static const auto dialogType = ToolkitFunction<GetType>("gtk_dialog_get_type");
  static const auto modal = ToolkitFunction<GetFlag>("gtk_window_get_modal");
  static const auto visible = ToolkitFunction<GetFlag>("gtk_widget_get_visible");
  static const auto respond = ToolkitFunction<Respond>("gtk_dialog_response");
  if (!dialogType || !modal || !visible || !respond || !window) return false;
  if (!G_TYPE_CHECK_INSTANCE_TYPE(window, dialogType()) || !modal(window) || !visible(window)) return false;
  constexpr gint kDeleteEvent = -4;  // the response of a dialog closed by its window's close button
  respond(window, kDeleteEvent);
  return true;
}

// Answers the toolkit's modal dialogs that are shown, but for the windows in `ownLoops` (dialogs
// whose loop is wx's: a file chooser's answer ends wx's innermost loop, whichever that is), as
// closing them would. Returns how many were answered.
int AnswerToolkitBoxes(const std::vector<void*>& ownLoops) {
  int answered = 0;
  for (void* window : ToolkitToplevels())
    if (std::find(ownLoops.begin(), ownLoops.end(), window) == ownLoops.end() && AnswerToolkitBox(window))
      ++answered;
  return answered;
}

// Cancels the popup menus that are shown, as Escape would: wx waits in a loop of its own while one
// is shown (a unit's menu in the device list, a view's menu), and nothing else closes it. Returns
// how many were.
int CancelPopupMenus() {
  using GetType = GType (*)();
  using GetFlag = gboolean (*)(void*);
  using GetChild = void* (*)(void*);
  using Cancel = void (*)(void*);
  static const auto binType = ToolkitFunction<GetType>("gtk_bin_get_type");
  static const auto child = ToolkitFunction<GetChild>("gtk_bin_get_child");
  static const auto menuType = ToolkitFunction<GetType>("gtk_menu_get_type");
  static const auto visible = ToolkitFunction<GetFlag>("gtk_widget_get_visible");
  static const auto cancel = ToolkitFunction<Cancel>("gtk_menu_shell_cancel");
  if (!binType || !child || !menuType || !visible || !cancel) return 0;
  // A menu lies in a popup window of its own, which lists among the top-level windows.
  std::vector<void*> shown;
  for (void* window : ToolkitToplevels()) {
    if (!G_TYPE_CHECK_INSTANCE_TYPE(window, binType()) || !visible(window)) continue;
    void* menu = child(window);
    if (menu && G_TYPE_CHECK_INSTANCE_TYPE(menu, menuType()) && visible(menu)) shown.push_back(menu);
  }
  for (void* menu : shown) cancel(menu);
  return static_cast<int>(shown.size());
}

// Whether the dialog's ShowModal runs a loop of wx's own (a dialog, a file chooser). A
// wxMessageDialog runs the toolkit's, and never counts as modal.
bool RunsWxLoop(const wxDialog* dialog) {
  return !dynamic_cast<const wxMessageDialog*>(dialog);
}

}  // namespace

bool AnswerMessageBox(wxDialog* box) {
  return box && AnswerToolkitBox(box->GetHandle());
}

void CModalDialogs::EndInnermost() {
  // A menu is opened last: nothing opens inside it. Its dialog goes in a later call.
  if (CancelPopupMenus() > 0) return;
  std::vector<void*> ownLoops;
  const SOpen* innermostLoop = nullptr;
  for (const SOpen& open : m_open)
    if (RunsWxLoop(open.dialog)) {
      ownLoops.push_back(open.dialog->GetHandle());
      innermostLoop = &open;
    }
  const int answered = AnswerToolkitBoxes(ownLoops);
  // A wxMessageDialog opened last (the hook knows it, but its loop is the toolkit's) is answered
  // first; the dialog it was opened from goes in a later call. A chooser's question whether to
  // replace a file is not hooked: the chooser is last, and ends in the same pass as its answered
  // question. A message dialog whose window is not the toolkit's kind of dialog (none is known)
  // does not hold up the end.
  if (!innermostLoop || (!RunsWxLoop(m_open.back().dialog) && answered > 0)) return;
  wxDialog* dialog = innermostLoop->dialog;
  if (dialog->IsModal()) {
    dialog->EndModal(wxID_CANCEL);
    return;
  }
  // Ended, but its ShowModal has not returned: ended from inside its loop, the loop returns at its
  // next turn; ended while a loop inside it ran, wx left its loop running for good. Either way
  // the loop running now is its own, unless its ShowModal has not started it yet (the loop it was
  // opened from still runs), and ending it once more ends it.
  wxEventLoopBase* running = wxEventLoopBase::GetActive();
  if (running && running != innermostLoop->opener && running != wxTheApp->GetMainLoop())
    running->ScheduleExit(wxID_CANCEL);
}

std::vector<wxDialog*> CModalDialogs::Open() const {
  std::vector<wxDialog*> open;
  for (const SOpen& o : m_open)
    if (std::find(open.begin(), open.end(), o.dialog) == open.end()) open.push_back(o.dialog);
  return open;
}

int CModalDialogs::Enter(wxDialog* dialog) {
  m_open.push_back({dialog, wxEventLoopBase::GetActive()});
  return wxID_NONE;
}

void CModalDialogs::Exit(wxDialog* dialog) {
  const auto last = std::find_if(m_open.rbegin(), m_open.rend(),
                                 [dialog](const SOpen& open) { return open.dialog == dialog; });
  if (last != m_open.rend()) m_open.erase(std::next(last).base());
}
