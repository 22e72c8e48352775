/*
 * Checks how an equaliser plot turns frequencies and levels into pixels, draws its grid and
 * labels, keeps its curves in separate bitmaps and combines them on screen. Each test builds a
 * fresh fixture with one three-curve plot of 500 by 322 pixels, whose plot area of 475 by 303
 * starts at (20, 5). The background bitmap does not exist until the colours are set, so tests that
 * read it set them first. Some checks read the plot's own bitmaps, others the rendered frame,
 * where the plot's offset of (10, 10) is added.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/toolkit/KvEqPlot.h"

using namespace guitest;

namespace {

const CColor kBack(40, 40, 40);

struct PlotFixture : SkinFixture {
  PlotFixture() : SkinFixture(1, 520, 340), plot(owned(new CKvEqPlot(CRect(10, 10, 510, 332), frame, 3))) {
    frame->addView(plot);
  }
  void colours() {
    const CColor curves[3] = {CColor(255, 80, 80), CColor(80, 255, 80), CColor(120, 160, 255)};
    plot->SetCurveColours(kBack, curves, 3);
  }
  // Whether the background bitmap has light pixels (a label) in the box.
  bool lightIn(const CRect& box) {
    // The bitmap is used without a null check, so colours() must have run. The plain background
    // has a red of 40, well under the limit of 120.
    CBitmap* b = plot->GetBackground();
    for (CCoord x = box.left; x < box.right; ++x)
      for (CCoord y = box.top; y < box.bottom; ++y)
        if (b->getPixel(x, y).red > 120) return true;
    return false;
  }
  // A response in dB at each of the plot's frequencies: a bell of gain g at f0.
  std::vector<float> bell(float f0, float g, float width) const {
    std::vector<float> levels;
    for (unsigned i = 0; i < plot->GetPointCount(); ++i) {
      // Distance from f0 in units of width octaves: the level is g at f0 and falls to g/e one
      // width away, so 10 dB becomes about 3.7 dB.
      const double octaves = std::log2(plot->GetFrequencies()[i] / f0) / width;
      levels.push_back(static_cast<float>(g * std::exp(-octaves * octaves)));
    }
    return levels;
  }
  // The brightest red of the background around (x, y), one pixel either way: a line drawn on a
  // fractional coordinate lands on one of the neighbouring pixels.
  int brightestNear(CCoord x, CCoord y) {
    int best = 0;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        best = std::max<int>(best, plot->GetBackground()->getPixel(x + dx, y + dy).red);
    return best;
  }
  SharedPointer<CKvEqPlot> plot;
};

}  // namespace

TEST(EqPlot, PointFrequenciesSpanTheScaleLogarithmically) {
  PlotFixture f;
  const float* freq = f.plot->GetFrequencies();
  // Point i lies at 10 * 2000^(i/475) Hz, a factor of about 1.0161 per step, so 20000 Hz itself is
  // never a point.
  EXPECT_EQ(f.plot->GetPointCount(), 475u);
  EXPECT_FLOAT_EQ(freq[0], 10.f);
  EXPECT_NEAR(freq[1], 10.1613, 1e-3);
  EXPECT_NEAR(freq[474], 19682.5, 0.5) << "one step below the highest frequency";
  f.plot->SetScale(20, 20000, -20, 20, 7);
  EXPECT_FLOAT_EQ(f.plot->GetFrequencies()[0], 20.f);
  EXPECT_EQ(f.plot->GetBackground(), nullptr) << "a scale change renders nothing";
}

TEST(EqPlot, LevelsMapOntoThePlotArea) {
  PlotFixture f;
  // The level range spreads over 303 pixels from the top: +10 dB on a -20 to 20 scale gives (20 -
  // 10) / 40 * 303 = 75.75.
  const struct { float db, y; } cases[] = {{20, 0}, {0, 151.5f}, {-20, 303}, {10, 75.75f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(f.plot->LevelToY(c.db), c.y) << c.db;
  f.plot->SetScale(10, 20000, -30, 10, 3);
  EXPECT_FLOAT_EQ(f.plot->LevelToY(10), 0);
  EXPECT_FLOAT_EQ(f.plot->LevelToY(0), 75.75f);
}

TEST(EqPlot, GridLinesAndLabels) {
  PlotFixture f;
  f.colours();
  ASSERT_NE(f.plot->GetBackground(), nullptr);
  CBitmap* b = f.plot->GetBackground();
  EXPECT_EQ(b->getWidth(), 500);
  EXPECT_EQ(b->getHeight(), 322);
  const double s = 303.0 / 8;  // 37.875 px apart
  for (int k = 1; k <= 7; ++k) EXPECT_GT(f.brightestNear(250, 5 + k * s), 150) << "level line " << k;
  EXPECT_EQ(b->getPixel(250, 5 + 1.5 * s), kBack) << "nothing between the lines";
  for (int k = 0; k <= 8; ++k)
    EXPECT_TRUE(f.lightIn(CRect(0, 5 + k * s - 5, 18, 5 + k * s + 5))) << "level label " << k;
  // Frequency labels at 10 (the left edge), 100, 1k and 10k; nothing between them.
  for (double hz : {100.0, 1000.0, 10000.0}) {
    // This x is used on the bitmap as it stands, while a y from LevelToY counts from the plot
    // area's top and needs 5 added.
    const double x = f.plot->FrequencyToX(hz);
    EXPECT_GT(f.brightestNear(x, 200), 150) << "decade line at " << hz;
    EXPECT_TRUE(f.lightIn(CRect(x - 9, 312, x + 9, 322))) << "label at " << hz;
  }
  EXPECT_TRUE(f.lightIn(CRect(11, 312, 29, 322))) << "label 10 at the plot's left edge";
  EXPECT_FALSE(f.lightIn(CRect(60, 312, 120, 322)));
  EXPECT_EQ(f.brightestNear(f.plot->FrequencyToX(300), 200), 90) << "lines within a decade are darker";
}

TEST(EqPlot, CurvesRenderIntoTheirOwnBitmapsAndTheTopCurveStays) {
  PlotFixture f;
  const std::vector<float> levels = f.bell(1000, 10, 1);
  f.colours();
  // Three refused calls: an index past the last curve, null levels and a count of zero.
  f.plot->SetCurve(3, levels.data(), 475, 0, 0);
  f.plot->SetCurve(0, nullptr, 475, 0, 0);
  f.plot->SetCurve(0, levels.data(), 0, 0, 0);
  for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(f.plot->GetCurveBitmap(i), nullptr) << "nothing rendered";

  f.plot->SetCurve(0, levels.data(), 475, 0, 0);
  f.plot->SetCurve(1, levels.data(), 475, 2, 1);
  f.plot->SetCurve(2, levels.data(), 475, 0, 2);
  ASSERT_NE(f.plot->GetCurveBitmap(0), nullptr);
  ASSERT_NE(f.plot->GetCurveBitmap(1), nullptr);
  EXPECT_EQ(f.plot->GetCurveBitmap(2), nullptr) << "kind 2 renders the top curve instead";
  ASSERT_NE(f.plot->GetTopCurve(), nullptr);
  EXPECT_EQ(f.plot->GetCurveBitmap(0)->getWidth(), 475);

  // The filled style tints the area between the curve and 0 dB at half alpha.
  const unsigned peak = 237;
  // Curve bitmaps have one column per point. Point 237 is near 444 Hz, on the bell's slope at
  // about 2.5 dB, so the curve is at y = 132 and the sample at about 142, above the 0 dB line at
  // 151.5.
  const double x = peak, yCurve = f.plot->LevelToY(levels[peak]);
  const CColor inside = f.plot->GetCurveBitmap(1)->getPixel(x, (yCurve + 151.5) / 2);
  EXPECT_TRUE(Near(inside, CColor(80, 255, 80, 128), 3));
  EXPECT_EQ(f.plot->GetCurveBitmap(0)->getPixel(x, (yCurve + 151.5) / 2).alpha, 0) << "a line only";
  EXPECT_EQ(f.plot->GetCurveBitmap(1)->getPixel(x, 200).alpha, 0) << "nothing below 0 dB";

  // An index out of range removes nothing, whereas -1 removes every curve except the top one.
  f.plot->RemoveCurves(7);
  EXPECT_NE(f.plot->GetCurveBitmap(0), nullptr);
  f.plot->RemoveCurves(0);
  EXPECT_EQ(f.plot->GetCurveBitmap(0), nullptr);
  EXPECT_NE(f.plot->GetCurveBitmap(1), nullptr);
  f.plot->RemoveCurves(-1);
  EXPECT_EQ(f.plot->GetCurveBitmap(1), nullptr);
  EXPECT_NE(f.plot->GetTopCurve(), nullptr) << "the top curve stays";
}

TEST(EqPlot, CompositionPutsCurvesOnThePlotArea) {
  PlotFixture f;
  f.colours();
  std::vector<float> flat(475, 10.f);
  f.plot->SetCurve(0, flat.data(), 475, 0, 1);
  f.host->renderAll();
  // The plot lies at (10, 10) of the frame; +10 dB at y = 75.75 of the plot area at (20, 5).
  const CColor onCurve = f.host->pixel(10 + 20 + 200, 10 + 5 + 75.5);
  EXPECT_GT(onCurve.red, 200);
  // y = 120 lies between the curve and 0 dB, so a filled curve would tint this pixel.
  EXPECT_EQ(f.host->pixel(10 + 20 + 200, 10 + 5 + 120), kBack);
  EXPECT_FALSE(f.plot->isDirty());

  // Levels out of range and not numbers are cut off, not drawn wild.
  std::vector<float> wild = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0, 0};
  f.plot->SetCurve(1, wild.data(), wild.size(), 2, 0);
  // No expectation follows: the test only needs drawing these values to finish.
  f.plot->Redraw(nullptr);
}

TEST(EqPlot, ScreenOfAPlotWithBandsAndTheirSum) {
  PlotFixture f;
  f.frame->setBackgroundColor(f.skin.ColFrame);
  f.plot->SetScale(10, 20000, -20, 20, 7);
  f.colours();
  const std::vector<float> low = f.bell(80, 8, 1.2f), high = f.bell(6000, -9, 0.8f);
  std::vector<float> sum(475);
  // Levels in dB add where gains multiply, so this is the response of both bands in series.
  for (unsigned i = 0; i < 475; ++i) sum[i] = low[i] + high[i];
  f.plot->SetCurve(0, low.data(), 475, 0, 0);
  f.plot->SetCurve(1, high.data(), 475, 0, 0);
  f.plot->SetCurve(2, sum.data(), 475, 2, 1);
  f.plot->SetCurve(0, sum.data(), 475, 0, 2);
  f.plot->SetCurve(0, low.data(), 475, 0, 0);
  f.host->renderAll();
  EXPECT_FALSE(WriteScreen(*f.host, "eqplot").empty());
}
