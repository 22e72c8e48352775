/*
 * Checks a byte queue of fixed capacity through its result codes and the bytes it holds
 * afterwards. Most tests start from a queue filled with known values, try a call at or past a
 * limit, and then read the count or a byte back to show that a refused call changed nothing.
 */
#include "shared/DataQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Position i holds i modulo 256. The count must not pass the capacity, or the Push expectation
// fails.
std::unique_ptr<CDataQueue> Filled(std::int32_t capacity, std::int32_t count) {
  auto q = CDataQueue::Create(capacity);
  for (std::int32_t i = 0; i < count; ++i) {
    u8 b = static_cast<u8>(i);
    EXPECT_EQ(q->Push(&b), S_OK);
  }
  return q;
}

// Starting at -1 keeps a GetCount that wrote nothing from looking like an empty queue.
std::int32_t CountOf(const CDataQueue& q) {
  std::int32_t n = -1;
  EXPECT_EQ(q.GetCount(&n), S_OK);
  return n;
}

}  // namespace

TEST(DataQueue, CapacityIsTheFactoryParameter) {
  for (std::int32_t cap : {CDataQueue::kUnitCapacity, 2048}) {
    auto q = Filled(cap, cap);
    EXPECT_EQ(q->GetCapacity(), cap);
    u8 b = 0xAB;
    EXPECT_EQ(q->Push(&b), E_FAIL) << cap;
    EXPECT_EQ(CountOf(*q), cap);
    u8 last = 0;
    EXPECT_EQ(q->GetAt(cap - 1, &last), S_OK);
    // With 2048 the last position holds 2047 modulo 256, which is 255, so an overwrite by 0xAB
    // would show.
    EXPECT_EQ(last, static_cast<u8>(cap - 1)) << "the refused byte must not overwrite";
  }
  EXPECT_EQ(CDataQueue::Create(0), nullptr);
  EXPECT_EQ(CDataQueue::Create(-5), nullptr);
}

TEST(DataQueue, GetAtBounds) {
  auto q = Filled(8, 3);
  u8 out = 0x55;
  struct {
    std::int32_t pos;
    HRESULT want;
  } cases[] = {{-1, E_KV_INVALID}, {0, S_OK}, {2, S_OK}, {3, E_KV_INVALID}, {8, E_KV_INVALID}};
  for (const auto& c : cases) EXPECT_EQ(q->GetAt(c.pos, &out), c.want) << c.pos;
  EXPECT_EQ(q->GetAt(1, &out), S_OK);
  EXPECT_EQ(out, 1);
}

TEST(DataQueue, NullPointers) {
  auto q = Filled(4, 1);
  EXPECT_EQ(q->Push(nullptr), E_POINTER);
  EXPECT_EQ(q->GetAt(0, nullptr), E_POINTER);
  EXPECT_EQ(q->GetCount(nullptr), E_POINTER);
  EXPECT_EQ(q->PushBlock(nullptr, 2), E_POINTER);
  EXPECT_EQ(CountOf(*q), 1);
}

TEST(DataQueue, ClearEmptiesAndAllowsReuse) {
  auto q = Filled(4, 4);
  EXPECT_EQ(q->Clear(), S_OK);
  EXPECT_EQ(CountOf(*q), 0);
  u8 out;
  EXPECT_EQ(q->GetAt(0, &out), E_KV_INVALID);
  EXPECT_EQ(q->Clear(), S_OK) << "clearing an empty queue";
  u8 b = 9;
  EXPECT_EQ(q->Push(&b), S_OK);
  EXPECT_EQ(q->GetAt(0, &out), S_OK);
  EXPECT_EQ(out, 9);
}

TEST(DataQueue, PushBlockIsAllOrNothing) {
  auto q = Filled(8, 5);
  const std::vector<u8> block = {0xF0, 0x7D, 0x06, 0xF7};
  // 5 + 4 would pass 8, while the 3 bytes tried next fill it exactly.
  EXPECT_EQ(q->PushBlock(block.data(), 4), E_FAIL);
  EXPECT_EQ(CountOf(*q), 5) << "no part of a refused block is queued";
  EXPECT_EQ(q->PushBlock(block.data(), 3), S_OK);
  EXPECT_EQ(CountOf(*q), 8);
  for (std::int32_t i = 0; i < 3; ++i) {
    u8 out;
    ASSERT_EQ(q->GetAt(5 + i, &out), S_OK);
    EXPECT_EQ(out, block[i]);
  }
  EXPECT_EQ(q->PushBlock(block.data(), 0), S_OK);
  EXPECT_EQ(q->PushBlock(block.data(), -1), E_KV_INVALID);
  EXPECT_EQ(CountOf(*q), 8);
}
