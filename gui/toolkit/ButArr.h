#pragma once

// A grid of on/off buttons on a raised panel, laid out column by column, with an optional title
// line above them; or one row of buttons spread evenly over a width (indicator rows of the fader
// strips). Each position has its own button, bitmap and control tag. The owner is the listener of
// every button and pushes values, titles and styles back through the operations below; each build
// gives every position a new button.
//
// Members: 0 the panel (never takes the mouse), then the buttons in position order (positions
// without a bitmap have no button and no member).

#include <string>
#include <vector>

#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/KvButton.h"
#include "gui/toolkit/ViewGroup.h"

// The grid's panel with its title.
class CButArrBack : public CKvBack {
 public:
  explicit CButArrBack(const CRect& rect);

  void SetTitle(const char* title) { m_title = title ? title : ""; }
  const std::string& GetTitle() const { return m_title; }
  void draw(CDrawContext* context) override;

 private:
  std::string m_title;
};

class CButArr : public CViewGroup {
 public:
  explicit CButArr(CFrame* frame);
  ~CButArr() override;

  // count buttons sharing one bitmap; rows buttons per column.
  bool CreateUniform(const CPoint& position, float spacing, unsigned count, unsigned rows, int32 tagBase,
                     CBitmap* bitmap, CControlListener* listener, bool titleSpace);
  // One button per entry; an empty entry leaves its position without a button.
  bool CreateFromArray(const CPoint& position, float spacing, unsigned rows, int32 tagBase,
                       CBitmap* const* bitmaps, unsigned count, CControlListener* listener, bool titleSpace);
  bool CreateFromVector(const CPoint& position, float spacing, unsigned rows, int32 tagBase,
                        const std::vector<CBitmap*>& bitmaps, CControlListener* listener, bool titleSpace);
  // One row spread evenly over rect's width (tags 0; give them with SetTag). Unframed, the panel
  // is hidden.
  bool CreateFromBitmaps(const CRect& rect, const std::vector<CBitmap*>& bitmaps, CControlListener* listener,
                         bool framed);
  // The common procedure of the three grid builders: a common bitmap, or a list (with its count).
  bool Build(const CPoint& position, float spacing, unsigned count, unsigned rows, int32 tagBase,
             CBitmap* common, CBitmap* const* list, CControlListener* listener, bool titleSpace);

  // A new reference, or null.
  CKvButton* GetButton(unsigned position) const;
  // The first button with tag (searched from 0). Fails at once, position untouched, when position
  // does not name a button; without a match position becomes the button count.
  bool FindIndexByTag(unsigned* position, int32 tag) const;
  int32 GetTag(unsigned position) const;
  bool IsOn(unsigned position) const;
  // Shows or hides one button, or every member with -1.
  void SetColumnState(int position, bool shown);
  // The mouse flag of one button's member, or of every member with -1.
  void SetButtonAttached(int position, bool attached);
  void SetTag(unsigned position, int32 tag);
  void SetTitles(unsigned position, const char* offTitle, const char* onTitle);
  void SetValue(unsigned position, float value);
  void SetBackColour(const CColor& colour);
  // The title text style of one button, or of all with -1; no redraw.
  void SetItemStyle(int position, CFontRef font, float size, int style, const CColor& colour);
  void SetBackSize(const CRect& rect);
  void SetTitle(const char* title);
  // Adds offset to every member offset; the next SetOrigin places them.
  void Move(const CPoint& offset);
  void RemoveAll();

  unsigned GetButtonCount() const { return m_buttonCount; }
  unsigned GetRows() const { return m_rows; }
  CButArrBack* GetPanel() const { return m_panel; }

  bool GetSize(CRect& rect) override;
  void Arrange(bool) override {}

 private:
  // Takes the members off the frame and, when the counts changed, empties the grid; sizes the
  // table for count buttons.
  void PrepareTable(unsigned count);
  // Member 0 becomes the panel, created or resized to rect.
  void PlacePanel(const CRect& rect);
  void SetMember(unsigned index, CView* view, const CPoint& offset, bool mouse);
  // Empties the entries from index on (buttons of an earlier build that have no place now).
  void ClearFrom(unsigned index);
  SGroupMember* ButtonEntry(unsigned position);
  void ReleaseButtons();

  unsigned m_buttonCount = 0;
  unsigned m_rows = 1;
  std::vector<CKvButton*> m_buttons;
  CButArrBack* m_panel = nullptr;
  bool m_titleSpace = false;
};
