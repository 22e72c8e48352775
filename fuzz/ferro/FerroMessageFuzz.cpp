// Feeds the older converter's model what a unit may send: a configuration (version bytes and
// card records), then messages of every kind, mixed with writes of arbitrary values to arbitrary
// rows, as the host's parameter store makes them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "IUnitDataCallback.h"
#include "IUnitParCallback.h"
#include "unit/model/FerroAdapt.h"

namespace {

// One input drives one fresh CFerroAdapt from start to end. Reader hands out the bytes in order:
// first four for the version, then a card count and the cards, then operations until nothing is
// left. Init has to succeed before the configuration and the operations follow. NullSession and
// NullStore stand in for the two callbacks, and nothing is compared, so a failure shows only as a
// crash or a sanitizer report.
class NullSession : public IUnitDataCallback {
 public:
  bool SendToUnit(int kind, u8* data, u32 length) override {
    if (!data || (kind == 0 && length != 3) || (kind == 3 && length != 12)) return false;
    // Reads each byte up to the stated length, so a length larger than the buffer behind it can
    // show up under a memory checker.
    for (u32 i = 0; i < length; ++i) sink ^= data[i];
    return true;
  }
  HRESULT SetValid(bool) override { return 0; }
  u8 sink = 0;
};

class NullStore : public IUnitParCallback {
 public:
  tKvResult OnParamChanged(int, u32, float, const std::wstring*) override { return 0; }
  HRESULT OnProgress(bool, int) override { return 0; }
};

class Reader {
 public:
  Reader(const u8* data, size_t size) : m_data(data), m_size(size) {}
  bool Empty() const { return m_pos >= m_size; }
  // Past the end this gives 0, so an operation cut short still runs with zero arguments.
  u8 Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  // Returns fewer than n bytes when the input ends; callers that need a fixed length pad the
  // result.
  std::vector<u8> Bytes(size_t n) {
    std::vector<u8> out;
    while (n-- > 0 && !Empty()) out.push_back(Byte());
    return out;
  }

 private:
  const u8* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  NullSession session;
  NullStore store;
  // Declared after session and store, so it is destroyed before the objects it was given pointers
  // to.
  CFerroAdapt adapt;
  std::vector<u8> version = in.Bytes(4);
  version.resize(4, 0);
  if (!adapt.Init(&session, &store, version.data())) return 0;
  const u8 cardCount = in.Byte() % 24;
  std::vector<SCardRecord> cards(cardCount);
  for (SCardRecord& c : cards)
    for (u8& b : c.data) b = in.Byte() & 0x7F;
  adapt.SetConfiguration(version.data(), cards.data(), static_cast<int>(cards.size()));

  while (!in.Empty()) {
    const u8 op = in.Byte();
    switch (op % 8) {
      case 0: {  // a control change
        const std::vector<u8> cc = {static_cast<u8>(0xB0 | (in.Byte() & 0x0F)),
                                    static_cast<u8>(in.Byte() & 0x7F), static_cast<u8>(in.Byte() & 0x7F)};
        adapt.OnUnitMessage(0, cc.data(), 3);
        break;
      }
      case 1: {  // a message of any kind and length
        const std::vector<u8> body = in.Bytes(in.Byte());
        // The upper five bits of op give kinds 0 to 31: op 0x11 selects this case with kind 2. The
        // body may be empty.
        adapt.OnUnitMessage(op >> 3, body.data(), static_cast<int>(body.size()));
        break;
      }
      case 2: {  // a raw block
        std::vector<u8> raw = in.Bytes(CFerroInterpret::kRawLength);
        raw.resize(CFerroInterpret::kRawLength, 0);
        adapt.OnUnitMessage(2, raw.data(), static_cast<int>(raw.size()));
        break;
      }
      case 3:
      case 4: {  // a write of any value to any row
        const u32 row = in.Byte() % 190;
        const std::vector<u8> raw = in.Bytes(4);
        u32 bits = 0;
        for (u8 b : raw) bits = (bits << 8) | b;
        float value = 0.0f;
        if (op & 0x80) {
          __builtin_memcpy(&value, &bits, sizeof value);
        } else {
          // Half steps from -50 to 99.5: bits 250 gives (250 - 100) / 2 = 75. The other branch
          // takes the bits as they are, so NaN and infinities occur.
          value = static_cast<float>(static_cast<int>(bits % 300) - 100) / 2.0f;
        }
        std::wstring text(raw.begin(), raw.end());
        adapt.SetValue(row, value, &text, (op & 0x40) != 0, true, 0, false, false);
        break;
      }
      case 5: {  // a read
        float value = 0.0f;
        std::wstring text;
        adapt.GetValue(in.Byte() % 190, &value, &text);
        break;
      }
      case 6:  // the configuration again
        adapt.SetConfiguration(version.data(), cards.data(), static_cast<int>(cards.size()));
        break;
      default:
        adapt.RefreshLinkedRows(in.Byte() % 190);
        break;
    }
  }
  return 0;
}
