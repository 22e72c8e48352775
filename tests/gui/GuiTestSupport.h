#pragma once

// Shared pieces of the toolkit tests: a frame on an off-screen host with the skin made for it,
// a concrete view group, and pixel helpers.

#include <cstdlib>

#include "gui/toolkit/KvBitmaps.h"
#include "gui/toolkit/SkinColours.h"
#include "gui/toolkit/ViewGroup.h"
#include "view/ViewTestSupport.h"

namespace guitest {

using viewtest::FrameFixture;
using viewtest::WriteScreen;

inline ::testing::AssertionResult Near(const CColor& a, const CColor& b, int tolerance = 2) {
  if (std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
      std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "rgba(" << int(a.red) << ", " << int(a.green) << ", " << int(a.blue) << ", " << int(a.alpha)
         << ") is not within " << tolerance << " of rgba(" << int(b.red) << ", " << int(b.green) << ", "
         << int(b.blue) << ", " << int(b.alpha) << ")";
}

// A frame with the skin of a theme drawn for it.
struct SkinFixture : FrameFixture {
  explicit SkinFixture(int theme = 1, CCoord w = 400, CCoord h = 300) : FrameFixture(w, h), skin(theme) {
    skin.CreateBitmaps(frame);
  }
  CKvBitmaps skin;
};

// A group whose members the test adds directly.
class TestGroup : public CViewGroup {
 public:
  explicit TestGroup(CFrame* frame) : CViewGroup(frame) {}
  using CViewGroup::AddGroup;
  using CViewGroup::AddView;
  using CViewGroup::ClearMembers;
  // The far corner, as a subclass sets it when it lays itself out.
  void SetCorner(double right, double bottom) {
    m_right = right;
    m_bottom = bottom;
  }
  bool GetSize(CRect& rect) override {
    rect = CRect(m_origin.x, m_origin.y, m_right, m_bottom);
    return true;
  }
  void Arrange(bool) override { ++arranged; }
  int arranged = 0;
};

}  // namespace guitest
