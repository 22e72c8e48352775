#pragma once

// A knob with its value edit under it, an optional button in the top right corner and a label,
// on a raised panel. The owner is the listener of the knob, edit and button (tags base, base + 1,
// base + 2) and pushes values, ranges, titles and colours back. Values pushed from a unit bypass
// the knob's throttle, so a report right after a drag is never lost, and are drawn at once.
//
// Members: 0 the panel (never takes the mouse), 1 the knob, 2 the value edit, 3 the button.

#include <string>

#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/KvButton.h"
#include "gui/toolkit/KvKnob.h"
#include "gui/toolkit/KvTextEdit.h"
#include "gui/toolkit/ViewGroup.h"

// The knob view's panel with its label.
class CKvKnobBack : public CKvBack {
 public:
  explicit CKvKnobBack(const CRect& rect);
  ~CKvKnobBack() override;

  void SetLabel(const char* label) { m_label = label ? label : ""; }
  const std::string& GetLabel() const { return m_label; }
  void SetLabelStyle(CFontRef font, float size, int style, const CColor& colour);
  void draw(CDrawContext* context) override;

 private:
  std::string m_label;
  CFontRef m_font;
  float m_size = 10;
  int m_style = kBoldFace;
  CColor m_colour = kBlackCColor;
};

class CKvKnobView : public CViewGroup {
 public:
  explicit CKvKnobView(CFrame* frame);
  ~CKvKnobView() override;

  // The knob's bitmaps: background, focus background, handle; width of the panel; a button only
  // with a button bitmap. Builds or refreshes the members.
  bool Create(const CPoint& position, CControlListener* listener, int32 tag, CBitmap* background,
              CBitmap* focusBackground, CBitmap* handle, float width, CBitmap* buttonBitmap);
  // The edit's precision changes only below 5.
  void SetRange(float minimum, float maximum, float wheelStep, float defaultValue, float editMinimum,
                float editMaximum, std::uint8_t precision);
  void SetValue(float value, float editOffset, bool noRedraw);
  void SetTags(int32 tagBase);
  void SetColours(const CColor& face, const CColor& edit, const CColor& text);
  void SetTitle(const char* title);
  void SetLabelStyle(CFontRef font, float size, int style, const CColor& colour);
  void SetButtonStyle(CFontRef font, float size, int style, const CColor& colour);
  void SetButtonTitles(const char* offTitle, const char* onTitle);
  void SetButtonValue(bool on);
  void RefreshValueText(const char* title, const char* unit);
  void SetAvailable(bool shown);
  void Move(const CPoint& offset);
  void RemoveAll();

  CKvKnob* GetKnob() const { return m_knob; }
  CKvTextEdit* GetEdit() const { return m_edit; }
  CKvButton* GetButtonView() const { return m_button; }
  CKvKnobBack* GetPanel() const { return m_panel; }

  bool GetSize(CRect& rect) override;
  void Arrange(bool) override {}

 private:
  void SetMember(unsigned index, CView* view, const CPoint& offset, bool mouse);

  CKvKnobBack* m_panel = nullptr;
  CKvKnob* m_knob = nullptr;
  CKvButton* m_button = nullptr;
  CKvTextEdit* m_edit = nullptr;
};
