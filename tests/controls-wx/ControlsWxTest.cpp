// The editor's controls in a real wx window under the virtual display: an option menu opens its
// native popup with the click face shown, and a vertical edit opens its native field turned to
// horizontal over its rect and comes back upright.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>

#include "gui/toolkit/KvOptionMenu.h"
#include "gui/toolkit/KvTextEdit.h"
#include "platform/loop/ManualLoop.h"
#include "platform/view/wx/WxViewHost.h"
#include "tests/support/HangGuard.h"
#include "view/ViewTestSupport.h"
#include "view/wx/WxTestSupport.h"

using namespace viewtest;

namespace {

using wxtest::Pump;
using wxtest::Send;
using wxtest::StartWx;

SharedPointer<CBitmap> Filled(CCoord w, CCoord h, CColor colour) {
  auto context = owned(COffscreenContext::create(w, h, 1.0));
  context->setFillColor(colour);
  context->drawRect(CRect(0, 0, w, h), kDrawFilled);
  return SharedPointer<CBitmap>(context->getBitmap());
}

// Dismisses the popup menu that is open (a key press through the display) after a short wait,
// and notes what the menu showed meanwhile.
class PopupCloser : public wxTimer {
 public:
  explicit PopupCloser(CKvOptionMenu* menu) : menu(menu) {}
  void Notify() override {
    // A key sent before the popup is up could reach the window under it and the popup would stay
    // open unseen on a busy machine: escape only once it is open, and keep trying until it is.
    if (menu->isInPopup()) {
      if (!sawOpen) {
        sawOpen = true;
        auto* back = static_cast<COffscreenContext*>(menu->getFrame()->getBackBuffer());
        back->endDraw();
        clickFace = back->getBitmap()->getPixel(12, 12);
      }
      wxUIActionSimulator().Char(WXK_ESCAPE);
    }
    // A popup that never opens fails the test, which ends it (tests/support/WxTestRun.h).
    if (!sawOpen && std::chrono::steady_clock::now() > end) FAIL() << "the popup did not open";
  }
  CKvOptionMenu* menu;
  bool sawOpen = false;
  CColor clickFace;
  const std::chrono::steady_clock::time_point end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
};

}  // namespace

TEST(ControlsWx, OptionMenuPopupAndVerticalEditField) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  CManualLoop uiLoop(10000);

  auto* top = new wxFrame(nullptr, wxID_ANY, "controls", wxDefaultPosition, wxSize(320, 240));
  auto* frame = new CFrame(CRect(0, 0, 240, 160), nullptr);
  frame->setBackgroundColor(kWhiteCColor);
  auto listener = owned(new RecordingListener);
  auto face = Filled(80, 16, CColor(180, 180, 180));
  auto clickFace = Filled(80, 16, CColor(0, 120, 220));
  auto* menu = new CKvOptionMenu(CRect(10, 10, 90, 26), listener, 1, face, clickFace);
  menu->addEntry("44.1 kHz");
  menu->addEntry("48 kHz");
  frame->addView(menu);
  menu->forget();
  auto* edit = new CKvTextEdit(CRect(150, 20, 166, 120), listener, 2, "Vocal", nullptr, kNoFrame, true);
  edit->SetColours(CColor(230, 230, 230));
  frame->addView(edit);
  edit->forget();

  ASSERT_TRUE(frame->open(top));
  auto* host = dynamic_cast<CWxViewHost*>(frame->getPlatformFrame());
  ASSERT_NE(host, nullptr);
  top->Show();
  Pump(loop);

  // The popup holds the loop until it is dismissed; the timer closes it.
  PopupCloser closer(menu);
  closer.Start(300);
  Send(host, wxEVT_LEFT_DOWN, 20, 15, true);
  closer.Stop();
  Send(host, wxEVT_LEFT_UP, 20, 15, false);
  Pump(loop);
  EXPECT_TRUE(closer.sawOpen);
  EXPECT_EQ(closer.clickFace, CColor(0, 120, 220));
  EXPECT_FALSE(menu->isInPopup());
  EXPECT_FLOAT_EQ(menu->getValue(), 0);  // dismissed: no choice
  EXPECT_EQ(listener->count("value"), 0);

  // The vertical edit's field: horizontal, over the turned rect, in the open colours.
  Send(host, wxEVT_LEFT_DOWN, 158, 70, true);
  Send(host, wxEVT_LEFT_UP, 158, 70, false);
  Pump(loop);
  wxTextCtrl* field = nullptr;
  for (wxWindow* w : host->GetChildren())
    if (auto* t = dynamic_cast<wxTextCtrl*>(w); t && t->IsShown()) field = t;
  ASSERT_NE(field, nullptr);
  const wxRect r = field->GetRect();
  EXPECT_GT(r.width, r.height);
  EXPECT_NEAR(r.x + r.width / 2.0, 158, 2);
  EXPECT_NEAR(r.y + r.height / 2.0, 70, 2);
  EXPECT_EQ(field->GetValue(), "Vocal");
  field->ChangeValue("Bass");
  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.m_keyCode = WXK_RETURN;
  key.SetEventObject(field);
  field->GetEventHandler()->ProcessEvent(key);
  Pump(loop);
  EXPECT_STREQ(edit->getText(), "Bass");
  EXPECT_EQ(edit->getViewSize(), CRect(150, 20, 166, 120));
  EXPECT_EQ(listener->count("value 2"), 1);

  frame->close();
  Pump(loop);
  top->Destroy();
  Pump(loop);
}
