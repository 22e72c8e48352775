// The network settings and clone windows under the virtual display: a unit with two Dante entries,
// a unit without Dante (the narrowed dialog), a unit without a link (its radio buttons clicked
// through the display), addresses typed through the display and what OK sends then, and the clone
// dialog with its lists filled. Pictures go to screens/network-settings.png,
// screens/network-settings-main.png, screens/network-settings-unlinked.png,
// screens/network-settings-typed.png and screens/clone.png, one per test (a process each: see the
// folder's CMakeLists.txt). On a screen scaled twice the network settings fit it and scroll
// (screens/network-settings-scaled-twice.png).

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/display.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/devices/wx/WxCloneDialog.h"
#include "app/devices/wx/WxNetworkSettingsDialog.h"
#include "app/dialogs/wx/WxIpField.h"
#include "app/inventory/SockCont.h"
#include "app/shell/wx/ToolkitFunction.h"
#include "devices/DeviceDialogDoubles.h"
#include "support/WxDialogs.h"
#include "tests/support/XKeys.h"

namespace dev_test {
namespace {

using wxdialogs::Capture;
using wxdialogs::StartWx;

class DeviceDialogsWx : public DeviceListTest {
 protected:
  SDevInfo* ConnectUnit(std::vector<SDevRow> rows) {
    SDevInfo* device = Discover(L"1234", L"198.51.100.20", 1, L"Studio A", 3);
    Connect(device, std::move(rows));
    return device;
  }
};

TEST_F(DeviceDialogsWx, NetworkSettingsWithTwoDanteEntries) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  std::vector<SDevRow> rows = DanteRows();
  rows.push_back({0x80109, 0, 3});
  rows.push_back({0x8010a, 0, 2});
  rows[static_cast<std::size_t>(
           std::find_if(rows.begin(), rows.end(), [](const SDevRow& r) { return r.id == 0x80108; }) -
           rows.begin())]
      .value = 3;
  SDevInfo* device = ConnectUnit(rows);
  CWxNetworkSettingsDialog window(nullptr, inventory.get(), device);
  CWxNetworkSettingsDialog* dialog = &window;
  dialog->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  // The unit's values in the fields, the entries in the list, the status in words.
  EXPECT_EQ(dialog->IpField(IDC_NET_MAIN_IP)->GetOctets(), (TIpOctets{198, 51, 100, 20}));
  EXPECT_EQ(dialog->GetIp(IDC_NET_PRI_IP), (TIpOctets{203, 0, 113, 10}));
  auto* cards = dynamic_cast<wxChoice*>(dialog->FindWindow(IDC_NET_DANTE_CARD));
  ASSERT_NE(cards, nullptr);
  EXPECT_EQ(cards->GetCount(), 2u);
  EXPECT_EQ(cards->GetString(1), "Card 2");
  EXPECT_EQ(dialog->GetText(IDC_NET_DANTE_NAME), "MainDante");
  EXPECT_TRUE(dialog->FindWindow(IDC_NET_STATUS_TEXT)->IsShown());
  EXPECT_EQ(dialog->Rules().StatusText(),
            L"The Dante interface is enrolled and connected to a domain manager. The local controller has "
            L"read only "
            L"access.");
  // Read-only access locks the entry's controls.
  EXPECT_FALSE(dialog->FindWindow(IDC_NET_DANTE_NAME)->IsEnabled());
  EXPECT_TRUE(dialog->IsChecked(IDC_NET_MAIN_MANUAL));
  EXPECT_TRUE(dialog->IpField(IDC_NET_MAIN_IP)->IsEnabled());
  EXPECT_TRUE(Capture(dialog, "network-settings"));

  // The window's faces: a blank field, a part set, a radio pair.
  CWxIpField* mask = dialog->IpField(IDC_NET_MAIN_MASK);
  mask->Clear();
  EXPECT_TRUE(dialog->IsIpBlank(IDC_NET_MAIN_MASK));
  dialog->Rules().OnMaskFocus(IDC_NET_MAIN_MASK);
  EXPECT_EQ(mask->GetOctets(), (TIpOctets{255, 0, 0, 0}));
  dialog->SetIpPart(IDC_NET_MAIN_IP, 0, 1);
  EXPECT_EQ(dialog->GetIp(IDC_NET_MAIN_IP), (TIpOctets{1, 51, 100, 20}));
  dialog->SetCheck(IDC_NET_MAIN_AUTO, true);
  EXPECT_FALSE(dialog->IsChecked(IDC_NET_MAIN_MANUAL));
  dialog->Rules().UpdateEnables();
  EXPECT_FALSE(dialog->IpField(IDC_NET_MAIN_IP)->IsEnabled());
  dialog->Hide();
}

// On a desktop scaled to twice its size (a 1600 x 1200 screen that holds 800 x 600), the dialog of
// a unit with Dante is wider than the screen: it fits the screen, and every control, its Dante
// entry's fields at the right edge too, can be scrolled into view.
TEST_F(DeviceDialogsWx, NetworkSettingsOnAScreenScaledTwice) {
  setenv("GDK_SCALE", "2", 1);  // a process of its own: read as the toolkit starts
  if (!StartWx()) GTEST_SKIP() << "no display";
  const wxRect screen = wxDisplay(0u).GetClientArea();
  ASSERT_EQ(screen.GetSize(), wxSize(800, 600)) << "the toolkit did not take the scale";
  std::vector<SDevRow> rows = DanteRows();
  rows.push_back({0x80109, 0, 3});
  rows.push_back({0x8010a, 0, 2});
  for (SDevRow& row : rows)
    if (row.id == 0x80108) row.value = 3;
  SDevInfo* device = ConnectUnit(rows);
  CWxNetworkSettingsDialog window(nullptr, inventory.get(), device);
  CWxNetworkSettingsDialog* dialog = &window;
  dialog->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  ASSERT_TRUE(dialog->FindWindow(IDC_NET_DANTE_NAME)->IsShown()) << "no Dante entry shown";
  EXPECT_TRUE(screen.Contains(dialog->GetScreenRect())) << "the dialog is larger than the screen";
  EXPECT_TRUE(Capture(dialog, "network-settings-scaled-twice"));
  for (int id : {static_cast<int>(wxID_OK), static_cast<int>(wxID_CANCEL),
                 static_cast<int>(IDC_NET_DANTE_CARD), static_cast<int>(IDC_NET_DANTE_NAME)}) {
    SCOPED_TRACE(id);
    wxWindow* control = dialog->FindWindow(id);
    ASSERT_NE(control, nullptr);
    // Scrolled to as a user scrolls, its right and lower edges into view.
    if (auto* pane = dynamic_cast<wxScrolledWindow*>(control->GetParent())) {
      int unitX = 1, unitY = 1;
      pane->GetScrollPixelsPerUnit(&unitX, &unitY);
      const wxPoint end = pane->CalcUnscrolledPosition(control->GetRect().GetBottomRight());
      const wxSize view = pane->GetClientSize();
      pane->Scroll(std::max(0, end.x + 1 - view.x + unitX - 1) / std::max(1, unitX),
                   std::max(0, end.y + 1 - view.y + unitY - 1) / std::max(1, unitY));
    }
    wxdialogs::WaitForDrawing(dialog, {dialog});
    const wxRect client(dialog->ClientToScreen(wxPoint(0, 0)), dialog->GetClientSize());
    const wxRect at = control->GetScreenRect();
    EXPECT_TRUE(client.Contains(at)) << "at " << at.x << "," << at.y << " " << at.width << "x" << at.height
                                     << ", the dialog's client " << client.x << "," << client.y << " "
                                     << client.width << "x" << client.height;
  }
  dialog->Hide();
}

TEST_F(DeviceDialogsWx, NetworkSettingsOfAUnitWithoutDante) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  std::vector<SDevRow> rows = BaseRows(L"Varro", 3, L"Studio A", L"1234");
  AddInterface(rows, 0, false, L"198.51.100.20", L"255.255.255.0", L"198.51.100.1");
  SDevInfo* device = ConnectUnit(rows);
  CWxNetworkSettingsDialog window(nullptr, inventory.get(), device);
  CWxNetworkSettingsDialog* dialog = &window;
  const int fullWidth = dialog->ConvertDialogToPixels(wxSize(633, 0)).x;
  dialog->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  const wxRect group = dialog->FindWindow(IDC_NET_MAIN_GROUP)->GetRect();
  const wxSize client = dialog->GetClientSize();
  EXPECT_LT(client.x, fullWidth / 2);
  EXPECT_EQ(client.x - (group.x + group.width), group.x) << "the left margin repeated on the right";
  EXPECT_TRUE(dialog->FindWindow(wxID_OK)->GetRect().GetRight() < client.x) << "OK stays in view";
  EXPECT_TRUE(Capture(dialog, "network-settings-main"));
  dialog->Hide();
}

// A unit that is found but has no link: only the main CPU, empty fields and neither radio button
// checked; a click on one checks it and clears the other, as a pair of radio buttons does.
TEST_F(DeviceDialogsWx, NetworkSettingsOfAUnitWithoutALink) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  SDevInfo* device = Discover(L"1234", L"198.51.100.20", 1, L"Studio A", 3);
  CWxNetworkSettingsDialog window(nullptr, inventory.get(), device);
  CWxNetworkSettingsDialog* dialog = &window;
  dialog->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  EXPECT_FALSE(dialog->IsChecked(IDC_NET_MAIN_AUTO));
  EXPECT_FALSE(dialog->IsChecked(IDC_NET_MAIN_MANUAL));
  for (int id : {IDC_NET_MAIN_IP, IDC_NET_MAIN_MASK, IDC_NET_MAIN_GATEWAY}) {
    EXPECT_TRUE(dialog->IsIpBlank(id)) << id;
    EXPECT_TRUE(dialog->IpField(id)->IsEnabled()) << id;
  }
  EXPECT_LT(dialog->GetClientSize().x, dialog->ConvertDialogToPixels(wxSize(633, 0)).x / 2)
      << "only the main CPU group is offered";
  EXPECT_TRUE(Capture(dialog, "network-settings-unlinked"));

  // Clicks through the display.
  const auto click = [dialog](int id) {
    const wxRect area = dialog->FindWindow(id)->GetScreenRect();
    return xkeys::Click(area.x + area.height / 2, area.y + area.height / 2);
  };
  ASSERT_TRUE(click(IDC_NET_MAIN_MANUAL)) << "the display's test extension";
  ASSERT_TRUE(kvtest::RunUntil([dialog] { return dialog->IsChecked(IDC_NET_MAIN_MANUAL); }));
  EXPECT_FALSE(dialog->IsChecked(IDC_NET_MAIN_AUTO));
  EXPECT_TRUE(dialog->IpField(IDC_NET_MAIN_IP)->IsEnabled());

  ASSERT_TRUE(click(IDC_NET_MAIN_AUTO));
  ASSERT_TRUE(kvtest::RunUntil([dialog] { return dialog->IsChecked(IDC_NET_MAIN_AUTO); }));
  ASSERT_TRUE(kvtest::RunUntilIdle());
  EXPECT_FALSE(dialog->IsChecked(IDC_NET_MAIN_MANUAL));
  EXPECT_FALSE(dialog->IpField(IDC_NET_MAIN_IP)->IsEnabled());
  dialog->Hide();
}

// Addresses typed key by key through the display, as a user types them, and what OK then sends to
// the unit: into the blank fields of a found unit, whose mask the dialog suggests when the mask
// field gets the keyboard, and over a connected unit's own settings. A click or a Tab into a
// filled part selects it, however long the click's button was held, so that the digits typed
// replace it; a drag that selects part of a number keeps that selection; a dot after a third digit
// (which has moved on by itself already) skips no part; a refused key changes nothing. Pastes by
// Ctrl+V, Shift+Insert, the middle button and the part's own menu follow the rule typing follows,
// and a full address pasted fills the field. A picture of the mask typed over the suggested one:
// screens/network-settings-typed.png.
TEST_F(DeviceDialogsWx, TypedAddressesAndWhatOkSends) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  // The toolkit selects a text field's text on Tab by a setting of the desktop; with it off, as a
  // user may have it, the field's own selection is what the digits replace. The setting is put
  // back for the tests after this one.
  using GetSettings = void* (*)();
  using Property = void (*)(void* object, const char* name, ...);
  const auto settings = ToolkitFunction<GetSettings>("gtk_settings_get_default");
  const auto get = ToolkitFunction<Property>("g_object_get");
  const auto set = ToolkitFunction<Property>("g_object_set");
  ASSERT_TRUE(settings && get && set && settings());
  const char* const selectOnFocus = "gtk-entry-select-on-focus";
  int selected = 1;
  get(settings(), selectOnFocus, &selected, nullptr);
  set(settings(), selectOnFocus, 0, nullptr);
  struct SPutBack {
    std::function<void()> put;
    ~SPutBack() { put(); }
  } putBack{[&] { set(settings(), selectOnFocus, selected, nullptr); }};
  // Boxes are answered No without showing them (the restart question of a changed unit).
  struct SBoxes final : wxModalDialogHook {
    std::vector<std::string> texts;
    int Enter(wxDialog* dialog) override {
      auto* box = dynamic_cast<wxMessageDialog*>(dialog);
      texts.push_back(box ? box->GetMessage().utf8_string() : "a dialog");
      return wxID_NO;
    }
  } boxes;
  boxes.Register();
  const std::string restart =
      "The unit has to be restarted for the changes in the network settings to take effect.\r\nDo you want "
      "to restart now?";

  constexpr int kIp = IDC_NET_MAIN_IP, kMask = IDC_NET_MAIN_MASK, kGateway = IDC_NET_MAIN_GATEWAY;
  // How the part gets the keyboard: a click whose button goes up at once, a click held as a person
  // holds it (150 ms, the program running meanwhile), a press in the middle of the part dragged to
  // its right end, Tab from where the keyboard is, the middle button (which pastes the primary
  // selection), the right button and the part's own menu's Paste (its mnemonic key), or none (the
  // keyboard stays where it is).
  enum EHow { kClick, kHeld, kDrag, kTab, kMiddle, kMenu, kStay };
  struct SStep {
    int field;
    int part;  // the part that gets the keyboard
    EHow how;
    const char* keys;
    TIpOctets shown;  // the field's parts after the keys
    // Keys typed at once with the Tab or click, before the loop has got to its idle time; the
    // others follow after it.
    const char* ahead = "";
    // Text put on the clipboard and the primary selection before the part gets the keyboard, and a
    // key pressed with a modifier after the keys ("Control_L", "v").
    const char* clip = nullptr;
    std::pair<const char*, const char*> chord{};
  };
  struct SCase {
    const char* what;
    bool linked;  // a connected unit showing its own settings, else a found unit with blank fields
    std::vector<SStep> steps;
    const char* sent;               // the address, mask and gateway that OK sends
    const char* picture = nullptr;  // a picture of the dialog before OK, in screens/
  };
  const SCase cases[] = {
      {"address typed, the suggested mask taken",
       false,
       {{kIp, 0, kClick, "198.51.100.77", {198, 51, 100, 77}}, {kMask, 0, kClick, "", {255, 0, 0, 0}}},
       "198.51.100.77 255.0.0.0 0.0.0.0"},
      {"short parts typed with their dots",
       false,
       {{kIp, 0, kClick, "10.0.0.5", {10, 0, 0, 5}}, {kMask, 0, kClick, "", {255, 0, 0, 0}}},
       "10.0.0.5 255.0.0.0 0.0.0.0"},
      {"full parts typed with their dots",
       false,
       {{kIp, 0, kClick, "192.168.100.200", {192, 168, 100, 200}},
        {kMask, 0, kClick, "", {255, 255, 255, 0}}},
       "192.168.100.200 255.255.255.0 0.0.0.0"},
      {"a full part between short ones",
       false,
       {{kIp, 0, kClick, "1.255.2.3", {1, 255, 2, 3}}, {kMask, 0, kClick, "", {255, 0, 0, 0}}},
       "1.255.2.3 255.0.0.0 0.0.0.0"},
      {"mask typed over the suggested one",
       false,
       {{kIp, 0, kClick, "198.51.100.33", {198, 51, 100, 33}},
        {kMask, 0, kClick, "255.255.255.0", {255, 255, 255, 0}},
        {kGateway, 0, kClick, "198.51.100.1", {198, 51, 100, 1}}},
       "198.51.100.33 255.255.255.0 198.51.100.1",
       "network-settings-typed"},
      {"mask typed over the suggested one after a Tab",
       false,
       {{kIp, 0, kClick, "198.51.100.33", {198, 51, 100, 33}},
        {kMask, 0, kTab, "255.255.255.0", {255, 255, 255, 0}}},
       "198.51.100.33 255.255.255.0 0.0.0.0"},
      {"address typed over a unit's own address",
       true,
       {{kIp, 0, kClick, "198.51.100.33", {198, 51, 100, 33}}},
       "198.51.100.33 255.255.255.0 198.51.100.1"},
      {"a part clicked in the middle of a unit's own address",
       true,
       {{kIp, 2, kClick, "101", {198, 51, 101, 14}}},
       "198.51.101.14 255.255.255.0 198.51.100.1"},
      {"a unit's own part typed over after a Tab",
       true,
       {{kIp, 2, kClick, "", {198, 51, 100, 14}}, {kIp, 3, kTab, "33", {198, 51, 100, 33}}},
       "198.51.100.33 255.255.255.0 198.51.100.1"},
      {"a unit's own mask typed over after a Tab from its address",
       true,
       {{kIp, 3, kClick, "33", {198, 51, 100, 33}},
        {kMask, 0, kTab, "255.255.255.128", {255, 255, 255, 128}}},
       "198.51.100.33 255.255.255.128 198.51.100.1"},
      {"a digit typed ahead with the Tab is not selected again",
       true,
       {{kIp, 2, kClick, "", {198, 51, 100, 14}}, {kIp, 3, kTab, "3", {198, 51, 100, 33}, "3"}},
       "198.51.100.33 255.255.255.0 198.51.100.1"},
      {"a part held down by a click is typed over",
       false,
       {{kIp, 0, kClick, "198.51.100.33", {198, 51, 100, 33}},
        {kMask, 0, kClick, "", {255, 0, 0, 0}},
        {kIp, 3, kHeld, "77", {198, 51, 100, 77}}},
       "198.51.100.77 255.0.0.0 0.0.0.0"},
      {"a unit's own part held down by a click is typed over",
       true,
       {{kIp, 3, kHeld, "77", {198, 51, 100, 77}}},
       "198.51.100.77 255.255.255.0 198.51.100.1"},
      {"a drag over part of a number keeps what it selected",
       true,
       {{kIp, 1, kDrag, "2", {198, 52, 100, 14}}},
       "198.52.100.14 255.255.255.0 198.51.100.1"},
      {"letters typed over a selected part change nothing",
       true,
       {{kIp, 1, kClick, "ab", {198, 51, 100, 14}}, {kIp, 1, kStay, "7", {198, 7, 100, 14}}},
       "198.7.100.14 255.255.255.0 198.51.100.1"},
      {"a dot typed over a selected part moves on and leaves it",
       true,
       {{kIp, 1, kClick, ".", {198, 51, 100, 14}}, {kIp, 2, kStay, "7", {198, 51, 7, 14}}},
       "198.51.7.14 255.255.255.0 198.51.100.1"},
      {"letters pasted by Ctrl+V into a selected part change nothing",
       true,
       {{kIp, 1, kClick, "", {198, 51, 100, 14}, "", "ab", {"Control_L", "v"}},
        {kIp, 3, kClick, "7", {198, 51, 100, 7}}},
       "198.51.100.7 255.255.255.0 198.51.100.1"},
      {"digits with letters pasted by Ctrl+V change nothing",
       true,
       {{kIp, 1, kClick, "", {198, 51, 100, 14}, "", "12ab", {"Control_L", "v"}},
        {kIp, 3, kClick, "7", {198, 51, 100, 7}}},
       "198.51.100.7 255.255.255.0 198.51.100.1"},
      {"more digits pasted by Ctrl+V than a part holds change nothing",
       true,
       {{kIp, 1, kClick, "", {198, 51, 100, 14}, "", "12345", {"Control_L", "v"}},
        {kIp, 3, kClick, "7", {198, 51, 100, 7}}},
       "198.51.100.7 255.255.255.0 198.51.100.1"},
      {"a number pasted by Ctrl+V into a held part takes its place",
       true,
       {{kIp, 2, kHeld, "", {198, 51, 101, 14}, "", "101", {"Control_L", "v"}}},
       "198.51.101.14 255.255.255.0 198.51.100.1"},
      {"a full address with a line end pasted by Shift+Insert fills the field",
       true,
       {{kIp, 0, kClick, "", {203, 0, 113, 9}, "", "203.0.113.9\n", {"Shift_L", "Insert"}}},
       "203.0.113.9 255.255.255.0 198.51.100.1"},
      {"a full address pasted into the third part of a blank field fills the field",
       false,
       {{kIp, 2, kClick, "", {198, 51, 100, 7}, "", "198.51.100.7", {"Control_L", "v"}},
        {kMask, 0, kClick, "", {255, 0, 0, 0}}},
       "198.51.100.7 255.0.0.0 0.0.0.0"},
      {"the middle button pastes a number over the part",
       true,
       {{kIp, 3, kMiddle, "", {198, 51, 100, 77}, "", "77"}},
       "198.51.100.77 255.255.255.0 198.51.100.1"},
      {"the middle button's letter changes nothing",
       true,
       {{kIp, 3, kClick, "1", {198, 51, 100, 1}},
        {kIp, 3, kMiddle, "", {198, 51, 100, 1}, "", "a"},
        {kIp, 2, kClick, "7", {198, 51, 7, 1}}},
       "198.51.7.1 255.255.255.0 198.51.100.1"},
      {"the part's menu pastes a full address",
       true,
       {{kIp, 2, kMenu, "", {198, 51, 100, 200}, "", "198.51.100.200"}},
       "198.51.100.200 255.255.255.0 198.51.100.1"},
  };
  int number = 0;
  // The inventory holds 16 units at most: a case's unit goes when the next case begins.
  SDevInfo* linkedBefore = nullptr;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (linkedBefore) ASSERT_EQ(inventory->RemoveUnit(nullptr, std::exchange(linkedBefore, nullptr)), S_OK);
    const std::wstring serial = L"SIM10" + std::to_wstring(++number);
    SDevInfo* device = Discover(serial, L"198.51.100.20", 1, L"Router", 3);
    DevUnit* unit = nullptr;
    if (c.linked) {
      std::vector<SDevRow> rows = BaseRows(L"Varro", 3, L"Router", serial);
      AddInterface(rows, 0, false, L"198.51.100.14", L"255.255.255.0", L"198.51.100.1");
      unit = Connect(device, rows);
      linkedBefore = device;
    }
    std::vector<std::string> broadcasts;
    SNetworkSettingsEnv env;
    env.broadcastIpSettings = [&broadcasts](const std::wstring& to, bool automatic,
                                            const std::wstring& address, const std::wstring& mask,
                                            const std::wstring& gateway, bool flag) {
      broadcasts.push_back(wxString(to).utf8_string() + " " + std::to_string(automatic) + " " +
                           wxString(address).utf8_string() + " " + wxString(mask).utf8_string() + " " +
                           wxString(gateway).utf8_string() + " " + std::to_string(flag));
      return true;
    };
    boxes.texts.clear();
    CWxNetworkSettingsDialog window(nullptr, inventory.get(), device, env);
    CWxNetworkSettingsDialog* dialog = &window;
    dialog->Show();
    ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
    // Keys released in the fields (Tab and modifiers aside): the keys typed have all arrived when
    // each has been released; likewise the buttons let up over a part.
    int released = 0, buttonsUp = 0;
    for (int id : {kIp, kMask, kGateway})
      for (int part = 0; part < 4; ++part) {
        wxTextCtrl* text = dialog->IpField(id)->Part(part);
        text->Bind(wxEVT_KEY_UP, [&released](wxKeyEvent& e) {
          e.Skip();
          const int key = e.GetKeyCode();
          if (key != WXK_TAB && key != WXK_SHIFT && key != WXK_CONTROL && key != WXK_ALT) ++released;
        });
        for (const auto& up : {wxEVT_LEFT_UP, wxEVT_MIDDLE_UP})
          text->Bind(up, [&buttonsUp](wxMouseEvent& e) {
            e.Skip();
            ++buttonsUp;
          });
      }
    const auto centre = [](wxWindow* w) {
      const wxRect area = w->GetScreenRect();
      return wxPoint(area.x + area.width / 2, area.y + area.height / 2);
    };
    const auto clickAt = [&centre](wxWindow* w, unsigned button = 1) {
      return xkeys::Click(centre(w).x, centre(w).y, button);
    };
    // A button pressed on the part and let up once the program has taken the press (and has been
    // idle) and, for a drag, the pointer has moved to the part's right end.
    const auto pressAndLetUp = [&](wxTextCtrl* part, bool drag) {
      const wxPoint at = centre(part);
      const auto pressed = std::chrono::steady_clock::now();
      if (!xkeys::ButtonDown(at.x, at.y)) return false;
      if (!kvtest::RunUntil([part] { return part->HasFocus(); }) || !kvtest::RunUntilIdle()) return false;
      if (drag) {
        const int end = part->GetScreenRect().GetRight() - 2;
        for (int x : {at.x + 4, end})
          if (!xkeys::MovePointer(x, at.y) || !kvtest::RunUntilIdle()) return false;
      } else {
        const auto held = pressed + std::chrono::milliseconds(150);
        kvtest::RunUntil([held] { return std::chrono::steady_clock::now() >= held; });
      }
      const int up = buttonsUp;
      return xkeys::ButtonUp() && kvtest::RunUntil([&buttonsUp, up] { return buttonsUp > up; });
    };
    // The part's own menu, opened by the right button, takes the keyboard while it is up.
    using GrabbingWidget = void* (*)();
    const auto grabbing = ToolkitFunction<GrabbingWidget>("gtk_grab_get_current");
    ASSERT_NE(grabbing, nullptr);
    // The labels of the menu that is up. A part takes digits only: its menu offers no emoji (one
    // put in would take the selected number with it).
    struct SList {
      void* data;
      SList *next, *prev;
    };
    using Children = SList* (*)(void* container);
    using Label = const char* (*)(void* item);
    using Free = void (*)(SList * list);
    const auto children = ToolkitFunction<Children>("gtk_container_get_children");
    const auto label = ToolkitFunction<Label>("gtk_menu_item_get_label");
    const auto freeList = ToolkitFunction<Free>("g_list_free");
    ASSERT_TRUE(children && label && freeList);
    const auto menuLabels = [&] {
      std::string labels;
      SList* items = children(grabbing());
      for (SList* item = items; item; item = item->next)
        if (const char* text = label(item->data)) labels += std::string(text) + "|";
      freeList(items);
      return labels;
    };
    const auto pasteByMenu = [&](wxTextCtrl* part) {
      if (!clickAt(part, 3) || !kvtest::RunUntil([grabbing] { return grabbing() != nullptr; })) return false;
      const std::string labels = menuLabels();
      EXPECT_NE(labels.find("_Paste"), std::string::npos) << labels;
      EXPECT_EQ(labels.find("Emoji"), std::string::npos) << labels;
      return xkeys::Type("p") && kvtest::RunUntil([grabbing] { return grabbing() == nullptr; }) &&
             kvtest::RunUntilIdle();
    };
    const auto putOnClipboard = [](const char* text) {
      for (bool primary : {false, true}) {
        wxTheClipboard->UsePrimarySelection(primary);
        if (!wxTheClipboard->Open()) return false;
        wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
        wxTheClipboard->Close();
      }
      wxTheClipboard->UsePrimarySelection(false);
      return true;
    };
    ASSERT_TRUE(clickAt(dialog->FindWindow(IDC_NET_MAIN_MANUAL))) << "the display's test extension";
    ASSERT_TRUE(kvtest::RunUntil([dialog] { return dialog->IsChecked(IDC_NET_MAIN_MANUAL); }));
    for (const SStep& step : c.steps) {
      CWxIpField* field = dialog->IpField(step.field);
      wxTextCtrl* part = field->Part(step.part);
      if (step.clip) ASSERT_TRUE(putOnClipboard(step.clip));
      const int up = buttonsUp;
      switch (step.how) {
        case kClick:
          ASSERT_TRUE(clickAt(part));
          break;
        case kHeld:
          ASSERT_TRUE(pressAndLetUp(part, false));
          break;
        case kDrag:
          ASSERT_TRUE(pressAndLetUp(part, true));
          break;
        case kTab:
          ASSERT_TRUE(xkeys::Press("Tab"));
          break;
        case kMiddle:
          ASSERT_TRUE(clickAt(part, 2));
          ASSERT_TRUE(kvtest::RunUntil([&buttonsUp, up] { return buttonsUp > up; }));
          break;
        case kMenu:
          ASSERT_TRUE(pasteByMenu(part));
          break;
        case kStay:
          break;
      }
      released = 0;  // the menu's key went to the part once the menu had gone
      ASSERT_TRUE(xkeys::Type(step.ahead));
      ASSERT_TRUE(kvtest::RunUntil([part] { return part->HasFocus(); })) << step.keys;
      ASSERT_TRUE(kvtest::RunUntilIdle());
      ASSERT_TRUE(xkeys::Type(step.keys));
      int typed = static_cast<int>(std::string(step.ahead).size() + std::string(step.keys).size());
      if (step.chord.first) {
        ASSERT_TRUE(xkeys::PressWith(step.chord.first, step.chord.second));
        ++typed;
      }
      ASSERT_TRUE(kvtest::RunUntil([&released, typed] { return released == typed; })) << step.keys;
      ASSERT_TRUE(kvtest::RunUntilIdle());
      EXPECT_EQ(field->GetOctets(), step.shown) << step.keys;
      // What a part shows is what it reads: digits only.
      for (int i = 0; i < 4; ++i) {
        const std::string shown = field->Part(i)->GetValue().utf8_string();
        EXPECT_EQ(shown.find_first_not_of("0123456789"), std::string::npos) << "part " << i << ": " << shown;
      }
    }
    if (c.picture) EXPECT_TRUE(Capture(dialog, c.picture));
    ASSERT_TRUE(clickAt(dialog->FindWindow(wxID_OK)));
    ASSERT_TRUE(
        kvtest::RunUntil([dialog, &boxes] { return dialog->Rules().Ended() || !boxes.texts.empty(); }));
    ASSERT_TRUE(kvtest::RunUntilIdle());
    if (c.linked) {
      std::vector<std::string> sent;
      for (const std::string& command : unit->commands)
        if (command.rfind("network", 0) == 0) sent.push_back(command);
      EXPECT_EQ(sent, std::vector<std::string>{"network 0 0 " + std::string(c.sent) + " "});
      EXPECT_EQ(boxes.texts, std::vector<std::string>{restart});
    } else {
      EXPECT_EQ(broadcasts, std::vector<std::string>{wxString(serial).utf8_string() + " 0 " + c.sent + " 1"});
      EXPECT_EQ(boxes.texts, std::vector<std::string>{});
    }
    EXPECT_TRUE(dialog->Rules().Ended());
    dialog->Hide();
  }
}

TEST_F(DeviceDialogsWx, CloneWithUnitsOfTwoFamilies) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  MakeInventory();
  struct Unit {
    const wchar_t *serial, *type, *name;
    int id;
  } units[] = {{L"A-10233", L"Varro", L"Control Room", 1},
               {L"A-10871", L"Brana", L"Live Room", 2},
               {L"A-20400", L"Mesko", L"", 5},
               {L"V-30001", L"Vesko", L"Desk", 7}};
  FakeCloneSetup setup;
  for (const Unit& u : units) {
    SDevInfo reply;
    reply.serial = u.serial;
    reply.ip = L"198.51.100." + std::to_wstring(20 + inventory->GetDeviceCount());
    reply.appMode = 1;
    reply.typeName = u.type;
    reply.name = u.name;
    reply.unitId = u.id;
    inventory->OnUnitDiscovered(&reply);
    Connect(inventory->FindDevice(u.serial), BaseRows(u.type, static_cast<float>(u.id), u.name, u.serial));
    setup.dumps[UnitRecordOfDevice(inventory->FindDevice(u.serial))] = "dump";
  }
  int opened = 0;
  CWxCloneDialog window(nullptr, inventory.get(), &setup, [&opened] { ++opened; });
  CWxCloneDialog* dialog = &window;
  dialog->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog}));
  auto* targets = dynamic_cast<wxChoice*>(dialog->FindWindow(IDC_CLONE_TARGET));
  auto* sources = dynamic_cast<wxChoice*>(dialog->FindWindow(IDC_CLONE_SOURCE));
  ASSERT_NE(targets, nullptr);
  ASSERT_NE(sources, nullptr);
  ASSERT_EQ(targets->GetCount(), 4u);
  EXPECT_EQ(targets->GetString(0), "Control Room, ID: 1, SN: A-10233");
  EXPECT_EQ(targets->GetSelection(), 0);
  // Sorted texts keep their keys: the sources are the target's family without the target.
  ASSERT_EQ(sources->GetCount(), 2u);
  EXPECT_EQ(sources->GetString(0), "ID: 5, SN: A-20400");
  EXPECT_EQ(sources->GetString(1), "Live Room, ID: 2, SN: A-10871");
  EXPECT_EQ(dialog->Rules().Sources()->GetSelectedKey(), L"A-20400");
  EXPECT_FALSE(dialog->FindWindow(IDC_CLONE_OPEN_FILE)->IsEnabled());
  EXPECT_TRUE(dialog->IsChecked(IDC_CLONE_FROM_UNIT));
  EXPECT_TRUE(Capture(dialog, "clone"));

  // The other source kind: "Open File..." is offered and the file's (empty) list is shown.
  dynamic_cast<wxRadioButton*>(dialog->FindWindow(IDC_CLONE_FROM_FILE))->SetValue(true);
  dialog->Rules().OnSourceKindChanged();
  EXPECT_TRUE(dialog->FindWindow(IDC_CLONE_OPEN_FILE)->IsEnabled());
  EXPECT_EQ(sources->GetCount(), 0u);
  dialog->Rules().OnOpenFile();
  EXPECT_EQ(opened, 1);
  dialog->Hide();
}

}  // namespace
}  // namespace dev_test
