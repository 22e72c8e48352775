/*
 * Keeps a control's value in its range and reports user changes to the listener and the frame. A
 * user change runs as beginEdit, setValue, userChanged, endEdit; setValue on its own only marks
 * the control dirty and tells the listener nothing. Listener calls go through callListener, whose
 * callers hold a reference to the control because it reads members after the call returns.
 */
#include "Control.h"

#include <cmath>

#include "Frame.h"

namespace VSTGUI {

CControl::CControl(const CRect& size, CControlListener* listener, int32 tag, CBitmap* background)
    : CView(size), listener(listener), tag(tag) {
  setWantsFocus(true);
  if (background) setBackground(background);
}

CControl::~CControl() = default;

template <class Call>
auto CControl::callListener(Call&& call) {
  // A copy, because the call may replace the listener; the guard must be released on the same
  // object that it was taken on.
  CControlListener* target = listener;
  auto* counted = dynamic_cast<CBaseObject*>(target);
  if (counted) counted->remember();
  auto result = call(target);
  if (counted) {
    // Only the guard still holds the listener: it let go of itself during the call.
    if (counted->getNbReference() == 1 && listener == target) listener = nullptr;
    counted->forget();
  }
  return result;
}

void CControl::setValue(float newValue) {
  if (std::isnan(newValue)) return;
  // std::clamp requires ordered bounds, so with min above max the value is stored unbounded.
  if (vmin <= vmax) newValue = std::clamp(newValue, vmin, vmax);
  if (newValue == value) return;
  value = newValue;
  setDirty(true);
}

void CControl::setValueNormalized(float normalized) {
  if (std::isnan(normalized)) return;
  // Maps 0..1 onto the range: 0.25 in a range of 10 to 30 gives 15.
  setValue(vmin + std::clamp(normalized, 0.f, 1.f) * (vmax - vmin));
}

float CControl::getValueNormalized() const {
  const float range = vmax - vmin;
  return range != 0 ? (value - vmin) / range : 0.f;
}

void CControl::bounceValue() {
  if (vmin <= vmax) value = std::clamp(value, vmin, vmax);
}

void CControl::setTag(int32 newTag) {
  SharedPointer<CControl> self(this);
  // The comma makes the lambda yield 0, since callListener stores a result and can't store void.
  // The listener is tested again below because this call may have cleared it.
  if (listener) callListener([this](CControlListener* l) { return l->controlTagWillChange(this), 0; });
  tag = newTag;
  if (listener) callListener([this](CControlListener* l) { return l->controlTagDidChange(this), 0; });
}

void CControl::setSingleEdit(bool state) {
  if (state == singleEdit) return;
  singleEdit = state;
  SharedPointer<CControl> self(this);
  if (listener) callListener([this](CControlListener* l) { return l->controlSingleEditChanged(this), 0; });
}

void CControl::valueChanged() {
  if (!listener) return;
  SharedPointer<CControl> self(this);
  callListener([this](CControlListener* l) { return l->valueChanged(this), 0; });
  setSingleEdit(false);
}

void CControl::beginEdit() {
  SharedPointer<CControl> self(this);
  // Only the outermost begin is reported; endEdit counts down and reports when it reaches 0.
  if (editing++ > 0) return;
  if (listener) callListener([this](CControlListener* l) { return l->controlBeginEdit(this), 0; });
  if (CFrame* f = getFrame()) f->beginEdit(tag);
}

void CControl::endEdit() {
  // An end without a begin is ignored, so the count never goes negative.
  if (editing <= 0) return;
  SharedPointer<CControl> self(this);
  if (--editing > 0) return;
  if (CFrame* f = getFrame()) f->endEdit(tag);
  if (listener) callListener([this](CControlListener* l) { return l->controlEndEdit(this), 0; });
}

bool CControl::modifierClickConsumed(CButtonState buttons) {
  if (!listener || !(buttons & (kAlt | kShift | kControl | kApple))) return false;
  SharedPointer<CControl> self(this);
  return callListener(
             [this, buttons](CControlListener* l) { return l->controlModifierClicked(this, buttons); }) != 0;
}

void CControl::userChanged(bool alt) {
  SharedPointer<CControl> self(this);
  setSingleEdit(alt);
  valueChanged();
}

void CControl::step(float steps, bool fine, bool alt) {
  const float before = getValue();
  float amount = steps * getWheelInc();
  if (fine) amount *= 0.1f;
  SharedPointer<CControl> self(this);
  beginEdit();
  setValue(getValue() + amount);
  // At a limit the bounded value stays put and no change is reported, though the edit still begins
  // and ends. With an increment of 0.1, two fine steps add 0.02.
  if (getValue() != before) userChanged(alt);
  endEdit();
}

bool CControl::checkDefaultValue(CButtonState buttons) {
  if (buttons.getButtonState() != kLButton || !(buttons & kControl)) return false;
  if (getDefaultValue() != getValue()) {
    SharedPointer<CControl> self(this);
    beginEdit();
    setValue(getDefaultValue());
    userChanged((buttons & kAlt) != 0);
    endEdit();
  }
  return true;
}

}  // namespace VSTGUI
