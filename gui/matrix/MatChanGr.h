#pragma once

// A band of group marks beside the matrix channel strips: labelled boxes, each spanning the
// channels of one card or interface (20 pixels per channel), drawn once into an off-screen bitmap
// of the whole band and shown scrolled with the strips. Kind 0 stacks the groups downwards (for
// inputs, labels turned by 90 degrees), kind 1 side by side (for outputs). A label may hold lines:
// the first in the first-line font and colour, the others in the second-line ones.

#include <string>
#include <vector>

#include "gui/toolkit/KvGuiElem.h"
#include "platform/view/Vstgui.h"

class CKvBitmaps;

class CMatChanGr : public CView, public CKvGuiElem {
 public:
  enum : int { kVertical = 0, kHorizontal = 1 };
  static constexpr int kCell = 20;

  CMatChanGr(const CRect& rect, CKvBitmaps* skin, int kind);
  ~CMatChanGr() override;

  // n groups of size 0 with empty labels.
  void SetCount(unsigned n);
  // Group g's size in channels and, when label is not null, its label.
  void SetGroup(unsigned g, int size, const char* label);
  void SetFonts(CFontRef first, CFontRef second);
  void SetColours(const CColor& first, const CColor& second);
  // The shown part (the view's size) and the whole band.
  void SetSize(const CRect& visible, const CRect& content);
  // Shows the band from offset on, in whole cells.
  void ScrollTo(const CPoint& offset);
  void Render(CDrawContext* context);
  void draw(CDrawContext* context) override;

  unsigned GetCount() const { return unsigned(m_groups.size()); }
  int GetGroupSize(unsigned g) const { return g < m_groups.size() ? m_groups[g].size : 0; }
  std::string GetGroupLabel(unsigned g) const {
    return g < m_groups.size() ? m_groups[g].label : std::string();
  }
  CPoint GetScroll() const { return m_scroll; }
  CColor GetSecondColour() const { return m_colour2; }
  CBitmap* GetBitmap() const { return m_bitmap; }

 private:
  struct SGroup {
    int size = 0;
    std::string label;
  };
  CKvBitmaps* m_skin;
  int m_kind;
  std::vector<SGroup> m_groups;
  SharedPointer<CFontDesc> m_font1;
  SharedPointer<CFontDesc> m_font2;
  CColor m_colour1;
  CColor m_colour2;
  CRect m_content;
  CPoint m_scroll;
  SharedPointer<CBitmap> m_bitmap;
  bool m_needsRender = true;
};
