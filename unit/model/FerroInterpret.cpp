/*
 * Turns the unit's raw parameter bytes into values and back, and works out from the fitted cards
 * which parameters exist and which values they accept. CountChannels has to run before
 * AllocBuffers, which lays out one entry per row and channel over the raw block. SetConfiguration
 * stores the version and the cards and ends in BuildEntries, which derives activity and allowed
 * values from them and from the option records. SendValue keeps the raw block in step with what it
 * sends to the session as control changes. It shares its byte encodings with DecodeValue, so a
 * change to one needs the matching change in the other.
 */
#include "FerroInterpret.h"

#include "IUnitDataCallback.h"
#include "ParamGroupTable.h"
#include "UnitAdapt.h"

#include <algorithm>
#include <cmath>

namespace {

// Must equal the number of tables AllocBuffers pushes: SendValue sends no control change for an
// entry whose table number is not below it.
constexpr u32 kTableCount = 2;
constexpr u8 kNoController = 255;
constexpr int kMsgControlChange = 0;
constexpr int kMsgText = 3;

// Indexed directly by the kind byte of a card record, so the order has to follow the kCard ids.
const char* const kCardNames[CFerroInterpret::kCardKinds] = {
    "Processor", "Front Panel", "Monitor", "ADDD 1",      "ADDD 2", "AES/EBU IF", "S/PDIF IF", "Optical IF",
    "TDIF IF",   "PHD IF",      "AES8 IF", "ProTools IF", "DAC 1",  "DAC 2",      "SDIF-3 IF", "MADI IF",
};

// Controller -> address of control-change channel 0 and 1.
std::array<int, CUnitInterpreter::kControllers> MakeTable0() {
  // The index is a controller number and the content a raw address. Filling first leaves every
  // controller that is not assigned below marked as unused.
  std::array<int, CUnitInterpreter::kControllers> t;
  t.fill(CUnitInterpreter::kUnusedController);
  for (int i = 0; i < 8; ++i) {
    // Two-byte values take two controllers 32 apart, the MIDI pairing of coarse and fine
    // controllers. Channel 1 of Mic Gain, for instance, has controller 5 for address 44 and
    // controller 37 for address 45.
    t[4 + i] = 42 + 2 * i;   // Mic Gain, first byte
    t[12 + i] = 82 + 2 * i;  // Delay, first byte
    t[36 + i] = 43 + 2 * i;  // Mic Gain, second byte
    t[44 + i] = 83 + 2 * i;  // Delay, second byte
    t[88 + i] = 106 + i;     // DA Mute
  }
  // Three blocks of eight channels in one run: controllers 64-71 reach addresses 58-65, 72-79
  // reach 66-73 and 80-87 reach 74-81.
  for (int i = 0; i < 24; ++i) t[64 + i] = 58 + i;  // Phase Inversion, Low Cut, AD Mute
  for (int i = 0; i < 4; ++i) {
    t[96 + i] = 25 + i;
    t[103 + i] = 18 + i;  // AD-DD Source
    t[107 + i] = 98 + i;
    t[111 + i] = 188 + i;
    t[122 + i] = 192 + i;
  }
  t[100] = 209;
  t[101] = 187;
  t[102] = 212;
  t[115] = 5;
  t[116] = 3;
  t[117] = 4;
  t[118] = 29;
  t[119] = 30;
  t[120] = 39;
  t[121] = 2;
  t[126] = 114;
  return t;
}

// Covers addresses 213 to 248. Table 0 stops at 212, so an address belongs to one table only.
std::array<int, CUnitInterpreter::kControllers> MakeTable1() {
  std::array<int, CUnitInterpreter::kControllers> t;
  t.fill(CUnitInterpreter::kUnusedController);
  for (int i = 0; i < 36; ++i) t[64 + i] = 213 + i;  // signal, carrier and status bytes
  return t;
}

// MIDI data bytes have the top bit clear, so anything outside 0 to 127 is clamped here instead of
// wrapping into a status byte.
u8 ToDataByte(long v) {
  return static_cast<u8>(v < 0 ? 0 : (v > 127 ? 127 : v));
}

// A character of a unit name as one byte on the SysEx wire: only printable ASCII, since a byte of
// 0x80 or above would be taken for a status byte and end or break the message.
u8 WireTextByte(wchar_t ch) {
  // The unsigned cast comes first so that a negative wchar_t, possible where the type is signed,
  // turns into a large number and is replaced too.
  const u32 c = static_cast<u32>(ch);
  return (c >= 0x20 && c < 0x7F) ? static_cast<u8>(c) : static_cast<u8>('?');
}

}  // namespace

CFerroInterpret::CFerroInterpret() {
  m_rows = FerroDescriptorTable;
  m_textLength = kTextLength;
}

CFerroInterpret::~CFerroInterpret() {
  m_rows = nullptr;
  m_rowCount = 0;
  Reset();
}

const char* CFerroInterpret::CardName(u8 kind) {
  return kind < kCardKinds ? kCardNames[kind] : "Unknown";
}

// Number of entries a row needs, read from its flags. Counting, layout and BuildEntries all go
// through here, so they agree on the channel layout.
u32 CFerroInterpret::ChannelsOf(u32 code) { return SerialRowCount(code); }

// Sets m_rowCount, without which the loop in AllocBuffers would create no entries, and adds up the
// channels of all rows as the entry total.
bool CFerroInterpret::CountChannels() {
  if (!m_rows) return false;
  m_rowCount = kFerroDescriptorCount;
  m_entryCount = 0;
  for (u32 r = 0; r < m_rowCount; ++r) m_entryCount += ChannelsOf(m_rows[r].desc.flags);
  return true;
}

// Entries are numbered row by row and, within a row, channel by channel. A failing InitEntry stops
// the layout halfway and returns false, with the buffers and earlier entries left in place.
bool CFerroInterpret::AllocBuffers() {
  m_rawBase = kRawBase;
  m_raw.assign(kRawLength, 0);
  m_ccTables.clear();
  m_ccTables.push_back(MakeTable0());
  m_ccTables.push_back(MakeTable1());
  u32 index = 0;
  for (u32 r = 0; r < m_rowCount; ++r) {
    const u32 channels = ChannelsOf(m_rows[r].desc.flags);
    // Row index and parameter id are the same number here, so the descriptor table must stay
    // sorted by id without gaps. The index noted is that of the row's first channel.
    if (r == kUnitName) m_textEntry = static_cast<int>(index);
    if (r == kUnitId) m_identityEntry = static_cast<int>(index);
    for (u32 ch = 0; ch < channels; ++ch)
      if (!InitEntry(index++, &m_rows[r], ch)) return false;
  }
  return true;
}

// Returns false, leaving *value alone, for a bad argument and for parameters that have no number
// to decode here, such as the unit name. The caller supplies as many bytes as the entry's
// byteCount.
bool CFerroInterpret::DecodeValue(u32 entry, const u8* bytes, float* value) {
  if (!bytes || !value || entry >= m_entries.size()) return false;
  const SInterpEntry& e = m_entries[entry];
  const u32 id = e.desc.paramId;
  const u32 b0 = bytes[0];
  switch (id) {
    // The first byte counts whole steps from -18 and the second adds a half from 64 upwards: bytes
    // 25 and 64 give 25 - 18 + 0.5 = 7.5.
    case kMicGain:
      if (e.byteCount < 2) return false;
      *value = static_cast<float>(static_cast<int>(b0) - 18) + (bytes[1] >= 64 ? 0.5f : 0.0f);
      return true;
    // The second byte is a fraction in 128ths, cut down to whole tenths: 39 gives 390 / 128 = 3,
    // so 0.3.
    case kDelay:
      if (e.byteCount < 2) return false;
      *value = static_cast<float>(b0) + static_cast<float>((bytes[1] * 10u) / 128u) / 10.0f;
      return true;
    case kPhaseInversion:
    case kLowCut:
    case kAdMute:
    case kDaMute:
      *value = b0 >= 64 ? 1.0f : 0.0f;
      return true;
    // Values 1 and 2 are swapped on the wire; SendValue applies the same swap.
    case kClockOutput:
      *value = b0 == 1 ? 2.0f : (b0 == 2 ? 1.0f : 0.0f);
      return true;
    // The threshold lies between the two bytes SendValue writes, 21 and 30, so both decode to the
    // value they came from.
    case kLineLevel:
      *value = b0 >= 25 ? 1.0f : 0.0f;
      return true;
    case kAdDdSignal:
      *value = b0 >= 1 ? 1.0f : 0.0f;
      return true;
    // A byte of 1 passes the signal test above but not this one; 2 passes both.
    case kAdDdOverload:
      *value = b0 >= 2 ? 1.0f : 0.0f;
      return true;
    case kAdInput:
    case kPhantomPower:
    case kUnitName:
      return false;
    default:
      if (id > kMadiChCount) return false;
      *value = static_cast<float>(b0);
      return true;
  }
}

// Encodes a value into one or two bytes, stores them in the raw block and, with send set and a
// session present, sends one control change per byte. With send false the raw block is still
// updated.
tKvResult CFerroInterpret::SendValue(u32 entry, float value, const std::wstring* text, bool send) {
  if (entry >= m_entries.size()) return KV_BAD_ARG;
  const SInterpEntry& e = m_entries[entry];
  // A locked parameter reports success although nothing is stored or sent.
  if (e.desc.flags & PF_MODEL_LOCKED) return KV_OK;
  const u32 id = e.desc.paramId;
  IUnitDataCallback* session = Session();

  if (e.desc.valueType == VT_STRING) {
    if (!text) return KV_BAD_ARG;
    if (id != kUnitName) return KV_NOT_FOUND;
    // The message has a fixed length: shorter names are padded with zeros and longer ones are cut.
    // The text is not copied into the raw block.
    for (u32 i = 0; i < kTextLength; ++i) m_sendBuffer[i] = i < text->size() ? WireTextByte((*text)[i]) : 0;
    if (send && session) session->SendToUnit(kMsgText, m_sendBuffer.data(), kTextLength);
    return KV_OK;
  }
  // NaN would pass through the clamp below, and converting it to long is undefined, so it has to
  // be refused first.
  if (!std::isfinite(value)) return KV_OUT_OF_RANGE;
  // Far beyond any byte: every byte computed from it ends up clamped to 0 .. 127 anyway.
  value = std::clamp(value, -1000.0f, 1000.0f);

  u8 bytes[2] = {0, 0};
  switch (id) {
    case kMicGain: {
      // For 7.5 the sum is 25.5, so b0 is 25; the remainder 7.5 - 25 + 18 = 0.5 doubles to 1 and
      // sets the second byte to 64. Values below -18 end at bytes 0 and 0.
      const long b0 = static_cast<long>(value + 18.0f);
      const long half = static_cast<long>((value - static_cast<float>(b0) + 18.0f) * 2.0f);
      bytes[0] = ToDataByte(b0);
      bytes[1] = half >= 1 ? 64 : 0;
      break;
    }
    case kDelay: {
      const long b0 = static_cast<long>(value);
      const float f = (value - static_cast<float>(b0)) * 128.0f;
      long b1 = static_cast<long>(f);
      // Needed because decoding cuts down to tenths: 0.3 is 38.4 / 128, and 38 would read back as
      // 0.2 while 39 reads back as 0.3.
      if (static_cast<float>(b1) != f) ++b1;  // a fraction rounds up to the next 128th
      bytes[0] = ToDataByte(b0);
      // A fraction of 127/128 or more would need 128, a status byte on the wire: it stays at 127.
      bytes[1] = ToDataByte(b1);
      break;
    }
    case kPhaseInversion:
    case kLowCut:
    case kAdMute:
    case kDaMute:
      bytes[0] = value >= 0.5f ? 64 : 0;
      break;
    case kClockOutput: {
      const long n = static_cast<long>(value + 0.5f);
      bytes[0] = n == 1 ? 2 : (n == 2 ? 1 : 0);
      break;
    }
    case kLineLevel:
      bytes[0] = value >= 0.5f ? 30 : 21;
      break;
    default:
      if (id > kUnitId) return KV_NOT_FOUND;
      // Adding a half before the cast rounds to the nearest whole number; negative values become
      // 0.
      bytes[0] = ToDataByte(static_cast<long>(value + 0.5f));
      break;
  }

  // The raw block is written before the controller check, so a byte that cannot be sent still
  // reads back with its new value.
  for (u32 i = 0; i < e.byteCount && i < 2; ++i) {
    if (InRaw(e.addresses[i])) m_raw[e.addresses[i] - m_rawBase] = bytes[i];
    // Without a controller for the address or a table, the byte cannot be put on the wire.
    if (e.controllers[i] == kNoController || e.ccTable >= kTableCount) continue;
    m_sendBuffer[0] = e.ccTable;
    m_sendBuffer[1] = e.controllers[i];
    m_sendBuffer[2] = bytes[i];
    if (send && session) session->SendToUnit(kMsgControlChange, m_sendBuffer.data(), 3);
  }
  return KV_OK;
}

// Replaces version and cards and rebuilds all entries. Bad arguments or a missing version make it
// return false before anything changes; a null card list is accepted when count is 0.
bool CFerroInterpret::SetConfiguration(const u8* version, const SCardRecord* cards, u32 count) {
  if (!version || (!cards && count > 0) || !HasVersion()) return false;
  for (u32 k = 0; k < 4; ++k) m_version[k] = version[k];
  for (u32 k = 0; k < 4; ++k) {
    // The four version bytes belong to four consecutive ids starting at kFamilyId, in the same
    // order.
    u32 entry = 0;
    if (FindEntry(kFamilyId + k, 0, &entry)) HandOver(entry, version[k], nullptr, false);
  }
  m_cards.assign(cards, cards + count);
  for (SCardRecord& c : m_cards) {
    c.name = CardName(c.data[0]);
    // Unknown kinds all get the code kCardKinds, one past the last valid kind.
    c.code = c.data[0] < kCardKinds ? c.data[0] : static_cast<u8>(kCardKinds);
  }
  m_hasCards = true;
  // BuildEntries mostly switches things on, so values left from a card that is no longer fitted
  // would survive without this clearing.
  for (SInterpEntry& e : m_entries) {
    e.active = 0;
    std::fill(e.availability.begin(), e.availability.end(), 0);
  }
  return BuildEntries();
}

// When a kind occurs more than once the last record wins. The pointer leads into m_cards and is
// invalid once SetConfiguration assigns a new list.
const SCardRecord* CFerroInterpret::LastCard(u8 kind) const {
  const SCardRecord* last = nullptr;
  for (const SCardRecord& c : m_cards)
    if (c.data[0] == kind) last = &c;
  return last;
}

// Packs two bytes into one comparable number: 2 and 13 give 213. The second part is capped at 99
// so that it cannot spill into the hundreds. Without a processor card the result is 0, which fails
// every minimum-version test.
u32 CFerroInterpret::ProcessorVersion() const {
  const SCardRecord* p = LastCard(kCardProcessor);
  if (!p) return 0;
  return p->data[3] * 100u + (p->data[4] > 99 ? 99u : p->data[4]);
}

const SCardRecord5* CFerroInterpret::LastOption(u8 kind) const {
  const SCardRecord5* last = nullptr;
  for (const SCardRecord5& r : m_options)
    if (r.kind == kind) last = &r;
  return last;
}

// Needs cards and a version, otherwise returns false without touching the entries. Option records
// are optional: a missing one means no restriction.
bool CFerroInterpret::BuildEntries() {
  if (!m_hasCards || !HasVersion()) return false;

  const u8 variant = UnitVariant();
  const u32 v = ProcessorVersion();
  const SCardRecord* addd[2] = {LastCard(kCardAddd1), LastCard(kCardAddd2)};
  const SCardRecord* dac[2] = {LastCard(kCardDac1), LastCard(kCardDac2)};
  const SCardRecord* phd = LastCard(kCardPhd);
  const SCardRecord5* rec0 = LastOption(kOptionAdGroups);
  const SCardRecord5* rec1 = LastOption(kOptionDaGroups);
  const SCardRecord5* rec2 = LastOption(kOptionLimits);
  const bool anyAddd = addd[0] || addd[1];
  const bool anyDac = dac[0] || dac[1];
  // A missing card yields 0, which is also a possible variant, so code that tests for 0 or for
  // inequality must check the pointer as well.
  const auto cardVariant = [](const SCardRecord* c) { return c ? c->data[1] : 0; };

  // Validity: in strict mode only the cards this host knows how to run may be fitted.
  bool invalid = false;
  // The strict check needs all four conditions; in any other case the unit is reported as valid.
  if (rec2 && variant == 3 && v >= 213 && rec2->data[1] == 1) {
    for (const SCardRecord& c : m_cards) {
      switch (c.data[0]) {
        case kCardProcessor:
        case kCardFrontPanel:
        case kCardMonitor:
        case kCardAddd1:
        case kCardAddd2:
        case kCardPhd:
        case kCardDac1:
        case kCardDac2:
          break;
        default:
          invalid = true;
      }
    }
  }
  // An invalid unit is only reported; the entries are still built below.
  if (IUnitDataCallback* session = Session()) session->SetValid(!invalid);

  // Group values: groups 0 and 1 belong to the first card, 2 and 3 to the second.
  const auto noFittedGroup = [](const SCardRecord5* rec, const SCardRecord* const cards[2]) {
    if (!rec) return false;
    for (u32 k = 0; k < 4; ++k)
      if (rec->data[k] != 0 && cards[k / 2]) return false;
    return true;
  };
  const bool noAdGroup = noFittedGroup(rec0, addd);
  const bool noDaGroup = noFittedGroup(rec1, dac);
  // Each group sets two neighbouring channels: group 1 sets keys 2 and 3. Without a record, every
  // group of a fitted card counts as present.
  for (u32 k = 0; k < 4; ++k) {
    const float ad = (addd[k / 2] && (!rec0 || rec0->data[k] != 0)) ? 1.0f : 0.0f;
    const float da = (dac[k / 2] && (!rec1 || rec1->data[k] != 0)) ? 1.0f : 0.0f;
    for (u32 key = 2 * k; key <= 2 * k + 1; ++key) {
      u32 entry = 0;
      if (FindEntry(kAdConfiguration, key, &entry)) HandOver(entry, ad, nullptr, false);
      if (FindEntry(kDaConfiguration, key, &entry)) HandOver(entry, da, nullptr, false);
    }
  }

  // Sample rate k = 0..9 may be chosen on this unit.
  const auto rateAllowed = [&](u32 k) {
    if (k <= 3) return true;
    if (variant == 2 && addd[0] && addd[1] && cardVariant(addd[0]) == 18 && cardVariant(addd[1]) == 18 &&
        k <= 8)
      return true;
    if (variant == 3) {
      for (const SCardRecord* c : addd) {
        const u8 cv = cardVariant(c);
        // The pointer test keeps an empty slot, whose variant also reads as 0, from blocking the
        // higher rates.
        if (c && (cv == 0x00 || cv == 0x10 || cv == 0x11)) return false;
      }
      const bool second19 = !addd[1] || cardVariant(addd[1]) == 19;
      if (anyDac) return true;
      if (addd[0] && !(cardVariant(addd[0]) == 19 && second19)) return true;
      // With variant 19 in the first slot and the second slot empty or also 19, rates 4 and 5 are
      // added but 6 to 9 stay closed.
      if (addd[0] && cardVariant(addd[0]) == 19 && second19 && k <= 5) return true;
    }
    return false;
  };

  // Each entry's activity and the values it may take, from the fitted cards and option records.
  const auto setAll = [](SInterpEntry& e, u8 on) {
    std::fill(e.availability.begin(), e.availability.end(), on);
  };
  // Values beyond the row's own list are ignored, so callers need not know its length.
  const auto mark = [](SInterpEntry& e, u32 value, u8 on) {
    if (value < e.availability.size()) e.availability[value] = on;
  };
  // In each case the cards switch on first and the option record takes away afterwards. Reversing
  // the two would bring back groups the record excludes.
  for (SInterpEntry& e : m_entries) {
    const u32 id = e.desc.paramId;
    const u32 ch = e.desc.key;
    const u32 channels = ChannelsOf(e.desc.flags);
    // Channels in the lower half belong to the first card, the rest to the second. Channel 5 of
    // eight gives half 1 and group 2; channel 2 of four gives the same.
    const u32 half = channels > 1 ? (ch < channels / 2 ? 0 : 1) : 0;
    // Groups: an eight-channel row's channels 2k and 2k + 1 form group k; a four-channel row's
    // channel k is group k.
    const u32 group = channels == 8 ? ch / 2 : ch;
    const SCardRecord* card = addd[half];
    const SCardRecord* dacCard = dac[half];
    // -1 stands for no record or no such group, which must stay distinct from 0, a group that is
    // switched off.
    const int rec0Byte = (rec0 && group < 4) ? rec0->data[group] : -1;
    const int rec1Byte = (rec1 && group < 4) ? rec1->data[group] : -1;

    switch (id) {
      case kAdDdSource:
        if (card) {
          e.active = 1;
          mark(e, 0, 1);
          if (cardVariant(card) != 18) {
            mark(e, 1, 1);
            mark(e, 2, 1);
          }
          if (cardVariant(card) != 18 && cardVariant(card) != 20 && variant != 3) {
            // Pairs of card kind and source value. Value 10 is absent here, while the DA Source
            // list below uses it for SDIF-3.
            static const u8 digital[][2] = {{kCardAesEbu, 3}, {kCardSpdif, 4}, {kCardOptical, 5},
                                            {kCardTdif, 6},   {kCardPhd, 7},   {kCardProTools, 8},
                                            {kCardAes8, 9},   {kCardMadi, 11}};
            for (const auto& d : digital)
              if (Fitted(d[0])) mark(e, d[1], 1);
          }
        }
        if (rec0Byte == 0) {
          e.active = 0;
          for (u32 x = 0; x <= 2; ++x) mark(e, x, 0);
        } else if (rec0Byte == 1) {
          mark(e, 1, 0);
          mark(e, 2, 0);
        }
        break;
      case kAdInput:
        if (card && cardVariant(card) != 18) {
          e.active = 1;
          mark(e, 0, 1);
          mark(e, 1, 1);
        }
        // Both 0 and 1 remove the input choice, and the microphone and delay rows below follow the
        // same rule; phase, mute and signal rows go only at 0.
        if (rec0Byte == 0 || rec0Byte == 1) {
          e.active = 0;
          setAll(e, 0);
        }
        break;
      case kMicGain:
      case kDelay:
      case kLowCut:
      case kPhantomPower:
        if (card && cardVariant(card) != 18) e.active = 1;
        // The lower bound is needed because -1, no record, must not switch the row off.
        if (rec0Byte >= 0 && rec0Byte < 2) e.active = 0;
        break;
      case kPhaseInversion:
      case kAdMute:
      case kAdDdSignal:
      case kAdDdOverload:
        if (card) e.active = 1;
        if (rec0Byte == 0) e.active = 0;
        break;
      case kDdCarrier:
        // Channels 0-3 follow the first AD/DD card and 4-7 the second, as for the other
        // per-channel AD rows and the groups of option record 0.
        if (card && cardVariant(card) != 18 && cardVariant(card) != 20 && variant != 3) e.active = 1;
        if (rec0Byte == 0) e.active = 0;
        break;
      case kDaSignal:
      case kDaCarrier:
        if (dacCard) e.active = 1;
        if (rec1Byte == 0) e.active = 0;
        break;
      case kDaMute:
        if (variant == 3 && dacCard && dacCard->data[3] >= 3 && dacCard->data[4] >= 32) e.active = 1;
        if (rec1Byte == 0) e.active = 0;
        break;
      case kSampleRate:
      case kSampleRateMode:
      case kAudioMode:
        e.active = 1;
        // Three rows share this walk over the rates. Sample Rate Mode folds pairs, so 4 and 5 both
        // mean 2; Audio Mode uses rate 0 as 0 and 6 to 9 as 1 to 4. With a limit of 4, mode 2 is
        // marked at rate 4 and cleared at rate 5.
        for (u32 k = 0; k <= 9; ++k) {
          int value = -1;
          if (id == kSampleRate) value = static_cast<int>(k);
          if (id == kSampleRateMode && k <= 5) value = static_cast<int>(k / 2);
          if (id == kAudioMode) value = k == 0 ? 0 : (k >= 6 ? static_cast<int>(k) - 5 : -1);
          if (value < 0) continue;
          if (rateAllowed(k)) mark(e, static_cast<u32>(value), 1);
          // The limit record comes after: a value that stands for two rates ends with the
          // decision of the higher one.
          if (rec2 && k > rec2->data[0]) mark(e, static_cast<u32>(value), 0);
        }
        break;
      case kSyncInput:
        e.active = 1;
        for (u32 x : {0u, 1u, 2u, 5u}) mark(e, x, 1);
        // Value 4 needs one of the cards that also give Digital In Sync a source below, so the two
        // lists have to be kept in step.
        if (Fitted(kCardAesEbu) || Fitted(kCardSpdif) || Fitted(kCardOptical) || Fitted(kCardTdif) ||
            Fitted(kCardAes8) || Fitted(kCardSdif3) || Fitted(kCardMadi) || (phd && cardVariant(phd) == 0x40))
          mark(e, 4, 1);
        if (Fitted(kCardProTools)) mark(e, 3, 1);
        break;
      case kDigInSync: {
        static const u8 sources[][2] = {{kCardAesEbu, 1}, {kCardSpdif, 2}, {kCardOptical, 3}, {kCardTdif, 4},
                                        {kCardAes8, 7},   {kCardSdif3, 8}, {kCardMadi, 9}};
        for (const auto& s : sources) {
          if (Fitted(s[0])) {
            e.active = 1;
            mark(e, s[1], 1);
          }
        }
        if (phd && cardVariant(phd) == 0x40) {
          e.active = 1;
          mark(e, 5, 1);
        }
        break;
      }
      case kVideoSync:
        e.active = 1;
        setAll(e, 1);
        break;
      case kClockOutput:
        e.active = 1;
        setAll(e, 1);
        // A missing processor card counts as version 0 and so loses value 1 too.
        if (variant == 1 && v <= 200) mark(e, 1, 0);
        break;
      case kSampleRateAdapt:
        if (v >= 211 && phd && cardVariant(phd) == 0x58) {
          e.active = 1;
          mark(e, 0, 1);
          mark(e, 5, 1);
        }
        break;
      case kDither:
        e.active = variant == 1 ? 1 : 0;
        setAll(e, 1);
        break;
      case kLineLevel:
        if (anyAddd) {
          e.active = 1;
          setAll(e, 1);
        }
        if (noAdGroup) {
          e.active = 0;
          setAll(e, 0);
        }
        break;
      case kDaSource:
        if (anyDac) {
          e.active = 1;
          if (anyAddd) mark(e, 0, 1);
          static const u8 sources[][2] = {{kCardAesEbu, 3}, {kCardSpdif, 4},  {kCardOptical, 5},
                                          {kCardTdif, 6},   {kCardPhd, 7},    {kCardProTools, 8},
                                          {kCardAes8, 9},   {kCardSdif3, 10}, {kCardMadi, 11}};
          for (const auto& s : sources)
            if (Fitted(s[0])) mark(e, s[1], 1);
        }
        if (noDaGroup) {
          e.active = 0;
          setAll(e, 0);
        }
        // Source 0 depends on the AD side, so it goes when the record leaves no AD group, even if
        // an AD/DD card is fitted.
        if (noAdGroup) mark(e, 0, 0);
        break;
      case kTdifMode:
        if (Fitted(kCardTdif)) {
          e.active = 1;
          setAll(e, 1);
        }
        break;
      case kMadiFrameRate:
      case kMadiFrameUsage:
        if (Fitted(kCardMadi)) {
          e.active = 1;
          setAll(e, 1);
        }
        break;
      case kMadi1stOutCh:
        if (Fitted(kCardMadi) && anyAddd) e.active = 1;
        if (noAdGroup) e.active = 0;
        break;
      case kMadiEnableIns:
        if (Fitted(kCardMadi)) {
          e.active = 1;
          // Start from the row's own limit each time, so a card fitted again lifts it again.
          e.desc.softMax = m_rows[id].desc.softMax;
          if (!addd[0]) e.desc.softMax = 0.0f;
          // When a group record exists it overrides the line above and sets the limit to one end
          // of the range.
          if (rec0) e.desc.softMax = noAdGroup ? e.desc.min : e.desc.max;
        }
        break;
      case kMadi1stInCh:
      case kMadiRxMode:
        if (Fitted(kCardMadi) && anyDac) {
          e.active = 1;
          setAll(e, 1);
        }
        break;
      case kProToolsHdMode:
        if (phd && v >= 211) {
          if (cardVariant(phd) == 0x58) e.active = 1;
          setAll(e, 1);
        }
        break;
      default:
        // Identity, status and configuration rows.
        if ((id >= kFamilyId && id <= kUnitName) || (id >= kDaUnlock && id <= kPropertyEvent)) {
          e.active = 1;
          setAll(e, 1);
        }
        break;
    }
  }

  // One forced report, so that observers always learn that the configuration was rebuilt.
  u32 pulse = 0;
  if (FindEntry(kPropertyEvent, 0, &pulse)) HandOver(pulse, 0.0f, nullptr, true);
  return true;
}
