#pragma once

// The owner of the program's one monitor profile: the group model, the monitor processing and the
// remote manager, bound to the units of the inventory (the profile unit, up to 16 hardware remotes
// and the desktop controller's front panel, which is the profile unit itself when it is a "Selva").

#include "ChannelMap.h"
#include "GroupModel.h"
#include "IKvInvent.h"
#include "IKvInventCallback.h"
#include "IKvInventParam.h"
#include "IKvInventParamCB.h"
#include "IKvProfMan.h"
#include "MonitorProcessing.h"
#include "RemoteManager.h"
#include "shared/Conversions.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CEuConMaster;

// How the profile manager makes the parts it owns and reaches a device's unit.
struct SProfileParts {
  // The monitor processing on the model's groups, with its copy of the profile-modified callback;
  // CMonProcProf when not given.
  std::function<std::unique_ptr<IMonitorProcessing>(IKvGroups*, std::function<void(bool)>)>
      makeMonitorProcessing;
  // The remote manager on the profile, with its copy of the profile-modified callback;
  // CGulmoManager when not given.
  std::function<std::unique_ptr<IRemoteManager>(IKvProfMan*, std::function<void(bool)>)> makeRemoteManager;
  // The unit record of a discovered device's link; null while the device has no link or the link
  // no unit. The inventory's own links (UnitRecordOfDevice) when not given.
  std::function<SUnitRecord*(SDevInfo*)> unitRecordOf;
};

class CProfileManager : public CGroupModel,
                        public IKvProfMan,
                        public IKvInventCallback,
                        public IKvInventParamCB,
                        public CConversions {
 public:
  // The inventory also gives the parameter listener registration (IKvInventParam).
  CProfileManager(IKvInvent* inventory, std::function<void()> rediscover,
                  std::function<void(bool)> profileModified, SProfileParts parts = {});
  ~CProfileManager() override;

  // --- IKvProfMan ------------------------------------------------------------------------------
  HRESULT SetMonitorActive(unsigned profile, bool active, int options) override;
  HRESULT FreezeMonitor(unsigned profile, bool freeze) override;
  bool IsMonitorActive(unsigned profile) override;
  IKvParams* GetMonitorParams(unsigned profile) override;
  IKvGroups* GetGroups() override { return this; }
  IKvGulmoConfig* GetGulmoConfig() override;

  // --- IKvGroups: profile unit and remotes -------------------------------------------------------
  HRESULT SetProfileUnit(std::wstring serial, bool remote, int slot) override;
  HRESULT RemoveRemote(unsigned slot) override;
  std::wstring GetProfileUnitName() override { return m_unitSerial; }
  IKvParams* GetProfileUnit(int* lockOwner) override;

  // --- inventory observers ---------------------------------------------------------------------
  HRESULT OnUnitStateChanged(std::wstring name, int state) override;
  HRESULT OnUnitListChanged(unsigned count, const SUnitEntry* list) override;
  tKvResult OnUnitParChanged(SSerialInfo* port, SDevInfo* device, int event, unsigned index, float value,
                             const std::wstring* text) override;

  // Empties the profile. thaw: thaw the EuCon node afterwards when it was not frozen before.
  // Returns whether the node was frozen before.
  bool CloseProfile(bool thaw);
  void SetEuConMaster(std::shared_ptr<CEuConMaster> master);
  // The parameter set of the listed unit whose serial parameter reads `serial`; null when none.
  IKvParams* FindUnitParams(const std::wstring& serial);
  // The discovered device with that serial; null when none.
  SDevInfo* LookUpDevice(const std::wstring& serial);

  // Builds the channel maps of the unit that is to become the profile unit (newMap) and of the
  // current one (profileMap). False when the new unit is not listed, or when neither the stored
  // cards nor a profile unit are known.
  bool CheckUnitHardware(const std::wstring& newUnit, const std::wstring& profileUnit,
                         const std::wstring& profileType, const CardList& profileCards, ChannelMap& newMap,
                         ChannelMap& profileMap);
  // The identity map of a unit of the given type with these boards. Always a full map; positions of
  // missing or unknown boards, and every position of a model outside the three card families, stay
  // kind 0.
  static ChannelMap BuildChannelMap(const std::wstring& typeName, const CardList& cards);
  // The boards of a unit: every slot whose fitted value is above 0.5.
  static CardList ReadUnitCards(IKvParams* unit);

  // What a profile file named for the profile unit; handed to the next profile-unit change.
  void SetFileProfileUnit(std::wstring serial, std::wstring typeName, CardList cards);

  std::wstring GetProfileUnitType() const { return m_unitType; }

 private:
  HRESULT SetRemoteSlot(const std::wstring& serial, int slot, SDevInfo* dev);
  HRESULT SetMainUnit(const std::wstring& serial, SDevInfo* dev);
  SUnitRecord* UnitRecordOf(SDevInfo* dev);
  // The parameter set of a device's unit; null without link or unit.
  IKvParams* DeviceParams(SDevInfo* dev);
  // The device's unit reports identity, configuration and data and nothing else.
  bool DeviceReady(SDevInfo* dev);
  std::wstring* RemoteSerials() { return m_remotes ? m_remotes->GetRemoteSerials() : nullptr; }

  IKvInvent* m_inventory = nullptr;
  IKvInventParam* m_inventParam = nullptr;
  unsigned m_inventHandle = 0;
  unsigned m_paramHandle = 0;
  std::function<void()> m_rediscover;
  std::function<SUnitRecord*(SDevInfo*)> m_unitRecordOf;
  std::shared_ptr<CEuConMaster> m_euCon;
  std::unique_ptr<IMonitorProcessing> m_monProc;
  std::unique_ptr<IRemoteManager> m_remotes;

  std::wstring m_unitSerial;
  std::wstring m_unitType;
  int m_lockOwner = 0;

  // Read from a profile file.
  std::wstring m_fileUnitSerial;
  std::wstring m_fileUnitType;
  bool m_fileMonitorOn = false;
  CardList m_fileCards;
  bool m_remoteLoading[kRemoteSlots] = {};
};
