#pragma once

// The "Routing Presets" window in wx (709 x 310 dialog units, resizable, at least 1080 x 540
// pixels): the unit box, "Open device list...", and the preset, source-set and output lists, whose
// sizes follow the window. It owns the dialog's rules and feeds them its events.
// ShowRoutingPresets is what the main window's command runs. A name being edited in place when the
// window closes ends with its typed text (WxEditingDialog.h).

#include <memory>

#include "app/devices/RoutingPreset.h"
#include "app/dialogs/wx/WxEditingDialog.h"

class CInventoryMaster;
class CWxDialogUi;
class CWxReportList;
class wxChoice;

class CWxRoutingPresetDialog final : public CWxEditingDialog, public IRoutingPresetWindow {
 public:
  CWxRoutingPresetDialog(wxWindow* parent, CInventoryMaster* inventory, SRoutingPresetEnv env);
  ~CWxRoutingPresetDialog() override;

  CRoutingPreset& Rules() { return *m_rules; }
  CWxReportList* ListWindow(int id) const;
  wxChoice* UnitBox() const { return m_units; }

  // ---- IRoutingPresetWindow ----
  IReportList* GetList(int id) override;
  void ClearUnits() override;
  void AddUnit(const std::string& text) override;
  void SelectUnit(int index) override;
  int GetSelectedUnit() const override;
  int GetUnitCount() const override;
  void SetOutputHeader(int column, const std::string& text, int image) override;

 private:
  void Relayout();

  wxChoice* m_units = nullptr;
  CWxReportList* m_presets = nullptr;
  CWxReportList* m_sets = nullptr;
  CWxReportList* m_outputs = nullptr;
  wxSize m_designClient;  // the client size the layout was made for
  std::unique_ptr<CWxDialogUi> m_ui;
  std::unique_ptr<CRoutingPreset> m_rules;
};

// Runs the dialog modally and returns when it was closed (parent may be null: centred on the
// screen).
void ShowRoutingPresets(wxWindow* parent, CInventoryMaster* inventory, SRoutingPresetEnv env);
