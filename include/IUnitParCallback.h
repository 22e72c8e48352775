#pragma once

#include "KvTypes.h"

#include <string>

// The unit model's way back into its parameter store.
class IUnitParCallback {
 public:
  // Passes the change to every registered observer, in handle order; returns 0.
  virtual tKvResult OnParamChanged(int event, u32 index, float value, const std::wstring* text) = 0;
  // Passes a firmware programming step's answer to the progress callback; E_ACCESSDENIED without one.
  virtual HRESULT OnProgress(bool failed, int step) = 0;

 protected:
  ~IUnitParCallback() = default;
};
