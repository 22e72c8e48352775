#pragma once

// The remote manager of the monitor profile: the serials of the 16 hardware remote slots, the
// clients of the remotes (CGulmoClient) and of the desktop controller's front panel
// (CSelvaFpClient, remote 256) with their key and layer assignments, the defaults of those
// assignments, and the clients' indicators kept in step with the monitor parameters.

#include "GulmoClient.h"
#include "IKvGroups.h"
#include "IKvGrpCallback.h"
#include "IKvGulmoConfig.h"
#include "IKvParCallback.h"
#include "IKvParams.h"
#include "IKvProfMan.h"
#include "RemoteManager.h"
#include "SelvaFpClient.h"
#include "shared/ObserverSlots.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

class CGulmoManager : public IKvGrpCallback,
                      public IKvParCallback,
                      public IKvGulmoConfig,
                      public IRemoteManager {
 public:
  // Without a profile the manager has no tables and refuses everything.
  CGulmoManager(IKvProfMan* profile, std::function<void(bool)> profileModified);
  ~CGulmoManager() override;
  CGulmoManager(const CGulmoManager&) = delete;
  CGulmoManager& operator=(const CGulmoManager&) = delete;

  // --- IKvGrpCallback: nothing to do --------------------------------------------------------------
  HRESULT OnGroupChanged(unsigned, int, int) override { return S_OK; }
  HRESULT OnProfileChanged(unsigned, unsigned) override { return S_OK; }

  // --- IKvParCallback: the monitor parameters ------------------------------------------------------
  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring* text) override;

  // --- IKvGulmoConfig ------------------------------------------------------------------------------
  const std::wstring* GetRemoteNames() override;
  HRESULT SetKeyAssign(unsigned remote, unsigned layer, unsigned key, SKeyAssign assignment) override;
  HRESULT GetKeyAssign(unsigned remote, unsigned layer, unsigned key, SKeyAssign* out) override;
  HRESULT AssignDefaultKeys(unsigned remote, int layer, int monitor) override;
  HRESULT SetLayerActive(unsigned remote, unsigned layer, bool active) override;
  bool GetLayerActive(unsigned remote, unsigned layer) override;
  std::unique_ptr<SKeyAssign[]> GetLayerKeys(unsigned remote, unsigned layer, unsigned* count) override;
  HRESULT SetLayerKeys(unsigned remote, unsigned layer, unsigned count, const SKeyAssign* keys) override;
  unsigned RegisterConfCallback(IKvGulmoConfCallback* cb) override;
  bool UnregisterConfCallback(unsigned handle) override;

  // --- what the profile manager asks -----------------------------------------------------------------
  std::wstring* GetRemoteSerials() override;
  bool HasClient(unsigned remote) override;
  HRESULT SetClient(unsigned remote, bool create, IKvParams* unit) override;
  HRESULT SetRemoteUnit(unsigned remote, bool active, IKvParams* unit) override;
  IKvGulmoConfig* GetGulmoConfig() override { return this; }

  // --- the default assignments ---------------------------------------------------------------------
  // A remote layer from the monitor's controls, switched on.
  HRESULT AssignRemoteLayerDefaults(unsigned remote, unsigned layer, int monitor);
  // A desktop controller row from the monitor's controls, switched on.
  HRESULT AssignDeskRowDefaults(unsigned row, int monitor);

  // The clients; null while a slot has none.
  CGulmoClient* RemoteClient(unsigned slot) const;
  CSelvaFpClient* DeskClient() const { return m_desk.get(); }

 private:
  HRESULT SetRemoteKey(unsigned remote, unsigned layer, unsigned key, SKeyAssign a);
  HRESULT SetDeskKey(unsigned row, unsigned key, SKeyAssign a);
  // The key-mode rules every assigned key follows (the remote's level encoder excepted).
  void NormaliseMode(SKeyAssign* a);
  void NotifyConf(int event, unsigned remote, unsigned layer, int key, const SKeyAssign& a);
  void Modified();
  // The row of a monitor parameter; -1 when the set lacks it.
  int MonitorRow(u32 paramId, u32 key);
  // The Active row of element `element` of the monitor's group of that type; -1 when none.
  int ElementActiveRow(unsigned groupType, int monitor, u32 element);
  // Clears every key of desktop row `row` and switches it off.
  void ClearDeskRow(unsigned row);
  // Moves the desktop rows of a monitor whose output role changed.
  void FollowOutputRole(int monitor, float role);

  IKvProfMan* m_profile = nullptr;
  IKvGroups* m_groups = nullptr;
  IKvParams* m_monitor = nullptr;
  unsigned m_grpHandle = 0;
  unsigned m_parHandle = 0;
  std::function<void(bool)> m_profileModified;
  bool m_hasTables = false;
  std::array<std::wstring, kRemoteSlots> m_serials;
  std::array<std::unique_ptr<CGulmoClient>, kRemoteSlots> m_clients;
  std::unique_ptr<CSelvaFpClient> m_desk;
  CObserverSlots<IKvGulmoConfCallback, 16> m_observers;
};
