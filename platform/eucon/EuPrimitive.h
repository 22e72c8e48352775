#pragma once

// Wrapper of a primitive of the client library: one value of a control (a position, a switch
// state, a text), reached through its control and not owned.

#include "platform/eucon/EuConApi.h"

// Value types of primitives and value tables.
enum : int { EU_TYPE_INT = 0, EU_TYPE_FLOAT = 1, EU_TYPE_TEXT = 2 };

class EuPrimitive {
 public:
  explicit EuPrimitive(EuHandle handle = nullptr) : m_handle(handle) {}
  EuHandle Handle() const { return m_handle; }
  explicit operator bool() const { return m_handle != nullptr; }

  int Initialize(int type, int count);
  int LoadValueTableInterpolatedInt32(int from, int to);
  int LoadValueTableInterpolatedFloat(float from, float to, int mode);
  int LoadValueAtString(int index, const char* text);
  int LoadValueAtStrings48Long(int index, const char* shortText, const char* mediumText,
                               const char* longText);
  int SetAlternateTable(EuHandle table);
  int SetCurrentIndex(int index, int option = 0);
  int SetCurrentValueInt32(int value);
  int SetCurrentValueFloat(float value);
  int GetCurrentValueInt32();
  float GetCurrentValueFloat();
  int GetValueAtInt32(int index);
  float GetValueAtFloat(int index);
  int GetValueTableSize();
  int ChangeText(const char* text, int index);
  int Reset();
  int Refresh();
  int SetSwitchMode(int mode);
  int SetPositionRingMode(int mode);
  int SetPositionRingOverride(int value);
  int SetPointColor(unsigned colour);
  int SetPointStyle(int style);
  int DrawPoint(float x, float y);
  int SetAttribute(int key, int value, int option = 0);

 private:
  EuHandle m_handle;
};
