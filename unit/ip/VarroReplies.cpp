// The reply dispatcher of the request engine: every line a network unit sends with status 0 turns
// into stored values here. For each command it knows, the rows (parameter id and key) and values
// its fields stand for are computed and stored through the adapter; a few replies drive the
// handshake and the firmware progress instead. A reply and a notification of the same command
// have the same effect.
#include "CommandParser.h"
#include "IUnitParCallback.h"
#include "VarroAdapt.h"
#include "VarroReq.h"
#include "shared/UnitTables.h"

#include <string>

namespace {

using varro_reply::Fixed;
using varro_reply::RateCode;
using varro_reply::StatusLetters;

// The rows kHwStatus, kType, kBoardSerial and kSwVersion are filled by the two handshake handlers
// below under one key scheme: the key is the number in the reply's first field minus 2.
constexpr u32 kHwStatus = 0x1000048;
constexpr u32 kType = 0x1000058;
constexpr u32 kBoardSerial = 0x1000060;
constexpr u32 kSwVersion = 0x1000068;
constexpr u32 kMainIfLabel = 0x180038;
// A stored type text shorter than this has no part number to take from it, so the gchpda replies
// check the length before they cut the text.
constexpr size_t kPartNumberLength = 7;

// Being consteval, this gives a compile-time constant, which a case label needs. Two names in one
// switch that gave the same code would not compile.
consteval u16 C(std::string_view name) {
  return CommandCode(name);
}

// Reads a record's fields by their place on the line (f1 is the first argument after the status)
// and stores into the adapter's rows. Keys are computed wide: a key outside 0 .. 2^32 - 1 has no row.
class CReply {
 public:
  // Looks up the reply layout once, by the record's code, and keeps references only: the adapter
  // and the record must outlive this object. OnResponse checks the code against kCommandCount
  // before it builds one.
  CReply(CVarroAdapt& adapter, const SInstruction& record)
      : m_a(adapter), m_r(record), m_f(CommandFormat(record.code)) {}

  // The result is 64 bits wide so that key arithmetic on it does not wrap. A field the layout
  // lacks reads as 0; used as F(1) - 1 it gives key -1, for which RowOf finds no row.
  std::int64_t F(int i) const { return Field(i) ? m_r.GetInt(Field(i)) : 0; }
  // A float holds whole numbers exactly up to 2^24 (16777216); larger ones are rounded.
  float V(int i) const { return static_cast<float>(F(i)); }
  float X(int i) const { return Field(i) ? Fixed(m_r.GetFixed(Field(i))) : 0.0f; }
  // A missing text field (a set reply that does not carry it) reads as the empty text.
  std::string_view T(int i) const { return Field(i) ? m_r.GetText(Field(i)) : std::string_view(); }

  // True only if the row exists and the adapter's store call returned true. OnHardwareConfig takes
  // this result as its sign that a board has changed.
  bool Store(u32 id, std::int64_t key, float value, bool force = false) {
    const u32 row = RowOf(id, key);
    return row < m_a.RowCount() && m_a.StoreValueAtRow(row, value, nullptr, force, false);
  }
  // The adapter gets the text by pointer and 0.0f as the number. The view points at the caller's
  // characters, which must stay valid for the length of the call.
  bool StoreText(u32 id, std::int64_t key, std::string_view text, bool force = false) {
    const u32 row = RowOf(id, key);
    return row < m_a.RowCount() && m_a.StoreValueAtRow(row, 0.0f, &text, force, false);
  }

 private:
  // Turns a 1-based place on the line into the record's own field index. 0 stands for a missing
  // field, either because the place lies outside the layout or because the layout itself holds 0
  // there; F, X and T test for it before they read the record.
  int Field(int i) const { return i >= 1 && i <= m_f.replyCount ? m_f.reply[i - 1] : 0; }

  // The row the adapter's FindParam gives for (id, key), of a parameter that carries a name code;
  // the row count when there is none. The first row of the last parameter is kept: a list reply
  // stores many keys of one parameter, and the id index is not changed while a line is stored.
  u32 RowOf(u32 id, std::int64_t key) {
    const u32 none = m_a.RowCount();
    // This has to come before any narrowing: as a u32, key -1 would turn into 4294967295.
    if (key < 0 || key > 0xFFFFFFFFll) return none;
    // The id is remembered before the lookup, with the row count as its first row, so a parameter
    // that is not found is remembered too. A long list reply for it then costs one lookup instead
    // of one for each value.
    if (id != m_cachedId) {
      m_cachedId = id;
      m_cachedFirst = none;
      u32 first = 0;
      if (m_a.FindParam(id, 0, &first) == KV_OK && m_a.RowHasInfo(first) == 1) m_cachedFirst = first;
    }
    if (m_cachedFirst >= none) return none;
    // The rows of a parameter are taken to follow each other in key order, so the row is the first
    // row plus the key. The sum is made in 64 bits because two large 32-bit numbers could wrap
    // round to a valid row.
    const u64 row = static_cast<u64>(m_cachedFirst) + static_cast<u64>(key);
    // A key past the parameter's last row lands in another parameter's rows, and comparing the id
    // rejects it. With a first row of 100 and four keys, key 3 gives row 103, while key 4 gives
    // row 104, which has another id.
    if (row >= none || m_a.RowParamId(static_cast<u32>(row)) != id) return none;
    return static_cast<u32>(row);
  }

  CVarroAdapt& m_a;
  const SInstruction& m_r;
  const SCommandFormat& m_f;
  // No store in this file uses this id, so the first RowOf call looks its parameter up and
  // m_cachedFirst is set before it is read.
  u32 m_cachedId = 0xFFFFFFFFu;
  u32 m_cachedFirst = 0;
};

// The stored form of a colour reply: the low bytes of red, green and blue packed as 0xRRGGBB.
float Colour(std::int64_t r, std::int64_t g, std::int64_t b) {
  const int packed = PackColour(static_cast<u8>(r), static_cast<u8>(g), static_cast<u8>(b), -1);
  // A 24-bit colour fits a float without rounding: red 255, green 128 and blue 0 pack to 0xFF8000,
  // stored as 16744448.
  return static_cast<float>(static_cast<u32>(packed));
}

// Needed only for interface labels 1 and 2, whose keys start from 0 on these models; see giflabel
// in OnResponse.
bool IsFirstGenOrSecondGen(const std::wstring& m) {
  return IsFirstGen(m) || UnitFamilyOf(m) == tUnitFamily::SecondGen;
}

// The values of a list reply, copied out of the codec before anything is stored.
template <typename T, int N>
struct SListCopy {
  // Not initialised: only the first count entries may be read, and only after the codec's getter
  // has returned true.
  T values[N];
  int count = 0;
};

// The values of a preset list reply: key first + i := value i.
void StorePresetValues(CReply& r, CVarroAdapt& a, u32 id, std::int64_t first, std::int64_t count) {
  // The single and the list form of a preset reply fill the same rows, so callers work out the
  // first key with the formula of the matching single reply.
  SListCopy<std::int32_t, kPresetValueCapacity> l;
  // The count is checked while still 64 bits wide, so the cast below cannot turn a huge number
  // into a plausible one, and the buffer has room for what is asked of the codec.
  if (count < 1 || count > kPresetValueCapacity) return;
  l.count = static_cast<int>(count);
  if (!GetPresetValues(a.Codec(), l.count, l.values)) return;
  // Keys that run past the parameter's rows are dropped one by one by Store; the values before
  // them stay stored.
  for (int i = 0; i < l.count; ++i) r.Store(id, first + i, static_cast<float>(l.values[i]));
}

}  // namespace

// Stores one board's status, type and serial text, then goes one of two ways. Until
// US_CONFIGURATION is set, the reply counts towards the handshake. Once it is set, a reply that
// changes nothing ends here, and one that changes a row starts the configuration again.
void CVarroReq::OnHardwareConfig(const SInstruction& record) {
  CVarroAdapt& a = *m_adapter;
  CReply r(a, record);
  const std::int64_t n = r.F(1);
  // Number 2 gives key 0. Numbers 0 and 1 give a negative key: the three stores then find no row,
  // and the check after them ends the handler.
  const std::int64_t key = n - 2;
  // The three results are kept in separate variables so that each store runs. Joined with ||, the
  // first change would skip the stores after it and leave the old type or serial in place.
  const bool status = r.Store(kHwStatus, key, r.V(2), true);
  const bool type = r.StoreText(kType, key, r.T(3), true);
  const bool serial = r.StoreText(kBoardSerial, key, r.T(4), true);
  if (key < 0) return;
  if (!(a.StatusFlags() & US_CONFIGURATION)) {
    // m_pending has two halves of SlotCount() entries: the first marks slots whose hardware reply
    // has come, the second those whose version reply has come. The bound keeps a hardware reply
    // out of the second half.
    if (key < SlotCount()) m_pending[static_cast<size_t>(key)] = 1;
    CheckPending();
    return;
  }
  // A board changed on a configured unit: configure it again.
  if (status || type || serial) {
    RequestVersions(static_cast<int>(n));
    a.SetStatusFlags(a.StatusFlags() | US_IDENTITY | US_CONFIGURATION);
    a.ReportStatus();
    // The order matters: the new status, type and serial are already stored when the model tables
    // are rebuilt, and the parameters are requested only after the tables have been rebuilt.
    a.BuildModelTables();
    RequestAllParams();
  }
}

// Joins up to five name and version pairs of one board into a single text such as "a: 1.0, b: 2.0"
// and stores it as the board's version. The fields are read straight from the record by their own
// index functions, not by place through CReply.
void CVarroReq::OnSwVersion(const SInstruction& record) {
  CVarroAdapt& a = *m_adapter;
  CReply r(a, record);
  std::string text;
  for (int i = 0; i < 5; ++i) {
    const std::string_view name = record.GetText(SwVersionNameField(i));
    const std::string_view version = record.GetText(SwVersionValueField(i));
    // A pair counts only with both parts present; unused places on the line add nothing to the
    // text.
    if (name.empty() || version.empty()) continue;
    if (i > 0) text += ", ";
    text.append(name).append(": ").append(version);
  }
  const std::int64_t key = r.F(1) - 2;
  // The text at key 0, from a reply whose first field is 2, is the one BuildModelTables later
  // parses for the firmware version.
  r.StoreText(kSwVersion, key, text, true);
  // On a configured unit only the text is updated. A changed version does not start the
  // configuration again; a changed hardware reply does.
  if (key < 0 || (a.StatusFlags() & US_CONFIGURATION)) return;
  // Marks the second half of m_pending: key 3 uses entry SlotCount() + 3, while OnHardwareConfig
  // marks entry 3 for the same slot.
  if (key < SlotCount()) m_pending[SlotCount() + static_cast<size_t>(key)] = 1;
  CheckPending();
}

// Runs one case for each line. Most cases turn 1-based numbers from the line into a 0-based key
// and store one field per row, with the get and the set form sharing a case. The unnamed flag has
// no influence on the result.
void CVarroReq::OnResponse(const SInstruction* record, bool) {
  // The code is checked here because CReply uses it next to look up the reply layout.
  if (!m_adapter || !record || record->code >= kCommandCount) return;
  CVarroAdapt& a = *m_adapter;
  // Made anew for each line, so the row it remembers cannot outlive a change to the adapter's
  // tables between two lines.
  CReply r(a, *record);
  const auto F = [&r](int i) { return r.F(i); };
  const auto V = [&r](int i) { return r.V(i); };
  const auto X = [&r](int i) { return r.X(i); };
  const auto T = [&r](int i) { return r.T(i); };
  // Key for boards of eight channels, both fields counted from 1: board 2, channel 3 gives 8 * 1 +
  // 2 = 10.
  const auto S8 = [&r]() { return 8 * (r.F(1) - 1) + (r.F(2) - 1); };
  // Key for two sockets per card, placed behind the unit's own: card 1, socket 1 gives 3, and keys
  // 0 to 2 stay free for numbers 1 to 3 of the unit-wide replies, which use F(1) - 1.
  const auto C2 = [&r]() { return 2 * r.F(1) + r.F(2); };
  const u16 code = record->code;

  switch (code) {
    // ---- Connection, handshake and firmware ----
    case C("aliverequest"):
      a.ResetSilentTicks();
      break;
    case C("sprog"):
      // a.Store() returns the callback object and has nothing to do with r.Store, which writes a
      // row. It can be null, and the progress is then dropped.
      if (a.Store()) a.Store()->OnProgress(false, static_cast<int>(F(1)));
      break;
    case C("gppmid"):
      a.OnMeterStreamId(record->GetUnsigned(1));
      break;
    case C("ghwconf"):
      OnHardwareConfig(*record);
      break;
    case C("gswver"):
      OnSwVersion(*record);
      break;

    // ---- Unit and network ----
    case C("gsystemdelay"):
    case C("ssystemdelay"):
      r.Store(0x800d8, 0, V(1));
      break;
    case C("gdevinfo"):
      r.StoreText(0x1000000, 0, T(1), true);
      r.Store(0x1000008, 0, V(2), true);
      r.StoreText(0x1000020, 0, T(3), true);
      break;
    case C("gdevid"):
    case C("sdevid"):
      r.Store(0x1000028, 0, V(1), true);
      r.StoreText(0x1000038, 0, T(2), true);
      break;
    case C("gip"):
    case C("sip"):
      r.Store(0x800a8, 0, V(1), true);
      r.StoreText(0x800b0, 0, T(2), true);
      r.StoreText(0x800b8, 0, T(3), true);
      r.StoreText(0x800c0, 0, T(4), true);
      r.StoreText(0x800c9, 0, T(5), true);
      break;
    case C("gbkip"):
    case C("sbkip"):
    case C("gbksecip"):
    case C("sbksecip"): {
      // The network rows share one key order: key 0 is the gip reply, 1 and 2 are the primary and
      // secondary reply here, and the gcdntip and gcdntsecip replies follow from key 3.
      const bool primary = code == C("gbkip") || code == C("sbkip");
      const int key = primary ? 1 : 2;
      r.Store(0x800a8, key, V(1), true);
      r.StoreText(0x800b0, key, T(2), true);
      r.StoreText(0x800b8, key, T(3), true);
      r.StoreText(0x800c0, key, T(4), true);
      r.StoreText(0x800c8, key, T(5), true);
      r.StoreText(0x800c9, key, T(6), true);
      // The sixth field of the primary reply also serves as a serial text. Key 16 is the one a
      // hardware reply numbered 18 would use.
      if (primary) r.StoreText(kBoardSerial, 16, T(6), true);
      break;
    }
    case C("gcdntip"):
    case C("scdntip"):
    case C("gcdntsecip"):
    case C("scdntsecip"): {
      const bool primary = code == C("gcdntip") || code == C("scdntip");
      // Card 1 gets keys 3 and 4, card 2 gets 5 and 6, so no card reaches keys 1 and 2.
      const std::int64_t key = 2 * F(1) + (primary ? 1 : 2);
      r.Store(0x800a8, key, V(2), true);
      r.StoreText(0x800b0, key, T(3), true);
      r.StoreText(0x800b8, key, T(4), true);
      r.StoreText(0x800c0, key, T(5), true);
      r.StoreText(0x800c8, key, T(6), true);
      r.StoreText(0x800c9, key, T(7), true);
      break;
    }
    case C("gbkname"):
    case C("sbkname"):
      r.StoreText(0x800d0, 0, T(1), true);
      break;
    case C("gcdntname"):
    case C("scdntname"):
      // The card number is the key as it stands, because key 0 belongs to the unit-wide reply.
      // Many card replies below follow this pattern.
      r.StoreText(0x800d0, F(1), T(2), true);
      break;
    case C("gswmodeip"):
    case C("sswmodeip"):
      r.Store(0x800d2, 0, V(1));
      break;
    case C("gcswmodeip"):
    case C("scswmodeip"):
      r.Store(0x800d2, F(1), V(2));
      break;
    case C("gbklock"):
      r.Store(0x800d7, 0, V(1));
      break;
    case C("gcdntlock"):
      r.Store(0x800d7, F(1), V(2));
      break;
    case C("gbkdomain"):
      r.Store(0x80108, 0, V(1));
      r.Store(0x80109, 0, V(2));
      r.Store(0x8010a, 0, V(3));
      break;
    case C("gcdntdomain"):
      r.Store(0x80108, F(1), V(2));
      r.Store(0x80109, F(1), V(3));
      r.Store(0x8010a, F(1), V(4));
      break;
    case C("gsrenaip"):
    case C("ssrenaip"):
      r.Store(0x800d1, 0, V(1));
      break;
    case C("gcsrenaip"):
    case C("scsrenaip"):
      r.Store(0x800d1, F(1), V(2));
      break;
    case C("gcsrcenaip"):
    case C("scsrcenaip"):
      r.Store(0x8010b, F(1), V(2));
      break;
    case C("gprefmastip"):
    case C("sprefmastip"):
      r.Store(0x800d6, 0, V(2));
      break;
    case C("gcprefmastip"):
    case C("scprefmastip"):
      r.Store(0x800d6, F(1), V(2));
      break;
    case C("gdprefmastip"):
    case C("sdprefmastip"):
      r.Store(0x800d6, 0, V(1));
      break;
    case C("gframeip"):
      r.Store(0x800d4, 0, V(2));
      break;
    case C("gcframeip"):
      r.Store(0x800d4, F(1), V(2));
      break;
    case C("gdframeip"):
      r.Store(0x800d4, 0, V(1));
      break;
    case C("glatencyip"):
      r.Store(0x800d3, 0, V(2));
      break;
    case C("gclatencyip"):
      r.Store(0x800d3, F(1), V(2));
      break;
    case C("gdlatencyip"):
      r.Store(0x800d3, 0, V(1));
      break;
    case C("gmaxlatencyip"):
      r.Store(0x800d5, 0, V(2));
      break;
    case C("gcmaxlatencyip"):
      r.Store(0x800d5, F(1), V(2));
      break;
    case C("gdmaxlatencyip"):
      r.Store(0x800d5, 0, V(1));
      break;
    case C("grtcapsip"):
    case C("gcrtcapsip"):
    case C("gdrtcapsip"): {
      // The device text or card number comes first, except on the unit's own DSP.
      const int first = code == C("gdrtcapsip") ? 1 : 2;
      const std::int64_t key = code == C("gcrtcapsip") ? F(1) : 0;
      // Four consecutive parameters take four consecutive fields under one key. For card 3 in the
      // gcrtcapsip reply, fields 2 to 5 go to 0x80118 to 0x8011b at key 3; the gdrtcapsip reply
      // starts at field 1 and uses key 0.
      for (int i = 0; i < 4; ++i) r.Store(0x80118 + static_cast<u32>(i), key, V(first + i));
      break;
    }
    case C("gdcifstatus"):
      r.Store(0x8010c, F(1) - 1, StatusLetters(T(2)));
      break;
    case C("gdcifrate"):
      r.Store(0x8010d, F(1) - 1, static_cast<float>(F(2) - 1));
      break;
    case C("gdcifchan"):
      r.Store(0x8010e, F(1) - 1, V(2));
      break;
    case C("gpciechan"):
      r.Store(0x80110, 0, V(1));
      break;
    case C("gmaster"):
    case C("smaster"):
      r.Store(0x1000088, 0, V(1));
      break;
    case C("gremote"):
      r.Store(0x1000089, 0, V(1));
      break;

    // ---- Clock, sync and interfaces ----
    case C("ggenrate"):
    case C("sgenrate"):
      // The rows hold a rate code, not the number the unit sends; RateCode converts it. The
      // gdcifrate and gaesinprate replies carry an index counted from 1 instead and are only
      // lowered by one.
      r.Store(0x80000, 0, RateCode(static_cast<std::int32_t>(F(1))));
      break;
    case C("gactrate"):
      r.Store(0x80098, 0, RateCode(static_cast<std::int32_t>(F(1))));
      break;
    case C("grateadptsrc"):
    case C("srateadptsrc"):
      r.Store(0x80028, 0, static_cast<float>(F(1) - 1));
      break;
    case C("gwclkout"):
    case C("swclkout"):
      r.Store(0x80010, 0, V(1));
      break;
    case C("gsyncprio"):
    case C("ssyncprio"):
      r.Store(0x80020, F(1) - 1, V(2));
      break;
    case C("gsyncstat"):
      r.Store(0x80090, 0, V(2));
      break;
    case C("gsyncterm"):
    case C("ssyncterm"):
      r.Store(0x80018, 0, V(1));
      break;
    case C("gmaininpstatus"):
      r.Store(0x800e0, F(1) - 1, StatusLetters(T(2)));
      break;
    case C("gmaininprate"):
      r.Store(0x800e1, F(1) - 1, RateCode(static_cast<std::int32_t>(F(2))));
      break;
    case C("gmadiinmode"):
    case C("smadiinmode"):
      r.Store(0x80060, F(1) - 1, V(2));
      break;
    case C("gcmadiinmode"):
    case C("scmadiinmode"):
      r.Store(0x80060, C2(), V(3));
      break;
    case C("gmadioutmode"):
    case C("smadioutmode"):
      r.Store(0x80068, F(1) - 1, V(2));
      r.Store(0x80040, F(1) - 1, V(4));
      // The row holds the opposite of the field: 0 is stored as 1, and a nonzero number as 0. A
      // missing field reads as 0 and is therefore stored as 1.
      r.Store(0x80038, F(1) - 1, F(3) == 0 ? 1.0f : 0.0f);
      break;
    case C("gcmadioutmode"):
    case C("scmadioutmode"):
      r.Store(0x80068, C2(), V(3));
      r.Store(0x80040, C2(), V(5));
      // The card form has one more number in front, so the inverted field is the fourth here, not
      // the third.
      r.Store(0x80038, C2(), F(4) == 0 ? 1.0f : 0.0f);
      break;
    case C("gmadidsdmode"):
    case C("smadidsdmode"):
      r.Store(0x80069, F(1) - 1, V(2));
      break;
    case C("gcmadidsdmode"):
    case C("scmadidsdmode"):
      r.Store(0x80069, C2(), V(3));
      break;
    case C("gmadiinchan"):
      r.Store(0x8006a, F(1) - 1, V(2));
      break;
    case C("gcifinchan"):
      r.Store(0x8006a, C2(), V(3));
      break;
    case C("gcmadirxsrcena"):
    case C("scmadirxsrcena"):
      r.Store(0x8006b, C2(), V(3));
      break;
    case C("gcmaditxsrcmode"):
    case C("scmaditxsrcmode"):
      r.Store(0x8006c, C2(), V(3));
      r.Store(0x8006d, C2(), static_cast<float>(F(4) - 1));
      break;
    case C("gcifstatus"):
      // Unlike C2, this key starts at 0 with card 1, socket 1, since these rows have no places for
      // the unit's own sockets.
      r.Store(0x80073, 2 * (F(1) - 1) + (F(2) - 1), StatusLetters(T(3)));
      break;
    case C("gcifrate"):
      r.Store(0x80075, 2 * (F(1) - 1) + (F(2) - 1), RateCode(static_cast<std::int32_t>(F(3))));
      break;
    case C("goptmode"):
    case C("soptmode"):
      r.Store(0x80070, F(1) - 1, V(2));
      break;
    case C("gcifmode"):
    case C("scifmode"):
      // Card 1 gets key 2, behind keys 0 and 1, which goptmode uses for numbers 1 and 2.
      r.Store(0x80070, F(1) + 1, V(2));
      break;
    case C("goptred"):
    case C("soptred"):
      r.Store(0x80071, 0, V(1));
      r.Store(0x80072, 0, V(2));
      break;
    case C("gcifred"):
    case C("scifred"):
      r.Store(0x80071, F(1), V(2));
      r.Store(0x80072, F(1), V(3));
      break;
    case C("goptinact"):
      r.Store(0x80074, F(1) - 1, V(2));
      break;
    case C("gcifinact"):
      // The same idea with two sockets per card: card 1, socket 1 gives 2 and card 2, socket 1
      // gives 4. Keys 0 and 1 are left to goptinact.
      r.Store(0x80074, 2 * F(1) + F(2) - 1, V(3));
      break;
    case C("goptfastmode"):
    case C("soptfastmode"):
      r.Store(0x80076, 0, V(1));
      break;
    case C("gphdmode"):
    case C("sphdmode"):
      r.Store(0x80078, 0, V(1));
      r.Store(0x80080, 0, V(2));
      r.Store(0x80080, 1, V(3));
      break;
    case C("gcphdmode"):
    case C("scphdmode"):
      r.Store(0x80078, F(1), V(2));
      // Each card has a pair of keys: card 1 uses 2 and 3, behind the unit's own pair 0 and 1.
      r.Store(0x80080, 2 * F(1), V(3));
      r.Store(0x80080, 2 * F(1) + 1, V(4));
      break;
    case C("gdlcifstatus"):
      r.Store(0x80081, 2 * (F(1) - 1) + (F(2) - 1), StatusLetters(T(3)));
      break;
    case C("gdlcifrate"):
      r.Store(0x80082, 2 * (F(1) - 1) + (F(2) - 1), RateCode(static_cast<std::int32_t>(F(3))));
      break;
    case C("gzellinkcon"): {
      const std::int64_t key = F(1) - 1;
      r.StoreText(0x80128, key, T(2));
      r.Store(0x80129, key, V(3));
      r.StoreText(0x8012a, key, T(4));
      r.StoreText(0x8012b, key, T(5));
      r.Store(0x8012c, key, V(6));
      r.StoreText(0x8012d, key, T(7));
      break;
    }
    case C("gaeschstat"):
    case C("saeschstat"):
      r.Store(0x80100, 0, V(1));
      break;
    case C("gaesrxsrcena"):
    case C("saesrxsrcena"):
      r.Store(0x80101, S8(), V(3));
      break;
    case C("gaesinpstatus"):
      r.Store(0x80102, S8(), StatusLetters(T(3)));
      break;
    case C("gaesinprate"):
      r.Store(0x80103, S8(), static_cast<float>(F(3) - 1));
      break;
    case C("gadatinmode"):
    case C("sadatinmode"):
      r.Store(0x80120, F(1) - 1, V(2));
      break;
    case C("gadatoutmode"):
    case C("sadatoutmode"):
      r.Store(0x80121, F(1) - 1, V(2));
      break;
    case C("gcuradatinmode"):
      r.Store(0x80122, F(1) - 1, V(2));
      break;
    case C("giflabel"):
    case C("siflabel"): {
      const std::int64_t n = F(1);
      const std::wstring& model = a.Model();
      std::int64_t key = n;
      // On a Desk unit each number is lowered by one. On first and second generation models only 1
      // and 2 are, giving 0 and 1; their numbers 3 to 8 take the next branch and become 19 to 24,
      // as on other models. What neither branch covers keeps its number as the key.
      if (a.Family() == tUnitFamily::Desk || ((n == 1 || n == 2) && IsFirstGenOrSecondGen(model)))
        key = n - 1;
      else if (n >= 3 && n <= 8)
        key = n + 16;
      r.StoreText(kMainIfLabel, key, T(2));
      break;
    }
    case C("gsdiiflabel"):
    case C("ssdiiflabel"):
      r.StoreText(kMainIfLabel, 2 * F(1) + F(2) + 55, T(3));
      break;
    case C("gciflabel"):
    case C("sciflabel"):
      // Four labels per card: card 1, label 1 gives 25, the first key after the 19 to 24 that
      // giflabel can reach.
      r.StoreText(kMainIfLabel, 4 * F(1) + F(2) + 20, T(3));
      break;
    case C("gdlciflabel"):
    case C("sdlciflabel"):
      r.StoreText(kMainIfLabel, 2 * F(1) + F(2) - 1, T(3));
      break;
    case C("gsinefreq"):
    case C("ssinefreq"):
      r.Store(0x80130, 0, V(1));
      break;
    case C("gsinelev"):
    case C("ssinelev"):
      r.Store(0x80131, 0, X(1));
      break;
    case C("gpsustatus"):
      r.Store(0x800e8, F(1) - 1, V(2));
      break;
    case C("gfanstatus"):
      r.Store(0x800f0, F(1) - 1, V(2));
      break;

    // ---- Analog, digital and SDI boards ----
    case C("gadbrdtype"):
      r.Store(0x10070, F(1) - 1, V(2));
      break;
    case C("gadinpmode"):
    case C("sadinpmode"):
      r.Store(0x10008, S8(), V(3));
      break;
    case C("gadmiclevel"):
    case C("sadmiclevel"):
      // The row counts the other way round from the line: a level of -10 is stored as 13. The
      // sadmiclevel reply passes through the same formula, so both forms agree.
      r.Store(0x10010, S8(), 3.0f - X(3));
      break;
    case C("gadlinelevel"):
    case C("sadlinelevel"):
      r.Store(0x10048, S8(), X(3));
      break;
    case C("gadinstlevel"):
    case C("sadinstlevel"):
      r.Store(0x10011, S8(), 3.0f - X(3));
      break;
    case C("gadmute"):
    case C("sadmute"):
      r.Store(0x10038, S8(), V(3));
      break;
    case C("gadphanpow"):
    case C("sadphanpow"):
      r.Store(0x10020, S8(), V(3));
      break;
    case C("gadphase"):
    case C("sadphase"):
      r.Store(0x10028, S8(), V(3));
      break;
    case C("gadsigdet"):
      r.Store(0x10050, S8(), V(3));
      break;
    case C("gadovldet"):
      r.Store(0x10058, S8(), V(3));
      break;
    case C("gadgrp"):
    case C("sadgrp"):
      r.Store(0x10078, S8(), V(3));
      break;
    case C("gltadinpmode"):
    case C("sltadinpmode"):
      // This reply counts the mode one lower than gadinpmode, which fills the same parameter
      // unchanged: 0 on the line is stored as 1.
      r.Store(0x10008, F(1) - 1, static_cast<float>(F(2) + 1));
      break;
    case C("gltadmiclevel"):
    case C("sltadmiclevel"):
      r.Store(0x10010, F(1) - 1, 3.0f - X(2));
      break;
    case C("gltadinstlevel"):
    case C("sltadinstlevel"):
      // The offset here is -3, not the +3 of the board replies for the same parameter: a level of
      // -10 is stored as 7.
      r.Store(0x10011, F(1) - 1, -3.0f - X(2));
      break;
    case C("gltadlinelevel"):
    case C("sltadlinelevel"):
      r.Store(0x10048, F(1) - 1, X(2));
      break;
    case C("gltadmute"):
    case C("sltadmute"):
      r.Store(0x10038, F(1) - 1, V(2));
      break;
    case C("gltadphanpow"):
    case C("sltadphanpow"):
      r.Store(0x10020, F(1) - 1, V(2));
      break;
    case C("gltadphase"):
    case C("sltadphase"):
      r.Store(0x10028, F(1) - 1, V(2));
      break;
    case C("gltmiclink"):
    case C("sltmiclink"):
      r.Store(0x10009, 0, V(1));
      break;
    case C("gdaoutlevel"):
    case C("sdaoutlevel"):
      r.Store(0x20008, S8(), X(3));
      break;
    case C("gdamute"):
    case C("sdamute"):
      r.Store(0x20010, S8(), V(3));
      break;
    case C("gdasigdet"):
      r.Store(0x20020, S8(), V(3));
      break;
    case C("gdaovldet"):
      r.Store(0x20028, S8(), V(3));
      break;
    case C("gdacardet"):
      r.Store(0x20030, S8(), V(3));
      break;
    case C("gdadsdfilter"):
    case C("sdadsdfilter"):
      r.Store(0x20018, F(1) - 1, V(2));
      break;
    case C("gchpdaoutlevel"):
    case C("schpdaoutlevel"):
    case C("gchpdamute"):
    case C("schpdamute"):
    case C("gchpdafilt"):
    case C("schpdafilt"): {
      // The channel counts from the board's fifth output on an analog base board.
      u32 typeRow = 0;
      // Finds the type text that OnHardwareConfig stored for this board: a first field of 1 leads
      // to key 7, the key of the hardware reply numbered 9.
      const std::int64_t typeKey = F(1) + 6;
      // The range is checked before the cast to u32, since a wrapped key could find another
      // board's type.
      if (typeKey < 0 || typeKey > 0xFFFFFFFFll ||
          a.FindParam(kType, static_cast<u32>(typeKey), &typeRow) != KV_OK)
        break;
      const std::wstring* type = a.StoredText(typeRow);
      // Without a full part number it is unknown whether the key must be shifted, so nothing is
      // stored; a guess could overwrite another output's row.
      if (!type || type->size() < kPartNumberLength) break;
      std::int64_t key = S8();
      // On an analog base board, board 1, channel 1 moves from key 0 to key 4. The answer comes
      // from the model configuration; the one in VarroModelStub.cpp returns false, and the key
      // then stays S8().
      if (a.IsAnalogBaseBoard(std::wstring_view(*type).substr(0, kPartNumberLength))) key += 4;
      if (code == C("gchpdaoutlevel") || code == C("schpdaoutlevel"))
        r.Store(0x20008, key, X(3));
      else if (code == C("gchpdamute") || code == C("schpdamute"))
        r.Store(0x20010, key, V(3));
      else
        r.Store(0x20012, key, V(3));
      break;
    }
    case C("gltdaoutlevel"):
    case C("sltdaoutlevel"):
      r.Store(0x20008, F(1), X(2));
      break;
    case C("gltdamute"):
    case C("sltdamute"):
      r.Store(0x20010, F(1), V(2));
      break;
    case C("gltdacardet"):
      r.Store(0x20030, F(1) - 1, V(2));
      break;
    case C("gltdagain"):
    case C("sltdagain"):
      r.Store(0x20009, 0, V(1));
      break;
    case C("gmondaoutlevel"):
    case C("smondaoutlevel"):
      r.Store(0x20008, 0, X(1));
      break;
    case C("gmondamute"):
    case C("smondamute"):
      r.Store(0x20010, 0, V(1));
      break;
    case C("ghpdaoutlevel"):
    case C("shpdaoutlevel"):
      // These outputs start at key 17, for number 1.
      r.Store(0x20008, F(1) + 16, X(2));
      break;
    case C("ghpdamute"):
    case C("shpdamute"):
      r.Store(0x20010, F(1) + 16, V(2));
      break;
    case C("ghpdafilt"):
    case C("shpdafilt"):
      r.Store(0x20012, F(1) + 16, V(2));
      break;
    case C("gembena"):
    case C("sembena"):
      r.Store(0x30000, 2 * (F(1) - 1) + (F(2) - 1), V(3));
      break;
    case C("gtxsrcrate"):
    case C("stxsrcrate"):
      r.Store(0x30008, 2 * (F(1) - 1) + (F(2) - 1), V(3));
      break;
    case C("gembmode"):
    case C("sembmode"):
    case C("grxsrcena"):
    case C("srxsrcena"):
    case C("gsdirxaudrate"): {
      // Three groups of commands share one key layout and differ only in the parameter they fill,
      // so the id is chosen first.
      const u32 id = code == C("gembmode") || code == C("sembmode")     ? 0x30010
                     : code == C("grxsrcena") || code == C("srxsrcena") ? 0x30018
                                                                        : 0x30039;
      // Eight keys per board, four per input: board 2, input 1, group 3 gives 8 + 0 + 2 = 10.
      r.Store(id, 8 * (F(1) - 1) + 4 * (F(2) - 1) + (F(3) - 1), V(4));
      break;
    }
    case C("gsdirxstat"): {
      const std::int64_t key = 2 * (F(1) - 1) + (F(2) - 1);
      r.Store(0x30020, key, V(3));
      r.Store(0x30028, key, V(4));
      r.Store(0x30030, key, V(5));
      break;
    }
    case C("gsdirxaudstat"): {
      // One line covers a group of four channels, so the group number steps by 4: 1, 2, 3 in the
      // first three fields gives 0 + 16 + 8 = 24, and the line fills keys 24 to 27.
      const std::int64_t key = 32 * (F(1) - 1) + 16 * (F(2) - 1) + 4 * (F(3) - 1);
      // If the fourth field is 0, the four rows are set to 0 whatever the later fields say, so no
      // old channel state stays behind.
      for (int i = 0; i < 4; ++i) r.Store(0x30038, key + i, F(4) != 0 ? V(5 + i) : 0.0f);
      break;
    }

    // ---- Routing, DSP, presets and front panel ----
    case C("gcross"):
    case C("scross"):
      r.Store(0x180010, F(1) - 1, V(2));
      break;
    case C("glabel"):
    case C("slabel"):
      // The first field picks one of two label parameters. A number other than 0 and 1 belongs to
      // neither, and the line is ignored.
      if (F(1) == 0 || F(1) == 1) r.StoreText(F(1) == 0 ? 0x180028 : 0x180030, F(2) - 1, T(3));
      break;
    case C("ggain"):
    case C("sgain"):
      // The unit reports each gain line it takes to every host, its writer too. While a newer
      // setting of the channel waits for the gain timer, such a report is of an earlier line: the
      // channel keeps the newer setting, which the timer sends as the host holds it then.
      if ((F(1) == 0 || F(1) == 1) && !GainQueued(F(1) == 1, static_cast<u32>(F(2)))) {
        const u32 base = F(1) == 0 ? 0x190000 : 0x190018;
        r.Store(base, F(2) - 1, X(3));
        // Fields and parameters cross over: the fifth field goes to base + 0x8 and the fourth to
        // base + 0x10. The sum replies below cross their last two fields in the same way.
        r.Store(base + 0x8, F(2) - 1, V(5));
        r.Store(base + 0x10, F(2) - 1, V(4));
      }
      break;
    case C("gsumcross"):
    case C("ssumcross"): {
      const std::int64_t key = F(1) - 1;
      r.Store(0x190030, key, V(2));
      r.Store(0x190038, key, V(3));
      r.Store(0x190040, key, X(4));
      r.Store(0x190048, key, V(6));
      r.Store(0x190050, key, V(5));
      break;
    }
    case C("gccross"):
    case C("sccross"):
      // Each card has a block of 2048 keys: card 2, output 5 gives 2048 + 4 = 2052.
      r.Store(0x190058, 2048 * (F(1) - 1) + (F(2) - 1), V(3));
      break;
    case C("gcbiquad"):
      r.StoreText(0x190089, 1024 * (F(1) - 1) + (F(2) - 1), T(4));
      break;
    case C("gbiquad"):
      // The unit-wide filters start at 8192, which is 8 * 1024, behind the blocks of cards 1 to 8
      // in gcbiquad; both replies share one parameter.
      r.StoreText(0x190089, 8192 + (F(1) - 1), T(3));
      break;
    case C("gcsumcross"):
    case C("scsumcross"): {
      const std::int64_t key = 256 * (F(1) - 1) + (F(2) - 1);
      r.Store(0x190090, key, V(3));
      r.Store(0x190098, key, V(4));
      r.Store(0x1900a0, key, X(5));
      r.Store(0x1900a8, key, V(7));
      r.Store(0x1900b0, key, V(6));
      break;
    }
    case C("gcdelay"):
    case C("scdelay"):
      r.Store(0x19008a, 128 * (F(1) - 1) + (F(2) - 1), V(3) / 1000.0f);
      break;
    case C("gdelay"):
    case C("sdelay"):
      // Key 1024 is 8 * 128, the first key behind the delay blocks of cards 1 to 8. A delay of
      // 1500 on the line is stored as 1.5.
      r.Store(0x19008a, 1024 + (F(1) - 1), V(2) / 1000.0f);
      break;
    case C("grtpreena"):
    case C("srtpreena"):
      r.Store(0x210000, F(1) - 1, V(2));
      break;
    case C("grtpresort"):
    case C("srtpresort"):
      r.Store(0x210001, F(1) - 1, V(2));
      break;
    case C("grtpreactin"):
    case C("srtpreactin"):
      r.Store(0x210028, F(1) - 1, V(2));
      break;
    case C("grtpreactinst"):
      r.Store(0x210058, F(1) - 1, V(2));
      break;
    case C("grtprename"):
    case C("srtprename"):
      r.StoreText(0x210008, F(1) - 1, T(2));
      break;
    case C("grtpreoutch"):
    case C("srtpreoutch"):
      r.Store(0x210010, 256 * (F(1) - 1) + (F(2) - 1), V(3));
      break;
    case C("grtpreinch"):
    case C("srtpreinch"):
      // Each preset has 1024 keys, split into four blocks of 256: 2, 3, 4 in the first three
      // fields gives 1024 + 512 + 3 = 1539.
      r.Store(0x210020, 1024 * (F(1) - 1) + 256 * (F(2) - 1) + (F(3) - 1), V(4));
      break;
    case C("grtpreinname"):
    case C("srtpreinname"):
      r.StoreText(0x210018, 4 * (F(1) - 1) + (F(2) - 1), T(3));
      break;
    case C("grtpretrgprio"):
    case C("srtpretrgprio"):
      r.Store(0x210030, 4 * (F(1) - 1) + (F(2) - 1), V(3));
      break;
    case C("grtprintrg"):
    case C("srtprintrg"): {
      // Sixteen keys per preset in groups of four: 2, 1, 3 gives 16 + 0 + 2 = 18. The grtprintrgst
      // reply and its list form use the same formula, so the state row has the same key as its
      // trigger.
      const std::int64_t key = 16 * (F(1) - 1) + 4 * (F(2) - 1) + (F(3) - 1);
      r.Store(0x210038, key, static_cast<float>(F(4) - 1));
      r.Store(0x210040, key, V(5));
      r.Store(0x210048, key, V(6));
      break;
    }
    case C("grtprintrgst"):
      r.Store(0x210050, 16 * (F(1) - 1) + 4 * (F(2) - 1) + (F(3) - 1), V(4));
      break;
    case C("gkeymode"):
    case C("skeymode"):
      r.Store(0x200000, F(1) - 1, static_cast<float>(F(2) - 1));
      r.Store(0x200008, F(1) - 1, V(3));
      break;
    case C("gkeystate"):
    case C("skeystate"):
      r.Store(0x200010, F(1) - 1, V(2));
      break;
    case C("gledstate"):
    case C("sledstate"):
      r.Store(0x200018, F(1) - 1, V(2));
      break;
    case C("gringledstate"):
    case C("sringledstate"):
      r.Store(0x200020, F(1) - 1, V(2));
      break;
    case C("gledint"):
    case C("sledint"):
      r.Store(0x200019, 0, static_cast<float>(F(1) - 1));
      break;
    case C("gledcol"):
    case C("sledcol"):
      r.Store(0x20001a, F(1) - 1, Colour(F(2), F(3), F(4)));
      break;
    case C("gswledcol"):
    case C("sswledcol"):
      r.Store(0x20001b, F(1) - 1, Colour(F(2), F(3), F(4)));
      break;
    case C("grotcount"):
      r.Store(0x200028, 0, V(1));
      break;
    case C("gfpppmch"):
    case C("sfpppmch"):
      // One row holds both kinds of channel, kept apart by an offset of 2048: channel 5 is stored
      // as 5 if the second field is 0 and as 2053 otherwise.
      r.Store(0x200030, F(1) - 1, F(2) != 0 ? static_cast<float>(F(3) + 2048) : V(3));
      break;

    // ---- List replies: the values come from the codec's list buffers ----
    case C("lcross"):
    case C("lccross"): {
      const bool card = code == C("lccross");
      SListCopy<std::int32_t, kRoutingCapacity> l;
      l.count = static_cast<int>(F(card ? 3 : 2));
      // A count below 1 or a failed copy stores nothing, so the rows keep their old values. The
      // other list cases below do the same.
      if (l.count < 1 || !GetRoutingValues(a.Codec(), l.count, l.values)) break;
      // The same keys as the single replies gcross and gccross, counted on from the first output
      // of the line.
      const std::int64_t first = card ? 2048 * (F(1) - 1) + (F(2) - 1) : F(1) - 1;
      for (int i = 0; i < l.count; ++i)
        r.Store(card ? 0x190058 : 0x180010, first + i, static_cast<float>(l.values[i]));
      break;
    }
    case C("llabel"): {
      if (F(1) != 0 && F(1) != 1) break;
      SListCopy<SListLabel, kLabelTextCapacity> l;
      l.count = static_cast<int>(F(3));
      if (l.count < 1 || !GetLabelTexts(a.Codec(), l.count, l.values)) break;
      for (int i = 0; i < l.count; ++i)
        r.StoreText(F(1) == 0 ? 0x180028 : 0x180030, F(2) - 1 + i, l.values[i].text);
      break;
    }
    case C("lcdelay"):
    case C("ldelay"): {
      // Delays come in microseconds like the single replies; the rows hold milliseconds.
      const bool card = code == C("lcdelay");
      SListCopy<std::int32_t, kDelayCapacity> l;
      l.count = static_cast<int>(F(card ? 3 : 2));
      if (l.count < 1 || !GetDelayValues(a.Codec(), l.count, l.values)) break;
      // Matches the single delay replies: card blocks of 128 keys, with the unit's own delays from
      // 1024.
      const std::int64_t first = card ? 128 * (F(1) - 1) + (F(2) - 1) : 1024 + (F(1) - 1);
      for (int i = 0; i < l.count; ++i)
        r.Store(0x19008a, first + i, static_cast<float>(l.values[i]) / 1000.0f);
      break;
    }
    case C("lrtpreena"):
      StorePresetValues(r, a, 0x210000, F(1) - 1, F(2));
      break;
    case C("lrtpresort"):
      StorePresetValues(r, a, 0x210001, F(1) - 1, F(2));
      break;
    case C("lrtpreactin"):
      StorePresetValues(r, a, 0x210028, F(1) - 1, F(2));
      break;
    case C("lrtpreactinst"):
      StorePresetValues(r, a, 0x210058, F(1) - 1, F(2));
      break;
    case C("lrtpreoutch"):
      // The count stands right after the last index, so its place moves with the number of
      // indexes: field 3 here, field 4 for lrtpreinch and lrtprintrgst.
      StorePresetValues(r, a, 0x210010, 256 * (F(1) - 1) + (F(2) - 1), F(3));
      break;
    case C("lrtpreinch"):
      StorePresetValues(r, a, 0x210020, 1024 * (F(1) - 1) + 256 * (F(2) - 1) + (F(3) - 1), F(4));
      break;
    case C("lrtpretrgprio"):
      StorePresetValues(r, a, 0x210030, 4 * (F(1) - 1) + (F(2) - 1), F(3));
      break;
    case C("lrtprintrgst"):
      StorePresetValues(r, a, 0x210050, 16 * (F(1) - 1) + 4 * (F(2) - 1) + (F(3) - 1), F(4));
      break;
    case C("lrtprename"):
    case C("lrtpreinname"): {
      const bool byInput = code == C("lrtpreinname");
      SListCopy<SListPresetText, kPresetTextCapacity> l;
      l.count = static_cast<int>(F(byInput ? 3 : 2));
      if (l.count < 1 || !GetPresetTexts(a.Codec(), l.count, l.values)) break;
      for (int i = 0; i < l.count; ++i) {
        const SListPresetText& e = l.values[i];
        // An entry of the input form carries its own preset and input, so its key does not depend
        // on its place in the list: preset 2, input 3 gives 4 + 2 = 6. Preset names are counted on
        // from the first field instead.
        if (byInput)
          r.StoreText(0x210018, 4 * (static_cast<std::int64_t>(e.preset) - 1) + (e.input - 1), e.text);
        else
          r.StoreText(0x210008, F(1) - 1 + i, e.text);
      }
      break;
    }

    default:
      // "error", the commands whose replies change nothing, and the error record.
      break;
  }
}
