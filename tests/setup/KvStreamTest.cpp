// The memory stream: reads and writes up to the capacity, the seek rules, copies between streams.

#include <gtest/gtest.h>

#include <vector>

#include "app/inventory/KvStream.h"

namespace {

// One row of the table: a single call on a fresh stream and the state expected after it. The count
// is compared only for reads and writes, so seek rows just carry 0 there.
struct SStreamCase {
  const char* name;
  unsigned capacity;
  int seek;        // position set first (Seek(seek, 0))
  const char* op;  // "read", "write", "seek0", "seek1", "seek2"
  int n;           // bytes or offset
  tKvResult result;
  unsigned count;     // bytes moved (read/write)
  unsigned position;  // afterwards
};

class KvStreamTable : public testing::TestWithParam<SStreamCase> {};

TEST_P(KvStreamTable, Case) {
  const SStreamCase& c = GetParam();
  CKvStream stream(c.capacity);
  // Seeking from the start may go beyond the capacity, which is how rows begin at position 60 in a
  // 10-byte stream.
  ASSERT_EQ(stream.Seek(c.seek, 0, nullptr), S_OK);
  // Read and write rows must keep n between 0 and 100: the calls use this buffer, and a negative n
  // would become a huge unsigned length.
  std::vector<u8> bytes(100, 0xAB);
  // The odd starting value makes a call that never sets the count fail, even in rows that expect
  // 0.
  unsigned moved = 12345, position = 0;
  const std::string op = c.op;
  // No row expects E_FAIL, so a misspelt op, which matches none of the branches below, fails the
  // test instead of passing silently.
  tKvResult r = E_FAIL;
  if (op == "read") r = stream.Read(bytes.data(), static_cast<unsigned>(c.n), &moved);
  if (op == "write") r = stream.Write(bytes.data(), static_cast<unsigned>(c.n), &moved);
  if (op == "seek0") r = stream.Seek(c.n, 0, &position);
  if (op == "seek1") r = stream.Seek(c.n, 1, &position);
  if (op == "seek2") r = stream.Seek(c.n, 2, &position);
  EXPECT_EQ(r, c.result);
  if (op == "read" || op == "write") {
    EXPECT_EQ(moved, c.count);
  }
  // Checked for refused calls too: a seek to -1 from the start must leave the position at 7.
  EXPECT_EQ(stream.GetPosition(), c.position);
}

// A short read succeeds, but a short write stores what fits and still returns E_ACCESSDENIED: at
// 10 of 14, 4 of 10 bytes go in. Relative seeks clamp the result, not the starting point: 3 - 5
// gives 0, while 60 - 55 gives 5 with a capacity of 10.
INSTANTIATE_TEST_SUITE_P(
    Stream, KvStreamTable,
    testing::Values(SStreamCase{"ReadAtEnd", 8, 8, "read", 4, S_OK, 0, 8},
                    SStreamCase{"ReadShort", 14, 10, "read", 10, S_OK, 4, 14},
                    SStreamCase{"ReadWhole", 20, 0, "read", 20, S_OK, 20, 20},
                    SStreamCase{"WriteShort", 14, 10, "write", 10, E_ACCESSDENIED, 4, 14},
                    SStreamCase{"WriteFits", 14, 4, "write", 10, S_OK, 10, 14},
                    SStreamCase{"ReadPastCapacity", 10, 60, "read", 5, S_OK, 0, 60},
                    SStreamCase{"WritePastCapacity", 10, 60, "write", 5, E_ACCESSDENIED, 0, 60},
                    SStreamCase{"SeekBackClamped", 50, 3, "seek1", -5, S_OK, 0, 0},
                    SStreamCase{"SeekForwardClamped", 50, 0, "seek1", 100, S_OK, 0, 50},
                    SStreamCase{"SeekNegativeFromStart", 50, 7, "seek0", -1, E_KV_INVALID, 0, 7},
                    SStreamCase{"SeekFromStartUnlimited", 50, 0, "seek0", 70, S_OK, 0, 70},
                    SStreamCase{"SeekQueryOnly", 50, 9, "seek1", 0, S_OK, 0, 9},
                    SStreamCase{"SeekFromEnd", 50, 0, "seek2", -10, S_OK, 0, 40},
                    SStreamCase{"SeekFromEndClamped", 50, 0, "seek2", 10, S_OK, 0, 50},
                    SStreamCase{"SeekBackFromBeyond", 10, 60, "seek1", -55, S_OK, 0, 5}),
    [](const testing::TestParamInfo<SStreamCase>& info) { return std::string(info.param.name); });

TEST(KvStream, ReadGivesWhatWasWritten) {
  CKvStream stream(6);
  const u8 in[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(stream.Write(in, 6, nullptr), S_OK);
  // The write left the position at the end, so without this seek the read would return 0 bytes.
  stream.Seek(2, 0, nullptr);
  u8 out[4] = {};
  unsigned read = 0;
  EXPECT_EQ(stream.Read(out, 4, &read), S_OK);
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[3], 6);
}

TEST(KvStream, NullsAndFreedStreams) {
  CKvStream stream(4);
  u8 b[4];
  EXPECT_EQ(stream.Read(nullptr, 1, nullptr), E_POINTER);
  EXPECT_EQ(stream.Write(nullptr, 1, nullptr), E_POINTER);
  EXPECT_EQ(stream.CopyTo(nullptr, 1, nullptr, nullptr), E_POINTER);
  stream.Free();
  EXPECT_EQ(stream.GetCapacity(), 0u);
  EXPECT_EQ(stream.Read(b, 1, nullptr), E_ACCESSDENIED);
  EXPECT_EQ(stream.Write(b, 1, nullptr), E_ACCESSDENIED);
  EXPECT_EQ(stream.Seek(0, 0, nullptr), E_ACCESSDENIED);
  CKvStream empty(0);
  EXPECT_EQ(empty.Read(b, 1, nullptr), E_ACCESSDENIED);
  // Origin 7 is invalid, yet the freed stream reports E_ACCESSDENIED: the lack of a buffer takes
  // precedence over the bad origin, which only a live stream reports.
  EXPECT_EQ(stream.Seek(0, 7, nullptr), E_ACCESSDENIED);
  CKvStream any(4);
  EXPECT_EQ(any.Seek(0, 7, nullptr), E_KV_INVALID);
}

// Source has 10 - 2 = 8 bytes left and target has room for 7 - 2 = 5. All 8 are consumed, so 7, 8
// and 9 are dropped, and the result is still S_OK; callers must compare the two counts to notice
// the loss.
TEST(KvStream, CopyToTakesAllAndPutsWhatFits) {
  CKvStream source(10), target(7);
  const u8 in[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  source.Write(in, 10, nullptr);
  source.Seek(2, 0, nullptr);
  target.Seek(2, 0, nullptr);
  unsigned read = 0, written = 0;
  EXPECT_EQ(source.CopyTo(&target, 100, &read, &written), S_OK);
  EXPECT_EQ(read, 8u);
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(source.GetPosition(), 10u);
  EXPECT_EQ(target.GetPosition(), 7u);
  EXPECT_EQ(target.Data()[2], 2);
  EXPECT_EQ(target.Data()[6], 6);
}

// The source still gives up its 4 bytes and the copy reports success, so a caller has to
// initialise the written count itself before relying on it.
TEST(KvStream, CopyIntoAStreamWithoutBufferTakesButPutsNothing) {
  CKvStream source(4), target(0);
  unsigned read = 0, written = 99;
  EXPECT_EQ(source.CopyTo(&target, 4, &read, &written), S_OK);
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(written, 99u);  // only set when the target has room at all
}

}  // namespace
