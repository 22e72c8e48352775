// The routing-presets dialog's rules: the unit box, the preset list with its check boxes, edits
// and menu, the source-set and output lists with their texts, colours and header images, and the
// repaint from the unit's reports.

#include "app/devices/RoutingPreset.h"

#include <algorithm>
#include <cmath>

#include "IKvParams.h"
#include "app/devices/RoutingPresetRows.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/SockCont.h"

using namespace rtpre;

using namespace rtpre_detail;

// ---- life ----

CRoutingPreset::CRoutingPreset(CInventoryMaster* inventory, IDialogUi* ui, SRoutingPresetEnv env)
    : m_inventory(inventory), m_ui(ui), m_env(std::move(env)) {}

CRoutingPreset::~CRoutingPreset() = default;

bool CRoutingPreset::OnInitDialog(IRoutingPresetWindow* window) {
  m_window = window;
  if (!m_window) return false;
  IReportList* presets = m_window->GetList(IDC_RTPRE_PRESETS);
  IReportList* sets = m_window->GetList(IDC_RTPRE_SETS);
  IReportList* outputs = m_window->GetList(IDC_RTPRE_OUTPUTS);
  m_presetList.Attach(presets, this);
  m_setList.Attach(sets, this);
  m_outputList.Attach(outputs, this);
  for (CEditListCtrl* list : {&m_presetList, &m_setList, &m_outputList}) list->SetHeaderSorting(false);
  if (presets) {
    presets->EnableCheckBoxes(true);
    static const char* const kColumns[] = {"Active", "Preset", "Channels"};
    for (int c = 0; c < 3; ++c) presets->InsertColumn(c, kColumns[c], 0);
  }
  if (sets) {
    static const char* const kColumns[] = {
        "", "", "Source Set 1", "Source Set 2", "Source Set 3", "Source Set 4"};
    for (int c = 0; c < 6; ++c) sets->InsertColumn(c, kColumns[c], 0);
  }
  if (outputs) {
    static const char* const kColumns[] = {
        "#", "Outputs", "<source set 1>", "<source set 2>", "<source set 3>", "<source set 4>"};
    for (int c = 0; c < 6; ++c) outputs->InsertColumn(c, kColumns[c], 0);
  }
  m_presetList.SetColumnEditable(1, true);
  m_presetList.SetColumnEditable(2, true);
  for (int c = 2; c <= 5; ++c) m_setList.SetColumnEditable(c, true);
  m_presetOrder.clear();

  m_follow.Start(m_inventory, this, this);
  FillUnits();
  if (m_window->GetUnitCount() == 1 && m_window->GetSelectedUnit() != 0) {
    m_window->SelectUnit(0);
    FillPresets();
    FillSourceSets();
    FillOutputs();
  }
  LayoutColumns();
  return true;
}

void CRoutingPreset::OnDestroy() {
  for (CEditListCtrl* list : {&m_presetList, &m_setList, &m_outputList})
    if (list->List()) list->List()->DeleteAllItems();
}

// ---- the window's events ----

void CRoutingPreset::OnUnitSelChange() {
  GuardHandler([&] {
    FillPresets();
    FillSourceSets();
    FillOutputs();
  });
}

void CRoutingPreset::OnOpenDeviceList() {
  GuardHandler([&] {
    if (m_env.openDeviceList) m_env.openDeviceList();
  });
}

bool CRoutingPreset::PreTranslateKey(bool isReturn, bool isEscape) {
  if (!isReturn && !isEscape) return false;
  if (EndOpenEdit({&m_presetList, &m_setList}, isReturn)) return true;
  // Return never closes the dialog; Escape goes on and closes it.
  return isReturn;
}

// ---- inventory observers ----

HRESULT CRoutingPreset::OnUnitStateChanged(std::wstring name, int) {
  if (!m_inventory) return E_POINTER;
  GuardHandler([&] {
    SDevInfo* device = m_inventory->FindDevice(name);
    if (device && IsPresetUnitType(device->typeName)) FillUnits();
  });
  return S_OK;
}

HRESULT CRoutingPreset::OnUnitListChanged(unsigned, const SUnitEntry*) {
  GuardHandler([&] { FillUnits(); });
  return S_OK;
}

tKvResult CRoutingPreset::OnUnitParChanged(SSerialInfo*, SDevInfo* device, int, unsigned index, float,
                                           const std::wstring*) {
  tKvResult result = KV_OK;
  GuardHandler([&] {
    if (!device) return;
    SUnitRecord* record = device->sockCont ? UnitRecordOfDevice(device) : nullptr;
    SParamDesc desc;
    if (!record || !record->params || record->params->GetParamDesc(index, &desc) != KV_OK) {
      result = KV_BAD_ARG;
      return;
    }
    IKvParams* selectedParams = nullptr;
    if (SelectedDevice(&selectedParams) == device) {
      const int sp = GetSelectedPreset();
      const u32 key = desc.key;
      auto is = [sp](u32 p) { return sp >= 0 && p == static_cast<u32>(sp); };
      switch (desc.paramId) {
        case kEnable:
        case kName:
          FillPresets();
          // A preset that left the list takes its sets and outputs with it.
          if (m_presetList.List() &&
              (m_presetList.List()->GetItemCount() == 0 || GetSelectedPreset() != sp)) {
            FillSourceSets();
            FillOutputs();
          } else if (is(key)) {
            FillOutputs(-1, true);
          }
          break;
        case kOrder:
          FillPresets();
          if (is(key)) {
            FillSourceSets();
            FillOutputs();
          }
          break;
        case kOutput:
          if (is(key / kRows)) FillOutputs(static_cast<int>(key % kRows));
          break;
        case kInput:
          if (is(key / (4 * kRows))) FillOutputs(static_cast<int>(key % kRows));
          break;
        case kSetName:
          if (is(key / 4)) {
            FillSourceSets();
            FillOutputs(-1, true);
          }
          break;
        case kPriority:
          if (is(key / 4)) FillSourceSets();
          break;
        case kTriggerType:
        case kTriggerBank:
        case kTriggerSelect:
        case kTriggerState:
          if (is(key / 16)) {
            FillSourceSets();
            FillOutputs(-1, true);
          }
          break;
        case kSelectedSet:
        case kActiveSet:
          if (is(key)) FillOutputs(-1, true);
          break;
        case kTarnValid:
        case kTriggerPorts:
          FillSourceSets();
          break;
        case kChannelCount:
          FillPresets();
          FillOutputs();
          break;
        case kInputTypes:
        case kOutputTypes:
        case kInputName:
        case kOutputName:
          FillOutputs();
          break;
        default:
          break;
      }
    }
    if (desc.paramId == kUnitId || desc.paramId == kUnitName) FillUnits();
  });
  return result;
}

// ---- the lists' reports ----

void CRoutingPreset::OnEditListBegin(const SEditListResult& cell) {
  // The preset of the cell's row, or for a set's name the selected preset: the edit's end writes
  // there, also when the click that ends it changes the selection or clears it first.
  SEditTarget target;
  target.unit = SelectedSerial();
  if (cell.controlId == IDC_RTPRE_PRESETS) {
    IReportList* list = m_presetList.List();
    if (list && cell.row >= 0 && cell.row < list->GetItemCount())
      target.preset = static_cast<int>(list->GetItemData(cell.row));
    m_presetEdit = target;
  } else if (cell.controlId == IDC_RTPRE_SETS) {
    target.preset = GetSelectedPreset();
    m_setEdit = target;
  }
}

void CRoutingPreset::OnEditListDone(bool commit, const SEditListResult& result) {
  GuardHandler([&] {
    if (!commit || result.row < 0) return;
    const bool presets = result.controlId == IDC_RTPRE_PRESETS;
    if (!presets && result.controlId != IDC_RTPRE_SETS) return;
    // The unit and the preset the edit was begun for, not those shown now.
    const SEditTarget& target = presets ? m_presetEdit : m_setEdit;
    IKvParams* params = UnitParams(target.unit);
    if (!params || target.preset < 0 || target.preset >= static_cast<int>(kPresets)) return;
    const u32 p = static_cast<u32>(target.preset);
    if (presets) {
      if (result.column == 1) {
        const std::wstring name = result.text.empty() ? Utf8StringToWide(Format("Preset %u", p + 1))
                                                      : Utf8ToWideLenient(result.text);
        WriteRow(params, kName, p, 0.0f, &name);
      } else if (result.column == 2) {
        u32 row = 0;
        float number = 0.0f;
        if (FindRow(params, kChannelCount, p, &row) && ParseFloat(result.text.c_str(), &number)) {
          params->SetValue(row, number, nullptr, 0, false, 0, 0, false, false);
          ClearPresetChannels(params, static_cast<int>(p), ToInt(number));
        }
      }
    } else if (result.column >= 2 && result.column <= 5) {
      const std::wstring name = Utf8ToWideLenient(result.text);
      WriteRow(params, kSetName, p * 4 + static_cast<u32>(result.column - 2), 0.0f, &name);
    }
  });
}

void CRoutingPreset::OnEditListClick(const SEditListClick& click) {
  GuardHandler([&] {
    if (click.controlId == IDC_RTPRE_SETS && click.row == 0 && click.column >= 2 && click.column <= 5)
      BeginSetNameEdit(click.column);
  });
}

void CRoutingPreset::OnEditListItemChanged(int controlId, const SListItemChange& change) {
  if (controlId == IDC_RTPRE_PRESETS) GuardHandler([&] { OnPresetItemChanged(change); });
}

void CRoutingPreset::OnPresetItemChanged(const SListItemChange& change) {
  if (change.stateChanged && !m_filling) {
    FillSourceSets();
    FillOutputs();
  }
  // Only the user's click writes: a box the program ticks while it fills shows the stored value.
  if (change.checkChanged && change.oldChecked != change.newChecked && change.byUser && change.row >= 0) {
    IKvParams* params = GetSelectedUnit();
    if (params) WriteRow(params, kEnable, static_cast<u32>(change.data), change.newChecked ? 1.0f : 0.0f);
  }
}

void CRoutingPreset::OnEditListDoubleClick(int controlId, int row, int column) {
  GuardHandler([&] {
    IReportList* list = m_presetList.List();
    if (controlId == IDC_RTPRE_PRESETS && list && row >= 0 && row < list->GetItemCount() && column > 0)
      BeginPresetEdit(static_cast<u32>(list->GetItemData(row)), column);
  });
}

void CRoutingPreset::OnEditListRightClick(int controlId, int, int column) {
  GuardHandler([&] {
    auto firstSelected = [](CEditListCtrl& list) {
      return list.List() ? list.List()->GetNextSelected(-1) : -1;
    };
    // The row the menu is for is taken first: a source set's or an output's row stands for the
    // same set row or output row after a refill, a preset's row is found again by its preset.
    const int row = firstSelected(controlId == IDC_RTPRE_PRESETS ? m_presetList
                                  : controlId == IDC_RTPRE_SETS  ? m_setList
                                                                 : m_outputList);
    IReportList* presets = m_presetList.List();
    const int preset = controlId == IDC_RTPRE_PRESETS && presets && row >= 0
                           ? static_cast<int>(presets->GetItemData(row))
                           : -1;
    // A name or count being typed ends with its text before a menu opens: its commands may remove,
    // move or rename presets, and the unit's report of the text may fill the lists anew.
    EndOpenEdits();
    if (controlId == IDC_RTPRE_PRESETS) {
      const int now = preset >= 0 && presets ? FindRowByData(*presets, static_cast<u64>(preset)) : -1;
      if (preset < 0 || now >= 0) OnPresetContextMenu(now);
    } else if (controlId == IDC_RTPRE_SETS) {
      OnSourceSetContextMenu(row, column);
    } else if (controlId == IDC_RTPRE_OUTPUTS) {
      OnOutputsContextMenu(row, column);
    }
  });
}

// ---- the unit ----

SDevInfo* CRoutingPreset::SelectedDevice(IKvParams** params) {
  *params = nullptr;
  if (!m_inventory || !m_window) return nullptr;
  const int index = m_window->GetSelectedUnit();
  if (index < 0 || static_cast<std::size_t>(index) >= m_unitSerials.size()) return nullptr;
  SDevInfo* device = m_inventory->FindDevice(m_unitSerials[static_cast<std::size_t>(index)]);
  if (!device || !device->connected || !device->sockCont) return nullptr;
  SUnitRecord* record = UnitRecordOfDevice(device);
  if (!record || !record->params) return nullptr;
  *params = record->params;
  return device;
}

std::wstring CRoutingPreset::SelectedSerial() const {
  const int index = m_window ? m_window->GetSelectedUnit() : -1;
  return index >= 0 && static_cast<std::size_t>(index) < m_unitSerials.size()
             ? m_unitSerials[static_cast<std::size_t>(index)]
             : std::wstring();
}

IKvParams* CRoutingPreset::UnitParams(const std::wstring& serial) {
  if (!m_inventory || serial.empty()) return nullptr;
  SDevInfo* device = m_inventory->FindDevice(serial);
  if (!device || !device->connected || !device->sockCont) return nullptr;
  SUnitRecord* record = UnitRecordOfDevice(device);
  return record ? record->params : nullptr;
}

void CRoutingPreset::EndOpenEdits() {
  for (CEditListCtrl* list : {&m_presetList, &m_setList})
    if (list->IsEditing()) list->EndEdit(true);
}

void CRoutingPreset::BeginPresetEdit(u32 preset, int column) {
  EndOpenEdits();
  // Found by its preset: the ended edit's report may have filled the list anew.
  IReportList* list = m_presetList.List();
  const int row = list ? FindRowByData(*list, preset) : -1;
  if (row >= 0) m_presetList.BeginEdit(row, column);
}

void CRoutingPreset::BeginSetNameEdit(int column) {
  EndOpenEdits();
  IReportList* list = m_setList.List();
  if (list && list->GetItemCount() > 0) m_setList.BeginEdit(0, column);
}

IKvParams* CRoutingPreset::GetSelectedUnit() {
  IKvParams* params = nullptr;
  SelectedDevice(&params);
  return params;
}

int CRoutingPreset::GetSelectedPreset() const {
  IReportList* list = m_presetList.List();
  if (!list) return -1;
  const int row = list->GetNextSelected(-1);
  return row < 0 ? -1 : static_cast<int>(list->GetItemData(row));
}

// ---- filling ----

void CRoutingPreset::FillUnits() {
  if (!m_inventory || !m_window) return;
  // The selected unit is found again by its serial, kept with its item.
  std::wstring remembered;
  bool haveRemembered = false;
  const int selected = m_window->GetSelectedUnit();
  if (selected >= 0 && static_cast<std::size_t>(selected) < m_unitSerials.size()) {
    remembered = m_unitSerials[static_cast<std::size_t>(selected)];
    haveRemembered = true;
  }
  m_window->ClearUnits();
  m_unitSerials.clear();
  int select = -1;
  const int count = m_inventory->GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    SDevInfo* device = m_inventory->GetDevice(static_cast<unsigned>(i));
    if (!device || !device->connected || !IsPresetUnitType(device->typeName)) continue;
    SUnitRecord* record = UnitRecordOfDevice(device);
    if (!record || record->statusFlags != US_READY || !record->params) continue;
    u32 row = 0;
    if (!FindRow(record->params, kName, 0, &row) || !RowAvailable(record->params, row)) continue;
    m_window->AddUnit(Format("%s, ID: %u, SN: %s", ListText(device->name).c_str(),
                             static_cast<unsigned>(device->unitId), ListText(device->serial).c_str()));
    m_unitSerials.push_back(device->serial);
    if (haveRemembered && device->serial == remembered) select = static_cast<int>(m_unitSerials.size()) - 1;
  }
  m_window->SelectUnit(select);
  FillPresets();
  FillSourceSets();
  FillOutputs();
}

void CRoutingPreset::FillPresets() {
  IReportList* list = m_presetList.List();
  if (!list) return;
  // A name or count being typed belongs to its preset, not to a row. When its unit is no longer
  // the one shown it ends with its text; otherwise it goes on over its preset's new row, or ends
  // without its text when the preset is gone (a name would bring it back).
  if (m_presetList.IsEditing() && SelectedSerial() != m_presetEdit.unit) m_presetList.EndEdit(true);
  m_presetList.MoveEdit(-1);
  FillPresetRows(list);
  if (m_presetList.IsEditing()) {
    const int row =
        m_presetEdit.preset >= 0 ? FindRowByData(*list, static_cast<u64>(m_presetEdit.preset)) : -1;
    if (row >= 0)
      m_presetList.MoveEdit(row);
    else
      m_presetList.EndEdit(false);
  }
}

void CRoutingPreset::FillPresetRows(IReportList* list) {
  const int remembered = GetSelectedPreset();
  list->DeleteAllItems();
  IKvParams* params = GetSelectedUnit();
  if (!params) return;
  m_filling = true;
  m_presetOrder.clear();
  std::vector<float> orderValues;
  for (u32 p = 0; p < kPresets; ++p) {
    u32 nameRow = 0, enableRow = 0;
    if (!FindRow(params, kName, p, &nameRow) || !FindRow(params, kEnable, p, &enableRow)) continue;
    const std::wstring name = ReadText(params, kName, p);
    const float enable = ReadValue(params, kEnable, p);
    if (name.empty() && !(enable > 0.0f)) continue;
    const float order = ReadValue(params, kOrder, p);
    // Before the first preset with a greater order value: equal values keep ascending p.
    std::size_t at = 0;
    while (at < orderValues.size() && !(orderValues[at] > order)) ++at;
    m_presetOrder.insert(m_presetOrder.begin() + static_cast<std::ptrdiff_t>(at), p);
    orderValues.insert(orderValues.begin() + static_cast<std::ptrdiff_t>(at), order);
  }
  for (unsigned p : m_presetOrder) {
    const int row = list->InsertItem(list->GetItemCount(), "");
    list->SetItemData(row, p);
    list->SetCheck(row, ReadValue(params, kEnable, p) > 0.0f);
    const std::wstring name = ReadText(params, kName, p);
    list->SetItemText(row, 1, name.empty() ? Format("Preset %u", p + 1) : ListText(name));
    u32 countRow = 0;
    list->SetItemText(row, 2,
                      FindRow(params, kChannelCount, p, &countRow)
                          ? Format("%u", ToUnsigned(ReadValue(params, kChannelCount, p)))
                          : std::string());
    if (remembered >= 0 && p == static_cast<unsigned>(remembered))
      list->SetItemState(row, LIST_STATE_SELECTED | LIST_STATE_FOCUSED,
                         LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
  }
  m_filling = false;
}

void CRoutingPreset::FillSourceSets() {
  IReportList* list = m_setList.List();
  if (!list) return;
  if (m_setList.IsEditing()) m_setList.EndEdit(true);
  list->DeleteAllItems();
  m_setColours.clear();
  IKvParams* params = GetSelectedUnit();
  const int preset = GetSelectedPreset();
  if (!params || preset < 0) return;
  ForgetScans();
  const u32 p = static_cast<u32>(preset);
  static const char* const kLabels[] = {"Source Set Name:", "Trigger Priority:"};
  for (int r = 0; r < 6; ++r) {
    const int row = list->InsertItem(list->GetItemCount(), "");
    list->SetItemData(row, static_cast<u64>(r));
    list->SetItemText(row, 1, r < 2 ? kLabels[r] : Format("Trigger Source %d:", r - 1));
    for (u32 s = 0; s < 4; ++s) {
      const int column = static_cast<int>(s) + 2;
      if (r == 0) {
        list->SetItemText(row, column, ListText(ReadText(params, kSetName, p * 4 + s)));
      } else if (r == 1) {
        list->SetItemText(row, column, Format("%u", ToUnsigned(ReadValue(params, kPriority, p * 4 + s))));
      } else {
        const u32 key = p * 16 + s * 4 + static_cast<u32>(r - 2);
        const std::string text = TriggerText(params, key);
        list->SetItemText(row, column, text);
        if (text == "Disabled") {
          m_setList.SetCellColors(row, column, false, 0, 0);
        } else {
          const COLORREF back = ReadValue(params, kTriggerState, key) > 0.5f ? kGreen : kRed;
          m_setList.SetCellColors(row, column, true, back, kWhite);
          m_setColours[{row, column}] = {back, kWhite};
        }
      }
    }
  }
}

bool CRoutingPreset::GetSetCellColours(int row, int column, COLORREF* background, COLORREF* text) const {
  const auto it = m_setColours.find({row, column});
  if (it == m_setColours.end()) return false;
  if (background) *background = it->second.first;
  if (text) *text = it->second.second;
  return true;
}

std::string CRoutingPreset::TriggerText(IKvParams* params, u32 key) {
  u32 typeRow = 0;
  SParamDesc desc;
  if (!FindRow(params, kTriggerType, key, &typeRow) || params->GetParamDesc(typeRow, &desc) != KV_OK)
    return {};
  const int type = ToInt(ReadValue(params, kTriggerType, key));
  std::string name;
  ValueName(desc, type, &name);
  if (type == 0) return name;
  const int selection = ToInt(ReadValue(params, kTriggerSelect, key));
  const int bank = ToInt(ReadValue(params, kTriggerBank, key));
  std::string detail;
  if (type == 1 || type == 2) {
    if (selection >= 1) detail = ChannelText(params, static_cast<unsigned>(selection - 1), false, false);
  } else {
    u32 portRow = 0;
    SParamDesc portDesc;
    if (FindRow(params, kTriggerPorts, 0, &portRow) && params->GetParamDesc(portRow, &portDesc) == KV_OK)
      ValueName(portDesc, bank == 0 ? selection - 1 : bank * 8 + selection, &detail);
  }
  return name + ": " + detail;
}

void CRoutingPreset::FillOutputs(int row, bool headerOnly) {
  IReportList* list = m_outputList.List();
  if (!list || !m_window) return;
  if (row < 0 && !headerOnly) list->DeleteAllItems();
  IKvParams* params = GetSelectedUnit();
  const int preset = GetSelectedPreset();
  const bool have = params && preset >= 0;
  const u32 p = have ? static_cast<u32>(preset) : 0;
  if (row < 0) {
    int images[4] = {IMAGE_NONE, IMAGE_NONE, IMAGE_NONE, IMAGE_NONE};
    if (have && ReadValue(params, kEnable, p) > 0.5f) {
      const float selectedSet = ReadValue(params, kSelectedSet, p);
      const float activeSet = ReadValue(params, kActiveSet, p);
      if (selectedSet > 0.0f) {
        const unsigned set = ToUnsigned(selectedSet);
        if (set >= 1 && set <= 4) images[set - 1] = IMAGE_BLUE;
      } else if (activeSet > 0.0f) {
        const unsigned set = ToUnsigned(activeSet);
        if (set >= 1 && set <= 4) {
          bool any = false, allOn = true;
          for (u32 t = 0; t < 4; ++t) {
            const u32 key = p * 16 + (set - 1) * 4 + t;
            if (ToInt(ReadValue(params, kTriggerType, key)) == 0) continue;
            any = true;
            allOn = allOn && ReadValue(params, kTriggerState, key) != 0.0f;
          }
          if (any) images[set - 1] = allOn ? IMAGE_GREEN : IMAGE_RED;
        }
      }
    }
    m_window->SetOutputHeader(0, "#", IMAGE_NONE);
    m_window->SetOutputHeader(1, "Outputs", IMAGE_NONE);
    for (u32 s = 0; s < 4; ++s) {
      const std::wstring name = have ? ReadText(params, kSetName, p * 4 + s) : std::wstring();
      m_window->SetOutputHeader(static_cast<int>(s) + 2,
                                name.empty() ? Format("<source set %u>", s + 1) : ListText(name), images[s]);
    }
  }
  if (headerOnly || !have) return;
  ForgetScans();
  const unsigned count = std::min(ToUnsigned(ReadValue(params, kChannelCount, p)), kRows);
  auto fillRow = [&](int listRow, u32 o) {
    list->SetItemText(listRow, 0, Format("%u", o + 1));
    const unsigned out = ToUnsigned(ReadValue(params, kOutput, p * kRows + o));
    list->SetItemText(listRow, 1, out > 0 ? ChannelText(params, out - 1, true, true) : std::string());
    for (u32 s = 0; s < 4; ++s) {
      const unsigned in = ToUnsigned(ReadValue(params, kInput, p * 4 * kRows + s * kRows + o));
      list->SetItemText(listRow, static_cast<int>(s) + 2,
                        in > 0 ? ChannelText(params, in - 1, false, true) : "");
    }
  };
  if (row < 0) {
    for (u32 o = 0; o < count; ++o) {
      const int listRow = list->InsertItem(list->GetItemCount(), "");
      list->SetItemData(listRow, o);
      fillRow(listRow, o);
    }
  } else {
    const int listRow = FindRowByData(*list, static_cast<u64>(row));
    if (listRow >= 0) fillRow(listRow, static_cast<u32>(row));
  }
}

void CRoutingPreset::LayoutColumns() {
  IReportList* presets = m_presetList.List();
  IReportList* sets = m_setList.List();
  IReportList* outputs = m_outputList.List();
  if (presets) {
    const double w = presets->GetClientRect().Width();
    presets->SetColumnWidth(0, static_cast<int>(0.2 * w));
    presets->SetColumnWidth(1, static_cast<int>(0.5 * w));
    presets->SetColumnWidth(2, static_cast<int>(0.3 * w));
  }
  if (!sets) return;
  // The output list takes the source-set list's widths, so that the sets' columns line up.
  const double w = sets->GetClientRect().Width();
  for (IReportList* list : {sets, outputs}) {
    if (!list) continue;
    list->SetColumnWidth(0, static_cast<int>(0.05 * w));
    for (int c = 1; c <= 5; ++c) list->SetColumnWidth(c, static_cast<int>(0.19 * w));
  }
}

// ---- channel names ----

void CRoutingPreset::ForgetScans() {
  for (SChannelScan& scan : m_scans) scan.built = false;
}

CRoutingPreset::SChannelScan& CRoutingPreset::Scan(IKvParams* params, bool output) {
  if (params != m_scanUnit) {
    ForgetScans();
    m_scanUnit = params;
  }
  SChannelScan& scan = m_scans[output ? 1 : 0];
  if (scan.built) return scan;
  scan = SChannelScan{};
  scan.built = true;
  scan.channels.resize(kChannels);
  scan.listExists = FindRow(params, output ? kOutputTypes : kInputTypes, 0, &scan.listRow) &&
                    params->GetParamDesc(scan.listRow, &scan.listDesc) == KV_OK;
  const u32 typeId = output ? kOutputType : kInputType;
  std::vector<unsigned> seen;  // available channels so far, by type value
  for (unsigned c = 0; c < kChannels; ++c) {
    SChannelScan::SChannel& ch = scan.channels[c];
    u32 row = 0;
    if (!FindRow(params, typeId, c, &row)) continue;
    ch.hasRow = true;
    float value = 0.0f;
    if (params->GetValue(row, &value, nullptr) != KV_OK) value = 0.0f;
    ch.available = !Unavailable(params->CheckValue(row, value, 0));
    ch.type = ToInt(value);
    if (!ch.available) continue;
    if (ch.type >= 0) {
      const auto t = static_cast<std::size_t>(ch.type);
      if (t >= seen.size()) seen.resize(std::min<std::size_t>(t + 1, 65536), 0);
      if (t < seen.size()) ch.number = ++seen[t];
    } else {
      ch.number = 1;
    }
    ch.accepted =
        scan.listExists && params->CheckValue(scan.listRow, static_cast<float>(ch.type), 0) == KV_OK;
  }
  return scan;
}

std::string CRoutingPreset::ChannelText(IKvParams* params, unsigned channel, bool output, bool withName) {
  if (!params || channel >= kChannels) return {};
  SChannelScan& scan = Scan(params, output);
  const SChannelScan::SChannel& ch = scan.channels[channel];
  if (!ch.hasRow) return {};
  if (!ch.available) return "< invalid >";
  if (!scan.listExists) return {};
  if (!ch.accepted) return "< invalid >";
  std::string typeName;
  if (!ValueName(scan.listDesc, ch.type, &typeName) ||
      static_cast<double>(ch.type) < static_cast<double>(scan.listDesc.min))
    return {};
  auto textOf = [&](u32 id) {
    u32 row = 0;
    if (!FindRow(params, id, channel, &row) || params->CheckValue(row, 0.0f, 0) != KV_OK)
      return std::string();
    std::wstring text;
    float value = 0.0f;
    return params->GetValue(row, &value, &text) == KV_OK ? ListText(text) : std::string();
  };
  std::string text = Format("%s, ch. %u", typeName.c_str(), ch.number);
  const std::string label = textOf(output ? kOutputLabel : kInputLabel);
  if (!label.empty()) text += " (" + label + ")";
  if (withName) {
    const std::string name = textOf(output ? kOutputName : kInputName);
    if (!name.empty()) text += " - " + name;
  }
  return text;
}

std::string CRoutingPreset::FormatChannelName(int channel, bool output, bool withName) {
  IKvParams* params = GetSelectedUnit();
  if (!params || channel < 0) return {};
  ForgetScans();
  return ChannelText(params, static_cast<unsigned>(channel), output, withName);
}

// ---- presets ----

void CRoutingPreset::ClearPresetChannels(int preset, int first) {
  ClearPresetChannels(GetSelectedUnit(), preset, first);
}

void CRoutingPreset::ClearPresetChannels(IKvParams* params, int preset, int first) {
  if (!params || preset < 0 || preset >= static_cast<int>(kPresets) || first > 255) return;
  // A count below zero clears from the first row, never into the previous preset's rows.
  const u32 from = static_cast<u32>(std::max(first, 0));
  const u32 p = static_cast<u32>(preset);
  for (u32 o = from; o < kRows; ++o) WriteRow(params, kOutput, p * kRows + o, 0.0f);
  for (u32 s = 0; s < 4; ++s)
    for (u32 o = from; o < kRows; ++o) WriteRow(params, kInput, p * 4 * kRows + s * kRows + o, 0.0f);
}

HRESULT CRoutingPreset::AddPreset() {
  IKvParams* params = GetSelectedUnit();
  if (!params) return E_ACCESSDENIED;
  const std::vector<unsigned> order = m_presetOrder;
  for (std::size_t i = 0; i < order.size(); ++i)
    WriteRow(params, kOrder, order[i], static_cast<float>(i + 1));
  std::vector<bool> used(kPresets, false);
  if (IReportList* list = m_presetList.List())
    for (int r = 0; r < list->GetItemCount(); ++r) {
      const u64 p = list->GetItemData(r);
      if (p < kPresets) used[p] = true;
    }
  const auto free = std::find(used.begin(), used.end(), false);
  if (free == used.end()) return E_FAIL;
  const u32 p = static_cast<u32>(free - used.begin());
  RemovePreset(static_cast<int>(p));
  WriteRow(params, kOrder, p, static_cast<float>(order.size() + 1));
  const std::wstring name = Utf8StringToWide(Format("Preset %u", p + 1));
  WriteRow(params, kName, p, 0.0f, &name);
  return S_OK;
}

void CRoutingPreset::WriteTrigger(IKvParams* params, u32 key, const STrigger& trigger) {
  // Type and bank are stored only; the selection then sends the three as one change, forced when
  // the type or the bank changed although the selection did not.
  const tKvResult type = WriteRow(params, kTriggerType, key, static_cast<float>(trigger.type), nullptr, true);
  const tKvResult bank = WriteRow(params, kTriggerBank, key, static_cast<float>(trigger.bank), nullptr, true);
  const bool force =
      (type != KV_NOT_FOUND && type != KV_UNCHANGED) || (bank != KV_NOT_FOUND && bank != KV_UNCHANGED);
  WriteRow(params, kTriggerSelect, key, static_cast<float>(trigger.selection), nullptr, false, force);
}

HRESULT CRoutingPreset::RemovePreset(int preset) {
  if (preset < 0 || preset >= static_cast<int>(kPresets)) return E_KV_INVALID;
  IKvParams* params = GetSelectedUnit();
  if (!params) return E_ACCESSDENIED;
  const u32 p = static_cast<u32>(preset);
  const std::wstring empty;
  WriteRow(params, kEnable, p, 0.0f);
  WriteRow(params, kName, p, 0.0f, &empty);
  ClearPresetChannels(preset, 0);
  for (u32 s = 0; s < 4; ++s) {
    WriteRow(params, kSetName, p * 4 + s, 0.0f, &empty);
    WriteRow(params, kPriority, p * 4 + s, 1.0f);
    for (u32 t = 0; t < 4; ++t) WriteTrigger(params, p * 16 + s * 4 + t, STrigger{0, 0, 1});
  }
  WriteRow(params, kChannelCount, p, 1.0f);
  return S_OK;
}

HRESULT CRoutingPreset::MovePreset(int position, int kind) {
  const int n = static_cast<int>(m_presetOrder.size());
  if (position < 0 || position >= n) return E_KV_INVALID;
  IKvParams* params = GetSelectedUnit();
  if (!params) return E_ACCESSDENIED;
  int dest = 0;
  switch (kind) {
    case MOVE_UP:
      dest = position - 1;
      break;
    case MOVE_DOWN:
      dest = position + 1;
      break;
    case MOVE_TOP:
      dest = 0;
      break;
    case MOVE_BOTTOM:
      dest = n - 1;
      break;
    default:
      return E_KV_INVALID;
  }
  // Nowhere to go: already at that end.
  if (dest == position || dest < 0 || dest >= n) return S_OK;
  const std::vector<unsigned> order = m_presetOrder;
  for (int i = 0; i < n; ++i) {
    int value = i + 1;
    if (i == position)
      value = dest + 1;
    else if (dest > position && i > position && i <= dest)
      value = i;
    else if (dest < position && i >= dest && i < position)
      value = i + 2;
    WriteRow(params, kOrder, order[static_cast<std::size_t>(i)], static_cast<float>(value));
  }
  return S_OK;
}

CPopupMenu CRoutingPreset::BuildPresetMenu(int row) {
  CPopupMenu menu;
  IKvParams* params = GetSelectedUnit();
  if (!params) return menu;
  if (row >= 0) {
    menu.AppendItem(ID_PRESET_RENAME, "Rename");
    menu.AppendItem(ID_PRESET_CHANNELS, "Set Channel Count");
    menu.AppendItem(ID_PRESET_REMOVE, "Remove Preset");
    menu.AppendSeparator();
  }
  const int rows = m_presetList.List() ? m_presetList.List()->GetItemCount() : 0;
  menu.AppendItem(ID_PRESET_ADD, "Add Preset", rows > 31 ? unsigned{MENU_GRAYED} : 0u);
  u32 orderRow = 0;
  const bool movable =
      row >= 0 && FindRow(params, kOrder, 0, &orderRow) && params->CheckValue(orderRow, 0.0f, 0) == KV_OK;
  if (movable) {
    const bool first = row == 0;
    const bool last = row + 1 >= static_cast<int>(m_presetOrder.size());
    menu.AppendSeparator();
    menu.AppendItem(ID_PRESET_UP, "Move Up", first ? unsigned{MENU_GRAYED} : 0u);
    menu.AppendItem(ID_PRESET_DOWN, "Move Down", last ? unsigned{MENU_GRAYED} : 0u);
    menu.AppendSeparator();
    menu.AppendItem(ID_PRESET_TOP, "Move to Top", first ? unsigned{MENU_GRAYED} : 0u);
    menu.AppendItem(ID_PRESET_BOTTOM, "Move to Bottom", last ? unsigned{MENU_GRAYED} : 0u);
  }
  return menu;
}

void CRoutingPreset::OnPresetContextMenu(int row) {
  GuardHandler([&] {
    if (!m_ui) return;
    const CPopupMenu menu = BuildPresetMenu(row);
    if (menu.Empty()) return;
    // The menu is held by its unit and preset, not by the row: the list may be filled anew while
    // it is open, and the row then shows another preset or none.
    IReportList* list = m_presetList.List();
    const int preset =
        list && row >= 0 && row < list->GetItemCount() ? static_cast<int>(list->GetItemData(row)) : -1;
    const std::wstring unit = SelectedSerial();
    const u32 id = m_ui->TrackPopupMenu(menu);
    if (id == 0 || SelectedSerial() != unit) return;
    RunPresetCommand(id, preset);
  });
}

void CRoutingPreset::RunPresetCommand(u32 id, int preset) {
  if (id == ID_PRESET_ADD) {
    AddPreset();
    return;
  }
  // Every other command needs its preset where the list shows it now; a preset that went takes
  // its commands with it.
  if (preset < 0) return;
  const auto at = std::find(m_presetOrder.begin(), m_presetOrder.end(), static_cast<unsigned>(preset));
  if (at == m_presetOrder.end()) return;
  switch (id) {
    case ID_PRESET_RENAME:
      BeginPresetEdit(static_cast<u32>(preset), 1);
      break;
    case ID_PRESET_CHANNELS:
      BeginPresetEdit(static_cast<u32>(preset), 2);
      break;
    case ID_PRESET_REMOVE:
      RemovePreset(preset);
      break;
    case ID_PRESET_UP:
    case ID_PRESET_DOWN:
    case ID_PRESET_TOP:
    case ID_PRESET_BOTTOM:
      MovePreset(static_cast<int>(at - m_presetOrder.begin()), static_cast<int>(id - ID_PRESET_UP));
      break;
    default:
      break;
  }
}
