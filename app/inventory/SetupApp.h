#pragma once

// What the setting file reaches of the application: its inventory, the EuCon and MIDI masters,
// the editor's view states, rediscovery, the setup-modified mark and the user's answers. The
// application implements it; each of the masters and the view states may be absent (null).

#include <string>

#include "app/inventory/Prompts.h"

class CInventoryMaster;
class CMidiMaster;
class ILOParams;

class IKvSetupApp {
 public:
  virtual CInventoryMaster* GetInventory() = 0;
  // Whether the application holds a EuCon master (EuCon control is on).
  virtual bool HasEuConMaster() = 0;
  virtual void EnableEuCon(bool enable) = 0;
  virtual CMidiMaster* GetMidiMaster() = 0;
  virtual ILOParams* GetViewStates() = 0;
  // Starts a discovery pass.
  virtual void RescanDevices() = 0;
  virtual bool IsSetupModified() = 0;
  virtual void SetSetupModified(bool modified) = 0;
  // A warning box with Abort, Retry and Ignore (modal; the UI thread's other windows go on).
  virtual EPromptAnswer AskAbortRetryIgnore(const std::wstring& text) = 0;
  // A warning box with OK.
  virtual void ShowWarning(const std::wstring& text) = 0;

 protected:
  ~IKvSetupApp() = default;
};
