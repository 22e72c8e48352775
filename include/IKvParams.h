#pragma once

#include "KvTypes.h"

#include <string>

class IKvParCallback;
class IPpmCntl;

// The parameter face of one unit: every part of the system reads, writes and observes a unit's
// parameters through it. Rows are addressed by (paramId, key) once, through FindParam, and by
// row index afterwards.
class IKvParams {
 public:
  virtual unsigned GetParamCount() = 0;
  virtual tKvResult FindParam(u32 paramId, u32 key, u32* index) = 0;
  virtual tKvResult GetParamDesc(u32 index, SParamDesc* desc) = 0;
  // The row's name narrowed to bytes; empty when the descriptor cannot be read.
  virtual std::string GetParamName(u32 index) = 0;
  // The row class: only rows of class 2 and above are written back from stored settings.
  virtual tKvResult GetParamAux(u32 index, int* value) = 0;
  virtual tKvResult GetValue(u32 index, float* value, std::wstring* text) = 0;
  virtual tKvResult SetValue(u32 index, float value, std::wstring* text, u32 skipHandle, bool sendAlways,
                             u8 linkFlag, int owner, bool localOnly, bool force) = 0;
  virtual tKvResult CheckValue(u32 index, float value, int owner) = 0;
  // index < 0 hands out a new lock-owner id; otherwise the row's lock owner (0 = none).
  virtual int GetLockOwner(int index) = 0;
  virtual tKvResult SetLockOwner(u32 index, int owner) = 0;
  // Handle 1..16, or 0 when `cb` is null or every slot is taken.
  virtual unsigned RegisterParCallback(IKvParCallback* cb) = 0;
  virtual bool UnregisterParCallback(u32 handle) = 0;
  virtual IPpmCntl* GetPpmCntl() = 0;

 protected:
  ~IKvParams() = default;
};
