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
#include "app/inventory/LoadingStatus.h"
#include "shared/Conversions.h"

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CEuConMaster;

// A key colour as four bytes.
struct SRgbaColour {
  u8 red = 0;
  u8 green = 0;
  u8 blue = 0;
  u8 alpha = 0;
};

// Unpacks a 0xRRGGBB number (alpha 255). Each component whose byte in `scale` (red: bits 0..7,
// green: 8..15, blue: 16..23) is not 0 becomes component / scale byte x 255; 0xFFFFFFFF leaves
// the components as they are.
void RgbToColour(SRgbaColour* colour, u32 rgb, u32 scale);

// One monitor parameter value read for import: the key as in the file (group id in the high 16
// bits).
struct SImportParam {
  u32 paramId = 0;
  u32 key = 0;
  float value = 0.0f;
  std::wstring text;
};

// A custom format read for import: the format id as in the file; its layout holds only the
// channel codes.
struct SImportFormat {
  SGroupFormat format{};
  std::unique_ptr<ChannelDef[]> layout;
};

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
  // Connects a discovered device (the inventory's AddUnit when not given).
  std::function<void(SDevInfo*)> connectDevice;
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

  // --- profile files ---------------------------------------------------------------------------
  static constexpr u32 kFileMajor = 1;
  static constexpr u32 kFileMinor = 2;
  // A line longer than this is bad; it is never stored whole.
  static constexpr std::size_t kMaxLineLength = 64 * 1024;
  // More elements than any group can hold (a 128 x 128 matrix): such a group line is bad.
  static constexpr u32 kMaxFileElements = 16384;
  // The largest file read. An element writes its line and seven row lines, under 430 bytes: 256
  // full 128-channel sets take 14 MB, a full 128 x 128 matrix 7 MB; 256 MiB holds 36 such matrices.
  static constexpr u64 kMaxFileBytes = 256ull * 1024 * 1024;
  static constexpr tKvResult kBadLines = static_cast<tKvResult>(0x80000003u);
  static constexpr tKvResult kUnitsPending = static_cast<tKvResult>(0x80000000u);
  // LoadProfile: the file is not whole (cut short, a line longer than a line can be, empty, binary
  // or no profile); the open profile was kept.
  static constexpr tKvResult kDamagedFile = static_cast<tKvResult>(0x8007000Du);
  static constexpr u64 kRediscoverNs = 10'000'000'000ull;

  // Writes the profile atomically; false (errno set) when the file cannot be written, the old
  // file then being left as it was.
  bool SaveProfile(const std::string& path);
  // The text SaveProfile writes.
  std::string BuildProfileText();
  // Applies one line of a profile file; false for a bad line.
  bool ParseProfileLine(std::string_view line);
  // Rewrites the group references of a monitor group (every group when none has that id)
  // through the reader's group-id map; what cannot be resolved yet waits in the pending list.
  void ResolveGroupRefs(int groupId);
  // Reads the file once, and replaces the profile with the file's, then (unless noWait) waits in
  // the loading dialog until its units are attached. 0; E_ABORT when the wait was cancelled (the
  // profile is loaded, its missing units not attached); 0x80000003 when lines were bad (the
  // profile is loaded as far as they allowed); kDamagedFile, or E_FAIL (errno set) when the file
  // cannot be opened or read: nothing changed then.
  tKvResult LoadProfile(const std::string& path, ILoadingStatus& dialog, bool noWait);
  // The same on a stream open for reading (read once, from where it stands; the caller closes it).
  tKvResult LoadProfileFrom(std::FILE* file, ILoadingStatus& dialog, bool noWait);
  // The loading dialog's poll; lastRediscovery is the steady-clock time (ns) of the last
  // rediscovery, shared with the load that started the wait.
  LoadStatus ReportLoadProgress(bool cancel, const std::shared_ptr<u64>& lastRediscovery);
  // Attaches what has come up; 0 when everything is attached, 0x80000000 with the missing units
  // appended to text, E_ABORT without inventory or monitor processing.
  tKvResult GetPendingUnitsText(std::wstring& text, bool rediscovered);
  // The parameters of the named unit once it is ready; connects a device without unit.
  IKvParams* FindReadyUnit(const std::wstring& name, bool rediscovered);
  // Reads a profile file once into the import lists without touching the profile; the lists of the
  // file read before stay when the file is bad.
  tKvResult ReadProfileForImport(const char* path);
  tKvResult ReadProfileForImportFrom(std::FILE* file);
  bool ParseImportLine(std::string_view line);
  const std::vector<SImportFormat>& GetImportFormats() const { return m_importFormats; }
  const std::vector<std::unique_ptr<SGroup>>& GetImportGroups() const { return m_importGroups; }
  const std::vector<SImportParam>& GetImportParams() const { return m_importParams; }
  // The file version in force (set by every file_ver line read).
  std::pair<u32, u32> GetFileVersion() const { return {m_fileMajor, m_fileMinor}; }
  // The steady clock in nanoseconds (default: the UI loop's).
  void SetClock(std::function<u64()> nanoseconds) { m_clock = std::move(nanoseconds); }
  // What the file named for the profile unit.
  const std::wstring& GetFileUnitName() const { return m_fileUnitSerial; }
  const std::wstring& GetFileDeviceName() const { return m_fileDeviceName; }
  u32 GetFileUnitId() const { return m_fileUnitId; }
  const std::wstring& GetFileUnitType() const { return m_fileUnitType; }
  bool GetFileMonitorActive() const { return m_fileMonitorOn; }
  const CardList& GetFileCards() const { return m_fileCards; }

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
  // What a reader keeps between the lines of one file.
  struct SFileReader {
    std::vector<std::pair<u32, int>> groupIds;          // (id in the file, id in the model)
    std::vector<std::pair<u32, int>> formatIds;         // (custom format id in the file, id in the model)
    std::vector<std::pair<int, unsigned>> pendingRefs;  // (group id, element index)
    std::unique_ptr<SGroup> group;                      // the group being read
    u32 elementsRead = 0;
    bool formatOpen = false;  // the format being read
    u32 formatId = 0;
    std::wstring formatName;
    u32 formatChannels = 0;
    std::vector<int> formatCodes;
    int sourcesGroup = -1;  // the remembered Sources group of an old file
    void Clear();
  };
  // The loader and the import reader on the text of a whole file, read once.
  tKvResult LoadProfileText(std::string_view text, ILoadingStatus& dialog, bool noWait);
  tKvResult ReadProfileForImportText(std::string_view text);
  bool ReadFormatLine(SFileReader& r, bool groupFormat, std::string_view value, bool import);
  bool OpenGroupLine(SFileReader& r, std::string_view value, bool oldLayout);
  bool ReadElementLine(SFileReader& r, std::string_view value, bool translate);
  void FinishGroup();
  void FinishImportGroup();
  bool ReadElementParams(std::string_view value, bool oldLayout);
  bool ReadMonitorParam(std::string_view value);
  bool ReadKeyAssign(std::string_view value, bool desk);
  // The group-id map's model id of a file id; -1 when the map has none.
  int MapGroupId(u32 fileId) const;
  // A parameter key whose high 16 bits are a group id of the file, made a key of the model;
  // nullopt when that group is unknown.
  std::optional<u32> MapGroupKey(u32 key) const;
  void SetMonitorValue(u32 paramId, u32 key, float value, bool sendAlways);
  bool IsVersion(u32 major, u32 minFromMinor) const;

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
  // The boards each unit showed last while it ran its application firmware, by serial.
  std::map<std::wstring, CardList> m_cardsSeen;
  bool m_remoteLoading[kRemoteSlots] = {};  // per remote slot: nothing to wait for
  std::wstring m_fileDeviceName;
  u32 m_fileUnitId = 0;

  // Profile file readers.
  u32 m_fileMajor = 0;
  u32 m_fileMinor = 0;
  SFileReader m_reader;
  SFileReader m_importReader;
  std::vector<SImportFormat> m_importFormats;
  std::vector<std::unique_ptr<SGroup>> m_importGroups;
  std::vector<SImportParam> m_importParams;
  std::function<void(SDevInfo*)> m_connectDevice;
  std::function<u64()> m_clock;
};
