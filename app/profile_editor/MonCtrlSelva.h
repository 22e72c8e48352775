#pragma once

// The desktop-controller page of the monitor-profile sheet ("Selva"), shown while the profile unit
// is a desktop monitor controller: its eight layers ("Control Room 1" to "Cue 4") in one list, the
// six assignable controls of the selected layer in another, each assigned to a monitor function
// and, where the control has an LED, given its colour. The desktop controller is remote 256 of the
// profile's remote configuration.
//
// The page keeps no profile state: it redraws what the model reports through the sheet's
// notifications. Its window (wx/WxMonCtrlSelva, or stand-ins in tests) hands it the two lists, the
// dialog UI and a colour chooser. UI thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>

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

// Control ids of the page (resource 201).
enum : int {
  IDC_SELVA_LAYERS = 1143,
  IDC_SELVA_SWITCHES = 1093,
};

// Command ids of the layer list's menu.
enum : u32 {
  ID_SELVA_DEFAULT_PRESET = 8,
  ID_SELVA_DEFAULT_ALL = 9,
  ID_SELVA_ACTIVE = 10,
};

// Asks the user for a colour, starting from `initial` (0x00BBGGRR); false when cancelled.
using ColourChooser = std::function<bool(COLORREF initial, COLORREF* chosen)>;

class CMonCtrlSelva : public CMonCtrlPage,
                      public IKvGulmoConfCallback,
                      public IKvInventParamCB,
                      public IKvGrpCallback,
                      public CConversions,
                      public IReportListEvents {
 public:
  static constexpr unsigned kEncoder = 13;
  static constexpr unsigned kEncoderPress = 11;
  static constexpr unsigned kExternal = 12;
  // The assignable controls in list order: A, B, C, External, Encoder Press, Encoder.
  static constexpr unsigned kControls[6] = {7, 6, 5, 12, 11, 13};
  static constexpr int kColourColumn = 5;

  // The switch list with a colour cell per row. A row's cell shows the row's colour while the row
  // is marked visible and is empty otherwise; a click on a shown cell asks for a colour, and the
  // choice comes back through OnCommand with the command id 256 + row, as the row's colour button
  // reports it.
  class CColorList : public IReportListEvents {
   public:
    static constexpr u32 kFirstButton = 256;

    explicit CColorList(CMonCtrlSelva& page) : m_page(page) {}
    void Attach(IReportList* list, ColourChooser chooser);
    void SetColourColumn(int column) { m_colourColumn = column; }
    int GetColourColumn() const { return m_colourColumn; }

    // Rows are added and removed through these, so that each row's colour cell goes with it.
    int InsertItem(int row, const std::string& text);
    void DeleteAllItems();
    // Shows or hides the row's colour, and sets it (0x00BBGGRR).
    void SetRowColour(int row, bool visible, COLORREF colour);
    bool IsColourShown(int row) const;
    COLORREF GetRowColour(int row) const;

    // A row's button reported a chosen colour.
    bool OnCommand(u32 id, COLORREF colour);

    // ---- the list's events ----
    void OnListClick(int row, int column) override;
    void OnListDoubleClick(int, int) override {}
    void OnListRightClick(int row, int) override;
    void OnListItemChanged(const SListItemChange&) override {}
    void OnListColumnClick(int) override {}
    void OnListHeaderBeginTrack() override {}
    void OnListScrolled() override {}
    void OnEditorKillFocus() override {}
    bool WantsCellColours() override { return m_colourColumn >= 0; }
    bool GetCellColours(int row, int column, COLORREF* background, COLORREF* text) override;

   private:
    struct SButton {
      COLORREF colour = 0xFFFFFF;
      bool visible = false;
    };
    CMonCtrlSelva& m_page;
    IReportList* m_list = nullptr;
    ColourChooser m_chooser;
    std::map<int, SButton> m_buttons;
    int m_colourColumn = -1;
  };

  CMonCtrlSelva(IKvGroups* groups, IKvProfMan* profileManager, SRemotePageEnv env = {});
  ~CMonCtrlSelva() override;
  CMonCtrlSelva(const CMonCtrlSelva&) = delete;
  CMonCtrlSelva& operator=(const CMonCtrlSelva&) = delete;

  std::string Title() const override { return "Selva"; }

  // The page's window was made: binds the lists (and the colour chooser of the colour cells),
  // sets their columns, fills the layer list and lays them out.
  bool OnInitDialog(IReportList* layers, IReportList* switches, IDialogUi* ui, ColourChooser chooser);
  void OnDestroy();
  // Alive while the page is: a window that may outlive its page checks it before it calls back.
  std::weak_ptr<bool> AliveToken() const { return m_alive; }
  bool HasWindow() const { return m_layers && m_switches; }
  CColorList& ColorList() { return m_colorList; }

  void FillLayerList();
  // The row of that item data (layer + 1), or of the selected row for 0.
  void UpdateLayerRow(u64 data = 0);
  void FillSwitchList();
  void UpdateSwitchRow(unsigned control, const SKeyAssign& assignment);
  void LayoutColumns();
  // The layer list's menu for the row under the mouse (-1: an empty place).
  void OnPresetContextMenu(int row);
  // The switch list's menu for the row under the mouse.
  void OnSwitchContextMenu(int row);

  // ---- the sheet's notifications ----
  HRESULT OnGulmoConfChanged(int event, unsigned remote, unsigned layer, int key,
                             const SKeyAssign* assignment) override;
  tKvResult OnUnitParChanged(SSerialInfo* port, SDevInfo* device, int event, unsigned index, float value,
                             const std::wstring* text) override;
  HRESULT OnGroupChanged(unsigned event, int groupId, int element) override;
  HRESULT OnProfileChanged(unsigned flags, unsigned profile) override;

  // ---- the layer list's events ----
  void OnListClick(int, int) override {}
  void OnListDoubleClick(int, int) override {}
  void OnListRightClick(int row, int) override { OnPresetContextMenu(row); }
  void OnListItemChanged(const SListItemChange& change) override;
  void OnListColumnClick(int) override {}
  void OnListHeaderBeginTrack() override {}
  void OnListScrolled() override {}
  void OnEditorKillFocus() override {}
  bool WantsCellColours() override { return false; }
  bool GetCellColours(int, int, COLORREF*, COLORREF*) override { return false; }

 private:
  friend class CColorList;
  // The selected layer, 0..7.
  bool SelectedLayer(unsigned* layer) const;
  // A chosen colour for the control of a switch-list row.
  void SetRowColour(int row, COLORREF colour);

  IKvGroups* m_groups;
  IKvProfMan* m_profileManager;
  IKvParams* m_monitorSet = nullptr;
  IKvGulmoConfig* m_config = nullptr;
  SRemotePageEnv m_env;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  IReportList* m_layers = nullptr;
  IReportList* m_switches = nullptr;
  IDialogUi* m_ui = nullptr;
  CColorList m_colorList{*this};
};
