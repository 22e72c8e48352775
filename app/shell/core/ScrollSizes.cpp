// The client view's scroll sizes: page, line and the wheel's step.

#include "app/shell/core/ScrollSizes.h"

#include <algorithm>
#include <cmath>

void CScrollSizes::SetTotal(int width, int height) {
  // A page a tenth of the size, a line a tenth of a page (whole pixels, at least one).
  m_pageX = std::max(1, width / 10);
  m_pageY = std::max(1, height / 10);
  m_lineX = std::max(1, width / 10 / 10);
  m_lineY = std::max(1, height / 10 / 10);
}

int CScrollSizes::WheelPixels(bool horizontal, int rotation, int delta, int linesPerNotch) {
  if (delta <= 0 || linesPerNotch <= 0) return 0;
  double& rest = horizontal ? m_restX : m_restY;
  rest += static_cast<double>(rotation) / delta * linesPerNotch * Line(horizontal);
  const int page = Page(horizontal);
  const double whole = std::clamp(std::trunc(rest), -static_cast<double>(page), static_cast<double>(page));
  rest = whole == std::trunc(rest) ? rest - whole : 0;
  return static_cast<int>(whole);
}
