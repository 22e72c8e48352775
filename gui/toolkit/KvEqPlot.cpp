// The filter-response plot.

#include "gui/toolkit/KvEqPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/SkinColours.h"

namespace {
// Renders the grid and each curve off screen, then stacks the finished bitmaps when the view is
// drawn. SetScale fixes the axes and the point frequencies, SetCurveColours then renders the grid,
// and SetCurve renders one curve from levels taken at those frequencies. Curve bitmaps hold
// pixels, not levels, so a new scale or colour reaches a curve only when SetCurve runs for it
// again.
constexpr CColor kMinorLine(90, 90, 90);
// Points far outside the plot are still cut off, but never reach the renderer as huge or
// non-finite coordinates.
constexpr float kFarAbove = -1000.f, kFarBelow = 1303.f;
}  // namespace

CKvEqPlot::CKvEqPlot(const CRect& rect, CFrame* frame, unsigned curveCount)
    : CView(rect),
      m_frame(frame),
      m_curveCount(curveCount),
      m_curves(curveCount),
      m_colours(curveCount, kBlackCColor) {
  ComputeFrequencies();
}

void CKvEqPlot::ComputeFrequencies() {
  const float a = std::log10(m_lowFrequency), b = std::log10(m_highFrequency);
  // Equal steps in log10, one for each pixel column, so FrequencyToX puts point i at x = 20 + i.
  // Dividing by the point count leaves the high end out: for 10 to 20000 Hz the first point is 10
  // Hz and the last about 19680 Hz.
  for (unsigned i = 0; i < kPointCount; ++i)
    m_frequencies[i] = static_cast<float>(std::pow(10.0, a + i * static_cast<double>(b - a) / kPointCount));
}

void CKvEqPlot::SetScale(float lowFrequency, float highFrequency, float lowLevel, float highLevel,
                         int gridLines) {
  m_lowFrequency = lowFrequency;
  m_highFrequency = highFrequency;
  m_lowLevel = lowLevel;
  m_highLevel = highLevel;
  m_gridLines = gridLines;
  ComputeFrequencies();
}

float CKvEqPlot::LevelToY(float level) const {
  // Pixels per dB: 303 / 40 = 7.575 for -20 to 20 dB, which puts 20 dB at y 0, 0 dB at 151.5 and
  // -20 dB at 303. The two end levels must differ.
  const float g = static_cast<float>(kPlotHeight) / (m_highLevel - m_lowLevel);
  return m_highLevel * g - g * level;
}

double CKvEqPlot::FrequencyToX(double frequency) const {
  const double a = std::log10(m_lowFrequency), b = std::log10(m_highFrequency);
  return kPlotLeft + kPlotWidth / (b - a) * (std::log10(frequency) - a);
}

void CKvEqPlot::SetCurveColours(const CColor& background, const CColor* colours, unsigned count) {
  m_backgroundColour = background;
  if (colours)
    for (unsigned i = 0; i < std::min(count, m_curveCount); ++i) m_colours[i] = colours[i];
  RenderBackground();
}

void CKvEqPlot::RenderBackground() {
  if (!m_frame) return;
  const double w = getWidth(), h = getHeight();
  COffscreenContext* c = COffscreenContext::create(m_frame, w, h);
  if (!c) return;
  c->setFillColor(m_backgroundColour);
  c->drawRect(CRect(0, 0, w, h), kDrawFilled);
  c->setFrameColor(ColGrey200);
  c->drawRect(CRect(kPlotLeft, kPlotTop, kPlotLeft + kPlotWidth + 1, kPlotTop + kPlotHeight + 1));
  c->setFrameColor(ColGrey160);
  auto font = owned(new CFontDesc("Arial", 9));
  c->setFont(font);
  c->setFontColor(ColGrey230);
  char text[32];

  // Level lines and their labels (a negative count draws none).
  const int n = m_gridLines;
  if (n > 0) {
    // n lines cut the height into n + 1 bands, so 7 lines give bands of 37.875 px. The label loop
    // also covers both edges: -20 to 20 dB gets nine labels, 5 dB apart.
    const float s = static_cast<float>(kPlotHeight) / static_cast<float>(n + 1);
    for (int k = 1; k <= n; ++k) {
      const double y = kPlotTop + k * s;
      c->drawLine(CPoint(21, y), CPoint(494, y));
    }
    for (int k = 0; k <= n + 1; ++k) {
      const double y = kPlotTop + k * s;
      std::snprintf(text, sizeof text, "%.0f", m_highLevel - k * (m_highLevel - m_lowLevel) / (n + 1));
      c->drawString(text, CRect(0, y - 5, 18, y + 5), kRightText, true);
    }
  }

  // Frequency lines: 1..9 times each decade, the decades brighter, labels at the decades.
  if (m_lowFrequency > 0 && m_lowFrequency < m_highFrequency) {
    // From 10 Hz, g runs 10, 20 up to 90, then the step grows to 100 and it goes on with 100, 200.
    // The low end itself gets no line, but its label still has a place: lastX starts at the plot's
    // left edge.
    double g = std::pow(10.0, std::trunc(std::log10(m_lowFrequency)));
    double step = g;
    double lastX = kPlotLeft;
    int inDecade = 1;
    while (g < m_highFrequency) {
      if (g > m_lowFrequency) {
        lastX = FrequencyToX(g);
        c->setFrameColor(inDecade == 1 ? ColGrey160 : kMinorLine);
        c->drawLine(CPoint(lastX, 6), CPoint(lastX, 307));
      }
      if (inDecade == 1) {
        if (g < 1000)
          std::snprintf(text, sizeof text, "%.0f", g);
        else
          std::snprintf(text, sizeof text, "%.0fk", g / 1000);
        c->drawString(text, CRect(lastX - 9, h - 10, lastX + 9, h), kCenterText, true);
      }
      g += step;
      if (++inDecade > 9) {
        inDecade = 1;
        step *= 10;
      }
    }
  }
  // Drawing has to end before the bitmap is taken. The shared pointer then keeps the bitmap when
  // the context is released.
  c->endDraw();
  m_background = c->getBitmap();
  c->forget();
}

void CKvEqPlot::SetCurve(unsigned index, const float* levels, unsigned count, int drawStyle, int kind) {
  if (m_colours.empty() || m_curveCount == 0 || !levels || count == 0 || index >= m_curveCount) return;
  COffscreenContext* c = COffscreenContext::create(m_frame, kPlotWidth, kPlotHeight);
  if (!c) return;
  CColor colour = m_colours[index];
  SharedPointer<CBitmap>* target = &m_curves[index];
  double lineWidth = 1;
  if (kind == 1) {
    lineWidth = 2;
  } else if (kind == 2) {
    lineWidth = 2;
    colour = SkinWhite;
    target = &m_topCurve;
  }
  c->setLineWidth(lineWidth);
  c->setFrameColor(colour);
  c->setFillColor(WithAlpha(colour, 128));
  c->setDrawMode(kAntiAliasing);
  auto y = [this](float level) {
    // NaN is tested first because clamp would pass it through. A level of minus infinity gives a y
    // of plus infinity and ends at 1303, 1000 px below the plot.
    const float v = LevelToY(level);
    return std::isnan(v) ? kFarBelow : std::clamp(v, kFarAbove, kFarBelow);
  };
  if (drawStyle == 0) {
    for (unsigned i = 0; i + 1 < count; ++i)
      c->drawLine(CPoint(i, y(levels[i])), CPoint(i + 1, y(levels[i + 1])));
  } else {
    std::vector<CPoint> points;
    points.reserve(count + 2);
    for (unsigned i = 0; i < count; ++i) points.emplace_back(i, y(levels[i]));
    const double zero = y(0.f);
    points.emplace_back(kPlotWidth, zero);
    points.emplace_back(0, zero);
    // Styles above 2 count as 2 and negative ones as 0, the outline alone, which keeps the cast
    // within the enum.
    const CDrawStyle style = static_cast<CDrawStyle>(std::clamp(drawStyle, 0, 2));
    c->drawPolygon(points, style);
  }
  c->endDraw();
  *target = c->getBitmap();
  c->forget();
}

void CKvEqPlot::RemoveCurves(int index) {
  if (index < 0) {
    for (auto& curve : m_curves) curve.reset();
  } else if (static_cast<unsigned>(index) < m_curveCount) {
    m_curves[index].reset();
  }
}

void CKvEqPlot::Redraw(CDrawContext* context) {
  if (!context) return;
  const CRect r = getViewSize();
  // The offset names the bitmap point shown at the view's corner, so negative values move the
  // curves right by 20 and down by 5, onto the plot area.
  const CPoint plotCorner(-kPlotLeft, -kPlotTop);
  if (m_background) m_background->draw(context, r, CPoint(0, 0), 1.f);
  for (auto& curve : m_curves)
    if (curve) curve->draw(context, r, plotCorner, 1.f);
  if (m_topCurve) m_topCurve->draw(context, r, plotCorner, 1.f);
  setDirty(false);
}

void CKvEqPlot::draw(CDrawContext* context) {
  Redraw(context);
}
