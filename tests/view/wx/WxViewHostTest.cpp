// The frame in a wx window under the virtual display: it opens, paints, takes a click on a button
// and a text typed into the native field of a text edit, and shows a tooltip when the UI loop's
// timer fires (a manual loop here, so the test moves time on instead of waiting).

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <cstdlib>

#include "../ViewTestSupport.h"
#include "platform/loop/ManualLoop.h"
#include "platform/view/wx/WxTooltipWindow.h"
#include "platform/view/wx/WxViewHost.h"
#include "view/wx/WxTestSupport.h"

using namespace viewtest;

using wxtest::Pump;
using wxtest::Send;

TEST(ViewWxHost, FrameInAWindowTakesClicksTypedTextAndShowsTooltips) {
  if (!wxtest::StartWx()) GTEST_SKIP() << "no display";
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  CManualLoop uiLoop;

  auto* top = new wxFrame(nullptr, wxID_ANY, "view", wxDefaultPosition, wxSize(320, 200));
  auto* frame = new CFrame(CRect(0, 0, 200, 100), nullptr);
  frame->setBackgroundColor(kWhiteCColor);
  auto listener = owned(new RecordingListener);
  auto face = owned(COffscreenContext::create(30, 40, 1.0));
  face->setFillColor(CColor(0, 0, 200));
  face->drawRect(CRect(0, 20, 30, 40), kDrawFilled);  // the on face, below the (transparent) off face
  auto* button = new COnOffButton(CRect(10, 10, 40, 30), listener, 11, face->getBitmap());
  frame->addView(button);
  button->forget();
  button->setTooltipTitle("Mute");
  button->setTooltipText("Channel 1");
  frame->enableTooltips(true, 1000);
  auto* edit = new CTextEdit(CRect(60, 10, 160, 26), listener, 12, "Name");
  frame->addView(edit);
  edit->forget();

  ASSERT_TRUE(frame->open(top));
  auto* host = dynamic_cast<CWxViewHost*>(frame->getPlatformFrame());
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->GetSize(), wxSize(200, 100));
  top->Show();
  Pump(loop);

  Send(host, wxEVT_LEFT_DOWN, 20, 20, true);
  Send(host, wxEVT_LEFT_UP, 20, 20, false);
  EXPECT_EQ(button->getValue(), 1.f);
  EXPECT_EQ(listener->log, (std::vector<std::string>{"begin 11", "value 11", "end 11"}));
  frame->idle();
  host->Update();
  Pump(loop);
  auto* back = static_cast<COffscreenContext*>(frame->getBackBuffer());
  ASSERT_NE(back, nullptr);
  back->endDraw();
  EXPECT_EQ(back->getBitmap()->getPixel(20, 20), CColor(0, 0, 200)) << "the pressed face was drawn";

  // Resting on the button shows its tooltip once the loop's timer fired.
  Send(host, wxEVT_MOTION, 25, 22, false);
  uiLoop.Advance(999);
  Pump(loop);
  auto shownTooltip = [&] {
    for (wxWindow* w : host->GetChildren())
      if (dynamic_cast<CWxTooltipWindow*>(w) && w->IsShown()) return true;
    return false;
  };
  EXPECT_FALSE(shownTooltip());
  uiLoop.Advance(1);
  Pump(loop);
  EXPECT_TRUE(shownTooltip());
  Send(host, wxEVT_MOTION, 180, 80, false);
  EXPECT_FALSE(shownTooltip());

  // A click into the edit opens the native field; Return commits what was typed.
  Send(host, wxEVT_LEFT_DOWN, 80, 15, true);
  Send(host, wxEVT_LEFT_UP, 80, 15, false);
  wxTextCtrl* field = nullptr;
  for (wxWindow* w : host->GetChildren())
    if (auto* t = dynamic_cast<wxTextCtrl*>(w); t && t->IsShown()) field = t;
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->GetValue(), "Name");
  field->ChangeValue(
      wxString::FromUTF8("Gr\xC3\xBC"
                         "n"));
  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.m_keyCode = WXK_RETURN;
  key.SetEventObject(field);
  field->GetEventHandler()->ProcessEvent(key);
  EXPECT_EQ(std::string(edit->getText()),
            "Gr\xC3\xBC"
            "n");
  EXPECT_EQ(listener->count("value 12"), 1);
  Pump(loop);

  frame->close();
  Pump(loop);
  top->Destroy();
  Pump(loop);
}

TEST(ViewWxHost, NativeMenuEntriesShowTheirPictures) {
  if (!wxtest::StartWx()) GTEST_SKIP() << "no display";
  auto menu = owned(new COptionMenu(CRect(0, 0, 40, 20), nullptr, 1, nullptr, nullptr, 0));
  auto plain = owned(COffscreenContext::create(20, 10, 1.0));
  plain->setFillColor(CColor(0, 0, 200));
  plain->drawRect(CRect(0, 0, 20, 10), kDrawFilled);
  auto marked = owned(COffscreenContext::create(20, 10, 1.0));
  marked->setFillColor(CColor(200, 0, 0));
  marked->drawRect(CRect(0, 0, 20, 10), kDrawFilled);
  for (const char* title : {"none", "G1", "G2"}) {
    CMenuItem* item = menu->addEntry(title);
    item->setIcon(plain->getBitmap());
    item->setCheckedIcon(marked->getBitmap());
  }
  menu->addEntry("bare");
  menu->setValue(1);

  wxMenu popup;
  CWxViewHost::fillMenu(popup, menu, 100);
  ASSERT_EQ(popup.GetMenuItemCount(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    wxMenuItem* entry = popup.FindItemByPosition(static_cast<size_t>(i));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetId(), 100 + i);
    const wxBitmap bitmap = entry->GetBitmap();
    if (i == 3) {
      EXPECT_FALSE(bitmap.IsOk()) << "an entry without a picture shows none";
      continue;
    }
    ASSERT_TRUE(bitmap.IsOk());
    EXPECT_EQ(bitmap.GetSize(), wxSize(20, 10));
    const wxImage image = bitmap.ConvertToImage();
    // The current entry shows its checked picture.
    EXPECT_EQ(image.GetRed(5, 5), i == 1 ? 200 : 0);
    EXPECT_EQ(image.GetBlue(5, 5), i == 1 ? 0 : 200);
  }
}
