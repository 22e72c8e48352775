/*
 * Keeps a table of parameter rows and their current values for one unit, and moves values between
 * those rows and the entries of the interpreter. A write through SetValue is checked, stored,
 * split over the row's entries and sent, then passed to the other rows that share an entry.
 * PropagateTargetValue covers the way back, from an entry to its rows. Init has to succeed before
 * rows can be read or written, and it needs the interpreter to be set beforehand; Reset empties
 * the tables again. Raw blocks and card records go past the rows, straight from the interpreter or
 * caller to the session.
 */
#include "UnitAdapt.h"

#include "IUnitDataCallback.h"
#include "IUnitParCallback.h"
#include "ParamGroupTable.h"
#include "UnitInterpreter.h"

#include <cmath>
#include <memory>

namespace {
// Integer, switch and list rows store whole numbers, rounded half up.
float RoundHalfUp(float value) {
  // The sum is formed in double because float would round it: 0.49999997f + 0.5f gives 1 in float,
  // but stays below 1 here and floors to 0. Halves go upward for negative values too, so 2.5
  // becomes 3 and -2.5 becomes -2.
  return static_cast<float>(std::floor(static_cast<double>(value) + 0.5));
}
}  // namespace

CUnitAdapt::~CUnitAdapt() {
  // Reset leaves m_interpreter alone, which matters here: the model that owns it is already
  // destroyed when this base destructor runs.
  Reset();
}

// ---- IUnitParams ----

unsigned CUnitAdapt::GetParamCount() {
  return RowCount();
}

// On a miss *row is still written, with RowCount(), an index the other row methods refuse.
tKvResult CUnitAdapt::FindParam(u32 paramId, u32 key, u32* row) {
  if (!row) return KV_BAD_ARG;
  *row = RowOf(paramId, key);
  return *row < RowCount() ? KV_OK : KV_NOT_FOUND;
}

tKvResult CUnitAdapt::GetParamDesc(u32 row, SParamDesc* out) {
  if (row >= RowCount() || !out) return KV_BAD_ARG;
  *out = m_rows[row].desc;
  return KV_OK;
}

tKvResult CUnitAdapt::GetParamAux(u32 row, int* out) {
  if (row >= RowCount() || !out) return KV_BAD_ARG;
  *out = m_rows[row].rowClass;
  return KV_OK;
}

// Only the output that fits the row type must be non-null. The model's AdjustReadValue sees the
// stored value last and may change it, and its result is what the caller gets.
tKvResult CUnitAdapt::GetValue(u32 row, float* value, std::wstring* text) {
  // The second test matters while Init is building the table: the rows exist then, but m_values is
  // still empty.
  if (row >= RowCount() || row >= m_values.size()) return KV_BAD_ARG;
  const SRow& r = m_rows[row];
  if (r.desc.flags & PF_NOT_READABLE) return KV_NOT_READABLE;
  if (r.desc.valueType == VT_STRING) {
    if (!text) return KV_BAD_ARG;
    *text = m_values[row].text;
  } else {
    if (!value) return KV_BAD_ARG;
    *value = m_values[row].value;
  }
  return AdjustReadValue(row, value, text);
}

tKvResult CUnitAdapt::SetValue(u32 row, float value, std::wstring* text, bool sendAlways, bool coerce,
                               int owner, bool /*localOnly*/, bool /*force*/) {
  if (row >= RowCount() || row >= m_values.size()) return KV_BAD_ARG;
  // Runs ahead of the lock test, so the hook is called for locked rows as well. It gets value as a
  // copy, so the number checked and stored below is still the caller's.
  if (coerce) CoerceValue(row, value, text, sendAlways, owner);
  if (m_rows[row].desc.flags & PF_MODEL_LOCKED) return KV_READ_ONLY;

  const tKvResult r = CheckValue(row, value, 0);
  // These three results do not stop the write: the value is stored and the result is returned at
  // the end. Any other failure leaves before the store.
  if (r != KV_OK && r != KV_CONFLICT && r != KV_NOT_APPLICABLE && r != KV_SOFT_LIMIT) return r;

  SValue& stored = m_values[row];
  switch (m_rows[row].desc.valueType) {
    case VT_STRING:
      if (!text) return KV_BAD_ARG;
      // An equal value ends the call here even with sendAlways, so repeating a write sends
      // nothing.
      if (stored.text == *text) return KV_UNCHANGED;
      stored.text = *text;
      break;
    case VT_FLOAT: {
      if (stored.value == value) return KV_UNCHANGED;
      const float old = stored.value;
      // The store comes before both hooks, so they find the new value in the row and
      // OnValueChanged gets the previous one as an argument.
      stored.value = value;
      OnValueStored(row);
      OnValueChanged(row, old);
      break;
    }
    default: {
      if (stored.value == value) return KV_UNCHANGED;
      const float old = stored.value;
      stored.value = RoundHalfUp(value);
      OnValueStored(row);
      OnValueChanged(row, old);
      break;
    }
  }

  // A value accepted with a reservation stays in the row, but goes to the unit only when
  // sendAlways is set.
  if (r != KV_OK && !sendAlways) return r;
  if (!m_interpreter) return r;

  // The hooks above may have changed the row table's neighbours, never this row's targets.
  const std::vector<u32> targets = m_rows[row].targets;
  // An entry without a descriptor, or with a locked one, is passed over without failing the write.
  const auto sendable = [this](u32 entry) {
    SParamDesc desc;
    return m_interpreter->GetEntryDesc(entry, &desc) && !(desc.flags & PF_MODEL_LOCKED);
  };
  if (targets.size() == 1) {
    if (sendable(targets[0])) {
      m_interpreter->SendValue(targets[0], value, text, true);
      PropagateTargetValue(targets[0], row, value, text, false);
    }
  } else if (targets.size() > 1) {
    std::vector<float> values(targets.size(), 0.0f);
    std::vector<u8> skip(targets.size(), 0);
    // If the split fails, nothing is sent, while the row keeps the value stored above.
    if (SplitValue(row, value, values.data(), skip.data()) != KV_OK) return r;
    std::vector<bool> sent(targets.size(), false);
    // With targets {5, 9} and skip {0, 1}, only entry 5 is sent and later passed on.
    for (size_t i = 0; i < targets.size(); ++i) {
      if (skip[i] || !sendable(targets[i])) continue;
      m_interpreter->SendValue(targets[i], values[i], text, true);
      sent[i] = true;
    }
    // Only what went to the unit is passed on: a skipped target carries no value.
    for (size_t i = 0; i < targets.size(); ++i)
      if (sent[i]) PropagateTargetValue(targets[i], row, values[i], text, false);
  }
  return r;
}

// The first result other than KV_OK wins. A row without targets is judged by the model alone, the
// others entry by entry, and CheckModelValue is asked only once all of that has passed.
tKvResult CUnitAdapt::CheckValue(u32 row, float value, int /*owner*/) {
  if (RowCount() == 0 || row >= RowCount()) return KV_BAD_ARG;
  const std::vector<u32>& targets = m_rows[row].targets;
  tKvResult r = KV_OK;
  if (targets.empty()) {
    r = CheckUntargetedValue(row, value);
  } else if (!m_interpreter) {
    r = KV_BAD_ARG;
  } else if (targets.size() == 1) {
    r = m_interpreter->CheckEntryValue(targets[0], value);
  } else {
    std::vector<float> values(targets.size(), 0.0f);
    std::vector<u8> skip(targets.size(), 0);
    r = SplitValue(row, value, values.data(), skip.data());
    for (size_t i = 0; r == KV_OK && i < targets.size(); ++i)
      if (!skip[i]) r = m_interpreter->CheckEntryValue(targets[i], values[i]);
  }
  if (r == KV_OK) r = CheckModelValue(row, value);
  return r;
}

bool CUnitAdapt::SetLockOwner(u32, int) {
  return false;
}

int CUnitAdapt::GetLockOwner(u32) {
  return 0;
}

bool CUnitAdapt::GetCardList(int* count, const SCardRecord** cards) {
  if (!count || !cards || !m_interpreter || !m_interpreter->HasCards()) return false;
  *count = static_cast<int>(m_interpreter->Cards().size());
  *cards = m_interpreter->Cards().data();
  return true;
}

bool CUnitAdapt::GetEntryTable(const SCardRecord5** records, int* count) {
  if (!count || !records || !m_interpreter || !m_interpreter->HasOptionRecords()) return false;
  *count = static_cast<int>(m_interpreter->OptionRecords().size());
  *records = m_interpreter->OptionRecords().data();
  return true;
}

// Packs each record into five bytes, the kind followed by four data bytes, so record 2 fills bytes
// 10 to 14. One record with null data rejects the whole list before anything is sent. A count of 0
// may come with null records.
bool CUnitAdapt::SendCardRecords(const SCardRecord5* records, u32 count) {
  if (!m_interpreter || !m_session) return false;
  if (count > 0 && !records) return false;
  std::vector<u8> bytes(static_cast<size_t>(count) * 5, 0);
  for (u32 k = 0; k < count; ++k) {
    if (!records[k].data) return false;
    bytes[5 * k] = records[k].kind;
    for (u32 b = 0; b < 4; ++b) bytes[5 * k + 1 + b] = records[k].data[b];
  }
  return m_session->SendToUnit(kMessageCardRecords, bytes.data(), static_cast<u32>(bytes.size()));
}

HRESULT CUnitAdapt::GetRawBlock(int* length, const u8** data) {
  if (!length || !data) return E_POINTER;
  if (!m_interpreter || m_interpreter->RawLength() == 0) return E_ACCESSDENIED;
  *length = static_cast<int>(m_interpreter->RawLength());
  *data = m_interpreter->Raw();
  return S_OK;
}

HRESULT CUnitAdapt::SendRawBlock(u32 length, const u8* data) {
  if (!data) return E_POINTER;
  if (!m_interpreter || !m_session) return E_ACCESSDENIED;
  // Only a block of exactly the length the interpreter now holds is accepted.
  if (length != m_interpreter->RawLength()) return E_KV_INVALID;
  // The session may frame the caller's bytes in place; the interpreter's copy stays as it is.
  std::vector<u8> bytes(data, data + length);
  return m_session->SendToUnit(kMessageRawBlock, bytes.data(), length) ? S_OK : E_FAIL;
}

// ---- IUnitData ----

int CUnitAdapt::OnUnitMessage(int kind, const u8* data, int length) {
  // A negative length must be stopped before the cast, which would turn -1 into 4294967295.
  if (!m_interpreter || length < 0) return KV_BAD_ARG;
  return m_interpreter->DecodeMessage(kind, data, static_cast<u32>(length));
}

bool CUnitAdapt::SendCurrentBlock() {
  if (!m_interpreter || !m_session || m_interpreter->RawLength() == 0) return false;
  std::vector<u8> bytes(m_interpreter->Raw(), m_interpreter->Raw() + m_interpreter->RawLength());
  return m_session->SendToUnit(kMessageRawBlock, bytes.data(), static_cast<u32>(bytes.size()));
}

bool CUnitAdapt::SetConfiguration(const u8* version, const SCardRecord* cards, int count) {
  if (!m_interpreter || count < 0) return false;
  return m_interpreter->SetConfiguration(version, cards, static_cast<u32>(count));
}

// From here to Tick the calls do nothing and return a fixed result, so S_OK from them does not
// show that the unit acted.
int CUnitAdapt::OnReceive(const char*, int, bool) {
  return 0;
}
HRESULT CUnitAdapt::Restart(bool) {
  return S_OK;
}
HRESULT CUnitAdapt::SetBootMode(bool) {
  return S_OK;
}
HRESULT CUnitAdapt::Identify(int) {
  return S_OK;
}
HRESULT CUnitAdapt::SetNetworkSettings(int, int, std::wstring, std::wstring, std::wstring, std::wstring) {
  return S_OK;
}
HRESULT CUnitAdapt::ProgramFirmware(int, const char*) {
  return S_OK;
}
HRESULT CUnitAdapt::Resync(bool) {
  return S_OK;
}
HRESULT CUnitAdapt::RestoreDefaults() {
  return S_OK;
}
void CUnitAdapt::Tick() {}

// ---- Own operations ----

bool CUnitAdapt::Init(IUnitDataCallback* session, IUnitParCallback* store, const u8* version) {
  // Tested before Reset, so a call with bad arguments leaves the present state untouched.
  if (!session || !store || !version || !m_interpreter) return false;
  // Must come before the two assignments below, since it clears the session and store.
  Reset();
  m_session = session;
  m_store = store;

  u32 rowCount = 0;
  for (const SParamGroup& g : ParamGroupTable) rowCount += SerialRowCount(g.serialCode);
  m_groupCount = kParamGroupCount;

  if (!m_interpreter->Configure(version)) return false;
  // The rows are created empty at their final count, and BuildParamTable then fills them in.
  m_rows.assign(rowCount, SRow{});
  if (!BuildParamTable()) {
    m_rows.clear();
    return false;
  }

  // Values run parallel to m_rows by index. They start from the descriptor default or the model's
  // text, without calling the change hooks or the store.
  m_values.assign(rowCount, SValue{});
  for (u32 i = 0; i < rowCount; ++i) {
    SValue& v = m_values[i];
    if (m_rows[i].desc.valueType == VT_STRING) {
      v.value = 0.0f;
      InitStringValue(m_rows[i].desc.paramId, &v.text);
    } else {
      v.value = m_rows[i].desc.defaultValue;
    }
  }
  return true;
}

// A row with one target takes the entry's value as it is; a row with several asks
// CombineTargetValue to work its value out. The source row is left out because it already holds
// the value that was written. With force, rows are reported to the store even when their value is
// unchanged.
void CUnitAdapt::PropagateTargetValue(u32 entry, u32 sourceRow, float value, const std::wstring* text,
                                      bool force) {
  // "No entry" marks a row position without an entry; it must not link such rows together.
  if (!m_interpreter || entry >= m_interpreter->EntryCount()) return;
  const std::wstring incoming = text ? *text : std::wstring();
  for (u32 i = 0; i < RowCount() && i < m_values.size(); ++i) {
    if (i == sourceRow || !IsTarget(i, entry)) continue;
    float rowValue = value;
    std::wstring rowText = incoming;
    int combined = 0;
    if (m_rows[i].targets.size() > 1) combined = CombineTargetValue(i, entry, value, &rowValue, &rowText);

    if (m_rows[i].desc.valueType == VT_STRING) {
      m_values[i].text = rowText;
      if ((force || rowText != incoming) && m_store) m_store->OnParamChanged(0, i, 0.0f, &rowText);
      continue;
    }
    // A non-zero result from the combine hook leaves a numeric row as it was, with no hook or
    // store call.
    if (combined != 0) continue;
    const float old = m_values[i].value;
    m_values[i].value = rowValue;
    if (force || rowValue != old) {
      // The hooks run before the store is told, so the model has reacted by the time the callback
      // arrives.
      OnValueStored(i);
      OnValueChanged(i, old);
      if (m_store) m_store->OnParamChanged(0, i, rowValue, nullptr);
    }
  }
}

// The interpreter is kept, so Init can be called again. With no rows left, row calls answer
// KV_BAD_ARG.
void CUnitAdapt::Reset() {
  m_values.clear();
  m_rows.clear();
  m_session = nullptr;
  m_store = nullptr;
  m_groupCount = 0;
}

// A linear search in table order; if an id and key occurred twice, the first row would be found.
u32 CUnitAdapt::RowOf(u32 id, u32 key) const {
  for (u32 i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].desc.paramId == id && m_rows[i].desc.key == key) return i;
  return RowCount();
}

// Does not check row itself; the caller must pass one below RowCount().
bool CUnitAdapt::IsTarget(u32 row, u32 entry) const {
  for (u32 t : m_rows[row].targets)
    if (t == entry) return true;
  return false;
}
