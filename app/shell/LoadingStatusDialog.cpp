#include "app/shell/LoadingStatusDialog.h"

#include <algorithm>
#include <vector>

#include "shared/Conversions.h"

namespace {

// The dialogs whose Run has not returned, in the order they started (one may run inside another's
// modal loop). Loop thread only.
std::vector<LoadingStatusDialog::Pimpl*>& Running() {
  static std::vector<LoadingStatusDialog::Pimpl*> running;
  return running;
}

}  // namespace

void LoadingStatusDialog::CancelRunning() {
  const std::vector<Pimpl*> running = Running();
  for (auto it = running.rbegin(); it != running.rend(); ++it) {
    // A cancel can end another dialog's run (a callback that gives up may close it).
    const auto& now = Running();
    if (std::find(now.begin(), now.end(), *it) != now.end()) (*it)->OnCancel();
  }
}

bool LoadingStatusDialog::AnyRunning() {
  return !Running().empty();
}

LoadingStatusDialog::LoadingStatusDialog(ViewFactory makeView, std::function<bool()> mainWindowVisible)
    : m_makeView(std::move(makeView)), m_mainWindowVisible(std::move(mainWindowVisible)) {}

LoadingStatusDialog::~LoadingStatusDialog() = default;

void LoadingStatusDialog::Show(LoadStatusCallback callback) {
  if (!m_pimpl) m_pimpl = std::make_unique<Pimpl>(m_makeView, m_mainWindowVisible);
  m_pimpl->AddCallback(std::move(callback));
  // A loader that starts while the dialog runs (from a callback) joins the running dialog.
  if (m_pimpl->IsRunning()) return;
  m_pimpl->Run();
}

LoadingStatusDialog::Pimpl::Pimpl(ViewFactory makeView, std::function<bool()> mainWindowVisible)
    : m_makeView(std::move(makeView)), m_mainWindowVisible(std::move(mainWindowVisible)) {}

LoadingStatusDialog::Pimpl::~Pimpl() {
  std::erase(Running(), this);
  if (m_timer) KillTimer(nullptr, m_timer);
  if (m_view) m_view->Destroy();
}

void LoadingStatusDialog::Pimpl::Run() {
  m_running = true;
  Running().push_back(this);
  m_modal = std::make_unique<CModalLoop>();
  m_busy = 1;
  m_closed = false;
  m_hidden = m_mainWindowVisible && !m_mainWindowVisible();
  if (m_makeView) {
    m_view = m_makeView(this);
    if (m_view && !m_view->Create(m_hidden)) m_view.reset();
  }
  if (m_view) m_view->GetSize(&m_initialWidth, &m_initialHeight);
  // The first poll comes before the window is seen, so its placeholder never shows.
  PollCallbacks();
  if (!m_closed) {
    if (m_view) m_view->StartMarquee();
    m_busy = 0;
    m_timer = KvSetTimer(0, kPollMs, [this] { OnTimer(); });
    m_modal->Run();
  }
  // A modal loop that could not run (no loop, no progress) must not leave the window up.
  if (!m_closed) EndDialog();
  m_modal.reset();
  m_running = false;
  std::erase(Running(), this);
}

void LoadingStatusDialog::Pimpl::PollCallbacks() {
  std::wstring text;
  for (std::size_t i = 0; i < m_callbacks.size();) {
    // A copy: the callback may run a message loop of its own in which the list changes.
    LoadStatusCallback callback = m_callbacks[i];
    LoadStatus status = callback(false);
    if (m_closed) return;
    if (status.IsFinished()) {
      m_callbacks.erase(m_callbacks.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (!text.empty()) text += L"\n\n";
    text += status.Text();
    ++i;
  }
  m_statusText = CConversions::WideToUtf8Lenient(text.substr(0, text.find(L'\0')));
  if (m_view) m_view->SetStatusText(m_statusText);
  if (m_callbacks.empty()) EndDialog();
}

void LoadingStatusDialog::Pimpl::OnTimer() {
  if (m_busy || m_closed) return;
  m_busy = 1;
  PollCallbacks();
  m_busy = 0;
}

void LoadingStatusDialog::Pimpl::OnCancel() {
  if (m_closed) return;
  m_busy = 1;
  auto callbacks = std::move(m_callbacks);
  m_callbacks.clear();
  for (auto& callback : callbacks) callback(true);
  EndDialog();
}

void LoadingStatusDialog::Pimpl::OnDestroy() {
  if (m_view) m_view->StopMarquee();
  if (m_timer) {
    KillTimer(nullptr, m_timer);
    m_timer = 0;
  }
}

void LoadingStatusDialog::Pimpl::OnGetMinMaxInfo(int* minWidth, int* minHeight) const {
  if (minWidth) *minWidth = std::max(*minWidth, m_initialWidth);
  if (minHeight) *minHeight = std::max(*minHeight, m_initialHeight);
}

void LoadingStatusDialog::Pimpl::EndDialog() {
  if (m_closed) return;
  m_closed = true;
  if (m_view) {
    m_view->Destroy();  // the view calls OnDestroy
    m_view.reset();
  } else {
    OnDestroy();
  }
  if (m_modal) m_modal->End(2 /* cancelled */);
}
