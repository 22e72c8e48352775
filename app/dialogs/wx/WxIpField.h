#pragma once

// An IPv4 address field for wx: four parts of 0 to 255 between dots. Typing a part tells the owner
// which part changed and to what (-1 when the part was emptied); the field tells when it gains the
// focus from outside. A field is blank while no part holds a digit. Parts above 255 become 255;
// "." or a third digit moves on to the next part; a "." typed right after a third digit moved on
// belongs to the part just filled, so "198.51.100.7" typed key by key fills the four parts. A part
// that gets the keyboard (a click, Tab, a move on) is selected, so that what is typed replaces it:
// an address typed over a filled field, or over the mask the owner fills in on the focus, takes
// its place.

#include <wx/panel.h>

#include <array>
#include <functional>

class wxTextCtrl;

class CWxIpField final : public wxPanel {
 public:
  CWxIpField(wxWindow* parent, int id);

  bool IsBlank() const;
  // The four parts; an empty part reads 0.
  std::array<int, 4> GetOctets() const;
  void SetOctets(const std::array<int, 4>& octets);
  void SetPart(int part, int value);
  void Clear();
  bool Enable(bool enable = true) override;

  // (part, value) after the user changed a part.
  std::function<void(int, int)> onPartChanged;
  // The field gained the focus from another control.
  std::function<void()> onFocus;

  wxTextCtrl* Part(int part) const { return m_parts[static_cast<std::size_t>(part)]; }

 private:
  void OnText(int part);

  std::array<wxTextCtrl*, 4> m_parts{};
  // The part a third digit has just moved on to, until the next key is typed; -1 when none.
  int m_movedOnTo = -1;
  // The part that got the keyboard and is to be selected once more, until a key is typed; -1
  // when none.
  int m_selectOnFocus = -1;
};
