// The order of a container's children through adds, removals, z-order changes and reorders, held
// against a plain list that does each step the obvious way.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ViewTestSupport.h"

using namespace viewtest;

namespace {

std::vector<CView*> ChildrenOf(const CViewContainer& c) {
  std::vector<CView*> out;
  for (int32 i = 0; i < c.getNbViews(); ++i) out.push_back(c.getView(i));
  return out;
}

// The reorder as the container promises it: the named children keep the places they hold among
// all children and take them in the named order; no change when a child is named twice.
void ReorderPlainly(std::vector<CView*>& list, const std::vector<CView*>& views) {
  std::vector<CView*> named;
  for (CView* v : views)
    if (std::find(list.begin(), list.end(), v) != list.end()) named.push_back(v);
  for (size_t i = 0; i < named.size(); ++i)
    if (std::count(named.begin(), named.end(), named[i]) > 1) return;
  size_t next = 0;
  for (CView*& slot : list)
    if (std::find(named.begin(), named.end(), slot) != named.end()) slot = named[next++];
}

}  // namespace

TEST(ViewContainer, ChildOrderFollowsEveryKindOfChangeInAnyMix) {
  FrameFixture f(400, 400);
  std::vector<CView*> pool;
  // The test holds a reference to each view through every removal.
  for (int i = 0; i < 40; ++i) pool.push_back(new CountingView(CRect(i, i, i + 20, i + 20)));
  std::vector<CView*> expected;
  std::mt19937 random(58);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  enum { kAdd, kRemoveLast, kRemoveAny, kZOrder, kReorder, kKinds };
  for (int step = 0; step < 3000; ++step) {
    const int kind = static_cast<int>(pick(kKinds + 2));  // reorders twice as often as the rest
    if (kind == kAdd) {
      CView* v = pool[pick(pool.size())];
      if (f.frame->addView(v)) expected.push_back(v);
    } else if (kind == kRemoveLast && !expected.empty()) {
      ASSERT_TRUE(f.frame->removeView(expected.back()));
      expected.pop_back();
    } else if (kind == kRemoveAny && !expected.empty()) {
      const size_t i = pick(expected.size());
      ASSERT_TRUE(f.frame->removeView(expected[i]));
      expected.erase(expected.begin() + static_cast<long>(i));
    } else if (kind == kZOrder && !expected.empty()) {
      CView* v = expected[pick(expected.size())];
      const size_t to = pick(expected.size());
      ASSERT_TRUE(f.frame->changeViewZOrder(v, static_cast<int32>(to)));
      expected.erase(std::find(expected.begin(), expected.end(), v));
      expected.insert(expected.begin() + static_cast<long>(to), v);
    } else if (kind >= kReorder) {
      // Some children, some views elsewhere, now and then one named twice.
      std::vector<CView*> views;
      const size_t n = pick(12);
      for (size_t i = 0; i < n; ++i) views.push_back(pool[pick(pool.size())]);
      std::shuffle(views.begin(), views.end(), random);
      f.frame->reorderChildren(views);
      ReorderPlainly(expected, views);
    }
    ASSERT_EQ(ChildrenOf(*f.frame), expected) << "after step " << step << " (kind " << kind << ")";
  }
  for (CView* v : pool) v->forget();
}

TEST(ViewContainer, ReorderRedrawsOnlyTheChildrenThatMoved) {
  FrameFixture f(200, 100);
  auto* a = f.add(new CountingView(CRect(0, 0, 10, 10)));
  auto* b = f.add(new CountingView(CRect(40, 0, 50, 10)));
  auto* c = f.add(new CountingView(CRect(80, 0, 90, 10)));
  f.host->render();
  const int before[3] = {a->draws, b->draws, c->draws};
  f.frame->reorderChildren({c, b, a});
  f.host->render();
  EXPECT_EQ(a->draws, before[0] + 1);
  EXPECT_EQ(b->draws, before[1]) << "b kept its place";
  EXPECT_EQ(c->draws, before[2] + 1);
  EXPECT_EQ(ChildrenOf(*f.frame), (std::vector<CView*>{c, b, a}));
  // A child taken from the middle moves the ones above it down a place.
  auto* d = f.add(new CountingView(CRect(120, 0, 130, 10)));
  f.frame->removeView(b);
  f.frame->reorderChildren({a, d});
  EXPECT_EQ(ChildrenOf(*f.frame), (std::vector<CView*>{c, a, d}));
}
