// One picture of every control, each off, on, focused and disabled, on the skin's bitmaps.

#include "ControlsTestSupport.h"
#include "gui/toolkit/KvBitmaps.h"
#include "gui/toolkit/KvButton.h"
#include "gui/toolkit/KvHorSlider.h"
#include "gui/toolkit/KvKnob.h"
#include "gui/toolkit/KvLed.h"
#include "gui/toolkit/KvOptionMenu.h"
#include "gui/toolkit/KvTextEdit.h"
#include "gui/toolkit/KvVertSlider.h"
#include "gui/toolkit/SkinColours.h"

using namespace controlstest;

// The controls get a null listener: they are set up from code and drawn, and nobody is told of a
// change. The order matters: values and states first, then one full drawing, then the focus pass
// over it.
TEST(ControlsScreen, EveryControlOffOnFocusedAndDisabled) {
  Screen s(520, 566);
  s.frame->setBackgroundColor(CColor(121, 123, 121));
  CKvBitmaps skin(1);
  skin.CreateBitmaps(s.frame);
  // The focus background has the size of the normal tile, so the swap on focus covers the same
  // area.
  auto knobFocus =
      FilledBitmap(skin.BmpTile20->getWidth(), skin.BmpTile20->getHeight(), CColor(200, 180, 60));
  auto panHandle = CKvBitmaps::CreateHandleBitmap(s.frame, 8, 12, CColor(200, 200, 200), 2, false, false);

  // Columns: off, on, focused, disabled; one row per control.
  const CCoord column[] = {90, 190, 290, 390};
  const char* titles[] = {"off", "on", "focused", "disabled"};
  const char* rows[] = {"button", "menu", "fader", "pan", "knob", "edit", "vertical", "led"};
  // The controls start below the column titles' line (t: its height past the old top).
  constexpr CCoord t = 6;
  // These tops serve the row labels; the rectangles in the loop below repeat the numbers, so a
  // moved row has to be changed in both places. The vertical edit is the exception: it starts at
  // 440 + t, and its label stands beside its lower part at 500 + t.
  const CCoord rowTop[] = {10 + t, 50 + t, 90 + t, 370 + t, 420 + t, 470 + t, 500 + t, 540 + t};
  auto label = [&](const char* text, const CRect& r) {
    auto* l = s.add(new CTextLabel(r, text));
    l->setTransparency(true);
    l->setFontColor(kBlackCColor);
    l->setHoriAlign(kLeftText);
    l->setFont(kNormalFontSmaller);
  };
  for (int c = 0; c < 4; ++c) label(titles[c], CRect(column[c], 0, column[c] + 90, 16));
  // The count of 8 has to match both rows and rowTop.
  for (int r = 0; r < 8; ++r) label(rows[r], CRect(4, rowTop[r], 84, rowTop[r] + 14));

  std::vector<CView*> focusColumn;
  for (int c = 0; c < 4; ++c) {
    const CCoord x = column[c];
    // Just the second column is on; the focused and disabled columns show the off values.
    const bool on = c == 1;
    std::vector<CView*> row;
    auto* button = s.add(new CKvButton(CRect(x, 10 + t, x + 70, 32 + t), nullptr, 1, 1, skin.BmpBtn70x22));
    button->SetTitles("Phase", "Phase");
    button->setValue(on ? 1 : 0);
    row.push_back(button);

    auto* menu =
        s.add(new CKvOptionMenu(CRect(x, 50 + t, x + 84, 66 + t), nullptr, 2, skin.BmpMenu84, skin.BmpMenu84Sel));
    menu->addEntry("44.1 kHz");
    menu->addEntry("48 kHz");
    menu->setFontColor(kBlackCColor);
    menu->setValue(on ? 1 : 0);
    row.push_back(menu);

    auto* fader = s.add(new CKvVertSlider(CRect(x, 90 + t, x + 38, 344 + t), nullptr, 3, 0, 250, skin.BmpGainCap,
                                          nullptr, CPoint(0, 0), true));
    fader->setOffsetHandle(CPoint(18, 2));
    fader->setTransparency(true);
    // The range goes in before the value, since -58.16 lies outside the 0 to 1 a control starts
    // with.
    fader->setMin(-230);
    fader->setMax(0);
    fader->SetColours(skin.ColMid, ColGrey230);
    fader->SetScale(1, 0, 0, false);
    fader->SetDbScale(true);
    // The qualified call goes straight to the base class and past any setValue of the slider's
    // own.
    fader->CControl::setValue(on ? 0 : -58.16f);
    // The group mark is set up for the on column alone, so the picture shows the fader with and
    // without it.
    if (on) {
      fader->SetMarkColour(GroupPalette[5]);
      fader->SetMarkEnabled(true);
      fader->SetMarkSuppressed(false);
    }
    row.push_back(fader);

    auto* pan = s.add(new CKvHorSlider(CRect(x, 370 + t, x + 64, 399 + t), nullptr, 4, 0, 60, panHandle, nullptr,
                                       CPoint(0, 0), true));
    pan->setOffsetHandle(CPoint(2, 2));
    pan->setTransparency(true);
    pan->setMin(-100);
    pan->setMax(100);
    pan->SetColours(skin.ColMid, ColGrey230);
    // In the range -100 to 100 the off value 0 is the middle and 40 lies at (40 + 100) / 200, 70
    // percent of the way.
    pan->CControl::setValue(on ? 40 : 0);
    row.push_back(pan);

    // The rectangle is one larger than the tile, and the tile's width is used for both sides,
    // which keeps the knob square.
    auto* knob = s.add(
        new CKvKnob(CRect(x, 420 + t, x + skin.BmpTile20->getWidth() + 1, 420 + t + skin.BmpTile20->getWidth() + 1),
                    nullptr, 5, skin.BmpTile20, knobFocus, nullptr, CPoint(0, 0), kHandleCircleDrawing));
    knob->setTransparency(true);
    knob->setHandleLineWidth(2);
    knob->setInsetValue(5);
    knob->setColorHandle(ColLight230);
    // This goes past the knob's own setValue, which drops values that come within 50 ms of the
    // last one. The manual clock stands still in this test, so the value must not depend on it.
    knob->CControl::setValue(on ? 0.8f : 0.2f);
    row.push_back(knob);

    auto* edit = s.add(new CKvTextEdit(CRect(x, 470 + t, x + 60, 484 + t), nullptr, 6, on ? "-12.5" : "0.0", nullptr,
                                       kNoFrame | kVertical));
    edit->SetColours(CColor(230, 230, 230));
    edit->setFont(kNormalFontSmaller);
    edit->setFontColor(kBlackCColor);
    row.push_back(edit);

    // The last argument turns the text upright, hence a field 14 wide and 80 high. It stands right
    // of the knob and the edit and ends at x + 84, clear of the next column at x + 100.
    auto* vertical = s.add(new CKvTextEdit(CRect(x + 70, 440 + t, x + 84, 520 + t), nullptr, 7,
                                           on ? "Vocals" : "Bass", nullptr, kNoFrame, true));
    vertical->SetColours(CColor(230, 230, 230));
    vertical->setFont(kNormalFontSmaller);
    vertical->setFontColor(kBlackCColor);
    row.push_back(vertical);

    auto* led = s.add(new CKvLed(CRect(x, 540 + t, x + 14, 548 + t), 8));
    led->SetColours(ColLedGreen, ColGrey60, ColGrey30);
    led->setValue(on ? 1 : 0);
    row.push_back(led);

    // The button, menu, edits and led are left out of the focus pass, so in the focused column
    // they look as they do when off.
    if (c == 2) focusColumn = {fader, pan, knob};
    // Disabling comes last and covers the whole row, so a control added above must also be pushed
    // into row to appear disabled.
    if (c == 3)
      for (CView* v : row) v->setEnabledState(false);
  }
  // Everything is drawn once here; the focus pass then redraws single views on top of this
  // picture.
  s.host->renderAll();
  // Only one view has the focus at a time: each of the focus column is given it in turn and drawn
  // while it has it; losing it later only marks it dirty, so the picture keeps its focused face.
  for (CView* v : focusColumn) {
    // The focus has to be set before the drawing, because the view picks its face by whether it
    // has the focus at that moment.
    s.frame->setFocusView(v);
    v->invalid();
    s.host->render();
  }
  // The column titles show whole: their ink starts below the picture's top edge.
  const auto titleRows = DarkRowRuns(*s.host, CRect(column[0], 0, column[3] + 90, 16));
  // An assertion rather than an expectation: front() below must not be called on an empty list.
  ASSERT_FALSE(titleRows.empty());
  // A first dark row of 0 would mean that the letters touch the edge and may be cut off.
  EXPECT_GT(titleRows.front().first, 0);
  viewtest::WriteScreen(*s.host, "controls");
}
