// A rebuild requested from inside a control's event runs after it, once, with its owner alive.

#include "gui/toolkit/PostedRebuild.h"

#include <gtest/gtest.h>

#include "platform/loop/ManualLoop.h"

namespace {

// Holds a CPostedRebuild inside a reference-counted owner and drives it through a manually run
// loop. Each test hands the owner to Request, then checks that nothing runs before RunPending and
// that the waiting request keeps one reference on the owner. The destructor counts into an int
// outside the object, so the count can still be read once the owner is gone.
struct SOwner : CBaseObject {
  explicit SOwner(int* deleted) : deleted(deleted) {}
  ~SOwner() override { ++*deleted; }
  int* deleted;
  CPostedRebuild rebuild;
  int runs = 0;
};

}  // namespace

TEST(PostedRebuild, TwoRequestsMakeOneRunAfterTheEvent) {
  CManualLoop loop;
  int deleted = 0;
  auto* owner = new SOwner(&deleted);
  EXPECT_TRUE(owner->rebuild.Request(owner, [owner] { ++owner->runs; }));
  // Accepted, but this callback is dropped in favour of the first: had it run, runs would not be
  // 1.
  EXPECT_TRUE(owner->rebuild.Request(owner, [owner] { owner->runs += 100; }));
  EXPECT_TRUE(owner->rebuild.IsPending());
  EXPECT_EQ(owner->runs, 0) << "never inside the requesting event";
  // One reference from new and one for the waiting request; the second request adds none.
  EXPECT_EQ(owner->getNbReference(), 2);
  loop.RunPending();
  EXPECT_EQ(owner->runs, 1);
  EXPECT_FALSE(owner->rebuild.IsPending());
  EXPECT_EQ(owner->getNbReference(), 1);
  // A later request posts again.
  EXPECT_TRUE(owner->rebuild.Request(owner, [owner] { ++owner->runs; }));
  loop.RunPending();
  EXPECT_EQ(owner->runs, 2);
  owner->forget();
  EXPECT_EQ(deleted, 1);
}

TEST(PostedRebuild, TheOwnerOutlivesItsLastOtherReference) {
  CManualLoop loop;
  int deleted = 0;
  auto* owner = new SOwner(&deleted);
  int runs = 0;
  // Counts in a local, because the owner is already deleted when the count is read.
  owner->rebuild.Request(owner, [&runs] { ++runs; });
  owner->forget();  // the section is dropped while its rebuild waits
  EXPECT_EQ(deleted, 0);
  loop.RunPending();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(deleted, 1);
}

TEST(PostedRebuild, CancelledRunsNothingButReleases) {
  CManualLoop loop;
  int deleted = 0;
  auto* owner = new SOwner(&deleted);
  owner->rebuild.Request(owner, [owner] { ++owner->runs; });
  owner->rebuild.Cancel();
  loop.RunPending();
  EXPECT_EQ(owner->runs, 0);
  EXPECT_EQ(owner->getNbReference(), 1);
  owner->forget();
  EXPECT_EQ(deleted, 1);
}
