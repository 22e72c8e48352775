#pragma once

// An IPv4 address field for wx: four parts of 0 to 255 between dots. Typing a part tells the owner
// which part changed and to what (-1 when the part was emptied); the field tells when it gains the
// focus from outside. A field is blank while no part holds a digit. Parts above 255 become 255;
// "." or a third digit moves on to the next part; a "." typed right after a third digit moved on
// belongs to the part just filled, so "198.51.100.7" typed key by key fills the four parts. A part
// that gets the keyboard (a click, Tab, a move on) is selected, so that what is typed replaces it:
// an address typed over a filled field, or over the mask the owner fills in on the focus, takes
// its place. A click selects the part once its button goes up, however long it was held; a drag
// that selected part of the number keeps that selection. A refused key (a letter, a dot that moves
// on) leaves the part as it was, its selection too.
//
// A part only ever shows digits. A paste (the keyboard's, the part's menu's, the middle button's
// primary selection) follows the rule typing follows: digits replace the part's selection or go in
// at its caret (a part that would hold more than three is left as it was; above 255 becomes 255);
// a full dotted address ("198.51.100.7", spaces and line ends around it aside) fills the four
// parts, whichever part it was pasted into; any other text is refused and the part keeps what it
// showed. The middle button pastes over the whole part when the part did not have the keyboard.

#include <wx/panel.h>
#include <wx/string.h>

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
  // A refused key has been typed into the part: it shows again what it showed before the key.
  void RestoreBeforeKey(int part);
  // A text pasted into the part: replacing its selection or the whole part.
  void Paste(int part, const wxString& pasted, bool wholePart);

  std::array<wxTextCtrl*, 4> m_parts{};
  // The part a third digit has just moved on to, until the next key is typed; -1 when none.
  int m_movedOnTo = -1;
  // The part that got the keyboard and is to be selected once more, until a key is typed; -1
  // when none.
  int m_selectOnFocus = -1;
  // The part a left click is giving the keyboard to, until its button goes up; then the part to
  // be selected after the toolkit has placed the caret or a dragged selection, until a key is
  // typed. -1 when none.
  int m_clickedInto = -1;
  int m_selectOnRelease = -1;
  // What the part the last key went to showed before it, and its selection.
  int m_keyPart = -1;
  wxString m_keyValue;
  long m_keyFrom = 0, m_keyTo = 0;
  // The part a refused key went to, while the toolkit's text change of that key is still to come.
  int m_refusedIn = -1;
  // What each part showed after its last accepted change: a text that is no part's (dropped
  // there, say) is taken back to it.
  std::array<wxString, 4> m_accepted;
};
