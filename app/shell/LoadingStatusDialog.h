#pragma once

// The modal dialog shown while the units that a setting file or a monitor profile names are found,
// connected and configured. Loaders hand it status callbacks; it polls them once when it opens and
// then once a second, shows their texts under a running marquee bar, drops each callback that
// reports that it has finished and closes by itself when none is left. Cancel tells every callback
// still listed to give up. While it runs, its modal loop keeps dispatching every other message of
// the UI thread (discovery answers, link ticks, posted work), so the units connect behind it.
//
// The poll core is plain code on the UI loop (a CModalLoop and a 1000 ms timer); what the user
// sees is a view the dialog is given a factory for: the program passes the wx window
// (app/shell/wx), a dialog made without a factory shows nothing and polls all the same.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/inventory/LoadingStatus.h"
#include "platform/loop/KvLoop.h"
#include "platform/loop/ModalLoop.h"

class LoadingStatusDialog;

// What the user sees of the dialog. The view calls back into the dialog's core (OnCancel when the
// user cancels, OnShow when its window comes up, OnDestroy when its window goes).
class ILoadingStatusView {
 public:
  virtual ~ILoadingStatusView() = default;
  // Creates the window, hidden when `hidden` is set; false when it cannot be made.
  virtual bool Create(bool hidden) = 0;
  // The window's size in pixels after creation (its minimum size from then on).
  virtual void GetSize(int* width, int* height) = 0;
  virtual void SetStatusText(const std::string& utf8) = 0;
  virtual void StartMarquee() = 0;
  virtual void StopMarquee() = 0;
  // Destroys the window; the view then calls the core's OnDestroy.
  virtual void Destroy() = 0;
};

class LoadingStatusDialog : public ILoadingStatus {
 public:
  class Pimpl;
  // Makes the view for a run; it is given the core it reports to.
  using ViewFactory = std::function<std::unique_ptr<ILoadingStatusView>(Pimpl* core)>;

  // mainWindowVisible: whether the application's main window is shown; the dialog stays hidden
  // while it is not (the program runs in the system tray). Without it the window is shown.
  explicit LoadingStatusDialog(ViewFactory makeView = nullptr,
                               std::function<bool()> mainWindowVisible = nullptr);
  virtual ~LoadingStatusDialog();
  LoadingStatusDialog(const LoadingStatusDialog&) = delete;
  LoadingStatusDialog& operator=(const LoadingStatusDialog&) = delete;

  // Adds a copy of the callback, runs the dialog modally and returns when it has closed. Called
  // while the dialog runs, it only adds the callback to the running dialog.
  void Show(LoadStatusCallback callback) override;

  // The core, while it exists (after the first Show); for tests and the view.
  Pimpl* GetPimpl() const { return m_pimpl.get(); }

  // Cancels every dialog that runs (as its Cancel button does), the innermost first: the program
  // ends while one waits (told to end by a signal, or the session ends), and the dialogs go before
  // the window's close asks or stores anything. Loop thread only.
  static void CancelRunning();
  // Whether a dialog runs now (its Show has not returned): the program's window takes no command
  // and no close from the user meanwhile, as under any modal dialog, and the session may not end.
  // Loop thread only.
  static bool AnyRunning();

 private:
  ViewFactory m_makeView;
  std::function<bool()> m_mainWindowVisible;
  std::unique_ptr<Pimpl> m_pimpl;
};

class LoadingStatusDialog::Pimpl {
 public:
  static constexpr unsigned kPollMs = 1000;

  Pimpl(ViewFactory makeView, std::function<bool()> mainWindowVisible);
  ~Pimpl();

  // Opens the dialog, polls once, starts the timer and runs the modal loop until it closes.
  void Run();
  // Polls every callback once and shows the texts; closes the dialog when none is left.
  void PollCallbacks();
  void OnTimer();
  // The Cancel button and Esc: every callback is told to give up, then the dialog closes.
  void OnCancel();
  // The window has come up: at once, or with the main window when it was made hidden.
  void OnShow() { m_hidden = false; }
  // The window is going: the marquee and the timer stop.
  void OnDestroy();
  // Raises the minimum tracking size to at least the initial size.
  void OnGetMinMaxInfo(int* minWidth, int* minHeight) const;

  void AddCallback(LoadStatusCallback callback) { m_callbacks.push_back(std::move(callback)); }
  std::size_t GetCallbackCount() const { return m_callbacks.size(); }
  // The text shown by the last poll (UTF-8, as given to the view).
  const std::string& GetStatusText() const { return m_statusText; }
  // From the start of Run until it returns.
  bool IsRunning() const { return m_running; }
  // Whether the window is hidden: made while the main window was, and not come up since.
  bool IsHidden() const { return m_hidden; }

 private:
  void EndDialog();

  ViewFactory m_makeView;
  std::function<bool()> m_mainWindowVisible;
  std::unique_ptr<ILoadingStatusView> m_view;
  int m_initialWidth = 0;
  int m_initialHeight = 0;
  int m_busy = 1;  // set from construction until the dialog has opened, and while a poll runs
  std::vector<LoadStatusCallback> m_callbacks;
  std::unique_ptr<CModalLoop> m_modal;
  UINT_PTR m_timer = 0;
  std::string m_statusText;
  bool m_hidden = false;
  bool m_closed = false;
  bool m_running = false;
};
