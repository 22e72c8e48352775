#pragma once

#include "KvTypes.h"

#include <string>

class ILOParCallback;

// The view-state store of the GUI library: one switch row per editor section (row index =
// parameter id = the tag of the section's collapse button), 1.0 expanded and below 0.5
// collapsed. It answers like a unit's parameter set (the same descriptor form and result codes).
// The application shell reads the rows when its main window closes and writes them back after
// it has opened the editor, so the sections keep their states across runs.
class ILOParams {
 public:
  virtual unsigned GetParamCount() = 0;
  virtual tKvResult FindParam(unsigned paramId, unsigned key, unsigned* index) = 0;
  virtual tKvResult GetParamDesc(unsigned index, SParamDesc* desc) = 0;
  virtual tKvResult GetValue(unsigned index, float* value, std::wstring* text) = 0;
  // Stores the whole number of value + 0.5 and tells every observer but the one whose handle is
  // skipHandle (0 skips none) the value as passed.
  virtual tKvResult SetValue(unsigned index, float value, const std::wstring* text, unsigned skipHandle) = 0;
  // Whether the state may be set now (the editor's rule).
  virtual tKvResult CheckValue(unsigned index, float value) = 0;
  // Handle 1..16, or 0 when cb is null or every slot is taken.
  virtual unsigned RegisterParCallback(ILOParCallback* cb) = 0;
  virtual bool UnregisterParCallback(unsigned handle) = 0;

 protected:
  ~ILOParams() = default;
};

// An observer of the view-state store; event is always 0, text the text the writer passed.
class ILOParCallback {
 public:
  virtual tKvResult OnLOParChanged(int event, unsigned index, float value, const std::wstring* text) = 0;

 protected:
  ~ILOParCallback() = default;
};
