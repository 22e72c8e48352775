// The two-colour indicator.

#include "ControlsTestSupport.h"
#include "gui/toolkit/KvLed.h"

using namespace controlstest;

// Renders the indicator at its starting value and again at 0.6, sampling one ring pixel and the
// centre; 0.6 already selects the first colour given to SetColours.
TEST(KvLed, ShowsTheOnColourAboveHalfInsideItsRing) {
  Screen s(60, 40);
  auto* led = s.add(new CKvLed(CRect(10, 10, 30, 20), 4));
  led->SetColours(CColor(0, 200, 0), CColor(60, 0, 0), CColor(20, 20, 20));
  s.host->renderAll();
  EXPECT_EQ(s.host->pixel(10, 10), CColor(20, 20, 20));
  EXPECT_EQ(s.host->pixel(20, 15), CColor(60, 0, 0));
  led->setValue(0.6f);
  s.host->renderAll();
  EXPECT_EQ(s.host->pixel(20, 15), CColor(0, 200, 0));
}
