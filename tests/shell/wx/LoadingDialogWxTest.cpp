// The loading dialog as the user sees it: a wx window on the program's GLib loop that shows the
// loaders' texts, polls once a second, and closes by itself when they are done; hidden while the
// main window is hidden. A picture of it goes to screens/loading-dialog.png.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/shell/LoadingStatusDialog.h"
#include "app/shell/wx/WxLoadingStatusView.h"
#include "platform/loop/GLibLoop.h"
#include "support/WxDialogs.h"
#include "tests/support/HangGuard.h"
#include "tests/support/WxTestRun.h"

namespace {

using wxdialogs::Capture;
using wxdialogs::StartWx;

TEST(LoadingDialogWx, PollsShowsTheTextsAndClosesByItself) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  CGLibLoop loop;
  auto* main = new wxFrame(nullptr, wxID_ANY, "Korvan", wxPoint(40, 40), wxSize(560, 600));
  main->Show();
  LoadingStatusDialog dialog(MakeWxLoadingStatusView(main), [main] { return main->IsShown(); });
  int polls = 0;
  std::string shownText;
  bool shown = false, captured = false;
  wxSize size;
  const u64 start = GetTickCount64();
  // The picture is taken once the window is on the screen and has drawn; the loader is done at its
  // third poll or the first after the picture. A window that never comes up ends the wait too.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
  bool snapped = false;
  UINT_PTR snap = 0;
  auto takeSnap = [&] {
    wxWindow* window = GetWxLoadingStatusWindow();
    if (!window || !window->IsShownOnScreen()) return;
    KillTimer(nullptr, snap);
    wxdialogs::WaitForDrawing(window, {window});
    shown = window->IsShown();
    size = window->GetSize();
    if (auto* text = dynamic_cast<wxStaticText*>(window->FindWindow(1026)))
      shownText = text->GetLabel().ToStdString();
    captured = Capture(window, "loading-dialog");
    snapped = true;
  };
  dialog.Show([&](bool cancel) -> LoadStatus {
    EXPECT_FALSE(cancel);
    if (++polls == 1) snap = KvSetTimer(0, 50, takeSnap);
    if (polls >= 3 && (snapped || std::chrono::steady_clock::now() > end)) return LoadStatus::Finished();
    return std::wstring(L"Loading settings... Connecting to devices: \n  AB12 (\"Booth\", ID: 3)\n");
  });
  KillTimer(nullptr, snap);
  EXPECT_GE(polls, 3);
  EXPECT_GE(GetTickCount64() - start, 1900u);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(captured);
  EXPECT_NE(shownText.find("AB12 (\"Booth\", ID: 3)"), std::string::npos);
  EXPECT_GT(size.x, 150);
  EXPECT_GT(size.y, 90);
  EXPECT_EQ(GetWxLoadingStatusWindow(), nullptr);
  EXPECT_TRUE(main->IsEnabled());  // the rest of the program is usable again
  main->Destroy();
  for (int i = 0; i < 5; ++i) wxTheApp->ProcessPendingEvents();
}

TEST(LoadingDialogWx, CancelButtonTellsTheLoaderAndCloses) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  CGLibLoop loop;
  LoadingStatusDialog dialog(MakeWxLoadingStatusView(nullptr));
  std::vector<bool> calls;
  UINT_PTR press = 0;
  auto pressCancel = [&] {
    KillTimer(nullptr, press);
    wxWindow* window = GetWxLoadingStatusWindow();
    ASSERT_NE(window, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, 1028);
    click.SetEventObject(window->FindWindow(1028));
    window->FindWindow(1028)->GetEventHandler()->ProcessEvent(click);
  };
  dialog.Show([&](bool cancel) -> LoadStatus {
    calls.push_back(cancel);
    // Cancel is pressed after the second poll, as the loop next turns.
    if (calls.size() == 2) press = KvSetTimer(0, 0, pressCancel);
    return std::wstring(L"waiting");
  });
  // The polls before the press were not told to give up, the call after it was, and no call came
  // after that.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), true), 1);
  EXPECT_TRUE(calls.back());
  EXPECT_EQ(GetWxLoadingStatusWindow(), nullptr);
}

TEST(LoadingDialogWx, StaysHiddenWhileTheMainWindowIsHidden) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  CGLibLoop loop;
  auto* main = new wxFrame(nullptr, wxID_ANY, "Korvan");
  LoadingStatusDialog dialog(MakeWxLoadingStatusView(main), [main] { return main->IsShown(); });
  bool visible = true;
  int polls = 0;
  dialog.Show([&](bool) -> LoadStatus {
    if (wxWindow* window = GetWxLoadingStatusWindow()) visible = window->IsShown();
    if (++polls == 2) return LoadStatus::Finished();
    return std::wstring(L"hidden");
  });
  EXPECT_EQ(polls, 2);
  EXPECT_FALSE(visible);
  main->Destroy();
}

// Made while the main window is hidden (in the tray), the dialog comes up when the main window is
// shown (the tray's Show), and the main window is disabled behind it from then on, however many
// idle passes come; it used to stay hidden, and the main window usable behind a load nobody could
// cancel.
TEST(LoadingDialogWx, MadeHiddenItComesUpWithTheMainWindow) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  CGLibLoop loop;
  auto* main = new wxFrame(nullptr, wxID_ANY, "Korvan", wxPoint(40, 40), wxSize(560, 600));
  LoadingStatusDialog dialog(MakeWxLoadingStatusView(main), [main] { return main->IsShown(); });
  int polls = 0;
  bool hiddenFirst = false, shownAfter = false, mainDisabled = false;
  dialog.Show([&](bool cancel) -> LoadStatus {
    if (cancel) return LoadStatus::Finished();
    wxWindow* window = GetWxLoadingStatusWindow();
    if (++polls == 2) {
      hiddenFirst = window && !window->IsShown();
      main->Show();
    } else if (polls == 3) {
      for (int pass = 0; pass < 3; ++pass) {
        wxWakeUpIdle();
        kvtest::RunUntilIdle();
      }
      shownAfter = window && window->IsShown();
      mainDisabled = !main->IsEnabled();
      return LoadStatus::Finished();
    }
    return std::wstring(L"waiting");
  });
  EXPECT_EQ(polls, 3);
  EXPECT_TRUE(hiddenFirst) << "shown while the main window was hidden";
  EXPECT_TRUE(shownAfter) << "still hidden after the main window was shown";
  EXPECT_TRUE(mainDisabled) << "the main window was usable behind the dialog";
  EXPECT_TRUE(main->IsEnabled()) << "the main window stayed disabled after the dialog";
  main->Destroy();
  for (int i = 0; i < 5; ++i) wxTheApp->ProcessPendingEvents();
}

// The dialog's core knows that a dialog made hidden has come up with the main window: it reads as
// hidden until then, and no longer from then on.
TEST(LoadingDialogWx, MadeHiddenItsCoreKnowsWhenItHasComeUp) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  CGLibLoop loop;
  auto* main = new wxFrame(nullptr, wxID_ANY, "Korvan", wxPoint(40, 40), wxSize(560, 600));
  LoadingStatusDialog dialog(MakeWxLoadingStatusView(main), [main] { return main->IsShown(); });
  int polls = 0;
  bool hiddenFirst = false, cameUp = false, knownShown = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
  dialog.Show([&](bool cancel) -> LoadStatus {
    if (cancel) return LoadStatus::Finished();
    if (++polls == 2) {
      hiddenFirst = dialog.GetPimpl()->IsHidden();
      main->Show();
    } else if (polls > 2) {
      wxWindow* window = GetWxLoadingStatusWindow();
      cameUp = window && window->IsShown();
      knownShown = !dialog.GetPimpl()->IsHidden();
      if ((cameUp && knownShown) || std::chrono::steady_clock::now() > end) return LoadStatus::Finished();
    }
    return std::wstring(L"waiting");
  });
  EXPECT_TRUE(hiddenFirst) << "not hidden while the main window was";
  EXPECT_TRUE(cameUp) << "still hidden after the main window was shown";
  EXPECT_TRUE(knownShown) << "the core still reads the dialog as hidden after it came up";
  main->Destroy();
  for (int i = 0; i < 5; ++i) wxTheApp->ProcessPendingEvents();
}

// What a setting file's load says while it waits for `units` units (one line each), as the
// loaders word it.
std::wstring Waiting(int units, int first = 1) {
  std::wstring text = L"Loading settings... Connecting to devices: \n";
  for (int n = first; n < first + units; ++n)
    text += L"  AB" + std::to_wstring(10 + n) + L" (\"Booth " + std::to_wstring(n) + L"\", ID: " +
            std::to_wstring(n) + L")\n";
  return text;
}

// Every line of the text shows, however many units the files wait for: the text field takes the
// height its lines need (it kept its first size, and the fourth unit and every later one were cut
// off), the bar and Cancel stay below it and the box holds them all; back to fewer lines, the box
// is its first size again. Pictures: screens/loading-dialog-lines-N.png.
TEST(LoadingDialogWx, ShowsEveryLineOfItsText) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  CGLibLoop loop;
  auto* main = new wxFrame(nullptr, wxID_ANY, "Korvan", wxPoint(40, 40), wxSize(560, 600));
  main->Show();
  LoadingStatusDialog dialog(MakeWxLoadingStatusView(main), [main] { return main->IsShown(); });
  const struct {
    const char* what;
    std::wstring text;
    std::size_t units;
  } cases[] = {
      {"one file, one unit", Waiting(1), 1},
      {"one file, four units", Waiting(4), 4},
      {"two files, four units each", Waiting(4) + L"\n\n" + Waiting(4, 5), 8},
      {"one file, sixteen units", Waiting(16), 16},
      {"one file, one unit again", Waiting(1), 1},
  };
  std::size_t index = 0;
  wxSize first;
  const auto check = [&] {
    SCOPED_TRACE(cases[index].what);
    wxWindow* window = GetWxLoadingStatusWindow();
    ASSERT_TRUE(window && window->IsShownOnScreen());
    ASSERT_TRUE(wxdialogs::WaitForDrawing(window, {window}));
    auto* text = dynamic_cast<wxStaticText*>(window->FindWindow(1026));
    wxWindow* bar = window->FindWindow(1027);
    wxWindow* cancel = window->FindWindow(1028);
    ASSERT_TRUE(text && bar && cancel);
    // Nothing of the text is left out: the field may only break lines where they are too wide.
    wxString shown = text->GetLabel(), given(cases[index].text);
    shown.Replace("\n", " ");
    given.Replace("\n", " ");
    EXPECT_EQ(shown, given);
    std::size_t names = 0;
    for (std::size_t at = 0; (at = shown.find("Booth", at)) != wxString::npos; ++at) ++names;
    EXPECT_EQ(names, cases[index].units);
    // Its lines, in its font, fit the field, which lies whole in the box above the bar and Cancel.
    wxClientDC dc(text);
    dc.SetFont(text->GetFont());
    const wxSize need = dc.GetMultiLineTextExtent(text->GetLabel());
    EXPECT_LE(need.x, text->GetSize().x);
    EXPECT_LE(need.y, text->GetSize().y);
    const wxRect client(wxPoint(0, 0), window->GetClientSize());
    for (wxWindow* control : {static_cast<wxWindow*>(text), bar, cancel})
      EXPECT_TRUE(client.Contains(control->GetRect())) << control->GetId();
    EXPECT_LT(text->GetRect().GetBottom(), bar->GetRect().GetTop());
    EXPECT_LT(bar->GetRect().GetBottom(), cancel->GetRect().GetTop());
    if (index == 0) first = window->GetSize();
    if (cases[index].units == 1) EXPECT_EQ(window->GetSize(), first);
    EXPECT_TRUE(Capture(window, "loading-dialog-lines-" + std::to_string(index + 1)));
  };
  UINT_PTR look = 0;
  bool looked = false;
  dialog.Show([&](bool cancel) -> LoadStatus {
    if (cancel || index >= std::size(cases)) return LoadStatus::Finished();
    // Each text is looked at once the poll that set it has shown it, at the loop's next turn.
    if (looked) {
      looked = false;
      if (++index == std::size(cases)) return LoadStatus::Finished();
    }
    KillTimer(nullptr, look);
    look = KvSetTimer(0, 0, [&] {
      KillTimer(nullptr, look);
      look = 0;
      check();
      looked = true;
    });
    return cases[index].text;
  });
  KillTimer(nullptr, look);
  EXPECT_EQ(index, std::size(cases));
  EXPECT_EQ(GetWxLoadingStatusWindow(), nullptr);
  main->Destroy();
  for (int i = 0; i < 5; ++i) wxTheApp->ProcessPendingEvents();
}

}  // namespace
