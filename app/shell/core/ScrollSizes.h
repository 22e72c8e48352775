#pragma once

// The scroll sizes of the main window's client view, as a scroll view takes them by default from
// the size it scrolls: a page is a tenth of that size and a line a tenth of a page, on each axis.
// The bars' arrows move a line and their troughs a page; a notch of the mouse wheel moves the
// desktop's lines per notch (three), at most a page. Plain rules: the view (a wx window) asks
// them for its steps.

class CScrollSizes {
 public:
  // The size the view scrolls (the editor's frame window), in pixels.
  void SetTotal(int width, int height);
  int Line(bool horizontal) const { return horizontal ? m_lineX : m_lineY; }
  int Page(bool horizontal) const { return horizontal ? m_pageX : m_pageY; }

  // Pixels the view moves on one axis for a turn of the wheel of `rotation` in units of which
  // `delta` make one notch, at `linesPerNotch` lines a notch; the sign of rotation is the
  // direction (the caller's). Parts of a notch (a touchpad's small turns) add up until they make
  // a whole pixel.
  int WheelPixels(bool horizontal, int rotation, int delta, int linesPerNotch);

 private:
  int m_lineX = 1, m_lineY = 1;
  int m_pageX = 1, m_pageY = 1;
  double m_restX = 0, m_restY = 0;
};
