// A stand-in of the EuCon client library for tests, built as a shared object and loaded by the
// binding from a trusted folder. It keeps the object tree with everything set on it (attributes,
// ids, persistence ids, primitives, value tables, freeze depths, registrations), logs every call in
// order, records meter batches, answers the manager's initialisation with a status a test chooses,
// and injects node and primitive callbacks from a thread of its own. Destroying a node or a
// processor waits for a callback of it that is running. Test functions (FakeEu*) read and drive it.

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/eucon/EuConApi.h"

// Plays the EuCon library from one process-wide State guarded by one mutex. A handle is the
// address of an Obj, and an entry typically takes the lock, looks the handle up among the live
// objects, changes that object and appends a log line. Callbacks go the other way: an inject
// function queues a job, and the worker thread runs it without the lock, so a callback may call
// entries again. Destroying a node or processor depends on the running count those jobs keep.
// Value tables need their initialise call before interpolation, and a meter batch must be closed
// before another opens.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// The prototypes of every entry, so that the definitions below must match them.
extern "C" {
// Expands the entry list into plain declarations; args is not used here. Because these have C
// linkage, the definitions further down inherit it without repeating extern "C". A function
// missing from the list would get a C++ mangled name instead.
#define EU_STATUS(name, params, args) int name params;
#define EU_VALUE(name, type, params, args) type name params;
EU_ENTRIES
#undef EU_STATUS
#undef EU_VALUE
}

namespace {

// Covers more than unknown handles: a null out pointer and a meter batch opened or closed out of
// turn give this status too.
constexpr int kBadHandle = 13;
constexpr int kNotFound = 15;
// Used only by EuConRegisterNode, which FAKE_EU_WITHOUT_REGISTER_NODE compiles out; the attribute
// keeps that build free of an unused warning.
[[maybe_unused]] constexpr int kNotInitialised = 16;

// One record serves nodes, processors, controls, tables and primitives, so many fields have
// meaning for some kinds only. The pointers to other objects do not own them, except primitives,
// which Free deletes along with their control.
struct Obj {
  std::string kind;  // node, processor, table, primitive, or the control kind
  // Kind followed by a serial number shared by all kinds, so it is unique until FakeEuReset: a
  // first node is "node1" and a processor made next is "processor2".
  std::string label;
  std::map<std::string, std::string> props;
  int freezeDepth = 0;
  int running = 0;  // callbacks of this object running now
  // Turned off when a destroy begins, while the object is still in State::objects. Jobs check it,
  // so a queued callback is dropped instead of starting during the wait.
  bool alive = true;
  // node
  EuNodeCallbackFn nodeCallback = nullptr;
  // processor
  EuProcessorHooks hooks{};
  void* user = nullptr;
  // The other side of addedTo. The two lists must change together, since each is used to unlink
  // the object from its partners when one of them is destroyed.
  std::vector<Obj*> controls;
  // control: the processors it was added to (each processor once per time it was added)
  std::vector<Obj*> addedTo;
  // control
  std::map<int, Obj*> primitives;
  std::map<int, Obj*> members;  // array controls: member id -> member
  // primitive and table
  int type = 0;
  // Number of entries for a primitive or table. An array control uses it as the number of members
  // ever pushed, from which PushMember derives ids.
  int count = 0;
  int currentInt = 0;
  float currentFloat = 0;
  int currentIndex = 0;
  std::vector<std::string> texts;  // per entry "short|medium|long"
  std::vector<float> values;       // per entry
  Obj* table = nullptr;            // alternate table of a primitive
};

// Everything here is read and written under mutex. The exception is the content of the staging
// buffer, which the caller fills between opening and closing a batch.
struct State {
  std::mutex mutex;
  // Signalled when a callback ends. Destroying threads wait on it until their object's running
  // count is zero.
  std::condition_variable idle;
  std::vector<std::string> log;
  // Backs the pointer FakeEuLog returns, so that text stays valid until the next FakeEuLog call,
  // whatever the other test functions do.
  std::string logText;
  // Shared by FakeEuLabel, FakeEuProp, FakeEuTable and FakeEuBatch. A pointer from one of them
  // holds only until the next call of any of the four, so a test must copy the text before asking
  // again.
  std::string scratch;
  std::map<std::string, int> statuses;
  // Owns the objects and also decides which handles are valid: a pointer not in this set is
  // treated as a bad handle.
  std::set<Obj*> objects;  // every object made and not destroyed (primitives included)
  int serial = 0;
  bool managerUp = false;
  std::map<std::string, Obj*> tables;  // the table manager
  std::set<Obj*> registeredNodes;
  // meter batches
  bool batchOpen = false;
  bool keepBatches = true;
  unsigned batchCount = 0;
  // Allocated once and not resized, so the address handed out in staging.entries stays the same
  // from batch to batch.
  std::vector<EuMeterStagingEntry> stagingEntries = std::vector<EuMeterStagingEntry>(1024);
  EuMeterStaging staging{};
  std::vector<std::string> batches;
  // the callback thread
  std::deque<std::function<void()>> jobs;
  // Counts queued jobs plus the one running, which has already left the queue. An empty queue
  // alone would therefore not prove that the work is done.
  unsigned jobsPending = 0;
  // Serves both directions: it wakes the worker when a job arrives or stop is set, and wakes
  // waiting callers when a job finishes. That is why it is signalled with notify_all; notify_one
  // could wake the wrong side.
  std::condition_variable jobsChanged;
  std::thread worker;
  bool stop = false;

  // Joins the worker before any member goes away, because the thread uses the mutex, the queue and
  // the objects. A callback already running is allowed to end, while jobs still queued are
  // dropped.
  ~State() {
    {
      // Setting stop under the mutex prevents a lost wakeup: the worker cannot be between testing
      // its condition and going to sleep at that moment.
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    jobsChanged.notify_all();
    if (worker.joinable()) worker.join();
    for (Obj* o : objects) delete o;
  }
};

// The state is built on first use, and the language guarantees a single construction even when
// several threads arrive together.
State& S() {
  static State state;
  return state;
}

using Lock = std::unique_lock<std::mutex>;

std::string Label(const Obj* o) {
  return o ? o->label : std::string("null");
}

// Creates the object and registers it as live. Like the other small helpers, it expects the caller
// to hold the lock and does not take it, since std::mutex cannot be locked twice by one thread.
Obj* Make(const std::string& kind) {
  State& s = S();
  auto* o = new Obj;
  o->kind = kind;
  o->label = kind + std::to_string(++s.serial);
  s.objects.insert(o);
  return o;
}

// Compares the pointer with the live set before anything reads through it, so a destroyed object's
// handle is not dereferenced. Only membership is tested; a caller that needs a certain kind must
// check it itself.
Obj* Find(EuHandle h) {
  auto* o = reinterpret_cast<Obj*>(h);
  return o && S().objects.count(o) ? o : nullptr;
}

void Log(const std::string& line) {
  S().log.push_back(line);
}

// Looks up the status a test set for the key, or gives the fallback. Only the entries that call
// this react to FakeEuSetStatus: manager initialisation, node registration, table addition and
// those built on SetProp.
int Scripted(const std::string& key, int fallback = 0) {
  auto it = S().statuses.find(key);
  return it == S().statuses.end() ? fallback : it->second;
}

// The %g form drops trailing zeros, so 1.0f is logged as "1" and 0.5f as "0.5". Expected texts in
// tests depend on this.
std::string F(float v) {
  char b[32];
  snprintf(b, sizeof b, "%g", static_cast<double>(v));
  return b;
}

// Deletes the object together with its primitives, which have no destroy entry of their own. Links
// held by other objects must be cut first, as DestroyControl and DestroyWhenIdle do for the
// processor and control lists.
void Free(Obj* o) {
  State& s = S();
  for (auto& [i, p] : o->primitives) Free(p);
  o->primitives.clear();
  s.objects.erase(o);
  delete o;
}

// Waits until no callback of the object runs (the lock is held by the caller).
void WaitCallbacks(Lock& lock, Obj* o) {
  // The wait releases the mutex while it sleeps, which lets the callback finish and call entries
  // meanwhile. A callback must not destroy its own object, since its running count cannot reach
  // zero while it waits here.
  S().idle.wait(lock, [&] { return o->running == 0; });
}

// An object the library calls back (node, processor).
Obj* MakeWithCallbacks(const char* kind, const char* entry, void* user, EuHandle* out) {
  // The caller still has to store its callbacks after this returns. It does so under the same
  // lock, so no injection can see the object without them.
  Obj* o = Make(kind);
  o->user = user;
  *out = reinterpret_cast<EuHandle>(o);
  Log(std::string(entry) + " " + o->label);
  return o;
}

// Destroys such an object once no callback of it runs any more; none starts meanwhile.
int DestroyWhenIdle(Lock& lock, Obj* o, const char* entry) {
  // Must precede the wait. The wait gives up the lock, and a job starting then would otherwise
  // raise the running count again.
  o->alive = false;
  WaitCallbacks(lock, o);
  // Logged after the wait, so calls made by the last callback appear in the log before the destroy
  // line.
  Log(std::string(entry) + " " + o->label);
  // A processor's controls outlive it.
  for (Obj* c : o->controls) std::erase(c->addedTo, o);
  Free(o);
  return 0;
}

// Starts the thread at the first injection only. The caller holds the mutex, so the new thread
// blocks on it until that caller waits or returns.
void EnsureWorker() {
  State& s = S();
  if (s.worker.joinable()) return;
  s.worker = std::thread([&s] {
    Lock lock(s.mutex);
    for (;;) {
      s.jobsChanged.wait(lock, [&] { return s.stop || !s.jobs.empty(); });
      // Tested before the queue is touched, so a stop wins over remaining jobs.
      if (s.stop) return;
      // The job is moved out of the queue and run unlocked, because it takes the mutex itself and
      // its callback may call entries that do the same.
      std::function<void()> job = std::move(s.jobs.front());
      s.jobs.pop_front();
      lock.unlock();
      job();
      lock.lock();
      // Lowered only after the job returned, so a waiter that sees zero knows the callback has
      // ended and not merely started.
      --s.jobsPending;
      s.jobsChanged.notify_all();
    }
  });
}

// Runs fn on the fake's thread for the object, counted as its running callback.
void RunOnWorker(Lock& lock, Obj* o, std::function<void()> fn, bool wait) {
  State& s = S();
  EnsureWorker();
  ++s.jobsPending;
  s.jobs.push_back([o, fn = std::move(fn)] {
    State& st = S();
    {
      Lock l(st.mutex);
      // The object may have been destroyed, or its destruction begun, since the job was queued.
      // The job then ends without calling fn, but the worker still counts it as done, so waiters
      // are released. The set is checked first so that alive is not read from a deleted object.
      if (!st.objects.count(o) || !o->alive) return;
      // Raised under the same lock as the check above, leaving no gap in which a destroy could
      // find the count at zero and free the object.
      ++o->running;
    }
    fn();
    Lock l(st.mutex);
    --o->running;
    // One condition serves all objects, so every waiter is woken and tests the count of its own
    // object.
    st.idle.notify_all();
  });
  s.jobsChanged.notify_all();
  if (wait) s.jobsChanged.wait(lock, [&] { return s.jobsPending == 0; });
}

// Names the lock variable "lock", which DestroyWhenIdle and RunOnWorker are then given. A function
// that uses this must not call another that also does, as the mutex is not recursive.
#define ENTER Lock lock(S().mutex)
// Declares o for the rest of the function, or logs the failed lookup and returns a status. It
// suits only functions returning int; those returning a handle call Find themselves.
#define OBJ(h, name)                        \
  Obj* o = Find(h);                         \
  if (!o) {                                 \
    Log(std::string(name) + " bad handle"); \
    return kBadHandle;                      \
  }

// The value is stored and logged even when a test has scripted a failure status, so a test can see
// what was attempted. Takes the lock itself, so callers must not hold it.
int SetProp(EuHandle h, const char* entry, const std::string& key, const std::string& value) {
  ENTER;
  OBJ(h, entry);
  o->props[key] = value;
  Log(std::string(entry) + " " + o->label + " " + value);
  return Scripted(entry);
}

int Freeze(EuHandle h, const char* entry, int delta) {
  ENTER;
  OBJ(h, entry);
  // Only the sign of delta counts, and the depth stops at zero: two freezes and one thaw leave 1,
  // and three further thaws leave 0.
  o->freezeDepth = delta > 0 ? o->freezeDepth + 1 : (o->freezeDepth > 0 ? o->freezeDepth - 1 : 0);
  Log(std::string(entry) + " " + o->label);
  return 0;
}

int Plain(EuHandle h, const char* entry) {
  ENTER;
  OBJ(h, entry);
  Log(std::string(entry) + " " + o->label);
  return 0;
}

int CreateControl(const char* kind, EuHandle* out) {
  ENTER;
  if (!out) return kBadHandle;
  Obj* o = Make(kind);
  *out = reinterpret_cast<EuHandle>(o);
  Log(std::string("EuControl") + kind + "Create " + o->label);
  return 0;
}

// The kind only shapes the log text. It does not wait for callbacks, because jobs are counted on
// nodes and processors, not on controls.
int DestroyControl(EuHandle h, const char* kind) {
  ENTER;
  OBJ(h, (std::string("EuControl") + kind + "Destroy").c_str());
  Log(std::string("EuControl") + kind + "Destroy " + o->label);
  // A control added twice to a processor is listed twice here. The first pass removes all its
  // entries there and the second finds none.
  for (Obj* p : o->addedTo) std::erase(p->controls, o);
  Free(o);
  return 0;
}

// Creates the primitive on first request and returns the same handle afterwards, so the log shows
// only the first request for each index. Indexes outside 0 to 15 and unknown controls give null.
EuHandle Primitive(EuHandle control, int index, const char* entry) {
  ENTER;
  Obj* o = Find(control);
  if (!o || index < 0 || index > 15) return nullptr;
  // A reference to the map slot, so assigning p below also stores the new primitive in the
  // control.
  Obj*& p = o->primitives[index];
  if (!p) {
    p = Make("primitive");
    p->props["of"] = o->label + "." + std::to_string(index);
    Log(std::string(entry) + " " + o->label + " " + std::to_string(index) + " " + p->label);
  }
  return reinterpret_cast<EuHandle>(p);
}

int PushMember(EuHandle array, EuHandle member, int* memberId, const char* entry) {
  ENTER;
  OBJ(array, entry);
  Obj* m = Find(member);
  if (!m) return kBadHandle;
  // The counter is not lowered by a removal, so ids are not reused: three pushes give 100, 101 and
  // 102, and after removing 101 the next push gives 103.
  const int id = 100 + o->count++;  // arrays number their members from 100 on
  o->members[id] = m;
  if (memberId) *memberId = id;
  Log(std::string(entry) + " " + o->label + " " + m->label + " " + std::to_string(id));
  return 0;
}

int RemoveMember(EuHandle array, int memberId, const char* entry) {
  ENTER;
  OBJ(array, entry);
  Log(std::string(entry) + " " + o->label + " " + std::to_string(memberId));
  // Only the array's entry goes; the member control itself stays alive. An id that is not in the
  // array gives kNotFound, though the call is logged either way.
  return o->members.erase(memberId) ? 0 : kNotFound;
}

void LoadEntryText(Obj* o, int index, const char* a, const char* b, const char* c) {
  if (index < 0) return;
  // Grows the list when needed, so loading text at index 4 of an empty list makes five entries,
  // the first four empty. count is left as it was.
  if (o->texts.size() <= static_cast<size_t>(index)) o->texts.resize(index + 1);
  o->texts[index] = std::string(a ? a : "") + "|" + (b ? b : "") + "|" + (c ? c : "");
}

void LoadEntryValue(Obj* o, int index, float v) {
  if (index < 0) return;
  if (o->values.size() <= static_cast<size_t>(index)) o->values.resize(index + 1);
  o->values[index] = v;
}

void Interpolate(Obj* o, float from, float to) {
  o->values.assign(o->count > 0 ? o->count : 0, 0.0f);
  for (int i = 0; i < o->count; ++i)
    o->values[i] =
        o->count > 1 ? from + (to - from) * static_cast<float>(i) / static_cast<float>(o->count - 1) : from;
}

// Turns one staged entry into the text that FakeEuBatch returns. The channel count is read from
// the format's bits 27 and up, so a format of 0x10000000 prints "channels=2".
std::string DescribeEntry(const EuMeterStagingEntry& e) {
  std::string text = "meter=" + std::to_string(e.meter) + " index=" + std::to_string(e.index) +
                     " channels=" + std::to_string(e.format >> 27);
  for (unsigned k = 0; k < EuMeterMaxChannels; ++k) {
    // Only channels whose bit is set are printed: a mask of 2 shows ch1 and skips ch0, whose
    // values may be left over from an earlier batch in the same buffer.
    if (!(e.writtenChannels & (1u << k))) continue;
    text += " ch" + std::to_string(k) + "=" + F(e.values[k][0]) + "/" + F(e.values[k][1]) +
            ((e.channelFlags[k] & 8) ? "/clip" : "");
  }
  text += (e.meterFlags & 2) ? " meterclip" : "";
  return text;
}

}  // namespace

// ---- manager and registry ----------------------------------------------------------------------

int EuConManagerInitializeV21(int major, int minor) {
  ENTER;
  Log("EuConManagerInitializeV21 " + std::to_string(major) + " " + std::to_string(minor));
  const int status = Scripted("EuConManagerInitializeV21");
  // Status 0 and status 3 both leave the manager up. After any other, EuConRegisterNode answers
  // kNotInitialised.
  S().managerUp = status == 0 || status == 3;
  return status;
}

int EuConManagerDestroy() {
  ENTER;
  Log("EuConManagerDestroy");
  S().managerUp = false;
  return 0;
}

#ifndef FAKE_EU_WITHOUT_REGISTER_NODE
// When FAKE_EU_WITHOUT_REGISTER_NODE is defined the library is built without this symbol, so a
// lookup by name fails. The manager is checked before the scripted status, so a test sees its own
// status only while the manager is up.
int EuConRegisterNode(EuHandle node, const char* text) {
  ENTER;
  OBJ(node, "EuConRegisterNode");
  Log("EuConRegisterNode " + o->label + " '" + (text ? text : "") + "'");
  if (!S().managerUp) return kNotInitialised;
  const int status = Scripted("EuConRegisterNode");
  if (status == 0) S().registeredNodes.insert(o);
  return status;
}
#endif

int EuConUnregisterNode(EuHandle node) {
  ENTER;
  OBJ(node, "EuConUnregisterNode");
  Log("EuConUnregisterNode " + o->label);
  return S().registeredNodes.erase(o) ? 0 : kNotFound;
}

// ---- node ----------------------------------------------------------------------------------------

int EuNodeCreate(EuNodeCallbackFn callback, void* user, EuHandle* out) {
  ENTER;
  if (!out) return kBadHandle;
  Obj* o = MakeWithCallbacks("node", "EuNodeCreate", user, out);
  o->nodeCallback = callback;
  return 0;
}

int EuNodeDestroy(EuHandle node) {
  ENTER;
  OBJ(node, "EuNodeDestroy");
  // Removed before the wait in DestroyWhenIdle, so the node is no longer reported as registered
  // while its last callback finishes.
  S().registeredNodes.erase(o);
  return DestroyWhenIdle(lock, o, "EuNodeDestroy");
}

int EuNodeFreeze(EuHandle node) {
  return Freeze(node, "EuNodeFreeze", 1);
}
int EuNodeThaw(EuHandle node) {
  return Freeze(node, "EuNodeThaw", -1);
}
int EuNodeRefresh(EuHandle node) {
  return Plain(node, "EuNodeRefresh");
}
int EuNodeNodeIsFrozen(EuHandle node) {
  ENTER;
  Obj* o = Find(node);
  return o && o->freezeDepth > 0 ? 1 : 0;
}
int EuNodeSyncNode(EuHandle node) {
  return Plain(node, "EuNodeSyncNode");
}
int EuNodeSetPersistenceID(EuHandle node, const char* id) {
  return SetProp(node, "EuNodeSetPersistenceID", "persistence", id ? id : "");
}

int EuNodeRegisterProcessor(EuHandle node, EuHandle processor) {
  ENTER;
  OBJ(node, "EuNodeRegisterProcessor");
  Obj* p = Find(processor);
  if (!p) return kBadHandle;
  Log("EuNodeRegisterProcessor " + o->label + " " + p->label);
  // The registered processors are kept as one text, each label followed by a comma, such as
  // "processor2,processor5,".
  std::string& list = o->props["processors"];
  list += p->label + ",";
  return 0;
}

int EuNodeUnregisterProcessor(EuHandle node, EuHandle processor) {
  ENTER;
  OBJ(node, "EuNodeUnregisterProcessor");
  Obj* p = Find(processor);
  if (!p) return kBadHandle;
  Log("EuNodeUnregisterProcessor " + o->label + " " + p->label);
  std::string& list = o->props["processors"];
  // The comma is part of the search so that "processor1," does not match the start of
  // "processor12,". One call removes one registration.
  const size_t at = list.find(p->label + ",");
  if (at == std::string::npos) return kNotFound;
  list.erase(at, p->label.size() + 1);
  return 0;
}

int EuNodeBatchedMeterLockAndGetStagingBuffers(EuHandle node, EuMeterStaging** staging) {
  ENTER;
  OBJ(node, "EuNodeBatchedMeterLockAndGetStagingBuffers");
  State& s = S();
  // There is one buffer and one flag for the whole library, not one per node, so a second node is
  // refused until the open batch is closed.
  if (!staging || s.batchOpen) return kBadHandle;
  s.batchOpen = true;
  s.staging.capacity = static_cast<unsigned>(s.stagingEntries.size());
  // The caller raises this as it fills entries; starting at zero keeps entries of the previous
  // batch out of the new one. The entries themselves are not cleared.
  s.staging.used = 0;
  s.staging.entries = s.stagingEntries.data();
  *staging = &s.staging;
  return 0;
}

int EuNodeBatchedMeterUnlock(EuHandle node) {
  ENTER;
  OBJ(node, "EuNodeBatchedMeterUnlock");
  State& s = S();
  if (!s.batchOpen) return kBadHandle;
  s.batchOpen = false;
  ++s.batchCount;
  // The text has to be made now, since the next batch overwrites the same entries. Without
  // keeping, only the count above goes up.
  if (s.keepBatches) {
    std::string text;
    for (unsigned i = 0; i < s.staging.used && i < s.staging.capacity; ++i)
      text += (i ? "; " : "") + DescribeEntry(s.stagingEntries[i]);
    s.batches.push_back(text);
  }
  return 0;
}

// ---- tables --------------------------------------------------------------------------------------

int EuTableManagerAddTable(const char* name, EuHandle table) {
  ENTER;
  OBJ(table, "EuTableManagerAddTable");
  const std::string key = name ? name : "";
  Log("EuTableManagerAddTable " + key + " " + o->label);
  // A status set for this one table name wins over a status set for the entry in general, and 0
  // applies when neither is set.
  const int status = Scripted("EuTableManagerAddTable:" + key, Scripted("EuTableManagerAddTable"));
  // Adding under a name already in use replaces the earlier table. A refused addition is logged
  // but not stored.
  if (status == 0) S().tables[key] = o;
  return status;
}

int EuTableManagerRemoveTable(const char* name) {
  ENTER;
  const std::string key = name ? name : "";
  Log("EuTableManagerRemoveTable " + key);
  return S().tables.erase(key) ? 0 : kNotFound;
}

EuHandle EuTableManagerGetTableByName(const char* name) {
  ENTER;
  auto it = S().tables.find(name ? name : "");
  return it == S().tables.end() ? nullptr : reinterpret_cast<EuHandle>(it->second);
}

int EuPrimitiveTableCreate(EuHandle* out) {
  ENTER;
  if (!out) return kBadHandle;
  Obj* o = Make("table");
  *out = reinterpret_cast<EuHandle>(o);
  Log("EuPrimitiveTableCreate " + o->label);
  return 0;
}

int EuPrimitiveTableDestroy(EuHandle table) {
  ENTER;
  OBJ(table, "EuPrimitiveTableDestroy");
  Log("EuPrimitiveTableDestroy " + o->label);
  // The table may be listed under several names, and all are dropped so that a lookup by name
  // cannot return a destroyed table.
  for (auto it = S().tables.begin(); it != S().tables.end();)
    it = it->second == o ? S().tables.erase(it) : std::next(it);
  Free(o);
  return 0;
}

// Must come before values are loaded: it sets the count that interpolation and the index checks
// use. Calling it again discards earlier values and texts.
int EuPrimitiveTableInitializeV21(EuHandle table, int type, int count) {
  ENTER;
  OBJ(table, "EuPrimitiveTableInitializeV21");
  o->type = type;
  o->count = count;
  o->texts.assign(count > 0 ? count : 0, std::string());
  o->values.assign(count > 0 ? count : 0, 0.0f);
  Log("EuPrimitiveTableInitializeV21 " + o->label + " " + std::to_string(type) + " " + std::to_string(count));
  return 0;
}

int EuPrimitiveTableLoadValueTableInterpolatedInt(EuHandle table, int from, int to) {
  ENTER;
  OBJ(table, "EuPrimitiveTableLoadValueTableInterpolatedInt");
  Interpolate(o, static_cast<float>(from), static_cast<float>(to));
  o->props["interpolated"] = std::to_string(from) + ".." + std::to_string(to);
  Log("EuPrimitiveTableLoadValueTableInterpolatedInt " + o->label + " " + o->props["interpolated"]);
  return 0;
}

int EuPrimitiveTableLoadValueTableInterpolatedFloatV21(EuHandle table, float from, float to, int mode) {
  ENTER;
  OBJ(table, "EuPrimitiveTableLoadValueTableInterpolatedFloatV21");
  Interpolate(o, from, to);
  // The mode is recorded in the text, such as "0..1 mode 2", but does not change the values, which
  // are spaced linearly whatever it is.
  o->props["interpolated"] = F(from) + ".." + F(to) + " mode " + std::to_string(mode);
  Log("EuPrimitiveTableLoadValueTableInterpolatedFloatV21 " + o->label + " " + o->props["interpolated"]);
  return 0;
}

int EuPrimitiveTableLoadValueAtInt(EuHandle table, int index, int value) {
  ENTER;
  OBJ(table, "EuPrimitiveTableLoadValueAtInt");
  if (index < 0 || index >= o->count) return kNotFound;
  LoadEntryValue(o, index, static_cast<float>(value));
  // Keeps a running number of single values loaded, as text, so tests can read it through
  // FakeEuProp. An unset property counts as 0, so the first load stores "1".
  o->props["loadedValues"] =
      std::to_string(std::stoi(o->props["loadedValues"].empty() ? "0" : o->props["loadedValues"]) + 1);
  return 0;
}

int EuPrimitiveTableLoadValueAtStringAll(EuHandle table, int index, const char* shortText,
                                         const char* mediumText, const char* longText) {
  ENTER;
  OBJ(table, "EuPrimitiveTableLoadValueAtStringAll");
  if (index < 0 || index >= o->count) return kNotFound;
  LoadEntryText(o, index, shortText, mediumText, longText);
  return 0;
}

// ---- processors ----------------------------------------------------------------------------------

int EuProcessorCreate(const EuProcessorHooks* hooks, void* user, EuHandle* out) {
  ENTER;
  if (!out || !hooks) return kBadHandle;
  Obj* o = MakeWithCallbacks("processor", "EuProcessorCreate", user, out);
  // The hooks are copied, so the caller's structure need not outlive this call.
  o->hooks = *hooks;
  return 0;
}

int EuProcessorDestroy(EuHandle processor) {
  ENTER;
  OBJ(processor, "EuProcessorDestroy");
  return DestroyWhenIdle(lock, o, "EuProcessorDestroy");
}

int EuProcessorAddControl(EuHandle processor, EuHandle control) {
  ENTER;
  OBJ(processor, "EuProcessorAddControl");
  Obj* c = Find(control);
  if (!c) return kBadHandle;
  // Repeated additions are not filtered, so a control added twice appears twice in both lists.
  o->controls.push_back(c);
  c->addedTo.push_back(o);
  Log("EuProcessorAddControl " + o->label + " " + c->label);
  return 0;
}

int EuProcessorRemoveControl(EuHandle processor, EuHandle control) {
  ENTER;
  OBJ(processor, "EuProcessorRemoveControl");
  Obj* c = Find(control);
  if (!c) return kBadHandle;
  Log("EuProcessorRemoveControl " + o->label + " " + c->label);
  std::erase(c->addedTo, o);
  // Removes all entries of the control at once: after two additions one removal returns 0 and a
  // second returns kNotFound.
  return std::erase(o->controls, c) ? 0 : kNotFound;
}

int EuProcessorSetPersistenceID(EuHandle processor, const char* id) {
  return SetProp(processor, "EuProcessorSetPersistenceID", "persistence", id ? id : "");
}
int EuProcessorFreeze(EuHandle processor) {
  return Freeze(processor, "EuProcessorFreeze", 1);
}
int EuProcessorThaw(EuHandle processor) {
  return Freeze(processor, "EuProcessorThaw", -1);
}
int EuProcessorRefresh(EuHandle processor) {
  return Plain(processor, "EuProcessorRefresh");
}

// The option is written only when it is not zero: key 7 with value 3 stores "3" under "attr7", and
// with option 1 it stores "3 option 1".
int EuCommonSetAttributeInt32Int32(EuHandle object, int key, int value, int option) {
  return SetProp(object, "EuCommonSetAttributeInt32Int32", "attr" + std::to_string(key),
                 std::to_string(value) + (option ? " option " + std::to_string(option) : ""));
}
int EuCommonSetAttributeInt32String(EuHandle object, int key, const char* text) {
  return SetProp(object, "EuCommonSetAttributeInt32String", "attr" + std::to_string(key), text ? text : "");
}

// ---- controls ------------------------------------------------------------------------------------

#define FAKE_CONTROL(K)                         \
  int EuControl##K##Create(EuHandle* out) {     \
    return CreateControl(#K, out);              \
  }                                             \
  int EuControl##K##Destroy(EuHandle control) { \
    return DestroyControl(control, #K);         \
  }
// Defines a create and a destroy function for each kind in the list. The kind is pasted into the
// function names and, as a string, becomes the object's kind and the start of its label.
EU_CONTROL_KINDS(FAKE_CONTROL)
#undef FAKE_CONTROL

int EuControlSetId(EuHandle control, int id) {
  return SetProp(control, "EuControlSetId", "id", std::to_string(id));
}
int EuControlSetPersistenceID(EuHandle control, const char* id) {
  return SetProp(control, "EuControlSetPersistenceID", "persistence", id ? id : "");
}
int EuControlFreeze(EuHandle control) {
  return Freeze(control, "EuControlFreeze", 1);
}
int EuControlThaw(EuHandle control) {
  return Freeze(control, "EuControlThaw", -1);
}
int EuControlRefresh(EuHandle control) {
  return Plain(control, "EuControlRefresh");
}
EuHandle EuControlFaderGetPrimitiveV21(EuHandle c, int i) {
  return Primitive(c, i, "EuControlFaderGetPrimitiveV21");
}
EuHandle EuControlSwitchGetPrimitiveV21(EuHandle c, int i) {
  return Primitive(c, i, "EuControlSwitchGetPrimitiveV21");
}
EuHandle EuControlKnobGetPrimitiveV21(EuHandle c, int i) {
  return Primitive(c, i, "EuControlKnobGetPrimitiveV21");
}
EuHandle EuControlKnobCellGetPrimitiveV21(EuHandle c, int i) {
  return Primitive(c, i, "EuControlKnobCellGetPrimitiveV21");
}
EuHandle EuControlMultiMeterGetPrimitiveV21(EuHandle c, int i) {
  return Primitive(c, i, "EuControlMultiMeterGetPrimitiveV21");
}
EuHandle EuControlTextDisplayGetPrimitiveV21(EuHandle c, int i) {
  return Primitive(c, i, "EuControlTextDisplayGetPrimitiveV21");
}
EuHandle EuControlGraphGetPrimitiveV21(EuHandle c, int i) {
  return Primitive(c, i, "EuControlGraphGetPrimitiveV21");
}
int EuControlSwitchArrayPushBackV21(EuHandle a, EuHandle m, int* id) {
  return PushMember(a, m, id, "EuControlSwitchArrayPushBackV21");
}
int EuControlSwitchArrayRemove(EuHandle a, int id) {
  return RemoveMember(a, id, "EuControlSwitchArrayRemove");
}
int EuControlKnobCellArrayPushBackV21(EuHandle a, EuHandle m, int* id) {
  return PushMember(a, m, id, "EuControlKnobCellArrayPushBackV21");
}
int EuControlKnobCellArrayRemove(EuHandle a, int id) {
  return RemoveMember(a, id, "EuControlKnobCellArrayRemove");
}
EuHandle EuControlKnobCellArrayGetContainedControlByMemberID(EuHandle array, int memberId) {
  ENTER;
  Obj* o = Find(array);
  if (!o) return nullptr;
  auto it = o->members.find(memberId);
  return it == o->members.end() ? nullptr : reinterpret_cast<EuHandle>(it->second);
}
int EuControlMultiMeterSetFormat(EuHandle meter, unsigned format, const int* types, int count) {
  std::string text = std::to_string(format);
  // Builds a text such as "5 1,2" for format 5 with types 1 and 2; a null types pointer leaves
  // only the format.
  for (int i = 0; types && i < count; ++i) text += (i ? "," : " ") + std::to_string(types[i]);
  return SetProp(meter, "EuControlMultiMeterSetFormat", "format", text);
}
int EuControlMultiMeterSetUserData(EuHandle meter, int userId, int option) {
  return SetProp(meter, "EuControlMultiMeterSetUserData", "userId",
                 std::to_string(userId) + (option ? " option " + std::to_string(option) : ""));
}

// ---- primitives ----------------------------------------------------------------------------------

int EuPrimitiveControlInitializeV21(EuHandle primitive, int type, int count) {
  ENTER;
  OBJ(primitive, "EuPrimitiveControlInitializeV21");
  o->type = type;
  o->count = count;
  o->values.assign(count > 0 ? count : 0, 0.0f);
  o->texts.assign(count > 0 ? count : 0, std::string());
  Log("EuPrimitiveControlInitializeV21 " + o->label + " " + std::to_string(type) + " " +
      std::to_string(count));
  return 0;
}
int EuPrimitiveControlLoadValueTableInterpolatedInt32(EuHandle primitive, int from, int to) {
  ENTER;
  OBJ(primitive, "EuPrimitiveControlLoadValueTableInterpolatedInt32");
  Interpolate(o, static_cast<float>(from), static_cast<float>(to));
  o->props["interpolated"] = std::to_string(from) + ".." + std::to_string(to);
  return 0;
}
int EuPrimitiveControlLoadValueTableInterpolatedFloatV21(EuHandle primitive, float from, float to, int mode) {
  ENTER;
  OBJ(primitive, "EuPrimitiveControlLoadValueTableInterpolatedFloatV21");
  Interpolate(o, from, to);
  o->props["interpolated"] = F(from) + ".." + F(to) + " mode " + std::to_string(mode);
  return 0;
}
int EuPrimitiveControlLoadValueAtString(EuHandle primitive, int index, const char* text) {
  ENTER;
  OBJ(primitive, "EuPrimitiveControlLoadValueAtString");
  // The same text fills the short, medium and long forms, so "Pan" is stored as "Pan|Pan|Pan".
  LoadEntryText(o, index, text, text, text);
  return 0;
}
int EuPrimitiveControlLoadValueAtStrings48Long(EuHandle primitive, int index, const char* s, const char* m,
                                               const char* l) {
  ENTER;
  OBJ(primitive, "EuPrimitiveControlLoadValueAtStrings48Long");
  LoadEntryText(o, index, s, m, l);
  return 0;
}
int EuPrimitiveControlSetAlternateTable(EuHandle primitive, EuHandle table) {
  ENTER;
  OBJ(primitive, "EuPrimitiveControlSetAlternateTable");
  // A null or unknown table handle detaches the current table; the call still returns 0 and the
  // property reads "null".
  o->table = Find(table);
  o->props["table"] = Label(o->table);
  return 0;
}
int EuPrimitiveControlSetCurrentIndex(EuHandle primitive, int index, int option) {
  ENTER;
  OBJ(primitive, "EuPrimitiveControlSetCurrentIndex");
  o->currentIndex = index;
  Log("EuPrimitiveControlSetCurrentIndex " + o->label + " " + std::to_string(index) + " " +
      std::to_string(option));
  return 0;
}
int EuPrimitiveControlSetCurrentValueInt32(EuHandle primitive, int value) {
  ENTER;
  OBJ(primitive, "EuPrimitiveControlSetCurrentValueInt32");
  o->currentInt = value;
  Log("EuPrimitiveControlSetCurrentValueInt32 " + o->label + " " + std::to_string(value));
  return 0;
}
int EuPrimitiveControlSetCurrentValueFloat(EuHandle primitive, float value) {
  ENTER;
  OBJ(primitive, "EuPrimitiveControlSetCurrentValueFloat");
  o->currentFloat = value;
  Log("EuPrimitiveControlSetCurrentValueFloat " + o->label + " " + F(value));
  return 0;
}
int EuPrimitiveControlGetCurrentValueInt32V21(EuHandle primitive) {
  ENTER;
  Obj* o = Find(primitive);
  return o ? o->currentInt : 0;
}
float EuPrimitiveControlGetCurrentValueFloatV21(EuHandle primitive) {
  ENTER;
  Obj* o = Find(primitive);
  return o ? o->currentFloat : 0.0f;
}
int EuPrimitiveControlGetValueAtInt32V21(EuHandle primitive, int index) {
  ENTER;
  Obj* o = Find(primitive);
  if (o && o->table) o = o->table;  // an attached table supplies the values
  // Values are kept as floats and the cast cuts off the fraction, so 3.33 reads as 3 and 6.67 as
  // 6. An index outside the list gives 0.
  return o && index >= 0 && static_cast<size_t>(index) < o->values.size() ? static_cast<int>(o->values[index])
                                                                          : 0;
}
float EuPrimitiveControlGetValueAtFloatV21(EuHandle primitive, int index) {
  ENTER;
  Obj* o = Find(primitive);
  if (o && o->table) o = o->table;
  return o && index >= 0 && static_cast<size_t>(index) < o->values.size() ? o->values[index] : 0.0f;
}
int EuPrimitiveControlGetValueTableSizeV21(EuHandle primitive) {
  ENTER;
  Obj* o = Find(primitive);
  // The primitive's own count comes first here, and the table's is used only when that is 0. Value
  // lookups above choose differently: there an attached table always comes first.
  if (o && o->count == 0 && o->table) return o->table->count;  // the attached table's entries
  return o ? o->count : 0;
}
int EuPrimitiveControlChangeText(EuHandle primitive, const char* text, int index) {
  ENTER;
  OBJ(primitive, "EuPrimitiveControlChangeText");
  LoadEntryText(o, index, text, text, text);
  Log("EuPrimitiveControlChangeText " + o->label + " " + (text ? text : "") + " " + std::to_string(index));
  return 0;
}
int EuPrimitiveControlReset(EuHandle primitive) {
  return Plain(primitive, "EuPrimitiveControlReset");
}
int EuPrimitiveControlRefresh(EuHandle primitive) {
  return Plain(primitive, "EuPrimitiveControlRefresh");
}
int EuPrimitiveSwitchSetSwitchModeV21(EuHandle primitive, int mode) {
  return SetProp(primitive, "EuPrimitiveSwitchSetSwitchModeV21", "switchMode", std::to_string(mode));
}
int EuPrimitiveKnobSetPositionRingModeV21(EuHandle primitive, int mode) {
  return SetProp(primitive, "EuPrimitiveKnobSetPositionRingModeV21", "ringMode", std::to_string(mode));
}
int EuPrimitiveKnobSetPositionRingOverride(EuHandle primitive, int value) {
  return SetProp(primitive, "EuPrimitiveKnobSetPositionRingOverride", "ringOverride", std::to_string(value));
}
int EuPrimitiveGraphSetPointColor(EuHandle primitive, unsigned colour) {
  return SetProp(primitive, "EuPrimitiveGraphSetPointColor", "pointColour", std::to_string(colour));
}
int EuPrimitiveGraphSetPointStyleV21(EuHandle primitive, int style) {
  return SetProp(primitive, "EuPrimitiveGraphSetPointStyleV21", "pointStyle", std::to_string(style));
}
int EuPrimitiveGraphDrawPointV21(EuHandle primitive, float x, float y) {
  return SetProp(primitive, "EuPrimitiveGraphDrawPointV21", "point", F(x) + "," + F(y));
}

// ---- test functions ------------------------------------------------------------------------------

// Forgets every object and everything recorded; statuses back to 0.
FAKE_EXPORT void FakeEuReset() {
  ENTER;
  State& s = S();
  // Deletes directly and not through Free: the set holds primitives as well, so Free would delete
  // them a second time and change the set during the loop.
  for (Obj* o : s.objects) delete o;
  s.objects.clear();
  s.tables.clear();
  s.registeredNodes.clear();
  s.log.clear();
  s.statuses.clear();
  s.batches.clear();
  s.batchCount = 0;
  s.batchOpen = false;
  s.keepBatches = true;
  s.managerUp = false;
  // Numbering starts again, so each test can expect labels such as "node1" regardless of what ran
  // before it.
  s.serial = 0;
}

// The status an entry returns (a table's addition: "EuTableManagerAddTable:<name>").
FAKE_EXPORT void FakeEuSetStatus(const char* entry, int status) {
  ENTER;
  S().statuses[entry ? entry : ""] = status;
}

// Every call so far, one line each.
FAKE_EXPORT const char* FakeEuLog() {
  ENTER;
  State& s = S();
  s.logText.clear();
  for (const std::string& line : s.log) s.logText += line + "\n";
  return s.logText.c_str();
}

FAKE_EXPORT void FakeEuClearLog() {
  ENTER;
  S().log.clear();
}

// Objects made and not destroyed (primitives count with their control).
FAKE_EXPORT int FakeEuLiveObjects() {
  ENTER;
  return static_cast<int>(S().objects.size());
}

FAKE_EXPORT int FakeEuManagerUp() {
  ENTER;
  return S().managerUp ? 1 : 0;
}

// The label ("node1", "processor4", ...) of an object, or null.
FAKE_EXPORT const char* FakeEuLabel(EuHandle h) {
  ENTER;
  Obj* o = Find(h);
  if (!o) return nullptr;
  S().scratch = o->label;
  return S().scratch.c_str();
}

// A property of an object: attr<key>, persistence, id, processors, format, userId, table, ...;
// "freeze" gives the freeze depth, "registered" 1 for a registered node; a primitive's currentInt,
// currentFloat, currentIndex, count and text<i>; an array's members "id:label,..."; null when unset.
FAKE_EXPORT const char* FakeEuProp(EuHandle h, const char* key) {
  ENTER;
  Obj* o = Find(h);
  if (!o || !key) return nullptr;
  State& s = S();
  const std::string k = key;
  if (k == "freeze")
    s.scratch = std::to_string(o->freezeDepth);
  else if (k == "currentInt")
    s.scratch = std::to_string(o->currentInt);
  else if (k == "currentFloat")
    s.scratch = F(o->currentFloat);
  else if (k == "currentIndex")
    s.scratch = std::to_string(o->currentIndex);
  else if (k == "count")
    s.scratch = std::to_string(o->count);
  else if (k.rfind("text", 0) == 0 && k.size() > 4) {
    const size_t i = std::stoul(k.substr(4));
    if (i >= o->texts.size()) return nullptr;
    s.scratch = o->texts[i];
  } else if (k == "members") {
    s.scratch.clear();
    for (const auto& [id, m] : o->members) s.scratch += std::to_string(id) + ":" + m->label + ",";
  } else if (k == "registered")
    s.scratch = s.registeredNodes.count(o) ? "1" : "0";
  else if (k == "controls") {
    s.scratch.clear();
    for (Obj* c : o->controls) s.scratch += c->label + ",";
  } else {
    // Anything else is looked up in the properties as stored by the entries. This branch gives
    // null for a property never set, which differs from one set to empty text.
    auto it = o->props.find(k);
    if (it == o->props.end()) return nullptr;
    s.scratch = it->second;
  }
  return s.scratch.c_str();
}

// The live object with that label ("processor12"), or null.
FAKE_EXPORT EuHandle FakeEuFind(const char* label) {
  ENTER;
  for (Obj* o : S().objects)
    if (label && o->label == label) return reinterpret_cast<EuHandle>(o);
  return nullptr;
}

// The node registered with the registry (the first one), or null.
FAKE_EXPORT EuHandle FakeEuRegisteredNode() {
  ENTER;
  // First means lowest address in the set, not earliest registered, so the answer is predictable
  // only while one node is registered.
  return S().registeredNodes.empty() ? nullptr : reinterpret_cast<EuHandle>(*S().registeredNodes.begin());
}

// A table of the table manager: "type count" ("" when no table has that name); an entry's texts
// "short|medium|long" or, for entry -1 - i, the value of entry i.
FAKE_EXPORT const char* FakeEuTable(const char* name, int entry) {
  ENTER;
  State& s = S();
  auto it = s.tables.find(name ? name : "");
  // An unknown name gives null for every value of entry.
  if (it == s.tables.end()) return nullptr;
  const Obj* o = it->second;
  // This marker selects the summary and must be tested before the negative case, which it would
  // otherwise fall into. An interpolated table adds its range, as in "1 128 0..1 mode 0".
  if (entry == INT32_MIN) {
    auto p = o->props.find("interpolated");
    s.scratch = std::to_string(o->type) + " " + std::to_string(o->count) +
                (p == o->props.end() ? std::string() : " " + p->second);
  } else if (entry < 0) {
    // Maps -1 to value 0 and -3 to value 2, which leaves zero and above free for the texts.
    const size_t i = static_cast<size_t>(-1 - entry);
    if (i >= o->values.size()) return nullptr;
    s.scratch = F(o->values[i]);
  } else {
    if (static_cast<size_t>(entry) >= o->texts.size()) return nullptr;
    s.scratch = o->texts[entry];
  }
  return s.scratch.c_str();
}

// Meter batches: how many were closed, and what batch i staged ("meter=.. index=.. channels=..
// ch0=level/peak[/clip] ... [meterclip]; next meter ...").
FAKE_EXPORT int FakeEuBatchCount() {
  ENTER;
  return static_cast<int>(S().batchCount);
}
FAKE_EXPORT const char* FakeEuBatch(int i) {
  ENTER;
  State& s = S();
  // The index counts kept batches only. After two batches closed without keeping and one with it,
  // FakeEuBatchCount gives 3 and index 0 gives the third.
  if (i < 0 || static_cast<size_t>(i) >= s.batches.size()) return nullptr;
  s.scratch = s.batches[i];
  return s.scratch.c_str();
}
// false: batches are counted but not described (for benchmarks).
FAKE_EXPORT void FakeEuKeepBatches(int keep) {
  ENTER;
  S().keepBatches = keep != 0;
}

// Node callback of the node from the fake's thread; the lists (EuMeterRecordSize bytes a record)
// are copied. wait: returns once the callback ran.
FAKE_EXPORT int FakeEuInjectNodeCallback(EuHandle node, int event, const void* first, unsigned firstCount,
                                         const void* second, unsigned secondCount, int wait) {
  ENTER;
  Obj* o = Find(node);
  if (!o || o->kind != "node" || !o->nodeCallback) return kBadHandle;
  // Shared pointers keep the copies alive until the job has run, so the caller may release its
  // lists at once even without wait. They also keep the job copyable, which std::function
  // requires.
  auto a = std::make_shared<std::vector<unsigned char>>();
  auto b = std::make_shared<std::vector<unsigned char>>();
  if (first)
    a->assign(static_cast<const unsigned char*>(first),
              static_cast<const unsigned char*>(first) + firstCount * EuMeterRecordSize);
  if (second)
    b->assign(static_cast<const unsigned char*>(second),
              static_cast<const unsigned char*>(second) + secondCount * EuMeterRecordSize);
  // Callback and user pointer are read now, under the lock, so the job does not read them from the
  // object later.
  EuNodeCallbackFn fn = o->nodeCallback;
  void* user = o->user;
  RunOnWorker(
      lock, o, [=] { fn(user, event, a->data(), firstCount, b->data(), secondCount); }, wait != 0);
  // Tells that the callback was queued. It is also returned when the node is destroyed before the
  // job starts and the callback is dropped.
  return 0;
}

// Primitive hook of a processor from the fake's thread.
FAKE_EXPORT int FakeEuInjectPrimitive(EuHandle processor, int event, int arg2, int controlId, int memberId,
                                      int primitiveIndex, EuHandle primitive, unsigned short valueIndex,
                                      int wait) {
  ENTER;
  Obj* o = Find(processor);
  if (!o || o->kind != "processor" || !o->hooks.primitive) return kBadHandle;
  EuPrimitiveFn fn = o->hooks.primitive;
  void* user = o->user;
  // Uses the same queue as node callbacks, so injected callbacks of both kinds run one at a time
  // in the order they were injected.
  RunOnWorker(
      lock, o,
      [=] { fn(user, event, arg2, controlId, memberId, primitiveIndex, primitive, valueIndex, nullptr); },
      wait != 0);
  return 0;
}

// Waits until every injected callback ran.
FAKE_EXPORT void FakeEuWaitIdle() {
  Lock lock(S().mutex);
  // Must not be called from an injected callback, whose own job is still counted as pending.
  // Returns at once when nothing was injected.
  S().jobsChanged.wait(lock, [] { return S().jobsPending == 0; });
}
