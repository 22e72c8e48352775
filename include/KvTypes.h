#pragma once

// Types and constants every deliverable shares: result codes, the parameter descriptor,
// value types, unit status flags and unit states, and the window-message vocabulary (handle,
// message words, message numbers) through which the deliverables hand each other messages.

#include <cstdint>
#include <string>

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

// Result of every operation. Parameter operations use the small codes below; transport, file,
// command and registration operations use HRESULT-style codes in the same int.
using tKvResult = int;
using HRESULT = int;

enum : tKvResult {
  KV_OK = 0,
  KV_UNCHANGED = 1,       // the value equals the stored one
  KV_CONFLICT = 2,        // stored, but in conflict with another parameter's setting
  KV_NOT_APPLICABLE = 3,  // not applicable in the current configuration
  KV_SOFT_LIMIT = 4,      // outside the soft limits
  KV_LIST_UNAVAILABLE = 5,
  KV_OUT_OF_RANGE = 6,
  KV_READ_ONLY = 7,  // read-only, locked by the model, or locked by another owner
  KV_NOT_READABLE = 8,
  KV_HIDDEN = 9,
  KV_INACTIVE = 10,  // the hardware part is not fitted
  KV_BAD_ARG = 11,   // bad index, missing argument, or no unit model yet
  KV_NOT_FOUND = 12,
};

// Codes 2..4 are warnings: the value was stored anyway.
constexpr bool KvStored(tKvResult r) {
  return r == KV_OK || (r >= KV_CONFLICT && r <= KV_SOFT_LIMIT);
}

#ifndef S_OK
constexpr HRESULT S_OK = 0;
#endif
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
// Invalid argument, length or parse error.
constexpr HRESULT E_KV_INVALID = static_cast<HRESULT>(0x80000003u);

constexpr bool FAILED(HRESULT hr) {
  return hr < 0;
}
constexpr bool SUCCEEDED(HRESULT hr) {
  return hr >= 0;
}
// HRESULT of a system error number (the FACILITY_WIN32 form).
constexpr HRESULT HRESULT_FROM_WIN32(u32 err) {
  return err == 0 ? 0 : static_cast<HRESULT>((err & 0xFFFFu) | 0x80070000u);
}

// Value types of a parameter row.
enum tValueType : u32 {
  VT_INT = 0,
  VT_FLOAT = 1,
  VT_SWITCH = 2,
  VT_LIST = 3,
  VT_STRING = 4,
};

// Row flag bits the store and the adapters act on. The low 16 bits hold the row code of the
// parameter for the kind of unit; the other bits belong to the catalogue.
enum : u32 {
  PF_ROW_CODE_MASK = 0xFFFFu,
  PF_MODEL_LOCKED = 0x100000u,
  PF_NOT_READABLE = 0x200000u,
  PF_READ_ONLY = 0x400000u,
  PF_HIDDEN = 0x800000u,
  // The row reads converted by the setting another row holds (a level shown with the offset of a
  // gain stage) and takes a written value back through the same conversion. Whoever writes a set of
  // rows together writes these after the others, so that the setting the set brings converts them.
  PF_CONVERTED_BY_ROW = 0x1000000u,
};

// Public descriptor of one parameter row, copied out whole.
struct SParamDesc {
  u32 paramId = 0;
  u32 flags = 0;
  u32 key = 0;
  u32 valueType = VT_INT;
  float min = 0.0f;
  float max = 0.0f;
  float softMin = 0.0f;
  float softMax = 0.0f;
  float defaultValue = 0.0f;
  float step = 0.0f;
  const std::wstring* unit = nullptr;
  const std::wstring* name = nullptr;
  // One text per list index, for lists whose texts are built at run time; null otherwise.
  const std::wstring* optionTexts = nullptr;
};

// The status flags a unit reports to its host through IDataCallback::OnStatus.
enum UnitStatusFlags : u32 {
  US_IDENTITY = 0x1,
  US_CONFIGURATION = 0x2,
  US_DATA = 0x4,
  US_READY = 0x7,
  US_ERROR = 0x100,
  US_ERROR2 = 0x200,
  US_RECOVERY = 0x400,  // set by the host only
  US_BUSY = 0x1000,
  US_NOT_RESPONDING = 0x10000,
  US_INVALID = 0x10000000,
};

// State of a unit as the inventory derives it from the status flags; indexes UnitStateTexts.
enum tUnitState : int {
  USTATE_PORT_CLOSED = 0,
  USTATE_PORT_UNAVAILABLE = 1,
  USTATE_PORT_OPEN = 2,
  USTATE_NO_UNIT = 3,
  USTATE_INITIALIZING = 4,
  USTATE_INIT_ERROR = 5,
  USTATE_NOT_RESPONDING = 6,
  USTATE_RESTARTING = 7,
  USTATE_READY = 8,
  USTATE_INVALID = 9,
  USTATE_RECOVERY = 10,
};

// ---- window messages ---------------------------------------------------------------------------

// A window handle is an id looked up in the loop's window registry, never the address of an object
// (the type is incomplete, so it cannot be dereferenced). Ids are never reused, so a stale handle
// addresses nothing and posting to it is refused.
struct HWND__;
using HWND = HWND__*;
using UINT = unsigned int;
using DWORD = u32;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Message numbers are the Windows ones, since libraries exchange them.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;
