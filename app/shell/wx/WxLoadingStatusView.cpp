#include "app/shell/wx/WxLoadingStatusView.h"

#include "app/shell/wx/LabelLines.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

enum : int {
  kStatusTextId = 1026,
  kProgressId = 1027,
  kCancelId = 1028,
};

// How often the marquee bar moves on.
constexpr int kMarqueeStepMs = 100;

wxWindow* g_window = nullptr;

class CLoadingWindow : public wxDialog {
 public:
  CLoadingWindow(wxWindow* parent, LoadingStatusDialog::Pimpl* core)
      : wxDialog(parent, wxID_ANY, "Loading file", wxDefaultPosition, wxDefaultSize, wxCAPTION),
        m_core(core) {
    SetFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS));
    auto du = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto dus = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    SetClientSize(dus(150, 90));
    m_text = new wxStaticText(this, kStatusTextId, "Loading, plese wait...\n\n  - line 1\n  - line 2",
                              du(10, 10), dus(130, 39), wxALIGN_LEFT | wxST_NO_AUTORESIZE);
    m_gauge = new wxGauge(this, kProgressId, 100, du(10, 53), dus(130, 6), wxGA_HORIZONTAL | wxGA_SMOOTH);
    m_cancel = new wxButton(this, kCancelId, "Cancel", du(50, 66), dus(50, 14));
    m_textHeight = m_text->GetSize().y;
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_core->OnCancel(); }, kCancelId);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
      if (event.GetKeyCode() == WXK_ESCAPE)
        m_core->OnCancel();
      else
        event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { m_core->OnCancel(); });
    m_marquee.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_gauge->Pulse(); });
    CentreOnParent();
    int minWidth = 0, minHeight = 0;
    GetSize(&minWidth, &minHeight);
    m_initial = wxSize(minWidth, minHeight);
  }

  // The main window was shown or hidden (the tray's Show, a hand-over bringing it up).
  void OnParentShow(wxShowEvent& event) {
    event.Skip();
    if (event.IsShown() && m_onParentShown) m_onParentShown();
  }

  // Shows the loaders' text whole: a line for every unit a file waits for, and more files than
  // one. The text field takes the height its lines need, never less than at first, and the bar,
  // the button and the box move down or up with it; a box that grows out of its screen moves up
  // into it.
  void ShowText(const wxString& text) {
    const int need = std::max(m_textHeight, SetLabelLines(m_text, text));
    const int grow = need - m_text->GetSize().y;
    if (grow == 0) return;
    m_text->SetSize(wxSize(m_text->GetSize().x, need));
    for (wxWindow* control : {static_cast<wxWindow*>(m_gauge), static_cast<wxWindow*>(m_cancel)})
      control->Move(control->GetPosition() + wxPoint(0, grow));
    const wxSize client = GetClientSize();
    SetClientSize(client.x, client.y + grow);
    // Not shown yet (the first poll's text): centred as at first.
    if (!IsShown()) CentreOnParent();
    const int display = wxDisplay::GetFromWindow(this);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    const wxRect box = GetRect();
    if (box.GetBottom() > area.GetBottom()) Move(box.x, std::max(area.y, area.GetBottom() + 1 - box.height));
  }

  void ApplyMinimum() {
    int width = 0, height = 0;
    m_core->OnGetMinMaxInfo(&width, &height);
    SetMinSize(wxSize(width, height));
  }

  wxStaticText* m_text;
  wxGauge* m_gauge;
  wxButton* m_cancel;
  int m_textHeight;  // the text field's height as laid out, its least
  wxTimer m_marquee;
  wxSize m_initial;
  std::function<void()> m_onParentShown;

 private:
  LoadingStatusDialog::Pimpl* m_core;
};

class CWxLoadingStatusView final : public ILoadingStatusView {
 public:
  CWxLoadingStatusView(wxWindow* parent, LoadingStatusDialog::Pimpl* core) : m_parent(parent), m_core(core) {}
  ~CWxLoadingStatusView() override { Destroy(); }

  bool Create(bool hidden) override {
    m_window = new CLoadingWindow(m_parent, m_core);
    g_window = m_window;
    if (!hidden) {
      ShowModally();
    } else if (m_parent) {
      // Made while the main window is hidden (in the tray): it comes up with the main window, which
      // would otherwise be usable behind a dialog that nobody sees.
      m_window->m_onParentShown = [this] { ShowModally(); };
      m_parent->Bind(wxEVT_SHOW, &CLoadingWindow::OnParentShow, m_window);
      m_watched = m_parent;
    }
    return true;
  }
  void GetSize(int* width, int* height) override {
    *width = m_window ? m_window->m_initial.x : 0;
    *height = m_window ? m_window->m_initial.y : 0;
    if (m_window) m_window->ApplyMinimum();
  }
  void SetStatusText(const std::string& utf8) override {
    if (m_window) m_window->ShowText(wxString::FromUTF8(utf8.data(), utf8.size()));
  }
  void StartMarquee() override {
    if (!m_window) return;
    m_window->m_gauge->Pulse();
    m_window->m_marquee.Start(kMarqueeStepMs);
  }
  void StopMarquee() override {
    if (m_window) m_window->m_marquee.Stop();
  }
  void Destroy() override {
    if (!m_window) return;
    m_core->OnDestroy();
    m_window->m_marquee.Stop();
    if (m_watched) m_watched->Unbind(wxEVT_SHOW, &CLoadingWindow::OnParentShow, m_window);
    m_watched = nullptr;
    m_disabler.reset();
    if (g_window == m_window) g_window = nullptr;
    m_window->Hide();
    m_window->Destroy();
    m_window = nullptr;
  }

 private:
  // Shows the window with every other top-level window of the program disabled until it goes:
  // no menu, key or click reaches them meanwhile.
  void ShowModally() {
    if (!m_window || m_window->IsShown()) return;
    m_disabler.emplace(m_window);
    m_window->Show();
    m_window->Raise();
    m_core->OnShow();
  }

  wxWindow* m_parent;
  LoadingStatusDialog::Pimpl* m_core;
  CLoadingWindow* m_window = nullptr;
  std::optional<wxWindowDisabler> m_disabler;
  wxWeakRef<wxWindow> m_watched;  // the main window watched for its showing
};

}  // namespace

LoadingStatusDialog::ViewFactory MakeWxLoadingStatusView(wxWindow* parent) {
  return [parent](LoadingStatusDialog::Pimpl* core) -> std::unique_ptr<ILoadingStatusView> {
    return std::make_unique<CWxLoadingStatusView>(parent, core);
  };
}

wxWindow* GetWxLoadingStatusWindow() {
  return g_window;
}
