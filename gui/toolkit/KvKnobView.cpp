// Knob views.

#include "gui/toolkit/KvKnobView.h"

#include "gui/toolkit/DrawNow.h"
#include "gui/toolkit/MemberTable.h"
#include "gui/toolkit/SkinColours.h"
#include "gui/toolkit/ValueTooltip.h"
#include "shared/Conversions.h"

// Builds a labelled panel that carries a knob, a value edit and possibly a button, and passes
// values, colours and titles on to them. Create makes the missing views, enters them in the member
// table at fixed indices and then moves the group into place. The setters forward to those views
// and do nothing while the ones they need are absent, so Create has to come first. Each view
// pointer owns a reference that RemoveAll gives back, also on destruction.
CKvKnobBack::CKvKnobBack(const CRect& rect) : CKvBack(rect, 2, true), m_font(kNormalFontSmaller) {
  m_font->remember();
  setDirty(true);
  setMouseEnabled(false);
}

CKvKnobBack::~CKvKnobBack() {
  m_font->forget();
}

void CKvKnobBack::SetLabelStyle(CFontRef font, float size, int style, const CColor& colour) {
  // A null font keeps the current one, while size, style and colour are taken in either case.
  if (font && font != m_font) {
    font->remember();
    m_font->forget();
    m_font = font;
  }
  m_size = size;
  m_style = style;
  m_colour = colour;
}

void CKvKnobBack::draw(CDrawContext* context) {
  if (!context) return;
  CKvBack::draw(context);
  context->setFont(m_font, m_size, m_style);
  context->setFontColor(m_colour);
  if (!m_label.empty()) {
    const CRect& r = getViewSize();
    // The label's strip ends 20 px below the panel's top, just where Create places the knob.
    context->drawString(m_label.c_str(), CRect(r.left + 2, r.top + 2, r.right, r.top + 20), kLeftText, true);
  }
  setDirty(false);
}

CKvKnobView::CKvKnobView(CFrame* frame) : CViewGroup(frame) {}

CKvKnobView::~CKvKnobView() {
  RemoveAll();
}

void CKvKnobView::SetMember(unsigned index, CView* view, const CPoint& offset, bool mouse) {
  // The index must lie inside the table, which Create sizes before its first call here.
  SetMemberView(m_members[index], view, offset, mouse);
}

bool CKvKnobView::Create(const CPoint& position, CControlListener* listener, int32 tag, CBitmap* background,
                         CBitmap* focusBackground, CBitmap* handle, float width, CBitmap* buttonBitmap) {
  if (!background || !listener) return false;
  const float wk = static_cast<float>(background->getWidth()),
              hk = static_cast<float>(background->getHeight());
  // The extra 38 px are 20 above the knob for the label and 18 below for the edit. A background 40
  // high gives a panel of 78, with the edit from 62 to 76 and 2 px left under it.
  const CRect panelRect(0, 0, width, hk + 38);
  if (m_panel)
    m_panel->setViewSize(panelRect, true);
  else
    m_panel = new CKvKnobBack(panelRect);

  if (m_knob) {
    m_knob->setTag(tag);
  } else {
    m_knob = new CKvKnob(CRect(0, 0, wk + 1, wk + 1), listener, tag, background, focusBackground, handle);
    m_knob->setTransparency(true);
    m_knob->setHandleLineWidth(2);
    m_knob->setInsetValue(5);
    m_knob->setDrawStyle(kHandleCircleDrawing);
  }

  if (m_edit) {
    m_edit->setTag(tag + 1);
  } else {
    // Style 2 rides along with the frameless style; the edit paints its own face.
    m_edit = new CKvTextEdit(CRect(0, 0, width - 4, 14), listener, tag + 1, nullptr, nullptr,
                             kNoFrame | kVertical);
    m_edit->setFont(kNormalFontSmaller);
    m_edit->setFontColor(kBlackCColor);
    m_edit->setHoriAlign(kCenterText);
    m_edit->setStringToValueProc(CConversions::EditTextToValue, this);
  }

  if (buttonBitmap && !m_button)
    m_button = new CKvButton(CRect(0, 0, buttonBitmap->getWidth(), buttonBitmap->getHeight() / 2), listener,
                             tag + 2, 1, buttonBitmap);

  if (m_members.empty()) {
    // The table gets its size only while empty; the count check before member 3 keeps that index
    // inside a table of three.
    m_members.resize(buttonBitmap ? 4 : 3);
    m_memberCount = static_cast<unsigned>(m_members.size());
  }
  SetMember(0, m_panel, CPoint(0, 0), false);
  // Centred by the background's width: a panel 60 wide with a 40 px background puts the knob at x
  // = 10.
  SetMember(1, m_knob, CPoint((width - wk) / 2, 20), true);
  SetMember(2, m_edit, CPoint(2, hk + 38 - 16), true);
  if (m_button && m_memberCount > 3)
    SetMember(3, m_button, CPoint(width - static_cast<float>(m_button->getWidth()) - 2, 2), true);
  Move(position);
  SetDirtyAll(true);
  return true;
}

void CKvKnobView::SetRange(float minimum, float maximum, float wheelStep, float defaultValue,
                           float editMinimum, float editMaximum, std::uint8_t precision) {
  if (!m_knob || !m_edit) return;
  m_knob->setMin(minimum);
  m_knob->setMax(maximum);
  m_knob->setDefaultValue(defaultValue);
  m_knob->setWheelInc(10 * wheelStep);
  // The edit has its own range because SetValue shows the value plus an offset there: a knob from
  // 0 to 10 with offset 1 needs 1 to 11.
  m_edit->setMin(editMinimum);
  m_edit->setMax(editMaximum);
  if (precision < 5) m_edit->setPrecision(precision);
}

void CKvKnobView::SetValue(float value, float editOffset, bool noRedraw) {
  if (!m_knob || !m_edit) return;
  // A unit's report: around the knob's throttle.
  m_knob->CControl::setValue(value);
  m_edit->setValue(value + editOffset);
  if (noRedraw || !m_panel || !m_panel->isAttached()) return;
  CRect area;
  // The dirty flags are cleared only after a successful immediate draw; otherwise they stay as
  // they are for a later repaint.
  if (GetSize(area) && DrawFrameAreaNow(m_frame, area)) SetDirtyAll(false);
}

void CKvKnobView::SetTags(int32 tagBase) {
  if (!m_knob || !m_edit) return;
  m_knob->setTag(tagBase);
  m_edit->setTag(tagBase + 1);
  if (m_button) m_button->setTag(tagBase + 2);
}

void CKvKnobView::SetColours(const CColor& face, const CColor& edit, const CColor& text) {
  if (!m_knob || !m_panel || !m_edit) return;
  // The handle's shade is fixed and follows none of the three arguments.
  m_knob->setColorHandle(ColLight230);
  m_panel->SetColour(face);
  m_edit->SetColours(edit);
  m_edit->setBackColor(edit);
  m_edit->setFontColor(text);
}

void CKvKnobView::SetTitle(const char* title) {
  // An unchanged title returns early, which spares a repaint of the whole group.
  if (!m_panel || !title || m_panel->GetLabel() == title) return;
  m_panel->SetLabel(title);
  SetDirtyAll(true);
}

void CKvKnobView::SetLabelStyle(CFontRef font, float size, int style, const CColor& colour) {
  if (!m_panel) return;
  m_panel->SetLabelStyle(font, size, style, colour);
  SetDirtyAll(true);
}

void CKvKnobView::SetButtonStyle(CFontRef font, float size, int style, const CColor& colour) {
  if (m_button) m_button->SetTextStyle(font, size, style, colour);
}

void CKvKnobView::SetButtonTitles(const char* offTitle, const char* onTitle) {
  if (m_button) m_button->SetTitles(offTitle, onTitle);
}

void CKvKnobView::SetButtonValue(bool on) {
  if (!m_button) return;
  m_button->setValue(on ? 1.f : 0.f);
  m_button->setDirty(true);
}

void CKvKnobView::RefreshValueText(const char* title, const char* unit) {
  if (!m_edit && !m_knob) return;
  // The edit's value comes first, so both tooltips include the edit's offset: a knob at 3 with
  // offset 1 reads 4 in both.
  const float value = m_edit ? m_edit->getValue() : m_knob->getValue();
  if (m_edit) SetValueTooltip(m_edit, title, value, 1, unit);
  if (m_knob) SetValueTooltip(m_knob, title, value, 1, unit);
}

void CKvKnobView::SetAvailable(bool shown) {
  if (m_memberCount == 0) return;
  // Must be read before the loop overwrites it. The loop gives all members the same flag, so the
  // last one stands for the group.
  const bool lastDiffered = m_members[m_memberCount - 1].shown != shown;
  for (unsigned i = 0; i < m_memberCount; ++i) m_members[i].shown = shown;
  // Applies the group's present visibility again so that the new flags take effect.
  if (lastDiffered) SetVisible(m_visible);
}

void CKvKnobView::Move(const CPoint& offset) {
  MoveMembers(m_members, offset);
}

void CKvKnobView::RemoveAll() {
  // The table goes first, so that it no longer refers to views that the releases below may
  // destroy.
  ClearMembers();
  auto release = [](auto*& view) {
    if (view) view->forget();
    // Nulling the pointer makes a second call harmless and lets Create build the view anew.
    view = nullptr;
  };
  release(m_panel);
  release(m_knob);
  release(m_button);
  release(m_edit);
}

bool CKvKnobView::GetSize(CRect& rect) {
  if (!m_panel) return false;
  rect = m_panel->getViewSize();
  return true;
}
