#pragma once

// The "Firmware Update" window in wx (179 x 82 dialog units): which file is being programmed, the
// progress text and bar, "File ..." and "Cancel", fed to the firmware update's rules, which it
// owns. RunFirmwareUpdate is what the device list's "Firmware Update..." entry runs.

#include <wx/dialog.h>

#include <functional>
#include <memory>

#include "app/devices/FlashProg.h"

class CInventoryMaster;
class CSerialList;
class CWxDialogUi;
class IDialogUi;
class wxGauge;
class wxStaticText;
struct SDevInfo;

class CWxFlashProg final : public wxDialog, public IFlashProgWindow {
 public:
  // Boxes go to `ui` when one is given (tests), else to wx message boxes over the dialog.
  CWxFlashProg(wxWindow* parent, CInventoryMaster* inventory, SDevInfo* device, SFlashProgEnv env,
               IDialogUi* ui = nullptr);
  ~CWxFlashProg() override;

  CFlashProg& Rules() { return *m_rules; }

  // ---- IFlashProgWindow ----
  void SetItemText(int id, const std::wstring& text) override;
  void SetProgress(int percent) override;
  void EnableItem(int id, bool enable) override;
  void EndDialog(int result) override;

 private:
  wxStaticText* m_fileText = nullptr;
  wxStaticText* m_progressText = nullptr;
  wxGauge* m_bar = nullptr;
  std::unique_ptr<CWxDialogUi> m_ui;
  std::unique_ptr<CFlashProg> m_rules;
};

// The firmware update's surroundings in the program: the file-open dialog for .flash files and the
// working folder "WorkDir" of the settings.
SFlashProgEnv MakeFlashProgEnv(wxWindow* parent);

// Runs the firmware update modally for the device; while it runs, the device list passes the
// unit's state changes to it. `programEnding` tells whether the program ends
// (SFlashProgEnv::programEnding); a dialog ended from outside is ended as the program's end ends it.
void RunFirmwareUpdate(wxWindow* parent, CInventoryMaster* inventory, CSerialList& list, SDevInfo* device,
                       std::function<bool()> programEnding = {});
