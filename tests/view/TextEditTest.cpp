// Text edits: opening the field, commit by Return, Tab and focus loss, cancel by Escape, and the
// value procedures.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "ViewTestSupport.h"

using namespace viewtest;

namespace {
// Printing 4.25 gives "4.2": the number is an exact binary fraction, and the tie rounds to the
// even digit.
bool oneDecimal(float value, char text[256], void*) {
  std::snprintf(text, 256, "%.1f", static_cast<double>(value));
  return true;
}

// The value is written only if the whole text is a number; otherwise it stays as passed in, and
// the result is still true. A null userData gives false, which shows whether the registered
// pointer arrives here.
bool parseNumber(const char* text, float& value, void* userData) {
  if (!userData) return false;
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  if (end != text && *end == 0) value = v;
  return true;
}

struct EditFixture : FrameFixture {
  EditFixture() {
    listener = owned(new RecordingListener);
    // The log prints tags in decimal, so 0x1100 appears there as 4352.
    edit = add(new CTextEdit(CRect(10, 10, 90, 24), listener, 0x1100, "Name"));
    other = add(new CTextEdit(CRect(10, 40, 90, 54), listener, 0x1101, "Other"));
  }
  SharedPointer<RecordingListener> listener;
  CTextEdit* edit;
  CTextEdit* other;
};
}  // namespace

TEST(ViewTextEdit, ReturnCommitsTheTypedText) {
  EditFixture f;
  f.host->click(CPoint(20, 15));
  ASSERT_TRUE(f.host->isTextFieldOpen());
  EXPECT_EQ(f.host->getTextFieldText(), "Name");
  EXPECT_EQ(f.frame->getFocusView(), f.edit);
  // Typing replaces the text the field opened with: the commit below yields "Vocals" with nothing
  // left of "Name".
  f.host->typeText("Vocals");
  EXPECT_EQ(f.host->keyDown(VKEY_RETURN), 1);
  EXPECT_FALSE(f.host->isTextFieldOpen());
  EXPECT_EQ(std::string(f.edit->getText()), "Vocals");
  EXPECT_TRUE(f.edit->wasReturnPressed());
  EXPECT_EQ(f.frame->getFocusView(), nullptr);
  // A commit is one complete edit, with the value reported between begin and end.
  EXPECT_EQ(f.listener->log, (std::vector<std::string>{"begin 4352", "value 4352", "end 4352"}));
}

TEST(ViewTextEdit, EscapeCancelsAndKeepsTheOldText) {
  EditFixture f;
  f.host->click(CPoint(20, 15));
  f.host->typeText("Drums");
  f.edit->setSingleEdit(true);  // as an Alt-press would
  EXPECT_EQ(f.host->keyDown(VKEY_ESCAPE), 1);
  EXPECT_FALSE(f.host->isTextFieldOpen());
  EXPECT_EQ(std::string(f.edit->getText()), "Name");
  EXPECT_EQ(f.listener->count("value"), 0);
  EXPECT_FALSE(f.edit->getSingleEdit()) << "no edit is pending any more";
}

TEST(ViewTextEdit, TabAndPressesElsewhereCommitToo) {
  EditFixture f;
  f.host->click(CPoint(20, 15));
  f.host->typeText("Bass");
  f.host->keyDown(VKEY_TAB);
  EXPECT_EQ(std::string(f.edit->getText()), "Bass");
  EXPECT_EQ(f.frame->getFocusView(), f.other) << "Tab moves on to the next edit, which opens";
  EXPECT_TRUE(f.host->isTextFieldOpen());
  f.host->typeText("Keys");
  // The point lies outside both edits, which end at x 90 and y 54.
  f.host->click(CPoint(150, 80));  // the field loses the native focus
  EXPECT_FALSE(f.host->isTextFieldOpen());
  EXPECT_EQ(std::string(f.other->getText()), "Keys");
  // One value for each edit: the first committed by Tab, the second by the press elsewhere.
  EXPECT_EQ(f.listener->count("value"), 2);
}

TEST(ViewTextEdit, LeavingWithoutAChangeReportsNothing) {
  EditFixture f;
  f.host->click(CPoint(20, 15));
  // The field closes with "Name" still in it, so there is no new value to report.
  f.host->click(CPoint(150, 80));
  EXPECT_FALSE(f.host->isTextFieldOpen());
  EXPECT_EQ(f.listener->count("value"), 0);
}

TEST(ViewTextEdit, StringToValueProcedureDecidesTheValue) {
  EditFixture f;
  // Only the address of this variable counts; parseNumber never reads what it holds.
  int owner = 0;
  f.edit->setValueToStringProc(oneDecimal);
  f.edit->setStringToValueProc(parseNumber, &owner);
  f.edit->setMin(-10);
  f.edit->setMax(10);
  f.edit->setValue(2.f);
  EXPECT_EQ(std::string(f.edit->getText()), "2.0");
  struct Case {
    const char* typed;
    float value;
    const char* shown;
  };
  // The cases share one edit and run in order: "abc" is no number, so the 4.25 of the case before
  // stays. "99" is cut to the maximum of 10.
  for (const Case& c : {Case{"4.25", 4.25f, "4.2"}, Case{"abc", 4.25f, "4.2"}, Case{"99", 10.f, "10.0"}}) {
    f.host->click(CPoint(20, 15));
    f.host->typeText(c.typed);
    f.host->keyDown(VKEY_RETURN);
    EXPECT_EQ(f.edit->getValue(), c.value) << c.typed;
    EXPECT_EQ(std::string(f.edit->getText()), c.shown) << c.typed;
  }
}

TEST(ViewTextEdit, RemovingAnOpenEditClosesItsField) {
  EditFixture f;
  f.host->click(CPoint(20, 15));
  f.host->typeText("Gone");
  // Taking out the edit without the focus must leave the other one's field open.
  f.frame->removeView(f.other);
  EXPECT_TRUE(f.host->isTextFieldOpen());
  f.frame->removeView(f.edit);  // the edit had the focus: the field commits and closes
  EXPECT_FALSE(f.host->isTextFieldOpen());
}
