#pragma once

#include "KvTypes.h"

// Receives the progress of a firmware update: `failed` ends the programming, `step` 2 reports
// the end of a programming stage.
class IFlProgCallback {
 public:
  virtual tKvResult OnFlashProgress(bool failed, int step) = 0;

 protected:
  ~IFlProgCallback() = default;
};
