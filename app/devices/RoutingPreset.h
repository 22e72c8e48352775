#pragma once

// The "Routing Presets" dialog's rules: the routing presets a second-generation unit keeps in its
// own parameter rows, listed in the unit's order (enable, rename, channel count, add, remove,
// move), each preset's four source sets (name, trigger priority, four triggers) and its outputs,
// shown with the unit's channel names; two context menus assign output and input channels and
// triggers. The dialog holds no preset data: every fill reads the selected unit's parameter set,
// every change goes straight to the unit, and the lists repaint from what the unit reports back
// through the inventory.
//
// The window (wx/WxRoutingPresetDialog, or a stand-in in tests) gives it the three report lists,
// the unit box and the output list's header; menus go through IDialogUi. UI thread only; nothing
// thrown leaves a handler.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "IKvInventCallback.h"
#include "IKvInventParamCB.h"
#include "app/devices/InventoryFollow.h"
#include "app/dialogs/DialogUi.h"
#include "app/dialogs/EditListCtrl.h"
#include "app/dialogs/HandlerGuard.h"
#include "shared/Conversions.h"

class CInventoryMaster;
class IKvParams;
struct SDevInfo;

// Control ids of the dialog (resource 207).
enum : int {
  IDC_RTPRE_SELECT_LABEL = 1083,
  IDC_RTPRE_UNITS = 1151,
  IDC_RTPRE_PRESETS = 1152,
  IDC_RTPRE_OPEN_DEVICE_LIST = 1153,
  IDC_RTPRE_SETS = 1154,
  IDC_RTPRE_OUTPUTS = 1155,
};

// The routing-preset rows of a unit (p preset 0..31, s set 0..3, o row 0..255, t trigger 0..3).
namespace rtpre {
constexpr u32 kEnable = 0x210000;         // key p
constexpr u32 kOrder = 0x210001;          // key p
constexpr u32 kName = 0x210008;           // key p, string
constexpr u32 kOutput = 0x210010;         // key p*256 + o: output channel + 1
constexpr u32 kSetName = 0x210018;        // key p*4 + s, string
constexpr u32 kInput = 0x210020;          // key p*1024 + s*256 + o: input channel + 1
constexpr u32 kSelectedSet = 0x210028;    // key p: set number 1..4, 0 none
constexpr u32 kPriority = 0x210030;       // key p*4 + s
constexpr u32 kTriggerType = 0x210038;    // key p*16 + s*4 + t
constexpr u32 kTriggerBank = 0x210040;    // same key
constexpr u32 kTriggerSelect = 0x210048;  // same key
constexpr u32 kTriggerState = 0x210050;   // same key
constexpr u32 kActiveSet = 0x210058;      // key p: set number 1..4, 0 none
constexpr u32 kTarnValid = 0x210060;      // key 0: accepts the inputs allowed as type-1 triggers
constexpr u32 kTriggerPorts = 0x210068;   // key 0: its value names are the trigger ports
constexpr u32 kChannelCount = 0x210070;   // key p
// Channel rows (key = channel 0..2047).
constexpr u32 kInputTypes = 0x180000;   // key 0: list of the input channel types
constexpr u32 kOutputTypes = 0x180008;  // key 0: list of the output channel types
constexpr u32 kOutputRoute = 0x180010;
constexpr u32 kInputType = 0x180018;
constexpr u32 kOutputType = 0x180020;
constexpr u32 kInputName = 0x180028;
constexpr u32 kInputLabel = 0x180029;
constexpr u32 kOutputName = 0x180030;
constexpr u32 kOutputLabel = 0x180031;
constexpr u32 kUnitId = 0x1000028;
constexpr u32 kUnitName = 0x1000038;

constexpr unsigned kPresets = 32;
constexpr unsigned kRows = 256;
constexpr unsigned kChannels = 2048;
constexpr unsigned kTypeMenus = 58;  // channel types that get a submenu

// The header images' colours (0x00BBGGRR), by image: 0 green, 1 red, 2 blue.
constexpr COLORREF kGreen = 0x0FAB0F;
constexpr COLORREF kRed = 0x0000D9;
constexpr COLORREF kBlue = 0xCE8A17;
constexpr COLORREF kWhite = 0xFFFFFF;
enum : int { IMAGE_NONE = -1, IMAGE_GREEN = 0, IMAGE_RED = 1, IMAGE_BLUE = 2 };
}  // namespace rtpre

// The window of the dialog, as its rules use it.
class IRoutingPresetWindow {
 public:
  // The report list of a control id (1152, 1154, 1155).
  virtual IReportList* GetList(int id) = 0;
  // The unit box (a drop-down list, not sorted).
  virtual void ClearUnits() = 0;
  virtual void AddUnit(const std::string& text) = 0;
  virtual void SelectUnit(int index) = 0;   // -1: none
  virtual int GetSelectedUnit() const = 0;  // -1: none
  virtual int GetUnitCount() const = 0;
  // A column of the output list's header: its text and image (rtpre::IMAGE_*), right of the text.
  virtual void SetOutputHeader(int column, const std::string& text, int image) = 0;

 protected:
  ~IRoutingPresetWindow() = default;
};

// What the dialog reaches outside the inventory. Empty: the button does nothing.
struct SRoutingPresetEnv {
  // "Open device list...": the main window's device list command, run over this dialog.
  std::function<void()> openDeviceList;
};

class CRoutingPreset : public CConversions,
                       public IKvInventCallback,
                       public IKvInventParamCB,
                       public IEditListParent {
 public:
  // Preset menu commands.
  enum : u32 {
    ID_PRESET_RENAME = 1,
    ID_PRESET_CHANNELS = 2,
    ID_PRESET_REMOVE = 3,
    ID_PRESET_ADD = 4,
    ID_PRESET_UP = 5,
    ID_PRESET_DOWN = 6,
    ID_PRESET_TOP = 7,
    ID_PRESET_BOTTOM = 8,
  };
  // Output menu commands; a channel c is c + ID_OUT_CHANNEL.
  enum : u32 {
    ID_OUT_NEXT = 1,
    ID_OUT_NEXT_N = 2,
    ID_OUT_REMOVE = 3,
    ID_OUT_REMOVE_BELOW = 4,
    ID_OUT_CHANNEL = 5,
  };
  // Source-set menu commands.
  enum : u32 {
    ID_SET_NAME = 1,
    ID_SET_PRIORITY = 2,        // priority i is i + 1 (2..5)
    ID_TRIGGER_OFF = 6,         // type 0
    ID_TRIGGER_TARN = 7,        // type 1: channel c is c + 7
    ID_TRIGGER_CHANNEL = 2055,  // type 2: channel c is c + 2055
    ID_TRIGGER_PORT = 4103,     // type 3: port entry e is e + 4103
  };
  enum EMove : int { MOVE_UP = 0, MOVE_DOWN = 1, MOVE_TOP = 2, MOVE_BOTTOM = 3 };

  // A trigger as the unit takes it.
  struct STrigger {
    int type = 0, bank = 0, selection = 0;
    bool operator==(const STrigger&) const = default;
  };
  // The trigger of a source-set menu command; false for an id that is not one.
  static bool DecodeTriggerCommand(u32 id, STrigger* trigger);

  // A built output menu with what its commands need.
  struct SOutputsMenu {
    CPopupMenu menu;
    u32 targetId = 0;                 // 0x210010 or 0x210020
    u32 key = 0;                      // key u of the target row
    int row = 0;                      // o
    int rowsLeft = 0;                 // channel count - o
    std::vector<unsigned> following;  // the following channels, cut to the rows left
    bool valid = false;
  };

  CRoutingPreset(CInventoryMaster* inventory, IDialogUi* ui, SRoutingPresetEnv env = {});
  virtual ~CRoutingPreset();
  CRoutingPreset(const CRoutingPreset&) = delete;
  CRoutingPreset& operator=(const CRoutingPreset&) = delete;

  // Binds the lists, sets their columns, registers with the inventory, fills and lays out.
  bool OnInitDialog(IRoutingPresetWindow* window);
  // The dialog's window is going: rows are deleted (the registrations stay until destruction).
  void OnDestroy();

  // ---- the window's events ----
  void OnSize() { LayoutColumns(); }
  void OnUnitSelChange();
  void OnOpenDeviceList();
  // A key pressed anywhere in the dialog. True: swallowed (Return always; Escape when it ended an
  // edit). False: an Escape that closes the dialog.
  bool PreTranslateKey(bool isReturn, bool isEscape);

  // ---- IKvInventCallback / IKvInventParamCB ----
  HRESULT OnUnitStateChanged(std::wstring name, int state) override;
  HRESULT OnUnitListChanged(unsigned count, const SUnitEntry* list) override;
  tKvResult OnUnitParChanged(SSerialInfo* port, SDevInfo* device, int event, unsigned index, float value,
                             const std::wstring* text) override;

  // ---- IEditListParent ----
  void OnEditListDone(bool commit, const SEditListResult& result) override;
  void OnEditListClick(const SEditListClick& click) override;
  void OnEditListItemChanged(int controlId, const SListItemChange& change) override;
  void OnEditListDoubleClick(int controlId, int row, int column) override;
  void OnEditListRightClick(int controlId, int row, int column) override;
  void OnEditListBegin(const SEditListResult& cell) override;

  // ---- filling ----
  void FillUnits();
  void FillPresets();
  void FillSourceSets();
  // Row r, or every row when r is negative; headerOnly: only the header (r negative).
  void FillOutputs(int row = -1, bool headerOnly = false);
  void LayoutColumns();
  // "%s, ch. %u (label) - name" of channel c of the unit; empty, or "< invalid >".
  std::string FormatChannelName(int channel, bool output, bool withName);

  // ---- presets ----
  IKvParams* GetSelectedUnit();
  // The preset of the first selected row, or -1.
  int GetSelectedPreset() const;
  const std::vector<unsigned>& PresetOrder() const { return m_presetOrder; }
  void ClearPresetChannels(int preset, int first);
  HRESULT AddPreset();
  HRESULT RemovePreset(int preset);
  HRESULT MovePreset(int position, int kind);
  // The preset menu for a row (-1: none), tracked; the chosen command runs.
  void OnPresetContextMenu(int row);
  // The preset menu's entries, without tracking it (empty: no unit).
  CPopupMenu BuildPresetMenu(int row);

  // ---- assignment menus ----
  void OnOutputsContextMenu(int row, int column);
  void OnSourceSetContextMenu(int row, int column);
  SOutputsMenu BuildOutputsMenu(int row, int column);
  void RunOutputsCommand(const SOutputsMenu& menu, u32 id);
  // The source-set menu's entries (empty: none for that cell).
  CPopupMenu BuildSourceSetMenu(int row, int column);
  void RunSourceSetCommand(int row, int column, u32 id);

  // The own colours of a source-set cell (a trigger's), for windows that draw them themselves.
  bool GetSetCellColours(int row, int column, COLORREF* background, COLORREF* text) const;

  CEditListCtrl& PresetList() { return m_presetList; }
  CEditListCtrl& SetList() { return m_setList; }
  CEditListCtrl& OutputList() { return m_outputList; }

 private:
  // One pass over a kind of channels of the unit: what FormatChannelName and the menus need.
  struct SChannelScan {
    bool built = false;
    bool listExists = false;
    SParamDesc listDesc;
    u32 listRow = 0;
    struct SChannel {
      bool hasRow = false;
      bool available = false;
      int type = 0;
      unsigned number = 0;    // 1 + earlier available channels of its type
      bool accepted = false;  // the type list accepts its type
    };
    std::vector<SChannel> channels;
  };
  SChannelScan& Scan(IKvParams* params, bool output);
  void ForgetScans();
  std::string ChannelText(IKvParams* params, unsigned channel, bool output, bool withName);
  std::string TriggerText(IKvParams* params, u32 key);
  // The device of the selected unit item and its parameter set, when it is a live, ready unit.
  SDevInfo* SelectedDevice(IKvParams** params);
  // The serial number of the selected unit item (empty: none).
  std::wstring SelectedSerial() const;
  // The parameter set of the live unit of that serial number, or null.
  IKvParams* UnitParams(const std::wstring& serial);
  void ClearPresetChannels(IKvParams* params, int preset, int first);
  void FillPresetRows(IReportList* list);
  // An edit open in the preset or the source-set list ends with its text.
  void EndOpenEdits();
  // Starts an edit of a preset's name or channel count, or of a source set's name, once an open
  // edit has ended with its text.
  void BeginPresetEdit(u32 preset, int column);
  void BeginSetNameEdit(int column);
  void OnPresetItemChanged(const SListItemChange& change);
  // A command of the preset menu for that preset (-1: the menu of no row).
  void RunPresetCommand(u32 id, int preset);
  void AddChannelItems(IKvParams* params, CPopupMenu& parent, bool output, u32 idBase, unsigned current,
                       const std::function<bool(unsigned)>& offer);
  void WriteTrigger(IKvParams* params, u32 key, const STrigger& trigger);

  CInventoryMaster* m_inventory;
  IDialogUi* m_ui;
  SRoutingPresetEnv m_env;
  IRoutingPresetWindow* m_window = nullptr;
  CEditListCtrl m_presetList;
  CEditListCtrl m_setList;
  CEditListCtrl m_outputList;
  std::vector<unsigned> m_presetOrder;
  std::map<std::pair<int, int>, std::pair<COLORREF, COLORREF>> m_setColours;  // (row, column): back, text
  std::vector<std::wstring> m_unitSerials;  // the serial of each unit item, by position
  bool m_filling = false;
  // What an open edit was begun for, per list: its unit (serial number) and preset. Its end
  // writes there, whatever the lists show by then.
  struct SEditTarget {
    std::wstring unit;
    int preset = -1;
  };
  SEditTarget m_presetEdit, m_setEdit;
  std::array<SChannelScan, 2> m_scans;  // input, output
  IKvParams* m_scanUnit = nullptr;
  CInventoryFollow m_follow;  // last: it lets go first
};
