#pragma once

// A view with a value in a range, a default value, a tag and a listener.
//
// Every call to the listener holds a reference to it when it is a reference-counted object;
// when that reference is the last one after the call (the listener released itself), the control
// forgets the listener. The control also holds a reference to itself, so a listener may release
// the control inside the call.
//
// The single-edit flag tells the listener whether the user held Alt while changing the value:
// user changes set it just before valueChanged, which clears it after the listener ran; each
// change of the flag is reported with controlSingleEditChanged.

#include "ControlListener.h"
#include "View.h"

namespace VSTGUI {

class CControl : public CView {
 public:
  CControl(const CRect& size, CControlListener* listener = nullptr, int32 tag = 0,
           CBitmap* background = nullptr);
  ~CControl() override;

  // Sets the value, bounded to the range; a change marks the control dirty.
  virtual void setValue(float value);
  virtual float getValue() const { return value; }
  virtual void setValueNormalized(float normalized);
  virtual float getValueNormalized() const;
  virtual void setMin(float newMin) { vmin = newMin; }
  virtual float getMin() const { return vmin; }
  virtual void setMax(float newMax) { vmax = newMax; }
  virtual float getMax() const { return vmax; }
  float getRange() const { return vmax - vmin; }
  virtual void setDefaultValue(float newDefault) { vdefault = newDefault; }
  virtual float getDefaultValue() const { return vdefault; }
  virtual void setWheelInc(float increment) { wheelInc = increment; }
  virtual float getWheelInc() const { return wheelInc; }
  virtual void bounceValue();

  // Tells the listener of the coming and the done change (also for an unchanged tag).
  virtual void setTag(int32 newTag);
  int32 getTag() const { return tag; }
  virtual void setListener(CControlListener* newListener) { listener = newListener; }
  virtual CControlListener* getListener() const { return listener; }
  virtual void setSingleEdit(bool state);
  virtual bool getSingleEdit() const { return singleEdit; }

  // Reports a value change to the listener, then clears the single-edit flag. Without a listener
  // nothing happens.
  virtual void valueChanged();
  // Edits nest: the first beginEdit tells the listener and then the frame, the matching last
  // endEdit tells the frame and then the listener.
  virtual void beginEdit();
  virtual void endEdit();
  bool isEditing() const { return editing > 0; }

  // A left click alone with Ctrl held resets the value to the default (when it differs), with
  // the single-edit flag set to Alt held. True when the click was such a click.
  virtual bool checkDefaultValue(CButtonState buttons);

 protected:
  // Offers a click with a modifier to the listener; true when it consumed it.
  bool modifierClickConsumed(CButtonState buttons);
  // A user change: the flag from the Alt bit, then valueChanged.
  void userChanged(bool alt);
  // A step of the value by the wheel increment (a tenth of it when fine), times steps, as one edit.
  void step(float steps, bool fine, bool alt);

  float value = 0.f;
  float vmin = 0.f;
  float vmax = 1.f;
  float vdefault = 0.5f;
  float wheelInc = 0.1f;

 private:
  template <class Call>
  auto callListener(Call&& call);

  CControlListener* listener;
  int32 tag;
  int32 editing = 0;
  bool singleEdit = false;
};

}  // namespace VSTGUI
