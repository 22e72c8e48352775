/*
 * Shows the setup dialog modally and connects it to the rules object that decides what it lists
 * and what OK does. The runner creates the rules on its stack, gives them an error box and a wait
 * cursor, and opens the window on them. The window fills its lists from the rules once, when it is
 * built. On OK it writes the selected indexes back and lets the rules apply them; Cancel leaves
 * the rules untouched.
 */
#include "midi/wx/WxMidiSetup.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <memory>
#include <optional>

#include "midi/MidiSetup.h"

namespace {

// Set only while the modal loop runs; it does not own the window.
wxDialog* g_window = nullptr;

wxString ToWx(const std::wstring& text) {
  return wxString(text.c_str());
}

class CMidiSetupWindow : public wxDialog {
 public:
  CMidiSetupWindow(CMidiSetup& rules)
      : wxDialog(nullptr, CMidiSetup::kDialogId, "Midi Setup", wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
        m_rules(rules) {
    // The font comes first, because the dialog units converted below are measured from it.
    SetFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS));
    auto du = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto dus = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    SetClientSize(dus(169, 167));
    new wxStaticText(this, wxID_ANY, "Midi Input", du(17, 17), dus(57, 11));
    m_input = new wxChoice(this, CMidiSetup::kInputListId, du(17, 30), wxSize(dus(135, 14).x, -1));
    new wxStaticText(this, wxID_ANY, "Midi Output", du(18, 53), dus(57, 11));
    m_output = new wxChoice(this, CMidiSetup::kOutputListId, du(18, 66), wxSize(dus(135, 14).x, -1));
    new wxStaticText(this, wxID_ANY, "Midi Mode", du(18, 88), dus(57, 11));
    m_mode = new wxChoice(this, CMidiSetup::kModeListId, du(18, 100), wxSize(dus(135, 14).x, -1));
    auto* ok = new wxButton(this, wxID_OK, "OK", du(18, 130), dus(50, 14));
    new wxButton(this, wxID_CANCEL, "Cancel", du(102, 130), dus(50, 14));
    ok->SetDefault();
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_CANCEL);
    // The handler does not skip the event, so the dialog's own OK handling does not run as well
    // and OnOk must end the modal loop. Cancel has no handler here and closes through the escape
    // id.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);

    // Must come before the Fill calls, which copy what it puts into the lists.
    m_rules.OnInitDialog();
    Fill(m_input, m_rules.input);
    Fill(m_output, m_rules.output);
    Fill(m_mode, m_rules.mode);
    Centre();
  }

 private:
  // Entries are appended in order to an unsorted control, so an index in the control is also the
  // index in the list. OnOk relies on this.
  static void Fill(wxChoice* choice, const CMidiSetup::SList& list) {
    for (const auto& entry : list.entries) choice->Append(ToWx(entry.text));
    if (list.selected >= 0) choice->SetSelection(list.selected);
  }

  // With nothing selected GetSelection gives -1, which the rules treat as no choice. The dialog
  // closes even when a port could not be opened.
  void OnOk() {
    m_rules.input.selected = m_input->GetSelection();
    m_rules.output.selected = m_output->GetSelection();
    m_rules.mode.selected = m_mode->GetSelection();
    m_rules.DoDataExchange(true);
    EndModal(wxID_OK);
  }

  CMidiSetup& m_rules;
  wxChoice* m_input;
  wxChoice* m_output;
  wxChoice* m_mode;
};

}  // namespace

MidiSetupRunner MakeWxMidiSetupRunner(std::function<void(const std::wstring& text)> errorBox) {
  return [errorBox](CMidiMain& main) -> HRESULT {
    if (!wxTheApp) return E_FAIL;
    CMidiSetup rules(&main);
    // A busy cursor lasts as long as its object, so the optional turns the on and off calls into
    // creating and destroying it.
    std::optional<wxBusyCursor> busy;
    rules.setBusy = [&busy](bool on) {
      if (on)
        busy.emplace();
      else
        busy.reset();
    };
    rules.showError = [&errorBox](const std::wstring& text) {
      if (errorBox)
        errorBox(text);
      else
        wxMessageBox(ToWx(text), "Korvan", wxOK | wxICON_ERROR);
    };
    auto* window = new CMidiSetupWindow(rules);
    g_window = window;
    // The result is not looked at: Cancel also ends in S_OK, since OK has already applied the
    // choice by the time the loop returns.
    window->ShowModal();
    g_window = nullptr;
    // Top-level wx windows are ended with Destroy, not delete, so that events still waiting for
    // them can be dealt with first.
    window->Destroy();
    return S_OK;
  };
}

wxDialog* GetWxMidiSetupWindow() {
  return g_window;
}
