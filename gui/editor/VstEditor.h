#pragma once

// The editor that fills the main window: one tall frame inside the host's window with six
// section views stacked on it. It keeps one unit object (CUnitMan) per unit of the inventory's
// list, follows the list and the units' states, hands every parameter change to the six sections
// and every meter block to the five that show meters, keeps the frame as large as the sections
// and tells the host, and redraws what changed at the host's idle tick. It is also the
// view-state store of the sections (CLOParams) and the skin (CKvBitmaps).
//
// Structural changes (units coming, going or changing their channels) are never carried out
// inside a callback: they are marked and done by the next Idle. A unit that leaves the list keeps
// its (detached) unit object until that Idle rebuilt the sections, so no section ever holds a
// freed unit object. UI thread only.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "GuiSettings.h"
#include "IKvInventCallback.h"
#include "gui/editor/EditorSection.h"
#include "gui/editor/LOParams.h"
#include "gui/editor/UnitMan.h"
#include "gui/toolkit/KvBitmaps.h"
#include "gui/toolkit/KvGuiElem.h"
#include "platform/view/EditorInterface.h"

class IGuiCont;
class IKvInvent;
class IKvParams;
class IKvProfMan;
struct SPpmValue;
struct SUnitEntry;

// One unit of the editor's list.
struct SGuiUnit {
  std::wstring name;  // the inventory's name of the unit, matched exactly
  int state = 0;      // a tUnitState
  IKvParams* params = nullptr;
  std::unique_ptr<CUnitMan> unit;
};

class CVstEditor : public VSTGUIEditorInterface,
                   public IKvInventCallback,
                   public CLOParams,
                   public CKvBitmaps,
                   public CKvGuiElem {
 public:
  // Relayout levels a section reports after its size changed, and the full rebuild.
  enum : int {
    RL_CONFIG = 1,
    RL_PRESETS = 2,
    RL_MATRIX = 3,
    RL_MONITOR = 4,
    RL_DA = 5,
    RL_AD = 6,
    RL_REBUILD = 7,
  };
  static constexpr u32 kUnitIdParam = 0x1000028;
  static constexpr u32 kSerialParam = 0x1000020;

  // Reads the unit list and registers with the inventory (both only when inventory and
  // profiles are set).
  CVstEditor(IGuiCont* host, IKvInvent* inventory, IKvProfMan* profiles, SGuiSettings settings);
  ~CVstEditor() override;
  CVstEditor(const CVstEditor&) = delete;
  CVstEditor& operator=(const CVstEditor&) = delete;

  // --- lifecycle ---
  // Opens the frame in parent (the host's wxWindow*) and builds the sections; always true.
  virtual bool open(void* parent);
  virtual void close();
  void Idle();
  void UpdateViews();
  // The host's scroll position.
  void SetSize(int x, int y);

  // --- toolkit hooks ---
  bool beforeSizeChange(const CRect& newSize, const CRect& oldSize) override;
  void OnDpiChanged() override;

  // --- inventory ---
  HRESULT OnUnitStateChanged(std::wstring name, int state) override;
  HRESULT OnUnitListChanged(unsigned count, const SUnitEntry* list) override;

  // --- view states: whether a section's state may be set now ---
  tKvResult CheckValue(unsigned index, float value) override;

  // --- called by the unit objects ---
  tKvResult OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned index, float value,
                         const std::wstring* text);
  tKvResult OnPpmData(CUnitMan* unit, unsigned count, SPpmValue* values);
  void RequestRelayout(int level);
  void AssignFirstIndices();

  // --- called by the sections ---
  void Relayout(int level);
  bool UpdateFrameSize(bool force);
  IKvParams* FindUnitParams(CUnitMan* unit);
  IKvProfMan* GetProfMan() { return m_profiles; }
  CUnitMan* FindProfileUnit();
  int SumCounts(int kind);
  unsigned CountUnits(int kind);
  CUnitMan* FindUnitByIndex(int kind, unsigned index);
  SGuiSettings* GetOptions(SGuiSettings* out);

  // --- for the sections and tests ---
  unsigned GetUnitCount() const { return static_cast<unsigned>(m_units.size()); }
  const SGuiUnit* GetUnit(unsigned i) const { return i < m_units.size() ? &m_units[i] : nullptr; }
  CEditorSection* GetSection(int section) const;
  int GetPendingLevel() const { return m_pending; }
  bool IsBuilding() const { return m_building; }
  // Unit objects of units that left, alive until the next Idle.
  size_t GetRetiredCount() const { return m_retired.size(); }

 private:
  void CreateViews();
  void ReleaseViews();
  bool AllViews() const;
  void Stack(unsigned from);
  void Redraw();
  // Attaches the unit when it is ready and its model is shown at all; true when it attached.
  bool AttachIfShown(SGuiUnit& entry);
  static std::wstring ModelText(IKvParams* params);
  static bool IsHiddenModel(const std::wstring& model);

  void* m_parent = nullptr;
  IKvInvent* m_inventory;
  IKvProfMan* m_profiles;
  unsigned m_inventHandle = 0;
  std::vector<SGuiUnit> m_units;
  std::vector<std::unique_ptr<CUnitMan>> m_retired;
  IGuiCont* m_host;
  std::array<CEditorSection*, SEC_COUNT> m_views{};
  bool m_redrawAll = false;
  bool m_dpiRebuild = false;
  int m_pending = 0;
  bool m_building = false;
  SGuiSettings m_settings;
};
