// The firmware update as the user sees it in the middle of a transfer: the file being programmed,
// the progress text and the bar, "File ..." unavailable. Picture: screens/firmware-update.png.
// The question whether to interrupt the update, left open in the toolkit's own box while the stage
// ends under it, stays alone on the screen until the user answers it; the box that follows opens
// after that. Escape on the keyboard, while the
// update waits between its stages, asks that question as Cancel does. Every text of the box's
// labels shows whole (screens/firmware-update-text-N.png).

#include <glib-object.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>

#include "app/devices/wx/WxFlashProg.h"
#include "app/dialogs/wx/WxDialogUi.h"
#include "app/shell/wx/ModalDialogs.h"
#include "app/shell/wx/ToolkitFunction.h"
#include "devices/DeviceListDoubles.h"
#include "devices/FlashTestFiles.h"
#include "support/WxDialogs.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XKeys.h"

namespace dev_test {
namespace {

class FlashProgWx : public DeviceListTest {};

TEST_F(FlashProgWx, ShowsTheTransferInProgress) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  SDevInfo* device = Discover(L"A-10233", L"198.51.100.20", 1, L"Control Room", 1);
  auto rows = BaseRows(L"Varro", 1, L"Control Room", L"A-10233");
  rows.push_back({0x1000068, 0, 0, L"cpufw: 2.2.0.0, recovery: 1.2.0.0", VT_STRING});
  DevUnit* unit = Connect(device, rows);

  flash_test::TempFolder folder;
  const std::string path =
      folder.Write("varro-2.3.0.0.flash",
                   flash_test::FlashText("Varro", "2.3.0.0", flash_test::Addresses(0x1000000, 200)));
  SFlashProgEnv env;
  env.chooseFiles = [&](const std::string&, std::vector<std::string>* paths) {
    *paths = {path};
    return true;
  };
  auto* dialog = new CWxFlashProg(nullptr, inventory.get(), device, env, &ui);
  dialog->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  ASSERT_EQ(unit->progress, &dialog->Rules());

  dialog->Rules().OnFileOpen();
  ASSERT_TRUE(dialog->Rules().IsProgramming());
  for (int i = 0; i < 130; ++i) unit->progress->OnFlashProgress(false, 1);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));

  auto* file = dynamic_cast<wxStaticText*>(dialog->FindWindow(IDC_FLASH_FILE_TEXT));
  auto* text = dynamic_cast<wxStaticText*>(dialog->FindWindow(IDC_FLASH_PROGRESS_TEXT));
  auto* bar = dynamic_cast<wxGauge*>(dialog->FindWindow(IDC_FLASH_PROGRESS));
  ASSERT_TRUE(file && text && bar);
  EXPECT_EQ(file->GetLabel(), "Programming file 1 of 1:\nvarro-2.3.0.0.flash");
  EXPECT_EQ(text->GetLabel(), "128 of 200 records programmed");
  EXPECT_EQ(bar->GetValue(), 64);
  EXPECT_FALSE(dialog->FindWindow(IDC_FLASH_FILE)->IsEnabled());
  EXPECT_TRUE(dialog->FindWindow(wxID_CANCEL)->IsEnabled());
  EXPECT_TRUE(wxdialogs::Capture(dialog, "firmware-update"));

  // Cancel asks (the stand-in answers Yes): the stage is ended and the callback given back.
  dialog->Rules().OnCancel();
  EXPECT_EQ(unit->programmed.back(), "2");
  EXPECT_EQ(unit->progress, nullptr);
  dialog->Destroy();
  kvtest::RunUntilIdle();
}

// The modal dialogs as they open: each one's message (a message box's) and how many were open
// already; and those open now, innermost last.
class CBoxes final : public wxModalDialogHook {
 public:
  CBoxes() { Register(); }
  ~CBoxes() override { Unregister(); }
  struct SOpened {
    std::string text;
    std::size_t under;
    wxDialog* dialog;
  };
  std::vector<SOpened> opened;
  std::vector<std::size_t> open;  // indexes into opened

  const SOpened* Innermost() const { return open.empty() ? nullptr : &opened[open.back()]; }

 protected:
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialog*>(dialog);
    opened.push_back({box ? box->GetMessage().utf8_string() : std::string(), open.size(), dialog});
    open.push_back(opened.size() - 1);
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override {
    for (auto it = open.rbegin(); it != open.rend(); ++it)
      if (opened[*it].dialog == dialog) {
        open.erase(std::next(it).base());
        return;
      }
  }
};

// How many of the toolkit's dialogs are on the screen.
int ShownToolkitDialogs() {
  using List = GList* (*)();
  using GetType = GType (*)();
  using GetFlag = gboolean (*)(void*);
  static const auto list = ToolkitFunction<List>("gtk_window_list_toplevels");
  static const auto dialogType = ToolkitFunction<GetType>("gtk_dialog_get_type");
  static const auto visible = ToolkitFunction<GetFlag>("gtk_widget_get_visible");
  if (!list || !dialogType || !visible) return -1;
  int shown = 0;
  GList* windows = list();
  for (GList* w = windows; w; w = w->next)
    if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, dialogType()) && visible(w->data)) ++shown;
  g_list_free(windows);
  return shown;
}

// The program's boxes, but the question before programming, which the test answers Yes.
class CProgramYesUi final : public IDialogUi {
 public:
  std::unique_ptr<CWxDialogUi> real;
  EPromptResult MessageBox(const std::wstring& text, EPromptButtons buttons, EPromptIcon icon,
                           bool defaultNo) override {
    if (text.rfind(L"You are about to change the firmware", 0) == 0) return EPromptResult::Yes;
    return real->MessageBox(text, buttons, icon, defaultNo);
  }
  void CloseMessageBox() override { real->CloseMessageBox(); }
  u32 TrackPopupMenu(const CPopupMenu& menu) override { return real->TrackPopupMenu(menu); }
  void BeginWaitCursor() override { real->BeginWaitCursor(); }
  void EndWaitCursor() override { real->EndWaitCursor(); }
};

TEST_F(FlashProgWx, TheRestartQuestionWaitsForTheInterruptQuestionsAnswer) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  SDevInfo* device = Discover(L"A-10234", L"198.51.100.21", 1, L"Control Room", 1);
  auto rows = BaseRows(L"Varro", 1, L"Control Room", L"A-10234");
  rows.push_back({0x1000068, 0, 0, L"cpufw: 2.2.0.0, recovery: 1.2.0.0", VT_STRING});
  DevUnit* unit = Connect(device, rows);
  flash_test::TempFolder folder;
  const std::string path = folder.Write(
      "varro-2.3.0.0.flash", flash_test::FlashText("Varro", "2.3.0.0", flash_test::Addresses(0x1000000, 20)));
  SFlashProgEnv env;
  env.chooseFiles = [&](const std::string&, std::vector<std::string>* paths) {
    *paths = {path};
    return true;
  };
  CProgramYesUi boxUi;
  auto* dialog = new CWxFlashProg(nullptr, inventory.get(), device, env, &boxUi);
  boxUi.real = std::make_unique<CWxDialogUi>(dialog);
  dialog->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  dialog->Rules().OnFileOpen();
  ASSERT_TRUE(dialog->Rules().IsProgramming());
  std::size_t acked = 0;
  auto ackAll = [&] {
    while (acked < unit->programmed.size() && unit->progress) {
      unit->progress->OnFlashProgress(false, unit->programmed[acked++][0] - '0');
      loop.RunPending();
    }
  };
  unit->progress->OnFlashProgress(false, 0);  // the start: the first record goes out
  acked = 1;

  // The user presses Cancel; while the question is open, the unit acknowledges the rest of the
  // stage. Two timers run inside the boxes' loops: one plays the unit (what it runs may open a
  // box, whose loop then runs inside it, and a timer does not run again inside its own call), the
  // other the user, who reads on for a while, then closes the question (No) and answers the
  // restart question.
  const std::string interrupt = "You are about to interrupt the firmware update process.";
  const std::string complete = "Firmware update complete.";
  CBoxes boxes;
  bool stageAcked = false, completeAnswered = false, interruptAnswered = false;
  int shownWithComplete = -1, userTicks = 0;
  std::size_t openedUnderQuestion = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
  wxTimer unitTimer, userTimer;
  unitTimer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    const CBoxes::SOpened* box = boxes.Innermost();
    if (stageAcked || !box || box->text.rfind(interrupt, 0) != 0 || ShownToolkitDialogs() < 1) return;
    stageAcked = true;
    ackAll();
  });
  userTimer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (std::chrono::steady_clock::now() > end) kvtest::EndTestNow("the boxes were not ended");
    const CBoxes::SOpened* box = boxes.Innermost();
    if (!box || ShownToolkitDialogs() < 1) return;  // not on the screen yet
    if (box->text.rfind(complete, 0) == 0 && !completeAnswered) {
      completeAnswered = true;
      shownWithComplete = ShownToolkitDialogs();
      AnswerMessageBox(box->dialog);  // Cancel: the dialog stays open
    } else if (box->text.rfind(interrupt, 0) == 0 && stageAcked && !interruptAnswered && ++userTicks > 10) {
      // The stage has ended under the question a while ago: nothing has opened since.
      interruptAnswered = true;
      openedUnderQuestion = boxes.opened.size() - 1;
      AnswerMessageBox(box->dialog);  // its close button: No
    }
  });
  unitTimer.Start(20);
  userTimer.Start(20);
  dialog->Rules().OnCancel();
  unitTimer.Stop();
  userTimer.Stop();

  ASSERT_EQ(boxes.opened.size(), 2u);
  EXPECT_TRUE(interruptAnswered);
  EXPECT_EQ(openedUnderQuestion, 0u) << "a box opened while the question was open";
  EXPECT_EQ(boxes.opened[0].text.rfind(interrupt, 0), 0u);
  EXPECT_EQ(boxes.opened[1].text.rfind(complete, 0), 0u);
  EXPECT_EQ(boxes.opened[1].under, 0u) << "the restart question opens once the question has returned";
  EXPECT_EQ(shownWithComplete, 1) << "no other box on the screen with the restart question";
  EXPECT_EQ(std::count(unit->programmed.begin(), unit->programmed.end(), "2"), 1);
  EXPECT_TRUE(dialog->IsShown()) << "No goes on; Cancel on the restart question keeps the dialog";
  EXPECT_TRUE(dialog->FindWindow(IDC_FLASH_FILE)->IsEnabled());
  dialog->Destroy();
  kvtest::RunUntilIdle();
}

// The user's way to an update waiting between its stages: "File ..." clicked, the toolkit's boxes
// answered (Yes to the update, Cancel to the restart question). "File ..." is greyed while its
// question has the keyboard; Escape pressed then on the dialog asks whether to interrupt the
// update, as Cancel does, whichever control had the keyboard.
TEST_F(FlashProgWx, EscapeWhileTheUpdateWaitsBetweenItsStagesAsksFirst) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  // A desktop's window manager gives the keyboard to the windows, as a user's does.
  kvtest::CWindowManager manager;
  ASSERT_TRUE(manager.Runs()) << manager.Failure();
  SDevInfo* device = Discover(L"A-10235", L"198.51.100.22", 1, L"Control Room", 1);
  auto rows = BaseRows(L"Varro", 1, L"Control Room", L"A-10235");
  rows.push_back({0x1000068, 0, 0, L"cpufw: 2.0.9.9, recovery: 1.2.0.0", VT_STRING});
  DevUnit* unit = Connect(device, rows);
  flash_test::TempFolder folder;
  const std::string path =
      folder.Write("varro-2.3.0.0.flash", flash_test::FlashText("Varro", "2.3.0.0", {0x1000000, 0x1700000}));
  // The program's own file chooser, in the test's folder; its settings in memory.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  SFlashProgEnv env = MakeFlashProgEnv(nullptr);
  env.readWorkDir = [&] { return folder.path.string(); };
  env.writeWorkDir = [](const std::string&) {};
  auto* dialog = new CWxFlashProg(nullptr, inventory.get(), device, env);
  dialog->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));

  const std::string program = "You are about to change the firmware";
  const std::string restart = "Firmware update is not complete.";
  const std::string interrupt = "You are about to interrupt the firmware update process.";
  CBoxes boxes;
  std::size_t acked = 0;
  std::vector<std::string> answered;
  // The unit acknowledges what it got; the user answers each box once it is on the screen: Yes to
  // the update (the box's response, as its button gives it), the others as their close button does
  // (Cancel, No). Each has a timer: what the unit's timer runs opens a box, whose loop then runs
  // inside it, and a timer does not run again inside its own call.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
  wxTimer unitTimer, userTimer;
  unitTimer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    while (acked < unit->programmed.size() && unit->progress && !boxes.Innermost())
      unit->progress->OnFlashProgress(false, unit->programmed[acked++][0] - '0');
    loop.RunPending();
  });
  userTimer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    const CBoxes::SOpened* box = boxes.Innermost();
    if (box && std::chrono::steady_clock::now() > end) kvtest::EndTestNow("a box was left open: " + box->text);
    if (!box || ShownToolkitDialogs() < 1 || boxes.open.back() < answered.size()) return;
    if (dynamic_cast<wxFileDialog*>(box->dialog)) {
      // The file chosen in the chooser, once it has read its folder, and the choice taken.
      using SetName = gboolean (*)(void*, const char*);
      using GetName = char* (*)(void*);
      using Respond = void (*)(void*, gint);
      static const auto setName = ToolkitFunction<SetName>("gtk_file_chooser_set_filename");
      static const auto getName = ToolkitFunction<GetName>("gtk_file_chooser_get_filename");
      static const auto respond = ToolkitFunction<Respond>("gtk_dialog_response");
      if (!setName || !getName || !respond) kvtest::EndTestNow("no file chooser functions");
      void* chooser = box->dialog->GetHandle();
      char* chosen = getName(chooser);
      const bool taken = chosen && path == chosen;
      g_free(chosen);
      if (!taken) {
        setName(chooser, path.c_str());
        return;
      }
      answered.push_back("chooser");
      constexpr gint kAccept = -3;
      respond(chooser, kAccept);
      return;
    }
    answered.push_back(box->text);
    if (box->text.rfind(program, 0) == 0) {
      using Respond = void (*)(void*, gint);
      static const auto respond = ToolkitFunction<Respond>("gtk_dialog_response");
      constexpr gint kYes = -8;
      if (!respond) kvtest::EndTestNow("no gtk_dialog_response");
      respond(box->dialog->GetHandle(), kYes);
    } else {
      AnswerMessageBox(box->dialog);
    }
  });
  unitTimer.Start(20);
  userTimer.Start(20);

  // "File ..." clicked with the mouse: it takes the keyboard.
  wxWindow* file = dialog->FindWindow(IDC_FLASH_FILE);
  const wxRect area = file->GetScreenRect();
  ASSERT_TRUE(xkeys::Click(area.x + area.width / 2, area.y + area.height / 2)) << "the display's test extension";
  ASSERT_TRUE(kvtest::RunUntil([&] { return dialog->Rules().IsWaitingForRestart() && !boxes.Innermost(); }))
      << "waited for the update to wait between its stages; the boxes answered: " << answered.size();
  ASSERT_EQ(answered.size(), 3u);
  EXPECT_EQ(answered[0], "chooser");
  EXPECT_EQ(answered[1].rfind(program, 0), 0u);
  EXPECT_EQ(answered[2].rfind(restart, 0), 0u);
  EXPECT_FALSE(file->IsEnabled());
  // The keyboard is back on the dialog once its box has gone: the pointer is over it.
  const wxRect dialogArea = dialog->GetScreenRect();
  xkeys::MovePointer(dialogArea.x + dialogArea.width / 2, dialogArea.y + dialogArea.height / 2);
  EXPECT_TRUE(kvtest::RunUntil([&] { return dialog->IsActive(); })) << "the dialog has no keyboard";
  EXPECT_TRUE(kvtest::RunUntilIdle());
  EXPECT_TRUE(wxdialogs::Capture(dialog, "firmware-update-waiting"));

  ASSERT_TRUE(xkeys::Press("Escape"));
  EXPECT_TRUE(kvtest::RunUntil([&] { return answered.size() == 4 && !boxes.Innermost(); }))
      << "Escape asked nothing";
  unitTimer.Stop();
  userTimer.Stop();
  ASSERT_EQ(answered.size(), 4u);
  EXPECT_EQ(answered[3].rfind(interrupt, 0), 0u);
  EXPECT_TRUE(dialog->IsShown()) << "No keeps the dialog";
  EXPECT_TRUE(dialog->Rules().IsWaitingForRestart());
  dialog->Destroy();
  kvtest::RunUntilIdle();
}


// Every text the box's labels are given shows whole: the progress line's longest texts (the
// restart not seen or refused, the wait) break onto a second line inside the label, which has
// room for it above the bar. Picture of each: screens/firmware-update-text-N.png.
TEST_F(FlashProgWx, EveryTextOfTheBoxShowsWhole) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  SDevInfo* device = Discover(L"A-10233", L"198.51.100.20", 1, L"Control Room", 1);
  Connect(device, BaseRows(L"Varro", 1, L"Control Room", L"A-10233"));
  auto* dialog = new CWxFlashProg(nullptr, inventory.get(), device, SFlashProgEnv{}, &ui);
  dialog->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  auto* file = dynamic_cast<wxStaticText*>(dialog->FindWindow(IDC_FLASH_FILE_TEXT));
  auto* text = dynamic_cast<wxStaticText*>(dialog->FindWindow(IDC_FLASH_PROGRESS_TEXT));
  wxWindow* bar = dialog->FindWindow(IDC_FLASH_PROGRESS);
  ASSERT_TRUE(file && text && bar);
  const struct {
    int id;
    const wchar_t* text;
  } cases[] = {
      {IDC_FLASH_PROGRESS_TEXT, L"Restart not seen - update will continue after restart."},
      {IDC_FLASH_PROGRESS_TEXT, L"Unit not restarted - update will continue after restart."},
      {IDC_FLASH_PROGRESS_TEXT, L"Update will continue after restart - please wait."},
      {IDC_FLASH_PROGRESS_TEXT, L"4294967295 of 4294967295 records programmed"},
      {IDC_FLASH_FILE_TEXT, L"Programming file 4294967295 of 4294967295:\n\rvarro-2.3.0.0.flash"},
  };
  const wxRect client(wxPoint(0, 0), dialog->GetClientSize());
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(wxString(c.text).utf8_string());
    dialog->SetItemText(c.id, c.text);
    ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
    wxStaticText* label = c.id == IDC_FLASH_FILE_TEXT ? file : text;
    // Nothing of the text is left out (the label breaks its lines where it needs to).
    wxString shown = label->GetLabel(), given(c.text);
    given.Replace("\r", "");
    shown.Replace("\n", " ");
    given.Replace("\n", " ");
    EXPECT_EQ(shown, given);
    // Its lines, in the label's font, fit the label, which lies whole in the box and clear of the
    // bar.
    wxClientDC dc(label);
    dc.SetFont(label->GetFont());
    const wxSize need = dc.GetMultiLineTextExtent(label->GetLabel());
    EXPECT_LE(need.x, label->GetSize().x);
    EXPECT_LE(need.y, label->GetSize().y);
    EXPECT_TRUE(client.Contains(label->GetRect()));
    EXPECT_FALSE(label->GetRect().Intersects(bar->GetRect()));
    EXPECT_FALSE(file->GetRect().Intersects(text->GetRect()));
    EXPECT_TRUE(wxdialogs::Capture(dialog, "firmware-update-text-" + std::to_string(++n)));
  }
  dialog->Destroy();
  wxTheApp->Yield(true);
}

}  // namespace
}  // namespace dev_test
