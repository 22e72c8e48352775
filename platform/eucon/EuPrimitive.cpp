// Wrapper of a primitive.

#include "platform/eucon/EuPrimitive.h"

#include "platform/eucon/EuConBinding.h"

// Like the other methods here, this forwards m_handle without checking it and returns the
// library's result unchanged. Test the object with operator bool first, since
// EuControl::GetPrimitive can return an empty one. Copies share the handle, so they act on the
// same primitive.
int EuPrimitive::Initialize(int type, int count) {
  return eusdk::EuPrimitiveControlInitializeV21(m_handle, type, count);
}
// The two ends go through as given; their order is not checked here.
int EuPrimitive::LoadValueTableInterpolatedInt32(int from, int to) {
  return eusdk::EuPrimitiveControlLoadValueTableInterpolatedInt32(m_handle, from, to);
}
int EuPrimitive::LoadValueTableInterpolatedFloat(float from, float to, int mode) {
  return eusdk::EuPrimitiveControlLoadValueTableInterpolatedFloatV21(m_handle, from, to, mode);
}
int EuPrimitive::LoadValueAtString(int index, const char* text) {
  return eusdk::EuPrimitiveControlLoadValueAtString(m_handle, index, text);
}
// All three texts belong to the same index and are passed from short to long.
int EuPrimitive::LoadValueAtStrings48Long(int index, const char* shortText, const char* mediumText,
                                          const char* longText) {
  return eusdk::EuPrimitiveControlLoadValueAtStrings48Long(m_handle, index, shortText, mediumText, longText);
}
// Takes a raw handle, such as EuPrimitiveTable::Handle(), and no ownership: the table's wrapper
// still destroys it in its own destructor.
int EuPrimitive::SetAlternateTable(EuHandle table) {
  return eusdk::EuPrimitiveControlSetAlternateTable(m_handle, table);
}
// Selects by index, whereas the two setters below take the value itself.
int EuPrimitive::SetCurrentIndex(int index, int option) {
  return eusdk::EuPrimitiveControlSetCurrentIndex(m_handle, index, option);
}
int EuPrimitive::SetCurrentValueInt32(int value) {
  return eusdk::EuPrimitiveControlSetCurrentValueInt32(m_handle, value);
}
int EuPrimitive::SetCurrentValueFloat(float value) {
  return eusdk::EuPrimitiveControlSetCurrentValueFloat(m_handle, value);
}
// The return is the value and not a status, so this wrapper gives the caller no separate sign of
// failure. The other getters work the same way.
int EuPrimitive::GetCurrentValueInt32() {
  return eusdk::EuPrimitiveControlGetCurrentValueInt32V21(m_handle);
}
float EuPrimitive::GetCurrentValueFloat() {
  return eusdk::EuPrimitiveControlGetCurrentValueFloatV21(m_handle);
}
int EuPrimitive::GetValueAtInt32(int index) {
  return eusdk::EuPrimitiveControlGetValueAtInt32V21(m_handle, index);
}
float EuPrimitive::GetValueAtFloat(int index) {
  return eusdk::EuPrimitiveControlGetValueAtFloatV21(m_handle, index);
}
int EuPrimitive::GetValueTableSize() {
  return eusdk::EuPrimitiveControlGetValueTableSizeV21(m_handle);
}
// The text comes before the index here, the reverse of LoadValueAtString.
int EuPrimitive::ChangeText(const char* text, int index) {
  return eusdk::EuPrimitiveControlChangeText(m_handle, text, index);
}
int EuPrimitive::Reset() {
  return eusdk::EuPrimitiveControlReset(m_handle);
}
int EuPrimitive::Refresh() {
  return eusdk::EuPrimitiveControlRefresh(m_handle);
}
// One class serves the primitives of every control kind, so nothing here stops a switch, knob or
// graph call on the wrong kind; the caller must match them.
int EuPrimitive::SetSwitchMode(int mode) {
  return eusdk::EuPrimitiveSwitchSetSwitchModeV21(m_handle, mode);
}
int EuPrimitive::SetPositionRingMode(int mode) {
  return eusdk::EuPrimitiveKnobSetPositionRingModeV21(m_handle, mode);
}
int EuPrimitive::SetPositionRingOverride(int value) {
  return eusdk::EuPrimitiveKnobSetPositionRingOverride(m_handle, value);
}
int EuPrimitive::SetPointColor(unsigned colour) {
  return eusdk::EuPrimitiveGraphSetPointColor(m_handle, colour);
}
int EuPrimitive::SetPointStyle(int style) {
  return eusdk::EuPrimitiveGraphSetPointStyleV21(m_handle, style);
}
// Coordinates are passed unscaled and without a range check.
int EuPrimitive::DrawPoint(float x, float y) {
  return eusdk::EuPrimitiveGraphDrawPointV21(m_handle, x, y);
}
int EuPrimitive::SetAttribute(int key, int value, int option) {
  return eusdk::EuCommonSetAttributeInt32Int32(m_handle, key, value, option);
}
