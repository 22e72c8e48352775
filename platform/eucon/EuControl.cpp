// Wrappers of the client library's controls.

#include "platform/eucon/EuControl.h"

#include "platform/eucon/EuConBinding.h"

// The switch gets one case per name in EU_CONTROL_KINDS: Kind::Fader, for example, calls
// EuControlFaderCreate. The handle is written through the out pointer, and a call that cannot be
// bound leaves it untouched.
EuControl::EuControl(Kind kind) : m_kind(kind) {
  switch (kind) {
#define EU_CREATE(K)                        \
  case Kind::K:                             \
    eusdk::EuControl##K##Create(&m_handle); \
    break;
    EU_CONTROL_KINDS(EU_CREATE)
#undef EU_CREATE
  }
}

// The handle goes back to the destroy entry of the kind that created it, so m_kind has to keep its
// constructed value. With a null handle there is nothing to give back.
EuControl::~EuControl() {
  if (!m_handle) return;
  switch (m_kind) {
#define EU_DESTROY(K)                       \
  case Kind::K:                             \
    eusdk::EuControl##K##Destroy(m_handle); \
    break;
    EU_CONTROL_KINDS(EU_DESTROY)
#undef EU_DESTROY
  }
}

int EuControl::SetId(int id) {
  return eusdk::EuControlSetId(m_handle, id);
}
int EuControl::SetPersistenceID(const char* id) {
  return eusdk::EuControlSetPersistenceID(m_handle, id);
}
int EuControl::Freeze() {
  return eusdk::EuControlFreeze(m_handle);
}
int EuControl::Thaw() {
  return eusdk::EuControlThaw(m_handle);
}
int EuControl::Refresh() {
  return eusdk::EuControlRefresh(m_handle);
}
// Both overloads use the entries shared by nodes, processors and controls, so no switch on the
// kind is needed.
int EuControl::SetAttribute(int key, int value, int option) {
  return eusdk::EuCommonSetAttributeInt32Int32(m_handle, key, value, option);
}
int EuControl::SetAttribute(int key, const char* text) {
  return eusdk::EuCommonSetAttributeInt32String(m_handle, key, text);
}

// The library has a separate getter for each kind that holds primitives, and the index is passed
// on unchecked. If the getter cannot be bound, the result wraps a null handle.
EuPrimitive EuControl::GetPrimitive(int index) {
  switch (m_kind) {
    case Kind::Fader:
      return EuPrimitive(eusdk::EuControlFaderGetPrimitiveV21(m_handle, index));
    case Kind::Switch:
      return EuPrimitive(eusdk::EuControlSwitchGetPrimitiveV21(m_handle, index));
    case Kind::Knob:
      return EuPrimitive(eusdk::EuControlKnobGetPrimitiveV21(m_handle, index));
    case Kind::KnobCell:
      return EuPrimitive(eusdk::EuControlKnobCellGetPrimitiveV21(m_handle, index));
    case Kind::MultiMeter:
      return EuPrimitive(eusdk::EuControlMultiMeterGetPrimitiveV21(m_handle, index));
    case Kind::TextDisplay:
      return EuPrimitive(eusdk::EuControlTextDisplayGetPrimitiveV21(m_handle, index));
    case Kind::Graph:
      return EuPrimitive(eusdk::EuControlGraphGetPrimitiveV21(m_handle, index));
    // The library's entry list has no primitive getter for the two array kinds, so they yield a
    // default-constructed EuPrimitive.
    case Kind::SwitchArray:
    case Kind::KnobCellArray:
      break;
  }
  return EuPrimitive();
}

// The library reports the new member's id through memberId; keep it, because Remove takes that id.
// If the entry cannot be bound, *memberId is not written, so check the status before using it.
int EuControlSwitchArray::PushBack(EuControlSwitch& member, int* memberId) {
  return eusdk::EuControlSwitchArrayPushBackV21(Handle(), member.Handle(), memberId);
}
int EuControlSwitchArray::Remove(int memberId) {
  return eusdk::EuControlSwitchArrayRemove(Handle(), memberId);
}

int EuControlKnobCellArray::PushBack(EuControlKnobCell& member, int* memberId) {
  return eusdk::EuControlKnobCellArrayPushBackV21(Handle(), member.Handle(), memberId);
}
int EuControlKnobCellArray::Remove(int memberId) {
  return eusdk::EuControlKnobCellArrayRemove(Handle(), memberId);
}
// Returns the library's raw handle, not the EuControlKnobCell wrapper that was pushed; null when
// the entry cannot be bound.
EuHandle EuControlKnobCellArray::GetContainedControlByMemberID(int memberId) {
  return eusdk::EuControlKnobCellArrayGetContainedControlByMemberID(Handle(), memberId);
}

int EuControlMultiMeter::SetFormat(unsigned format, const int* channelTypes, int count) {
  return eusdk::EuControlMultiMeterSetFormat(Handle(), format, channelTypes, count);
}
int EuControlMultiMeter::SetUserData(int userId, int option) {
  return eusdk::EuControlMultiMeterSetUserData(Handle(), userId, option);
}
