// The pictures the window tests take (wxdialogs::Capture): a window's picture holds its own pixels
// even where another window lies over it on the display, a second picture of a window shows it as
// it is then, and a window that drew nothing (one flat colour) fails the test.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <string>

#include "tests/support/WxDialogs.h"

namespace {

// A frame filled with one colour, with a line of text in its lower right corner unless plain.
wxFrame* ColouredWindow(const wxColour& colour, bool plain = false) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "picture", wxPoint(60, 60), wxSize(240, 160));
  auto* panel = new wxPanel(frame);
  panel->SetBackgroundColour(colour);
  if (!plain) new wxStaticText(panel, wxID_ANY, "Korvan", wxPoint(150, 120));
  frame->Show();
  return frame;
}

// The colour of the pixel at (8, 8) of screens/<name>.png, clear of the text: "#FF0000".
std::string CornerOfPicture(const std::string& name) {
  wxImage image;
  if (!image.LoadFile(wxdialogs::ScreenPath(name), wxBITMAP_TYPE_PNG)) return "no picture";
  return wxColour(image.GetRed(8, 8), image.GetGreen(8, 8), image.GetBlue(8, 8))
      .GetAsString(wxC2S_HTML_SYNTAX)
      .ToStdString();
}

class WindowPictureWx : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  }
  void TearDown() override {
    for (wxFrame* f : frames) f->Destroy();
    EXPECT_TRUE(kvtest::RunUntil([this] {
      for (wxFrame* f : frames)
        if (wxTopLevelWindows.Find(f)) return false;
      return true;
    }));
  }
  wxFrame* Open(const wxColour& colour, bool plain = false) {
    frames.push_back(ColouredWindow(colour, plain));
    return frames.back();
  }
  std::vector<wxFrame*> frames;
};

TEST_F(WindowPictureWx, AWindowUnderAnotherGivesItsOwnPixels) {
  wxFrame* below = Open(*wxRED);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(below, {below->GetChildren().front()}));
  wxFrame* above = Open(*wxBLUE);  // at the same place, over the first
  ASSERT_TRUE(wxdialogs::WaitForDrawing(above, {above->GetChildren().front()}));
  ASSERT_TRUE(wxdialogs::Capture(below, "picture-below"));
  EXPECT_EQ(CornerOfPicture("picture-below"), "#FF0000");
}

TEST_F(WindowPictureWx, EachPictureShowsTheWindowAsItIsThen) {
  wxFrame* frame = Open(*wxRED);
  wxWindow* panel = frame->GetChildren().front();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {panel}));
  ASSERT_TRUE(wxdialogs::Capture(frame, "picture-first"));
  EXPECT_EQ(CornerOfPicture("picture-first"), "#FF0000");
  panel->SetBackgroundColour(*wxGREEN);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {panel}));
  ASSERT_TRUE(wxdialogs::Capture(frame, "picture-second"));
  EXPECT_EQ(CornerOfPicture("picture-second"), "#00FF00");
}

TEST_F(WindowPictureWx, APictureOfOneFlatColourFails) {
  wxFrame* frame = Open(*wxRED, true);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {frame->GetChildren().front()}));
  bool captured = true;
  EXPECT_NONFATAL_FAILURE(captured = wxdialogs::Capture(frame, "picture-flat"), "one flat colour");
  EXPECT_FALSE(captured);
}

}  // namespace
