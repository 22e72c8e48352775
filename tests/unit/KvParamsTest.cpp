#include "KvParams.h"

#include "UnitTestDoubles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace unit_test;

// Before a unit model exists every parameter operation refuses with 11 and every unit command
// answers as a store without a model does.
TEST(KvParams, WithoutModel) {
  CKvParams store(nullptr, nullptr);
  u32 index = 7;
  float value = 0;
  std::wstring text;
  SParamDesc desc;
  int aux = 0;
  EXPECT_EQ(store.GetParamCount(), 0u);
  EXPECT_EQ(store.FindParam(kInt, 0, &index), KV_BAD_ARG);
  EXPECT_EQ(store.GetParamDesc(0, &desc), KV_BAD_ARG);
  EXPECT_EQ(store.GetParamName(0), "");
  EXPECT_EQ(store.GetParamAux(0, &aux), KV_BAD_ARG);
  EXPECT_EQ(store.GetValue(0, &value, &text), KV_BAD_ARG);
  EXPECT_EQ(store.SetValue(0, 1, &text, 0, false, 0, 0, false, false), KV_BAD_ARG);
  EXPECT_EQ(store.CheckValue(0, 1, 0), KV_BAD_ARG);
  EXPECT_EQ(store.SetLockOwner(0, 5), KV_BAD_ARG);
  EXPECT_EQ(store.GetLockOwner(5), 0);
  EXPECT_EQ(store.GetPpmCntl(), nullptr);

  int count = 0;
  const u8* data = nullptr;
  EXPECT_FALSE(store.GetCardList(&count, nullptr));
  EXPECT_FALSE(store.GetEntryTable(nullptr, &count));
  EXPECT_FALSE(store.SendCardRecords(nullptr, 0));
  EXPECT_EQ(store.GetRawBlock(&count, &data), E_ACCESSDENIED);
  EXPECT_EQ(store.SendRawBlock(0, nullptr), E_ACCESSDENIED);
  for (HRESULT hr : {store.RestoreDefaults(), store.Resync(true), store.Restart(false),
                     store.SetBootMode(true), store.Identify(3),
                     store.SetNetworkSettings(0, 0, L"", L"", L"", L""), store.ProgramFirmware(1, "S3")})
    EXPECT_EQ(hr, E_FAIL);
}

class KvParamsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(adapt.InitParamTable());
    adapt.ActivateAll();
    store.SetUnitParams(&adapt);
    handle = store.RegisterParCallback(&observer);
  }
  u32 Row(u32 id, u32 key = 0) { return adapt.Row(id, key); }
  tKvResult Set(u32 row, float v, bool force = false, u8 link = 0, u32 skip = 0) {
    return store.SetValue(row, v, nullptr, skip, false, link, 0, false, force);
  }

  SmallCatalogue catalogue;
  CKvParams store{nullptr, nullptr};
  TestAdapt adapt{catalogue.source, &store};
  RecordingObserver observer;
  u32 handle = 0;
};

// The store's own checks come before the adapter's: read-only before hidden on writes, hidden on
// reads; the descriptor of a hidden row stays readable.
TEST_F(KvParamsFixture, HiddenReadOnlyAndInactiveRows) {
  float v = 0;
  SParamDesc desc;
  struct Case {
    u32 id;
    tKvResult get, set;
  } cases[] = {
      {kHidden, KV_HIDDEN, KV_HIDDEN},
      {kReadOnly, KV_OK, KV_READ_ONLY},
      {kReadOnlyHidden, KV_HIDDEN, KV_READ_ONLY},
      {kNotReadable, KV_NOT_READABLE, KV_OK},
      {kModelLocked, KV_OK, KV_READ_ONLY},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store.GetValue(Row(c.id), &v, nullptr), c.get) << c.id;
    EXPECT_EQ(Set(Row(c.id), 5), c.set) << c.id;
    EXPECT_EQ(store.GetParamDesc(Row(c.id), &desc), KV_OK) << c.id;
  }
  EXPECT_EQ(observer.events.size(), 1u);  // only the not-readable row took the write

  // An inactive row refuses before the owner is looked at.
  adapt.SetActive(Row(kInt), false);
  adapt.SetOwner(Row(kInt), 42);
  EXPECT_EQ(store.CheckValue(Row(kInt), 5, 0), KV_INACTIVE);
  EXPECT_EQ(Set(Row(kInt), 5), KV_INACTIVE);
  adapt.SetActive(Row(kInt), true);
  EXPECT_EQ(Set(Row(kInt), 5), KV_READ_ONLY);
  EXPECT_EQ(store.SetValue(Row(kInt), 5, nullptr, 0, false, 0, 42, false, false), KV_OK);

  EXPECT_EQ(store.GetValue(12345, &v, nullptr), KV_BAD_ARG);
  EXPECT_EQ(store.SetValue(12345, 1, nullptr, 0, false, 0, 0, false, false), KV_BAD_ARG);
}

// An equal value is "unchanged" (1): nothing stored, sent or announced; force stores, sends and
// announces it anyway.
TEST_F(KvParamsFixture, EqualValueAgainstForce) {
  const u32 row = Row(kInt, 1);  // holds its default 2
  EXPECT_EQ(Set(row, 2), KV_UNCHANGED);
  EXPECT_EQ(Set(row, 2.4f), KV_UNCHANGED);
  EXPECT_TRUE(observer.events.empty());
  EXPECT_TRUE(adapt.sent.empty());

  EXPECT_EQ(Set(row, 2, /*force=*/true), KV_OK);
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].event, PE_VALUE);
  EXPECT_EQ(adapt.sent, std::vector<u32>{row});
}

// Observers receive the value as the caller passed it; the writer's own handle is skipped; the
// link flag turns the event into 4.
TEST_F(KvParamsFixture, WriteNotifications) {
  RecordingObserver other;
  const u32 h2 = store.RegisterParCallback(&other);
  ASSERT_EQ(h2, handle + 1);

  EXPECT_EQ(Set(Row(kInt), 2.6f, false, 0, /*skip=*/handle), KV_OK);
  EXPECT_TRUE(observer.events.empty());
  ASSERT_EQ(other.events.size(), 1u);
  EXPECT_FLOAT_EQ(other.events[0].value, 2.6f);  // stored as 3, reported as written
  float v = 0;
  EXPECT_EQ(store.GetValue(Row(kInt), &v, nullptr), KV_OK);
  EXPECT_EQ(v, 3.0f);

  EXPECT_EQ(Set(Row(kFloat), 7.5f, false, /*link=*/1), KV_OK);
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].event, PE_LINKED);
  EXPECT_EQ(other.events.back().event, PE_LINKED);

  // A refused write tells nobody.
  EXPECT_EQ(Set(Row(kFloat), 11.0f), KV_OUT_OF_RANGE);
  EXPECT_EQ(observer.events.size(), 1u);
}

// A warning stores the value; observers see what was stored; nothing is sent unless sendAlways,
// whose send result then replaces the warning.
TEST_F(KvParamsFixture, WarningsStoreWithoutSending) {
  adapt.modelCheck = KV_SOFT_LIMIT;
  EXPECT_EQ(Set(Row(kInt), 7.2f), KV_SOFT_LIMIT);
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].value, 7.0f);  // read back, not the written 7.2
  EXPECT_TRUE(adapt.sent.empty());

  EXPECT_EQ(store.SetValue(Row(kInt), 8, nullptr, 0, /*sendAlways=*/true, 0, 0, false, false), KV_OK);
  EXPECT_EQ(adapt.sent.size(), 1u);
  EXPECT_EQ(observer.events.size(), 2u);

  adapt.modelCheck = KV_NOT_APPLICABLE;
  EXPECT_EQ(store.SetValue(Row(kInt), 9, nullptr, 0, false, 0, 0, /*localOnly=*/true, false),
            KV_NOT_APPLICABLE);
  EXPECT_EQ(adapt.sent.size(), 1u);
}

TEST_F(KvParamsFixture, ObserverHandles) {
  CKvParams fresh(nullptr, nullptr);
  RecordingObserver obs[17];
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(fresh.RegisterParCallback(&obs[i]), i + 1);
  EXPECT_EQ(fresh.RegisterParCallback(&obs[16]), 0u);
  EXPECT_EQ(fresh.RegisterParCallback(nullptr), 0u);
  EXPECT_FALSE(fresh.UnregisterParCallback(0));
  EXPECT_FALSE(fresh.UnregisterParCallback(17));
  EXPECT_TRUE(fresh.UnregisterParCallback(3));
  EXPECT_TRUE(fresh.UnregisterParCallback(9));
  EXPECT_EQ(fresh.RegisterParCallback(&obs[16]), 3u);
  EXPECT_EQ(fresh.RegisterParCallback(&obs[2]), 9u);
  // The same observer may hold two handles.
  CKvParams other(nullptr, nullptr);
  EXPECT_EQ(other.RegisterParCallback(&obs[0]), 1u);
  EXPECT_EQ(other.RegisterParCallback(&obs[0]), 2u);
}

// Events 0 to 4 as the store raises them, and the adapter's own reports passed on unchanged.
TEST_F(KvParamsFixture, EventsZeroToFour) {
  const std::wstring label = L"x";
  Set(Row(kInt), 5);                                            // 0
  store.OnParamChanged(PE_LIMITS, Row(kFloat), 1.5f, nullptr);  // 1 (adapter: soft limits)
  store.OnParamChanged(PE_REREAD, Row(kList), 0.0f, &label);    // 2 (adapter: read again)
  EXPECT_EQ(store.SetLockOwner(Row(kInt), 9), KV_OK);           // 3
  EXPECT_EQ(store.SetLockOwner(Row(kInt), 9), KV_OK);           // unchanged: no event
  Set(Row(kFloat), 4, false, 1);                                // 4

  ASSERT_EQ(observer.events.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(observer.events[i].event, i);
  EXPECT_EQ(observer.events[1].value, 1.5f);
  EXPECT_EQ(observer.events[2].text, L"x");
  EXPECT_EQ(observer.events[3].value, 5.0f);  // the row's value
  EXPECT_FALSE(observer.events[3].hasText);
  EXPECT_EQ(store.GetLockOwner(static_cast<int>(Row(kInt))), 9);
}

// New lock-owner ids never include 0 (no owner) and never reach the model's own owners.
TEST_F(KvParamsFixture, LockOwnerIds) {
  for (int i = 1; i <= 255; ++i) ASSERT_EQ(store.GetLockOwner(-1), i);
  EXPECT_EQ(store.GetLockOwner(-1), 1);
  EXPECT_EQ(store.GetLockOwner(-7), 2);
}

// A row the unit model locked (owner 256 and above) cannot be unlocked or taken by a user.
TEST_F(KvParamsFixture, ModelLocksStay) {
  const u32 row = Row(kInt, 2);
  adapt.SetOwner(row, 300);
  EXPECT_FALSE(adapt.SetLockOwner(row, 0));
  EXPECT_EQ(store.SetLockOwner(row, 0), KV_OK);
  EXPECT_EQ(store.GetLockOwner(static_cast<int>(row)), 300);
  EXPECT_TRUE(observer.events.empty());
  EXPECT_EQ(store.SetValue(row, 4, nullptr, 0, false, 0, 7, false, false), KV_READ_ONLY);
}

TEST_F(KvParamsFixture, ProgressCallback) {
  RecordingProgress a, b;
  EXPECT_EQ(store.OnProgress(false, 2), E_ACCESSDENIED);
  EXPECT_FALSE(store.SetProgCallback(nullptr));
  EXPECT_TRUE(store.SetProgCallback(&a));
  EXPECT_FALSE(store.SetProgCallback(&b));
  a.result = 5;
  EXPECT_EQ(store.OnProgress(true, 2), 5);
  EXPECT_TRUE(store.ClearProgCallback());
  EXPECT_TRUE(store.ClearProgCallback());
  EXPECT_TRUE(store.SetProgCallback(&b));
  store.OnProgress(false, 1);
  EXPECT_EQ(a.calls.size(), 1u);
  EXPECT_EQ(b.calls, (std::vector<std::pair<bool, int>>{{false, 1}}));
}

TEST_F(KvParamsFixture, NamesAuxAndDescriptors) {
  // Characters above U+00FF are cut to their low bytes.
  EXPECT_EQ(store.GetParamName(Row(kFloat)), std::string("\x41"
                                                         "ev\x07"
                                                         "l"));
  EXPECT_EQ(store.GetParamName(Row(kInt)), "Gain");
  EXPECT_EQ(store.GetParamName(Row(kSwitch)), "");  // no name
  int aux = -1;
  EXPECT_EQ(store.GetParamAux(Row(kInt, 3), &aux), KV_OK);
  EXPECT_EQ(aux, 2);
  EXPECT_EQ(store.GetParamAux(Row(kInt), nullptr), KV_BAD_ARG);
  SParamDesc desc;
  EXPECT_EQ(store.GetParamDesc(Row(kInt, 3), &desc), KV_OK);
  EXPECT_EQ(desc.paramId, kInt);
  EXPECT_EQ(desc.key, 3u);
  EXPECT_EQ(store.GetParamDesc(Row(kInt), nullptr), KV_BAD_ARG);
  u32 index = 0;
  EXPECT_EQ(store.FindParam(kInt, 0, nullptr), KV_BAD_ARG);
  EXPECT_EQ(store.FindParam(kList, 1, &index), KV_OK);
  EXPECT_EQ(index, Row(kList, 1));
}

// Observers may write from inside their call; each write notifies in turn.
TEST_F(KvParamsFixture, ObserverWritesFromInsideItsCall) {
  bool once = false;
  observer.onEvent = [&] {
    if (once) return;
    once = true;
    Set(Row(kSwitch), 1);
  };
  EXPECT_EQ(Set(Row(kInt), 4), KV_OK);
  ASSERT_EQ(observer.events.size(), 2u);
  EXPECT_EQ(observer.events[1].index, Row(kSwitch));
}

// The text a string row stores is the text the observers receive and the caller keeps.
TEST_F(KvParamsFixture, TextWritesReachObserversCleaned) {
  std::wstring text = L"a,b'c";
  EXPECT_EQ(store.SetValue(Row(kText), 0, &text, 0, false, 0, 0, false, false), KV_OK);
  EXPECT_EQ(text, L"abc");
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].text, L"abc");
  EXPECT_EQ(store.SetValue(Row(kText), 0, nullptr, 0, false, 0, 0, false, false), KV_BAD_ARG);
}
