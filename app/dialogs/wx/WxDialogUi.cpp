// Message boxes, popup menus and the busy cursor of the wx dialogs.

#include "app/dialogs/wx/WxDialogUi.h"

#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <vector>

#include "app/shell/wx/ModalDialogs.h"
#include "app/shell/wx/WxPrompts.h"

namespace {

// Builds the wx menu; wx ids are handed out in order and mapped back to the entries' own ids, so
// that any 32-bit id comes back unchanged.
void Build(wxMenu& target, const CPopupMenu& menu, std::vector<u32>& ids) {
  for (const CPopupMenu::SEntry& entry : menu.Entries()) {
    const wxString text = wxString::FromUTF8(entry.text.data(), entry.text.size());
    switch (entry.kind) {
      case CPopupMenu::SEntry::Separator:
        target.AppendSeparator();
        break;
      case CPopupMenu::SEntry::SubMenu: {
        auto* sub = new wxMenu;
        // The nested call gets the same ids vector, so command numbers stay unique across all
        // levels.
        if (entry.subMenu) Build(*sub, *entry.subMenu, ids);
        // The parent menu takes ownership of sub here and deletes it with itself.
        wxMenuItem* item = target.AppendSubMenu(sub, text);
        item->Enable(!(entry.flags & MENU_GRAYED));
        break;
      }
      case CPopupMenu::SEntry::Command: {
        // The id must be computed before the push, so that its offset equals the entry's index in
        // ids: the third command gets wxID_HIGHEST + 3 and its own id lands in ids[2].
        const int wxId = wxID_HIGHEST + 1 + static_cast<int>(ids.size());
        ids.push_back(entry.id);
        wxMenuItem* item =
            (entry.flags & MENU_CHECKED) ? target.AppendCheckItem(wxId, text) : target.Append(wxId, text);
        if (entry.flags & MENU_CHECKED) item->Check(true);
        item->Enable(!(entry.flags & MENU_GRAYED));
        break;
      }
    }
  }
}

}  // namespace

EPromptResult CWxDialogUi::MessageBox(const std::wstring& text, EPromptButtons buttons, EPromptIcon icon,
                                      bool defaultNo) {
  wxDialog* shown = nullptr;
  // The address is stored, not the value, because the dialog pointer is still null here and is
  // filled in only while WxMessageBox runs. A box opened from within that call is pushed and
  // popped before this one returns, so the last element is the innermost.
  m_open.push_back(&shown);
  const EPromptResult answer = WxMessageBox(m_owner, text, buttons, icon, defaultNo, &shown);
  m_open.pop_back();
  return answer;
}

void CWxDialogUi::CloseMessageBox() {
  if (!m_open.empty()) AnswerMessageBox(*m_open.back());
}

u32 CWxDialogUi::TrackPopupMenu(const CPopupMenu& menu) {
  if (!m_owner || menu.Empty()) return 0;
  wxMenu popup;
  std::vector<u32> ids;
  Build(popup, menu, ids);
  const int chosen = m_owner->GetPopupMenuSelectionFromUser(popup);
  const int index = chosen - (wxID_HIGHEST + 1);
  // A dismissed menu gives 0, and so does a chosen entry whose own id is 0; callers can't tell the
  // two apart.
  if (chosen == wxID_NONE || index < 0 || index >= static_cast<int>(ids.size())) return 0;
  return ids[static_cast<std::size_t>(index)];
}

void CWxDialogUi::BeginWaitCursor() {
  // wx counts these calls, so each needs its own EndWaitCursor before the normal cursor returns.
  wxBeginBusyCursor();
}

void CWxDialogUi::EndWaitCursor() {
  wxEndBusyCursor();
}
