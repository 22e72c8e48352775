#pragma once

// A filter-response plot: a grid with frequency and level labels over a logarithmic frequency
// axis, any number of curves in their own colours and one extra curve on top. The owner reads
// the plot's 475 point frequencies, evaluates its bands there and hands each curve (one level in
// dB per point) to the plot. The grid and every curve are rendered once into bitmaps of their own,
// so drawing only composes bitmaps and a band change re-renders one curve.
//
// Geometry: the plot area is 475 x 303 px at (20, 5) of the view, level labels in the 18 px to its
// left, frequency labels in the bottom 10 px; the owner makes the view 500 x 322.

#include <vector>

#include "gui/toolkit/KvGuiElem.h"
#include "platform/view/Vstgui.h"

class CKvEqPlot : public CView, public CKvGuiElem {
 public:
  static constexpr unsigned kPointCount = 475;
  static constexpr double kPlotLeft = 20, kPlotTop = 5, kPlotWidth = 475, kPlotHeight = 303;

  CKvEqPlot(const CRect& rect, CFrame* frame, unsigned curveCount);

  // Stores the scale and recomputes the frequencies; renders nothing (set the colours after).
  void SetScale(float lowFrequency, float highFrequency, float lowLevel, float highLevel, int gridLines);
  // Stores the background and up to the curve count of colours, then renders the grid.
  void SetCurveColours(const CColor& background, const CColor* colours, unsigned count);
  // Renders one curve: draw style 0 a line, any other a polygon closed along 0 dB (2: filled
  // half-transparently and outlined); kind 1 a thicker line, kind 2 the top curve in SkinWhite.
  void SetCurve(unsigned index, const float* levels, unsigned count, int drawStyle, int kind);
  // Drops one curve, or all of them for a negative index; the top curve stays.
  void RemoveCurves(int index);
  // Composes the plot into the context at once.
  void Redraw(CDrawContext* context);
  void draw(CDrawContext* context) override;

  const float* GetFrequencies() const { return m_frequencies; }
  unsigned GetPointCount() const { return m_pointCount; }
  unsigned GetCurveCount() const { return m_curveCount; }
  // The y of a level within the plot area (0 at the highest level, 303 at the lowest).
  float LevelToY(float level) const;
  // The x of a frequency in the view (the grid's mapping).
  double FrequencyToX(double frequency) const;
  CBitmap* GetBackground() const { return m_background; }
  CBitmap* GetCurveBitmap(unsigned index) const {
    return index < m_curves.size() ? m_curves[index].get() : nullptr;
  }
  CBitmap* GetTopCurve() const { return m_topCurve; }

 private:
  void ComputeFrequencies();
  void RenderBackground();

  float m_frequencies[kPointCount] = {};
  unsigned m_pointCount = kPointCount;
  CFrame* m_frame;
  unsigned m_curveCount;
  CColor m_backgroundColour = kWhiteCColor;
  SharedPointer<CBitmap> m_background;
  std::vector<SharedPointer<CBitmap>> m_curves;
  SharedPointer<CBitmap> m_topCurve;
  std::vector<CColor> m_colours;
  float m_lowFrequency = 10;
  float m_highFrequency = 20000;
  float m_lowLevel = -20;
  float m_highLevel = 20;
  int m_gridLines = 7;
};
