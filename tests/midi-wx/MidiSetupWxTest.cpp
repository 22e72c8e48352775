// The "Midi Setup" dialog as the user sees it: opened through the master on the program's GLib
// loop with two in-memory ports each way, its lists, OK and Cancel. A picture of it goes to
// screens/midi-setup.png.

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/dialog.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "midi/MidiMasterImpl.h"
#include "midi/MidiTestDoubles.h"
#include "midi/wx/WxMidiSetup.h"
#include "platform/loop/GLibLoop.h"
#include "platform/loop/MessageWindow.h"
#include "platform/midi/memory/MemoryMidi.h"
#include "support/WxDialogs.h"
#include "tests/support/HangGuard.h"

namespace {

// Works the dialog from inside its own run: ShowSetupDialog returns after the dialog has closed,
// so a test hands its actions to Run, whose timer calls them once the dialog is up. The actions
// find the input, output and mode lists by the ids 1002, 1003 and 1004 and end by pressing OK or
// Cancel, without which the run would go on. The outcome is then read from the master, the
// recorded events and the collected error texts. In the port lists entry 0 means no port, so
// device n is entry n + 1.
std::vector<std::string> Items(wxChoice* choice) {
  std::vector<std::string> items;
  for (unsigned i = 0; i < choice->GetCount(); ++i) items.push_back(choice->GetString(i).ToStdString());
  return items;
}

// ProcessEvent runs the button's handlers before it returns. The id must belong to a control of
// the dialog, since FindWindow gives null for others.
void Press(wxDialog* dialog, int id) {
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(dialog->FindWindow(id));
  dialog->FindWindow(id)->GetEventHandler()->ProcessEvent(click);
}

class MidiSetupWx : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
    midi->SetPorts({"Surface In", "Remote In"}, {"Surface Out", "Remote Out"});
    SetMidiBackend(midi);
    // The runner passes its error texts to this callback, which collects them for the tests to
    // compare.
    master = std::make_unique<CMidiMasterImpl>(
        MidiMapperFactory{},
        MakeWxMidiSetupRunner([this](const std::wstring& text) { errors.push_back(text); }));
    ASSERT_TRUE(master->Init(&inv, window.GetHandle()));
    master->AddListener(&events);
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp too, and then there is no master yet.
    if (master) master->Exit();
    SetMidiBackend(nullptr);
  }
  // Runs the dialog; `act` is called on it once it is on the screen. A dialog that never comes up
  // fails the test, which ends it (tests/support/WxTestRun.h).
  HRESULT Run(std::function<void(wxDialog*)> act) {
    UINT_PTR timer = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
    // The callback holds references to locals of Run, including the timer's own id, which is
    // assigned before the loop can fire it. They stay valid because ShowSetupDialog does not
    // return until the dialog is closed.
    timer = KvSetTimer(0, 50, [&] {
      wxDialog* dialog = GetWxMidiSetupWindow();
      if (!dialog || !dialog->IsShownOnScreen()) {
        if (std::chrono::steady_clock::now() > end) FAIL() << "the dialog did not come up";
        return;
      }
      // The timer is stopped before the actions run, since an action that lets the loop turn could
      // otherwise start them a second time.
      KillTimer(nullptr, timer);
      act(dialog);
    });
    return master->ShowSetupDialog();
  }

  CGLibLoop loop;
  QuietWindow window;
  std::shared_ptr<CMemoryMidi> midi = std::make_shared<CMemoryMidi>();
  FakeInventory inv;
  std::unique_ptr<CMidiMasterImpl> master;
  RecordedEvents events;
  std::vector<std::wstring> errors;
};

}  // namespace

TEST_F(MidiSetupWx, OkOpensTheChosenPortsAndSetsTheMode) {
  ASSERT_EQ(master->OpenInput(1, false), S_OK);
  // Drops whatever opening the input recorded, so that the three events compared below come from
  // OK alone.
  events.seen.clear();
  bool captured = false;
  std::vector<std::string> inputs, outputs, modes;
  int inputShown = -1, outputShown = -1;
  std::string title;
  const HRESULT hr = Run([&](wxDialog* dialog) {
    auto* input = dynamic_cast<wxChoice*>(dialog->FindWindow(1002));
    auto* output = dynamic_cast<wxChoice*>(dialog->FindWindow(1003));
    auto* mode = dynamic_cast<wxChoice*>(dialog->FindWindow(1004));
    ASSERT_TRUE(input && output && mode);
    title = dialog->GetTitle().ToStdString();
    inputs = Items(input);
    outputs = Items(output);
    modes = Items(mode);
    inputShown = input->GetSelection();
    outputShown = output->GetSelection();
    output->SetSelection(1);  // "Surface Out"
    mode->SetSelection(1);
    EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
    captured = wxdialogs::Capture(dialog, "midi-setup");
    Press(dialog, wxID_OK);
  });
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(title, "Midi Setup");
  EXPECT_EQ(inputs, (std::vector<std::string>{"- none -", "Surface In", "Remote In"}));
  EXPECT_EQ(outputs, (std::vector<std::string>{"- none -", "Surface Out", "Remote Out"}));
  EXPECT_EQ(modes, (std::vector<std::string>{"ProTools PRE", "Mackie C4"}));
  EXPECT_EQ(inputShown, 2) << "the open input";
  EXPECT_EQ(outputShown, 0) << "no output open";
  EXPECT_TRUE(captured);
  EXPECT_EQ(master->GetInputDevice(nullptr), 1);
  EXPECT_EQ(master->GetOutputDevice(nullptr), 0);
  EXPECT_EQ(master->GetMode(), 1);
  EXPECT_EQ(events.seen, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(GetWxMidiSetupWindow(), nullptr) << "nothing outlives the run";
}

TEST_F(MidiSetupWx, OkReportsAPortThatCannotBeOpened) {
  // Device 0 is entry 1, the one chosen below.
  midi->FailInput(0);
  Run([](wxDialog* dialog) {
    dynamic_cast<wxChoice*>(dialog->FindWindow(1002))->SetSelection(1);
    Press(dialog, wxID_OK);
  });
  EXPECT_EQ(errors, (std::vector<std::wstring>{L"Cannot open midi input port"}));
  EXPECT_EQ(master->GetInputDevice(nullptr), -1);
}

TEST_F(MidiSetupWx, CancelChangesNothing) {
  ASSERT_EQ(master->OpenOutput(1, false), S_OK);
  events.seen.clear();
  // Cancel gives S_OK as well, so the result does not tell it from OK.
  EXPECT_EQ(Run([](wxDialog* dialog) {
              dynamic_cast<wxChoice*>(dialog->FindWindow(1003))->SetSelection(0);
              dynamic_cast<wxChoice*>(dialog->FindWindow(1004))->SetSelection(1);
              Press(dialog, wxID_CANCEL);
            }),
            S_OK);
  EXPECT_EQ(master->GetOutputDevice(nullptr), 1);
  EXPECT_EQ(master->GetMode(), 0);
  EXPECT_TRUE(events.seen.empty());
}
