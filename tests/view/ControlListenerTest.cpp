// The listener protocol of controls: the reference guard, the single-edit flag, edit nesting,
// tag notifications, the default-value click, and the references held while events are handled.

#include <gtest/gtest.h>

#include "ViewTestSupport.h"

using namespace viewtest;

namespace {

// Reports its own destruction through a bool that the test owns, because the listener itself can
// no longer be asked afterwards.
class MortalListener : public RecordingListener {
 public:
  explicit MortalListener(bool* destroyed) : destroyed(destroyed) {}
  ~MortalListener() override { *destroyed = true; }
  bool* destroyed;
};

// Writes into a log it does not own. Given the listener's log, it puts both sets of notifications
// into one sequence.
class RecordingEditor : public VSTGUIEditorInterface {
 public:
  RecordingEditor(std::vector<std::string>* log) : log(log) {}
  void beginEdit(int32 tag) override { log->push_back("frame begin " + std::to_string(tag)); }
  void endEdit(int32 tag) override { log->push_back("frame end " + std::to_string(tag)); }
  std::vector<std::string>* log;
};

}  // namespace

TEST(ViewControlListener, ListenerThatReleasesItselfIsDestroyedAfterTheCallAndDropped) {
  FrameFixture f;
  bool destroyed = false;
  // Held by a plain pointer, not by owned(): the callback below gives up the only reference, and a
  // second release would come too late.
  auto* listener = new MortalListener(&destroyed);
  auto* button = f.add(new COnOffButton(CRect(0, 0, 20, 20), listener, 7, nullptr));
  // The running function is a member of the listener. Without the guard, forget() would destroy it
  // in the middle of its own call.
  listener->onValueChanged = [&](CControl*) {
    listener->forget();  // the owner lets go of itself inside the call
    EXPECT_FALSE(destroyed) << "the guard keeps the listener alive during the call";
  };
  f.host->click(CPoint(5, 5));
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(button->getListener(), nullptr);
  f.host->click(CPoint(5, 5));  // later changes reach nobody
  // The first click switched the button to 1 and this one switches it back to 0, so the control
  // still works without a listener.
  EXPECT_EQ(button->getValue(), 0.f);
}

TEST(ViewControlListener, ListenerStillHeldElsewhereStays) {
  FrameFixture f;
  auto listener = owned(new RecordingListener);
  auto* button = f.add(new COnOffButton(CRect(0, 0, 20, 20), listener, 7, nullptr));
  f.host->click(CPoint(5, 5));
  EXPECT_EQ(button->getListener(), listener.get());
  // Back at one reference, the test's own: the guard returned what it took for the call.
  EXPECT_EQ(listener->getNbReference(), 1);
  EXPECT_EQ(listener->count("value"), 1);
}

TEST(ViewControlListener, AltDragRaisesTheSingleEditFlagAroundEachChange) {
  struct Case {
    CButtonState buttons;
    bool single;
  };
  for (const Case& c : {Case{kLButton | kAlt, true}, Case{kLButton, false}}) {
    FrameFixture f;
    auto listener = owned(new RecordingListener);
    auto* knob = f.add(new CKnob(CRect(0, 0, 40, 40), listener, 3, nullptr, nullptr));
    // Starting in the middle leaves room above, so none of the four drag steps is lost at the end
    // of the range.
    knob->setValue(0.5f);
    f.host->drag(CPoint(20, 30), CPoint(20, 10), c.buttons, 4);
    const int changes = listener->count("value");
    // Fatal on purpose: the log entries read further down exist only if the changes took place.
    ASSERT_EQ(changes, 4);
    for (bool seen : listener->singleEditSeen) EXPECT_EQ(seen, c.single);
    EXPECT_EQ(listener->count("single on"), c.single ? changes : 0);
    EXPECT_EQ(listener->count("single off"), c.single ? changes : 0);
    EXPECT_FALSE(knob->getSingleEdit());
    if (c.single) {
      // flag up, the change, flag down: in that order for every change
      const std::vector<std::string> first(listener->log.begin() + 1, listener->log.begin() + 4);
      EXPECT_EQ(first, (std::vector<std::string>{"single on", "value 3", "single off"}));
    }
  }
}

TEST(ViewControlListener, NestedEditsNotifyOnceAtTheOuterEdges) {
  auto listener = owned(new RecordingListener);
  RecordingEditor editor(&listener->log);  // one log for both, to see the order
  auto frame = owned(new CFrame(CRect(0, 0, 50, 50), &editor));
  auto* knob = new CKnob(CRect(0, 0, 20, 20), listener, 9, nullptr, nullptr);
  frame->addView(knob);
  // The frame now holds a reference of its own, so the one from new is given up and knob stays
  // valid as long as frame does.
  knob->forget();
  // The edit depth runs 1, 2, 1, 0, and only the steps from 0 to 1 and from 1 to 0 notify. The
  // listener hears the begin before the frame and the end after it, so the frame's pair lies
  // inside.
  knob->beginEdit();
  knob->beginEdit();
  knob->endEdit();
  EXPECT_TRUE(knob->isEditing());
  knob->endEdit();
  EXPECT_FALSE(knob->isEditing());
  knob->endEdit();  // unmatched: nothing
  EXPECT_EQ(listener->log, (std::vector<std::string>{"begin 9", "frame begin 9", "frame end 9", "end 9"}));
}

TEST(ViewControlListener, SetTagNotifiesBeforeAndAfterEvenWhenUnchanged) {
  auto listener = owned(new RecordingListener);
  auto control = owned(new CControl(CRect(0, 0, 10, 10), listener, 4));
  // tagwill carries the tag still in force and tagdid the new one, so going from 4 to 5 logs
  // "tagwill 4" and "tagdid 5".
  control->setTag(4);
  control->setTag(5);
  EXPECT_EQ(listener->log, (std::vector<std::string>{"tagwill 4", "tagdid 4", "tagwill 4", "tagdid 5"}));
}

TEST(ViewControlListener, CtrlLeftClickResetsToTheDefault) {
  struct Case {
    CButtonState buttons;
    bool reset;
    bool single;
  };
  // The reset needs the left button alone together with Ctrl: the right button, or both at once,
  // leaves 0.8 in place. Alt does not prevent it but adds the single-edit flag.
  for (const Case& c :
       {Case{kLButton | kControl, true, false}, Case{kLButton | kControl | kAlt, true, true},
        Case{kRButton | kControl, false, false}, Case{kLButton | kRButton | kControl, false, false}}) {
    FrameFixture f;
    auto listener = owned(new RecordingListener);
    auto* knob = f.add(new CKnob(CRect(0, 0, 40, 40), listener, 1, nullptr, nullptr));
    knob->setDefaultValue(0.25f);
    knob->setValue(0.8f);
    f.host->click(CPoint(20, 20), c.buttons);
    EXPECT_EQ(knob->getValue(), c.reset ? 0.25f : 0.8f) << int32(c.buttons);
    if (c.reset) {
      // A reset is one whole edit, with a begin, one change and an end.
      EXPECT_EQ(listener->log.front(), "begin 1");
      EXPECT_EQ(listener->log.back(), "end 1");
      ASSERT_EQ(listener->singleEditSeen.size(), 1u);
      EXPECT_EQ(listener->singleEditSeen[0], c.single);
    } else {
      EXPECT_EQ(listener->count("value"), 0);
    }
  }
}

namespace {
// A button that, like a strip rebuilt from its own callback, goes on using itself after the
// listener ran; it logs when it is done and when it is destroyed.
class LoggingButton : public COnOffButton {
 public:
  LoggingButton(CControlListener* listener, std::vector<std::string>* log)
      : COnOffButton(CRect(0, 0, 20, 20), listener, 1, nullptr), log(log) {}
  ~LoggingButton() override { log->push_back("destroyed"); }
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override {
    const CMouseEventResult r = COnOffButton::onMouseUp(where, buttons);
    // getTag reads the object after the listener has run, so a button destroyed during the
    // callback would be read after its end.
    log->push_back("up done, tag " + std::to_string(getTag()));
    return r;
  }
  int32 onKeyDown(VstKeyCode& key) override {
    setValue(1);
    valueChanged();
    log->push_back("key done, tag " + std::to_string(getTag()));
    return key.virt ? 1 : -1;
  }
  std::vector<std::string>* log;
};
}  // namespace

TEST(ViewControlListener, EventDispatchKeepsAControlRebuiltInItsOwnCallbackAlive) {
  // Mouse and key events reach the control by different calls, so each needs its own proof that
  // the control is held.
  for (bool byKey : {false, true}) {
    FrameFixture f;
    std::vector<std::string> log;
    auto listener = owned(new RecordingListener);
    auto* button = f.add(new LoggingButton(listener, &log));
    // The owner rebuilds: the old control leaves the frame (its last reference) for a new one.
    listener->onValueChanged = [&](CControl* control) {
      f.frame->removeView(control);
      f.add(new CControl(CRect(0, 0, 20, 20)));
    };
    if (byKey) {
      // Keys go to the focused view; without this the button would not see the space key.
      f.frame->setFocusView(button);
      f.host->keyDown(VKEY_SPACE);
    } else {
      f.host->click(CPoint(5, 5));
    }
    // "destroyed" must come last: the reference held for the event is released only after the
    // handler has returned.
    EXPECT_EQ(log, (std::vector<std::string>{byKey ? "key done, tag 1" : "up done, tag 1", "destroyed"}));
  }
}
