#pragma once

// What a loader (a setting file, a monitor profile) reports to while it waits for the units it
// names: one status callback, polled by whatever shows the waiting to the user (the shell's
// loading dialog) until the callback reports that it has finished or the user cancels.

#include <functional>
#include <optional>
#include <string>

// The result of one poll of a callback: a status text, or the finished marker.
class LoadStatus {
 public:
  LoadStatus(std::wstring text) : m_text(std::move(text)) {}  // NOLINT: a text converts
  static LoadStatus Finished() { return LoadStatus(); }
  bool IsFinished() const { return !m_text.has_value(); }
  const std::wstring& Text() const {
    static const std::wstring empty;
    return m_text ? *m_text : empty;
  }

 private:
  LoadStatus() = default;
  std::optional<std::wstring> m_text;
};

// Called on the UI thread with cancel false once per poll until it returns finished, or once with
// cancel true when the user cancels (the result is then ignored); never again after either.
using LoadStatusCallback = std::function<LoadStatus(bool cancel)>;

// Shows the waiting: polls the callback until it has finished or the user cancelled, and returns
// then; the UI loop keeps running meanwhile, so the units connect behind it.
class ILoadingStatus {
 public:
  virtual void Show(LoadStatusCallback callback) = 0;

 protected:
  ~ILoadingStatus() = default;
};
