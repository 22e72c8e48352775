// The dialogs that put their controls in a scrolled pane where they are larger than the screen (the
// device list and the network settings, app/dialogs/wx/ScreenFit.h), run modally and worked by
// keys pressed on the keyboard of the test's own display: right after the dialog comes up, the
// keyboard is on its first control, Escape closes it, Return presses its default button, and Tab
// goes through its controls in the same order as where the dialog fits the screen, each control
// scrolled into view as it gets the keyboard. Each case runs on a screen of full size (the dialog
// fits it, no pane) and on one the toolkit scales twice (800 x 600 of its pixels: the pane), a
// process each, since the toolkit reads the scale as it starts. Pictures:
// screens/keys-<dialog>-scaled-<scale>.png, each dialog as it came up.

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/scrolwin.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/devices/wx/WxDeviceListDialog.h"
#include "app/devices/wx/WxNetworkSettingsDialog.h"
#include "devices/DeviceDialogDoubles.h"
#include "support/WxDialogs.h"
#include "app/shell/wx/ToolkitFunction.h"
#include "tests/support/HangGuard.h"
#include "tests/support/XKeys.h"

namespace dev_test {
namespace {

using kvtest::RunUntil;
using kvtest::RunUntilIdle;

// The end code given to a dialog that the keys left open, so that the test goes on.
constexpr int kLeftOpen = 0x7e57;

wxDialog* ModalDialog() {
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal() && dialog->IsShownOnScreen())
      return dialog;
  return nullptr;
}

// One dialog: how it is run (its end code returned), what ends it as Escape's and as Return's
// end, and the names of its controls by id for the Tab order.
struct SDialogRow {
  std::string dialog;
  std::function<int()> run;
  int escapeEnd = 0, returnEnd = 0;
  // Tabs before Return, to a control that leaves Return to the default button (a drop-down list
  // that has the keyboard opens on Return).
  int tabsBeforeReturn = 0;
  std::vector<std::pair<int, std::string>> names;
  // The controls that Tab goes through from the first, in turn, by name; a field of several parts
  // (an address) has one entry per part ("main address.2").
  std::vector<std::string> tabOrder;
};

// The window of the tree under `root` whose toolkit widget is `widget`.
wxWindow* WindowOfWidget(wxWindow* root, void* widget) {
  if (root->GetHandle() == widget) return root;
  for (wxWindow* child : root->GetChildren())
    if (wxWindow* w = WindowOfWidget(child, widget)) return w;
  return nullptr;
}

// The window that has the keyboard in `dialog`: the toolkit's focus widget, or the nearest widget
// above it that is a window's (a drop-down list's button is a widget of the list's own). Null
// where none has it.
wxWindow* KeyboardWindow(wxDialog* dialog) {
  using GetFocus = void* (*)(void*);
  using GetParent = void* (*)(void*);
  static const auto focusOf = ToolkitFunction<GetFocus>("gtk_window_get_focus");
  static const auto parentOf = ToolkitFunction<GetParent>("gtk_widget_get_parent");
  if (!focusOf || !parentOf) return wxWindow::FindFocus();
  for (void* widget = focusOf(dialog->GetHandle()); widget; widget = parentOf(widget))
    if (wxWindow* w = WindowOfWidget(dialog, widget)) return w;
  return nullptr;
}

// The control of the dialog that `focus` is or lies in, by the row's names; a part of a control
// named is "<name>.<n>", n counted from 1 over the control's shown children. What the row does
// not name goes by its class.
std::string NameOf(wxWindow* focus, wxDialog* dialog, const SDialogRow& row) {
  if (!focus) return "(nothing)";
  if (focus == dialog) return "(the dialog)";
  for (wxWindow* w = focus; w && w != dialog; w = w->GetParent())
    for (const auto& [id, name] : row.names) {
      if (w->GetId() != id) continue;
      if (w == focus) return name;
      // The part: the child of the control that holds the focus.
      wxWindow* part = focus;
      while (part->GetParent() != w) part = part->GetParent();
      int n = 1;
      for (wxWindow* child : w->GetChildren()) {
        if (child == part) break;
        if (child->IsShown()) ++n;
      }
      return name + "." + std::to_string(n);
    }
  return "(a " + wxString(focus->GetClassInfo()->GetClassName()).utf8_string() + ")";
}

// Counts the key releases that reach the program, whatever window has the keyboard, while it lives.
class CKeyReleases : public wxEventFilter {
 public:
  CKeyReleases() { wxEvtHandler::AddFilter(this); }
  ~CKeyReleases() override { wxEvtHandler::RemoveFilter(this); }
  CKeyReleases(const CKeyReleases&) = delete;
  CKeyReleases& operator=(const CKeyReleases&) = delete;
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_KEY_UP) ++seen;
    return Event_Skip;
  }
  int seen = 0;
};

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

// What became of one opening of a dialog.
struct SKeysOutcome {
  bool opened = false;
  std::string first;              // the control that had the keyboard as the dialog came up
  std::vector<std::string> tabs;  // where each Tab took the keyboard
  std::vector<std::string> outOfView;  // controls that Tab gave the keyboard while out of view
  bool ended = false;
  int end = 0;
};

class DialogKeysOnASmallScreen : public DeviceListTest {
 protected:
  // A connected unit with a main interface and two Dante entries; the list of the device list has
  // it and a second one.
  void MakeStudio() {
    std::vector<SDevRow> rows = DanteRows();
    rows.push_back({0x80109, 0, 3});
    rows.push_back({0x8010a, 0, 2});
    for (SDevRow& r : rows)
      if (r.id == 0x80108) r.value = 3;
    unit = Discover(L"1234", L"198.51.100.20", 1, L"Studio A", 3);
    Connect(unit, rows);
    SDevInfo* live = Discover(L"A-10871", L"198.51.100.21", 1, L"Live Room", 2);
    std::vector<SDevRow> liveRows = BaseRows(L"Varro", 2, L"Live Room", L"A-10871");
    AddInterface(liveRows, 0, false, L"198.51.100.21", L"255.255.255.0", L"198.51.100.1");
    Connect(live, liveRows);
  }

  std::vector<SDialogRow> Rows() {
    std::vector<SDialogRow> rows;
    SDialogRow devices;
    devices.dialog = "device-list";
    devices.run = [this] {
      SDeviceListEnv env;
      env.readShowSerialDevices = [](u32* v) {
        *v = 1;
        return true;
      };
      env.writeShowSerialDevices = [](u32) {};
      CWxDeviceListDialog dialog(nullptr, inventory.get(), env);
      return dialog.ShowModal();
    };
    devices.escapeEnd = devices.returnEnd = IDC_DEVLIST_CLOSE;
    devices.names = {{IDC_DEVLIST_CLOSE, "Close"},
                     {IDC_DEVLIST_REFRESH, "Refresh"},
                     {IDC_DEVLIST_SERIAL, "serial list"},
                     {IDC_DEVLIST_IP, "network list"},
                     {IDC_DEVLIST_CARDS, "card list"},
                     {IDC_DEVLIST_SHOW_SERIAL, "Show Serial Devices"}};
    devices.tabOrder = {"serial list.1", "network list.1", "card list.1", "Show Serial Devices", "Close", "Refresh"};
    rows.push_back(devices);

    SDialogRow network;
    network.dialog = "network-settings";
    network.run = [this] {
      CWxNetworkSettingsDialog dialog(nullptr, inventory.get(), unit);
      return dialog.ShowModal();
    };
    network.escapeEnd = wxID_CANCEL;
    network.returnEnd = wxID_OK;
    network.names = {{IDC_NET_MAIN_AUTO, "main automatic"},
                     {IDC_NET_MAIN_MANUAL, "main manual"},
                     {IDC_NET_MAIN_IP, "main address"},
                     {IDC_NET_MAIN_MASK, "main mask"},
                     {IDC_NET_MAIN_GATEWAY, "main gateway"},
                     {IDC_NET_DANTE_CARD, "Dante card"},
                     {IDC_NET_DANTE_NAME, "Dante name"},
                     {IDC_NET_DANTE_SWITCH_MODE, "switch mode"},
                     {IDC_NET_PRI_AUTO, "primary automatic"},
                     {IDC_NET_PRI_MANUAL, "primary manual"},
                     {IDC_NET_PRI_IP, "primary address"},
                     {IDC_NET_PRI_MASK, "primary mask"},
                     {IDC_NET_PRI_GATEWAY, "primary gateway"},
                     {IDC_NET_PRI_DNS, "primary DNS"},
                     {IDC_NET_SEC_AUTO, "secondary automatic"},
                     {IDC_NET_SEC_MANUAL, "secondary manual"},
                     {IDC_NET_SEC_IP, "secondary address"},
                     {IDC_NET_SEC_MASK, "secondary mask"},
                     {IDC_NET_SEC_GATEWAY, "secondary gateway"},
                     {IDC_NET_SEC_DNS, "secondary DNS"},
                     {wxID_OK, "OK"},
                     {wxID_CANCEL, "Cancel"}};
    network.tabsBeforeReturn = 4;  // to the main address's first part
    network.tabOrder = {"Dante card",     "OK",             "Cancel",         "main manual",
                        "main address.1", "main address.3", "main address.5", "main address.7",
                        "main mask.1",    "main mask.3",    "main mask.5",    "main mask.7",
                        "main gateway.1", "main gateway.3", "main gateway.5", "main gateway.7"};
    rows.push_back(network);
    return rows;
  }

  // Runs the row's dialog and, once it is up and drawn, notes where the keyboard is, presses Tab
  // `tabs` times, then `key` (nothing where it is null) and notes how the dialog ended.
  SKeysOutcome Press(const SDialogRow& row, int tabs, const char* key, const std::string& picture) {
    SKeysOutcome outcome;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      wxDialog* dialog = ModalDialog();
      if (!dialog) {
        if (std::chrono::steady_clock::now() > end) FAIL() << "the dialog did not come up";
        timer.StartOnce(50);
        return;
      }
      outcome.opened = true;
      EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
      if (!picture.empty()) wxdialogs::Capture(dialog, picture);
      // The keyboard goes where the pointer is: the display has no window manager that gives it
      // to the dialog.
      const wxRect area = dialog->GetScreenRect();
      const int scale = static_cast<int>(dialog->GetContentScaleFactor() + 0.5);
      xkeys::MovePointer(scale * (area.x + area.width / 2), scale * (area.y + area.height / 2));
      EXPECT_TRUE(RunUntilIdle()) << "waited for the loop to take in the pointer's move";
      outcome.first = NameOf(KeyboardWindow(dialog), dialog, row);
      CKeyReleases keyReleases;
      for (int t = 0; t < tabs; ++t) {
        wxWindow* before = KeyboardWindow(dialog);
        const int releasesBefore = keyReleases.seen;
        if (!xkeys::Press("Tab")) ADD_FAILURE() << "the display's test extension";
        // The keyboard moves once the key has come through the display; a Tab that moves it
        // nowhere is seen as the same window once the key's release has come after it.
        EXPECT_TRUE(RunUntil([&] { return KeyboardWindow(dialog) != before || keyReleases.seen > releasesBefore; }))
            << "the Tab did not come through";
        EXPECT_TRUE(RunUntilIdle());
        wxWindow* focus = KeyboardWindow(dialog);
        outcome.tabs.push_back(NameOf(focus, dialog, row));
        if (!focus) continue;
        // The pane scrolls as the keyboard comes (by moving its controls), and the toolkit puts the
        // moved windows in their new places on the screen when it next lays out and draws the
        // dialog: the places are read once it has drawn, not as the loop runs dry.
        EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog})) << "the dialog did not draw after the Tab";
        // A list's corner at least: a list larger than what shows of the dialog scrolls itself.
        const wxRect client(dialog->ClientToScreen(wxPoint(0, 0)), dialog->GetClientSize());
        const wxRect at = focus->GetScreenRect();
        const wxRect corner(at.GetTopLeft(), wxSize(std::min(at.width, 40), std::min(at.height, 20)));
        if (!client.Contains(corner)) outcome.outOfView.push_back(outcome.tabs.back());
      }
      if (key) {
        if (!xkeys::Press(key)) ADD_FAILURE() << "the display's test extension";
        outcome.ended = RunUntil([&] { return !dialog->IsModal(); }, 5000);
      }
      if (dialog->IsModal()) dialog->EndModal(kLeftOpen);
    });
    timer.StartOnce(100);
    outcome.end = row.run();
    timer.Stop();
    return outcome;
  }

  // The cases of one screen.
  void Check(int scale) {
    if (scale != 1) setenv("GDK_SCALE", std::to_string(scale).c_str(), 1);
    if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
    const wxRect screen = wxDisplay(0u).GetClientArea();
    ASSERT_EQ(screen.GetSize(), wxSize(1600 / scale, 1200 / scale)) << "the toolkit did not take the scale";
    MakeStudio();
    for (const SDialogRow& row : Rows()) {
      SCOPED_TRACE(row.dialog);
      const std::string picture = "keys-" + row.dialog + "-scaled-" + std::to_string(scale);
      {
        SCOPED_TRACE("Escape");
        const SKeysOutcome o = Press(row, 0, "Escape", picture);
        ASSERT_TRUE(o.opened);
        EXPECT_TRUE(o.ended) << "Escape left the dialog open; the keyboard is on " << o.first;
        EXPECT_EQ(o.end, row.escapeEnd);
      }
      {
        SCOPED_TRACE("Return");
        const SKeysOutcome o = Press(row, row.tabsBeforeReturn, "Return", "");
        ASSERT_TRUE(o.opened);
        EXPECT_TRUE(o.ended) << "Return left the dialog open; the keyboard was on " << o.first << " and went "
                             << Joined(o.tabs);
        EXPECT_EQ(o.end, row.returnEnd);
      }
      {
        SCOPED_TRACE("Tab");
        const int tabs = static_cast<int>(row.tabOrder.size());
        const SKeysOutcome o = Press(row, tabs, nullptr, "");
        ASSERT_TRUE(o.opened);
        ASSERT_FALSE(row.tabOrder.empty());
        EXPECT_EQ(o.first, row.tabOrder.front()) << "the keyboard as the dialog came up";
        // After the last control Tab comes back to the first.
        std::vector<std::string> wanted(row.tabOrder.begin() + 1, row.tabOrder.end());
        wanted.push_back(row.tabOrder.front());
        EXPECT_EQ(Joined(o.tabs), Joined(wanted));
        EXPECT_EQ(Joined(o.outOfView), "") << "out of view as Tab went to them";
      }
    }
  }

  // Runs the row's dialog and, once it is up, scrolls its pane `steps` times down and as many to
  // the right by clicks into its scroll bars, as a user scrolls; returns what the toolkit printed meanwhile and
  // where the pane was scrolled to (in its scroll units).
  std::string Scroll(const SDialogRow& row, int steps, wxPoint* scrolledTo) {
    std::string printed;
    bool capturing = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      wxDialog* dialog = ModalDialog();
      if (!dialog) {
        timer.StartOnce(50);
        return;
      }
      EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
      wxScrolledWindow* pane = nullptr;
      for (wxWindow* child : dialog->GetChildren())
        if (auto* p = dynamic_cast<wxScrolledWindow*>(child)) pane = p;
      if (pane) {
        testing::internal::CaptureStderr();
        capturing = true;
        // Clicks into the scroll bars' troughs, past their thumbs: the lower end of the one at the
        // right, the right end of the one below.
        // The display counts its own pixels, the toolkit's are `scale` of them.
        const int scale = static_cast<int>(pane->GetContentScaleFactor() + 0.5);
        const wxRect area = pane->GetScreenRect();
        const wxPoint troughs[] = {{area.GetRight() - 3, area.GetBottom() - 24},
                                   {area.GetRight() - 24, area.GetBottom() - 3}};
        for (const wxPoint& at : troughs)
          for (int s = 0; s < steps; ++s) {
            if (!xkeys::Click(at.x * scale, at.y * scale)) ADD_FAILURE() << "the display's test extension";
            EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
          }
        *scrolledTo = pane->GetViewStart();
        printed = testing::internal::GetCapturedStderr();
        capturing = false;
      }
      dialog->EndModal(kLeftOpen);
    });
    timer.StartOnce(100);
    row.run();
    timer.Stop();
    if (capturing) printed = testing::internal::GetCapturedStderr();
    return printed;
  }

  SDevInfo* unit = nullptr;
};

TEST_F(DialogKeysOnASmallScreen, OnAScreenOfFullSize) { Check(1); }

TEST_F(DialogKeysOnASmallScreen, OnAScreenScaledTwice) { Check(2); }

}  // namespace
}  // namespace dev_test

namespace dev_test {
namespace {

// On the screen scaled twice, each dialog scrolls in its pane by its scroll bars, down and sideways, and
// the toolkit has nothing to complain about meanwhile (a hidden control given a place).
TEST_F(DialogKeysOnASmallScreen, ScrolledOnAScreenScaledTwiceTheToolkitHasNothingToComplainAbout) {
  setenv("GDK_SCALE", "2", 1);
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  ASSERT_EQ(wxDisplay(0u).GetClientArea().GetSize(), wxSize(800, 600)) << "the toolkit did not take the scale";
  MakeStudio();
  for (const SDialogRow& row : Rows()) {
    SCOPED_TRACE(row.dialog);
    wxPoint scrolledTo(-1, -1);
    const std::string printed = Scroll(row, 6, &scrolledTo);
    EXPECT_GT(scrolledTo.y, 0) << "the clicks did not scroll the pane down";
    EXPECT_EQ(wxdialogs::ToolkitComplaints(printed), "");
  }
}

}  // namespace
}  // namespace dev_test

namespace dev_test {
namespace {

// On the screen scaled twice, the device list's pane scrolled sideways to the lists' far columns
// stays there when a row is clicked (the list, wider than the view, shows in it already), and a
// click on a list whose top is above the view brings its top in.
TEST_F(DialogKeysOnASmallScreen, AClickOnAListInThePaneScrollsItOnlyWhereItsStartIsOutOfView) {
  setenv("GDK_SCALE", "2", 1);
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  ASSERT_EQ(wxDisplay(0u).GetClientArea().GetSize(), wxSize(800, 600)) << "the toolkit did not take the scale";
  MakeStudio();
  const SDialogRow row = Rows().front();
  ASSERT_EQ(row.dialog, "device-list");
  wxPoint sideways(-1, -1), after(-1, -1);
  int listTop = -1;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    wxDialog* dialog = ModalDialog();
    if (!dialog) {
      timer.StartOnce(50);
      return;
    }
    EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
    wxScrolledWindow* pane = nullptr;
    for (wxWindow* child : dialog->GetChildren())
      if (auto* p = dynamic_cast<wxScrolledWindow*>(child)) pane = p;
    wxWindow* list = dialog->FindWindow(IDC_DEVLIST_IP);
    if (pane && list) {
      const int scale = static_cast<int>(pane->GetContentScaleFactor() + 0.5);
      const auto click = [&](wxWindow* on, int y) {
        const wxRect at = on->GetScreenRect().Intersect(pane->GetScreenRect());
        EXPECT_TRUE(xkeys::Click(scale * (at.x + at.width / 2), scale * (at.y + y)));
        EXPECT_TRUE(RunUntilIdle());
        EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
      };
      // Far right, the network list's rows in view: a click on its first row.
      int ux = 0, uy = 0;
      pane->GetVirtualSize(&ux, &uy);
      pane->Scroll(ux, list->GetPosition().y / 8);
      EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
      sideways = pane->GetViewStart();
      click(list, 40);
      after = pane->GetViewStart();
      // Down to the buttons, so that the serial list's top is above the view: a click on what
      // shows of it.
      pane->Scroll(0, uy);
      EXPECT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
      wxWindow* serial = dialog->FindWindow(IDC_DEVLIST_SERIAL);
      const int hidden = pane->GetScreenRect().y - serial->GetScreenRect().y;
      EXPECT_GT(hidden, 0) << "the serial list's top is in view";
      if (hidden > 0 && hidden + 40 < serial->GetSize().y) click(serial, 30);
      listTop = serial->GetScreenRect().y - pane->GetScreenRect().y;
    }
    dialog->EndModal(kLeftOpen);
  });
  timer.StartOnce(100);
  row.run();
  timer.Stop();
  EXPECT_GT(sideways.x, 0) << "the pane did not scroll sideways";
  EXPECT_EQ(after, sideways) << "the click on the row scrolled the pane";
  EXPECT_GE(listTop, 0) << "the clicked list's top stayed above the view";
}

}  // namespace
}  // namespace dev_test
