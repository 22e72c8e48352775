/*
 * Drives the connection of one network unit through two waits: first for the boards and versions
 * of its slots, then for the values of the configured model's rows. Resync clears both waits and
 * sends the first requests; MarkConfigReply and MarkVersionReply tick slots off until CheckPending
 * has the model tables built and calls RequestAllParams. That call marks the rows it expects,
 * ClearRowPending unmarks them, and CheckRowsComplete raises US_DATA once the count is zero. The
 * adapter's status flags carry the progress, gaining US_CONFIGURATION before US_DATA. Small
 * converters for reply fields and colours follow at the end.
 */
#include "VarroReq.h"

#include "IpCom.h"
#include "VarroAdapt.h"
#include "shared/ParseInstalledVersion.h"
#include "shared/UnitTables.h"

#include <algorithm>

namespace {

constexpr u32 kSwVersionRow = 0x1000068;

// Parameters read with list commands, and the largest run one command may cover.
u32 RangeLimit(u32 id) {
  switch (id) {
    case 0x180028:
    case 0x180030:
    case 0x210008:
    case 0x210018:
      return 32;
    // A delay list carries at most 128 values, one block of 128 delays: a longer run would get a
    // reply the parser refuses, and would run from one card's delays into the next block's.
    case 0x19008a:
      return 128;
    // One card's 256 filter sums: a longer run would name sums past the end of the card it names.
    case 0x190090:
      return 256;
    case 0x190000:
    case 0x190018:
    case 0x190030:
    case 0x190089:
    case 0x210038:
      return 1024;
    case 0x180010:
    case 0x190058:
    case 0x210000:
    case 0x210001:
    case 0x210010:
    case 0x210020:
    case 0x210028:
    case 0x210030:
    case 0x210050:
    case 0x210058:
      return 128;
    default:
      // Zero means that the id has no run limit, and RequestAllParams then handles the row on its
      // own.
      return 0;
  }
}

// Rows whose values arrive with the replies to the requests of other rows.
bool ArrivesWithOthers(u32 id, u32 key) {
  switch (id) {
    case 0x190008:
    case 0x190010:
    case 0x190020:
    case 0x190028:
    case 0x190038:
    case 0x190040:
    case 0x190048:
    case 0x190050:
    case 0x190098:
    case 0x1900a0:
    case 0x1900a8:
    case 0x1900b0:
    case 0x200008:
    case 0x210040:
    case 0x210048:
    case 0x80040:
    case 0x80068:
    case 0x8006d:
    case 0x80072:
    case 0x80080:
    case 0x800b0:
    case 0x800b8:
    case 0x800c0:
    case 0x800c8:
    case 0x800c9:
    case 0x80109:
    case 0x8010a:
    case 0x80119:
    case 0x8011a:
    case 0x8011b:
    case 0x80129:
    case 0x8012a:
    case 0x8012b:
    case 0x8012c:
    case 0x8012d:
    case 0x30028:
    case 0x30030:
    case 0x1000008:
    case 0x1000020:
      return true;
    case 0x30038:
      // The request for this id leaves out the two low key bits, so keys 4 to 7 share one line:
      // key 4 sends it, 5 to 7 only wait.
      return (key & 3) != 0;
    default:
      return false;
  }
}

// Rows that are neither requested nor expected: the filter rows (their state comes with Eq Stat)
// and the identity and board rows the handshake fills.
bool NeitherRequestedNorExpected(u32 id) {
  switch (id) {
    case 0x190060:
    case 0x190068:
    case 0x190070:
    case 0x190078:
    case 0x190080:
    case 0x190088:
    case 0x1000028:
    case 0x1000038:
    case 0x1000048:
    case 0x1000050:
    case 0x1000058:
    case 0x1000060:
    case 0x1000068:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- Construction ----

u32 CVarroReq::PendingLengthOf(const std::wstring& model) {
  // Half the length is the slot count: 2 gives one slot, 38 gives 19 (2 to 20 on the wire), 44
  // gives 22.
  if (IsCompactConverter(model)) return 2;
  if (IsFirstGen(model) || UnitFamilyOf(model) == tUnitFamily::Desk) return 38;
  return 44;  // the second generation, and a name the unit table does not hold
}

// Without an adapter the pending table stays empty, SlotCount is 0 and the Mark methods store
// nothing.
CVarroReq::CVarroReq(CVarroAdapt* adapter) : m_adapter(adapter) {
  if (!m_adapter) return;
  m_adapter->SetStatusFlags(US_IDENTITY);
  m_pending.assign(PendingLengthOf(m_adapter->Model()), 0);
}

// A timer still running would otherwise reach a destroyed engine.
CVarroReq::~CVarroReq() {
  StopTimers();
}

// ---- Sending ----

HRESULT CVarroReq::Send(SInstruction* record) {
  if (!m_adapter) return E_ACCESSDENIED;
  return m_adapter->SendInstruction(record, false);
}

// A request of `code` whose arguments are given in line order.
HRESULT CVarroReq::SendCommand(u16 code, std::initializer_list<std::int32_t> args) {
  SInstruction r;
  r.Reset(code);
  const SCommandFormat& f = CommandFormat(code);
  r.payloadSize = f.argumentSize;
  int i = 0;
  for (std::int32_t a : args) {
    // Surplus arguments are dropped here, not refused as in SendLine, so callers must match the
    // command's field count.
    if (i < f.requestCount) r.SetInt(f.request[i], a);
    ++i;
  }
  return Send(&r);
}

// ---- Handshake ----

HRESULT CVarroReq::Resync(bool full) {
  if (!m_adapter) return E_ACCESSDENIED;
  // All requests of one resynchronisation leave together.
  std::shared_ptr<IIpCom::ScopedBufferingEnabler> batch;
  // Held in a local until the function returns, so the early error returns end the buffering too.
  if (m_adapter->Link()) batch = m_adapter->Link()->MakeScopedBufferingEnabler();

  m_fullHandshake = full;
  m_adapter->SetStatusFlags(US_IDENTITY);
  // Cleared before the first request leaves; clearing later could erase an answer already
  // recorded.
  std::fill(m_pending.begin(), m_pending.end(), 0);
  // Values still expected from an earlier configuration belong to the handshake being replaced.
  DropRowsPending();

  const int last = static_cast<int>(SlotCount()) + 1;
  if (full) {
    const HRESULT hr = RequestDeviceId();
    if (FAILED(hr)) return hr;
    // Slot request results are not checked: a lost one leaves its entry at 0, and the handshake
    // stays open.
    for (int n = 2; n <= last; ++n) RequestHardwareConfig(n);
    for (int n = 2; n <= last; ++n) RequestVersions(n);
    return S_OK;
  }
  const HRESULT hr = RequestIp();
  if (FAILED(hr)) return hr;
  RequestHardwareConfig(2);
  RequestVersions(2);
  return S_OK;
}

void CVarroReq::CheckPending() {
  if (!m_adapter) return;
  // With a single slot even a short resynchronisation can fill the table, and only the
  // m_fullHandshake test below then stops the configuration.
  for (u8 e : m_pending) {
    if (!e) return;
  }
  // A short resynchronisation refreshes what it asked for but configures nothing.
  if (!m_fullHandshake) return;
  m_adapter->SetStatusFlags(m_adapter->StatusFlags() | US_CONFIGURATION);
  m_adapter->ReportStatus();
  // Must precede RequestAllParams, which sizes its wait array by RowCount and walks the rows.
  m_adapter->BuildModelTables();
  RequestAllParams();
}

void CVarroReq::MarkConfigReply(u32 index) {
  if (index < SlotCount()) m_pending[index] = 1;
  CheckPending();
}

void CVarroReq::MarkVersionReply(u32 index) {
  // Version marks sit one half further on: with 19 slots, index 3 sets entry 22.
  if (index < SlotCount()) m_pending[SlotCount() + index] = 1;
  CheckPending();
}

HRESULT CVarroReq::RequestDeviceId() {
  return SendCommand(CommandCode("gdevid"), {});
}

HRESULT CVarroReq::RequestIp() {
  return SendCommand(CommandCode("gip"), {});
}

HRESULT CVarroReq::RequestHardwareConfig(int slot) {
  if (!m_adapter) return E_ACCESSDENIED;
  if (slot != -1) return SendCommand(CommandCode("ghwconf"), {slot});
  // The loop ignores single send errors and answers S_OK; only the one-slot form passes an error
  // on.
  for (int n = 2; n <= static_cast<int>(SlotCount()) + 1; ++n) SendCommand(CommandCode("ghwconf"), {n});
  return S_OK;
}

HRESULT CVarroReq::RequestVersions(int slot) {
  if (!m_adapter) return E_ACCESSDENIED;
  if (slot != -1) return SendCommand(CommandCode("gswver"), {slot});
  for (int n = 2; n <= static_cast<int>(SlotCount()) + 1; ++n) SendCommand(CommandCode("gswver"), {n});
  return S_OK;
}

// ---- Reading every value ----

void CVarroReq::SetRowPending(u32 row) {
  // Testing the bit first keeps the count equal to the number of set bits, even when a row is
  // marked twice.
  if (row < m_rowsPending.size() && !m_rowsPending[row]) {
    m_rowsPending[row] = true;
    ++m_rowsPendingCount;
  }
}

void CVarroReq::ClearRowPending(u32 row) {
  // A repeated or unexpected reply finds its bit clear, so the unsigned count cannot wrap below
  // zero.
  if (row < m_rowsPending.size() && m_rowsPending[row]) {
    m_rowsPending[row] = false;
    --m_rowsPendingCount;
  }
}

void CVarroReq::DropRowsPending() {
  // Swapping with an empty vector frees the memory, which clear() need not do.
  std::vector<bool>().swap(m_rowsPending);
  m_rowsPendingPresent = false;
  m_rowsPendingCount = 0;
}

void CVarroReq::CopyState(SStateCopy* c) const {
  c->rowsPending = m_rowsPending;
  c->rowsPendingPresent = m_rowsPendingPresent;
  c->rowsPendingCount = m_rowsPendingCount;
  c->pending = m_pending;
  c->fullHandshake = m_fullHandshake;
  c->sampleRate = sampleRate;
}

void CVarroReq::RestoreState(const SStateCopy& c) {
  StopTimers();
  m_gainRead = m_gainWrite = 0;
  m_filterRead = m_filterWrite = 0;
  m_rowsPending = c.rowsPending;
  m_rowsPendingPresent = c.rowsPendingPresent;
  m_rowsPendingCount = c.rowsPendingCount;
  m_pending = c.pending;
  m_fullHandshake = c.fullHandshake;
  sampleRate = c.sampleRate;
}

HRESULT CVarroReq::RequestAllParams() {
  if (!m_adapter) return E_ACCESSDENIED;
  CVarroAdapt& a = *m_adapter;
  std::shared_ptr<IIpCom::ScopedBufferingEnabler> batch;
  if (a.Link()) batch = a.Link()->MakeScopedBufferingEnabler();

  const u32 rows = a.RowCount();
  m_rowsPending.assign(rows, false);
  m_rowsPendingPresent = true;
  m_rowsPendingCount = 0;

  u32 swRow = 0;
  // Without a version row this is 0, which fails the test for 111 below, so a desk unit is not
  // asked for 0x10011.
  const u32 cpu = a.FindParam(kSwVersionRow, 0, &swRow) == KV_OK
                      ? ParseInstalledVersion(a.StoredText(swRow), L"cpufw")
                      : 0;
  const bool selva = a.Family() == tUnitFamily::Desk;
  const bool secondGen = a.Family() == tUnitFamily::SecondGen;

  for (u32 r = a.NextActiveRow(0, rows); r < rows; r = a.NextActiveRow(r, rows)) {
    if (a.RowHasInfo(r) != 1) {
      ++r;
      continue;
    }
    const u32 id = a.RowParamId(r);
    const u32 key = a.RowKey(r);
    if (const u32 limit = RangeLimit(id)) {
      if (selva && id == 0x190058) {
        ++r;
        continue;
      }
      const u32 n = SendParamRange(false, r, limit);
      // With n at 0, r would stay where it is and the loop would not end.
      if (n == 0) return E_ABORT;
      for (u32 j = 0; j < n; ++j) SetRowPending(r + j);
      r += n;
      continue;
    }
    bool request = true;
    bool expect = true;
    if (ArrivesWithOthers(id, key)) {
      request = false;
    } else if (NeitherRequestedNorExpected(id)) {
      request = expect = false;
    } else if (id == 0x10008 && selva && key > 1) {
      request = expect = false;
    } else if (id == 0x10011 && !((selva && cpu >= 111) || secondGen)) {
      request = expect = false;
    }
    if (request) SendParam(false, r);
    // Marked whatever SendParam answered: an id that no reply fills would hold back US_DATA and
    // belongs in NeitherRequestedNorExpected.
    if (expect) SetRowPending(r);
    ++r;
  }
  return S_OK;
}

int CVarroReq::CheckRowsComplete() {
  if (!m_adapter || !m_rowsPendingPresent || m_rowsPendingCount > 0) return 0;
  // Dropped before the status is reported, so a nested call during the report returns at once.
  DropRowsPending();
  m_adapter->SetStatusFlags(m_adapter->StatusFlags() | US_DATA);
  m_adapter->ReportStatus();
  const std::wstring& model = m_adapter->Model();
  if (IsCompactConverter(model) || UnitFamilyOf(model) == tUnitFamily::Desk)
    SendCommand(CommandCode("salivetime"), {20});
  return 0;
}

// ---- Conversions ----

namespace varro_reply {

// Inverse of the 0x80000 rule in SendSingle: code 9 becomes list value 6, which is sent as 9
// again.
float RateCode(std::int32_t v) {
  switch (v) {
    case 7:
      return 8.0f;
    case 8:
      return 9.0f;
    case 9:
      return 6.0f;
    case 10:
      return 7.0f;
    default:
      return static_cast<float>(static_cast<std::int64_t>(v) - 1);
  }
}

float StatusLetters(std::string_view text) {
  float result = 0.0f;
  for (size_t i = 0; i < text.size() && i < 4; ++i) {
    if (text[i] == 'a') result = 1.0f;
    if (text[i] == 'S') result = 2.0f;
    if (text[i] == 'E') result = 3.0f;
  }
  return result;
}

float Fixed(const SFixedPoint& f) {
  // The sign has its own field because a whole part of 0 could not carry it: negative, 0 and 50
  // give -0.5.
  const float v = static_cast<float>(f.whole) + static_cast<float>(f.hundredths) / 100.0f;
  return f.negative ? -v : v;
}

}  // namespace varro_reply

int PackColour(u8 r, u8 g, u8 b, int scale) {
  // The low byte of scale belongs to r, which lands in the high colour byte: r 200 with factor 128
  // becomes 100.
  const auto s = static_cast<u32>(scale);
  auto part = [](u8 c, u32 factor) {
    return static_cast<u32>(static_cast<u8>(static_cast<float>(c) * static_cast<float>(factor) / 255.0f));
  };
  return static_cast<int>((part(r, s & 0xFF) << 16) | (part(g, (s >> 8) & 0xFF) << 8) |
                          part(b, (s >> 16) & 0xFF));
}
