// The frame: enabled state and dimming, the idle pass, focus and Tab order, tooltips, wheel
// dispatch, paints of removed views, size changes, scale changes, immediate drawing, the host clock and
// written screens.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "ViewTestSupport.h"
#include "platform/loop/KvLoop.h"
#include "platform/loop/ManualLoop.h"
#include "tests/support/OwnFolder.h"

using namespace viewtest;

namespace {
// Feeds a frame simulated clicks, keys, wheel turns and time through an off-screen host, then
// checks the results: pixels, draw and press counters, the invalid area and calls to the editor.
// The helper compares colours channel by channel and accepts a difference of 2 unless the caller
// passes another tolerance. Views are added back to front, so a later one lies above an earlier
// one. Tests that count draws render once and zero the counters first, because newly added views
// still wait for a paint. Frames built by hand are given to a host before the test drops its own
// reference, so raw pointers used afterwards depend on that host staying alive.
bool near(const CColor& a, const CColor& b, int tolerance = 2) {
  return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
         std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}
}  // namespace

TEST(ViewFrame, DisabledViewIsDrawnAtHalfAlphaAndGetsNoMouse) {
  FrameFixture f;
  // Added first, so it lies behind and covers the same point (30, 30); it shows where a refused
  // press ends up.
  auto* below = f.add(new CountingView(CRect(0, 0, 100, 100), kWhiteCColor));
  auto* view = f.add(new CountingView(CRect(10, 10, 50, 50), CColor(255, 0, 0)));
  view->setEnabledState(false);
  EXPECT_EQ(view->getAlphaValue(), 0.5f);
  EXPECT_TRUE(view->isDirty());
  EXPECT_TRUE(view->getMouseEnabled()) << "enabled state and mouse enabling are separate";
  f.host->renderAll();
  // Red at alpha 0.5 over white leaves 255 * 0.5 = 127.5 in green and blue, so the result may
  // round either way and needs the tolerance.
  EXPECT_TRUE(near(f.host->pixel(30, 30), CColor(255, 128, 128)));
  f.host->click(CPoint(30, 30));
  EXPECT_EQ(view->presses, 0);
  EXPECT_EQ(below->presses, 1) << "the press goes to the view behind";

  view->setEnabledState(true);
  EXPECT_EQ(view->getAlphaValue(), 1.f);
  f.host->renderAll();
  EXPECT_TRUE(near(f.host->pixel(30, 30), CColor(255, 0, 0)));
  f.host->click(CPoint(30, 30));
  EXPECT_EQ(view->presses, 1);

  // Without dimming the view keeps alpha 1 but still gets no press: the refusal comes from the
  // enabled state, not from the alpha value.
  view->setDimWhenDisabled(false);
  view->setEnabledState(false);
  EXPECT_EQ(view->getAlphaValue(), 1.f);
  f.host->click(CPoint(30, 30));
  EXPECT_EQ(view->presses, 1);
}

TEST(ViewFrame, IdlePassRedrawsDirtyChildrenAndLeavesCleanOnes) {
  FrameFixture f;
  auto* a = f.add(new CountingView(CRect(0, 0, 40, 40), CColor(255, 0, 0)));
  auto* b = f.add(new CountingView(CRect(100, 0, 140, 40), CColor(0, 255, 0)));
  auto* hidden = f.add(new CountingView(CRect(50, 50, 60, 60)));
  hidden->setVisible(false);
  f.host->render();
  // The flags are cleared by hand so that the first idle pass starts from a known state, the
  // hidden view included, since a paint need not have reached it.
  a->setDirty(false), b->setDirty(false), hidden->setDirty(false);
  a->draws = b->draws = hidden->draws = 0;

  f.frame->idle();
  EXPECT_EQ(a->draws + b->draws, 0) << "nothing dirty, nothing drawn";

  a->color = CColor(0, 0, 255);
  // Only the dirty flag is set, with no call to invalid(), so the redraw below can come only from
  // the idle pass.
  a->setDirty();
  // Dirty but invisible: the idle pass must check visibility as well as the flag.
  hidden->setDirty();
  f.frame->idle();
  EXPECT_EQ(a->draws, 1);
  EXPECT_EQ(b->draws, 0);
  EXPECT_EQ(hidden->draws, 0);
  EXPECT_FALSE(a->isDirty());
  // There is no render between idle() and this read: the pass itself has put the new colour into
  // the picture.
  EXPECT_TRUE(near(f.host->pixel(20, 20), CColor(0, 0, 255)));
  EXPECT_TRUE(f.host->getInvalidArea().rectOverlap(CRect(0, 0, 40, 40))) << "the host is told what to show";
}

TEST(ViewFrame, TabMovesTheFocusInChildOrderSkippingViewsThatDoNotTakeIt) {
  FrameFixture f;
  auto* first = f.add(new CControl(CRect(0, 0, 10, 10)));
  auto* noFocus = f.add(new CControl(CRect(10, 0, 20, 10)));
  noFocus->setWantsFocus(false);
  auto* second = f.add(new CControl(CRect(20, 0, 30, 10)));
  auto* disabled = f.add(new CControl(CRect(30, 0, 40, 10)));
  disabled->setEnabledState(false);
  auto* third = f.add(new CControl(CRect(40, 0, 50, 10)));

  std::vector<CView*> seen;
  // Four presses for three views that take the focus: the first press starts from no focus, and
  // the fourth wraps from the last view to the first.
  for (int i = 0; i < 4; ++i) {
    f.host->keyDown(VKEY_TAB);
    seen.push_back(f.frame->getFocusView());
  }
  EXPECT_EQ(seen, (std::vector<CView*>{first, second, third, first}));
  // The focus is on the first view here, so going backwards wraps to the last one.
  f.host->keyDown(VKEY_TAB, MODIFIER_SHIFT);
  EXPECT_EQ(f.frame->getFocusView(), third);
  f.host->keyDown(VKEY_TAB, MODIFIER_SHIFT);
  EXPECT_EQ(f.frame->getFocusView(), second);
  // The focus is on this view at this moment, so the frame must drop its pointer to it along with
  // the child.
  f.frame->removeView(second);
  EXPECT_EQ(f.frame->getFocusView(), nullptr) << "a removed view gives up the focus";
}

TEST(ViewFrame, TooltipShowsAfterTheDelayAndFollowsItsView) {
  FrameFixture f;
  f.frame->enableTooltips(true, 1000);
  auto* view = f.add(new CountingView(CRect(10, 10, 50, 50)));
  view->setTooltipTitle("Gain");
  view->setTooltipText("-3.0 dB");
  f.host->mouseMoved(CPoint(20, 20));
  // 999 + 1 reaches the delay of 1000 exactly, so the two checks pin the tooltip to that tick and
  // not one earlier.
  f.host->advance(999);
  EXPECT_FALSE(f.host->isTooltipShown());
  f.host->advance(1);
  ASSERT_TRUE(f.host->isTooltipShown());
  EXPECT_EQ(f.host->getTooltipTitle(), "Gain");
  EXPECT_EQ(f.host->getTooltipText(), "-3.0 dB");
  EXPECT_EQ(f.host->getTooltipRect(), CRect(10, 10, 50, 50));

  view->setTooltipText("-6.0 dB");
  EXPECT_EQ(f.host->getTooltipText(), "-6.0 dB") << "a shown tooltip follows its text";
  // A null title is accepted and reads back as an empty string, while the tooltip stays up with
  // its text.
  view->setTooltipTitle(nullptr);
  EXPECT_EQ(f.host->getTooltipTitle(), "");

  f.host->mouseDown(CPoint(20, 20));
  f.host->mouseUp(CPoint(20, 20));
  EXPECT_FALSE(f.host->isTooltipShown()) << "a press hides it";
  // The pointer first goes to a point outside the view, so coming back counts as entering it again
  // and the full delay of 1000 runs anew.
  f.host->mouseMoved(CPoint(150, 50));
  f.host->mouseMoved(CPoint(20, 20));
  f.host->advance(1000);
  EXPECT_TRUE(f.host->isTooltipShown());
  f.host->mouseMoved(CPoint(150, 50));
  EXPECT_FALSE(f.host->isTooltipShown()) << "leaving the view hides it";
}

namespace {
// Records the wheel events it is offered and answers with a fixed result, so a test can see both
// who was asked and in what order of refusal the event travelled.
class WheelView : public CView {
 public:
  WheelView(const CRect& r, bool takes) : CView(r), takes(takes) {}
  using CView::onWheel;
  bool onWheel(const CPoint&, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState&) override {
    // Counted before the answer is given, so a refused event leaves a trace too.
    ++calls;
    lastAxis = axis;
    lastDistance = distance;
    // True ends the dispatch at this view; false lets the frame offer the event to the next view
    // below.
    return takes;
  }
  bool takes;
  int calls = 0;
  CMouseWheelAxis lastAxis = kMouseWheelAxisY;
  float lastDistance = 0;
};
}  // namespace

TEST(ViewFrame, WheelGoesToTheViewsUnderThePointFromTheTopUntilOneTakesIt) {
  FrameFixture f;
  auto* back = f.add(new WheelView(CRect(0, 0, 100, 100), true));
  // On top but refusing: the event must be offered here first and then still reach the view
  // behind.
  auto* front = f.add(new WheelView(CRect(0, 0, 50, 50), false));
  EXPECT_TRUE(f.host->wheel(CPoint(10, 10), 2.f, 0, kMouseWheelAxisX));
  EXPECT_EQ(front->calls, 1);
  EXPECT_EQ(back->calls, 1);
  EXPECT_EQ(back->lastAxis, kMouseWheelAxisX);
  EXPECT_EQ(back->lastDistance, 2.f);
  back->setMouseEnabled(false);
  // The front view refuses again and the back one is now skipped for mouse input, so nobody takes
  // the event and the host is told so.
  EXPECT_FALSE(f.host->wheel(CPoint(10, 10), 1.f));
  EXPECT_EQ(back->calls, 1);
}

TEST(ViewFrame, RemovedViewsAreaIsRepaintedAndDrawingDuringAPaintInvalidatesNothing) {
  FrameFixture f;
  auto* view = f.add(new CountingView(CRect(10, 10, 30, 30), CColor(255, 0, 0)));
  f.host->render();
  EXPECT_TRUE(near(f.host->pixel(15, 15), CColor(255, 0, 0)));
  f.frame->removeView(view);
  // Checked before the next render, while the area of the removed view still waits to be painted.
  EXPECT_TRUE(f.host->getInvalidArea().rectOverlap(CRect(10, 10, 30, 30)));
  f.host->render();
  EXPECT_TRUE(near(f.host->pixel(15, 15), kWhiteCColor));

  class InvalidatingView : public CountingView {
   public:
    using CountingView::CountingView;
    void draw(CDrawContext* c) override {
      CountingView::draw(c);
      invalid();  // every draw of the editor's views ends like this
    }
  };
  auto* self = f.add(new InvalidatingView(CRect(40, 40, 60, 60)));
  // This paint draws the new view, whose draw() calls invalid(). If that call were honoured, the
  // area would be waiting again and the second render would draw the view once more.
  f.host->render();
  self->draws = 0;
  f.host->render();
  EXPECT_EQ(self->draws, 0) << "an invalid() from inside a paint does not ask for another";
}

namespace {
// Stands in for the editor: it notes the size requests and scale notifications it gets and can
// refuse a new size.
class SizeEditor : public VSTGUIEditorInterface {
 public:
  bool beforeSizeChange(const CRect& newSize, const CRect& oldSize) override {
    // Noted even when the answer will be a refusal, with the new size first and the old one
    // second.
    requests.push_back({newSize, oldSize});
    return allow;
  }
  void OnDpiChanged() override { ++dpiChanges; }
  std::vector<std::pair<CRect, CRect>> requests;
  bool allow = true;
  int dpiChanges = 0;
};
}  // namespace

TEST(ViewFrame, SizeChangesAskTheEditorFirst) {
  // Declared before the host because the frame is given a pointer to it: locals are destroyed in
  // reverse order, so the editor outlives both host and frame.
  SizeEditor editor;
  auto* frame = new CFrame(CRect(0, 0, 100, 50), &editor);
  COffscreenHost host(frame);
  // The host has taken hold of the frame by now, so the reference from new can go; the raw pointer
  // stays usable as long as the host lives.
  frame->forget();
  EXPECT_TRUE(frame->setSize(300, 200));
  ASSERT_EQ(editor.requests.size(), 1u);
  EXPECT_EQ(editor.requests[0].first, CRect(0, 0, 300, 200));
  EXPECT_EQ(editor.requests[0].second, CRect(0, 0, 100, 50));
  EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 300, 200));
  // An accepted size reaches the host as well, whose visible size grows with the frame.
  EXPECT_EQ(host.getVisibleSize(), CPoint(300, 200));
  editor.allow = false;
  // A refusal is reported as false and leaves the frame at its earlier size.
  EXPECT_FALSE(frame->setSize(10, 10));
  EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 300, 200));

  frame->setScrollPosition(CPoint(50, 20));
  host.setVisibleSize(CPoint(100, 80));
  // The visible rectangle starts at the scroll position and has the host's size: 50 + 100 = 150
  // and 20 + 80 = 100.
  EXPECT_EQ(frame->getVisibleRect(), CRect(50, 20, 150, 100));
  host.setVisibleSize(CPoint(400, 400));
  // Unclipped it would end at 50 + 400 = 450 and 20 + 400 = 420, beyond the frame's 300 by 200.
  EXPECT_EQ(frame->getVisibleRect(), CRect(50, 20, 300, 200)) << "clipped to the frame";
}

TEST(ViewFrame, ScaleChangeRebuildsTheBackBufferAndCallsTheDpiHook) {
  SizeEditor editor;
  auto* frame = new CFrame(CRect(0, 0, 40, 20), &editor);
  frame->setBackgroundColor(kWhiteCColor);
  COffscreenHost host(frame);
  frame->forget();
  auto* view = new CountingView(CRect(10, 5, 20, 15), CColor(0, 0, 255));
  frame->addView(view);
  view->forget();
  host.setScaleFactor(2.0);
  // The same factor again must not count as a change, or an editor would redo its scale-dependent
  // work for nothing.
  host.setScaleFactor(2.0);
  EXPECT_EQ(editor.dpiChanges, 1) << "only a real change calls the hook";
  EXPECT_EQ(frame->getScaleFactor(), 2.0);
  host.render();
  cairo_surface_t* surface = frame->getBackBuffer()->getSurface();
  // The surface is measured in device pixels: 40 units wide at factor 2 gives 80.
  EXPECT_EQ(cairo_image_surface_get_width(surface), 80);
  EXPECT_TRUE(near(host.pixel(10, 5), CColor(0, 0, 255)));
  // Probes take frame coordinates, fractions included. At factor 2, x = 9.5 is device column 19,
  // the last one before the view's left edge at column 20.
  EXPECT_TRUE(near(host.pixel(9.5, 5), kWhiteCColor));
}

TEST(ViewFrame, DrawingIntoTheBackBufferOutsideAPaintAsksTheHostToShowItOnce) {
  FrameFixture f;
  f.host->render();
  // Kept as a baseline, since setting up and rendering may already have asked for flushes.
  const int before = f.host->getFlushRequests();
  CDrawContext* back = f.frame->getDrawContext();
  ASSERT_NE(back, nullptr);
  back->setFillColor(CColor(0, 0, 0));
  back->drawRect(CRect(5, 5, 10, 10), kDrawFilled);
  back->drawRect(CRect(50, 5, 60, 10), kDrawFilled);
  // The second rectangle joins the damage already waiting, so two draws cost one request.
  EXPECT_EQ(f.host->getFlushRequests(), before + 1);
  f.frame->flushBackBuffer();
  // Kept const and copied for each check, because bound() changes the rectangle it is called on.
  const CRect shown = f.host->getInvalidArea();
  // Clipping the shown area to the union of both rectangles gives back that union, so nothing
  // drawn is missed.
  EXPECT_TRUE(CRect(shown).bound(CRect(5, 5, 60, 10)) == CRect(5, 5, 60, 10)) << "covers what was drawn";
  // Clipping to the union grown by 2 on each side changes nothing, so the shown area exceeds what
  // was drawn by at most 2.
  EXPECT_TRUE(CRect(shown).bound(CRect(3, 3, 62, 12)) == shown) << "and little more";
}

TEST(ViewFrame, BackBufferHeldBeyondItsFrameDrawsWithoutCallingIt) {
  // Declared outside the block so that it still holds the context after the fixture is destroyed.
  SharedPointer<CDrawContext> kept;
  {
    FrameFixture f;
    f.host->render();
    kept = f.frame->getDrawContext();
    ASSERT_TRUE(kept);
    // Also a back buffer the frame replaced (a scale change) while someone held it.
    f.host->setScaleFactor(2.0);
    // Empties the damage noted so far, so the next draw is a first one again, the case in which a
    // context asks its host for a flush.
    kept->takeDamage();
    kept->setFillColor(CColor(0, 0, 0));
    kept->drawRect(CRect(5, 5, 10, 10), kDrawFilled);
    // Lets go of the replaced buffer and holds the current one, which was the frame's own until
    // the block ends.
    kept = f.frame->getDrawContext();
    kept->takeDamage();
  }
  // The frame and its host are gone; drawing into what is left must not reach them.
  kept->setFillColor(CColor(0, 0, 0));
  kept->drawRect(CRect(5, 5, 10, 10), kDrawFilled);
  kept->endDraw();
  // The cast is unchecked and relies on the frame's draw context being an off-screen one.
  EXPECT_EQ(static_cast<COffscreenContext*>(kept.get())->getBitmap()->getPixel(6, 6), CColor(0, 0, 0));
}

namespace {
// A panel like the editor's: a gradient face, a filled marker and a label.
class PanelView : public CView {
 public:
  using CView::CView;
  // The gradient comes first because it fills the whole rectangle and would cover the marker and
  // the label.
  void draw(CDrawContext* c) override {
    const CRect& r = getViewSize();
    // The create calls hand over a reference, which owned() takes on and releases at the end of
    // the draw.
    auto path = owned(c->createGraphicsPath());
    path->addRect(r);
    auto gradient = owned(CGradient::create(0, 1, CColor(0, 0, 0), CColor(0, 200, 0)));
    c->fillLinearGradient(path, *gradient, r.getTopLeft(), r.getTopRight());
    c->setFillColor(CColor(255, 0, 0));
    c->drawRect(CRect(r.left + 2, r.top + 2, r.left + 8, r.top + 8), kDrawFilled);
    c->setFont(kNormalFontSmall, 0, kBoldFace);
    c->setFontColor(kWhiteCColor);
    c->drawString("AD 1", CRect(r.left, r.top + 20, r.right, r.bottom), kCenterText);
    // This override does not call the base class's draw(), so it clears the flag itself; left set,
    // the idle pass would draw the panel again and again.
    setDirty(false);
  }
};
}  // namespace

TEST(ViewFrame, OffscreenRenderCanBeProbedAndWritten) {
  FrameFixture f(120, 60);
  f.add(new PanelView(CRect(10, 10, 110, 50)));
  f.host->render();
  EXPECT_EQ(f.host->pixel(5, 5), kWhiteCColor) << "the background";
  EXPECT_EQ(f.host->pixel(14, 14), CColor(255, 0, 0)) << "the filled rectangle";
  // The gradient runs over x = 10 to 110. The centre of column 109 lies 99.5 % along it, so green
  // is about 199 of 200, within the tolerance of 3.
  EXPECT_TRUE(near(f.host->pixel(109, 12), CColor(0, 198, 0), 3)) << "the gradient's end";
  EXPECT_TRUE(near(f.host->pixel(10, 12), CColor(0, 1, 0), 3)) << "the gradient's start";
  // In the rows probed below the gradient has no red and the marker has already ended at y = 18,
  // so only the white label can pass the test for red. The low bound leaves room for different
  // fonts.
  int light = 0;
  for (int x = 10; x < 110; ++x)
    for (int y = 30; y < 50; ++y) light += f.host->pixel(x, y).red > 200;
  EXPECT_GT(light, 20) << "the white label is there";
  const kvtest::COwnFolder folder("kv-view-frame");
  const std::string path = folder.File("view_frame.png");
  EXPECT_TRUE(f.host->writePNG(path));
}

TEST(ViewFrame, NestedContainerPlacesDrawsAndDispatchesInItsOwnCoordinates) {
  FrameFixture f;
  auto* box = f.add(new CViewContainer(CRect(50, 20, 150, 70)));
  box->setBackgroundColor(CColor(0, 0, 0));
  auto* child = new CountingView(CRect(10, 10, 30, 30), CColor(255, 0, 0));
  box->addView(child);
  child->forget();
  EXPECT_EQ(child->getFrame(), f.frame);
  // The child's rectangle is relative to its container: 50 + 10 = 60 and 20 + 10 = 30 for the top
  // left corner.
  EXPECT_EQ(child->getFrameRect(), CRect(60, 30, 80, 50));
  f.host->render();
  EXPECT_EQ(f.host->pixel(65, 35), CColor(255, 0, 0));
  EXPECT_EQ(f.host->pixel(55, 25), CColor(0, 0, 0));
  EXPECT_EQ(f.host->pixel(45, 25), kWhiteCColor);
  f.host->click(CPoint(65, 35));
  EXPECT_EQ(child->presses, 1);
  // Inside the container but outside the child, so the press count must stay as it was.
  f.host->click(CPoint(55, 25));
  EXPECT_EQ(child->presses, 1);
  // Removal drops the frame's hold on the container. This reference keeps it, and through it the
  // child, alive for the two checks that follow.
  SharedPointer<CView> keepBox(box);
  f.frame->removeView(box);
  EXPECT_EQ(child->getFrame(), nullptr) << "the child left the frame with its container";
  EXPECT_EQ(child->getParentView(), box);
}

TEST(ViewFrame, OffscreenHostTakesItsTimeFromAnInstalledManualLoop) {
  // Set up before the fixture, so the host finds the loop installed when it is created.
  CManualLoop loop(1000);
  ASSERT_TRUE(loop.IsInstalled());
  FrameFixture f;
  f.frame->enableTooltips(true, 500);
  auto* v = f.add(new CountingView(CRect(10, 10, 60, 60)));
  v->setTooltipText("tip");
  EXPECT_EQ(f.host->now(), 1000u);
  f.host->mouseMoved(CPoint(20, 20));
  f.host->advance(499);
  EXPECT_FALSE(f.host->isTooltipShown());
  EXPECT_EQ(GetTickCount64(), 1499u) << "one clock: advancing the host advances the loop";
  // Here the loop is advanced instead of the host: 499 + 1 completes the delay of 500, whichever
  // of the two moves the clock.
  loop.Advance(1);
  EXPECT_TRUE(f.host->isTooltipShown()) << "the frame's timers are loop timers";
  EXPECT_EQ(f.host->now(), GetTickCount64());
}

TEST(ViewFrame, WriteScreenWritesThePictureIntoTheScreensFolder) {
  FrameFixture f(40, 20);
  // Covers the left half only, so the picture has two colours and passes the flat colour check in
  // WriteScreen.
  f.add(new CountingView(CRect(0, 0, 20, 20), CColor(255, 0, 0)));
  // Called without a host, it takes the one opened last, which is the fixture's.
  const std::string path = WriteScreen("view-write-screen");
  ASSERT_FALSE(path.empty());
  EXPECT_NE(path.find("/screens/view-write-screen.png"), std::string::npos);
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::vector<char> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto bitmap = owned(CBitmap::createFromBytes(png.data(), png.size()));
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->getPixel(5, 5), CColor(255, 0, 0));
  EXPECT_EQ(bitmap->getPixel(30, 5), kWhiteCColor);
}

// A picture of one flat colour shows nothing drawn: a test failure, and no file.
TEST(ViewFrame, WriteScreenFailsAPictureOfOneFlatColour) {
  FrameFixture f(40, 20);
  // White on the fixture's white background: a view is drawn, yet the picture stays flat.
  f.add(new CountingView(CRect(0, 0, 20, 20), kWhiteCColor));
  const std::string path = ScreenPath("view-write-screen-flat");
  // A starting value that differs from the expected empty string, so the check below proves that
  // the call returned one.
  std::string written = "unset";
  // Catches the one failure WriteScreen reports and requires its message to contain this text;
  // without it that failure would fail this test.
  EXPECT_NONFATAL_FAILURE(written = WriteScreen("view-write-screen-flat"), "one flat colour");
  EXPECT_EQ(written, "");
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A host whose window shows only part of a large frame keeps a back buffer of the visible area:
// it shows there what a back buffer of the whole frame shows, draws nothing that is out of view,
// and follows the visible area when it moves.
TEST(ViewFrame, BackBufferOfTheVisibleAreaShowsWhatTheWholeFrameShows) {
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    // Builds the same scene for both hosts, so that a difference can come only from the kind of
    // back buffer. The raw view pointers stay valid while the returned host keeps the frame.
    auto make = [scale](std::vector<CountingView*>* views) {
      auto* frame = new CFrame(CRect(0, 0, 400, 300), nullptr);
      frame->setBackgroundColor(kWhiteCColor);
      auto host = std::make_unique<COffscreenHost>(frame, scale);
      frame->forget();
      for (auto [rect, colour] : {std::pair{CRect(10, 10, 60, 40), CColor(255, 0, 0)},
                                  std::pair{CRect(140, 90, 230, 170), CColor(0, 255, 0)},
                                  std::pair{CRect(300, 200, 390, 290), CColor(0, 0, 255)}}) {
        auto* view = new CountingView(rect, colour);
        frame->addView(view);
        view->forget();
        views->push_back(view);
      }
      return host;
    };
    std::vector<CountingView*> wholeViews, views;
    auto whole = make(&wholeViews);
    auto part = make(&views);
    CFrame* frame = part->getFrame();
    part->setVisibleAreaOnly(true);
    part->setVisibleSize(CPoint(100, 80));
    // With a window of 100 by 80 the visible area is (150, 100) to (250, 180), which only the
    // second of the three views overlaps.
    frame->setScrollPosition(CPoint(150, 100));
    ASSERT_NE(frame->getBackBuffer(), nullptr);
    EXPECT_EQ(frame->getBackBuffer()->getSurfaceRect(), CRect(150, 100, 250, 180));
    whole->renderAll();
    part->render();
    // The paint before may have drawn views for several reasons; from zero, the full pass below
    // counts exactly one draw per view in sight.
    for (CountingView* v : views) v->draws = 0;
    part->renderAll();
    EXPECT_EQ(views[0]->draws, 0) << "out of view: not drawn";
    EXPECT_EQ(views[1]->draws, 1);
    EXPECT_EQ(views[2]->draws, 0);

    // Counts mismatches on a grid of every third point, with no tolerance. Both hosts are probed
    // in frame coordinates, although the part's buffer starts at the scroll position. An area of
    // 100 by 80 gives 34 * 27 = 918 probes.
    auto samePicture = [&](const CRect& area) {
      int differences = 0;
      for (CCoord y = area.top; y < area.bottom; y += 3)
        for (CCoord x = area.left; x < area.right; x += 3)
          if (!near(part->pixel(x, y), whole->pixel(x, y), 0)) ++differences;
      return differences;
    };
    EXPECT_EQ(samePicture(CRect(150, 100, 250, 180)), 0);

    // The visible area moves: the back buffer follows and what comes into view is drawn.
    frame->setScrollPosition(CPoint(290, 190));
    EXPECT_EQ(frame->getBackBuffer()->getSurfaceRect(), CRect(290, 190, 390, 270));
    part->render();
    // The counter was still 0 after the full pass, so this one draw comes from the scrolling
    // alone.
    EXPECT_EQ(views[2]->draws, 1);
    EXPECT_EQ(samePicture(CRect(290, 190, 390, 270)), 0);

    // Drawing straight into the back buffer (as meters do) is in frame coordinates too, and so is
    // the area it reports as drawn.
    for (COffscreenHost* h : {whole.get(), part.get()}) {
      CDrawContext* c = h->getFrame()->getBackBuffer();
      // Clears older damage, so that what is taken after the loop covers these two rectangles
      // only.
      c->takeDamage();
      c->setFillColor(CColor(255, 255, 0));
      c->drawRect(CRect(300, 200, 320, 220), kDrawFilled);
      c->drawRect(CRect(0, 0, 20, 20), kDrawFilled);  // out of view for the part
    }
    EXPECT_EQ(samePicture(CRect(290, 190, 390, 270)), 0);
    const CRect damage = frame->getBackBuffer()->takeDamage();
    // The damage must contain the visible rectangle but not reach left of 290 or above 190: the
    // one drawn at (0, 0) lies outside the buffer and must not stretch the area.
    EXPECT_TRUE(damage.left <= 300 && damage.top <= 200 && damage.right >= 320 && damage.bottom >= 220 &&
                damage.left >= 290 && damage.top >= 190)
        << damage.left << "," << damage.top << "," << damage.right << "," << damage.bottom;
  }
}

// A frame wider than any back buffer of all of it has none while its host shows all of it; once
// the host holds only its visible area, the scroll position the host passes makes one of that area.
TEST(ViewFrame, FrameTooLargeForAWholeBackBufferGetsOneOfTheVisibleArea) {
  // Far beyond the 32767 pixels that a cairo image surface can have on one side.
  auto* frame = new CFrame(CRect(0, 0, 100000, 300), nullptr);
  frame->setBackgroundColor(kWhiteCColor);
  auto host = std::make_unique<COffscreenHost>(frame);
  frame->forget();
  ASSERT_EQ(frame->getBackBuffer(), nullptr);
  host->setVisibleAreaOnly(true);
  host->setVisibleSize(CPoint(400, 200));
  frame->setScrollPosition(CPoint(50000, 0));
  ASSERT_NE(frame->getBackBuffer(), nullptr);
  // As wide and high as the host's window, not the frame: 50000 + 400 = 50400, and 200 of the
  // frame's 300 in height.
  EXPECT_EQ(frame->getBackBuffer()->getSurfaceRect(), CRect(50000, 0, 50400, 200));
  host->render();
  EXPECT_EQ(host->pixel(50200, 100), kWhiteCColor);
}
