// The firmware update as the user sees it in the middle of a transfer: the file being programmed,
// the progress text and the bar, "File ..." unavailable. Picture: screens/firmware-update.png.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include "app/devices/wx/WxFlashProg.h"
#include "devices/DeviceListDoubles.h"
#include "devices/FlashTestFiles.h"
#include "support/WxDialogs.h"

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

}  // namespace
}  // namespace dev_test
