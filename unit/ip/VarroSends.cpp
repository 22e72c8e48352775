// Reads and writes of parameter rows of a network unit: one command per row, or one list command
// for a run of rows. Every command here has its mirror in the reply dispatcher, which stores the
// unit's answer into the same rows with the same key arithmetic.

#include "CardKinds.h"
#include "VarroAdapt.h"
#include "VarroReq.h"
#include "shared/UnitTables.h"
#include "shared/UnpackColour.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr u32 kTypeRow = 0x1000058;
// Board positions of the Type rows: the first slot board is at key 7.
constexpr u32 kFirstSlotTypeKey = 7;

// The arguments of one line, held in place: a write allocates nothing to build its line, and only
// the arguments given are constructed. More arguments than a command has fields are dropped (the
// line is then refused as malformed, before any of them is read).
class Args {
 public:
  Args() = default;
  // Goes through Push, so a list longer than kMaxFields is counted in full while only the first
  // kMaxFields arguments are constructed.
  Args(std::initializer_list<SLineArg> args) {
    for (const SLineArg& a : args) Push(a);
  }
  // Builds copies of the held arguments only, then takes over the other count. Without that last
  // step a list that was too long would look like one that just fits, and its line would no longer
  // be refused.
  Args(const Args& other) {
    for (std::size_t i = 0; i < other.Held(); ++i) Push(other.data()[i]);
    m_count = other.m_count;
  }
  // Assignment would have to destroy the arguments already held before building new ones. No rule
  // needs it, so only copy construction is offered.
  Args& operator=(const Args&) = delete;
  ~Args() {
    // Runs over Held() and not m_count, because slots past kMaxFields were never constructed.
    for (std::size_t i = 0; i < Held(); ++i) Slot(i)->~SLineArg();
  }
  void Push(const SLineArg& a) {
    // The count rises even when the argument is dropped. That surplus is what later tells the line
    // builder that there were too many.
    if (m_count < kMaxFields) new (Slot(m_count)) SLineArg(a);
    ++m_count;
  }
  // The arguments are created by placement new inside a byte array, so the pointer has to pass
  // through std::launder before it may be used to reach them.
  const SLineArg* data() const { return std::launder(reinterpret_cast<const SLineArg*>(m_storage)); }
  std::size_t size() const { return m_count; }

 private:
  std::size_t Held() const { return std::min<std::size_t>(m_count, kMaxFields); }
  SLineArg* Slot(std::size_t i) { return reinterpret_cast<SLineArg*>(m_storage + i * sizeof(SLineArg)); }

  // Left uninitialised on purpose of the design above: only the first Held() slots contain live
  // objects, and nothing may read the others.
  alignas(SLineArg) unsigned char m_storage[kMaxFields * sizeof(SLineArg)];
  std::size_t m_count = 0;
};

// The left side is taken by value and extended, so keys come first on the line and values after
// them. The bound of kMaxFields keeps the loop from reading arguments that b counted but did not
// store.
Args operator+(Args a, const Args& b) {
  for (std::size_t i = 0; i < std::min<std::size_t>(b.size(), kMaxFields); ++i) a.Push(b.data()[i]);
  return a;
}

std::int32_t I(u32 v) {
  return static_cast<std::int32_t>(v);
}

// One send of one row: the row's address and value, the unit's family, and the way its command
// goes out (a write as a notification, a read as a request).
class CRowSend {
 public:
  // Members are initialised in the order of their declaration, not of this list. iv is computed
  // from v and dsp from selva, so those declarations must keep their order. The row must be inside
  // the table, which SendParam checks first.
  CRowSend(CVarroAdapt& a, bool write, u32 row)
      : m_a(a),
        m_write(write),
        m_row(row),
        id(a.RowParamId(row)),
        k(a.RowKey(row)),
        v(a.StoredValue(row)),
        iv(TruncToInt(v)),
        selva(a.Family() == tUnitFamily::Desk),
        dsp(selva || a.Family() == tUnitFamily::SecondGen),
        compact(IsCompactConverter(a.Model())) {}

  // Key forms, 1-based.
  Args K() const { return {I(k + 1)}; }
  // Eight channels per block, both numbers counted from 1: key 19 becomes block 3, channel 4.
  Args S8() const { return {I(k / 8 + 1), I(k % 8 + 1)}; }
  // Two entries per block: key 5 becomes block 3, entry 2.
  Args S2() const { return {I(k / 2 + 1), I(k % 2 + 1)}; }
  // For card keys, which start at 3 after the unit's own three: key 3 gives {1, 1}, key 4 gives
  // {1, 2}, key 5 gives {2, 1}. The key must be at least 3, since k - 3 is unsigned and would wrap
  // below that.
  Args C2() const { return {I((k - 3) / 2 + 1), (k & 1) ? 1 : 2}; }
  // Splits a key into block, half and position: key 14 is 8 + 4 + 2 and gives {2, 2, 3}.
  Args S8b() const { return {I(k / 8 + 1), (k & 4) ? 2 : 1, I((k & 3) + 1)}; }

  // The read request of `get` with `keys`, or the write `set` with `keys` and then `values`.
  void ReadWrite(u16 get, const Args& keys, u16 set, const Args& values) {
    // Values are always built by the caller, also for a read, but only a write puts them on the
    // line. A rule may therefore pass zeros as values when it reads.
    if (m_write)
      Send(set, keys + values);
    else
      Send(get, keys);
  }
  // A row the unit only reports: a write sends the read request too, as a notification.
  void ReadOnly(u16 get, const Args& keys) { Send(get, keys); }
  // The two halves of a rule whose read and write differ in more than their values.
  void Read(u16 get, const Args& keys) {
    // Does nothing on a write, as WriteOnly does nothing on a read, so a rule can call both in a
    // row without testing the direction itself.
    if (!m_write) Send(get, keys);
  }
  void WriteOnly(u16 set, const Args& args) {
    if (m_write) Send(set, args);
  }
  bool Write() const { return m_write; }

  // The stored value of another row; false when the unit model has no such row.
  bool Value(u32 paramId, u32 key, float* value) const {
    // When the row is missing, the target keeps its earlier content. Write rules must therefore
    // test the result and leave before they build a line from it.
    u32 row = 0;
    if (m_a.FindParam(paramId, key, &row) != KV_OK) return false;
    *value = m_a.StoredValue(row);
    return true;
  }
  bool IntValue(u32 paramId, u32 key, std::int32_t* value) const {
    float f = 0.0f;
    if (!Value(paramId, key, &f)) return false;
    *value = TruncToInt(f);
    return true;
  }
  // The stored text of a string row, narrowed for the line to at most n characters (cut again to
  // what the command's field holds).
  SLineArg Text(u32 row, std::size_t n) const {
    // A row without a stored text is sent as an empty field, so the line keeps its number of
    // arguments.
    const std::wstring* t = m_a.StoredText(row);
    return SLineArg::Cut(t ? CopyNarrow(*t, n) : std::string());
  }
  SLineArg OwnText(std::size_t n) const { return Text(m_row, n); }
  // The board kind in the slot that holds output key k (by the part number of its Type text).
  tCardKind SlotBoard() const {
    // Outputs come eight to a slot and the Type rows of the slots start at key 7: output key 17
    // looks up Type key 9. Without such a row the answer is CardNone, which leads to the plain
    // output commands.
    u32 row = 0;
    if (m_a.FindParam(kTypeRow, k / 8 + kFirstSlotTypeKey, &row) != KV_OK) return tCardKind::CardNone;
    return CardKindOfTypeText(m_a.StoredText(row));
  }

  CVarroAdapt& m_a;
  bool m_write;
  u32 m_row;
  const u32 id;
  const u32 k;
  const float v;
  const std::int32_t iv;
  const bool selva;
  const bool dsp;
  const bool compact;
  // Set by SendParam after construction; while it is null, Send drops each line silently.
  CVarroReq* engine = nullptr;

 private:
  void Send(u16 code, const Args& args) {
    // The write flag doubles as the notify flag. The result of SendLine is not passed on, so a
    // true from SendParam says that a rule exists, not that a line went out.
    if (engine) engine->SendLine(m_write, code, args.data(), args.size());
  }
};

// consteval forces the name lookup to happen while compiling, so the rules below carry plain
// numbers and do no text search at run time.
consteval u16 C(std::string_view name) {
  return CommandCode(name);
}

// The output-level and mute pairs of a slot board: the headphone pair on the base boards that
// carry headphone outputs (channels 5..8 of an analogue base board are its headphone channels).
void SendDaPair(CRowSend& s, u16 get, u16 set, u16 hpGet, u16 hpSet, const Args& value) {
  // Output key 13 is slot 2, c = 5. On an analogue base board that becomes headphone channel 2
  // with the headphone commands; on an AES headphone board the commands change too but the channel
  // stays 6; on other boards it is plain channel 6.
  std::int32_t c = static_cast<std::int32_t>(s.k % 8);
  const tCardKind board = s.SlotBoard();
  if (board == tCardKind::AnalogBaseBoard && c >= 4) {
    c -= 4;
    get = hpGet;
    set = hpSet;
  } else if (board == tCardKind::AesHpBaseBoard) {
    get = hpGet;
    set = hpSet;
  }
  s.ReadWrite(get, {I(s.k / 8 + 1), c + 1}, set, value);
}

// The Selva's outputs: monitor (key 0), line outputs 1..16, headphones 17 and 18.
void SendSelvaDa(CRowSend& s, u16 monGet, u16 monSet, u16 ltGet, u16 ltSet, u16 hpGet, u16 hpSet,
                 const Args& value) {
  // The monitor takes key 0, so the other keys already count from 1 and need no + 1: key 16 is
  // line output 16, key 17 headphone 1, key 18 headphone 2. Keys above 18 send nothing.
  if (s.k == 0)
    s.ReadWrite(monGet, {}, monSet, value);
  else if (s.k <= 16)
    s.ReadWrite(ltGet, {I(s.k)}, ltSet, value);
  else if (s.k <= 18)
    s.ReadWrite(hpGet, {I(s.k - 16)}, hpSet, value);
}

// Interface labels of the main unit, its DigiLink, option-card and SDI interfaces.
void SendMainIfLabel(CRowSend& s) {
  const u32 k = s.k;
  const SLineArg text = s.OwnText(16);
  if (s.selva) {
    s.ReadWrite(C("giflabel"), s.K(), C("siflabel"), {text});
    return;
  }
  // The first matching range wins, and a key outside all of them sends nothing. Keys 0 and 1 of a
  // compact converter are such a case, because no later range starts below 2.
  if ((k <= 1 && !s.compact) || (k >= 19 && k <= 24)) {
    // Two separate key ranges share one numbering: keys 0 and 1 become 1 and 2, keys 19 to 24
    // continue with 3 to 8.
    const std::int32_t n = k <= 1 ? I(k + 1) : I(k - 16);
    s.ReadWrite(C("giflabel"), {n}, C("siflabel"), {text});
  } else if (k >= 2 && k <= 18) {
    // Two labels per card, with the range starting on an even key: key 2 gives {1, 1}, key 3 gives
    // {1, 2}, key 4 gives {2, 1}.
    s.ReadWrite(C("gdlciflabel"), {I(((k - 2) >> 1) + 1), I((k & 1) + 1)}, C("sdlciflabel"), {text});
  } else if (k >= 25 && k <= 57) {
    // Four labels per card from key 25. Since 25 - 1 is a multiple of 4, k - 1 yields the
    // position: key 25 gives {1, 1}, key 28 gives {1, 4}, key 29 gives {2, 1}.
    s.ReadWrite(C("gciflabel"), {I(((k - 25) >> 2) + 1), I(((k - 1) & 3) + 1)}, C("sciflabel"), {text});
  } else if (k >= 58 && k <= 74) {
    s.ReadWrite(C("gsdiiflabel"), {I(((k - 58) >> 1) + 1), I((k & 1) + 1)}, C("ssdiiflabel"), {text});
  }
}

// The Dante performance pair (latency and frames per packet), written together.
void SendDantePerformance(CRowSend& s) {
  const u32 k = s.k;
  const bool latency = s.id == 0x800d3;
  // Reading asks only for the half that the row's id names, while a write always sends both
  // halves. Key 0 stands for the unit itself, with one command for units with a DSP and another
  // that names "localhost"; other keys are card numbers as they stand.
  if (!s.Write()) {
    if (k != 0)
      s.Read(latency ? C("gclatencyip") : C("gcframeip"), {I(k)});
    else if (s.dsp)
      s.Read(latency ? C("gdlatencyip") : C("gdframeip"), {});
    else
      s.Read(latency ? C("glatencyip") : C("gframeip"), {"localhost"});
    return;
  }
  // The lines carry the latency first, then the frames per packet (the record's fields 3 and 2).
  std::int32_t l = 0, f = 0;
  // If either row is missing nothing is sent, because the line has no way to leave one of the two
  // values out.
  if (!s.IntValue(0x800d3, k, &l) || !s.IntValue(0x800d4, k, &f)) return;
  if (k != 0)
    s.WriteOnly(C("scperformip"), {I(k), l, f});
  else if (s.dsp)
    s.WriteOnly(C("sdperformip"), {l, f});
  else
    s.WriteOnly(C("sperformip"), {"localhost", l, f});
}

// Rows whose rule needs the values of other rows at the same key.
bool SendCombined(CRowSend& s) {
  // One command sets several rows together, so a write of one row collects the stored values of
  // its neighbours and repeats them. True is also returned when a needed row is missing: the id is
  // known, and SendSingle need not look at it.
  const u32 k = s.k;
  switch (s.id) {
    case 0x80038:  // MADI Frame Rate, Frame Usage, Channel Status
    case 0x80040:
    case 0x80068: {
      // Keys 0 to 2 are the unit's own ports and the rest belong to cards. The test also guards
      // C2, which must not see a key below 3.
      const bool own = k <= 2;
      const Args keys = own ? s.K() : s.C2();
      if (!s.Write()) {
        s.Read(own ? C("gmadioutmode") : C("gcmadioutmode"), keys);
        return true;
      }
      std::int32_t rate = 0, usage = 0, status = 0;
      if (!s.IntValue(0x80038, k, &rate) || !s.IntValue(0x80040, k, &usage) ||
          !s.IntValue(0x80068, k, &status))
        return true;
      // The order on the line differs from the order of the rows, and the rate is inverted: a
      // stored 0 is sent as 1, any other value as 0.
      s.WriteOnly(own ? C("smadioutmode") : C("scmadioutmode"),
                  keys + Args{status, rate == 0 ? 1 : 0, usage});
      return true;
    }
    case 0x8006c:  // MADI tx src, MADI tx src rate
    case 0x8006d: {
      // These rows have a command for cards only. The smaller keys count as handled although
      // nothing is sent.
      if (k <= 2) return true;
      std::int32_t mode = 0, rate = 0;
      // The other rows are looked up only for a write. On a read both variables stay 0, which does
      // no harm because ReadWrite then leaves the values out.
      if (s.Write() && (!s.IntValue(0x8006c, k, &mode) || !s.IntValue(0x8006d, k, &rate))) return true;
      s.ReadWrite(C("gcmaditxsrcmode"), s.C2(), C("scmaditxsrcmode"), {mode, rate + 1});
      return true;
    }
    case 0x80071:  // Redundancy, Redundancy Mode
    case 0x80072: {
      std::int32_t on = 0, mode = 0;
      if (s.Write() && (!s.IntValue(0x80071, k, &on) || !s.IntValue(0x80072, k, &mode))) return true;
      // Key 0 has a command of its own without a number; other keys are used as the number
      // directly, so key 3 asks for 3, not 4.
      if (k != 0)
        s.ReadWrite(C("gcifred"), {I(k)}, C("scifred"), {on, mode});
      else
        s.ReadWrite(C("goptred"), {}, C("soptred"), {on, mode});
      return true;
    }
    case 0x80078:  // DigiLink Mode, PHD Emulation Mode (two per interface)
    case 0x80080: {
      // Both ids lead to the same interface number: 0x80080 with key 5 gives i = 2, and a write
      // then takes its two values from keys 4 and 5. Writing either half therefore always sends
      // the pair.
      const u32 i = s.id == 0x80078 ? k : k / 2;
      std::int32_t m = 0, p1 = 0, p2 = 0;
      if (s.Write() && (!s.IntValue(0x80078, i, &m) || !s.IntValue(0x80080, 2 * i, &p1) ||
                        !s.IntValue(0x80080, 2 * i + 1, &p2)))
        return true;
      if (i != 0)
        s.ReadWrite(C("gcphdmode"), {I(i)}, C("scphdmode"), {m, p1, p2});
      else
        s.ReadWrite(C("gphdmode"), {}, C("sphdmode"), {m, p1, p2});
      return true;
    }
    case 0x800d3:
    case 0x800d4:
      SendDantePerformance(s);
      return true;
    case 0x190030:  // Sum input, output, gain, mute, phase
    case 0x190038:
    case 0x190040:
    case 0x190048:
    case 0x190050: {
      float in = 0, out = 0, gain = 0, mute = 0, phase = 0;
      if (s.Write() &&
          (!s.Value(0x190030, k, &in) || !s.Value(0x190038, k, &out) || !s.Value(0x190040, k, &gain) ||
           !s.Value(0x190048, k, &mute) || !s.Value(0x190050, k, &phase)))
        return true;
      // Phase goes before mute on the line, although the mute row has the lower id. Swapping the
      // two would still build a valid line, but with exchanged settings.
      s.ReadWrite(C("gsumcross"), s.K(), C("ssumcross"),
                  {TruncToInt(in), TruncToInt(out), ToFixedPoint(gain), TruncToInt(phase), TruncToInt(mute)});
      return true;
    }
    case 0x190090:  // Eq Sum inp, out, gain, mute, phase
    case 0x190098:
    case 0x1900a0:
    case 0x1900a8:
    case 0x1900b0: {
      float in = 0, out = 0, gain = 0, mute = 0, phase = 0;
      if (s.Write() &&
          (!s.Value(0x190090, k, &in) || !s.Value(0x190098, k, &out) || !s.Value(0x1900a0, k, &gain) ||
           !s.Value(0x1900a8, k, &mute) || !s.Value(0x1900b0, k, &phase)))
        return true;
      // The key holds 256 sums per card: key 300 becomes card 2, sum 45. Phase again precedes
      // mute.
      s.ReadWrite(C("gcsumcross"), {I(k / 256 + 1), I((k & 0xff) + 1)}, C("scsumcross"),
                  {TruncToInt(in), TruncToInt(out), ToFixedPoint(gain), TruncToInt(phase), TruncToInt(mute)});
      return true;
    }
    case 0x200000:  // Switch Mode, Switch Mode Value
    case 0x200008: {
      std::int32_t mode = 0, value = 0;
      if (s.Write() && (!s.IntValue(0x200000, k, &mode) || !s.IntValue(0x200008, k, &value))) return true;
      // The stored mode counts from 0 and the line from 1; the mode value goes out unchanged.
      s.ReadWrite(C("gkeymode"), s.K(), C("skeymode"), {mode + 1, value});
      return true;
    }
    case 0x210040:  // Preset Trg Slot In, Preset Trg Chan In (with Preset Trg Mode In)
    case 0x210048: {
      // Three numbers are packed into the key as 16, 4 and 1: key 27 is 16 + 2 * 4 + 3 and gives
      // {2, 3, 4}. The list reads of these rows split the key in the same way.
      const Args keys = {I(k / 16 + 1), I(((k >> 2) & 3) + 1), I((k & 3) + 1)};
      std::int32_t mode = 0, slot = 0, chan = 0;
      if (s.Write() && (!s.IntValue(0x210038, k, &mode) || !s.IntValue(0x210040, k, &slot) ||
                        !s.IntValue(0x210048, k, &chan)))
        return true;
      s.ReadWrite(C("grtprintrg"), keys, C("srtprintrg"), {mode + 1, slot, chan});
      return true;
    }
    case 0x1000028:  // Unit ID, Unit Name
    case 0x1000038: {
      std::int32_t unitId = 0;
      u32 nameRow = 0;
      // ID and name share one command, so changing either sends both. They are looked up at key 0,
      // whatever the key of the row being sent.
      if (s.Write() &&
          (!s.IntValue(0x1000028, 0, &unitId) || s.m_a.FindParam(0x1000038, 0, &nameRow) != KV_OK))
        return true;
      // Older firmware keeps one character less of the name.
      const std::size_t n = s.m_a.FirmwareVersion() < 2010017 ? 15 : 16;
      s.Read(C("gdevid"), {});
      s.WriteOnly(C("sdevid"), {unitId, s.Text(nameRow, n)});
      return true;
    }
    default:
      return false;
  }
}

// Every other row with a rule; false for ids without one.
bool SendSingle(CRowSend& s) {
  // Reached only for ids that SendCombined does not know. True stands for an id with a rule, even
  // when the rule sends nothing for this key.
  const u32 k = s.k;
  const std::int32_t iv = s.iv;
  const bool selva = s.selva;
  switch (s.id) {
    // ---- AD inputs ----
    case 0x10000:
    case 0x10008:
      // The Selva has one flat channel number and its mode counts one lower on the line, so a
      // stored 1 is sent as 0. The other units name board and channel and take the stored value as
      // it is.
      if (selva)
        s.ReadWrite(C("gltadinpmode"), s.K(), C("sltadinpmode"), {iv - 1});
      else
        s.ReadWrite(C("gadinpmode"), s.S8(), C("sadinpmode"), {iv});
      return true;
    case 0x10009:
      s.ReadWrite(C("gltmiclink"), {}, C("sltmiclink"), {iv});
      return true;
    case 0x10010:
      // The line carries the distance from 3, not the stored level: -7 is sent as 10. The same
      // subtraction turns 10 back into -7.
      if (selva)
        s.ReadWrite(C("gltadmiclevel"), s.K(), C("sltadmiclevel"), {ToFixedPoint(3.0f - s.v)});
      else
        s.ReadWrite(C("gadmiclevel"), s.S8(), C("sadmiclevel"), {ToFixedPoint(3.0f - s.v)});
      return true;
    case 0x10011:
      if (selva)
        s.ReadWrite(C("gltadinstlevel"), s.K(), C("sltadinstlevel"), {ToFixedPoint(-3.0f - s.v)});
      else
        s.ReadWrite(C("gadinstlevel"), s.S8(), C("sadinstlevel"), {ToFixedPoint(3.0f - s.v)});
      return true;
    case 0x10020:
      if (selva)
        s.ReadWrite(C("gltadphanpow"), s.K(), C("sltadphanpow"), {iv});
      else
        s.ReadWrite(C("gadphanpow"), s.S8(), C("sadphanpow"), {iv});
      return true;
    case 0x10028:
      if (selva)
        s.ReadWrite(C("gltadphase"), s.K(), C("sltadphase"), {iv});
      else
        s.ReadWrite(C("gadphase"), s.S8(), C("sadphase"), {iv});
      return true;
    case 0x10038:
      if (selva)
        s.ReadWrite(C("gltadmute"), s.K(), C("sltadmute"), {iv});
      else
        s.ReadWrite(C("gadmute"), s.S8(), C("sadmute"), {iv});
      return true;
    case 0x10048:
      if (selva)
        s.ReadWrite(C("gltadlinelevel"), s.K(), C("sltadlinelevel"), {ToFixedPoint(s.v)});
      else
        s.ReadWrite(C("gadlinelevel"), s.S8(), C("sadlinelevel"), {ToFixedPoint(s.v)});
      return true;
    case 0x10050:
      s.ReadOnly(C("gadsigdet"), s.S8());
      return true;
    case 0x10058:
      s.ReadOnly(C("gadovldet"), s.S8());
      return true;
    case 0x10070:
      s.ReadOnly(C("gadbrdtype"), s.K());
      return true;
    case 0x10078:
      s.ReadWrite(C("gadgrp"), s.S8(), C("sadgrp"), {iv});
      return true;

    // ---- DA outputs ----
    case 0x20008:
      if (selva)
        SendSelvaDa(s, C("gmondaoutlevel"), C("smondaoutlevel"), C("gltdaoutlevel"), C("sltdaoutlevel"),
                    C("ghpdaoutlevel"), C("shpdaoutlevel"), {ToFixedPoint(s.v)});
      else
        SendDaPair(s, C("gdaoutlevel"), C("sdaoutlevel"), C("gchpdaoutlevel"), C("schpdaoutlevel"),
                   {ToFixedPoint(s.v)});
      return true;
    case 0x20009:
      s.ReadWrite(C("gltdagain"), {}, C("sltdagain"), {iv});
      return true;
    case 0x20010:
      if (selva)
        SendSelvaDa(s, C("gmondamute"), C("smondamute"), C("gltdamute"), C("sltdamute"), C("ghpdamute"),
                    C("shpdamute"), {iv});
      else
        SendDaPair(s, C("gdamute"), C("sdamute"), C("gchpdamute"), C("schpdamute"), {iv});
      return true;
    case 0x20012:
      if (selva) {
        // Uses the numbering of SendSelvaDa, where keys 17 and 18 are headphones 1 and 2.
        s.ReadWrite(C("ghpdafilt"), {I(k) - 16}, C("shpdafilt"), {iv});
      } else {
        std::int32_t c = I(k % 8 + 1);
        // Channels 5 to 8 of the analogue base board become headphones 1 to 4: key 12 is slot 2,
        // channel 5, and is sent as {2, 1}. There is no range test as in SendDaPair, so the key
        // has to be one of those upper channels.
        if (s.SlotBoard() == tCardKind::AnalogBaseBoard) c -= 4;
        s.ReadWrite(C("gchpdafilt"), {I(k / 8 + 1), c}, C("schpdafilt"), {iv});
      }
      return true;
    case 0x20018:
      s.ReadWrite(C("gdadsdfilter"), s.K(), C("sdadsdfilter"), {iv});
      return true;
    case 0x20020:
      s.ReadOnly(C("gdasigdet"), s.S8());
      return true;
    case 0x20028:
      s.ReadOnly(C("gdaovldet"), s.S8());
      return true;
    case 0x20030:
      if (selva)
        s.ReadOnly(C("gltdacardet"), s.K());
      else
        s.ReadOnly(C("gdacardet"), s.S8());
      return true;

    // ---- SDI boards ----
    case 0x30000:
      s.ReadWrite(C("gembena"), s.S2(), C("sembena"), {iv});
      return true;
    case 0x30008:
      s.ReadWrite(C("gtxsrcrate"), s.S2(), C("stxsrcrate"), {iv});
      return true;
    case 0x30010:
      s.ReadWrite(C("gembmode"), s.S8b(), C("sembmode"), {iv});
      return true;
    case 0x30018:
      s.ReadWrite(C("grxsrcena"), s.S8b(), C("srxsrcena"), {iv});
      return true;
    case 0x30020:
    case 0x30028:
    case 0x30030:
      // Three ids share one status line. RequestAllParams sends it for 0x30020 and only waits for
      // the other two.
      s.ReadOnly(C("gsdirxstat"), s.S2());
      return true;
    case 0x30038:
      // Key 60 gives {2, 2, 4}: 60 / 32 is 1, bit 4 is set, and bits 2 and 3 are both set. The two
      // lowest bits do not appear on the line.
      s.ReadOnly(C("gsdirxaudstat"), {I(k / 32 + 1), (k & 0x10) ? 2 : 1, I(((k >> 2) & 3) + 1)});
      return true;
    case 0x30039:
      s.ReadOnly(C("gsdirxaudrate"), s.S8b());
      return true;

    // ---- Unit, sync, interfaces and option cards ----
    case 0x80000: {
      // The rate codes of the unit do not follow the list order above 192 kHz.
      std::int32_t r = iv + 1;
      // Each test looks at iv and not at r, so one replacement cannot trigger the next. List value
      // 5 is sent as 6, 6 as 9 and 8 as 7. RateCode undoes this mapping, so both must change
      // together.
      if (iv == 6) r = 9;
      if (iv == 7) r = 10;
      if (iv == 8) r = 7;
      if (iv == 9) r = 8;
      s.ReadWrite(C("ggenrate"), {}, C("sgenrate"), {r});
      return true;
    }
    case 0x80010:
      s.ReadWrite(C("gwclkout"), {}, C("swclkout"), {iv});
      return true;
    case 0x80018:
      s.ReadWrite(C("gsyncterm"), {}, C("ssyncterm"), {iv});
      return true;
    case 0x80020:
      s.ReadWrite(C("gsyncprio"), s.K(), C("ssyncprio"), {iv});
      return true;
    case 0x80028:
      s.ReadWrite(C("grateadptsrc"), {}, C("srateadptsrc"), {iv + 1});
      return true;
    case 0x80060:
      // The same split as for the MADI output mode: ports 0 to 2 are the unit's own, and C2 is
      // used only from key 3 up.
      if (k <= 2)
        s.ReadWrite(C("gmadiinmode"), s.K(), C("smadiinmode"), {iv});
      else
        s.ReadWrite(C("gcmadiinmode"), s.C2(), C("scmadiinmode"), {iv});
      return true;
    case 0x80069:
      if (k <= 2)
        s.ReadWrite(C("gmadidsdmode"), s.K(), C("smadidsdmode"), {iv});
      else
        s.ReadWrite(C("gcmadidsdmode"), s.C2(), C("scmadidsdmode"), {iv});
      return true;
    case 0x8006a:
      if (k <= 2)
        s.ReadOnly(C("gmadiinchan"), s.K());
      else
        s.ReadOnly(C("gcifinchan"), s.C2());
      return true;
    case 0x8006b:
      // Smaller keys send nothing, which also keeps them away from the unsigned subtraction in C2.
      if (k >= 3) s.ReadWrite(C("gcmadirxsrcena"), s.C2(), C("scmadirxsrcena"), {iv});
      return true;
    case 0x80070:
      // The first two keys are the unit's own interfaces and are sent as 1 and 2. Card numbers
      // start again at 1, so key 2 is card 1.
      if (k >= 2)
        s.ReadWrite(C("gcifmode"), {I(k - 1)}, C("scifmode"), {iv});
      else
        s.ReadWrite(C("goptmode"), s.K(), C("soptmode"), {iv});
      return true;
    case 0x80073:
      s.ReadOnly(C("gcifstatus"), s.S2());
      return true;
    case 0x80074:
      // The pair 0 and 1 belongs to the unit, so k / 2 already counts cards from 1: key 2 gives
      // {1, 1}, key 3 gives {1, 2}. S2 would name the card one too high here.
      if (k >= 2)
        s.ReadOnly(C("gcifinact"), {I(k / 2), I(k % 2 + 1)});
      else
        s.ReadOnly(C("goptinact"), s.K());
      return true;
    case 0x80075:
      s.ReadOnly(C("gcifrate"), s.S2());
      return true;
    case 0x80076:
      s.ReadWrite(C("goptfastmode"), {}, C("soptfastmode"), {iv});
      return true;
    case 0x80081:
      s.ReadOnly(C("gdlcifstatus"), s.S2());
      return true;
    case 0x80082:
      s.ReadOnly(C("gdlcifrate"), s.S2());
      return true;
    case 0x80090:
      s.ReadOnly(C("gsyncstat"), {});
      return true;
    case 0x80098:
      s.ReadOnly(C("gactrate"), {});
      return true;
    case 0x800a8:  // the settings of a network interface: one read per interface (written as a whole
    case 0x800b0:  // by the network-settings command)
    case 0x800b8:
    case 0x800c0:
    case 0x800c8:
    case 0x800c9:
      // Keys 0 to 2 are single interfaces with commands of their own. From 3 on each card has two,
      // the odd key first: keys 3 and 4 both name card 1, keys 5 and 6 card 2, and only the
      // command tells the two interfaces apart.
      if (k == 0)
        s.ReadOnly(C("gip"), {});
      else if (k == 1)
        s.ReadOnly(C("gbkip"), {});
      else if (k == 2)
        s.ReadOnly(C("gbksecip"), {});
      else if (k % 2)
        s.ReadOnly(C("gcdntip"), {I((k - 3) / 2 + 1)});
      else
        s.ReadOnly(C("gcdntsecip"), {I((k - 3) / 2 + 1)});
      return true;
    case 0x800d0:
      // As in the rules that follow, key 0 is the unit's own entry and any other key is the card
      // number itself, without the usual + 1.
      if (k != 0)
        s.ReadWrite(C("gcdntname"), {I(k)}, C("scdntname"), {s.OwnText(32)});
      else
        s.ReadWrite(C("gbkname"), {}, C("sbkname"), {s.OwnText(32)});
      return true;
    case 0x800d1:
      if (k != 0)
        s.ReadWrite(C("gcsrenaip"), {I(k)}, C("scsrenaip"), {iv});
      else
        s.ReadWrite(C("gsrenaip"), {}, C("ssrenaip"), {iv});
      return true;
    case 0x800d2:
      if (k != 0)
        s.ReadWrite(C("gcswmodeip"), {I(k)}, C("scswmodeip"), {iv});
      else
        s.ReadWrite(C("gswmodeip"), {}, C("sswmodeip"), {iv});
      return true;
    case 0x800d5:
      // A three-way choice by key and family: a card by its number, a unit with a DSP without
      // arguments, any other unit with the name "localhost" as its only argument.
      if (k != 0)
        s.ReadOnly(C("gcmaxlatencyip"), {I(k)});
      else if (s.dsp)
        s.ReadOnly(C("gdmaxlatencyip"), {});
      else
        s.ReadOnly(C("gmaxlatencyip"), {"localhost"});
      return true;
    case 0x800d6:
      if (k != 0)
        s.ReadWrite(C("gcprefmastip"), {I(k)}, C("scprefmastip"), {iv});
      else if (s.dsp)
        s.ReadWrite(C("gdprefmastip"), {}, C("sdprefmastip"), {iv});
      else
        s.ReadWrite(C("gprefmastip"), {"localhost"}, C("sprefmastip"), {iv});
      return true;
    case 0x800d7:
      if (k != 0)
        s.ReadOnly(C("gcdntlock"), {I(k)});
      else
        s.ReadOnly(C("gbklock"), {});
      return true;
    case 0x800d8:
      s.ReadWrite(C("gsystemdelay"), {}, C("ssystemdelay"), {iv});
      return true;
    case 0x800e0:
      s.ReadOnly(C("gmaininpstatus"), s.K());
      return true;
    case 0x800e1:
      s.ReadOnly(C("gmaininprate"), s.K());
      return true;
    case 0x800e8:
      s.ReadOnly(C("gpsustatus"), s.K());
      return true;
    case 0x800f0:
      s.ReadOnly(C("gfanstatus"), s.K());
      return true;
    case 0x800f8:  // Temperature: reported with the fan and supply status
      // True marks the id as handled; false would report it as a parameter without a rule.
      return true;
    case 0x80100:
      s.ReadWrite(C("gaeschstat"), {}, C("saeschstat"), {iv});
      return true;
    case 0x80101:
      s.ReadWrite(C("gaesrxsrcena"), s.S8(), C("saesrxsrcena"), {iv});
      return true;
    case 0x80102:
      s.ReadOnly(C("gaesinpstatus"), s.S8());
      return true;
    case 0x80103:
      s.ReadOnly(C("gaesinprate"), s.S8());
      return true;
    case 0x80108:
    case 0x80109:
    case 0x8010a:
      if (k != 0)
        s.ReadOnly(C("gcdntdomain"), {I(k)});
      else
        s.ReadOnly(C("gbkdomain"), {});
      return true;
    case 0x8010b:
      // There is no command for key 0, so that key is accepted and sends nothing.
      if (k != 0) s.ReadWrite(C("gcsrcenaip"), {I(k)}, C("scsrcenaip"), {iv});
      return true;
    case 0x8010c:
      s.ReadOnly(C("gdcifstatus"), s.K());
      return true;
    case 0x8010d:
      s.ReadOnly(C("gdcifrate"), s.K());
      return true;
    case 0x8010e:
      s.ReadOnly(C("gdcifchan"), s.K());
      return true;
    case 0x80110:
      s.ReadOnly(C("gpciechan"), {});
      return true;
    case 0x80118:
    case 0x80119:
    case 0x8011a:
    case 0x8011b:
      if (k != 0)
        s.ReadOnly(C("gcrtcapsip"), {I(k)});
      else if (s.dsp)
        s.ReadOnly(C("gdrtcapsip"), {});
      else
        s.ReadOnly(C("grtcapsip"), {"localhost"});
      return true;
    case 0x80120:
      s.ReadWrite(C("gadatinmode"), s.K(), C("sadatinmode"), {iv});
      return true;
    case 0x80121:
      s.ReadWrite(C("gadatoutmode"), s.K(), C("sadatoutmode"), {iv});
      return true;
    case 0x80122:
      s.ReadOnly(C("gcuradatinmode"), s.K());
      return true;
    case 0x80128:
    case 0x80129:
    case 0x8012a:
    case 0x8012b:
    case 0x8012c:
    case 0x8012d:
      s.ReadOnly(C("gzellinkcon"), s.K());
      return true;
    case 0x80130:
      s.ReadWrite(C("gsinefreq"), {}, C("ssinefreq"), {iv});
      return true;
    case 0x80131:
      s.ReadWrite(C("gsinelev"), {}, C("ssinelev"), {ToFixedPoint(s.v)});
      return true;

    // ---- Routing, labels, DSP ----
    case 0x180010:
      s.ReadWrite(C("gcross"), s.K(), C("scross"), {iv, 0, 0});
      return true;
    case 0x180028:
    case 0x180030:
      // One command serves both label tables. The first argument picks the table, 1 for 0x180030
      // and 0 for 0x180028.
      s.ReadWrite(C("glabel"), {s.id == 0x180030 ? 1 : 0, I(k + 1)}, C("slabel"), {s.OwnText(16)});
      return true;
    case 0x180038:
      SendMainIfLabel(s);
      return true;
    case 0x190058:
      // Each card has 2048 keys: key 2053 becomes {2, 6}.
      s.ReadWrite(C("gccross"), {I(k / 2048 + 1), I((k & 0x7ff) + 1)}, C("sccross"), {iv, 0, 0});
      return true;
    case 0x190089:
      // The coefficients are written by the filter rows; a read asks for those of the top rate class.
      if (!s.Write()) {
        // The rate class is fixed by the unit: 6 for the Selva, 8 otherwise. On the second
        // generation, keys 8192 to 9215 form a block that is read without a card number. Elsewhere
        // the card comes from the key: 3077 gives card 4, band 6.
        if (selva)
          s.ReadOnly(C("gbiquad"), {I((k & 0x3ff) + 1), 6});
        else if (s.dsp && k >= 8192 && k < 9216)
          s.ReadOnly(C("gbiquad"), {I((k & 0x3ff) + 1), 8});
        else
          s.ReadOnly(C("gcbiquad"), {I(k / 1024 + 1), I((k & 0x3ff) + 1), 8});
      }
      return true;
    case 0x19008a: {
      // The line takes whole thousandths of the stored value, so 1.5 is sent as 1500. What lies
      // below a thousandth is cut off, not rounded.
      const std::int32_t us = TruncToInt(s.v * 1000.0f);
      // Keys 1024 to 1151 of a second-generation unit are a block without a card number: key 1030
      // is sent as delay 7. On other non-Selva units the same key would name card 9.
      if (selva || (s.dsp && k >= 1024 && k < 1152))
        s.ReadWrite(C("gdelay"), {I((k & 0x7f) + 1)}, C("sdelay"), {us});
      else
        s.ReadWrite(C("gcdelay"), {I(k / 128 + 1), I((k & 0x7f) + 1)}, C("scdelay"), {us});
      return true;
    }

    // ---- Front panel, presets, identity ----
    case 0x200010:
      s.ReadWrite(C("gkeystate"), s.K(), C("skeystate"), {iv});
      return true;
    case 0x200018:
      s.ReadWrite(C("gledstate"), s.K(), C("sledstate"), {iv});
      return true;
    case 0x200019:
      s.ReadWrite(C("gledint"), {}, C("sledint"), {iv + 1});
      return true;
    case 0x20001a:
    case 0x20001b: {
      unsigned char rgb[4] = {};
      UnpackColour(rgb, iv, -1);
      const bool led = s.id == 0x20001a;
      s.ReadWrite(led ? C("gledcol") : C("gswledcol"), s.K(), led ? C("sledcol") : C("sswledcol"),
                  {I(rgb[0]), I(rgb[1]), I(rgb[2])});
      return true;
    }
    case 0x200020:
      s.ReadWrite(C("gringledstate"), s.K(), C("sringledstate"), {iv});
      return true;
    case 0x200028:
      s.ReadOnly(C("grotcount"), {});
      return true;
    case 0x200030: {
      // Channels of the second bank are stored above 2048.
      const std::int32_t bank = iv / 2049;
      // Dividing by 2049 keeps 2048 in the first bank: 2048 gives {0, 2048}, 2049 gives {1, 1} and
      // 0 stays {0, 0}. The arithmetic covers two banks, up to 4096, which gives {1, 2048}.
      s.ReadWrite(C("gfpppmch"), s.K(), C("sfpppmch"), {bank, iv - 2048 * bank});
      return true;
    }
    case 0x210000:
      s.ReadWrite(C("grtpreena"), s.K(), C("srtpreena"), {iv});
      return true;
    case 0x210001:
      s.ReadWrite(C("grtpresort"), s.K(), C("srtpresort"), {iv});
      return true;
    case 0x210008:
      s.ReadWrite(C("grtprename"), s.K(), C("srtprename"), {s.OwnText(17)});
      return true;
    case 0x210010:
      s.ReadWrite(C("grtpreoutch"), {I(k / 256 + 1), I((k & 0xff) + 1)}, C("srtpreoutch"), {iv});
      return true;
    case 0x210018:
      s.ReadWrite(C("grtpreinname"), {I(k / 4 + 1), I((k & 3) + 1)}, C("srtpreinname"), {s.OwnText(17)});
      return true;
    case 0x210020:
      // Packed as 1024, 256 and 1: key 1300 is 1024 + 256 + 20 and gives {2, 2, 21}.
      s.ReadWrite(C("grtpreinch"), {I(k / 1024 + 1), I(((k >> 8) & 3) + 1), I((k & 0xff) + 1)},
                  C("srtpreinch"), {iv});
      return true;
    case 0x210028:
      s.ReadWrite(C("grtpreactin"), s.K(), C("srtpreactin"), {iv});
      return true;
    case 0x210030:
      s.ReadWrite(C("grtpretrgprio"), {I(k / 4 + 1), I((k & 3) + 1)}, C("srtpretrgprio"), {iv});
      return true;
    case 0x210050:
      s.ReadOnly(C("grtprintrgst"), {I(k / 16 + 1), I(((k >> 2) & 3) + 1), I((k & 3) + 1)});
      return true;
    case 0x210058:
      s.ReadOnly(C("grtpreactinst"), s.K());
      return true;
    case 0x1000000:
    case 0x1000008:
    case 0x1000020:
      s.ReadOnly(C("gdevinfo"), {});
      return true;
    case 0x1000048:
    case 0x1000058:
    case 0x1000060:
      // Row keys count boards from 0 while slot numbers on the wire start at 2, so key 7 asks for
      // slot 9.
      s.ReadOnly(C("ghwconf"), {I(k + 2)});
      return true;
    case 0x1000068:
      s.ReadOnly(C("gswver"), {I(k + 2)});
      return true;
    case 0x1000088:
      // Reduces the stored number to a clean switch value; anything up to 0.5, and a value that is
      // not a number, is sent as 0.
      s.ReadWrite(C("gmaster"), {}, C("smaster"), {s.v > 0.5f ? 1 : 0});
      return true;
    case 0x1000089:
      s.ReadOnly(C("gremote"), {});
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- Sending ----

HRESULT CVarroReq::SendLine(bool notify, u16 code, std::initializer_list<SLineArg> args) {
  // The pointer form does the work. It exists beside this one because an Args object cannot be
  // turned into an initializer list.
  return SendLine(notify, code, args.begin(), args.size());
}

HRESULT CVarroReq::SendLine(bool notify, u16 code, const SLineArg* args, std::size_t count) {
  if (!m_adapter) return E_ACCESSDENIED;
  SInstruction r;
  // Arguments are checked before anything is sent. SendParamRange relies on the error code to tell
  // a line that could not be built from one that the link refused.
  const HRESULT hr = FillRequest(r, code, args, count);
  if (FAILED(hr)) return hr;
  return m_adapter->SendInstruction(&r, notify);
}

// ---- Single rows ----

bool CVarroReq::SendParam(bool write, u32 row) {
  // Has to come before the row is touched: RowParamId needs a row inside the table, and CRowSend
  // reads the stored value as soon as it is constructed.
  if (!m_adapter || row >= m_adapter->RowCount() || !m_adapter->HasValues()) return false;
  CVarroAdapt& a = *m_adapter;
  const u32 id = a.RowParamId(row);
  switch (id) {
    case 0x190000:  // input and output gain, mute and phase
    case 0x190008:
    case 0x190010:
    case 0x190018:
    case 0x190020:
    case 0x190028:
      // Six ids share one read, with the side as first argument: 0x190020 with key 4 asks for {1,
      // 5}. Writes leave here for the paced path and must not reach the general rules below.
      if (write)
        SendGainWrite(id, a.RowKey(row));
      else
        SendLine(false, CommandCode("ggain"),
                 {id >= 0x190018 ? 1 : 0, static_cast<std::int32_t>(a.RowKey(row) + 1)});
      return true;
    case 0x190060:  // filter type, frequency, Q, gain and slope
    case 0x190068:
    case 0x190070:
    case 0x190078:
    case 0x190080:
      // A read of these rows sends nothing and still answers true.
      if (write) SendFilterWrite(a.RowKey(row));
      return true;
    default:
      break;
  }
  CRowSend s(a, write, row);
  s.engine = this;
  // The order matters: SendSingle runs only when SendCombined does not know the id, so an id
  // belongs in one of the two and not in both.
  return SendCombined(s) || SendSingle(s);
}

// ---- Runs of rows ----

u32 CVarroReq::SendParamRange(bool write, u32 row, u32 maxRows) {
  if (!m_adapter) return 0;
  CVarroAdapt& a = *m_adapter;
  if (row >= a.RowCount() || maxRows == 0) return 0;
  // Only this path honours write; the list commands further down are requests in any case. The row
  // counts as covered whatever SendParam answers, so a caller's loop moves on.
  if (maxRows == 1) {
    SendParam(write, row);
    return 1;
  }
  const u32 id = a.RowParamId(row);
  const u32 first = a.RowKey(row);
  // Starts at 1 without testing whether the first row is active; the caller has to pass an active
  // one. Rows of one id with keys 0, 1, 2, 4 give a run of 3, because the gap ends it. The table
  // bound is tested before the next row is read.
  u32 n = 1;
  while (n < maxRows && row + n < a.RowCount() && a.RowParamId(row + n) == id &&
         a.RowKey(row + n) == first + n && a.IsActive(row + n))
    ++n;

  const std::int32_t k = static_cast<std::int32_t>(first);
  const std::int32_t c = static_cast<std::int32_t>(n);
  const tUnitFamily family = a.Family();
  const bool selva = family == tUnitFamily::Desk;
  const bool otherDsp = family == tUnitFamily::SecondGen;
  HRESULT hr = S_OK;
  switch (id) {
    case 0x180010:
      hr = SendLine(false, C("lcross"), {k + 1, c});
      break;
    case 0x180028:
    case 0x180030:
      hr = SendLine(false, C("llabel"), {id == 0x180030 ? 1 : 0, k + 1, c});
      break;
    case 0x190000:
    case 0x190018:
      hr = SendLine(false, C("lgain"), {id == 0x190018 ? 1 : 0, k + 1, c});
      break;
    case 0x190030:
      hr = SendLine(false, C("lsumcross"), {k + 1, c});
      break;
    case 0x190058:
      // Only the first key is split into card and position, while the count goes out whole. The
      // caller's limit must therefore keep a run inside one block of 2048.
      hr = SendLine(false, C("lccross"), {k / 2048 + 1, (k & 0x7ff) + 1, c});
      break;
    case 0x190089:
      // The list commands carry the rate class before the band.
      if (selva)
        hr = SendLine(false, C("lbiquad"), {6, (k & 0x3ff) + 1, c});
      else if (otherDsp && k >= 8192 && k < 9216)
        hr = SendLine(false, C("lbiquad"), {8, (k & 0x3ff) + 1, c});
      else
        hr = SendLine(false, C("lcbiquad"), {k / 1024 + 1, 8, (k & 0x3ff) + 1, c});
      break;
    case 0x19008a:
      // The unit's own DSP has its delays in a block of its own.
      if (selva || (otherDsp && k >= 1024 && k < 1152))
        hr = SendLine(false, C("ldelay"), {(k & 0x7f) + 1, c});
      else
        hr = SendLine(false, C("lcdelay"), {k / 128 + 1, (k & 0x7f) + 1, c});
      break;
    case 0x190090:
      hr = SendLine(false, C("lcsumcross"), {k / 256 + 1, (k & 0xff) + 1, c});
      break;
    case 0x210000:
      hr = SendLine(false, C("lrtpreena"), {k + 1, c});
      break;
    case 0x210001:
      hr = SendLine(false, C("lrtpresort"), {k + 1, c});
      break;
    case 0x210008:
      hr = SendLine(false, C("lrtprename"), {k + 1, c});
      break;
    case 0x210028:
      hr = SendLine(false, C("lrtpreactin"), {k + 1, c});
      break;
    case 0x210058:
      hr = SendLine(false, C("lrtpreactinst"), {k + 1, c});
      break;
    case 0x210010:
      hr = SendLine(false, C("lrtpreoutch"), {k / 256 + 1, (k & 0xff) + 1, c});
      break;
    case 0x210018:
      hr = SendLine(false, C("lrtpreinname"), {k / 4 + 1, (k & 3) + 1, c});
      break;
    case 0x210020:
      hr = SendLine(false, C("lrtpreinch"), {k / 1024 + 1, ((k >> 8) & 3) + 1, (k & 0xff) + 1, c});
      break;
    case 0x210030:
      hr = SendLine(false, C("lrtpretrgprio"), {k / 4 + 1, (k & 3) + 1, c});
      break;
    case 0x210038:
      hr = SendLine(false, C("lrtprintrg"), {k / 16 + 1, ((k >> 2) & 3) + 1, (k & 3) + 1, c});
      break;
    case 0x210050:
      hr = SendLine(false, C("lrtprintrgst"), {k / 16 + 1, ((k >> 2) & 3) + 1, (k & 3) + 1, c});
      break;
    default:
      // An id with a limit in RangeLimit needs a case above. Without one it ends here, and
      // RequestAllParams takes the 0 as a reason to stop with E_ABORT.
      return 0;
  }
  // Only a line that could not be built counts as nothing sent; a send the link refused is not
  // retried here.
  return hr == E_KV_INVALID ? 0 : n;
}

// ---- Conversions for the line ----

void CopyNarrow(char* dest, std::size_t n, const std::wstring& text) {
  if (!dest) return;
  std::size_t i = 0;
  for (; i < n && i < text.size(); ++i) {
    // Converted to an unsigned number first, so a negative wchar_t becomes a large value and falls
    // under the "?" case instead of passing as a control character.
    const auto c = static_cast<std::uint32_t>(text[i]);
    char b;
    if (c > 0xFF)
      b = '?';
    else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == ',' || c == '\'')
      b = '_';
    else
      b = static_cast<char>(c);
    dest[i] = b;
  }
  // The loop stops at the shorter of n and the text length, so the terminator lands at index n at
  // the latest. That is the reason for the one extra byte in dest.
  dest[i] = '\0';
}

std::string CopyNarrow(const std::wstring& text, std::size_t n) {
  // One byte more than the text is reserved for the terminator that the other overload writes, and
  // the resize below removes it again: a five-letter text uses six bytes and returns five.
  std::string s(std::min(n, text.size()) + 1, '\0');
  CopyNarrow(s.data(), n, text);
  s.resize(s.size() - 1);
  return s;
}

SFixedPoint ToFixedPoint(float x) {
  SFixedPoint f;
  // The sign is taken before rounding, so -0.001 is sent as zero with the negative flag set. -2.5
  // becomes negative, whole 2, hundredths 50. Negative zero and a value that is not a number count
  // as positive.
  f.negative = x < 0.0f ? 1 : 0;
  // Single precision, as the unit's own tools compute it; values beyond the 16-bit whole part
  // cannot be sent and are held at its end.
  float a = std::fabs(x) * 100.0f + 0.5f;
  // Written as a negated comparison so that a value that is not a number enters the branch too and
  // becomes 0. The limit is 32767 * 100, so 40000 is sent as 32767.00 and the whole part still
  // fits its 16 bits.
  if (!(a < 3276700.0f)) a = std::isnan(a) ? 0.0f : 3276700.0f;
  const std::int32_t n = static_cast<std::int32_t>(a);
  const std::int32_t whole = n / 100;
  f.whole = static_cast<std::int16_t>(whole);
  // Subtracting the whole part leaves the hundredths with the fraction from the rounding step,
  // which the conversion cuts off: 250.5 - 200 gives 50.
  f.hundredths = static_cast<std::int16_t>(static_cast<std::int32_t>(a - static_cast<float>(whole * 100)));
  return f;
}

std::int32_t TruncToInt(float v) {
  // Converting a float outside the int range is undefined in C++, so such values are caught first.
  // A value that is not a number fails both comparisons and gives 0 as well. Both bounds are
  // excluded, so exactly -2147483648 also yields 0.
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  return static_cast<std::int32_t>(v);
}
