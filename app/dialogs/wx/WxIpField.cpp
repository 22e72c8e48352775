// The IPv4 address field.

#include "app/dialogs/wx/WxIpField.h"

#include <wx/arrstr.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/shell/wx/ToolkitFunction.h"

namespace {

// What a part may show: at most three digits.
bool IsPartText(const wxString& text) {
  if (text.length() > 3) return false;
  for (const wxUniChar c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The four parts of a full dotted address, each cut to 255 as a typed part is; false for any
// other text.
bool ParseAddress(const wxString& text, std::array<int, 4>* octets) {
  const wxArrayString pieces = wxSplit(text, '.', '\0');
  if (pieces.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    long number = 0;
    if (pieces[i].empty() || !IsPartText(pieces[i]) || !pieces[i].ToLong(&number)) return false;
    (*octets)[i] = static_cast<int>(std::min(number, 255L));
  }
  return true;
}

// The clipboard's text, or the primary selection's (what the middle button pastes); empty when it
// holds none.
wxString ClipboardText(bool primary) {
  wxString text;
  wxTheClipboard->UsePrimarySelection(primary);
  if (wxTheClipboard->Open()) {
    wxTextDataObject data;
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data)) text = data.GetText();
    wxTheClipboard->Close();
  }
  wxTheClipboard->UsePrimarySelection(false);
  return text;
}

// Whether the desktop lets the middle button paste the primary selection (on unless the toolkit
// says otherwise).
bool MiddleButtonPastes() {
  using GetSettings = void* (*)();
  using Property = void (*)(void* object, const char* name, ...);
  static const auto settings = ToolkitFunction<GetSettings>("gtk_settings_get_default");
  static const auto get = ToolkitFunction<Property>("g_object_get");
  int pastes = 1;
  if (settings && get && settings()) get(settings(), "gtk-enable-primary-paste", &pastes, nullptr);
  return pastes != 0;
}

// Tells the toolkit's entry under a part that it takes digits: no emoji in its menu or by its
// shortcut (an emoji put in would take a selected number away before it is refused), and an
// on-screen keyboard's digits.
void TakesDigits(wxTextCtrl* text) {
  using Property = void (*)(void* object, const char* name, ...);
  static const auto set = ToolkitFunction<Property>("g_object_set");
  // The toolkit's input purpose "digits" and input hint "no emoji".
  constexpr int kPurposeDigits = 2, kHintNoEmoji = 1 << 10;
  if (set && text->GetHandle())
    set(text->GetHandle(), "input-purpose", kPurposeDigits, "input-hints", kHintNoEmoji, nullptr);
}

}  // namespace

CWxIpField::CWxIpField(wxWindow* parent, int id) : wxPanel(parent, id) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (int part = 0; part < 4; ++part) {
    auto* text = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_CENTRE);
    text->SetMaxLength(3);
    TakesDigits(text);
    // The four parts share the field's width, however wide the toolkit would make an entry.
    text->SetMinSize(wxSize(8, -1));
    m_parts[static_cast<std::size_t>(part)] = text;
    row->Add(text, 1, wxEXPAND);
    if (part < 3)
      row->Add(new wxStaticText(this, wxID_ANY, "."), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 1);
    text->Bind(wxEVT_TEXT, [this, part](wxCommandEvent&) { OnText(part); });
    text->Bind(wxEVT_CHAR, [this, part](wxKeyEvent& e) {
      const int key = e.GetKeyCode();
      const bool movedOnHere = m_movedOnTo == part;
      m_movedOnTo = -1;
      // The toolkit has taken a selection away for the character by now; a key that puts nothing
      // in gives it back.
      if (key == '.') {
        // The dot after a full part was already taken by the move: moving again would skip a part.
        if (part < 3 && !movedOnHere) m_parts[static_cast<std::size_t>(part) + 1]->SetFocus();
        RestoreBeforeKey(part);
        return;
      }
      // Only digits are typed into a part; keys that edit or move pass.
      if (key >= 32 && key < 127 && !(key >= '0' && key <= '9')) {
        RestoreBeforeKey(part);
        return;
      }
      e.Skip();
    });
    // A key typed into the part takes the place of the selection still to come.
    text->Bind(wxEVT_KEY_DOWN, [this, part, text](wxKeyEvent& e) {
      e.Skip();
      m_selectOnFocus = m_selectOnRelease = m_clickedInto = m_refusedIn = -1;
      m_keyPart = part;
      m_keyValue = text->GetValue();
      text->GetSelection(&m_keyFrom, &m_keyTo);
    });
    text->Bind(wxEVT_SET_FOCUS, [this, part, text](wxFocusEvent& e) {
      e.Skip();
      wxWindow* from = e.GetWindow();
      bool inside = false;
      for (wxTextCtrl* p : m_parts) inside = inside || (from && from == p);
      // A part that gets the keyboard is selected, so that the digits typed replace it. The owner
      // may fill the field when it hears of the focus: the part is selected once more after that,
      // unless a key was typed meanwhile. A click's part is selected once its button goes up: a
      // selection made now would turn the press into a drag of the number and be undone by the
      // caret the button's release places.
      const bool byClick = m_clickedInto == part;
      if (!byClick) {
        text->SelectAll();
        m_selectOnFocus = part;
      }
      CallAfter([this, part, inside, byClick] {
        if (!inside && onFocus) onFocus();
        if (byClick || m_selectOnFocus != part) return;
        m_selectOnFocus = -1;
        wxTextCtrl* focused = m_parts[static_cast<std::size_t>(part)];
        if (focused->HasFocus()) focused->SelectAll();
      });
    });
    text->Bind(wxEVT_LEFT_DOWN, [this, part, text](wxMouseEvent& e) {
      e.Skip();
      m_clickedInto = text->HasFocus() ? -1 : part;
    });
    text->Bind(wxEVT_LEFT_UP, [this, part](wxMouseEvent& e) {
      e.Skip();
      const bool clickedInto = m_clickedInto == part;
      m_clickedInto = -1;
      if (!clickedInto) return;
      // After the toolkit has handled the release: a caret is replaced by the whole part, a
      // dragged selection stays.
      m_selectOnRelease = part;
      CallAfter([this, part] {
        if (m_selectOnRelease != part) return;
        m_selectOnRelease = -1;
        wxTextCtrl* clicked = m_parts[static_cast<std::size_t>(part)];
        long from = 0, to = 0;
        clicked->GetSelection(&from, &to);
        if (clicked->HasFocus() && from == to) clicked->SelectAll();
      });
    });
    // Pastes go through the rule that typing follows.
    text->Bind(wxEVT_TEXT_PASTE,
               [this, part](wxClipboardTextEvent&) { Paste(part, ClipboardText(false), false); });
    text->Bind(wxEVT_MIDDLE_DOWN, [this, part, text](wxMouseEvent& e) {
      if (!MiddleButtonPastes()) {
        e.Skip();
        return;
      }
      // Read before the part gets the keyboard: a part selected then takes the selection over.
      const wxString pasted = ClipboardText(true);
      const bool fromElsewhere = !text->HasFocus();
      if (fromElsewhere) text->SetFocus();
      Paste(part, pasted, fromElsewhere);
      // What was pasted stays as it is, not selected once more as a part that got the keyboard.
      m_selectOnFocus = -1;
    });
  }
  SetSizer(row);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    wxPanel::Layout();
  });
}

void CWxIpField::OnText(int part) {
  wxTextCtrl* text = m_parts[static_cast<std::size_t>(part)];
  if (m_refusedIn == part) {
    RestoreBeforeKey(part);
    return;
  }
  const wxString value = text->GetValue();
  if (!IsPartText(value)) {
    // Text that came by another way than a key or a paste (a drop, an input method): taken back.
    text->ChangeValue(m_accepted[static_cast<std::size_t>(part)]);
    text->SetInsertionPointEnd();
    return;
  }
  long number = -1;
  if (!value.empty() && value.ToLong(&number) && number > 255) {
    number = 255;
    text->ChangeValue("255");
    text->SetInsertionPointEnd();
  }
  m_accepted[static_cast<std::size_t>(part)] = text->GetValue();
  if (onPartChanged) onPartChanged(part, value.empty() ? -1 : static_cast<int>(number));
  // A full part moves on (the owner may have corrected it meanwhile).
  if (part < 3 && text->GetValue().length() == 3 && text->HasFocus()) {
    m_parts[static_cast<std::size_t>(part) + 1]->SetFocus();
    m_movedOnTo = part + 1;
  }
}

void CWxIpField::RestoreBeforeKey(int part) {
  if (m_keyPart != part) return;
  wxTextCtrl* text = m_parts[static_cast<std::size_t>(part)];
  // The toolkit tells of its change after the key (or before it): taken back then too.
  if (m_refusedIn != part) {
    m_refusedIn = part;
    CallAfter([this] { m_refusedIn = -1; });
  }
  if (text->GetValue() != m_keyValue) {
    text->ChangeValue(m_keyValue);
    m_accepted[static_cast<std::size_t>(part)] = m_keyValue;
    long number = -1;
    if (onPartChanged) onPartChanged(part, m_keyValue.ToLong(&number) ? static_cast<int>(number) : -1);
  }
  if (text->HasFocus()) text->SetSelection(m_keyFrom, m_keyTo);
}

void CWxIpField::Paste(int part, const wxString& pasted, bool wholePart) {
  m_refusedIn = -1;
  wxString text = pasted;
  text.Trim(true).Trim(false);
  std::array<int, 4> octets{};
  if (ParseAddress(text, &octets)) {
    SetOctets(octets);
    for (int i = 0; i < 4; ++i)
      if (onPartChanged) onPartChanged(i, octets[static_cast<std::size_t>(i)]);
    m_parts[static_cast<std::size_t>(part)]->SetInsertionPointEnd();
    return;
  }
  wxTextCtrl* into = m_parts[static_cast<std::size_t>(part)];
  const wxString value = into->GetValue();
  long from = 0, to = static_cast<long>(value.length());
  if (!wholePart) into->GetSelection(&from, &to);
  wxString result =
      value.Left(static_cast<std::size_t>(from)) + text + value.Mid(static_cast<std::size_t>(to));
  long number = 0;
  // Nothing but digits, as many as a part holds; anything else changes nothing.
  if (text.empty() || !IsPartText(result) || !result.ToLong(&number)) return;
  if (number > 255) {
    number = 255;
    result = "255";
  }
  into->ChangeValue(result);
  m_accepted[static_cast<std::size_t>(part)] = result;
  into->SetInsertionPoint(std::min(from + static_cast<long>(text.length()), into->GetLastPosition()));
  if (onPartChanged) onPartChanged(part, static_cast<int>(number));
}

bool CWxIpField::IsBlank() const {
  for (wxTextCtrl* p : m_parts)
    if (!p->GetValue().empty()) return false;
  return true;
}

std::array<int, 4> CWxIpField::GetOctets() const {
  std::array<int, 4> octets{};
  for (std::size_t i = 0; i < 4; ++i) {
    long number = 0;
    if (m_parts[i]->GetValue().ToLong(&number)) octets[i] = static_cast<int>(std::clamp(number, 0L, 255L));
  }
  return octets;
}

void CWxIpField::SetOctets(const std::array<int, 4>& octets) {
  for (int i = 0; i < 4; ++i) SetPart(i, octets[static_cast<std::size_t>(i)]);
}

void CWxIpField::SetPart(int part, int value) {
  if (part < 0 || part > 3) return;
  const wxString text = wxString::Format("%d", std::clamp(value, 0, 255));
  m_parts[static_cast<std::size_t>(part)]->ChangeValue(text);
  m_accepted[static_cast<std::size_t>(part)] = text;
}

void CWxIpField::Clear() {
  for (wxTextCtrl* p : m_parts) p->ChangeValue("");
  m_accepted.fill("");
}

bool CWxIpField::Enable(bool enable) {
  for (wxTextCtrl* p : m_parts) p->Enable(enable);
  return wxPanel::Enable(enable);
}
