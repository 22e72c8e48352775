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

#include "app/profile_editor/RemoteKeyPage.h"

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

class CMonCtrlSelva : public CRemoteKeyPage, public CReportListEvents {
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
  class CColorList : public CReportListEvents {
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
    void OnListRightClick(int row, int) override;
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

  std::string Title() const override { return "Selva"; }

  // The page's window was made: binds the lists (and the colour chooser of the colour cells),
  // sets their columns, fills the layer list and lays them out.
  bool OnInitDialog(IReportList* layers, IReportList* switches, IDialogUi* ui, ColourChooser chooser);
  void OnDestroy();
  bool HasWindow() const override { return m_layers && m_switches; }
  CColorList& ColorList() { return m_colorList; }

  void FillLayerList();
  // The row of that item data (layer + 1), or of the selected row for 0.
  void UpdateLayerRow(u64 data = 0);
  void FillSwitchList() override;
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
  HRESULT OnProfileChanged(unsigned flags, unsigned profile) override;

  // ---- the layer list's events ----
  void OnListRightClick(int row, int) override { OnPresetContextMenu(row); }
  void OnListItemChanged(const SListItemChange& change) override;

 private:
  friend class CColorList;
  // The selected layer, 0..7.
  bool SelectedLayer(unsigned* layer) const;
  // A chosen colour for the control of a switch-list row.
  void SetRowColour(int row, COLORREF colour);

  IReportList* m_layers = nullptr;
  CColorList m_colorList{*this};
};
