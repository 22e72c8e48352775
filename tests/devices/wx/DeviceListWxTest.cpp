// The device list as the user sees it: serial devices, two network units (one failing) and the
// selected unit's cards, an in-place edit of a unit name that Return commits and Escape cancels,
// one that goes on over its unit's row while the list is filled anew, one ended by a click on
// another unit's name that the rename moved, and one left open in the
// list run modally under a window manager that closes it on Alt+F4. Pictures go to
// screens/device-list.png, screens/device-list-editing.png,
// screens/device-list-editing-after-a-refill.png, screens/device-list-editing-the-clicked-unit.png
// and screens/device-list-closing-by-alt-f4.png. On a screen scaled twice, every control can be
// reached (screens/device-list-scaled-twice*.png). Where another program holds the units' answer
// port, a line says so (screens/device-list-without-the-answer-port.png). A tick in a list
// scrolled down leaves the rows where they were (screens/device-list-scrolled-after-a-tick.png).

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/renderer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "app/devices/wx/WxDeviceListDialog.h"
#include "app/dialogs/wx/WxReportList.h"
#include "devices/DeviceListDoubles.h"
#include "tests/support/WindowManager.h"
#include "tests/support/WxAltF4.h"
#include "tests/support/WxDialogs.h"
#include "tests/support/XKeys.h"

namespace dev_test {
namespace {

using kvtest::RunUntil;
using kvtest::RunUntilIdle;
using wxdialogs::StartWx;

// How many pixels of part's area in screens/<name>.png, a picture of top, differ from the colour
// at the area's lower right corner (its background).
int DrawnPixels(const std::string& name, wxWindow* top, wxWindow* part) {
  wxImage image;
  if (!image.LoadFile(wxdialogs::ScreenPath(name), wxBITMAP_TYPE_PNG)) return 0;
  const wxRect area = wxRect(part->GetScreenPosition() - top->GetScreenPosition(), part->GetClientSize())
                          .Intersect(wxRect(image.GetSize()));
  if (area.IsEmpty()) return 0;
  const wxPoint corner = area.GetBottomRight();
  const unsigned char* back = image.GetData() + 3 * (corner.y * image.GetWidth() + corner.x);
  int drawn = 0;
  for (int y = area.y; y <= area.GetBottom(); ++y)
    for (int x = area.x; x <= area.GetRight(); ++x)
      drawn += std::memcmp(image.GetData() + 3 * (y * image.GetWidth() + x), back, 3) != 0;
  return drawn;
}

void PressKey(wxWindow* dialog, int key) {
  wxKeyEvent event(wxEVT_CHAR_HOOK);
  event.m_keyCode = key;
  event.SetEventObject(dialog);
  dialog->GetEventHandler()->ProcessEvent(event);
}

// A studio: a serial converter and a spare port, two connected network units (the second with a
// failing power supply and card) and one not connected.
class DeviceListWx : public DeviceListTest {
 protected:
  void MakeStudio() {
    SSerialInfo port;
    port.portName = L"ttyUSB0";
    port.friendlyName = L"USB Serial Converter (ttyUSB0)";
    port.available = true;
    SSerialInfo spare;
    spare.portName = L"ttyS0";
    spare.friendlyName = L"Serial port (ttyS0)";
    spare.available = true;
    script->ports = {port, spare};
    MakeInventory();
    script->unitRows.push_back(BaseRows(L"Ferro", 2, L"Booth converter", L"F-20417", 2));
    ASSERT_EQ(inventory->AddUnit(inventory->GetPort(0), nullptr), S_OK);
    script->units.back()->SetStatus(US_READY);

    SDevInfo* a = Discover(L"A-10233", L"198.51.100.20", 1, L"Control Room", 1);
    SDevInfo* b = Discover(L"A-10871", L"198.51.100.21", 1, L"Live Room", 2);
    Discover(L"A-11002", L"198.51.100.22", 1, L"Spare", 3);
    auto rowsA = BaseRows(L"Varro", 1, L"Control Room", L"A-10233");
    std::vector<std::wstring> states = {L"Empty", L"OK", L"Fail"};
    const wchar_t* names[] = {L"Main board", L"AD 8 ch", L"DA 8 ch", L"Dante"};
    const u32 keys[] = {0, 7, 8, 10};
    for (int i = 0; i < 4; ++i) {
      SDevRow status{0x1000048, keys[i], 1.0f, L"", VT_LIST};
      status.max = 2;
      status.options = states;
      rowsA.push_back(status);
      rowsA.push_back({0x1000050, keys[i], 0, names[i], VT_STRING});
      rowsA.push_back({0x1000058, keys[i], 0, L"Rev. " + std::to_wstring(i + 1), VT_STRING});
      rowsA.push_back({0x1000060, keys[i], 0, L"C" + std::to_wstring(4711 + i), VT_STRING});
      rowsA.push_back({0x1000068, keys[i], 0, L"5.8." + std::to_wstring(i), VT_STRING});
    }
    rowsA.push_back({0x800e8, 0, 0});
    Connect(a, rowsA);
    auto rowsB = BaseRows(L"Varro", 2, L"Live Room", L"A-10871");
    rowsB.push_back({0x800e8, 1, 1});
    rowsB.push_back({0x1000048, 9, 2});
    live = Connect(b, rowsB);
    registry = 1;

    env.readShowSerialDevices = [this](u32* v) {
      *v = registry.value_or(0);
      return true;
    };
    env.writeShowSerialDevices = [this](u32 v) { registry = v; };
  }
  DevUnit* live = nullptr;
  SDeviceListEnv env;
};

TEST_F(DeviceListWx, ShowsTheUnitsAndEditsANameInPlace) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  MakeStudio();
  // Opening it gives the toolkit nothing to complain about (a control smaller than its content).
  testing::internal::CaptureStderr();
  auto* dialog = new CWxDeviceListDialog(nullptr, inventory.get(), env);
  dialog->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog->ListWindow(IDC_DEVLIST_IP)->RowsWindow()}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  CSerialList& rules = dialog->Rules();
  IReportList& ip = *dialog->GetList(IDC_DEVLIST_IP);
  ASSERT_EQ(ip.GetItemCount(), 3);
  int rowA = -1, rowB = -1;
  for (int r = 0; r < 3; ++r) {
    if (ip.GetItemText(r, 6) == "A-10233") rowA = r;
    if (ip.GetItemText(r, 6) == "A-10871") rowB = r;
  }
  ASSERT_GE(rowA, 0);
  ASSERT_GE(rowB, 0);
  EXPECT_EQ(ip.GetItemText(rowB, 2), "PSU 2 Fail, Card 3 Fail");
  EXPECT_EQ(ip.GetItemText(rowA, 2), "OK");
  EXPECT_TRUE(ip.GetCheck(rowA));
  ip.SetItemState(rowA, LIST_STATE_SELECTED | LIST_STATE_FOCUSED, LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
  rules.FillCardList();
  EXPECT_EQ(dialog->GetList(IDC_DEVLIST_CARDS)->GetItemCount(), 4);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog->ListWindow(IDC_DEVLIST_IP)->RowsWindow(),
                                                 dialog->ListWindow(IDC_DEVLIST_CARDS)->RowsWindow()}));
  EXPECT_TRUE(wxdialogs::Capture(dialog, "device-list"));

  // A name is edited in place: the click on a ready unit's cell opens the editor over it.
  SEditListClick click{IDC_DEVLIST_IP, rowB, 5};
  rules.OnEditListClick(click);
  ASSERT_TRUE(rules.IpList().IsEditing());
  auto* editor = dialog->ListWindow(IDC_DEVLIST_IP)->EditorWindow();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->IsShownOnScreen());
  EXPECT_EQ(editor->GetValue(), "Live Room");
  long from = -1, to = -1;
  editor->GetSelection(&from, &to);
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, editor->GetLastPosition()) << "the field opens with its whole text selected";
  editor->ChangeValue("Live Room B");
  PressKey(dialog, WXK_RETURN);
  RunUntilIdle();
  EXPECT_FALSE(rules.IpList().IsEditing());
  EXPECT_FALSE(editor->IsShownOnScreen());
  ASSERT_FALSE(live->writes.empty());
  EXPECT_EQ(live->writes.back().second, L"Live Room B");
  EXPECT_TRUE(dialog->IsShown()) << "Return ended the edit, not the dialog";

  // Escape cancels: nothing is written.
  const std::size_t writes = live->writes.size();
  rules.OnEditListClick(SEditListClick{IDC_DEVLIST_IP, rowB, 4});
  ASSERT_TRUE(rules.IpList().IsEditing());
  editor->ChangeValue("42");
  PressKey(dialog, WXK_ESCAPE);
  RunUntilIdle();
  EXPECT_FALSE(rules.IpList().IsEditing());
  EXPECT_EQ(live->writes.size(), writes);
  EXPECT_TRUE(dialog->IsShown());

  dialog->Destroy();
  RunUntilIdle();
}

// Another program on this machine holds the units' answer port (a socket of the test's own, or
// any other program that already had it): the list of an inventory that came later says why no
// unit can be found, in a line between the buttons and "Show Serial Devices", wholly readable
// (screens/device-list-without-the-answer-port.png). The list of an inventory that listens is
// without that line.
TEST_F(DeviceListWx, ALineSaysThatAnotherProgramHoldsTheAnswerPort) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  MakeStudio();
  auto* listening = new CWxDeviceListDialog(nullptr, inventory.get(), env);
  listening->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(listening, {listening->ListWindow(IDC_DEVLIST_IP)->RowsWindow()}));
  ASSERT_NE(listening->FindWindow(IDC_DEVLIST_STATUS), nullptr);
  EXPECT_FALSE(listening->FindWindow(IDC_DEVLIST_STATUS)->IsShown());
  listening->Destroy();
  RunUntilIdle();

  // Bound as earlier Korvans bound it: with address reuse.
  const int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(holder, 0);
  const int on = 1;
  setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in port{};
  port.sin_family = AF_INET;
  port.sin_port = htons(10004);
  bind(holder, reinterpret_cast<sockaddr*>(&port), sizeof port);
  CInventoryMaster later([] {}, [](bool) {}, std::make_unique<CLinkFactory>());
  ASSERT_FALSE(later.HasDiscoveryListener());
  auto* dialog = new CWxDeviceListDialog(nullptr, &later, env);
  dialog->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog->ListWindow(IDC_DEVLIST_IP)->RowsWindow()}));
  auto* line = dynamic_cast<wxStaticText*>(dialog->FindWindow(IDC_DEVLIST_STATUS));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->IsShownOnScreen());
  wxString words = line->GetLabel();
  words.Replace("\n", " ");
  EXPECT_EQ(words.ToStdString(),
            "Another program on this machine uses UDP port 10004, so units cannot be found from here.");
  // Its text fits the line, which overlaps no other control and stays inside the dialog.
  const wxRect at = line->GetRect();
  const wxSize text = line->GetBestSize();
  EXPECT_LE(text.x, at.width);
  EXPECT_LE(text.y, at.height);
  EXPECT_TRUE(wxRect(dialog->GetClientSize()).Contains(at));
  for (int id : {IDC_DEVLIST_CLOSE, IDC_DEVLIST_REFRESH, IDC_DEVLIST_SHOW_SERIAL, IDC_DEVLIST_CARDS}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(dialog->FindWindow(id)->GetRect().Intersects(at));
  }
  EXPECT_TRUE(wxdialogs::Capture(dialog, "device-list-without-the-answer-port"));
  dialog->Destroy();
  RunUntilIdle();
  close(holder);
}

// On a desktop scaled to twice its size (a 1600 x 1200 screen that holds 800 x 600), the dialog is
// larger than the screen: it fits the screen, and every control can be reached (given the focus,
// it is scrolled to and lies within the dialog and the screen), also those of the lower edge.
TEST_F(DeviceListWx, OnAScreenScaledTwiceEveryControlCanBeReached) {
  setenv("GDK_SCALE", "2", 1);  // a process of its own: read as the toolkit starts
  if (!StartWx()) GTEST_SKIP() << "no display";
  const wxRect screen = wxDisplay(0u).GetClientArea();
  ASSERT_EQ(screen.GetSize(), wxSize(800, 600)) << "the toolkit did not take the scale";
  MakeStudio();
  auto* dialog = new CWxDeviceListDialog(nullptr, inventory.get(), env);
  dialog->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {dialog->ListWindow(IDC_DEVLIST_IP)->RowsWindow()}));
  EXPECT_TRUE(screen.Contains(dialog->GetScreenRect())) << "the dialog is larger than the screen";
  EXPECT_TRUE(wxdialogs::Capture(dialog, "device-list-scaled-twice"));
  const struct {
    int id;
    const char* name;
  } controls[] = {{IDC_DEVLIST_IP, "network list"},
                  {IDC_DEVLIST_CARDS, "card list"},
                  {IDC_DEVLIST_CLOSE, "Close"},
                  {IDC_DEVLIST_REFRESH, "Refresh"},
                  {IDC_DEVLIST_SHOW_SERIAL, "Show Serial Devices"}};
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    wxWindow* control = dialog->FindWindow(c.id);
    ASSERT_NE(control, nullptr);
    control->SetFocus();
    RunUntilIdle();
    const wxRect client(dialog->ClientToScreen(wxPoint(0, 0)), dialog->GetClientSize());
    // A list's corner at least: a list larger than what shows of the dialog scrolls itself.
    const wxRect at = control->GetScreenRect();
    const wxRect corner(at.GetTopLeft(), wxSize(std::min(at.width, 40), std::min(at.height, 20)));
    EXPECT_TRUE(client.Contains(c.id == IDC_DEVLIST_IP || c.id == IDC_DEVLIST_CARDS ? corner : at))
        << "at " << at.x << "," << at.y << " " << at.width << "x" << at.height << ", the dialog's client "
        << client.x << "," << client.y << " " << client.width << "x" << client.height;
    EXPECT_TRUE(screen.Contains(at.Intersect(client)));
  }
  EXPECT_TRUE(wxdialogs::Capture(dialog, "device-list-scaled-twice-at-its-buttons"));
  dialog->Destroy();
  RunUntilIdle();
}

// A port name wider than its column lets the serial list scroll sideways; the dialog laid out
// again at the same size leaves the list where it was scrolled to (the widths follow a new size).
TEST_F(DeviceListWx, AListScrolledSidewaysStaysThereWhenTheDialogIsLaidOutAgain) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  MakeStudio();
  inventory->GetPort(0)->friendlyName =
      L"USB Serial Converter (/dev/serial/by-id/usb-Ferro_Converter_F-20417-if00)";
  auto* dialog = new CWxDeviceListDialog(nullptr, inventory.get(), env);
  dialog->Show();
  CWxReportList* serial = dialog->ListWindow(IDC_DEVLIST_SERIAL);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {serial->RowsWindow()}));
  auto scrolledTo = [serial] {
    int x = 0, y = 0;
    serial->GetViewStart(&x, &y);
    return x;
  };
  serial->Face().Scroll(200, 0);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {serial->RowsWindow()}));
  const int scrolled = scrolledTo();
  ASSERT_GT(scrolled, 0) << "the list does not scroll sideways";
  // What the toolkit sends when it lays the dialog out again at the size it had (after a click
  // on a row refilled the card list and the cards' columns grew).
  wxSizeEvent same(dialog->GetSize(), dialog->GetId());
  same.SetEventObject(dialog);
  dialog->GetEventHandler()->ProcessEvent(same);
  // The list draws before anything else runs.
  serial->Update();
  RunUntilIdle();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(
      dialog, {serial->RowsWindow(), dialog->ListWindow(IDC_DEVLIST_CARDS)->RowsWindow()}));
  EXPECT_EQ(scrolledTo(), scrolled);
  dialog->Destroy();
  RunUntilIdle();
}

// A tick in a list scrolled down keeps the list where the user left it: after the tick's refill
// the row under the pointer is the unit the user ticked, so that the next click there reaches the
// unit the user sees (screens/device-list-scrolled-after-a-tick.png).
TEST_F(DeviceListWx, ATickInAScrolledListKeepsTheListWhereTheUserLeftIt) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  MakeInventory();
  for (int i = 0; i < 30; ++i)
    Discover(L"A-" + std::to_wstring(20100 + i), L"198.51.100." + std::to_wstring(100 + i), 1,
             L"Stage box " + std::to_wstring(i + 1), i + 1);
  auto* dialog = new CWxDeviceListDialog(nullptr, inventory.get(), env);
  dialog->Show();
  CWxReportList* ip = dialog->ListWindow(IDC_DEVLIST_IP);
  IReportList& rows = *dialog->GetList(IDC_DEVLIST_IP);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {ip->RowsWindow()}));
  ASSERT_GT(rows.GetItemCount(), ip->GetCountPerPage() + 10) << "the list shows too many of its rows";
  const SListRect first = rows.GetSubItemRect(0, 0);
  rows.Scroll(0, 10 * first.Height());
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {ip->RowsWindow()}));
  const long top = ip->GetTopItem();
  ASSERT_GT(top, 0) << "the list does not scroll";
  // The check box of the third row that shows.
  const int row = static_cast<int>(top) + 2;
  const std::string unit = rows.GetItemText(row, 6);
  wxRect cell;
  ASSERT_TRUE(ip->GetSubItemRect(row, 0, cell, wxLIST_RECT_BOUNDS));
  const int box = wxRendererNative::Get().GetCheckBoxSize(ip).x;
  const wxPoint at = ip->ClientToScreen(wxPoint(cell.x + 3 + box / 2, cell.y + cell.height / 2));
  ASSERT_TRUE(xkeys::Click(at.x, at.y));
  const std::wstring serial(unit.begin(), unit.end());
  ASSERT_TRUE(RunUntil([&] { return inventory->FindDevice(serial) && inventory->FindDevice(serial)->connected; }))
      << "the tick did not connect " << unit;
  RunUntilIdle();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {ip->RowsWindow()}));
  EXPECT_TRUE(wxdialogs::Capture(dialog, "device-list-scrolled-after-a-tick"));
  EXPECT_EQ(ip->GetTopItem(), top) << "the list scrolled";
  int flags = 0;
  const long under = ip->HitTest(ip->RowsWindow()->ScreenToClient(at), flags);
  ASSERT_GE(under, 0) << "no row under the pointer";
  EXPECT_EQ(rows.GetItemText(static_cast<int>(under), 6), unit) << "another unit lies under the pointer";
  EXPECT_TRUE(rows.GetCheck(static_cast<int>(under)));
  dialog->Destroy();
  RunUntilIdle();
}

// The open edit as the user sees it, in a test (a process) of its own.
// A click on the tick of a port the user may not open: the tick goes off again and the row says
// why (screens/device-list-port-access-denied.png).
TEST_F(DeviceListWx, AClickedPortThatIsNotTheUsersSaysAccessDenied) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  MakeStudio();
  auto* dialog = new CWxDeviceListDialog(nullptr, inventory.get(), env);
  dialog->Show();
  CWxReportList* serialList = dialog->ListWindow(IDC_DEVLIST_SERIAL);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {serialList->RowsWindow()}));
  IReportList& rows = *dialog->GetList(IDC_DEVLIST_SERIAL);
  int row = -1;
  for (int r = 0; r < rows.GetItemCount(); ++r)
    if (rows.GetItemText(r, 0) == "Serial port (ttyS0)") row = r;
  ASSERT_GE(row, 0);
  EXPECT_FALSE(rows.GetCheck(row));
  script->nextSerialOpen = HRESULT_FROM_WIN32(5);
  wxRect cell;
  ASSERT_TRUE(serialList->GetSubItemRect(row, 0, cell, wxLIST_RECT_BOUNDS));
  const int box = wxRendererNative::Get().GetCheckBoxSize(serialList).x;
  const wxPoint at = serialList->ClientToScreen(wxPoint(cell.x + 3 + box / 2, cell.y + cell.height / 2));
  ASSERT_TRUE(xkeys::Click(at.x, at.y));
  ASSERT_TRUE(RunUntil([&] { return rows.GetItemText(row, 1) == "Access denied"; }))
      << rows.GetItemText(row, 1);
  EXPECT_FALSE(rows.GetCheck(row));
  EXPECT_EQ(inventory->GetPort(1)->dataCom, nullptr);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {serialList->RowsWindow()}));
  EXPECT_TRUE(wxdialogs::Capture(dialog, "device-list-port-access-denied"));
  dialog->Destroy();
  RunUntilIdle();
}

TEST_F(DeviceListWx, PictureOfAnOpenEdit) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  MakeStudio();
  auto* dialog = new CWxDeviceListDialog(nullptr, inventory.get(), env);
  dialog->Show();
  CWxReportList* ipList = dialog->ListWindow(IDC_DEVLIST_IP);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {ipList->RowsWindow()}));
  IReportList& rows = *dialog->GetList(IDC_DEVLIST_IP);
  int row = -1;
  for (int r = 0; r < rows.GetItemCount(); ++r)
    if (rows.GetItemText(r, 6) == "A-10871") row = r;
  ASSERT_GE(row, 0);
  rows.SetItemState(row, LIST_STATE_SELECTED | LIST_STATE_FOCUSED, LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
  dialog->Rules().FillCardList();
  dialog->Rules().OnEditListClick(SEditListClick{IDC_DEVLIST_IP, row, 5});
  ASSERT_TRUE(dialog->Rules().IpList().IsEditing());
  wxTextCtrl* editor = ipList->EditorWindow();
  ASSERT_NE(editor, nullptr);
  editor->ChangeValue("Live Room B");
  // The picture is taken once the field is on the screen and the lists have drawn, however long
  // the machine takes for it.
  EXPECT_TRUE(RunUntil([&] { return editor->IsShownOnScreen(); })) << "the field is not on the screen";
  ASSERT_TRUE(wxdialogs::WaitForDrawing(
      dialog, {ipList->RowsWindow(), dialog->ListWindow(IDC_DEVLIST_CARDS)->RowsWindow()}));
  ASSERT_TRUE(dialog->Rules().IpList().IsEditing()) << "the edit ended by itself";
  EXPECT_TRUE(editor->IsShownOnScreen());
  EXPECT_TRUE(wxdialogs::Capture(dialog, "device-list-editing"));
  // The picture shows the lists' rows, not lists that have not drawn them yet: a row's texts and
  // grid lines are over 500 pixels, the open editor alone about 1000.
  const std::pair<int, int> drawn[] = {
      {IDC_DEVLIST_SERIAL, 1000}, {IDC_DEVLIST_IP, 3000}, {IDC_DEVLIST_CARDS, 500}};
  for (auto [id, least] : drawn) {
    SCOPED_TRACE(id);
    EXPECT_GT(DrawnPixels("device-list-editing", dialog, dialog->ListWindow(id)->RowsWindow()), least);
  }
  PressKey(dialog, WXK_ESCAPE);
  dialog->Destroy();
  RunUntilIdle();
}

// A unit's name being typed while the list is filled anew (a unit comes whose name sorts ahead of
// it): the field stays open with its text and the keyboard, over its unit's new row, the typing
// goes on, and Return gives the unit the whole name.
TEST_F(DeviceListWx, AnEditGoesOnOverItsUnitsRowWhenTheListIsFilledAnew) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  MakeStudio();
  auto* dialog = new CWxDeviceListDialog(nullptr, inventory.get(), env);
  dialog->Show();
  CWxReportList* ipList = dialog->ListWindow(IDC_DEVLIST_IP);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {ipList->RowsWindow()}));
  IReportList& rows = *dialog->GetList(IDC_DEVLIST_IP);
  auto rowOf = [&rows](const char* serial) {
    for (int r = 0; r < rows.GetItemCount(); ++r)
      if (rows.GetItemText(r, 6) == serial) return r;
    return -1;
  };
  const int before = rowOf("A-10871");
  ASSERT_GE(before, 0);
  dialog->Rules().OnEditListClick(SEditListClick{IDC_DEVLIST_IP, before, 5});
  ASSERT_TRUE(dialog->Rules().IpList().IsEditing());
  wxTextCtrl* editor = ipList->EditorWindow();
  ASSERT_TRUE(RunUntil([&] { return editor->HasFocus(); })) << "the field has no keyboard";
  ASSERT_TRUE(xkeys::Type("Vocal"));
  ASSERT_TRUE(RunUntil([&] { return editor->GetValue() == "Vocal"; }));

  // A unit answers whose name sorts ahead of the edited one's: the list is filled anew.
  Discover(L"A-10001", L"198.51.100.23", 1, L"Booth", 6);
  const int after = rowOf("A-10871");
  ASSERT_EQ(after, before + 1) << "the unit did not move down a row";
  ASSERT_TRUE(dialog->Rules().IpList().IsEditing()) << "the refill ended the edit";
  EXPECT_EQ(dialog->Rules().IpList().GetResult().row, after);
  EXPECT_EQ(editor->GetValue(), "Vocal");
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_TRUE(editor->HasFocus()) << "the field lost the keyboard";
  ASSERT_TRUE(xkeys::Type(" Booth"));
  ASSERT_TRUE(RunUntil([&] { return editor->GetValue() == "Vocal Booth"; }))
      << "the field holds \"" << editor->GetValue() << "\"";
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {ipList->RowsWindow()}));
  // The field lies over the unit's name cell in its new row.
  wxRect cell;
  ASSERT_TRUE(ipList->GetSubItemRect(after, 5, cell, wxLIST_RECT_BOUNDS));
  const wxRect onScreen(ipList->ClientToScreen(cell.GetPosition()), cell.GetSize());
  const wxRect field = editor->GetScreenRect();
  EXPECT_TRUE(onScreen.Contains(wxPoint(field.x + field.width / 2, field.y + field.height / 2)))
      << "the field is not over the unit's name";
  EXPECT_TRUE(wxdialogs::Capture(dialog, "device-list-editing-after-a-refill"));
  PressKey(dialog, WXK_RETURN);
  RunUntilIdle();
  EXPECT_FALSE(dialog->Rules().IpList().IsEditing());
  ASSERT_FALSE(live->writes.empty()) << "the typed name was lost";
  EXPECT_EQ(live->writes.back().second, L"Vocal Booth");
  dialog->Destroy();
  RunUntilIdle();
}

// A unit's name typed, then a click with the mouse on another unit's name: the click ends the
// edit, whose name sorts the renamed unit down the list when the unit reports it (the list is
// filled anew before the click is told); the click still opens the name of the unit it was
// made on, which is also the one selected.
TEST_F(DeviceListWx, AClickOnAnotherUnitsNameThatARenameMovedEditsThatUnit) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  MakeStudio();
  auto* dialog = new CWxDeviceListDialog(nullptr, inventory.get(), env);
  dialog->Show();
  CWxReportList* ipList = dialog->ListWindow(IDC_DEVLIST_IP);
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {ipList->RowsWindow()}));
  IReportList& rows = *dialog->GetList(IDC_DEVLIST_IP);
  auto rowOf = [&rows](const char* serial) {
    for (int r = 0; r < rows.GetItemCount(); ++r)
      if (rows.GetItemText(r, 6) == serial) return r;
    return -1;
  };
  auto clickName = [ipList](int row) {
    wxRect cell;
    if (!ipList->GetSubItemRect(row, 5, cell, wxLIST_RECT_BOUNDS)) return false;
    const wxPoint at = ipList->ClientToScreen(wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2));
    return xkeys::Click(at.x, at.y);
  };
  ASSERT_EQ(rowOf("A-10233"), 0);  // "Control Room", then "Live Room", then "Spare"
  ASSERT_EQ(rowOf("A-10871"), 1);
  ASSERT_TRUE(clickName(0));
  ASSERT_TRUE(RunUntil([&] { return dialog->Rules().IpList().IsEditing(); })) << "no edit opened";
  wxTextCtrl* editor = ipList->EditorWindow();
  ASSERT_TRUE(RunUntil([&] { return editor->HasFocus(); })) << "the field has no keyboard";
  ASSERT_TRUE(xkeys::Type("Zeta Room"));
  ASSERT_TRUE(RunUntil([&] { return editor->GetValue() == "Zeta Room"; }));
  ASSERT_TRUE(clickName(1));
  ASSERT_TRUE(RunUntil([&] {
    return rows.GetItemText(rowOf("A-10233"), 5) == "Zeta Room" && dialog->Rules().IpList().IsEditing() &&
           !wxTheApp->HasPendingEvents();
  })) << "the rename was not written, or no edit opened";
  ASSERT_NE(rowOf("A-10871"), 1) << "the rename did not move the rows";
  EXPECT_EQ(dialog->Rules().IpList().GetResult().row, rowOf("A-10871")) << "another unit's name opened";
  EXPECT_EQ(editor->GetValue(), "Live Room");
  EXPECT_EQ(rows.GetNextSelected(-1), rowOf("A-10871")) << "another unit is selected";
  ASSERT_TRUE(wxdialogs::WaitForDrawing(dialog, {ipList->RowsWindow()}));
  // The field lies over the name cell, also once the columns took the widths of the new texts.
  wxRect cell;
  ASSERT_TRUE(ipList->GetSubItemRect(rowOf("A-10871"), 5, cell, wxLIST_RECT_BOUNDS));
  const wxRect onScreen(ipList->ClientToScreen(cell.GetPosition()), cell.GetSize());
  const wxRect field = editor->GetScreenRect();
  EXPECT_LE(std::abs(field.x - onScreen.x), 2) << "the field is beside the unit's name";
  EXPECT_LE(std::abs(field.GetRight() - onScreen.GetRight()), 2);
  EXPECT_TRUE(onScreen.Contains(wxPoint(field.x + field.width / 2, field.y + field.height / 2)));
  EXPECT_TRUE(wxdialogs::Capture(dialog, "device-list-editing-the-clicked-unit"));
  PressKey(dialog, WXK_ESCAPE);
  dialog->Destroy();
  RunUntilIdle();
}

// A unit's name typed and left open in the list run as the program runs it, closed by the window
// manager on Alt+F4 while the field still has the keyboard: the typed name goes to the unit, as
// when the field loses the keyboard to the close button's click.
TEST_F(DeviceListWx, ANameLeftOpenIsWrittenWhenTheWindowManagerClosesTheList) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  kvtest::CWindowManager manager;
  ASSERT_TRUE(manager.Runs()) << "openbox does not run (scripts/deps installs it)";
  MakeStudio();
  wxdialogs::RunAndCloseWithAltF4(
      [this] { ShowDeviceList(nullptr, inventory.get(), env); },
      [](wxDialog* shown) {
        auto* dialog = dynamic_cast<CWxDeviceListDialog*>(shown);
        ASSERT_NE(dialog, nullptr);
        IReportList& rows = *dialog->GetList(IDC_DEVLIST_IP);
        int row = -1;
        for (int r = 0; r < rows.GetItemCount(); ++r)
          if (rows.GetItemText(r, 6) == "A-10871") row = r;
        ASSERT_GE(row, 0);
        dialog->Rules().OnEditListClick(SEditListClick{IDC_DEVLIST_IP, row, 5});
        ASSERT_TRUE(dialog->Rules().IpList().IsEditing());
        wxTextCtrl* editor = dialog->ListWindow(IDC_DEVLIST_IP)->EditorWindow();
        ASSERT_TRUE(RunUntil([&] { return editor->HasFocus(); })) << "the field has no keyboard";
        ASSERT_TRUE(xkeys::Type("Vocal Booth"));
        ASSERT_TRUE(RunUntil([&] { return editor->GetValue() == "Vocal Booth"; }))
            << "the field holds \"" << editor->GetValue() << "\"";
        wxdialogs::Capture(dialog, "device-list-closing-by-alt-f4");
        ASSERT_TRUE(dialog->Rules().IpList().IsEditing());
      },
      [this] { return !live->writes.empty() && live->writes.back().second == L"Vocal Booth"; });
  ASSERT_FALSE(live->writes.empty()) << "the typed name was lost";
  EXPECT_EQ(live->writes.back().second, L"Vocal Booth");
}

}  // namespace
}  // namespace dev_test
