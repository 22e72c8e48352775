#pragma once

#include "Instruction.h"
#include "KvTypes.h"
#include "shared/FilterCalculator.h"

#include <string>
#include <vector>

class CVarroAdapt;

// The request engine of one network unit: the connection handshake (which boards the unit has
// and which firmware runs on them), the reading of every value once the model is configured, and
// the reply dispatcher that stores what the unit sends. It never parses lines; the adapter hands
// it records.
//
// Handshake bookkeeping: the pending table has one entry per board slot for the hardware reply
// ("ghwconf") in its first half and one per slot for the version reply ("gswver") in its second
// half; slot numbers on the wire start at 2. The rows-pending array has one byte per row of the
// adapter while values are still expected after a configuration.
class CVarroReq : public FilterCalculator {
 public:
  explicit CVarroReq(CVarroAdapt* adapter);
  virtual ~CVarroReq();

  CVarroReq(const CVarroReq&) = delete;
  CVarroReq& operator=(const CVarroReq&) = delete;

  // ---- Handshake ----
  // Starts the handshake over: full asks for identity, every board and every version; short only
  // for the network settings and the main board (it never completes by itself).
  HRESULT Resync(bool full);
  // Completes the handshake once every pending entry has answered and the handshake is full.
  void CheckPending();
  void MarkConfigReply(u32 index);
  void MarkVersionReply(u32 index);

  HRESULT RequestDeviceId();
  HRESULT RequestIp();
  // One slot number, or -1 for every slot in ascending order.
  HRESULT RequestHardwareConfig(int slot);
  HRESULT RequestVersions(int slot);

  // Reads every value of the configured model; E_ABORT when a range read covered no row.
  HRESULT RequestAllParams();
  // Called after a reply filled a row: once no row is pending, the unit is ready (0x4).
  int CheckRowsComplete();

  // ---- Reply dispatcher ----
  // Stores what a line with status 0 reports; isReply is not used (replies and notifications of
  // the same command have the same effect).
  void OnResponse(const SInstruction* record, bool isReply = true);

  // ---- Reads and writes of single rows and runs of rows ----
  // One row as one command: a read request, or a write as a notification. False when the row is
  // outside the table or its parameter has no rule (nothing sent). The reads cover the identity,
  // hardware and network rows and the unit-wide clock and delay settings; writes are not sent yet.
  bool SendParam(bool write, u32 row);
  // A run of active rows of one parameter with consecutive keys, at most maxRows, as one list
  // read: the rows covered, 0 when nothing was sent.
  u32 SendParamRange(bool write, u32 row, u32 maxRows);

  // ---- Unit commands ----
  // Not served by this engine yet: E_FAIL, nothing sent (E_ACCESSDENIED without adapter).
  HRESULT RestoreDefaults();
  HRESULT ProgramFirmware(u32 mode, const char* text);
  HRESULT Identify(int value);
  HRESULT SetBootMode(bool recovery);
  HRESULT Restart(bool flag);
  HRESULT SetNetworkSettings(int kind, bool flag, const std::wstring& ip, const std::wstring& mask,
                             const std::wstring& gateway, const std::wstring& extra);

  // ---- State, for the adapter and for tests ----
  u32 PendingLength() const { return static_cast<u32>(m_pending.size()); }
  u32 SlotCount() const { return PendingLength() / 2; }
  bool PendingEntry(u32 i) const { return i < m_pending.size() && m_pending[i] != 0; }
  bool FullHandshake() const { return m_fullHandshake; }
  bool HasRowsPending() const { return m_rowsPendingPresent; }
  bool IsRowPending(u32 row) const {
    return m_rowsPendingPresent && row < m_rowsPending.size() && m_rowsPending[row];
  }
  u32 RowsPendingCount() const { return m_rowsPendingCount; }
  // Called by the adapter's reply store for a row a reply filled.
  void ClearRowPending(u32 row);

  // Pending length by unit type: 2 for the compact converters, 38 for the first-generation family
  // and the desktop controller, 44 otherwise.
  static u32 PendingLengthOf(const std::wstring& model);

 private:
  void SetRowPending(u32 row);
  void DropRowsPending();
  HRESULT Send(SInstruction* record);
  HRESULT SendCommand(u16 code, std::initializer_list<std::int32_t> args);

  void OnHardwareConfig(const SInstruction& r);
  void OnSwVersion(const SInstruction& r);

  CVarroAdapt* m_adapter;
  std::vector<u8> m_rowsPending;
  bool m_rowsPendingPresent = false;
  u32 m_rowsPendingCount = 0;
  std::vector<u8> m_pending;
  bool m_fullHandshake = true;
};

// Conversions of reply fields to stored values.
namespace varro_reply {
// Rate code of the unit to the list value of the sample-rate rows.
float RateCode(std::int32_t v);
// Status letters: the last "a" (1), "S" (2) or "E" (3) among the first four characters; 0 if none.
float StatusLetters(std::string_view text);
// A fixed-point field as a number.
float Fixed(const SFixedPoint& f);
}  // namespace varro_reply

// Packs three colour bytes, each scaled by its byte of `scale` / 255 (scale -1 keeps them).
int PackColour(u8 r, u8 g, u8 b, int scale);
