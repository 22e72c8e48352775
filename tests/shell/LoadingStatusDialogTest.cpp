// The loading dialog's poll core on the manual loop: the first poll before the window is seen,
// texts joined by blank lines, finished callbacks removed, the 1000 ms tick, Cancel, the busy
// flag, hidden while the main window is hidden, the minimum size.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

#include "app/shell/LoadingStatusDialog.h"
#include "platform/loop/ManualLoop.h"

namespace {

using testing::ElementsAre;

// A callback that answers from a script, one answer per poll; finished when the script ends.
struct SScripted {
  std::deque<std::wstring> texts;
  std::vector<bool> calls;  // the cancel flag of every call
  LoadStatusCallback Callback() {
    return [this](bool cancel) -> LoadStatus {
      calls.push_back(cancel);
      if (cancel || texts.empty()) return LoadStatus::Finished();
      std::wstring t = texts.front();
      texts.pop_front();
      return t;
    };
  }
};

// A view that records what the core shows.
class RecordingView final : public ILoadingStatusView {
 public:
  explicit RecordingView(std::vector<std::string>* log, LoadingStatusDialog::Pimpl* core)
      : log(log), core(core) {}
  bool Create(bool hidden) override {
    log->push_back(hidden ? "create hidden" : "create");
    return true;
  }
  void GetSize(int* width, int* height) override {
    *width = 300;
    *height = 180;
  }
  void SetStatusText(const std::string& utf8) override { log->push_back("text " + utf8); }
  void StartMarquee() override { log->push_back("marquee on"); }
  void StopMarquee() override { log->push_back("marquee off"); }
  void Destroy() override {
    log->push_back("destroy");
    core->OnDestroy();
  }
  std::vector<std::string>* log;
  LoadingStatusDialog::Pimpl* core;
};

class LoadingDialog : public testing::Test {
 protected:
  LoadingStatusDialog::ViewFactory Factory() {
    return [this](LoadingStatusDialog::Pimpl* core) { return std::make_unique<RecordingView>(&log, core); };
  }
  CManualLoop loop;
  std::vector<std::string> log;
};

TEST_F(LoadingDialog, FinishedAtTheFirstPollClosesBeforeItIsSeen) {
  LoadingStatusDialog dialog(Factory());
  SScripted one;
  loop.SetModalPump([&] { ADD_FAILURE() << "the modal loop ran"; });
  dialog.Show(one.Callback());
  EXPECT_THAT(one.calls, ElementsAre(false));
  EXPECT_THAT(log, ElementsAre("create", "text ", "destroy", "marquee off"));
}

TEST_F(LoadingDialog, PollsEverySecondJoinsTextsAndDropsFinishedCallbacks) {
  LoadingStatusDialog dialog(Factory());
  SScripted first, second;
  first.texts = {L"A", L"B", L"C"};
  second.texts = {L"x", L""};
  u64 startedAt = loop.Now();
  std::vector<u64> pollTimes;
  loop.SetModalPump([&] { loop.Advance(250); });
  // A second loader shows the dialog during the first poll.
  bool added = false;
  LoadStatusCallback firstCb = first.Callback();
  dialog.Show([&](bool cancel) {
    pollTimes.push_back(loop.Now() - startedAt);
    if (!added && pollTimes.size() == 1) {
      added = true;
      dialog.Show(second.Callback());  // joins the running dialog and returns
    }
    return firstCb(cancel);
  });
  EXPECT_THAT(pollTimes, ElementsAre(0, 1000, 2000, 3000));
  EXPECT_THAT(log, ElementsAre("create", "text A\n\nx", "marquee on", "text B\n\n", "text C", "text ",
                               "destroy", "marquee off"));
  EXPECT_THAT(second.calls, ElementsAre(false, false, false));
}

TEST_F(LoadingDialog, CancelCallsEveryRemainingCallbackOnceAndPollsNoMore) {
  LoadingStatusDialog dialog(Factory());
  LoadingStatusDialog& second = dialog;
  SScripted c, d;
  c.texts = {L"1", L"2", L"3", L"4"};
  d.texts = {L"1", L"2", L"3", L"4"};
  int pumps = 0;
  loop.SetModalPump([&] {
    if (++pumps == 2) {
      second.GetPimpl()->OnCancel();
      return;
    }
    loop.Advance(1000);
  });
  bool addedD = false;
  LoadStatusCallback cCb = c.Callback();
  second.Show([&](bool cancel) {
    if (!addedD) {
      addedD = true;
      second.GetPimpl()->AddCallback(d.Callback());
    }
    return cCb(cancel);
  });
  EXPECT_THAT(c.calls, ElementsAre(false, false, true));
  EXPECT_THAT(d.calls, ElementsAre(false, false, true));
  loop.Advance(5000);
  EXPECT_EQ(c.calls.size(), 3u);
  EXPECT_EQ(second.GetPimpl()->GetCallbackCount(), 0u);
}

// Told to end, the program cancels every loading dialog that runs, one opened inside another's
// loop as well, as their Cancel buttons would; with none running it does nothing.
TEST_F(LoadingDialog, CancelRunningCancelsEveryOpenDialog) {
  LoadingStatusDialog::CancelRunning();
  LoadingStatusDialog outer(Factory()), inner;
  SScripted a, b;
  a.texts = {L"a1", L"a2", L"a3"};
  b.texts = {L"b1", L"b2", L"b3"};
  int pumps = 0;
  loop.SetModalPump([&] {
    if (++pumps == 1)
      inner.Show(b.Callback());
    else if (pumps == 2)
      LoadingStatusDialog::CancelRunning();
    else
      loop.Advance(1000);
  });
  outer.Show(a.Callback());
  EXPECT_THAT(a.calls, ElementsAre(false, true));
  EXPECT_THAT(b.calls, ElementsAre(false, true));
  EXPECT_EQ(pumps, 2);
  EXPECT_THAT(log, ElementsAre("create", "text a1", "marquee on", "destroy", "marquee off"));
  LoadingStatusDialog::CancelRunning();
  EXPECT_EQ(a.calls.size(), 2u);
}

TEST_F(LoadingDialog, TickDuringABusyPollIsSkipped) {
  LoadingStatusDialog dialog(Factory());
  int polls = 0, nested = 0;
  loop.SetModalPump([&] { loop.Advance(1000); });
  dialog.Show([&](bool) -> LoadStatus {
    ++polls;
    if (polls == 2) {
      // A box of its own: time goes on inside this poll.
      const int before = polls;
      loop.Advance(3000);
      nested = polls - before;
    }
    if (polls == 4) return LoadStatus::Finished();
    return std::wstring(L"waiting");
  });
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(polls, 4);
}

TEST_F(LoadingDialog, HiddenWhileTheMainWindowIsHiddenAndStillCloses) {
  LoadingStatusDialog dialog(Factory(), [] { return false; });
  SScripted one;
  one.texts = {L"a"};
  loop.SetModalPump([&] { loop.Advance(1000); });
  dialog.Show(one.Callback());
  EXPECT_EQ(log.front(), "create hidden");
  EXPECT_THAT(one.calls, ElementsAre(false, false));
  EXPECT_TRUE(dialog.GetPimpl()->IsHidden());
}

TEST_F(LoadingDialog, NotSmallerThanItsInitialSize) {
  LoadingStatusDialog dialog(Factory());
  SScripted one;
  one.texts = {L"a"};
  int w = 100, h = 400;
  loop.SetModalPump([&] {
    dialog.GetPimpl()->OnGetMinMaxInfo(&w, &h);
    loop.Advance(1000);
  });
  dialog.Show(one.Callback());
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 400);
}

TEST_F(LoadingDialog, WithoutAViewItPollsAllTheSame) {
  LoadingStatusDialog dialog;
  SScripted one;
  one.texts = {L"a", L"b"};
  loop.SetModalPump([&] { loop.Advance(1000); });
  dialog.Show(one.Callback());
  EXPECT_EQ(one.calls.size(), 3u);
  EXPECT_EQ(dialog.GetPimpl()->GetStatusText(), "");
}

}  // namespace
