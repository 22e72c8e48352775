/*
 * Checks how a store of seven on/off rows describes, takes and reports its states, using a
 * subclass whose answer to a write the test picks. A test writes through SetValue, which asks
 * CheckValue about the row, then reads the row back and looks at what a recording observer was
 * told. Rows start at 1, so writing 0 is what makes a visible change. Observers are registered by
 * address and known by handles counted from 1, and the handle passed with a write names the one to
 * leave out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui/editor/LOParams.h"

namespace {

// The store with the editor's rule replaced by a settable answer per row.
class TestStore : public CLOParams {
 public:
  // The array has seven entries, so a larger index is turned away before it is read. The value
  // plays no part in the answer.
  tKvResult CheckValue(unsigned index, float) override { return index < 7 ? check[index] : KV_NOT_FOUND; }
  tKvResult check[7] = {};
};

struct Observer final : ILOParCallback {
  tKvResult OnLOParChanged(int event, unsigned index, float value, const std::wstring* text) override {
    calls.push_back({event, index, value, text});
    return 0;
  }
  struct Call {
    int event;
    unsigned index;
    float value;
    const std::wstring* text;
  };
  std::vector<Call> calls;
};

float Value(ILOParams& store, unsigned index) {
  // -1 is neither state, so a read that fails without writing cannot pass for 0 or 1.
  float v = -1;
  EXPECT_EQ(store.GetValue(index, &v, nullptr), KV_OK);
  return v;
}

}  // namespace

TEST(ViewStates, SevenExpandedSwitchRows) {
  TestStore store;
  EXPECT_EQ(store.GetParamCount(), 7u);
  for (unsigned i = 0; i < 7; ++i) {
    SParamDesc d;
    ASSERT_EQ(store.GetParamDesc(i, &d), KV_OK);
    EXPECT_EQ(d.paramId, i);
    EXPECT_EQ(d.flags, 1u);
    EXPECT_EQ(d.key, 0u);
    EXPECT_EQ(d.valueType, VT_SWITCH);
    EXPECT_EQ(d.max, 1.f);
    EXPECT_EQ(d.softMax, 1.f);
    EXPECT_EQ(d.defaultValue, 1.f);
    EXPECT_EQ(d.step, 1.f);
    EXPECT_EQ(d.name, nullptr);
    EXPECT_EQ(Value(store, i), 1.f);
  }
  SParamDesc d;
  EXPECT_EQ(store.GetParamDesc(7, &d), KV_BAD_ARG);
  EXPECT_EQ(store.GetParamDesc(0, nullptr), KV_BAD_ARG);
  float v;
  EXPECT_EQ(store.GetValue(7, &v, nullptr), KV_BAD_ARG);
  EXPECT_EQ(store.GetValue(0, nullptr, nullptr), KV_BAD_ARG);
  unsigned index = 99;
  EXPECT_EQ(store.FindParam(4, 0, &index), KV_OK);
  EXPECT_EQ(index, 4u);
  // A failed search still writes the index: 7, one past the last row, replacing the 4 from the
  // search before.
  EXPECT_EQ(store.FindParam(3, 1, &index), KV_NOT_FOUND);
  EXPECT_EQ(index, 7u) << "every row's key is 0";
  EXPECT_EQ(store.FindParam(0, 0, nullptr), KV_BAD_ARG);
}

TEST(ViewStates, WritesRoundToWholeStatesAndTellTheValueAsPassed) {
  TestStore store;
  Observer obs;
  ASSERT_EQ(store.RegisterParCallback(&obs), 1u);
  const std::wstring text = L"note";
  // 0.3 rounds to 0, which differs from the initial 1, so the write counts as a change; the
  // observer is to get 0.3 and the caller's own text pointer.
  EXPECT_EQ(store.SetValue(2, 0.3f, &text, 0), KV_OK);
  EXPECT_EQ(Value(store, 2), 0.f);
  ASSERT_EQ(obs.calls.size(), 1u);
  EXPECT_EQ(obs.calls[0].event, 0);
  EXPECT_EQ(obs.calls[0].index, 2u);
  EXPECT_FLOAT_EQ(obs.calls[0].value, 0.3f);
  EXPECT_EQ(obs.calls[0].text, &text);
  EXPECT_EQ(store.SetValue(2, 0.3f, nullptr, 0), KV_UNCHANGED) << "0.3 again changes nothing";
  EXPECT_EQ(store.SetValue(2, 0.f, nullptr, 0), KV_UNCHANGED);
  EXPECT_EQ(obs.calls.size(), 1u) << "nobody is told of an unchanged state";

  EXPECT_EQ(store.SetValue(2, 0.7f, nullptr, 0), KV_OK);
  EXPECT_EQ(Value(store, 2), 1.f);
  EXPECT_FLOAT_EQ(obs.calls.back().value, 0.7f);
  EXPECT_EQ(store.SetValue(2, 1.f, nullptr, 0), KV_UNCHANGED);
  EXPECT_EQ(store.SetValue(7, 0.f, nullptr, 0), KV_BAD_ARG);
  EXPECT_EQ(store.SetValue(3, NAN, nullptr, 0), KV_OUT_OF_RANGE);
  EXPECT_EQ(Value(store, 3), 1.f);
}

TEST(ViewStates, RefusedWritesLeaveRowAndObserversAlone) {
  TestStore store;
  Observer obs;
  store.RegisterParCallback(&obs);
  const struct {
    tKvResult check;
    tKvResult result;
    float stored;
  } cases[] = {{KV_INACTIVE, KV_INACTIVE, 1},
               {KV_NOT_FOUND, KV_NOT_FOUND, 1},
               {KV_READ_ONLY, KV_READ_ONLY, 1},
               {KV_NOT_APPLICABLE, KV_NOT_APPLICABLE, 0},
               {KV_CONFLICT, KV_CONFLICT, 0},
               {KV_SOFT_LIMIT, KV_SOFT_LIMIT, 0},
               {KV_OK, KV_OK, 0}};
  // A new store for each case puts the row back at 1, so that writing 0 is a change. The stored
  // column then doubles as the sign of a write let through, with one call for 0 and none for 1.
  for (const auto& c : cases) {
    TestStore s;
    Observer o;
    s.RegisterParCallback(&o);
    s.check[0] = c.check;
    EXPECT_EQ(s.SetValue(0, 0.f, nullptr, 0), c.result) << c.check;
    EXPECT_EQ(Value(s, 0), c.stored) << c.check;
    EXPECT_EQ(o.calls.size(), c.stored == 0 ? 1u : 0u) << c.check;
  }
}

TEST(ViewStates, ObserversInTableOrderSkippingTheWriter) {
  TestStore store;
  // Sized up front, since the store is given pointers to the elements and growth would move them.
  std::vector<Observer> observers(17);
  std::vector<unsigned> handles;
  for (int i = 0; i < 16; ++i) handles.push_back(store.RegisterParCallback(&observers[i]));
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(handles[i], i + 1);
  EXPECT_EQ(store.RegisterParCallback(&observers[16]), 0u) << "a seventeenth registration";
  EXPECT_EQ(store.RegisterParCallback(nullptr), 0u);

  // Handles start at 1, so skipping handle 3 leaves out observers[2].
  store.SetValue(5, 0.f, nullptr, 3);
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(observers[i].calls.size(), i == 2 ? 0u : 1u) << i;
  store.SetValue(5, 1.f, nullptr, 0);
  EXPECT_EQ(observers[2].calls.size(), 1u) << "skip handle 0 skips none, the writer too";

  EXPECT_TRUE(store.UnregisterParCallback(5));
  EXPECT_TRUE(store.UnregisterParCallback(5)) << "an empty slot too";
  EXPECT_FALSE(store.UnregisterParCallback(0));
  EXPECT_FALSE(store.UnregisterParCallback(17));
  EXPECT_EQ(store.RegisterParCallback(&observers[16]), 5u) << "the freed handle is handed out again";
  EXPECT_EQ(store.RegisterParCallback(&observers[16]), 0u);
}

TEST(ViewStates, TheShellKeepsStatesAcrossARestart) {
  TestStore before;
  before.SetValue(0, 0.f, nullptr, 0);
  before.SetValue(3, 0.f, nullptr, 0);
  std::vector<std::pair<unsigned, int>> saved;
  // Rows are saved out of order and without row 1, which still matches afterwards because both
  // stores leave it at its initial 1.
  for (unsigned index : {0u, 2u, 5u, 4u, 3u, 6u}) {
    float v;
    if (before.GetValue(index, &v, nullptr) == KV_OK) saved.emplace_back(index, static_cast<int>(v + 0.5f));
  }
  TestStore after;
  for (tKvResult& c : after.check) c = KV_NOT_APPLICABLE;  // no units yet: every state is taken
  for (auto [index, value] : saved) after.SetValue(index, static_cast<float>(value), nullptr, 0);
  for (unsigned i = 0; i < 7; ++i) EXPECT_EQ(Value(after, i), Value(before, i)) << i;
}
