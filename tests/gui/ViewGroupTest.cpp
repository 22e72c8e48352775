/*
 * Tests how a view group manages its member views and member groups: putting them on the frame and
 * taking them off, moving, dimming, drawing and tab order. Most tests build a GroupFixture, add
 * members at offsets from the group's origin, change the group and then inspect the views or send
 * clicks through the offscreen host. The fixture keeps its own reference to the views it makes, so
 * they can still be inspected after the group has let go of them. AddView and AddGroup take two
 * optional flags after the offset: whether the member takes the mouse, and whether it is shown
 * with the group.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/toolkit/KvBack.h"

using namespace guitest;
using viewtest::CountingView;

namespace {

// A view that is a tab stop.
class TabView : public CountingView, public IKvTab {
 public:
  TabView(const CRect& r, int group, unsigned index) : CountingView(r), group(group), index(index) {}
  // Takes one position and returns the next free index, so a caller can number several stops in a
  // row.
  unsigned SetTabPos(int g, unsigned i) override {
    group = g, index = i;
    return i + 1;
  }
  bool GetTabPos(int* g, unsigned* i) override {
    *g = group, *i = index;
    return true;
  }
  void SetTabCallback(IKvTabCallback*) override {}
  // Takes the focus only while attached to a frame, so a test must show the group before it can
  // see the effect in getFocusView.
  void Activate(int, unsigned, bool focus) override {
    if (focus && getFrame()) getFrame()->setFocusView(this);
  }
  int group;
  unsigned index;
};

// A view that records its draws in a shared log.
class LoggingView : public CView {
 public:
  LoggingView(const CRect& r, std::string name, std::vector<std::string>& log)
      : CView(r), name(std::move(name)), log(log) {}
  // Writes the name instead of painting, so the log shows which views were drawn and in what
  // order.
  void draw(CDrawContext*) override { log.push_back(name); }
  std::string name;
  // Shared with the test and not owned; the log must outlive the views.
  std::vector<std::string>& log;
};

// The base builds the frame first, which the group's constructor then needs. Views made here start
// with one reference, held by the views list; the reference counts in the tests include it.
struct GroupFixture : FrameFixture {
  GroupFixture() : FrameFixture(200, 120), group(owned(new TestGroup(frame))) {}
  // The returned plain pointer stays valid as long as the fixture. Later calls may grow the list,
  // but that moves only the smart pointers, not the views.
  CountingView* view(const CRect& r) {
    views.push_back(owned(new CountingView(r)));
    return views.back();
  }
  bool onFrame(CView* v) const { return frame->isChild(v); }
  SharedPointer<TestGroup> group;
  std::vector<SharedPointer<CountingView>> views;
};

}  // namespace

TEST(ViewGroup, VisibleBeforeMembersStaysInvisibleUntilShownAgain) {
  GroupFixture f;
  // The group is still empty, so this request is lost and is not made up for when a member arrives
  // later.
  f.group->SetVisible(true);
  EXPECT_FALSE(f.group->IsVisible()) << "the flag is only stored when the group has members";
  CountingView* v = f.view(CRect(0, 0, 10, 10));
  f.group->AddView(v, CPoint(5, 5));
  f.group->AttachAll();
  EXPECT_FALSE(f.onFrame(v)) << "AttachAll does nothing while the group is not visible";
  f.group->SetVisible(true);
  EXPECT_TRUE(f.group->IsVisible());
  EXPECT_TRUE(f.onFrame(v));
  f.group->SetVisible(false);
  EXPECT_FALSE(f.onFrame(v));
  EXPECT_FALSE(v->getMouseEnabled()) << "a hidden member takes no mouse input";
  // The frame's reference is gone: hiding takes the view off the frame but does not release it
  // from the group.
  EXPECT_EQ(v->getNbReference(), 2) << "hidden, the member is still held by the test and the group";
}

TEST(ViewGroup, MemberWithShownFlagClearNeverReachesTheFrame) {
  GroupFixture f;
  CountingView* shown = f.view(CRect(0, 0, 10, 10));
  CountingView* hidden = f.view(CRect(0, 0, 10, 10));
  f.group->AddView(shown, CPoint(0, 0));
  // The last argument is the shown flag, cleared here; the mouse flag before it stays set.
  f.group->AddView(hidden, CPoint(20, 0), true, false);
  auto sub = owned(new TestGroup(f.frame));
  CountingView* inner = f.view(CRect(0, 0, 5, 5));
  sub->AddView(inner, CPoint(0, 0));
  f.group->AddGroup(sub, CPoint(40, 0), true, false);
  // Showing, hiding and showing again proves that the flag survives the whole cycle, also when
  // AttachAll is called directly.
  for (bool visible : {true, false, true}) {
    f.group->SetVisible(visible);
    f.group->AttachAll();
    EXPECT_EQ(f.onFrame(shown), visible);
    EXPECT_FALSE(f.onFrame(hidden));
  }
  EXPECT_FALSE(f.onFrame(inner)) << "a hidden member group keeps its views off the frame";
  // Members are numbered in the order they were added: shown is 0, hidden is 1 and the member
  // group is 2.
  f.group->AttachMember(1);
  EXPECT_TRUE(f.onFrame(hidden)) << "AttachMember puts a member on the frame explicitly";
}

TEST(ViewGroup, MouseFlagClearTakesNoClickAfterAnyMove) {
  GroupFixture f;
  CountingView* free = f.view(CRect(0, 0, 20, 20));
  CountingView* deaf = f.view(CRect(0, 0, 20, 20));
  f.group->AddView(free, CPoint(0, 0));
  // Shown, but with the mouse flag cleared.
  f.group->AddView(deaf, CPoint(30, 0), false, true);
  f.group->SetVisible(true);
  f.group->SetMouseEnabled(true);
  // Moving comes after enabling the mouse on purpose: neither step may give the deaf member a
  // mouse area. Origin (50, 40) plus offset (30, 0) puts its corner at (80, 40).
  f.group->SetOrigin(CPoint(50, 40));
  EXPECT_EQ(deaf->getViewSize(), CRect(80, 40, 100, 60));
  f.host->click(CPoint(55, 45));
  f.host->click(CPoint(85, 45));
  EXPECT_EQ(free->presses, 1);
  EXPECT_EQ(deaf->presses, 0);
  // The new offset puts the view at (80, 70) to (100, 90), so the click at (85, 75) below does hit
  // its rectangle.
  f.group->SetViewOffset(deaf, CPoint(30, 30));
  EXPECT_TRUE(deaf->getMouseableArea().isEmpty()) << "a member without mouse flag has no mouse area";
  f.host->click(CPoint(85, 75));
  EXPECT_EQ(deaf->presses, 0);
}

TEST(ViewGroup, MovingKeepsSizesAndOffsetsAndCutsAFractionalCornerToWholePixels) {
  GroupFixture f;
  CountingView* v = f.view(CRect(0, 0, 12.5, 7));
  f.group->AddView(v, CPoint(3, 4));
  auto sub = owned(new TestGroup(f.frame));
  CountingView* inner = f.view(CRect(0, 0, 6, 6));
  sub->AddView(inner, CPoint(1, 1));
  f.group->AddGroup(sub, CPoint(20, 10));
  // Only the group's size is cut, to 30 x 20. The origin keeps its fraction, so the right edge
  // becomes 10.25 + 30 = 40.25.
  f.group->SetCorner(30.7, 20.9);
  f.group->SetOrigin(CPoint(10.25, 10));
  CRect size;
  f.group->GetSize(size);
  EXPECT_EQ(size, CRect(10.25, 10, 40.25, 30)) << "30 x 20: the fractions are cut";
  // Origin plus offset gives 10.25 + 3 = 13.25 and 10 + 4 = 14; the view keeps its width of 12.5.
  // The inner view adds both offsets: 10.25 + 20 + 1 = 31.25.
  EXPECT_EQ(v->getViewSize(), CRect(13.25, 14, 25.75, 21));
  EXPECT_EQ(inner->getViewSize(), CRect(31.25, 21, 37.25, 27)) << "member groups move along";
  // Back at the origin the corner equals the stored offset again, so moves are not added up and
  // leave no rounding behind.
  f.group->SetOrigin(CPoint(0, 0));
  EXPECT_EQ(v->getViewSize(), CRect(3, 4, 15.5, 11));
  // A view or group that is no member is refused with false, and a lookup for null finds nothing.
  EXPECT_FALSE(f.group->SetViewOffset(f.view(CRect()), CPoint()));
  EXPECT_FALSE(f.group->SetGroupOffset(nullptr, CPoint()));
  EXPECT_EQ(f.group->FindViewEntry(nullptr), nullptr);
  ASSERT_NE(f.group->FindViewEntry(v), nullptr);
  EXPECT_EQ(f.group->FindViewEntry(v)->offsetX, 3);
}

TEST(ViewGroup, DisablingDimsMembersButNotBackPanels) {
  GroupFixture f;
  CountingView* v = f.view(CRect(0, 0, 20, 20));
  auto back = owned(MakeBackPanel(CColor(100, 100, 100), CRect(0, 0, 60, 40)));
  f.group->AddView(back, CPoint(0, 0), false);
  f.group->AddView(v, CPoint(5, 5));
  f.group->SetVisible(true);
  f.group->SetMouseEnabled(false);
  EXPECT_FALSE(v->getEnabledState());
  EXPECT_FLOAT_EQ(v->getAlphaValue(), 0.5f);
  EXPECT_FLOAT_EQ(back->getAlphaValue(), 1.f) << "back panels are never dimmed";
  // The view covers (5, 5) to (25, 25), so the click would reach it if the group were enabled.
  f.host->click(CPoint(10, 10));
  EXPECT_EQ(v->presses, 0);
  f.group->SetMouseEnabled(true);
  f.host->click(CPoint(10, 10));
  EXPECT_EQ(v->presses, 1);
}

TEST(ViewGroup, ReleasingTheGroupTakesItsViewsOffAndDropsItsReferences) {
  GroupFixture f;
  CountingView* v = f.view(CRect(0, 0, 20, 20));
  {
    auto g = owned(new TestGroup(f.frame));
    g->AddView(v, CPoint(0, 0));
    g->SetVisible(true);
    EXPECT_TRUE(f.onFrame(v));
    EXPECT_EQ(v->getNbReference(), 3);  // test, group, frame
  }
  EXPECT_FALSE(f.onFrame(v));
  EXPECT_EQ(v->getNbReference(), 1);
  CountingView* w = f.view(CRect(0, 0, 20, 20));
  f.group->AddView(v, CPoint(0, 0));
  f.group->AddView(w, CPoint(0, 0));
  f.group->SetVisible(true);
  // The first argument asks for the member to be released too, and the second picks member 1
  // alone; member 0 stays on the frame.
  f.group->RemoveFromFrame(true, 1);
  EXPECT_TRUE(f.onFrame(v));
  EXPECT_FALSE(f.onFrame(w));
  EXPECT_EQ(w->getNbReference(), 1);
  // Keeping the emptied entry means that the numbers of the other members do not shift, but code
  // walking the members must expect a null view.
  EXPECT_EQ(f.group->GetMemberCount(), 2u) << "released entries stay, emptied";
  EXPECT_EQ(f.group->GetMember(1)->view, nullptr);
}

TEST(ViewGroup, DirtyAndDrawAllGoThroughTheMemberTreeInOrder) {
  GroupFixture f;
  std::vector<std::string> log;
  auto a = owned(new LoggingView(CRect(0, 0, 5, 5), "a", log));
  auto b = owned(new LoggingView(CRect(0, 0, 5, 5), "b", log));
  auto c = owned(new LoggingView(CRect(0, 0, 5, 5), "c", log));
  // The group with b is added between a and c, so the expected log a, b, c shows that a member
  // group is walked at its own place and not after the plain views.
  auto sub = owned(new TestGroup(f.frame));
  sub->AddView(b, CPoint(0, 0));
  f.group->AddView(a, CPoint(0, 0));
  f.group->AddGroup(sub, CPoint(0, 0));
  f.group->AddView(c, CPoint(0, 0));
  f.group->SetDirtyAll(true);
  EXPECT_TRUE(a->isDirty() && b->isDirty() && c->isDirty());
  f.group->SetDirtyAll(false);
  EXPECT_FALSE(a->isDirty() || b->isDirty() || c->isDirty());
  // The group was never made visible in this test; DrawAll draws the members into the given
  // context all the same.
  f.group->DrawAll(f.frame->getBackBuffer());
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ViewGroup, FindNextTabWrapsBothWaysAndIgnoresOtherGroups) {
  GroupFixture f;
  std::vector<SharedPointer<TabView>> stops;
  // Keeps a reference in stops, so the returned pointer stays valid for the whole test.
  auto stop = [&](int group, unsigned index) {
    stops.push_back(owned(new TabView(CRect(0, 0, 10, 10), group, index)));
    return stops.back().get();
  };
  // Positions 3, 7 and 1 are added out of order, so the results below can only come from sorting
  // by position and not from member order.
  TabView* s3 = stop(0, 3);
  TabView* s7 = stop(0, 7);
  TabView* s1 = stop(0, 1);
  TabView* other = stop(1, 2);
  f.group->AddView(s3, CPoint(0, 0));
  auto sub = owned(new TestGroup(f.frame));
  sub->AddView(s7, CPoint(0, 0));  // stops inside member groups count too
  f.group->AddGroup(sub, CPoint(0, 0));
  f.group->AddView(other, CPoint(0, 0));
  f.group->AddView(s1, CPoint(0, 0));
  // Group 0 has the stops 1, 3 and 7: forward from 7 wraps to 1, and backwards from 1 wraps to 7.
  // Positions 2 and 4 are no stops of this group, so there is no neighbour to give; 2 exists in
  // group 1 only.
  struct Case {
    unsigned from;
    bool backwards;
    IKvTab* expected;
  } cases[] = {{1, false, s3}, {3, false, s7}, {7, false, s1},      {1, true, s7},
               {7, true, s3},  {3, true, s1},  {2, false, nullptr}, {4, true, nullptr}};
  for (const Case& c : cases)
    EXPECT_EQ(f.group->FindNextTab(0, c.from, c.backwards), c.expected)
        << c.from << (c.backwards ? " back" : "");
  EXPECT_EQ(f.group->FindNextTab(1, 2, false), nullptr) << "one stop alone is no tab order";
  EXPECT_EQ(f.group->FindNextTab(5, 0, false), nullptr);

  // Has the same group and position as s3 but is added later.
  TabView* twin = stop(0, 3);
  f.group->AddView(twin, CPoint(0, 0));
  EXPECT_EQ(f.group->FindNextTab(0, 1, false), twin) << "the later member with the same position is the stop";
  IKvTab* next = f.group->FindNextTab(0, 3, false);
  // Activate needs the view on a frame, and showing the outer group also attaches s7 inside the
  // member group.
  f.group->SetVisible(true);
  int g;
  unsigned i;
  next->GetTabPos(&g, &i);
  next->Activate(g, i, true);
  EXPECT_EQ(f.frame->getFocusView(), s7);
}
