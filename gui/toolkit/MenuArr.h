#pragma once

// A block of labelled selectors on a raised panel: per item a label, an option menu and, in the
// menu's place when the item holds text, an edit field. Items run down a column (rows per column),
// then on in the next column; an optional title row sits above them. The owner fills the menus
// and texts, chooses per item whether the menu or the edit field shows, and listens to both
// (item j's tag is tagBase + j until the owner gives another).
//
// Members: 0 the panel, then the n labels (no mouse), the n menus, the n edit fields (not shown).

#include <string>
#include <vector>

#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/KvOptionMenu.h"
#include "gui/toolkit/KvTextEdit.h"
#include "gui/toolkit/ViewGroup.h"

// The block's panel with its title.
class CMenuArrBack : public CKvBack {
 public:
  explicit CMenuArrBack(const CRect& rect);

  void SetTitle(const char* title) { m_title = title ? title : ""; }
  const std::string& GetTitle() const { return m_title; }
  void draw(CDrawContext* context) override;

 private:
  std::string m_title;
};

class CMenuArr : public CViewGroup {
 public:
  explicit CMenuArr(CFrame* frame);
  ~CMenuArr() override;

  // The three bitmaps come with one reference each, which the block gives back when done.
  bool Build(const CPoint& origin, float spacing, unsigned n, unsigned rows, int tagBase, CBitmap* selector,
             CBitmap* menu, CBitmap* edit, CControlListener* listener, bool title, unsigned labelWidth);

  // New references, or null for an index out of range.
  CKvOptionMenu* GetButton(unsigned i) const;
  CKvTextEdit* GetMenu(unsigned i) const;
  int GetTag(unsigned i) const;
  // On an empty block false with index untouched; without a match index = item count.
  bool FindIndexByTag(unsigned* index, int tag) const;
  // Whether item i shows its edit field instead of its menu (from the next ShowItems on).
  bool IsSelected(unsigned i) const;
  void SetSelected(unsigned i, bool textMode);
  // The tag of item i's menu and edit field.
  void SetValue(unsigned i, int tag);
  void SetText(unsigned i, const char* label);
  void SetTitle(const char* title);
  void SetColours(const CColor& back, const CColor& text);
  // For item i or all (-1): font, added style bits, colours of labels and of controls.
  void SetItemStyle(int i, CFontRef font, int styleFlags, const CColor& labelColour,
                    const CColor& controlColour);
  // For item i or all (-1): label and the chosen control shown, or label, menu and field hidden.
  void ShowItems(int i, bool show);
  void SetItemsAttached(int i, bool enabled);
  void RemoveAll();

  unsigned GetItemCount() const { return m_itemCount; }
  CKvTextEdit* GetLabel(unsigned i) const { return i < m_labels.size() ? m_labels[i] : nullptr; }
  CMenuArrBack* GetBack() const { return m_back; }

  bool GetSize(CRect& rect) override;
  void Arrange(bool) override {}

 private:
  // The item range of i: [first, last); empty for an index that is neither -1 nor an item.
  bool ItemRange(int i, unsigned& first, unsigned& last) const;
  void SetMember(unsigned index, CView* view, const CPoint& offset, bool mouse, bool shown);

  unsigned m_itemCount = 0;
  std::vector<CKvOptionMenu*> m_selectors;
  std::vector<CKvTextEdit*> m_labels;
  CMenuArrBack* m_back = nullptr;
  std::vector<CKvTextEdit*> m_edits;
  std::vector<bool> m_textMode;
  bool m_title = false;
};
