// The About box worked by keys pressed on the keyboard of the test's own display, opened for real
// and modally through the function the program runs it with. As it comes up, Return presses OK,
// its default button: the box ends with OK and nothing is put on the clipboard. Tab takes the
// keyboard to Copy Information, where Return copies the report and the box stays (Escape then
// closes it). The clipboard holds a text of the test's before the box opens, and is read once the
// box has gone. Pictures: screens/about-keys-<case>.png, the box as the keys went down.

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/core/AboutText.h"
#include "app/shell/frame/WxShellDialogs.h"
#include "platform/loop/GLibLoop.h"
#include "platform/registry/Registry.h"
#include "support/WxDialogs.h"
#include "tests/support/HangGuard.h"
#include "tests/support/XKeys.h"

namespace {

namespace fs = std::filesystem;
using kvtest::RunUntil;
using kvtest::RunUntilIdle;

// The end code given to a box that the keys left open, so that the test goes on.
constexpr int kLeftOpen = 0x7e57;
// What the test puts on the clipboard before the box opens.
constexpr const char* kBefore = "put there by the test before the About box opened";

const shell::SLibraryVersions kVersions{"5.8.1.6", "5.8.1.6", "5.8.1.6", "5.8.1.6", L""};

bool PutOnClipboard(const std::string& text) {
  if (!wxTheClipboard->Open()) return false;
  wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
  wxTheClipboard->Close();
  return true;
}

std::string ClipboardText() {
  std::string text = "<nothing>";
  if (!wxTheClipboard->Open()) return "<the clipboard did not open>";
  wxTextDataObject data;
  if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
    text = data.GetText().utf8_string();
  wxTheClipboard->Close();
  return text;
}

// One case: the keys pressed in turn once the box is up, and what must come of them.
struct SAboutCase {
  std::string name;
  std::vector<const char*> keys;
  // The box's end code once the keys are in; 0: it must still be open.
  int end = 0;
  bool copied = false;
};

// What became of a case.
struct SAboutOutcome {
  bool opened = false;
  std::string firstFocus;  // the label of the window that had the keyboard as the box came up
  bool openAfterKeys = false;
  int end = kLeftOpen;
};

// The report without its uptime line, which changes from one second to the next.
std::string WithoutUptime(const std::string& text) {
  const auto at = text.find("\nUptime: ");
  if (at == std::string::npos) return text;
  const auto end = text.find('\n', at + 1);
  return text.substr(0, at) + (end == std::string::npos ? "" : text.substr(end));
}

std::string LabelOf(wxWindow* window) {
  return window ? window->GetLabel().utf8_string() : "(nothing)";
}

SAboutOutcome PressIn(const SAboutCase& c) {
  SAboutOutcome outcome;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    wxDialog* dialog = GetAboutDialog();
    if (!dialog || !dialog->IsModal() || !dialog->IsShownOnScreen()) {
      if (std::chrono::steady_clock::now() > end) FAIL() << "the About box did not come up";
      timer.StartOnce(50);
      return;
    }
    outcome.opened = true;
    EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
    wxdialogs::Capture(dialog, "about-keys-" + c.name);
    // The keyboard goes where the pointer is: the display has no window manager that gives it to
    // the box.
    const wxRect area = dialog->GetScreenRect();
    xkeys::MovePointer(area.x + area.width / 2, area.y + area.height / 2);
    EXPECT_TRUE(RunUntilIdle()) << "waited for the loop to take in the pointer's move";
    outcome.firstFocus = LabelOf(wxWindow::FindFocus());
    for (const char* key : c.keys) {
      if (!dialog->IsModal()) break;
      if (!xkeys::Press(key)) ADD_FAILURE() << "the display's test extension";
      // Once the key has come through and what it queued has run (a copy, a close).
      EXPECT_TRUE(RunUntilIdle());
      EXPECT_TRUE(RunUntilIdle());
    }
    // A box that Return closes is closed once its release has come through; one that stays is
    // looked at after that.
    if (c.end != 0) RunUntil([&] { return !dialog->IsModal(); });
    outcome.openAfterKeys = dialog->IsModal();
    if (dialog->IsModal()) {
      dialog->EndModal(kLeftOpen);
      return;
    }
    outcome.end = dialog->GetReturnCode();
  });
  timer.StartOnce(100);
  ShowAboutDialog(nullptr, kVersions);
  timer.Stop();
  return outcome;
}

class AboutKeysWx : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
    char pattern[] = "/tmp/kv_about_keys_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    KvRegReset();
  }
  void TearDown() override {
    KvRegReset();
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
  std::string folder;
  CGLibLoop loop;
};

TEST_F(AboutKeysWx, ReturnPressesOkAndCopyInformationCopiesOnlyWhenItHasTheKeyboard) {
  const std::string report = WithoutUptime(wxString(BuildCopyInformation(kVersions, nullptr)).utf8_string());
  const std::vector<SAboutCase> cases = {
      {"return", {"Return"}, wxID_OK, false},
      {"tab-return", {"Tab", "Return"}, 0, true},
      {"tab-return-escape", {"Tab", "Return", "Escape"}, wxID_OK, true},
  };
  for (const SAboutCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(PutOnClipboard(kBefore));
    ASSERT_EQ(ClipboardText(), kBefore);
    const SAboutOutcome outcome = PressIn(c);
    ASSERT_TRUE(outcome.opened);
    if (c.end != 0) {
      EXPECT_FALSE(outcome.openAfterKeys) << "the box stayed; the keyboard started on " << outcome.firstFocus;
      EXPECT_EQ(outcome.end, c.end) << "the keyboard started on " << outcome.firstFocus;
    } else {
      EXPECT_TRUE(outcome.openAfterKeys) << "the box closed, with " << outcome.end;
    }
    EXPECT_EQ(WithoutUptime(ClipboardText()), c.copied ? report : std::string(kBefore))
        << "the keyboard started on " << outcome.firstFocus;
  }
}

}  // namespace
