// Value and name edits: the turned field of a vertical edit, the open colours, Tab while open, the
// single-edit flag from the press to the commit, and the face.

#include "ControlsTestSupport.h"
#include "gui/toolkit/KvTextEdit.h"
#include "gui/toolkit/SkinColours.h"

using namespace controlstest;
using viewtest::RecordingListener;

// The upright rect is 16 x 100 with its centre at (108, 70). Swapping the sides gives half sizes
// of 50 and 8, hence 58..158 by 62..78. Opening replaces the edit's own rect and both colours, so
// the test sets colours unlike the open ones first and can see them come back.
TEST(KvTextEdit, AVerticalEditOpensAHorizontalFieldOnItsTurnedRectAndComesBackUpright) {
  Screen s;
  auto listener = owned(new RecordingListener);
  auto* edit =
      s.add(new CKvTextEdit(CRect(100, 20, 116, 120), listener, 0x1200, "Vocal", nullptr, kNoFrame, true));
  edit->setBackColor(CColor(10, 20, 30));
  edit->setFontColor(CColor(250, 250, 0));
  s.host->click(CPoint(108, 70));
  ASSERT_TRUE(s.host->isTextFieldOpen());
  EXPECT_EQ(s.host->getTextFieldRect(), CRect(58, 62, 158, 78));  // 100 x 16 about the same centre
  EXPECT_EQ(edit->getViewSize(), CRect(58, 62, 158, 78));
  EXPECT_EQ(edit->getBackColor(), ColGrey230);
  EXPECT_EQ(edit->getFontColor(), kBlackCColor);
  viewtest::WriteScreen(*s.host, "controls-vertical-edit-open");

  s.host->typeText("Bass");
  s.host->keyDown(VKEY_RETURN);
  EXPECT_FALSE(s.host->isTextFieldOpen());
  EXPECT_STREQ(edit->getText(), "Bass");
  EXPECT_EQ(edit->getViewSize(), CRect(100, 20, 116, 120));
  EXPECT_EQ(edit->getBackColor(), CColor(10, 20, 30));
  EXPECT_EQ(edit->getFontColor(), CColor(250, 250, 0));
  // Opening, turning and restoring must not count as edits: the commit is the one value report.
  EXPECT_EQ(listener->count("value"), 1);
}

TEST(KvTextEdit, AResizeBecomesTheStoredRect) {
  Screen s;
  auto* edit = s.add(new CKvTextEdit(CRect(10, 10, 26, 110), nullptr, 1, "x", nullptr, 0, true));
  // The new rect is moved and also shorter, 16 x 80 instead of 16 x 100, so a stored rect that
  // merely followed the position would fail.
  edit->setViewSize(CRect(20, 10, 36, 90));
  EXPECT_EQ(edit->GetStoredRect(), CRect(20, 10, 36, 90));
}

TEST(KvTextEdit, TabWhileOpenCommitsAsReturnAndCallsTheTabCallback) {
  Screen s;
  auto listener = owned(new RecordingListener);
  TabRecorder tabs;
  auto* first = s.add(new CKvTextEdit(CRect(10, 10, 60, 24), listener, 1, "-3.0", nullptr));
  auto* second = s.add(new CKvTextEdit(CRect(10, 30, 60, 44), listener, 2, "", nullptr));
  first->SetTabPos(0x1002, 0);
  second->SetTabPos(0x1002, 1);
  first->SetTabCallback(&tabs);
  // The callback moves the focus itself. It ignores the position and direction it is given and
  // activates position 1 of the group, which is the second edit, so even Shift+Tab ends there.
  tabs.onTab = [&](int group, unsigned, bool) { second->Activate(group, 1, true); };
  s.host->click(CPoint(20, 15));
  ASSERT_TRUE(s.host->isTextFieldOpen());
  // A result of 1 means the key was used up; the next test shows -1 for a Tab that the edit passes
  // on.
  EXPECT_EQ(s.host->keyDown(VKEY_TAB, MODIFIER_SHIFT), 1);
  ASSERT_EQ(tabs.calls.size(), 1u);
  EXPECT_TRUE(tabs.calls[0].backwards);
  // The unchanged text was committed as by Return, and the focus went on.
  EXPECT_TRUE(first->wasReturnPressed());
  EXPECT_EQ(listener->count("value 1"), 1);
  EXPECT_EQ(s.frame->getFocusView(), second);
}

TEST(KvTextEdit, TabWithoutCallbackIsLeftToTheFrame) {
  Screen s;
  auto* edit = s.add(new CKvTextEdit(CRect(10, 10, 60, 24), nullptr, 1, "a", nullptr));
  // Focus alone opens the field; no click is needed.
  s.frame->setFocusView(edit);
  ASSERT_TRUE(edit->isOpen());
  VstKeyCode tab;
  tab.virt = VKEY_TAB;
  // The key goes straight to the edit, not through the host, so -1 is the edit's own answer. The
  // text still counts as committed by Return although the key is passed on.
  EXPECT_EQ(edit->onKeyDown(tab), -1);
  EXPECT_TRUE(edit->wasReturnPressed());
}

TEST(KvTextEdit, AltAtThePressHoldsTheFlagUntilTheCommit) {
  Screen s;
  auto listener = owned(new RecordingListener);
  auto* edit = s.add(new CKvTextEdit(CRect(10, 10, 60, 24), listener, 0x1100, "0.0", nullptr));
  s.host->click(CPoint(20, 15), kLButton | kAlt);
  EXPECT_TRUE(edit->getSingleEdit());
  s.host->typeText("4.5");
  EXPECT_TRUE(edit->getSingleEdit());
  s.host->keyDown(VKEY_RETURN);
  ASSERT_EQ(listener->singleEditSeen.size(), 1u);
  // The flag must still be up while the listener handles the report, or the receiver could not
  // tell a single edit from an ordinary one. It drops after that.
  EXPECT_TRUE(listener->singleEditSeen[0]);
  EXPECT_FALSE(edit->getSingleEdit());
}

// Escape ends the edit with no value report, so the flag has to be cleared on this path too; left
// up, it would carry over into the next edit.
TEST(KvTextEdit, AnEscapedFieldDropsTheFlagWithoutAReport) {
  Screen s;
  auto listener = owned(new RecordingListener);
  auto* edit = s.add(new CKvTextEdit(CRect(10, 10, 60, 24), listener, 5, "a", nullptr));
  s.host->click(CPoint(20, 15), kLButton | kAlt);
  s.host->keyDown(VKEY_ESCAPE);
  EXPECT_FALSE(edit->getSingleEdit());
  EXPECT_EQ(listener->count("value"), 0);
}

TEST(KvTextEdit, FaceIsARoundedRingAndFaceWithTheText) {
  Screen s(120, 60);
  auto* edit = s.add(new CKvTextEdit(CRect(10, 10, 110, 30), nullptr, 1, "Name", nullptr, kNoFrame));
  edit->SetColours(CColor(200, 100, 50));
  // The ring is the face colour at 70 percent: 200, 100, 50 become 140, 70, 35.
  EXPECT_EQ(edit->GetRingColour(), CColor(140, 70, 35));
  edit->setFontColor(kBlackCColor);
  s.host->renderAll();
  EXPECT_GT(DarkPixels(*s.host, CRect(10, 10, 110, 30)), 10);
  const CColor inside = s.host->pixel(20, 14);
  // A red above 160 tells the face (200) from the ring (140), and the bound on blue rules out a
  // light background.
  EXPECT_GT(inside.red, 160);
  EXPECT_LT(inside.blue, 60);
  viewtest::WriteScreen(*s.host, "controls-edit");
}
