// Cached static layers: caches with one key share one layer while any of them holds it, and strips
// of one size and colours share their panel's layer but show their own numbers and captions.

#include <memory>

#include "ControlsTestSupport.h"
#include "gui/toolkit/KvStrip.h"
#include "gui/toolkit/LayerCache.h"

using namespace controlstest;

namespace {

// Paints the layer in one colour and counts its paintings.
struct Painter {
  int painted = 0;
  std::function<void(CDrawContext*)> In(const CColor& colour) {
    return [this, colour](CDrawContext* c) {
      ++painted;
      c->setFillColor(colour);
      c->drawRect(CRect(0, 0, 200, 200), kDrawFilled);
    };
  }
};

const CRect kRect(10, 10, 30, 30);
const CColor kRed(200, 0, 0), kBlue(0, 0, 200);

}  // namespace

TEST(LayerCache, SharedCachesWithOneKeyHoldOneLayerOwnCachesOneEach) {
  auto context = owned(COffscreenContext::create(40, 40, 1.0));
  Painter p;
  CLayerCache a(CLayerCache::kShared), b(CLayerCache::kShared), own1, own2;
  a.Draw(context, kRect, {1, 2}, p.In(kRed));
  b.Draw(context, kRect, {1, 2}, p.In(kRed));
  EXPECT_EQ(p.painted, 1);
  ASSERT_NE(a.GetBitmap(), nullptr);
  EXPECT_EQ(a.GetBitmap(), b.GetBitmap());
  // Another size is another layer.
  CLayerCache c(CLayerCache::kShared);
  c.Draw(context, CRect(10, 10, 31, 30), {1, 2}, p.In(kRed));
  EXPECT_NE(c.GetBitmap(), a.GetBitmap());
  EXPECT_EQ(p.painted, 2);

  own1.Draw(context, kRect, {1, 2}, p.In(kRed));
  own2.Draw(context, kRect, {1, 2}, p.In(kRed));
  EXPECT_EQ(p.painted, 4);
  EXPECT_NE(own1.GetBitmap(), own2.GetBitmap());
  EXPECT_NE(own1.GetBitmap(), a.GetBitmap());
}

TEST(LayerCache, AKeyChangeLeavesTheOtherHoldersLayerAndTheLastHolderTakesItAway) {
  auto context = owned(COffscreenContext::create(40, 40, 1.0));
  Painter p;
  auto a = std::make_unique<CLayerCache>(CLayerCache::kShared);
  auto b = std::make_unique<CLayerCache>(CLayerCache::kShared);
  a->Draw(context, kRect, {7}, p.In(kRed));
  b->Draw(context, kRect, {7}, p.In(kRed));
  b->Draw(context, kRect, {8}, p.In(kBlue));
  EXPECT_EQ(p.painted, 2);
  ASSERT_NE(a->GetBitmap(), b->GetBitmap());
  EXPECT_EQ(a->GetBitmap()->getPixel(5, 5), kRed);
  EXPECT_EQ(b->GetBitmap()->getPixel(5, 5), kBlue);
  // Drawn where the other sits, the layer shows what its own key says.
  a->Draw(context, CRect(kRect).offset(5, 5), {7}, p.In(kRed));
  EXPECT_EQ(p.painted, 2);

  // Once nobody holds the key-7 layer, a new holder paints it anew (in the colour it asks for).
  a.reset();
  CLayerCache c(CLayerCache::kShared);
  c.Draw(context, kRect, {7}, p.In(kBlue));
  EXPECT_EQ(p.painted, 3);
  EXPECT_EQ(c.GetBitmap()->getPixel(5, 5), kBlue);
  // The key-8 layer is still b's and is shared.
  CLayerCache d(CLayerCache::kShared);
  d.Draw(context, kRect, {8}, p.In(kRed));
  EXPECT_EQ(p.painted, 3);
  EXPECT_EQ(d.GetBitmap(), b->GetBitmap());
}

TEST(LayerCache, LikeStripPanelsShareOneLayerAndShowTheirOwnNumbersAndCaptions) {
  Screen s(200, 340);
  CKvStripBack* panels[3];
  for (int i = 0; i < 3; ++i) {
    panels[i] = s.add(new CKvStripBack(CRect(0, 0, 60, 328).offset(i * 64, 4)));
    panels[i]->SetColour(CColor(150, 150, 160));
    panels[i]->SetMeterArea(CRect(4, 20, 56, 240));
    panels[i]->SetHasMeters(i < 2);
    panels[i]->SetCaption(0, "Cap");
    panels[i]->SetCaption(1, "Line");
  }
  panels[0]->SetChannelNumbers({1});
  panels[1]->SetChannelNumbers({7});
  panels[2]->SetChannelNumbers({1});
  s.host->renderAll();
  ASSERT_NE(panels[0]->GetLayer().GetBitmap(), nullptr);
  EXPECT_EQ(panels[0]->GetLayer().GetBitmap(), panels[1]->GetLayer().GetBitmap());
  // Without meters the area holds captions instead of the scale: another layer.
  EXPECT_NE(panels[2]->GetLayer().GetBitmap(), panels[0]->GetLayer().GetBitmap());

  // The numbers' corner of the two like panels differs, their scales do not.
  auto differs = [&](const CRect& r) {
    for (CCoord y = r.top; y < r.bottom; ++y)
      for (CCoord x = r.left; x < r.right; ++x)
        if (!(s.host->pixel(x, y) == s.host->pixel(x + 64, y))) return true;
    return false;
  };
  EXPECT_TRUE(differs(CRect(4, 280, 56, 312)));
  EXPECT_FALSE(differs(CRect(4, 24, 56, 240)));
  EXPECT_GT(DarkPixels(*s.host, CRect(128, 24, 188, 44)), 0) << "the captions of the panel without meters";
}
