// A section composed as the editor's views compose theirs: a group on the frame holding a back
// panel, a framed title panel with a rotated label, meter bars in a member group and a meter
// array, moved, hidden and shown as one, in every theme.

#include <gtest/gtest.h>

#include <string>

#include "GuiTestSupport.h"
#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/KvFrame.h"
#include "gui/toolkit/KvPpmBar.h"
#include "gui/toolkit/KvPpmMultiGrp.h"

using namespace guitest;

namespace {

// A vertical label, as the strips draw their names.
class VerticalLabel : public CView {
 public:
  VerticalLabel(const CRect& r, std::string text, CColor colour)
      : CView(r), text(std::move(text)), colour(colour) {}
  void draw(CDrawContext* c) override {
    auto font = owned(new CFontDesc("Arial", 10, kBoldFace));
    c->setFont(font);
    c->setFontColor(colour);
    DrawTextRotated(c, text.c_str(), getViewSize(), kCenterText, true, 90);
    setDirty(false);
  }
  std::string text;
  CColor colour;
};

// A strip: a raised panel, a label and two meters.
class Strip : public TestGroup {
 public:
  Strip(CFrame* frame, CKvBitmaps& skin, const std::string& name, float level) : TestGroup(frame) {
    auto back = owned(new CKvBack(CRect(0, 0, 40, 230), 3, true));
    back->SetColour(skin.ColMid);
    AddView(back, CPoint(0, 0), false);
    AddView(owned(new VerticalLabel(CRect(0, 0, 14, 80), name, SkinWhite)), CPoint(3, 6));
    for (int i = 0; i < 2; ++i) {
      auto bar = owned(new CKvPpmBar(CRect(0, 0, 6, 198), skin.BmpMeterLit, skin.BmpMeterDim, false));
      bar->SetLevel(level - 4 * i, level + 3);
      AddView(bar, CPoint(20 + 9 * i, 16), false);
    }
    SetCorner(40, 230);
  }
};

class Section : public TestGroup {
 public:
  Section(CFrame* frame, CKvBitmaps& skin, const float* levels) : TestGroup(frame) {
    AddView(owned(MakeBackPanel(skin.ColPanel, CRect(0, 0, 330, 290))), CPoint(0, 0), false);
    auto title = owned(new CKvFrame(CRect(0, 0, 322, 22), 1, 0));
    title->SetFrameColour(SkinWhite);
    AddView(title, CPoint(4, 4), false);
    for (int i = 0; i < 4; ++i) {
      auto strip = owned(new Strip(frame, skin, "Input " + std::to_string(i + 1), -4.f - 9 * i));
      AddGroup(strip, CPoint(6 + 46 * i, 32));
    }
    meters = owned(new CKvPpmMultiGrp(CRect(0, 0, 0, 0), frame, &skin, 4));
    AddGroup(meters, CPoint(196, 40));
    this->levels = levels;
    SetCorner(330, 290);
  }
  void ShowMeters() { meters->SetLevels(100, levels); }
  SharedPointer<CKvPpmMultiGrp> meters;
  const float* levels = nullptr;
};

}  // namespace

TEST(Section, ComposesFromGroupsPanelsAndMetersInEveryTheme) {
  float levels[100];
  for (int i = 0; i < 100; ++i) levels[i] = -2.f - (i * 37 % 70);
  for (int theme = 0; theme <= 3; ++theme) {
    SkinFixture f(theme, 360, 320);
    f.frame->setBackgroundColor(f.skin.ColFrame);
    auto section = owned(new Section(f.frame, f.skin, levels));
    section->SetOrigin(CPoint(15, 15));
    section->SetVisible(true);
    section->SetMouseEnabled(true);
    section->ShowMeters();
    CRect size;
    section->GetSize(size);
    EXPECT_EQ(size, CRect(15, 15, 345, 305));
    EXPECT_EQ(section->meters->GetMeters()->getViewSize(), CRect(211, 55, 278, 104))
        << "100 meters, 4 blocks a row";
    f.host->renderAll();
    EXPECT_FALSE(WriteScreen(*f.host, "section-theme-" + std::to_string(theme)).empty());
    // The first strip's left meter: its lit part at the bottom, its panel around it.
    EXPECT_GT(f.host->pixel(15 + 6 + 20 + 3, 15 + 32 + 16 + 190).green, 120);
    EXPECT_TRUE(Near(f.host->pixel(15 + 6 + 10, 15 + 32 + 200), f.skin.ColMid, 60));

    section->SetVisible(false);
    EXPECT_EQ(f.frame->getNbViews(), 0) << "hidden, nothing of the section is on the frame";
    section->SetOrigin(CPoint(0, 0));
    section->SetVisible(true);
    EXPECT_EQ(f.frame->getNbViews(), 1 + 1 + 4 * 4 + 1);
    EXPECT_EQ(section->meters->GetMeters()->getViewSize().getTopLeft(), CPoint(196, 40));
  }
}
