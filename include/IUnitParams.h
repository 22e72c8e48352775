/*
 * Declares what a parameter store can ask of a unit model: rows are addressed by index, which
 * FindParam gives for a parameter id and key, and the other row calls take that index for
 * descriptors, values, checks and lock owners.
 */
#pragma once

#include "KvTypes.h"

#include <string>

struct SCardRecord;
struct SCardRecord5;

// Rows and values of a unit model (an adapter), as the parameter store reaches them.
class IUnitParams {
 public:
  virtual unsigned GetParamCount() = 0;
  virtual tKvResult FindParam(u32 paramId, u32 key, u32* index) = 0;
  virtual tKvResult GetParamDesc(u32 index, SParamDesc* desc) = 0;
  virtual tKvResult GetParamAux(u32 index, int* value) = 0;
  virtual tKvResult GetValue(u32 index, float* value, std::wstring* text) = 0;
  virtual tKvResult SetValue(u32 index, float value, std::wstring* text, bool sendAlways, bool coerce,
                             int owner, bool localOnly, bool force) = 0;
  virtual tKvResult CheckValue(u32 index, float value, int owner) = 0;
  virtual bool SetLockOwner(u32 index, int owner) = 0;
  virtual int GetLockOwner(u32 index) = 0;
  // Serial units only.
  virtual bool GetCardList(int* count, const SCardRecord** cards) = 0;
  virtual bool GetEntryTable(const SCardRecord5** records, int* count) = 0;
  virtual bool SendCardRecords(const SCardRecord5* records, u32 count) = 0;
  virtual HRESULT GetRawBlock(int* length, const u8** data) = 0;
  virtual HRESULT SendRawBlock(u32 length, const u8* data) = 0;

 protected:
  // Protected and not virtual, so a holder of this interface cannot delete the model through it;
  // ownership stays with the concrete type.
  ~IUnitParams() = default;
};
