// The network settings and clone windows under the virtual display: a unit with two Dante entries,
// a unit without Dante (the narrowed dialog), a unit without a link (its radio buttons clicked
// through the display), and the clone dialog with its lists filled. Pictures go to
// screens/network-settings.png, screens/network-settings-main.png,
// screens/network-settings-unlinked.png and screens/clone.png, one per test (a process each: see
// the folder's CMakeLists.txt).

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/devices/wx/WxCloneDialog.h"
#include "app/devices/wx/WxNetworkSettingsDialog.h"
#include "app/dialogs/wx/WxIpField.h"
#include "app/inventory/SockCont.h"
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
// checked; a click on one checks it and clears the other, as a pair of radio buttons does; an
// address typed into its field.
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

  // An address typed key by key, dots included, as a user types it: a dot after a third digit
  // (which has moved on by itself already) skips no part.
  struct STyped {
    const char* keys;
    TIpOctets octets;
  };
  for (const STyped& typed : {STyped{"198.51.100.77", {198, 51, 100, 77}}, STyped{"10.0.0.5", {10, 0, 0, 5}},
                              STyped{"192.168.100.200", {192, 168, 100, 200}}, STyped{"1.255.2.3", {1, 255, 2, 3}}}) {
    CWxIpField* field = dialog->IpField(IDC_NET_MAIN_IP);
    field->Clear();
    const wxRect first = field->Part(0)->GetScreenRect();
    ASSERT_TRUE(xkeys::Click(first.x + first.width / 2, first.y + first.height / 2));
    ASSERT_TRUE(kvtest::RunUntil([field] { return field->Part(0)->HasFocus(); })) << typed.keys;
    ASSERT_TRUE(xkeys::Type(typed.keys));
    const std::string last = std::string(typed.keys).substr(std::string(typed.keys).rfind('.') + 1);
    ASSERT_TRUE(kvtest::RunUntil([field, &last] { return field->Part(3)->GetValue() == last; })) << typed.keys;
    ASSERT_TRUE(kvtest::RunUntilIdle());
    EXPECT_EQ(field->GetOctets(), typed.octets) << typed.keys;
  }
  ASSERT_TRUE(click(IDC_NET_MAIN_AUTO));
  ASSERT_TRUE(kvtest::RunUntil([dialog] { return dialog->IsChecked(IDC_NET_MAIN_AUTO); }));
  ASSERT_TRUE(kvtest::RunUntilIdle());
  EXPECT_FALSE(dialog->IsChecked(IDC_NET_MAIN_MANUAL));
  EXPECT_FALSE(dialog->IpField(IDC_NET_MAIN_IP)->IsEnabled());
  dialog->Hide();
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
