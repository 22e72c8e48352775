#pragma once

// What the hardware-remote page ("Gulmo") and the desktop-controller page ("Selva") share: the
// profile's group model, monitor parameter set and remote configuration they work through, the
// switch list that shows the keys of the selected layer with their assignments and offers the
// assignment menu, and the notifications both follow in the same way. UI thread only.

#include <memory>

#include "IKvGrpCallback.h"
#include "IKvGulmoConfig.h"
#include "IKvInventParamCB.h"
#include "app/dialogs/DialogUi.h"
#include "app/dialogs/ReportList.h"
#include "app/profile_editor/MonCtrlPage.h"
#include "app/profile_editor/RemotePageEnv.h"
#include "shared/Conversions.h"

class IKvGroups;
class IKvParams;
class IKvProfMan;

class CRemoteKeyPage : public CMonCtrlPage,
                       public IKvGulmoConfCallback,
                       public IKvInventParamCB,
                       public IKvGrpCallback,
                       public CConversions {
 public:
  CRemoteKeyPage(const CRemoteKeyPage&) = delete;
  CRemoteKeyPage& operator=(const CRemoteKeyPage&) = delete;

  // Alive while the page is: a window that may outlive its page checks it before it calls back.
  std::weak_ptr<bool> AliveToken() const { return m_alive; }
  virtual bool HasWindow() const = 0;
  virtual void FillSwitchList() = 0;

  // A renamed group: the switch list's texts again.
  HRESULT OnGroupChanged(unsigned event, int groupId, int element) override;

 protected:
  CRemoteKeyPage(IKvGroups* groups, IKvProfMan* profileManager, SRemotePageEnv env);

  // Shows an assignment's texts in the switch-list row whose item data is `control`; the row, or
  // -1 when there is none (or no window).
  int ShowAssignment(unsigned control, const SKeyAssign& assignment);
  // The switch list's menu for the row under the mouse (selected first; -1 keeps the selection):
  // the assignment menu for the selected row's control, tracked. The chosen command id, with the
  // control in *control; 0 when nothing was chosen or there is no selected row. levelControl is
  // the control that is offered the level rows only.
  u32 TrackAssignMenu(int row, unsigned levelControl, unsigned* control);
  // Whether a unit's changed row is its serial number, unit ID or name; *result is what the
  // notification returns (KV_BAD_ARG without group model or unit record).
  bool IsIdentityChange(SDevInfo* device, unsigned index, tKvResult* result) const;

  IKvGroups* m_groups;
  IKvProfMan* m_profileManager;
  IKvParams* m_monitorSet = nullptr;
  IKvGulmoConfig* m_config = nullptr;
  SRemotePageEnv m_env;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  IReportList* m_switches = nullptr;
  IDialogUi* m_ui = nullptr;
};
