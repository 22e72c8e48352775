#pragma once

#include "Instruction.h"
#include "KvTypes.h"
#include "LineArg.h"
#include "platform/loop/KvLoop.h"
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
// half; slot numbers on the wire start at 2. The rows-pending array has one bit per row of the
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
  // One row as one command: a read request, or a write (the row's stored value) as a
  // notification. False when the row is outside the table or its parameter has no rule (nothing
  // sent); true otherwise, also when the rule sends nothing for this key or a row it needs is
  // missing. Gain and filter writes go through the paced paths below.
  bool SendParam(bool write, u32 row);
  // A run of active rows of one parameter with consecutive keys, at most maxRows, as one list
  // read: the rows covered, 0 when nothing was sent.
  u32 SendParamRange(bool write, u32 row, u32 maxRows);

  // Sends a command with the given arguments in line order: a notification when `notify`, else a
  // request. E_KV_INVALID when the arguments do not fit the command (nothing sent).
  HRESULT SendLine(bool notify, u16 code, std::initializer_list<SLineArg> args);
  HRESULT SendLine(bool notify, u16 code, const SLineArg* args, std::size_t count);

  // ---- Paced gain and filter sends ----
  // A gain write answers at once with the DSP gain word ("scmd") and queues the channel; every
  // 100 ms the gain timer sends the full setting ("sgain") of up to 10 queued channels. A filter
  // write sends the band's coefficients for the current rate class at once and queues the band;
  // the filter timer sends them for every other rate class. Each timer runs only while its ring
  // holds entries.
  static constexpr u32 kGainRingSize = 4096;
  static constexpr u32 kFilterRingSize = 8192;
  static constexpr u32 kSelvaFilterRingSize = 256;
  static constexpr u32 kEntriesPerTick = 10;
  static constexpr UINT kTimerPeriodMs = 100;

  // Thread-timer procedures; only the timer id is used.
  static void OnGainTimer(HWND hwnd, UINT msg, UINT_PTR timerId, DWORD time);
  static void OnFilterTimer(HWND hwnd, UINT msg, UINT_PTR timerId, DWORD time);
  // Writes the 50 hex digits of the five coefficients (g, c1, c2, f1, f2) of filter band `key` for
  // rate class `rateClass` (1..8; any other keeps the calculator's sample rate) and a terminating
  // zero into text[0..50]. A band without a design is written as pass-through. False (text
  // unchanged) when text is null or a row of the band is missing.
  bool FormatBiquad(char* text, u32 rateClass, u32 key);
  // The unit DSP's 40-bit float of x: sign, 8-bit exponent (bias 127), 31 fraction bits cut (not
  // rounded); saturated above the range, a signed zero below it.
  static u64 ToFloat40(double x);
  // The 20-bit DSP gain word of a gain in dB: mantissa with 10 fraction bits in bits 6..19 (negated
  // for inverted phase), exponent + 32 in bits 0..5; 0 when muted.
  static u32 GainWord(float gainDb, bool mute, bool phaseInverted);
  // The rate class (1..8) of the unit's current sample rate; 0 when the unit has no such row.
  u32 CurrentRateClass() const;

  u32 GainTimerId() const { return static_cast<u32>(m_gainTimer); }
  u32 FilterTimerId() const { return static_cast<u32>(m_filterTimer); }
  u32 GainPending() const;
  // Whether the setting of a channel (counted from 1) waits for the gain timer.
  bool GainQueued(bool output, u32 channel) const;
  u32 FilterPending() const;

  // ---- Unit commands ----
  // Sent as requests. Every one answers E_ACCESSDENIED without adapter. ProgramFirmware: mode 0
  // and 2 carry no text, mode 1 carries one record line of at most kFirmwareLineRoom characters;
  // a mode above 2 or a longer line is refused with E_KV_INVALID, a missing line with E_POINTER.
  // SetBootMode and Restart mark the unit busy once the command went out; a failed send returns
  // its error and leaves the flags alone. SetNetworkSettings: kind 0 the CPU, 1 and 2 the unit's
  // Dante interfaces, 3..18 the two interfaces of Dante cards 1..8; above that E_KV_INVALID.
  static constexpr std::size_t kFirmwareLineRoom = 327;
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

  // The handshake and reading state (pending entries, rows still expected, the sample rate of the
  // filter designs), to return the engine to an earlier moment (CVarroAdapt::RestoreState).
  // Restoring drops the paced sends still queued and stops their timers.
  struct SStateCopy {
    std::vector<bool> rowsPending;
    bool rowsPendingPresent = false;
    u32 rowsPendingCount = 0;
    std::vector<u8> pending;
    bool fullHandshake = true;
    double sampleRate = 0.0;
  };
  void CopyState(SStateCopy* copy) const;
  void RestoreState(const SStateCopy& copy);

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

  void SendGainWrite(u32 paramId, u32 key);
  void SendFilterWrite(u32 key);
  void RunGainTimer();
  void RunFilterTimer();
  void StopTimers();
  u32 FilterRingSize() const;

  CVarroAdapt* m_adapter;
  std::vector<bool> m_rowsPending;
  bool m_rowsPendingPresent = false;
  u32 m_rowsPendingCount = 0;
  std::vector<u8> m_pending;
  bool m_fullHandshake = true;

  // Rings of pending paced sends: empty when the read index equals the write index; one slot
  // stays free, and an entry that meets a full ring is not queued. A ring gets its slots with
  // its first entry (most units never queue a paced send).
  std::vector<u32> m_gainRing;
  u32 m_gainRead = 0;
  u32 m_gainWrite = 0;
  std::vector<u32> m_filterRing;
  u32 m_filterRead = 0;
  u32 m_filterWrite = 0;
  UINT_PTR m_gainTimer = 0;
  UINT_PTR m_filterTimer = 0;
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

// Narrows a text for a command line: at most n characters, each reduced to one byte, then a
// terminating zero (dest holds n + 1 bytes). A character outside 8 bits becomes "?"; control
// bytes, DEL, "," and "'" become "_", since they would end the line or shift its fields.
void CopyNarrow(char* dest, std::size_t n, const std::wstring& text);
std::string CopyNarrow(const std::wstring& text, std::size_t n);

// One signed fixed-point argument: the sign as a flag, then the absolute value rounded to
// hundredths.
SFixedPoint ToFixedPoint(float x);

// A value truncated toward zero; 0 when it is not a number or beyond the int range.
std::int32_t TruncToInt(float v);
