/*
 * Checks level meters by drawing them into bitmaps and reading pixels back, from the curve that
 * turns dB into a position, through single bars, to arrays of many small meters. The curve gives
 * the unlit share of a 200-step scale, so 0 is full scale and 200 is dark. A bar remembers the
 * extents it last drew and repaints what differs, which is why several tests draw more than once
 * and compare. An array reads its levels from the caller's memory, and whether it draws at once
 * depends on its lying within the frame's visible area.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/KvPpmBar.h"
#include "gui/toolkit/KvPpmMultiGrp.h"
#include "gui/toolkit/PpmScale.h"

using namespace guitest;

namespace {

const CColor kLit(255, 0, 0), kUnlit(0, 0, 255);

// Drawing has to end before the bitmap is taken; the returned pointer keeps the bitmap alive after
// the context goes.
SharedPointer<CBitmap> Solid(CCoord w, CCoord h, const CColor& colour) {
  auto c = owned(COffscreenContext::create(w, h, 1.0));
  c->setFillColor(colour);
  c->drawRect(CRect(0, 0, w, h), kDrawFilled);
  c->endDraw();
  return SharedPointer<CBitmap>(c->getBitmap());
}

// A context to draw a meter into, white where nothing was drawn.
struct Canvas {
  Canvas(CCoord w, CCoord h) : c(owned(COffscreenContext::create(w, h, 1.0))) {
    c->setFillColor(kWhiteCColor);
    c->drawRect(CRect(0, 0, w, h), kDrawFilled);
  }
  CColor at(CCoord x, CCoord y) {
    c->endDraw();
    return c->getBitmap()->getPixel(x, y);
  }
  // Rows of column x from top to bottom: how many show colour.
  int count(CCoord x, CCoord top, CCoord bottom, const CColor& colour) {
    int n = 0;
    for (CCoord y = top; y < bottom; ++y) n += at(x, y) == colour;
    return n;
  }
  SharedPointer<COffscreenContext> c;
};

struct BarFixture {
  explicit BarFixture(bool horizontal = false, CCoord length = 200)
      : canvas(horizontal ? length : 6, horizontal ? 6 : length),
        bar(owned(new CKvPpmBar(horizontal ? CRect(0, 0, length, 6) : CRect(0, 0, 6, length),
                                Solid(horizontal ? length : 6, horizontal ? 6 : length, kLit),
                                Solid(horizontal ? length : 6, horizontal ? 6 : length, kUnlit),
                                horizontal))) {}
  Canvas canvas;
  SharedPointer<CKvPpmBar> bar;
};

}  // namespace

TEST(Meters, PpmScaleWalksItsSegments) {
  // The curve is steepest at the top: 5 a dB down to -20, then 4 to -30, 3 to -40, 1.5 to -50, 1
  // to -60, and the last 5 spread over the 13 dB to -73. So -45 gives 170 + 5 * 1.5 = 177.5.
  // Levels beyond either end stay at 0 or 200.
  const struct {
    float db, pos;
  } cases[] = {{3, 0},     {0, 0},     {-1, 5},       {-3, 15},   {-10, 50},  {-20, 100}, {-25, 120},
               {-30, 140}, {-40, 170}, {-45, 177.5f}, {-50, 185}, {-60, 195}, {-73, 200}, {-128, 200}};
  for (const auto& c : cases) EXPECT_NEAR(PpmDbToPos(c.db), c.pos, 1e-4) << c.db << " dB";
  EXPECT_EQ(PpmDbToPos(NAN), PpmDbToPos(-128)) << "not a number shows nothing";
  EXPECT_EQ(PpmDbToPos(-INFINITY), PpmDbToPos(-128));
  EXPECT_EQ(PpmDbToPos(INFINITY), 0);
}

TEST(Meters, BarLightsItsLevelFromTheBottom) {
  // Extents fall on even pixels, odd ones going up: -60 dB is position 195, so 196 px are unlit
  // and 4 lit; -3 dB is 15, so 16 are unlit and 184 lit.
  const struct {
    float db;
    int lit;
  } cases[] = {{-20, 100}, {-60, 4}, {0, 200}, {-127.5f, 0}, {-3, 184}};
  for (const auto& c : cases) {
    BarFixture f;
    f.bar->SetLevel(c.db, -128);
    EXPECT_EQ(f.bar->DrawLevels(f.canvas.c, true), CRect(0, 0, 6, 200));
    EXPECT_EQ(f.canvas.count(3, 0, 200, kLit), c.lit) << c.db << " dB";
    EXPECT_EQ(f.canvas.count(3, 0, 200, kUnlit), 200 - c.lit) << c.db << " dB";
    if (c.lit) {
      EXPECT_EQ(f.canvas.at(3, 199), kLit) << "lit from the bottom";
    }
  }
}

TEST(Meters, FreshBarShowsNothingAndDrawsOnlyChanges) {
  BarFixture f;
  EXPECT_EQ(f.bar->GetLevel(), -127.5f);
  EXPECT_EQ(f.bar->GetPeak(), -128.f);
  f.bar->draw(f.canvas.c);
  EXPECT_EQ(f.canvas.count(3, 0, 200, kUnlit), 200) << "no lit part, no marker";

  f.bar->SetLevel(-20, -128);
  EXPECT_FALSE(f.bar->DrawLevels(f.canvas.c, false).isEmpty());
  EXPECT_EQ(f.canvas.count(3, 0, 200, kLit), 100);
  // -20.1 dB is position 100.4, which still lands on the 100 px already drawn.
  f.bar->SetLevel(-20.1f, -128);
  EXPECT_TRUE(f.bar->DrawLevels(f.canvas.c, false).isEmpty()) << "less than an even pixel step";
  f.bar->SetLevel(-40, -128);
  // A call with no context must not count the fall to -40 as drawn, or the next call would find
  // nothing to do.
  EXPECT_TRUE(f.bar->DrawLevels(nullptr, false).isEmpty());
  f.bar->DrawLevels(f.canvas.c, false);
  EXPECT_EQ(f.canvas.count(3, 0, 200, kLit), 30) << "a fall repaints the unlit part";
  EXPECT_EQ(f.bar->GetDrawnExtent(), 170);
}

TEST(Meters, PeakMarkerAboveTheLitPartOnly) {
  BarFixture f;
  f.bar->draw(f.canvas.c);  // the frame's first redraw paints the whole bar
  f.bar->SetLevel(-30, -10);
  f.bar->DrawLevels(f.canvas.c, false);
  EXPECT_EQ(f.canvas.at(3, 49), kUnlit);
  EXPECT_EQ(f.canvas.at(3, 50), kLit) << "a 2 px marker at 50 px";
  EXPECT_EQ(f.canvas.at(3, 51), kLit);
  EXPECT_EQ(f.canvas.at(3, 52), kUnlit);
  EXPECT_EQ(f.canvas.count(3, 0, 200, kLit), 60 + 2);

  f.bar->SetLevel(-30, -20);
  f.bar->DrawLevels(f.canvas.c, false);
  EXPECT_EQ(f.canvas.at(3, 50), kUnlit) << "the old marker is erased";
  EXPECT_EQ(f.canvas.at(3, 100), kLit);

  // -5 dB is position 25, drawn as 26, so 174 px are lit and the marker's place at 100 lies within
  // them; its extent is still recorded.
  f.bar->SetLevel(-5, -20);
  f.bar->DrawLevels(f.canvas.c, false);
  EXPECT_EQ(f.canvas.count(3, 0, 200, kLit), 174) << "the level above the peak covers the marker";
  EXPECT_EQ(f.bar->GetDrawnPeakExtent(), 100);
}

// A bar drawing only what changed shows, after any run of levels and peaks, what a bar drawn whole
// shows: pictures with a colour of their own on every row catch a part drawn from the wrong row.
TEST(Meters, BarDrawingChangesShowsWhatAWholeDrawShows) {
  // Green and blue name the row and red tells the lit picture from the unlit one, so a wrong row
  // and a wrong picture both show.
  auto rows = [](int red) {
    auto c = owned(COffscreenContext::create(6, 200, 1.0));
    for (int y = 0; y < 200; ++y) {
      c->setFillColor(CColor(static_cast<uint8_t>(red), static_cast<uint8_t>(y), static_cast<uint8_t>(255 - y)));
      c->drawRect(CRect(0, y, 6, y + 1), kDrawFilled);
    }
    c->endDraw();
    return SharedPointer<CBitmap>(c->getBitmap());
  };
  auto lit = rows(255), unlit = rows(0);
  Canvas changes(6, 200), whole(6, 200);
  auto bar = owned(new CKvPpmBar(CRect(0, 0, 6, 200), lit, unlit, false));
  auto reference = owned(new CKvPpmBar(CRect(0, 0, 6, 200), lit, unlit, false));
  bar->draw(changes.c);
  std::mt19937 random(11);
  std::uniform_real_distribution<float> db(-80.f, 3.f);
  for (int step = 0; step < 300; ++step) {
    // Every third step has the peak at the level itself; otherwise the peak is the higher of the
    // level and a second random value, so it is never below the level.
    const float level = db(random), peak = step % 3 == 0 ? level : std::max(level, db(random));
    bar->SetLevel(level, peak);
    bar->DrawLevels(changes.c, false);
    reference->SetLevel(level, peak);
    reference->DrawLevels(whole.c, true);
    int differences = 0;
    for (CCoord y = 0; y < 200; ++y) differences += !(changes.at(3, y) == whole.at(3, y));
    ASSERT_EQ(differences, 0) << "step " << step << ": " << level << " dB, peak " << peak << " dB";
  }
}

TEST(Meters, HorizontalBarGrowsToTheRight) {
  // On 40 px the 200 positions shrink by five: -20 dB leaves 20 px unlit, and the peak's 15
  // becomes 3, then 4 as an even step, putting the marker at 36 and 37.
  BarFixture f(true, 40);
  f.bar->SetLevel(-20, -3);
  f.bar->DrawLevels(f.canvas.c, true);
  EXPECT_EQ(f.canvas.at(0, 3), kLit);
  EXPECT_EQ(f.canvas.at(19, 3), kLit);
  EXPECT_EQ(f.canvas.at(20, 3), kUnlit);
  EXPECT_EQ(f.canvas.at(35, 3), kUnlit);
  EXPECT_EQ(f.canvas.at(36, 3), kLit) << "the peak marker 4 px from the right";
  EXPECT_EQ(f.canvas.at(37, 3), kLit);
  EXPECT_EQ(f.canvas.at(38, 3), kUnlit);
}

TEST(Meters, ArraySizesToItsLevelCount) {
  SkinFixture f;
  // Meters come in blocks of 16, measuring 16 by 24 px, with 1 px more for each further block
  // across or down. 200 meters make 13 blocks, so 8 across is 8 * 16 + 7 = 135 and two rows are 2
  // * 24 + 1 = 49. 300 is cut to 256, which is also two rows, and 0 blocks a row counts as 1.
  const struct {
    unsigned count, blocksPerRow;
    CCoord width, height;
  } cases[] = {{17, 8, 33, 24}, {40, 8, 50, 24}, {200, 8, 135, 49}, {300, 8, 135, 49},
               {16, 8, 16, 24}, {40, 1, 16, 74}, {40, 0, 16, 74},   {0, 8, 0, 0}};
  for (const auto& c : cases) {
    auto group = owned(new CKvPpmMultiGrp(CRect(10, 10, 10, 10), f.frame, &f.skin, c.blocksPerRow));
    // At least one element, so that a count of 0 still comes with a real pointer; null levels
    // would be ignored.
    std::vector<float> levels(std::max(1u, c.count), -20.f);
    group->SetLevels(c.count, levels.data());
    CRect size;
    ASSERT_TRUE(group->GetSize(size));
    EXPECT_EQ(size, CRect(0, 0, c.width, c.height)) << c.count << " meters, " << c.blocksPerRow << " blocks";
    EXPECT_EQ(group->GetMeters()->GetCount(), std::min(c.count, 256u));
  }
}

TEST(Meters, ArrayReadsExactlyItsLevelsAndDrawsFillersEmpty) {
  SkinFixture f;
  auto group = owned(new CKvPpmMultiGrp(CRect(20, 20, 20, 20), f.frame, &f.skin, 8));
  group->SetVisible(true);
  // Exactly 17 levels on the heap: reading an 18th would be caught by the address sanitizer.
  auto levels = std::make_unique<float[]>(17);
  for (int i = 0; i < 17; ++i) levels[i] = 0;
  group->SetLevels(17, levels.get());
  CKvPpmMulti* meters = group->GetMeters();
  EXPECT_EQ(meters->getViewSize(), CRect(20, 20, 53, 44));
  EXPECT_EQ(meters->GetDrawnExtent(0), 0) << "full scale: nothing unlit";
  EXPECT_EQ(meters->GetDrawnExtent(16), 0);
  // 17 meters take up two blocks of 16, so 15 places have no level; they report the full 24 px as
  // unlit.
  for (unsigned i = 17; i < 32; ++i) EXPECT_EQ(meters->GetDrawnExtent(i), 24) << "filler " << i + 1;
  f.host->render();
  const CColor lit = f.host->pixel(36, 43), filler = f.host->pixel(38, 43);
  EXPECT_GT(lit.green, 150) << "meter 17 is lit at the bottom";
  EXPECT_LT(filler.green, 100) << "meter 18 is dark";

  // Written straight into the caller's array with no new SetLevels: the meters read it in place,
  // so it has to live as long as they may draw.
  levels[3] = -73;
  EXPECT_TRUE(meters->DrawMeters(f.frame->getBackBuffer(), false) == meters->getViewSize());
  EXPECT_EQ(meters->GetDrawnExtent(3), 24);
  EXPECT_TRUE(meters->DrawMeters(f.frame->getBackBuffer(), false).isEmpty()) << "nothing changed";
  EXPECT_TRUE(meters->DrawMeters(nullptr, true).isEmpty());
}

// A window's back buffer holds only what it shows: an array scrolled out of it is not drawn, and
// the paint that scrolls it into view draws it with its latest levels.
TEST(Meters, ArrayOutsideTheWindowsAreaIsDrawnWhenScrolledIntoView) {
  SkinFixture f;
  f.host->setVisibleAreaOnly(true);
  f.host->setVisibleSize(CPoint(200, 150));
  f.frame->setScrollPosition(CPoint(0, 0));
  ASSERT_EQ(f.frame->getBackBuffer()->getSurfaceRect(), CRect(0, 0, 200, 150));
  auto group = owned(new CKvPpmMultiGrp(CRect(250, 20, 250, 20), f.frame, &f.skin, 8));
  group->SetVisible(true);
  float levels[17];
  std::fill(levels, levels + 17, -73.f);
  group->SetLevels(17, levels);
  CKvPpmMulti* meters = group->GetMeters();
  ASSERT_EQ(meters->getViewSize(), CRect(250, 20, 283, 44));
  EXPECT_TRUE(group->IsUndrawn()) << "out of view: nothing drawn";
  // Had it been drawn, a meter at -73 dB would report 24 here.
  EXPECT_EQ(meters->GetDrawnExtent(0), 0);
  const u16 first = 0;
  levels[0] = -20.f;
  group->SetLevels(17, levels, &first, 1);
  EXPECT_TRUE(group->IsUndrawn());

  // Scrolling by 200 brings x 250 to 50 in the window; the pixel reads below still use frame
  // coordinates.
  f.frame->setScrollPosition(CPoint(200, 0));
  f.host->render();
  EXPECT_EQ(meters->GetDrawnExtent(1), 24) << "the paint drew the array";
  EXPECT_LT(meters->GetDrawnExtent(0), 24);
  EXPECT_LT(f.host->pixel(251, 43).green, 100) << "meter 2 is dark";
  EXPECT_GT(f.host->pixel(250, 43).green, 150) << "meter 1 is lit at the bottom";
  const CColor dark = f.host->pixel(251, 21);
  levels[1] = 0.f;
  const u16 second = 1;
  // Now in view, the array is expected to draw within SetLevels, with no render in between; the
  // last two arguments list the meters that changed.
  group->SetLevels(17, levels, &second, 1);
  EXPECT_FALSE(group->IsUndrawn());
  EXPECT_EQ(meters->GetDrawnExtent(1), 0);
  EXPECT_FALSE(f.host->pixel(251, 21) == dark) << "meter 2 is lit to the top";
}

TEST(Meters, ArrayOffsetAndAvailability) {
  SkinFixture f;
  auto group = owned(new CKvPpmMultiGrp(CRect(0, 0, 0, 0), f.frame, &f.skin, 2));
  float levels[40] = {};
  group->SetLevels(40, levels);
  group->SetVisible(true);
  group->SetMeterOffset(CPoint(5, 7));
  CKvPpmMulti* meters = group->GetMeters();
  EXPECT_EQ(meters->getViewSize().getTopLeft(), CPoint(5, 7));
  EXPECT_TRUE(f.frame->isChild(meters));
  EXPECT_FALSE(meters->getMouseEnabled()) << "the array takes no mouse";
  group->SetAvailable(false);
  EXPECT_FALSE(f.frame->isChild(meters));
  group->SetAvailable(true);
  EXPECT_TRUE(f.frame->isChild(meters));
  group->SetLevels(3, nullptr);
  EXPECT_EQ(meters->GetCount(), 40u) << "no levels: nothing changes";
}

TEST(Meters, ScreenOfBarsAndArrays) {
  SkinFixture f(1, 420, 300);
  f.frame->setBackgroundColor(f.skin.ColFrame);
  auto panel = owned(MakeBackPanel(f.skin.ColPanel, CRect(5, 5, 415, 295)));
  f.frame->addView(panel);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> level(-70, 0);
  std::vector<SharedPointer<CKvPpmBar>> bars;
  for (int i = 0; i < 8; ++i) {
    // The first bar stays at the level of a fresh bar to show an empty one; peaks sit 6 dB above
    // their level, capped at full scale.
    const float l = i == 0 ? -127.5f : level(random);
    bars.push_back(owned(new CKvPpmBar(CRect(15 + i * 10, 15, 21 + i * 10, 213), f.skin.BmpMeterLit,
                                       f.skin.BmpMeterDim, false)));
    bars.back()->SetLevel(l, std::min(0.f, l + 6));
  }
  for (int i = 0; i < 4; ++i) {
    bars.push_back(owned(new CKvPpmBar(CRect(100, 15 + i * 8, 140, 19 + i * 8), f.skin.BmpMeterHLit,
                                       f.skin.BmpMeterHDim, true)));
    bars.back()->SetLevel(-6.f - 12 * i, -2.f - 10 * i);
    bars.push_back(owned(new CKvPpmBar(CRect(150 + i * 8, 15, 154 + i * 8, 55), f.skin.BmpMeterSLit,
                                       f.skin.BmpMeterSDim, false)));
    bars.back()->SetLevel(-6.f - 12 * i, -2.f - 10 * i);
  }
  for (auto& b : bars) f.frame->addView(b);
  // Declared ahead of the arrays that read them, so they are destroyed after them.
  std::vector<float> few(40), many(200);
  for (float& l : few) l = level(random);
  for (float& l : many) l = level(random);
  auto small = owned(new CKvPpmMultiGrp(CRect(100, 70, 100, 70), f.frame, &f.skin, 8));
  auto big = owned(new CKvPpmMultiGrp(CRect(100, 110, 100, 110), f.frame, &f.skin, 8));
  small->SetVisible(true);
  big->SetVisible(true);
  small->SetLevels(40, few.data());
  big->SetLevels(200, many.data());
  f.host->renderAll();
  // The picture is for the eye; the test itself checks just that writing it gave a non-empty
  // result.
  EXPECT_FALSE(WriteScreen(*f.host, "meters").empty());
}
