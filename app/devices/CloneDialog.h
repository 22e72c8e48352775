#pragma once

// The "Clone Settings" dialog's rules: the stored settings of a connected, ready unit or of a unit
// record of a setting file are copied onto another connected, ready unit of the same family. The
// copy takes the setting file's path: the source's parameter dump goes into a memory stream and is
// applied to the target as when a setting file is loaded.
//
// While it is open the dialog follows the inventory: every change of a unit's state or of the unit
// list refills both lists, keeping the selections whose units are still listed. The window
// (wx/WxCloneDialog, or a stand-in in tests) gives it the two sorted drop-down lists, the radio
// pair and the "Open File..." button through ICloneWindow; failures are shown through IDialogUi.
// UI thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "IKvInventCallback.h"
#include "KvTypes.h"
#include "app/dialogs/DialogUi.h"
#include "app/dialogs/HandlerGuard.h"

class CKvSetup;
class CKvStream;
class IKvInvent;
struct SDevInfo;
struct SUnitRecord;

// Control ids of the dialog (resource 203).
enum : int {
  IDC_CLONE_OK = 1,
  IDC_CLONE_CANCEL = 2,
  IDC_CLONE_TARGET = 1061,
  IDC_CLONE_SOURCE = 1062,
  IDC_CLONE_OPEN_FILE = 1064,
  IDC_CLONE_TARGET_LABEL = 1145,
  IDC_CLONE_GROUP = 1146,
  IDC_CLONE_SOURCE_LABEL = 1147,
  IDC_CLONE_FROM_UNIT = 1148,
  IDC_CLONE_FROM_FILE = 1149,
};

// A drop-down list that sorts its texts (UTF-8) and keeps a number with every item.
class ISortedComboBox {
 public:
  virtual void ResetContent() = 0;
  // Inserts the text at its sorted place; returns that index.
  virtual int AddString(const std::string& text) = 0;
  virtual void SetItemData(int index, u64 data) = 0;
  virtual u64 GetItemData(int index) = 0;
  virtual int GetCount() = 0;
  virtual int GetCurSel() = 0;  // -1: none
  virtual void SetCurSel(int index) = 0;

 protected:
  ~ISortedComboBox() = default;
};

// The window of the clone dialog, as its rules use it.
class ICloneWindow {
 public:
  virtual ISortedComboBox* GetCombo(int id) = 0;
  virtual bool IsChecked(int id) = 0;
  virtual void SetCheck(int id, bool checked) = 0;
  virtual void EnableControl(int id, bool enable) = 0;
  // Ends the modal run with OK (1) or Cancel (2).
  virtual void CloseDialog(int result) = 0;

 protected:
  ~ICloneWindow() = default;
};

// The setting-file operations the copy goes through (the main frame's setup object in the program).
class ICloneSetup {
 public:
  virtual ~ICloneSetup() = default;
  virtual unsigned GetUnitParamsSize(SUnitRecord* unit) = 0;
  virtual tKvResult WriteUnitParams(CKvStream* stream, SUnitRecord* unit) = 0;
  virtual unsigned GetStoredUnitCount() = 0;
  // A new stream (the caller's) with the stored unit's length word and dump, or null.
  virtual CKvStream* GetStoredUnitStream(unsigned index, u32* unitId, std::wstring* serial,
                                         std::wstring* typeName, std::wstring* name) = 0;
  virtual tKvResult ApplyStoredUnit(CKvStream* stream, SUnitRecord* unit) = 0;
};

// ICloneSetup over the program's setup object.
class CKvSetupCloneFace final : public ICloneSetup {
 public:
  explicit CKvSetupCloneFace(CKvSetup* setup) : m_setup(setup) {}
  unsigned GetUnitParamsSize(SUnitRecord* unit) override;
  tKvResult WriteUnitParams(CKvStream* stream, SUnitRecord* unit) override;
  unsigned GetStoredUnitCount() override;
  CKvStream* GetStoredUnitStream(unsigned index, u32* unitId, std::wstring* serial, std::wstring* typeName,
                                 std::wstring* name) override;
  tKvResult ApplyStoredUnit(CKvStream* stream, SUnitRecord* unit) override;

 private:
  CKvSetup* m_setup;
};

// Calls its function on every change of a unit's state or of the unit list, registered with the
// inventory for its own lifetime.
class InventoryCallbackHandler final : public IKvInventCallback {
 public:
  InventoryCallbackHandler(IKvInvent* inventory, std::function<void()> changed);
  virtual ~InventoryCallbackHandler();
  InventoryCallbackHandler(const InventoryCallbackHandler&) = delete;
  InventoryCallbackHandler& operator=(const InventoryCallbackHandler&) = delete;

  HRESULT OnUnitStateChanged(std::wstring name, int state) override;
  HRESULT OnUnitListChanged(unsigned count, const SUnitEntry* list) override;
  unsigned Handle() const { return m_handle; }

 private:
  IKvInvent* m_inventory;
  std::function<void()> m_changed;
  unsigned m_handle = 0;
};

// A sorted drop-down list whose items each carry a key (a unit's serial, or a file record).
class KeyedComboBox {
 public:
  explicit KeyedComboBox(ISortedComboBox* combo) : m_combo(combo) {}
  void Clear();
  void Add(const std::wstring& text, const std::wstring& key);
  // The selected item's key; empty with no selection.
  std::wstring GetSelectedKey();
  // Selects the item of that key; when none has it and nothing is selected, the first item.
  void SelectByKey(const std::wstring& key);
  const std::vector<std::wstring>& Keys() const { return m_keys; }

 private:
  std::wstring KeyOfItem(int index);

  ISortedComboBox* m_combo;
  std::vector<std::wstring> m_keys;
};

// One candidate of the source list.
struct CloneSource {
  std::wstring key;
  std::wstring typeName;
  std::wstring text;
};

class CloneDialog {
 public:
  CloneDialog(IKvInvent* inventory, ICloneSetup* setup, IDialogUi* ui, std::function<void()> openFile);
  ~CloneDialog();
  CloneDialog(const CloneDialog&) = delete;
  CloneDialog& operator=(const CloneDialog&) = delete;

  // ---- the window's events ----
  bool OnInitDialog(ICloneWindow* window);
  void OnTargetChanged();
  void OnOpenFile();
  void OnSourceKindChanged();
  void OnOK();

  // ---- rules ----
  static bool IsCloneableType(const std::wstring& typeName);
  static bool AreTypesCompatible(const std::wstring& a, const std::wstring& b);
  static std::wstring FormatUnitText(const std::wstring& name, unsigned unitId, const std::wstring& serial);
  // The key of a setting-file record in the source list.
  static std::wstring FileKey(unsigned index);
  std::map<std::wstring, SDevInfo*> CollectConnectedUnits();
  SDevInfo* FindConnectedUnit(const std::wstring& serial);
  SDevInfo* GetSelectedTarget();
  void FillTargets();
  std::vector<CloneSource> CollectSources(SDevInfo* target);
  void FillSources();
  // The source's length word and dump; null when there is none (a failure was shown).
  std::unique_ptr<CKvStream> ReadSourceSettings();

  KeyedComboBox* Targets() { return m_targets.get(); }
  KeyedComboBox* Sources() { return m_sources.get(); }
  const InventoryCallbackHandler& Handler() const { return m_handler; }

 private:
  bool FromConnectedUnit();
  void ShowFailure(const wchar_t* text, u32 code);

  IKvInvent* m_inventory;
  InventoryCallbackHandler m_handler;
  ICloneSetup* m_setup;
  IDialogUi* m_ui;
  std::function<void()> m_openFile;
  ICloneWindow* m_window = nullptr;
  std::unique_ptr<KeyedComboBox> m_targets;
  std::unique_ptr<KeyedComboBox> m_sources;
};
