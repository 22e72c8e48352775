// The IPv4 address field.

#include "app/dialogs/wx/WxIpField.h"

#include <wx/sizer.h>

#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <algorithm>

CWxIpField::CWxIpField(wxWindow* parent, int id) : wxPanel(parent, id) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (int part = 0; part < 4; ++part) {
    auto* text = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_CENTRE);
    text->SetMaxLength(3);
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
      if (key == '.') {
        // The dot after a full part was already taken by the move: moving again would skip a part.
        if (part < 3 && !movedOnHere) m_parts[static_cast<std::size_t>(part) + 1]->SetFocus();
        return;
      }
      // Only digits are typed into a part; keys that edit or move pass.
      if (key >= 32 && key < 127 && !(key >= '0' && key <= '9')) return;
      e.Skip();
    });
    // A key typed into the part takes the place of the selection still to come.
    text->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
      e.Skip();
      m_selectOnFocus = -1;
    });
    text->Bind(wxEVT_SET_FOCUS, [this, part, text](wxFocusEvent& e) {
      e.Skip();
      wxWindow* from = e.GetWindow();
      bool inside = false;
      for (wxTextCtrl* p : m_parts) inside = inside || (from && from == p);
      // A part that gets the keyboard is selected, so that the digits typed replace it. A click
      // places the caret after the focus has come, and the owner may fill the field when it hears
      // of the focus: the part is selected once more after both, unless a key was typed meanwhile.
      text->SelectAll();
      m_selectOnFocus = part;
      CallAfter([this, part, inside] {
        if (!inside && onFocus) onFocus();
        if (m_selectOnFocus != part) return;
        m_selectOnFocus = -1;
        wxTextCtrl* focused = m_parts[static_cast<std::size_t>(part)];
        if (focused->HasFocus()) focused->SelectAll();
      });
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
  const wxString value = text->GetValue();
  long number = -1;
  if (!value.empty() && value.ToLong(&number) && number > 255) {
    number = 255;
    text->ChangeValue("255");
    text->SetInsertionPointEnd();
  }
  if (onPartChanged) onPartChanged(part, value.empty() ? -1 : static_cast<int>(number));
  // A full part moves on (the owner may have corrected it meanwhile).
  if (part < 3 && text->GetValue().length() == 3 && text->HasFocus()) {
    m_parts[static_cast<std::size_t>(part) + 1]->SetFocus();
    m_movedOnTo = part + 1;
  }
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
  m_parts[static_cast<std::size_t>(part)]->ChangeValue(wxString::Format("%d", std::clamp(value, 0, 255)));
}

void CWxIpField::Clear() {
  for (wxTextCtrl* p : m_parts) p->ChangeValue("");
}

bool CWxIpField::Enable(bool enable) {
  for (wxTextCtrl* p : m_parts) p->Enable(enable);
  return wxPanel::Enable(enable);
}
