// The clone dialog's rules.

#include "app/devices/CloneDialog.h"

#include <algorithm>
#include <cwchar>

#include "DevInfo.h"
#include "IKvInvent.h"
#include "UnitRecord.h"
#include "app/inventory/KvSetup.h"
#include "app/inventory/KvStream.h"
#include "app/inventory/SockCont.h"
#include "shared/Conversions.h"
#include "shared/UnitTables.h"

namespace {

// A unit takes the settings of a unit of its own line only: the first generation, the desktop
// controller or the second generation. The compact converters and names the unit table does not
// hold take none (0).
int CloneLine(const std::wstring& typeName) {
  // The switch below has no case for the first generation, so those types must be caught here
  // first.
  if (IsFirstGen(typeName)) return 1;
  switch (UnitFamilyOf(typeName)) {
    case tUnitFamily::Desk:
      return 2;
    case tUnitFamily::SecondGen:
      return 3;
    case tUnitFamily::Other:
      break;
  }
  return 0;
}

// ParseFileKey insists on this prefix, so a bare serial left over from the connected-unit list is
// not taken for a record number.
constexpr wchar_t kFilePrefix[] = L"file:";

// The record index of a source-list key of a setting-file record.
bool ParseFileKey(const std::wstring& key, unsigned* index) {
  const std::size_t prefix = std::wcslen(kFilePrefix);
  // At most nine digits may follow the prefix: 999999999 still fits a 32-bit unsigned, so the sum
  // below cannot overflow. With a five-character prefix, keys of 6 to 14 characters get past this
  // line.
  if (key.compare(0, prefix, kFilePrefix) != 0 || key.size() == prefix || key.size() > prefix + 9)
    return false;
  unsigned value = 0;
  for (std::size_t i = prefix; i < key.size(); ++i) {
    // A sign, a blank or a letter anywhere refuses the key, and the caller's index is written only
    // once all digits have passed.
    if (key[i] < L'0' || key[i] > L'9') return false;
    // For "file:12" the value goes 0, 1, then 1 * 10 + 2 = 12.
    value = value * 10 + static_cast<unsigned>(key[i] - L'0');
  }
  *index = value;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The setup object's face

unsigned CKvSetupCloneFace::GetUnitParamsSize(SUnitRecord* unit) {
  // Without a setup object the face reports no sizes and no stored units, and its write and apply
  // calls fail with E_POINTER, so callers need no null check of their own.
  return m_setup ? m_setup->GetUnitParamsSize(unit) : 0;
}
tKvResult CKvSetupCloneFace::WriteUnitParams(CKvStream* stream, SUnitRecord* unit) {
  return m_setup ? m_setup->WriteUnitParams(stream, unit) : E_POINTER;
}
unsigned CKvSetupCloneFace::GetStoredUnitCount() {
  return m_setup ? m_setup->GetStoredUnitCount() : 0;
}
CKvStream* CKvSetupCloneFace::GetStoredUnitStream(unsigned index, u32* unitId, std::wstring* serial,
                                                  std::wstring* typeName, std::wstring* name) {
  return m_setup ? m_setup->GetStoredUnitStream(index, unitId, serial, typeName, name) : nullptr;
}
tKvResult CKvSetupCloneFace::ApplyStoredUnit(CKvStream* stream, SUnitRecord* unit) {
  return m_setup ? m_setup->ApplyStoredUnit(stream, unit) : E_POINTER;
}

// ---------------------------------------------------------------------------------------------
// The inventory observer

InventoryCallbackHandler::InventoryCallbackHandler(IKvInvent* inventory, std::function<void()> changed)
    : m_inventory(inventory), m_changed(std::move(changed)) {
  // A handle of 0 counts as not registered; the destructor then has nothing to take back.
  if (m_inventory) m_handle = m_inventory->RegisterInventCallback(this);
}

InventoryCallbackHandler::~InventoryCallbackHandler() {
  if (m_inventory && m_handle) m_inventory->UnregisterInventCallback(m_handle);
  m_handle = 0;
}

HRESULT InventoryCallbackHandler::OnUnitStateChanged(std::wstring, int) {
  // The arguments of both events are ignored: the function called reads the inventory anew, so it
  // needs no word of what changed.
  if (m_changed) m_changed();
  return S_OK;
}

HRESULT InventoryCallbackHandler::OnUnitListChanged(unsigned, const SUnitEntry*) {
  if (m_changed) m_changed();
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The keyed list

void KeyedComboBox::Clear() {
  // Items and keys must go together, because each item's number is an index into m_keys.
  if (m_combo) m_combo->ResetContent();
  m_keys.clear();
}

void KeyedComboBox::Add(const std::wstring& text, const std::wstring& key) {
  if (!m_combo) return;
  // The list sorts, so the index returned is the item's place at this moment and not its place in
  // m_keys. Adding "B" and then "A" puts "A" at index 0 with number 1, and its key is m_keys[1].
  const int index = m_combo->AddString(CConversions::WideToUtf8Lenient(text));
  // A text that was not inserted gets no key either, which keeps the numbers of later items right.
  if (index < 0) return;
  // The number must be set before the key is pushed: the size now is the index the key is about to
  // get.
  m_combo->SetItemData(index, m_keys.size());
  m_keys.push_back(key);
}

std::wstring KeyedComboBox::KeyOfItem(int index) {
  // Callers have checked m_combo. A number outside m_keys gives an empty key rather than a read
  // past the end.
  const u64 data = m_combo->GetItemData(index);
  return data < m_keys.size() ? m_keys[static_cast<std::size_t>(data)] : std::wstring();
}

std::wstring KeyedComboBox::GetSelectedKey() {
  if (!m_combo) return {};
  const int selection = m_combo->GetCurSel();
  return selection >= 0 && selection < m_combo->GetCount() ? KeyOfItem(selection) : std::wstring();
}

void KeyedComboBox::SelectByKey(const std::wstring& key) {
  if (!m_combo) return;
  const int count = m_combo->GetCount();
  for (int i = 0; i < count; ++i)
    if (KeyOfItem(i) == key) {
      m_combo->SetCurSel(i);
      return;
    }
  // Reached when the key's item is gone, or when the key was empty because nothing was selected
  // before. An existing selection is left alone, and an empty list stays without one.
  if (m_combo->GetCurSel() < 0 && count > 0) m_combo->SetCurSel(0);
}

// ---------------------------------------------------------------------------------------------
// The dialog

CloneDialog::CloneDialog(IKvInvent* inventory, ICloneSetup* setup, IDialogUi* ui,
                         std::function<void()> openFile)
    : m_inventory(inventory),
      m_handler(inventory,
                [this] {
                  // The targets come first because the source list depends on the selected target.
                  // Before OnInitDialog has made the two lists, both calls return at once.
                  GuardHandler([this] {
                    FillTargets();
                    FillSources();
                  });
                }),
      m_setup(setup),
      m_ui(ui),
      m_openFile(std::move(openFile)) {}

CloneDialog::~CloneDialog() = default;

bool CloneDialog::IsCloneableType(const std::wstring& typeName) {
  return CloneLine(typeName) != 0;
}

bool CloneDialog::AreTypesCompatible(const std::wstring& a, const std::wstring& b) {
  const int line = CloneLine(a);
  // Two types outside every line both give 0, so equality alone would wrongly make them
  // compatible.
  return line != 0 && line == CloneLine(b);
}

std::wstring CloneDialog::FormatUnitText(const std::wstring& name, unsigned unitId,
                                         const std::wstring& serial) {
  std::wstring text = name;
  // The separator goes with the name: "Rack", 17 and "123" give "Rack, ID: 17, SN: 123", and an
  // empty name gives "ID: 17, SN: 123".
  if (!name.empty()) text += L", ";
  text += L"ID: " + std::to_wstring(unitId) + L", SN: " + serial;
  return text;
}

std::wstring CloneDialog::FileKey(unsigned index) {
  return kFilePrefix + std::to_wstring(index);
}

bool CloneDialog::OnInitDialog(ICloneWindow* window) {
  m_window = window;
  if (!m_window) return false;
  m_targets = std::make_unique<KeyedComboBox>(m_window->GetCombo(IDC_CLONE_TARGET));
  m_sources = std::make_unique<KeyedComboBox>(m_window->GetCombo(IDC_CLONE_SOURCE));
  // The radio pair has to be set before the lists are filled, since CollectSources reads it to
  // choose between units and file records.
  m_window->SetCheck(IDC_CLONE_FROM_UNIT, true);
  m_window->SetCheck(IDC_CLONE_FROM_FILE, false);
  m_window->EnableControl(IDC_CLONE_OPEN_FILE, false);
  GuardHandler([this] {
    FillTargets();
    FillSources();
  });
  return true;
}

bool CloneDialog::FromConnectedUnit() {
  return !m_window || m_window->IsChecked(IDC_CLONE_FROM_UNIT);
}

std::map<std::wstring, SDevInfo*> CloneDialog::CollectConnectedUnits() {
  std::map<std::wstring, SDevInfo*> units;
  if (!m_inventory) return units;
  const int count = m_inventory->GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    SDevInfo* device = m_inventory->GetDevice(static_cast<unsigned>(i));
    if (!device || !device->connected || !device->sockCont) continue;
    const SUnitRecord* record = UnitRecordOfDevice(device);
    // The flags must equal US_READY exactly; a unit with any further flag set is left out.
    if (!record || record->statusFlags != US_READY) continue;
    if (!IsCloneableType(device->typeName)) continue;
    // The map is sorted by serial, and a later device with the same serial replaces the earlier
    // one. The pointers are the inventory's own, so the dialog keeps serials between events and
    // looks the devices up again.
    units[device->serial] = device;
  }
  return units;
}

SDevInfo* CloneDialog::FindConnectedUnit(const std::wstring& serial) {
  // Collected anew on each call, so a unit that has gone or is no longer ready since the list was
  // filled gives null.
  const auto units = CollectConnectedUnits();
  const auto it = units.find(serial);
  return it == units.end() ? nullptr : it->second;
}

SDevInfo* CloneDialog::GetSelectedTarget() {
  return m_targets ? FindConnectedUnit(m_targets->GetSelectedKey()) : nullptr;
}

void CloneDialog::FillTargets() {
  if (!m_targets) return;
  // The key has to be read before Clear, which drops the items and keys it comes from.
  const std::wstring selected = m_targets->GetSelectedKey();
  m_targets->Clear();
  for (const auto& [serial, device] : CollectConnectedUnits())
    m_targets->Add(FormatUnitText(device->name, static_cast<unsigned>(device->unitId), serial), serial);
  m_targets->SelectByKey(selected);
}

std::vector<CloneSource> CloneDialog::CollectSources(SDevInfo* target) {
  std::vector<CloneSource> sources;
  if (FromConnectedUnit()) {
    // The target itself is left out, so a unit is never offered as its own source.
    for (const auto& [serial, device] : CollectConnectedUnits())
      if (!target || serial != target->serial)
        sources.push_back({serial, device->typeName,
                           FormatUnitText(device->name, static_cast<unsigned>(device->unitId), serial)});
    return sources;
  }
  if (!m_setup) return sources;
  const unsigned count = m_setup->GetStoredUnitCount();
  for (unsigned i = 0; i < count; ++i) {
    u32 unitId = 0;
    std::wstring serial, typeName, name;
    // GetStoredUnitStream hands over a new stream. Only the record's names are wanted here, so it
    // is freed at the end of each pass.
    std::unique_ptr<CKvStream> stream(m_setup->GetStoredUnitStream(i, &unitId, &serial, &typeName, &name));
    // A skipped record leaves a gap in the keys: if record 1 gives no stream, the list holds
    // "file:0" and "file:2", which are still the true record indices.
    if (!stream) continue;
    // Keyed by record: two records of one serial stay apart, and the one picked is the one applied.
    sources.push_back({FileKey(i), typeName, FormatUnitText(name, unitId, serial)});
  }
  return sources;
}

void CloneDialog::FillSources() {
  if (!m_sources) return;
  const std::wstring selected = m_sources->GetSelectedKey();
  m_sources->Clear();
  SDevInfo* target = GetSelectedTarget();
  // With no target there is no type to compare with, so the source list stays empty.
  if (!target) return;
  const std::wstring targetType = target->typeName;
  for (const CloneSource& candidate : CollectSources(target))
    if (AreTypesCompatible(candidate.typeName, targetType)) m_sources->Add(candidate.text, candidate.key);
  m_sources->SelectByKey(selected);
}

void CloneDialog::OnTargetChanged() {
  GuardHandler([this] { FillSources(); });
}

void CloneDialog::OnOpenFile() {
  GuardHandler([this] {
    if (m_openFile) m_openFile();
    // The selection is restored by record index, so after another file is read the same index is
    // selected again if its type fits the target.
    FillSources();
  });
}

void CloneDialog::OnSourceKindChanged() {
  if (!m_window) return;
  GuardHandler([this] {
    m_window->EnableControl(IDC_CLONE_OPEN_FILE, !m_window->IsChecked(IDC_CLONE_FROM_UNIT));
    FillSources();
  });
}

void CloneDialog::ShowFailure(const wchar_t* text, u32 code) {
  if (m_ui) m_ui->MessageBox(ErrorCodeText(text, code), EPromptButtons::Ok, EPromptIcon::Warning);
}

std::unique_ptr<CKvStream> CloneDialog::ReadSourceSettings() {
  if (!m_sources || !m_setup) return nullptr;
  const std::wstring key = m_sources->GetSelectedKey();
  if (FromConnectedUnit()) {
    SDevInfo* source = FindConnectedUnit(key);
    if (!source || !source->sockCont) return nullptr;
    SUnitRecord* record = UnitRecordOfDevice(source);
    // The 4 bytes are the length word in front of the dump, and the length counts them too. A dump
    // of 300 bytes gives 304 (0x130), written low byte first as 30 01 00 00.
    const u32 size = m_setup->GetUnitParamsSize(record) + 4;
    auto stream = std::make_unique<CKvStream>(size);
    u8 word[4] = {static_cast<u8>(size), static_cast<u8>(size >> 8), static_cast<u8>(size >> 16),
                  static_cast<u8>(size >> 24)};
    tKvResult r = stream->Write(word, 4, nullptr);
    if (r == KV_OK) r = m_setup->WriteUnitParams(stream.get(), record);
    // A stream that was only partly written is dropped here, so an incomplete dump never reaches
    // the target.
    if (r != KV_OK) {
      ShowFailure(L"The settings of the source unit could not be read.", static_cast<u32>(r));
      return nullptr;
    }
    return stream;
  }
  unsigned index = 0;
  if (key.empty()) return nullptr;
  std::unique_ptr<CKvStream> stream;
  // The index is checked against the present count, because the stored units may have changed
  // since the list was filled. Only the stream is needed now, hence the null outputs.
  if (ParseFileKey(key, &index) && index < m_setup->GetStoredUnitCount())
    stream.reset(m_setup->GetStoredUnitStream(index, nullptr, nullptr, nullptr, nullptr));
  if (!stream)
    ShowFailure(L"The chosen unit is no longer in the settings file that was read.",
                static_cast<u32>(E_FAIL));
  return stream;
}

void CloneDialog::OnOK() {
  if (!m_window) return;
  GuardHandler([this] {
    // Target and source are both looked up again by key at this point, not taken from when the
    // lists were filled.
    SDevInfo* target = GetSelectedTarget();
    if (!target || !target->sockCont) return;
    SUnitRecord* record = UnitRecordOfDevice(target);
    std::unique_ptr<CKvStream> stream = ReadSourceSettings();
    if (!stream) return;
    // Writing the dump leaves the position at its end, while the apply has to start at the length
    // word.
    stream->Seek(0, 0, nullptr);
    // m_setup is not null here: ReadSourceSettings returns no stream without it.
    const tKvResult r = m_setup->ApplyStoredUnit(stream.get(), record);
    if (r != KV_OK)
      ShowFailure(L"The settings could not be applied to the target unit; it may be partly changed.",
                  static_cast<u32>(r));
  });
  // This stands outside the guarded function, so its early returns, with nothing copied, and a
  // failed apply also end the dialog with OK.
  m_window->CloseDialog(IDC_CLONE_OK);
}
