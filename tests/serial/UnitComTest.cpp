/*
 * Feeds byte batches, timer ticks and reported losses into a unit session and compares what comes
 * out: frames sent, status flags, status reports and calls to the adapter. A session is built on a
 * factory whose adapters record into a shared log, so a test can set the adapter's answers
 * beforehand and read its calls afterwards. The usual path is identity, configuration, then data
 * block, which moves the flags from 0x1 to 0x3 to 0x7; other tests start from one of these states
 * and try commands, refusals and flag changes. Status and parameter observers must be registered
 * before the first bytes, because a session without a status sink asks for no configuration.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "IGuiParams.h"
#include "IKvParams.h"
#include "SessionTestDoubles.h"
#include "unit/model/KvParams.h"
#include "unit/model/UnitCom.h"

using namespace serial_test;

namespace {

using Bytes = std::vector<u8>;
using Message = std::pair<int, Bytes>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// The mask keeps values below 0x80, since a higher byte would be a MIDI status byte and break up
// the SysEx around it. Long runs wrap: in Seq(195, 0) element 127 is 127, element 128 is 0 again
// and the last is 66.
Bytes Seq(std::size_t n, u8 first) {
  Bytes v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<u8>((first + i) & 0x7F);
  return v;
}
// The body lengths named in the cases count the manufacturer and command bytes but not 0xF0 and
// 0xF7, so five data bytes make a body of seven.
Bytes SysEx(u8 command, const Bytes& data, u8 manufacturer = 0x7D) {
  return Cat({{0xF0, manufacturer, command}, data, {0xF7}});
}

const Bytes kIdA = {1, 2, 3, 4, 5};
// Same length as kIdA and the same last byte, so only the first four bytes tell the two units
// apart.
const Bytes kIdB = {9, 9, 9, 9, 5};
const Bytes kIdentityA = SysEx(0x01, kIdA);
const Bytes kIdentityB = SysEx(0x01, kIdB);
// 4 version bytes, 1 ignored byte, two card records: a body of 17 bytes.
const Bytes kConfig17 = SysEx(0x03, Cat({{1, 2, 3, 4, 0x55}, Seq(5, 0x10), Seq(5, 0x20)}));
// With 14 data bytes and the two leading ones the body is 16, one byte too short for a second card
// record of five.
const Bytes kConfig16 = SysEx(0x03, Cat({{1, 2, 3, 4, 0x55}, Seq(9, 0x10)}));
const Bytes kBlock = Seq(195, 0);
const Bytes kData = SysEx(0x04, kBlock);
const Bytes kAck = {0xF0, 0x7D, 0x06, 0xF7};
// Request 0 asks for the configuration and follows the acknowledgement of a first identity;
// request 4 is what RestoreDefaults sends.
Bytes Req(u8 what) {
  return {0xF0, 0x7D, 0x02, what, 0xF7};
}
// Sent once a configuration is accepted. The tests compare sent bytes exactly, so the order 5, 1,
// 2, 3 matters.
const Bytes kDataRequests = Cat({Req(5), Req(1), Req(2), Req(3)});

// Within one step the ticks come first, then the loss, then the bytes, whatever the order of the
// fields.
struct SStep {
  Bytes bytes;
  int ticks = 0;
  bool lostBefore = false;  // received bytes were lost just before these
};
// Without bytes, Play makes no OnBytes call for this step, so only time passes.
SStep Ticks(int n) {
  return {{}, n};
}
// An empty argument reports the loss alone, with no batch after it.
SStep AfterLoss(Bytes bytes) {
  return {std::move(bytes), 0, true};
}

// The expected values cover the whole case: sent frames, reports and messages pile up over all
// steps, while flags are read once at the end.
struct SCase {
  const char* name;
  std::vector<SStep> steps;
  Bytes sent;
  u32 flags;
  std::vector<u32> reports;
  std::vector<Message> messages;
  bool adapter = false;       // an adapter exists at the end
  HRESULT lastResult = S_OK;  // of the last batch
};

class Session {
 public:
  Session() {
    session.SetStatusCallback(&status);
    session.Params()->RegisterParCallback(&params);
  }
  // Each batch overwrites the result of the one before, so an error in an earlier batch is not
  // seen here. Steps without bytes leave the result as it was.
  HRESULT Play(const std::vector<SStep>& steps) {
    HRESULT hr = S_OK;
    for (const auto& s : steps) {
      for (int i = 0; i < s.ticks; ++i) session.Link()->Tick();
      if (s.lostBefore) session.OnReceiveLost();
      if (!s.bytes.empty()) hr = session.OnBytes(static_cast<u32>(s.bytes.size()), s.bytes.data());
    }
    return hr;
  }

  // Must stay above the session: members are initialised in declaration order, and the session's
  // factory is built from this log.
  std::shared_ptr<SAdapterLog> log = std::make_shared<SAdapterLog>();
  RecordingSession session{FakeFactory(log)};
  StatusLog status;
  ParamLog params;
};

}  // namespace

TEST(UnitCom, ByteStreamsFromTheUnit) {
  // Bits 0x1, 0x2 and 0x4 stand for identity, configuration and data, 0x100 for an error, 0x10000
  // for silence. One identity differing from the known one still goes to the adapter as kind 1. In
  // the swap case only the first of three kIdB does so; the second in a row drops the adapter, and
  // the third is acknowledged and followed by Req(0). For the length limit, 505 data bytes give a
  // body of 507, which is delivered, while 510 give 512, which is dropped without an error.
  const SCase cases[] = {
      {"first identity", {{kIdentityA}}, Cat({kAck, Req(0)}), 0x1, {0x1}, {}},
      {"manufacturer byte not checked", {{SysEx(0x01, kIdA, 0x00)}}, Cat({kAck, Req(0)}), 0x1, {0x1}, {}},
      {"identity after six silent ticks",
       {Ticks(6), {kIdentityA}},
       Cat({kAck, Req(0), Req(0)}),
       0x1,
       {0x10000, 0x1},
       {}},
      {"identity of a wrong length", {{SysEx(0x01, {1, 2, 3, 4})}}, {}, 0x100, {0x100}, {}},
      {"configuration of 17 bytes",
       {{kIdentityA}, {kConfig17}},
       Cat({kAck, Req(0), kDataRequests}),
       0x3,
       {0x1, 0x3},
       {},
       true},
      {"configuration of 16 bytes",
       {{kIdentityA}, {kConfig16}},
       Cat({kAck, Req(0)}),
       0x101,
       {0x1, 0x101},
       {}},
      {"data after configuration",
       {{kIdentityA}, {kConfig17}, {kData}},
       Cat({kAck, Req(0), kDataRequests}),
       0x7,
       {0x1, 0x3, 0x7},
       {{2, kBlock}},
       true},
      {"data without an adapter", {{kIdentityA}, {kData}}, Cat({kAck, Req(0)}), 0x101, {0x1, 0x101}, {}},
      {"control change before and after configuration",
       {{{0xB0, 0x04, 0x10}}, {kIdentityA}, {kConfig17}, {{0xB0, 0x04, 0x10, 0x11}}},
       Cat({kAck, Req(0), kDataRequests}),
       0x3,
       {0x1, 0x3},
       {{0, {0xB0, 0x04, 0x10}}},
       true},
      {"real-time byte inside a SysEx", {{{0xF0, 0x7D, 0x01, 1, 2, 0xF8, 3, 4, 5, 0xF7}}}, {}, 0, {}, {}},
      {"control change inside a SysEx",
       {{kIdentityA}, {kConfig17}, {{0xF0, 0x7D, 0x01, 1, 0xB1, 0x05, 0x06, 7, 0xF7}}},
       Cat({kAck, Req(0), kDataRequests}),
       0x3,
       {0x1, 0x3},
       {{0, {0xB1, 0x05, 0x06}}},
       true},
      {"six silent ticks when ready",
       {{kIdentityA}, {kConfig17}, {kData}, Ticks(6), {kIdentityA}},
       Cat({kAck, Req(0), kDataRequests, kAck, Req(0)}),
       0x1,
       {0x1, 0x3, 0x7, 0x10007, 0x1},
       {{2, kBlock}, {1, kIdA}},
       true},
      {"unit swapped on the port",
       {{kIdentityA}, {kConfig17}, {kData}, {kIdentityB}, {kIdentityB}, {kIdentityB}},
       Cat({kAck, Req(0), kDataRequests, kAck, kAck, kAck, Req(0)}),
       0x1,
       {0x1, 0x3, 0x7, 0x1},
       {{2, kBlock}, {1, kIdB}}},
      {"an equal identity in between keeps the unit",
       {{kIdentityA}, {kConfig17}, {kIdentityB}, {kIdentityA}, {kIdentityB}},
       Cat({kAck, Req(0), kDataRequests, kAck, kAck, kAck}),
       0x3,
       {0x1, 0x3},
       {{1, kIdB}, {1, kIdA}, {1, kIdB}},
       true},
      {"texts and records",
       {{kIdentityA},
        {kConfig17},
        {SysEx(0x07, Seq(12, 0x30))},
        {SysEx(0x09, Seq(10, 0x40))},
        {SysEx(0x07, Seq(11, 0x30))},
        {SysEx(0x09, Seq(9, 0x40))},
        {SysEx(0x0B, Seq(3, 0))}},
       Cat({kAck, Req(0), kDataRequests}),
       0x3,
       {0x1, 0x3},
       {{3, Seq(12, 0x30)}, {4, Seq(10, 0x40)}},
       true},
      {"bodies up to 511 bytes",
       {{kIdentityA}, {kConfig17}, {SysEx(0x09, Seq(505, 0))}, {SysEx(0x09, Seq(510, 0))}},
       Cat({kAck, Req(0), kDataRequests}),
       0x3,
       {0x1, 0x3},
       {{4, Seq(505, 0)}},
       true},
      {"bytes lost before the first identity drop the message in progress",
       {{{0xF0, 0x7D, 0x01, 1, 2}}, AfterLoss({3, 4, 5, 0xF7})},
       {},
       0,
       {},
       {}},
      {"a reply lost during start-up starts it over",
       {{kIdentityA},
        {{0xF0, 0x7D, 0x03, 1, 2, 3}},
        AfterLoss(Cat({{4, 0x55}, Seq(10, 0x10), {0xF7}, kIdentityA}))},
       Cat({kAck, Req(0), Req(0), kAck}),
       0x1,
       {0x1},
       {}},
      {"reports lost by a ready unit bring its values again",
       {{kIdentityA}, {kConfig17}, {kData}, AfterLoss({}), {kConfig17}, {kData}},
       Cat({kAck, Req(0), kDataRequests, Req(0), kDataRequests}),
       0x7,
       {0x1, 0x3, 0x7, 0x1, 0x3, 0x7},
       {{2, kBlock}, {2, kBlock}},
       true},
      {"a body shorter than two bytes stops the batch",
       {{Cat({{0xF0, 0x7D, 0xF7}, kIdentityA})}},
       {},
       0,
       {},
       {},
       false,
       E_KV_INVALID},
  };
  // A new session for each case, so no flags, log entries or half-read messages carry over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    EXPECT_EQ(s.Play(c.steps), c.lastResult);
    EXPECT_EQ(s.session.sent, c.sent);
    EXPECT_EQ(s.session.GetFlags(), c.flags);
    EXPECT_EQ(s.status.reports, c.reports);
    EXPECT_EQ(s.log->messages, c.messages);
    EXPECT_EQ(s.session.Adapter() != nullptr, c.adapter);
    // An adapter still in use is not cleaned up yet, hence the one taken off: a ready case has
    // made 1 and cleaned 0, the swapped unit made 1 and cleaned 1.
    EXPECT_EQ(s.log->cleanedUp, s.log->made - (c.adapter ? 1 : 0)) << "every dropped adapter was cleaned up";
  }
}

TEST(UnitCom, ConfigurationBuildsTheAdapter) {
  Session s;
  s.Play({{kIdentityA}, {kConfig17}});
  ASSERT_NE(s.session.Adapter(), nullptr);
  EXPECT_EQ(s.log->made, 1);
  // The casts give the pointers of the interfaces the adapter was handed, which is what the log
  // holds.
  EXPECT_EQ(s.log->session, static_cast<IUnitDataCallback*>(&s.session));
  EXPECT_EQ(s.log->store, static_cast<IUnitParCallback*>(s.session.Params()));
  EXPECT_EQ(s.log->version, (Bytes{1, 2, 3, 4}));
  // Of the 17 body bytes, two lead and five are version and filler, which leaves ten: two records
  // of five bytes.
  EXPECT_EQ(s.log->cards, (std::vector<Bytes>{Seq(5, 0x10), Seq(5, 0x20)}));
  EXPECT_EQ(s.session.Params()->GetParamCount(), 1u) << "the store reaches the adapter's rows";

  // The second configuration must reach the existing adapter, so the configuration count rises
  // while the made count stays.
  s.Play({{kConfig17}});
  EXPECT_EQ(s.log->made, 1) << "a later configuration reuses the adapter";
  EXPECT_EQ(s.log->configurations, 2);

  // Two equal foreign identities in a row are enough to drop the adapter; its row leaves the store
  // with it.
  s.Play({{kIdentityB}, {kIdentityB}});
  EXPECT_EQ(s.session.Adapter(), nullptr);
  EXPECT_EQ(s.session.Params()->GetParamCount(), 0u) << "no rows until the new unit is configured";
}

// Both refusals end in identity plus error, 0x101, without the configuration bit. They differ in
// clean-up: an adapter that refuses its init is cleaned up at once, one that refuses the
// configuration is not.
TEST(UnitCom, AdapterSetUpFailures) {
  struct {
    const char* name;
    bool init;
    bool config;
    int made;
    int cleaned;
  } cases[] = {{"init refused", false, true, 1, 1}, {"configuration refused", true, false, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    // Set before Play, because the configuration message in it creates the adapter and asks for
    // these answers.
    s.log->initResult = c.init;
    s.log->configResult = c.config;
    s.Play({{kIdentityA}, {kConfig17}});
    EXPECT_EQ(s.session.GetFlags(), 0x101u);
    EXPECT_EQ(s.session.sent, Cat({kAck, Req(0)})) << "no data requests";
    EXPECT_EQ(s.log->made, c.made);
    EXPECT_EQ(s.log->cleanedUp, c.cleaned);
  }
  Session none;  // a session without a unit model
  // With an empty factory no adapter can be made, and the configuration ends in the same 0x101 as
  // a refused one.
  RecordingSession bare{CUnitCom::AdapterFactory{}};
  bare.SetStatusCallback(&none.status);
  // Both messages in one batch, so the session has to split them itself.
  const Bytes batch = Cat({kIdentityA, kConfig17});
  bare.OnBytes(static_cast<u32>(batch.size()), batch.data());
  EXPECT_EQ(bare.GetFlags(), 0x101u);
}

// The refused block adds 0x100 to 0x3 and leaves out 0x4. Identity and configuration stay valid,
// so a new block alone is enough to become ready.
TEST(UnitCom, RefusedDataBlockIsAnErrorNotReady) {
  Session s;
  s.log->dataResult = KV_BAD_ARG;
  s.Play({{kIdentityA}, {kConfig17}, {kData}});
  EXPECT_EQ(s.session.GetFlags(), 0x103u);
  s.log->dataResult = 0;
  s.Play({{kData}});
  EXPECT_EQ(s.session.GetFlags(), 0x7u) << "the next accepted block clears the error";
}

TEST(UnitCom, WithoutAStatusSinkNoConfigurationIsRequested) {
  RecordingSession session{FakeFactory(std::make_shared<SAdapterLog>())};
  // The second identity shows that a repeat is acknowledged again but still brings no request.
  for (int i = 0; i < 2; ++i) session.OnBytes(static_cast<u32>(kIdentityA.size()), kIdentityA.data());
  EXPECT_EQ(session.GetFlags(), 0x101u);
  EXPECT_EQ(session.sent, Cat({kAck, kAck}));
  EXPECT_EQ(session.RequestConfiguration(), E_ACCESSDENIED);
  EXPECT_EQ(session.SetStatusCallback(nullptr), E_POINTER);
}

// Kind 0 becomes a control change with the first byte as channel, so {1, 4, 0x20} gives B1 04 20.
// Kinds 2, 3 and 4 become SysEx commands 0x05, 0x08 and 0x0A; 3 and 4 are shown with 12 and 10
// bytes, and 11 bytes of kind 3 are refused. Only kind 2 marks the session busy.
TEST(UnitCom, SendToUnitFramesByKind) {
  struct {
    int kind;
    Bytes data;
    // True does not mean that something went out: kinds 1 and 7 are accepted and send nothing.
    bool ok;
    Bytes sent;
    u32 flags;
  } cases[] = {
      {0, {1, 4, 0x20}, true, {0xB1, 0x04, 0x20}, 0},
      {0, {1, 4}, false, {}, 0},
      {2, {1, 2, 3}, true, {0xF0, 0x7D, 0x05, 1, 2, 3, 0xF7}, US_BUSY},
      {3, Seq(12, 0x41), true, SysEx(0x08, Seq(12, 0x41)), 0},
      {3, Seq(11, 0x41), false, {}, 0},
      {4, Seq(10, 0), true, SysEx(0x0A, Seq(10, 0)), 0},
      {1, {1, 2, 3, 4, 5}, true, {}, 0},
      {7, {1}, true, {}, 0},
  };
  for (const auto& c : cases) {
    Session s;
    Bytes data = c.data;
    EXPECT_EQ(s.session.SendToUnit(c.kind, data.data(), static_cast<u32>(data.size())), c.ok) << c.kind;
    EXPECT_EQ(s.session.sent, c.sent) << c.kind;
    EXPECT_EQ(s.session.GetFlags(), c.flags) << c.kind;
  }
  Session s;
  EXPECT_FALSE(s.session.SendToUnit(2, nullptr, 0));
}

TEST(UnitCom, RefusedFrameIsReportedAndChangesNothing) {
  Session s;
  s.Play({{kIdentityA}, {kConfig17}, {kData}});
  ASSERT_EQ(s.session.GetFlags(), 0x7u);
  s.session.sent.clear();
  s.session.queueResult = E_FAIL;  // the send queue is full
  Bytes block = Seq(195, 0);
  // The same call on a working queue turns 0x7 into 0x1007, so the busy bit may be set only once
  // the frame is queued.
  EXPECT_FALSE(s.session.SendToUnit(2, block.data(), 195));
  EXPECT_EQ(s.session.GetFlags(), 0x7u) << "not busy: nothing went out";
  // The queue's own error comes back to the caller, and again no busy bit is left behind.
  EXPECT_EQ(s.session.Params()->RestoreDefaults(), E_FAIL);
  EXPECT_EQ(s.session.GetFlags(), 0x7u);

  // An identity that could not be acknowledged counts as not seen.
  Session t;
  // Set before the first identity, so its acknowledgement is the frame that fails; the result is
  // the error bit without the identity bit.
  t.session.queueResult = E_FAIL;
  t.Play({{kIdentityA}});
  EXPECT_EQ(t.session.GetFlags(), 0x100u);
}

// Kind 1 sets a flag. Flag 0 clears everything, and flags 1, 2 and 4 move to that stage and drop
// the error: 0x101 with flag 2 gives 0x3, and 0x11107 with flag 1 gives 0x10001, where only the
// silence bit survives. Kind 2 clears just the named bit, so 0x1107 without 2 is 0x1105. Kinds 3,
// 4 and 5 add 0x10000.
TEST(UnitCom, SetStateTransitions) {
  struct {
    u32 start;
    int kind;
    u32 flag;
    u32 want;
  } cases[] = {
      {0x10107, 1, 0, 0},
      {0x11107, 1, 1, 0x10001},
      {0x1107, 1, 1, 0x1},
      {0x101, 1, 2, 0x3},
      {0x103, 1, 4, 0x7},
      {0x7, 1, 0x100, 0x107},
      {0x7, 1, 0x200, 0x207},
      {0x7, 1, 0x1000, 0x1007},
      {0x7, 1, 0x10000000, 0x10000007},
      {0x7, 1, 0x10000, 0x7},  // not a settable flag
      {0x1107, 2, 1, 0x1100},
      {0x1107, 2, 2, 0x1105},
      {0x1107, 2, 4, 0x1103},
      {0x1107, 2, 0x100, 0x1007},
      {0x1107, 2, 0x1000, 0x107},
      {0x10000007, 2, 0x10000000, 0x7},
      {0x10007, 2, 0x10000, 0x10007},  // not a clearable flag
      {0x7, 3, 0, 0x10007},
      {0x7, 4, 0, 0x10007},
      {0x7, 5, 0, 0x10007},
  };
  for (const auto& c : cases) {
    Session s;
    s.session.SetState(1, 0);
    // Builds the start value from the lowest bit up. The order matters, because setting a stage
    // clears the error: 0x100 before 0x1 would be lost. Kind 1 ignores 0x10000, so that bit goes
    // in through kind 4. The loop ends when the bit is shifted out and becomes 0.
    for (u32 bit = 1; bit; bit <<= 1)
      if (c.start & bit) s.session.SetState(bit == US_NOT_RESPONDING ? 4 : 1, bit);
    ASSERT_EQ(s.session.GetFlags(), c.start);
    // Counted after the start value is built, so the reports from building it do not count.
    const std::size_t before = s.status.reports.size();
    EXPECT_EQ(s.session.SetState(c.kind, c.flag), S_OK);
    EXPECT_EQ(s.session.GetFlags(), c.want) << c.start << " kind " << c.kind << " flag " << c.flag;
    // The comparison adds 1 for a real change and 0 otherwise; setting 0x10000 through kind 1
    // leaves 0x7 and must report nothing.
    EXPECT_EQ(s.status.reports.size(), before + (c.want != c.start)) << "notified on a change only";
  }
  Session s;
  EXPECT_EQ(s.session.SetState(6, 1), E_FAIL);
  EXPECT_EQ(s.session.SetState(-1, 1), E_FAIL);
}

TEST(UnitCom, EnablePropPageFollowsTheFlags) {
  Session s;
  s.Play({{kIdentityA}, {kConfig17}, {kData}});
  ASSERT_EQ(s.session.GetFlags(), 0x7u);
  u32 row = 0;
  // The index is needed twice: to show that reading is refused, and to pick this row's changes out
  // of the log below.
  ASSERT_EQ(s.session.Params()->FindParam(CUnitCom::kEnablePropPageId, 0, &row), KV_OK);
  float value = -1;
  // The row is hidden from the store's readers; its observers see every change.
  EXPECT_EQ(s.session.Params()->GetValue(row, &value, nullptr), KV_HIDDEN);
  // Reads the log anew on each call, since the adapter's value changes with the flags.
  const auto propPage = [&] { return s.log->propPage; };

  EXPECT_EQ(propPage(), 2.0f) << "exactly 7";
  Bytes block = Seq(195, 0);
  // Sending a block sets the busy bit, which takes the value from 2 to 1 without a direct flag
  // change.
  s.session.SendToUnit(2, block.data(), 195);
  EXPECT_EQ(s.session.GetFlags(), 0x1007u);
  EXPECT_EQ(propPage(), 1.0f) << "7 plus busy";
  s.session.SetState(2, US_BUSY);
  EXPECT_EQ(propPage(), 2.0f);
  s.session.SetValid(false);
  EXPECT_EQ(s.session.GetFlags(), 0x10000007u);
  EXPECT_EQ(propPage(), 0.0f) << "7 plus invalid";
  s.session.SetValid(true);
  EXPECT_EQ(propPage(), 2.0f);

  using C = ParamLog::SChange;
  std::vector<C> propChanges;
  // The observer records changes of other rows too, so only this row's are kept, in their order.
  for (const auto& c : s.params.changes)
    if (c.index == row) propChanges.push_back(c);
  // 0.0 at configuration (flags 3), then 2, 1, 2, 0, 2.
  EXPECT_EQ(propChanges, (std::vector<C>{{PE_VALUE, row, 0.0f},
                                         {PE_VALUE, row, 2.0f},
                                         {PE_VALUE, row, 1.0f},
                                         {PE_VALUE, row, 2.0f},
                                         {PE_VALUE, row, 0.0f},
                                         {PE_VALUE, row, 2.0f}}));
}

TEST(UnitCom, UnitCommandsThroughTheStore) {
  Session s;
  // The six silent ticks at the end add 0x10000 to the ready state, so the commands below run on a
  // unit that does not answer.
  s.Play({{kIdentityA}, {kConfig17}, {kData}, Ticks(6)});
  ASSERT_EQ(s.session.GetFlags(), 0x10007u);
  IGuiParams* gui = s.session.Params();
  s.session.sent.clear();

  EXPECT_EQ(gui->Resync(true), S_OK);
  EXPECT_EQ(s.session.GetFlags(), 0x10001u) << "identity, and not responding kept";
  EXPECT_EQ(s.session.sent, Req(0));

  s.session.sent.clear();
  // Adds the busy bit 0x1000 to the 0x10001 left by the resync.
  EXPECT_EQ(gui->RestoreDefaults(), S_OK);
  EXPECT_EQ(s.session.sent, Req(4));
  EXPECT_EQ(s.session.GetFlags(), 0x11001u);

  // These commands have no counterpart for this unit and fail whatever their arguments.
  for (HRESULT hr :
       {gui->Restart(false), gui->SetBootMode(true), gui->Identify(1), gui->ProgramFirmware(0, "")})
    EXPECT_EQ(hr, E_FAIL);

  Session fresh;
  fresh.session.sent.clear();
  // The request goes out even though no identity has been seen yet.
  EXPECT_EQ(fresh.session.Params()->Resync(false), S_OK);
  EXPECT_EQ(fresh.session.GetFlags(), 0u) << "no flags: nothing to reset";
  EXPECT_EQ(fresh.session.sent, Req(0));
}

TEST(UnitCom, UnopenedLinkRefusesSends) {
  auto log = std::make_shared<SAdapterLog>();
  // The plain class instead of the recording one, so sends go to the real link, which was never
  // opened.
  CUnitCom session{FakeFactory(log)};
  StatusLog status;
  session.SetStatusCallback(&status);
  EXPECT_EQ(session.RequestConfiguration(), E_ACCESSDENIED) << "the link has no send queue";
  EXPECT_EQ(session.RestoreDefaults(), E_ACCESSDENIED);
  EXPECT_EQ(session.GetFlags(), 0u) << "not busy";
  EXPECT_EQ(session.Link()->ProcessReceived(), E_ACCESSDENIED);
  // The length is what counts: a null pointer is accepted for an empty batch and refused for three
  // bytes.
  EXPECT_EQ(session.OnBytes(0, nullptr), S_OK);
  EXPECT_EQ(session.OnBytes(3, nullptr), E_POINTER);
}
