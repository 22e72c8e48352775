#pragma once

// The "Monitor Profile Configuration" sheet's rules. The sheet is the editor's one observer of the
// profile model and the inventory: it registers its five faces when its window is initialised,
// hands every notification to its pages in sheet order until one answers non-zero, and after each
// structural change of the groups warns when the profile unit's summing capacity is exceeded. It
// owns its pages; the desktop-controller page is shown only while the profile unit is a "Selva".
//
// The window (wx/WxMonCtrlConf, or a stand-in in tests) shows the pages as tabs. UI thread only;
// notifications arrive synchronously, often from inside a page's own call into the model.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IKvGrpCallback.h"
#include "IKvGulmoConfig.h"
#include "IKvInventCallback.h"
#include "IKvInventParamCB.h"
#include "IKvParCallback.h"
#include "app/dialogs/DialogUi.h"
#include "app/profile_editor/MonCtrlPage.h"
#include "shared/Conversions.h"

class IKvGroups;
class IKvInvent;
class IKvInventParam;
class IKvParams;
class IKvProfMan;
struct SDevInfo;
struct SUnitRecord;

// What the sheet and its pages reach outside the profile model.
struct SMonCtrlEnv {
  // The application's inventory and its parameter-listener face (null: no unit list).
  IKvInvent* inventory = nullptr;
  IKvInventParam* inventoryParam = nullptr;
  // The unit record of a device's link (the inventory's links when empty).
  std::function<SUnitRecord*(const SDevInfo*)> unitRecordOf;
  // The main window's device-list command, run nested (empty: the button does nothing).
  std::function<void()> openDeviceList;
  // The import from another profile file, run modally; true when it ended with OK (empty: the
  // import does nothing).
  std::function<bool()> importProfile;
  // The bass-management preset for the output set of that group id, run modally (empty: the menu
  // entry does nothing).
  std::function<void(IKvProfMan* profileManager, int groupId)> bassPreset;
};

// The window of the sheet, as its rules use it.
class IMonCtrlSheetWindow {
 public:
  // Shows page as the tab at position (the window makes the page's own window).
  virtual void InsertPage(unsigned position, CMonCtrlPage* page) = 0;
  virtual void RemovePage(unsigned position) = 0;

 protected:
  ~IMonCtrlSheetWindow() = default;
};

class CMonCtrlConf;

// The pages a sheet is built with: the fixed pages in sheet order and the desktop-controller page,
// which comes and goes with the profile unit (null: none).
struct SMonCtrlPages {
  std::vector<std::unique_ptr<CMonCtrlPage>> fixed;
  std::unique_ptr<CMonCtrlPage> selva;
};

class CMonCtrlConf : public IKvGrpCallback,
                     public IKvParCallback,
                     public IKvInventCallback,
                     public IKvInventParamCB,
                     public IKvGulmoConfCallback,
                     public IMonCtrlSheet,
                     public CConversions {
 public:
  using PageMaker = std::function<SMonCtrlPages(CMonCtrlConf& sheet)>;

  // The sheet with the editor's pages (makePages empty), or with the pages makePages gives. The
  // pages are shown only when both faces are given.
  CMonCtrlConf(IKvGroups* groups, IKvProfMan* profileManager, SMonCtrlEnv env, PageMaker makePages = {});
  virtual ~CMonCtrlConf();
  CMonCtrlConf(const CMonCtrlConf&) = delete;
  CMonCtrlConf& operator=(const CMonCtrlConf&) = delete;

  static constexpr const char* kCaption = "Monitor Profile Configuration";

  // Shows the pages in the window, then registers with the model and the inventory. Boxes go
  // through ui.
  bool OnInitDialog(IMonCtrlSheetWindow* window, IDialogUi* ui);
  // The window is going: unregisters (the pages stay until the sheet is deleted).
  void OnDestroy();

  // ---- the pages in the sheet, in order ----
  unsigned GetPageCount() const { return static_cast<unsigned>(m_shown.size()); }
  CMonCtrlPage* GetPage(unsigned position) const;
  // The first page of type T in the sheet; null when none.
  template <typename T>
  T* FindPage() const {
    for (CMonCtrlPage* page : m_shown)
      if (auto* p = dynamic_cast<T*>(page)) return p;
    return nullptr;
  }
  bool IsSelvaPageShown() const;

  // ---- IMonCtrlSheet ----
  void UpdateSelvaPage(const SDevInfo* device) override;
  void OnImportFromProfile() override;
  void RefreshFoldDownPage() override;

  // ---- the five faces: handed to the pages in sheet order ----
  HRESULT OnGroupChanged(unsigned event, int groupId, int element) override;
  HRESULT OnProfileChanged(unsigned flags, unsigned profile) override;
  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring* text) override;
  HRESULT OnUnitStateChanged(std::wstring name, int state) override;
  HRESULT OnUnitListChanged(unsigned count, const SUnitEntry* list) override;
  tKvResult OnUnitParChanged(SSerialInfo* port, SDevInfo* device, int event, unsigned index, float value,
                             const std::wstring* text) override;
  HRESULT OnGulmoConfChanged(int event, unsigned remote, unsigned layer, int key,
                             const SKeyAssign* assignment) override;

  // The warning text for the capacity, or empty when nothing is exceeded.
  static std::wstring CapacityWarning(unsigned functionsRequired, unsigned functionsAvailable,
                                      unsigned inputsRequired, unsigned inputsAvailable);

  IKvGroups* Groups() const { return m_groups; }
  IKvProfMan* ProfileManager() const { return m_profileManager; }
  IKvParams* MonitorParams() const { return m_monitorParams; }
  IKvGulmoConfig* GulmoConfig() const { return m_gulmoConfig; }
  const SMonCtrlEnv& Env() const { return m_env; }

 private:
  // Calls each page of the sheet that implements I, in order, until one answers non-zero.
  template <typename I, typename R, typename Call>
  R FanOut(Call&& call);
  void InsertPage(unsigned position, CMonCtrlPage* page);
  void RemovePage(unsigned position);

  IKvGroups* m_groups;
  IKvProfMan* m_profileManager;
  SMonCtrlEnv m_env;
  IKvParams* m_monitorParams = nullptr;
  IKvGulmoConfig* m_gulmoConfig = nullptr;
  unsigned m_grpHandle = 0, m_inventHandle = 0, m_inventParamHandle = 0, m_parHandle = 0, m_gulmoHandle = 0;
  bool m_registered = false;
  IMonCtrlSheetWindow* m_window = nullptr;
  IDialogUi* m_ui = nullptr;
  SMonCtrlPages m_pages;
  std::vector<CMonCtrlPage*> m_shown;  // the pages in the sheet, in tab order
};
