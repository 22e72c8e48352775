// The older converter's byte codec: values to control changes and texts, and bytes to values.

#include "FerroTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ferro_test;

namespace {

// Runs values through the older converter's codec in both directions and compares bytes and floats
// exactly or nearly so. SendValue takes a row, key and value, and its messages are read back from
// the session of a Unit; DecodeValue takes bytes and fills a float. An empty wire list in a case
// means that no message may go out. Loops that compare sent messages clear the session before each
// send, so that only that send is seen.
struct SendCase {
  u32 row;
  u32 key;
  float value;
  std::vector<Bytes> wire;
};

struct DecodeCase {
  u32 row;
  u32 key;
  Bytes bytes;
  float value;
};

}  // namespace

// A two-byte value sends its whole part first, then the rest on the controller 0x20 higher, with
// the key added to both. Mic Gain is shifted by 18 and counts halves: 10.5 becomes 28.5, so 0x1C
// and then 0x40, and key 3 moves controllers 0x04 and 0x24 to 0x07 and 0x27. Clock Output swaps 1
// and 2 on the wire, so its value cannot be copied straight into the byte.
TEST(FerroCodec, ValuesBecomeControlChanges) {
  const SendCase cases[] = {
      {F::kMicGain, 0, -17.5f, {{0xB0, 0x04, 0x00}, {0xB0, 0x24, 0x40}}},
      {F::kMicGain, 0, 72.0f, {{0xB0, 0x04, 0x5A}, {0xB0, 0x24, 0x00}}},
      {F::kMicGain, 0, -18.0f, {{0xB0, 0x04, 0x00}, {0xB0, 0x24, 0x00}}},
      {F::kMicGain, 3, 10.5f, {{0xB0, 0x07, 0x1C}, {0xB0, 0x27, 0x40}}},
      {F::kMicGain, 7, 71.9f, {{0xB0, 0x0B, 0x59}, {0xB0, 0x2B, 0x40}}},  // half steps, rounded down
      {F::kDelay, 0, 12.3f, {{0xB0, 0x0C, 0x0C}, {0xB0, 0x2C, 0x27}}},    // 38.4/128 goes up to 39
      {F::kDelay, 1, 12.5f, {{0xB0, 0x0D, 0x0C}, {0xB0, 0x2D, 0x40}}},    // exactly 64/128
      {F::kDelay, 0, 100.0f, {{0xB0, 0x0C, 0x64}, {0xB0, 0x2C, 0x00}}},
      // A fraction above 127/128 would need 128, a status byte: it stays at 127.
      {F::kDelay, 0, 99.999f, {{0xB0, 0x0C, 0x63}, {0xB0, 0x2C, 0x7F}}},
      {F::kClockOutput, 0, 1.0f, {{0xB0, 0x65, 0x02}}},
      {F::kClockOutput, 0, 2.0f, {{0xB0, 0x65, 0x01}}},
      {F::kClockOutput, 0, 0.0f, {{0xB0, 0x65, 0x00}}},
      {F::kLineLevel, 0, 1.0f, {{0xB0, 0x6B, 0x1E}}},
      {F::kLineLevel, 0, 0.0f, {{0xB0, 0x6B, 0x15}}},
      {F::kPhaseInversion, 2, 1.0f, {{0xB0, 0x42, 0x40}}},
      {F::kLowCut, 0, 0.0f, {{0xB0, 0x48, 0x00}}},
      {F::kAdMute, 7, 1.0f, {{0xB0, 0x57, 0x40}}},
      {F::kDaMute, 1, 1.0f, {{0xB0, 0x59, 0x40}}},
      {F::kAdDdSource, 2, 4.0f, {{0xB0, 0x69, 0x04}}},
      {F::kSampleRate, 0, 3.0f, {{0xB0, 0x61, 0x03}}},
      {F::kDigInSync, 0, 2.0f, {{0xB0, 0x64, 0x02}}},
      {F::kUnitId, 0, 42.0f, {{0xB0, 0x73, 0x2A}}},
      {F::kSampleRateAdapt, 0, 5.0f, {{0xB0, 0x7E, 0x05}}},
      {F::kAdInput, 0, 1.0f, {}},     // no bytes of its own
      {F::kAdDdSignal, 0, 1.0f, {}},  // locked: nothing happens
  };
  for (const SendCase& c : cases) {
    Unit unit(VariantOne());
    unit.session.Clear();
    EXPECT_EQ(unit.adapt.Ferro().SendValue(unit.Entry(c.row, c.key), c.value, nullptr, true), KV_OK);
    EXPECT_EQ(unit.session.Wire(), c.wire) << "row " << c.row << " key " << c.key << " value " << c.value;
  }
}

// The raw block must take the new value even when the send flag is off, so it cannot be filled
// from the sent messages alone.
TEST(FerroCodec, SentBytesUpdateTheRawBlock) {
  Unit unit(VariantOne());
  ASSERT_EQ(unit.adapt.Ferro().SendValue(unit.Entry(F::kDelay, 1), 12.3f, nullptr, false), KV_OK);
  EXPECT_TRUE(unit.session.sent.empty());  // without send nothing goes out
  // Positions 84 and 85 less 18 give indexes 66 and 67, the whole part and then the fraction.
  EXPECT_EQ(unit.adapt.Ferro().Raw()[84 - 18], 0x0C);
  EXPECT_EQ(unit.adapt.Ferro().Raw()[85 - 18], 0x27);
}

// Decoding undoes the packing: 0x5A and 0x40 are 90 + 0.5 - 18 = 72.5. A half step and a switch
// both count from 0x40, so 0x3F adds nothing. Clock Output byte 3 is not sent for any of the
// values 0 to 2 and reads as 0.
TEST(FerroCodec, BytesBecomeValues) {
  const DecodeCase cases[] = {
      {F::kMicGain, 0, {0x5A, 0x40}, 72.5f},  // the codec does not clamp
      {F::kMicGain, 0, {0x00, 0x40}, -17.5f}, {F::kMicGain, 0, {0x12, 0x3F}, 0.0f},
      {F::kDelay, 0, {0x0C, 0x27}, 12.3f},                                         // 39 x 10 / 128 = 3 tenths
      {F::kDelay, 0, {0x0C, 0x7F}, 12.9f},    {F::kDelay, 0, {0x00, 0x0C}, 0.0f},  // 12 x 10 / 128 = 0
      {F::kPhaseInversion, 0, {0x3F}, 0.0f},  {F::kPhaseInversion, 0, {0x40}, 1.0f},
      {F::kDaMute, 0, {0x7F}, 1.0f},          {F::kClockOutput, 0, {0x01}, 2.0f},
      {F::kClockOutput, 0, {0x02}, 1.0f},     {F::kClockOutput, 0, {0x03}, 0.0f},
      {F::kLineLevel, 0, {24}, 0.0f},         {F::kLineLevel, 0, {25}, 1.0f},
      {F::kAdDdSignal, 0, {0}, 0.0f},         {F::kAdDdSignal, 0, {2}, 1.0f},
      {F::kAdDdOverload, 0, {1}, 0.0f},       {F::kAdDdOverload, 0, {2}, 1.0f},
      {F::kSampleRate, 0, {7}, 7.0f},         {F::kMadiChCount, 0, {56}, 56.0f},
  };
  for (const DecodeCase& c : cases) {
    Unit unit(VariantOne());
    // No case expects -1, so a decode that returns true without writing a value is noticed.
    float v = -1.0f;
    ASSERT_TRUE(unit.adapt.Ferro().DecodeValue(unit.Entry(c.row, c.key), c.bytes.data(), &v)) << c.row;
    EXPECT_FLOAT_EQ(v, c.value) << "row " << c.row;
  }
  Unit unit(VariantOne());
  float v = 0.0f;
  // Both bytes are readable, so a refusal below is down to the row and not the input.
  const u8 b[2] = {1, 1};
  for (u32 row : {F::kAdInput, F::kPhantomPower, F::kUnitName, F::kAdConfiguration, F::kPropertyEvent})
    EXPECT_FALSE(unit.adapt.Ferro().DecodeValue(unit.Entry(row), b, &v)) << row;
  EXPECT_FALSE(unit.adapt.Ferro().DecodeValue(unit.Entry(F::kMicGain), nullptr, &v));
}

TEST(FerroCodec, DelayAndMicGainRoundTrip) {
  Unit unit(VariantOne());
  for (float delay = 0.0f; delay <= 100.0f; delay += 0.1f) {
    // Adding 0.1f again and again drifts, so each step is brought back to a whole tenth.
    const float value = std::round(delay * 10.0f) / 10.0f;
    unit.session.Clear();
    unit.adapt.Ferro().SendValue(unit.Entry(F::kDelay, 0), value, nullptr, true);
    ASSERT_EQ(unit.session.sent.size(), 2u);
    const u8 bytes[2] = {unit.session.sent[0].data[2], unit.session.sent[1].data[2]};
    ASSERT_LT(bytes[1], 0x80);
    float back = 0.0f;
    ASSERT_TRUE(unit.adapt.Ferro().DecodeValue(unit.Entry(F::kDelay, 0), bytes, &back));
    EXPECT_NEAR(back, value, 1e-4) << value;
  }
  for (float gain = -18.0f; gain <= 72.0f; gain += 0.5f) {
    unit.session.Clear();
    unit.adapt.Ferro().SendValue(unit.Entry(F::kMicGain, 0), gain, nullptr, true);
    const u8 bytes[2] = {unit.session.sent[0].data[2], unit.session.sent[1].data[2]};
    float back = 0.0f;
    ASSERT_TRUE(unit.adapt.Ferro().DecodeValue(unit.Entry(F::kMicGain, 0), bytes, &back));
    EXPECT_FLOAT_EQ(back, gain);
  }
}

// The name field has a fixed length, so each message is 16 bytes: three in front, twelve
// characters and 0xF7. Short names are filled with zeros and longer ones cut. An empty name is
// valid, while a null pointer is refused.
TEST(FerroCodec, NamesArePaddedToTwelveBytes) {
  struct Case {
    std::wstring name;
    Bytes wire;
  } cases[] = {
      {L"Booth A1", {0xF0, 0x7D, 0x08, 'B', 'o', 'o', 't', 'h', ' ', 'A', '1', 0, 0, 0, 0, 0xF7}},
      {L"", {0xF0, 0x7D, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF7}},
      {L"Control Room 2",
       {0xF0, 0x7D, 0x08, 'C', 'o', 'n', 't', 'r', 'o', 'l', ' ', 'R', 'o', 'o', 'm', 0xF7}},
      // Only printable ASCII goes on the wire: a byte of 0x80 or more would be a status byte.
      {L"Caf\u00e9\u00f7\r", {0xF0, 0x7D, 0x08, 'C', 'a', 'f', '?', '?', '?', 0, 0, 0, 0, 0, 0, 0xF7}},
  };
  for (const Case& c : cases) {
    Unit unit(VariantOne());
    unit.session.Clear();
    EXPECT_EQ(unit.adapt.Ferro().SendValue(unit.Entry(F::kUnitName), 0.0f, &c.name, true), KV_OK);
    ASSERT_EQ(unit.session.Wire().size(), 1u);
    EXPECT_EQ(unit.session.Wire()[0], c.wire);
    EXPECT_EQ(unit.session.Wire()[0].size(), 16u);
  }
  Unit unit(VariantOne());
  EXPECT_EQ(unit.adapt.Ferro().SendValue(unit.Entry(F::kUnitName), 0.0f, nullptr, true), KV_BAD_ARG);
  EXPECT_EQ(unit.adapt.Ferro().SendValue(unit.adapt.Ferro().EntryCount(), 0.0f, nullptr, true), KV_BAD_ARG);
}

// One byte feeds two rows: signal is on above 0 and overload from 2 up. The controller is 0x40
// plus the channel, hence 0x47 for channel 7.
TEST(FerroCodec, ControlChangeDecodedToSignalAndOverload) {
  struct Case {
    Bytes cc;
    u32 channel;
    float signal;
    float overload;
  } cases[] = {
      {{0xB1, 0x40, 0x02}, 0, 1.0f, 1.0f},
      {{0xB1, 0x40, 0x01}, 0, 1.0f, 0.0f},
      {{0xB1, 0x40, 0x00}, 0, 0.0f, 0.0f},
      {{0xB1, 0x47, 0x03}, 7, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    Unit unit(VariantOne());
    ASSERT_EQ(unit.Cc(c.cc[0], c.cc[1], c.cc[2]), KV_OK);
    EXPECT_FLOAT_EQ(unit.Value(0x10050, c.channel), c.signal);
    EXPECT_FLOAT_EQ(unit.Value(0x10058, c.channel), c.overload);
  }
  // Status bytes lie outside the raw block: the raw block does not change.
  Unit unit(VariantOne());
  // Copied out, because Raw() gives a pointer and comparing the block with itself would prove
  // nothing.
  const Bytes before(unit.adapt.Ferro().Raw(), unit.adapt.Ferro().Raw() + F::kRawLength);
  unit.Cc(0xB1, 0x63, 0x30);  // Madi ch. count
  EXPECT_FLOAT_EQ(unit.Value(0x800a0), 48.0f);
  EXPECT_EQ(Bytes(unit.adapt.Ferro().Raw(), unit.adapt.Ferro().Raw() + F::kRawLength), before);
}

// Code 16 is the first without a name. Higher codes are folded onto it in the card list, so
// Card(40) is reported as 16.
TEST(FerroCodec, CardKindsAreNamed) {
  EXPECT_STREQ(F::CardName(0), "Processor");
  EXPECT_STREQ(F::CardName(9), "PHD IF");
  EXPECT_STREQ(F::CardName(15), "MADI IF");
  EXPECT_STREQ(F::CardName(16), "Unknown");
  Unit unit({{1, 2, 0, 0}, {Card(3), Card(15), Card(40)}});
  int count = 0;
  const SCardRecord* cards = nullptr;
  ASSERT_TRUE(unit.adapt.GetCardList(&count, &cards));
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(cards[0].name, "ADDD 1");
  EXPECT_EQ(cards[1].code, 15);
  EXPECT_STREQ(cards[2].name, "Unknown");
  EXPECT_EQ(cards[2].code, 16);
}
