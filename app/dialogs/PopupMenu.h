#pragma once

// A popup menu as the dialogs build it: entries with a 32-bit command id and a text, checked or
// grayed, separators and nested popups, appended or inserted by position. The dialog UI tracks it
// and hands back the chosen id unchanged (0 when the menu was dismissed).

#include <memory>
#include <string>
#include <vector>

#include "KvTypes.h"

enum : unsigned { MENU_CHECKED = 0x1, MENU_GRAYED = 0x2 };

class CPopupMenu {
 public:
  struct SEntry {
    enum EKind { Command, Separator, SubMenu } kind = Command;
    u32 id = 0;
    std::string text;  // 8-bit, as the dialogs build their texts; shown as UTF-8
    unsigned flags = 0;
    std::shared_ptr<CPopupMenu> subMenu;
  };

  void AppendItem(u32 id, const std::string& text, unsigned flags = 0);
  void AppendSeparator();
  // Appends a nested popup and returns it for filling.
  CPopupMenu& AppendSubMenu(const std::string& text, unsigned flags = 0);
  // Inserts a command or a separator before position `pos` (at the end beyond the count).
  void InsertItem(std::size_t pos, u32 id, const std::string& text, unsigned flags = 0);
  void InsertSeparator(std::size_t pos);

  const std::vector<SEntry>& Entries() const { return m_entries; }
  std::size_t GetCount() const { return m_entries.size(); }
  bool Empty() const { return m_entries.empty(); }
  // The entry of that id, searched through the nested popups too; null when none.
  const SEntry* Find(u32 id) const;
  // One line per entry, nested entries indented by two spaces; "-" for a separator, "[x]" for a
  // checked and "(gray)" for a grayed entry. What tests compare.
  std::string Describe(int indent = 0) const;

 private:
  std::vector<SEntry> m_entries;
};
