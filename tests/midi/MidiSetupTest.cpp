// The setup dialog's rules without a window: the lists it opens with, what OK applies, and the
// master's way to it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MidiTestDoubles.h"
#include "midi/MidiMasterImpl.h"
#include "midi/MidiSetup.h"
#include "platform/loop/ManualLoop.h"
#include "platform/loop/MessageWindow.h"
#include "platform/midi/memory/MemoryMidi.h"

namespace {

using Entries = std::vector<std::pair<std::wstring, int>>;

// Turns a list into pairs of text and data so that a whole list can be compared at once. The data
// is the port id or the mode number, with -1 for "- none -".
Entries Of(const CMidiSetup::SList& list) {
  Entries out;
  for (const auto& e : list.entries) out.emplace_back(e.text, e.data);
  return out;
}

// Runs the dialog's rules on a real CMidiMain over the in-memory back end. Tests set a list's
// selected row as a user would and then call DoDataExchange.
class MidiSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    midi->SetPorts({"Surface In", "Keys In", "Remote In"}, {"Surface Out", "Remote Out"});
    SetMidiBackend(midi);
    main = std::make_unique<CMidiMain>(&inv, window.GetHandle());
    // Registered before the test starts, so every event from here on is recorded; tests clear the
    // record after their own preparations.
    main->AddListener(&events);
  }
  void TearDown() override {
    // The listener and the window handle must outlive the main. The recorder is declared after it
    // and would be destroyed first, so the main is dropped here.
    main.reset();
    SetMidiBackend(nullptr);
  }
  // A dialog as it opens, with its error boxes recorded.
  CMidiSetup Open() {
    CMidiSetup setup(main.get());
    setup.showError = [this](const std::wstring& text) { errors.push_back(text); };
    EXPECT_TRUE(setup.OnInitDialog());
    return setup;
  }

  CManualLoop loop;
  QuietWindow window;
  std::shared_ptr<CMemoryMidi> midi = std::make_shared<CMemoryMidi>();
  FakeInventory inv;
  std::unique_ptr<CMidiMain> main;
  RecordedEvents events;
  std::vector<std::wstring> errors;
};

}  // namespace

TEST_F(MidiSetupTest, WithoutPortsOnlyNoneIsListedAndSelected) {
  // The main already exists at this point; the dialog takes the ports as they are when it opens.
  midi->SetPorts({}, {});
  CMidiSetup setup = Open();
  for (const CMidiSetup::SList* list : {&setup.input, &setup.output}) {
    // "- none -" is always the first row, so port id n stands in row n + 1.
    EXPECT_EQ(Of(*list), (Entries{{L"- none -", -1}}));
    EXPECT_EQ(list->selected, 0);
  }
  EXPECT_EQ(Of(setup.mode), (Entries{{L"ProTools PRE", 0}, {L"Mackie C4", 1}}));
  EXPECT_EQ(setup.mode.selected, 0);
}

TEST_F(MidiSetupTest, TheOpenPortsAndTheModeAreSelected) {
  // Port 2 is expected as selected row 3 below, one further because of "- none -".
  ASSERT_EQ(main->OpenInput(2, false), S_OK);
  ASSERT_EQ(main->SetMode(1), S_OK);
  CMidiSetup setup = Open();
  EXPECT_EQ(Of(setup.input),
            (Entries{{L"- none -", -1}, {L"Surface In", 0}, {L"Keys In", 1}, {L"Remote In", 2}}));
  EXPECT_EQ(setup.input.selected, 3);
  EXPECT_EQ(setup.output.selected, 0) << "no output open: \"- none -\"";
  EXPECT_EQ(setup.mode.selected, 1);
}

TEST_F(MidiSetupTest, OkReopensBothPortsAndSetsTheMode) {
  ASSERT_EQ(main->OpenInput(0, false), S_OK);
  // Opening the port was an event too; only those caused by OK should count.
  events.seen.clear();
  CMidiSetup setup = Open();
  // Rows, not ids: row 2 is port 1 in both lists.
  setup.input.selected = 2;   // "Keys In"
  setup.output.selected = 2;  // "Remote Out"
  setup.mode.selected = 1;
  std::vector<bool> busy;
  // The busy sign goes on once before the ports are opened and off once at the end.
  setup.setBusy = [&busy](bool on) { busy.push_back(on); };
  setup.DoDataExchange(true);
  EXPECT_EQ(main->GetInputDevice(nullptr), 1);
  EXPECT_EQ(main->GetOutputDevice(nullptr), 1);
  EXPECT_TRUE(midi->InputOpen(1));
  EXPECT_FALSE(midi->InputOpen(0));
  EXPECT_EQ(main->GetMode(), 1);
  // Input, output and mode are applied in this order, and each tells the listeners its own number.
  EXPECT_EQ(events.seen, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(busy, (std::vector<bool>{true, false}));

  // Unchanged, OK still reopens and sets.
  events.seen.clear();
  // The new dialog takes its selection from the main, so OK applies the same ports and mode a
  // second time.
  CMidiSetup again = Open();
  again.DoDataExchange(true);
  EXPECT_EQ(events.seen, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(main->GetInputDevice(nullptr), 1);
}

TEST_F(MidiSetupTest, PortsThatCannotBeOpenedAreReportedAndLeftClosed) {
  CMidiSetup setup = Open();
  // Input row 1 is port 0 and output row 2 is port 1, so both chosen ports refuse.
  midi->FailInput(0);
  midi->FailOutput(1);
  setup.input.selected = 1;
  setup.output.selected = 2;
  setup.mode.selected = 1;
  setup.DoDataExchange(true);
  // A failed input does not stop the rest: the output is still tried and the mode still set, with
  // one box for each failure.
  EXPECT_EQ(errors,
            (std::vector<std::wstring>{L"Cannot open midi input port", L"Cannot open midi output port"}));
  EXPECT_EQ(main->GetInputDevice(nullptr), -1);
  EXPECT_EQ(main->GetOutputDevice(nullptr), -1);
  EXPECT_EQ(main->GetMode(), 1) << "the mode is set all the same";
  // Ports that did not open tell no event; only the mode's 2 arrives.
  EXPECT_EQ(events.seen, (std::vector<int>{2}));
}

TEST_F(MidiSetupTest, NoneClosesBothPortsWithoutABox) {
  ASSERT_EQ(main->OpenInput(1, false), S_OK);
  ASSERT_EQ(main->OpenOutput(0, false), S_OK);
  CMidiSetup setup = Open();
  // Row 0 carries -1, which closes the port and counts as success, so no error box appears.
  setup.input.selected = 0;
  setup.output.selected = 0;
  setup.DoDataExchange(true);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(main->GetInputDevice(nullptr), -1);
  EXPECT_EQ(main->GetOutputDevice(nullptr), -1);
  EXPECT_FALSE(midi->InputOpen(1));
  EXPECT_FALSE(midi->OutputOpen(0));
}

TEST_F(MidiSetupTest, CancelChangesNothing) {
  ASSERT_EQ(main->OpenInput(1, false), S_OK);
  // Leaves the record empty, so that any event seen later must come from the dialog.
  events.seen.clear();
  CMidiSetup setup = Open();
  setup.input.selected = 0;
  setup.mode.selected = 1;
  setup.DoDataExchange(false);  // the lists are bound, nothing is applied
  EXPECT_EQ(main->GetInputDevice(nullptr), 1);
  EXPECT_EQ(main->GetMode(), 0);
  EXPECT_TRUE(events.seen.empty());

  // Without a main the dialog still opens with the first rows selected, and OK has nothing to
  // apply to. The fixture's main keeps its port.
  CMidiSetup withoutMain(nullptr);
  ASSERT_TRUE(withoutMain.OnInitDialog());
  EXPECT_EQ(withoutMain.input.selected, 0);
  EXPECT_EQ(withoutMain.mode.selected, 0);
  withoutMain.DoDataExchange(true);
  EXPECT_EQ(main->GetInputDevice(nullptr), 1);
}

TEST_F(MidiSetupTest, TheMasterRunsTheDialogOnItsMain) {
  CMidiMain* shownOn = nullptr;
  // The second argument takes the place of the real dialog. It notes which main it was given and
  // returns the result that ShowSetupDialog passes on.
  CMidiMasterImpl master({}, [&shownOn](CMidiMain& m) {
    shownOn = &m;
    return S_OK;
  });
  // Before Init there is no main to show the dialog on, so the call is refused.
  EXPECT_EQ(master.ShowSetupDialog(), E_ACCESSDENIED);
  ASSERT_TRUE(master.Init(&inv, window.GetHandle()));
  EXPECT_EQ(master.ShowSetupDialog(), S_OK);
  EXPECT_EQ(shownOn, master.Main());
  master.Exit();

  CMidiMasterImpl withoutWindow;
  ASSERT_TRUE(withoutWindow.Init(&inv, window.GetHandle()));
  // The literal is unsigned while HRESULT is signed, so the cast gives both sides the same type.
  EXPECT_EQ(withoutWindow.ShowSetupDialog(), static_cast<HRESULT>(0x80004001u)) << "E_NOTIMPL";
  withoutWindow.Exit();
}
