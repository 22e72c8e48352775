// The dialogs' popup-menu model.

#include "app/dialogs/PopupMenu.h"

#include <algorithm>

void CPopupMenu::AppendItem(u32 id, const std::string& text, unsigned flags) {
  InsertItem(m_entries.size(), id, text, flags);
}

void CPopupMenu::AppendSeparator() {
  InsertSeparator(m_entries.size());
}

CPopupMenu& CPopupMenu::AppendSubMenu(const std::string& text, unsigned flags) {
  SEntry entry;
  // The entry's id stays 0, since a nested popup is never chosen itself.
  entry.kind = SEntry::SubMenu;
  entry.text = text;
  entry.flags = flags;
  entry.subMenu = std::make_shared<CPopupMenu>();
  m_entries.push_back(entry);
  // The reference is to the heap object the entry shares, not to the entry, so it stays good when
  // later appends make m_entries reallocate. Copies of the entry point to the same nested menu.
  return *m_entries.back().subMenu;
}

void CPopupMenu::InsertItem(std::size_t pos, u32 id, const std::string& text, unsigned flags) {
  SEntry entry;
  entry.id = id;
  entry.text = text;
  entry.flags = flags;
  // The clamp keeps the iterator within the vector: with 3 entries, a pos of 9 inserts at index 3,
  // the end.
  m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(std::min(pos, m_entries.size())), entry);
}

void CPopupMenu::InsertSeparator(std::size_t pos) {
  SEntry entry;
  entry.kind = SEntry::Separator;
  m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(std::min(pos, m_entries.size())), entry);
}

const CPopupMenu::SEntry* CPopupMenu::Find(u32 id) const {
  for (const SEntry& entry : m_entries) {
    // The kind is tested too because separators and nested popups keep id 0 and would otherwise
    // match a search for 0. The search goes depth first in menu order, so the first of duplicate
    // ids wins.
    if (entry.kind == SEntry::Command && entry.id == id) return &entry;
    if (entry.kind == SEntry::SubMenu && entry.subMenu)
      if (const SEntry* found = entry.subMenu->Find(id)) return found;
  }
  return nullptr;
}

std::string CPopupMenu::Describe(int indent) const {
  std::string out;
  for (const SEntry& entry : m_entries) {
    out.append(static_cast<std::size_t>(indent), ' ');
    if (entry.kind == SEntry::Separator) {
      out += "-\n";
      continue;
    }
    out += entry.text;
    if (entry.flags & MENU_CHECKED) out += " [x]";
    if (entry.flags & MENU_GRAYED) out += " (gray)";
    out += "\n";
    if (entry.kind == SEntry::SubMenu && entry.subMenu) out += entry.subMenu->Describe(indent + 2);
  }
  return out;
}
