// The network settings dialog's rules.

#include "app/devices/NetworkSettings.h"

#include <cstdio>

#include "DevInfo.h"
#include "IGuiParams.h"
#include "IKvParams.h"
#include "UnitRecord.h"
#include "app/inventory/Discovery.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/SockCont.h"

namespace {

// Unit parameters of the network settings.
constexpr u32 kAutomatic = 0x800a8;
// From kAutomatic to kDns the ids lie 8 apart, which OnParamChanged relies on. The key of these
// rows is the interface: 0 for the main CPU, 2 * s + 1 for the primary and 2 * s + 2 for the
// secondary interface of Dante slot s.
constexpr u32 kAddress = 0x800b0;
constexpr u32 kMask = 0x800b8;
constexpr u32 kGateway = 0x800c0;
constexpr u32 kDns = 0x800c8;
// From here on the key is the Dante slot itself, not an interface number.
constexpr u32 kDanteName = 0x800d0;
constexpr u32 kSwitchMode = 0x800d2;
constexpr u32 kPinLock = 0x800d7;
// The three domain ids must stay consecutive: OnParamChanged tests them as one range.
constexpr u32 kDomainState = 0x80108;
constexpr u32 kDomainConnection = 0x80109;
constexpr u32 kDomainAccess = 0x8010a;

constexpr unsigned kMaxDanteName = 30;

// The controls of one interface column: radio "automatic", radio "manual", address, mask, gateway,
// DNS (0: none).
struct SInterfaceIds {
  int automatic, manual, address, mask, gateway, dns;
};
// Index 0 is the main CPU, 1 and 2 are the primary and secondary interface of the shown Dante
// entry. Validate and the loops using 1 + j depend on this order.
constexpr SInterfaceIds kInterfaceIds[3] = {
    {IDC_NET_MAIN_AUTO, IDC_NET_MAIN_MANUAL, IDC_NET_MAIN_IP, IDC_NET_MAIN_MASK, IDC_NET_MAIN_GATEWAY, 0},
    {IDC_NET_PRI_AUTO, IDC_NET_PRI_MANUAL, IDC_NET_PRI_IP, IDC_NET_PRI_MASK, IDC_NET_PRI_GATEWAY,
     IDC_NET_PRI_DNS},
    {IDC_NET_SEC_AUTO, IDC_NET_SEC_MANUAL, IDC_NET_SEC_IP, IDC_NET_SEC_MASK, IDC_NET_SEC_GATEWAY,
     IDC_NET_SEC_DNS},
};

// CheckValue results that make a row unusable here.
bool Applicable(tKvResult r) {
  // Relies on the order of the result codes, since everything from KV_INACTIVE to KV_NOT_FOUND
  // counts as unusable. Other failures still count as applicable.
  return r != KV_NOT_APPLICABLE && !(r >= KV_INACTIVE && r <= KV_NOT_FOUND);
}

u32 Bits(const TIpOctets& o) {
  return (static_cast<u32>(o[0] & 0xff) << 24) | (static_cast<u32>(o[1] & 0xff) << 16) |
         (static_cast<u32>(o[2] & 0xff) << 8) | static_cast<u32>(o[3] & 0xff);
}

bool ContiguousMask(u32 mask) {
  // One to 31 leading one bits, then only zero bits.
  const u32 inverted = ~mask;
  return mask != 0 && mask != 0xffffffffu && (inverted & (inverted + 1)) == 0;
}

bool IsAsciiLetter(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// Each argument replaces the first "%s" still in the text, so a goes in before b. A null argument
// leaves the text as it is.
std::wstring Format(const wchar_t* format, const wchar_t* a, const wchar_t* b = nullptr) {
  std::wstring text(format);
  const auto put = [&text](const wchar_t* what) {
    const auto at = text.find(L"%s");
    if (at != std::wstring::npos && what) text.replace(at, 2, what);
  };
  put(a);
  put(b);
  return text;
}

}  // namespace

CNetworkSettings::CNetworkSettings(CInventoryMaster* inventory, IDialogUi* ui, SNetworkSettingsEnv env)
    : m_inventory(inventory), m_ui(ui), m_env(std::move(env)) {
  // Without a sender in the environment the real broadcast is used, so OnOK can call the member
  // without testing it.
  if (!m_env.broadcastIpSettings) m_env.broadcastIpSettings = BroadcastIpSettings;
}

// Keeps the serial number rather than the pointer. Later calls look the device up again, so one
// that has left the inventory is simply not found. A null device gives an empty serial, for which
// Device returns null.
void CNetworkSettings::SetDevice(const SDevInfo* device) {
  m_serial = device ? device->serial : std::wstring();
}

SDevInfo* CNetworkSettings::Device() const {
  return m_inventory && !m_serial.empty() ? m_inventory->FindDevice(m_serial) : nullptr;
}

// Null unless the device is in the inventory, connected, has its socket container and has a record
// with parameters. Callers take null as "not connected" and should not keep the result across a
// call that may end the connection.
SUnitRecord* CNetworkSettings::LiveRecord() const {
  SDevInfo* device = Device();
  if (!device || !device->connected || !device->sockCont) return nullptr;
  SUnitRecord* record = UnitRecordOfDevice(device);
  return record && record->params ? record : nullptr;
}

IKvParams* CNetworkSettings::LiveParams() const {
  SUnitRecord* record = LiveRecord();
  return record ? record->params : nullptr;
}

bool CNetworkSettings::Readable(IKvParams* params, u32 id, u32 key, u32* index) const {
  return params && params->FindParam(id, key, index) == KV_OK;
}

// Writes the outputs only after both the lookup and the read have succeeded, so on failure the
// caller's starting values stand. Either output may be null when the caller needs just the other
// one.
bool CNetworkSettings::ReadRow(u32 id, u32 key, float* value, std::wstring* text) const {
  IKvParams* params = LiveParams();
  u32 index = 0;
  if (!Readable(params, id, key, &index)) return false;
  float v = 0.0f;
  std::wstring t;
  if (params->GetValue(index, &v, &t) != KV_OK) return false;
  if (value) *value = v;
  if (text) *text = std::move(t);
  return true;
}

// Entries are numbered without gaps, slots are the unit's own numbers. If only slots 0 and 2 are
// usable, m_slot begins 0, 2, and slot 2 is entry 1. Returns -1 for a slot that has no entry.
int CNetworkSettings::EntryOfSlot(unsigned slot) const {
  for (unsigned e = 0; e < m_entryCount && e < kMaxEntries; ++e)
    if (m_slot[e] == slot) return static_cast<int>(e);
  return -1;
}

void CNetworkSettings::Warn(const std::wstring& text) {
  if (m_ui) m_ui->MessageBox(text, EPromptButtons::Ok, EPromptIcon::Warning);
}

// ---------------------------------------------------------------------------------------------
// Initialisation and reading

bool CNetworkSettings::OnInitDialog(INetworkSettingsWindow* window) {
  // Clears what an earlier showing left behind, including m_ended, without which End would refuse
  // to close the dialog.
  m_window = window;
  m_ended = false;
  m_entryCount = 0;
  m_shownEntry = 0;
  m_slot.fill(0);
  m_switchMode.fill(0);
  m_locked.fill(false);
  m_secondaryRead.fill(false);
  m_automatic.fill(false);
  for (auto* texts : {&m_danteName}) texts->fill(std::wstring());
  for (auto* texts : {&m_address, &m_mask, &m_gateway, &m_dns}) texts->fill(std::wstring());
  m_hasDante = false;
  m_switchModeSupported = false;
  m_statusText.clear();
  GuardHandler([&] {
    ReadFromUnit();
    // Must follow ReadFromUnit: the Dante part is drawn from the arrays filled there, while the
    // main CPU part reads the unit directly.
    UpdateControls(kMainBit | kDanteBit);
    if (!m_window) return;
    // A device that is not connected shows empty fields and neither radio button checked: the
    // user chooses how its main CPU gets its address.
    if (m_hasDante) {
      m_window->ClearList(IDC_NET_DANTE_CARD);
      for (unsigned e = 0; e < m_entryCount; ++e) {
        char text[32];
        if (m_slot[e] == 0)
          std::snprintf(text, sizeof text, "Main");
        else
          std::snprintf(text, sizeof text, "Card %u", m_slot[e]);
        // Cards are added in entry order, so the list position equals the entry index.
        // OnDanteCardChanged depends on that; the item data holds the slot.
        m_window->AddListItem(IDC_NET_DANTE_CARD, text, m_slot[e]);
      }
      m_window->SetListSelection(IDC_NET_DANTE_CARD, static_cast<int>(m_shownEntry));
    } else {
      // Only the main CPU group: the dialog ends as far right of the group as it starts left of it.
      const SScreenRect dialog = m_window->GetControlScreenRect(0);
      const SScreenRect group = m_window->GetControlScreenRect(IDC_NET_MAIN_GROUP);
      // With the dialog's left edge at 100 and the group from 110 to 310, the width becomes 210 +
      // 10 = 220.
      m_window->SetDialogWidth((group.right - dialog.left) + (group.left - dialog.left));
    }
  });
  return true;
}

// Takes two numberings: iface is the place in this dialog's arrays, key is the unit's interface
// number. A row that can't be read leaves its array element unchanged.
void CNetworkSettings::ReadInterface(unsigned iface, u32 key) {
  float value = 0.0f;
  std::wstring text;
  if (ReadRow(kAutomatic, key, &value, nullptr)) m_automatic[iface] = value > 0.5f;
  if (ReadRow(kAddress, key, nullptr, &text)) m_address[iface] = text;
  if (ReadRow(kMask, key, nullptr, &text)) m_mask[iface] = text;
  if (ReadRow(kGateway, key, nullptr, &text)) m_gateway[iface] = text;
  if (ReadRow(kDns, key, nullptr, &text)) m_dns[iface] = text;
}

// Walks the slots and packs the usable ones into entries. Slot s has the interface keys 2 * s + 1
// and 2 * s + 2, entry e the array places 2 * e and 2 * e + 1. Slot 2 as entry 1 thus reads keys 5
// and 6 into places 2 and 3.
void CNetworkSettings::ReadFromUnit() {
  IKvParams* params = LiveParams();
  if (!params) return;
  for (unsigned s = 0; s < kMaxEntries && m_entryCount < kMaxEntries; ++s) {
    u32 index = 0;
    if (!Readable(params, kDanteName, s, &index) || !Applicable(params->CheckValue(index, 0.0f, 0))) continue;
    const unsigned e = m_entryCount;
    m_slot[e] = s;
    m_hasDante = true;
    std::wstring name;
    if (ReadRow(kDanteName, s, nullptr, &name)) m_danteName[e] = name;
    ReadInterface(2 * e, 2 * s + 1);
    bool entryDone = false;
    u32 modeIndex = 0;
    if (Readable(params, kSwitchMode, s, &modeIndex)) {
      // One slot with a valid switch mode marks the mode as supported for the whole unit, and
      // later slots don't take that back. A slot that fails the check before then gets neither a
      // mode nor a secondary interface.
      if (params->CheckValue(modeIndex, 0.0f, 0) == KV_OK)
        m_switchModeSupported = true;
      else if (!m_switchModeSupported)
        entryDone = true;
      float mode = 0.0f;
      if (!entryDone && ReadRow(kSwitchMode, s, &mode, nullptr)) m_switchMode[e] = static_cast<int>(mode);
    }
    if (!entryDone && m_switchModeSupported) {
      ReadInterface(2 * e + 1, 2 * s + 2);
      // SaveConnected sends a secondary interface only if this is set; otherwise its empty strings
      // would be taken for settings.
      m_secondaryRead[e] = true;
    }
    // Raised last, because m_entryCount is the index of the entry being filled until here.
    ++m_entryCount;
  }
}

// ---------------------------------------------------------------------------------------------
// Showing

TIpOctets CNetworkSettings::ParseIp(const std::wstring& text) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (std::swscanf(text.c_str(), L"%u.%u.%u.%u", &a, &b, &c, &d) != 4 || a > 255 || b > 255 || c > 255 ||
      d > 255)
    return TIpOctets{0, 0, 0, 0};
  return TIpOctets{static_cast<int>(a), static_cast<int>(b), static_cast<int>(c), static_cast<int>(d)};
}

// Writes plain decimals without padding, such as 10.0.0.1. SaveConnected compares this text with
// the unit's rows character by character, so another format would make equal addresses look
// changed.
std::wstring CNetworkSettings::IpText(const TIpOctets& o) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%d.%d.%d.%d", o[0], o[1], o[2], o[3]);
  return text;
}

// The mask chooses which groups are refilled. With no live unit the fields keep their contents and
// only the status is hidden; the enable states are left alone too.
void CNetworkSettings::UpdateControls(unsigned mask) {
  if (!m_window) return;
  IKvParams* params = LiveParams();
  if (!params) {
    m_window->ShowControl(IDC_NET_STATUS_GROUP, false);
    m_window->ShowControl(IDC_NET_STATUS_TEXT, false);
    return;
  }
  if (mask & kMainBit) {
    float value = 0.0f;
    // A row that can't be read counts as manual here, and unreadable addresses below show as
    // 0.0.0.0.
    const bool automatic = ReadRow(kAutomatic, 0, &value, nullptr) && value > 0.0f;
    m_window->SetCheck(IDC_NET_MAIN_AUTO, automatic);
    m_window->SetCheck(IDC_NET_MAIN_MANUAL, !automatic);
    const std::pair<int, u32> fields[] = {
        {IDC_NET_MAIN_IP, kAddress}, {IDC_NET_MAIN_MASK, kMask}, {IDC_NET_MAIN_GATEWAY, kGateway}};
    for (const auto& [id, row] : fields) {
      std::wstring text;
      ReadRow(row, 0, nullptr, &text);
      m_window->SetIp(id, ParseIp(text));
    }
  }
  bool statusShown = false;
  if (mask & kDanteBit) {
    m_window->ClearList(IDC_NET_DANTE_SWITCH_MODE);
    u32 index = 0;
    SParamDesc desc;
    if (Readable(params, kSwitchMode, 0, &index) && params->GetParamDesc(index, &desc) == KV_OK &&
        desc.optionTexts && desc.max >= 0.0f) {
      // The maximum is the last valid option, so a maximum of 2 gives three items. The item data
      // is the option number, and the list position equals it, which the selection by m_switchMode
      // below relies on. At most 64 texts are read.
      const unsigned last = static_cast<unsigned>(desc.max);
      for (unsigned i = 0; i <= last && i < 64; ++i)
        m_window->AddListItem(IDC_NET_DANTE_SWITCH_MODE, ToCString(desc.optionTexts[i]), i);
    }
    if (ValidShown()) {
      const unsigned e = m_shownEntry;
      m_window->SetText(IDC_NET_DANTE_NAME, ToCString(m_danteName[e]));
      for (unsigned j = 0; j < 2; ++j) {
        const SInterfaceIds& ids = kInterfaceIds[1 + j];
        const unsigned iface = 2 * e + j;
        m_window->SetCheck(ids.automatic, m_automatic[iface]);
        m_window->SetCheck(ids.manual, !m_automatic[iface]);
        m_window->SetIp(ids.address, ParseIp(m_address[iface]));
        m_window->SetIp(ids.mask, ParseIp(m_mask[iface]));
        m_window->SetIp(ids.gateway, ParseIp(m_gateway[iface]));
        m_window->SetIp(ids.dns, ParseIp(m_dns[iface]));
      }
      // Needs the list filled above and has to come before UpdateEnables, which reads the
      // selection to decide on the secondary fields.
      m_window->SetListSelection(IDC_NET_DANTE_SWITCH_MODE, m_switchMode[e]);
      // Also refreshes m_locked for this entry, so it must run before UpdateEnables uses that
      // flag.
      statusShown = UpdateDanteStatus(e);
    }
  }
  UpdateEnables();
  // The status belongs to the Dante entry: only a refresh of the Dante part shows or hides it.
  if (mask & kDanteBit) {
    m_window->ShowControl(IDC_NET_STATUS_GROUP, statusShown);
    m_window->ShowControl(IDC_NET_STATUS_TEXT, statusShown);
  }
}

// Asks the list on screen, not m_switchMode, so a choice the user has not saved yet already
// counts. No selection means no secondary interface.
bool CNetworkSettings::SecondarySelected() {
  if (!m_window) return false;
  const int selection = m_window->GetListSelection(IDC_NET_DANTE_SWITCH_MODE);
  return selection >= 0 && m_window->GetListItemData(IDC_NET_DANTE_SWITCH_MODE, selection) == 1;
}

// Derives everything from the radio buttons and the mode list as they stand in the window, plus
// m_locked. It reads the "automatic" button and sets "manual" to its opposite, so the two can't
// disagree afterwards.
void CNetworkSettings::UpdateEnables() {
  if (!m_window) return;
  INetworkSettingsWindow& w = *m_window;
  const auto setFields = [&w](const SInterfaceIds& ids, bool enable) {
    // The main CPU has no DNS control; its id 0 is skipped.
    for (int id : {ids.address, ids.mask, ids.gateway, ids.dns})
      if (id) w.EnableControl(id, enable);
  };
  // Main CPU.
  const bool mainAutomatic = w.IsChecked(IDC_NET_MAIN_AUTO);
  w.SetCheck(IDC_NET_MAIN_MANUAL, !mainAutomatic);
  setFields(kInterfaceIds[0], !mainAutomatic);
  // The shown Dante entry.
  const bool editable = ValidShown() && !m_locked[m_shownEntry];
  for (int id : {IDC_NET_PRI_AUTO, IDC_NET_PRI_MANUAL, IDC_NET_DANTE_NAME, IDC_NET_DANTE_SWITCH_MODE})
    w.EnableControl(id, editable);
  const bool primaryAutomatic = w.IsChecked(IDC_NET_PRI_AUTO);
  w.SetCheck(IDC_NET_PRI_MANUAL, !primaryAutomatic);
  setFields(kInterfaceIds[1], !primaryAutomatic && editable);
  // The secondary interface exists only in switch mode 1.
  const SInterfaceIds& secondary = kInterfaceIds[2];
  // Three cases: without switch mode support the list itself is disabled as well; in mode 1 the
  // secondary fields follow the lock and their own radio button; in another mode they are
  // disabled.
  if (!m_switchModeSupported) {
    w.EnableControl(IDC_NET_DANTE_SWITCH_MODE, false);
    w.EnableControl(secondary.automatic, false);
    w.EnableControl(secondary.manual, false);
    setFields(secondary, false);
  } else if (SecondarySelected()) {
    w.EnableControl(secondary.automatic, editable);
    w.EnableControl(secondary.manual, editable);
    const bool secondaryAutomatic = w.IsChecked(secondary.automatic);
    w.SetCheck(secondary.manual, !secondaryAutomatic);
    setFields(secondary, editable && !secondaryAutomatic);
  } else {
    w.EnableControl(secondary.automatic, false);
    w.EnableControl(secondary.manual, false);
    setFields(secondary, false);
  }
}

// Works out the status text and the lock of entry e. The return value says whether the pin lock
// row applies to the unit, which decides if the status is shown; it does not say whether the entry
// is locked.
bool CNetworkSettings::UpdateDanteStatus(unsigned e) {
  if (e >= kMaxEntries || m_slot[e] >= kMaxEntries) return false;
  const unsigned s = m_slot[e];
  IKvParams* params = LiveParams();
  bool result = false;
  std::wstring text;
  bool pinLocked = false;
  u32 index = 0;
  if (Readable(params, kPinLock, s, &index)) {
    result = Applicable(params->CheckValue(index, 0.0f, 0));
    float value = 0.0f;
    // A set pin code takes precedence: the domain rows are then not looked at, and the entry is
    // locked.
    if (ReadRow(kPinLock, s, &value, nullptr) && value != 0.0f) {
      text = Format(L"The Dante interface is %s with a pin code.", L"locked");
      m_locked[e] = true;
      pinLocked = true;
    }
  }
  if (!pinLocked) {
    // Rows that can't be read stay 0, which ends in the unknown enrollment text and an unlocked
    // entry.
    float state = 0.0f, connection = 0.0f, access = 0.0f;
    ReadRow(kDomainState, s, &state, nullptr);
    ReadRow(kDomainConnection, s, &connection, nullptr);
    ReadRow(kDomainAccess, s, &access, nullptr);
    const int st = static_cast<int>(state), co = static_cast<int>(connection), ac = static_cast<int>(access);
    if (st == 2) {
      text = L"The Dante interface is not enrolled in a domain.";
    } else if (st == 3) {
      const wchar_t* connectionText = co == 3   ? L"and connected"
                                      : co == 2 ? L"but not connected"
                                      : co == 1 ? L"and is connecting"
                                                : L"with unknown connection status";
      const wchar_t* accessText = ac == 3 ? L"full" : ac == 2 ? L"read only" : ac == 1 ? L"no" : L"unknown";
      text = Format(
          L"The Dante interface is enrolled %s to a domain manager. The local controller has %s access.",
          connectionText, accessText);
    } else {
      text = L"The Dante interface is in an unknown enrollment state.";
    }
    // Access 1 (none) and 2 (read only) lock the entry. The plain assignment also releases a lock
    // left from a pin code that has since been removed.
    m_locked[e] = ac == 2 || ac == 1;
  }
  // Other entries update only their lock; the text on screen belongs to the shown one.
  if (e == m_shownEntry) {
    m_statusText = text;
    if (m_window) m_window->SetText(IDC_NET_STATUS_TEXT, ToCString(text));
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// The unit's reports

tKvResult CNetworkSettings::OnParamChanged(int, unsigned index, float value, const std::wstring* text) {
  IKvParams* params = LiveParams();
  if (!params) return KV_BAD_ARG;
  SParamDesc desc;
  if (params->GetParamDesc(index, &desc) != KV_OK) return KV_BAD_ARG;
  GuardHandler([&] {
    const u32 id = desc.paramId;
    const u32 key = desc.key;
    const auto refreshIfShown = [this](int entry) {
      if (entry >= 0 && static_cast<unsigned>(entry) == m_shownEntry) {
        UpdateControls(kDanteBit);
        UpdateEnables();
      }
    };
    if (id == kDanteName) {
      const int e = EntryOfSlot(key);
      if (!text || e < 0) return;
      m_danteName[static_cast<unsigned>(e)] = *text;
      refreshIfShown(e);
    } else if (id == kSwitchMode) {
      const int e = EntryOfSlot(key);
      if (e < 0) return;
      m_switchMode[static_cast<unsigned>(e)] = static_cast<int>(value);
      refreshIfShown(e);
    } else if (id >= kAutomatic && id <= kDns && (id - kAutomatic) % 8 == 0) {
      // The main CPU has no copy in the arrays; its fields are read from the unit again.
      if (key == 0) {
        UpdateControls(kMainBit);
        UpdateEnables();
        return;
      }
      if (key > kMaxInterfaces) return;
      // Keys 3 and 4 both give slot 1 by integer division. The odd key is the primary interface,
      // the even one the secondary.
      const int e = EntryOfSlot((key - 1) / 2);
      if (e < 0) return;
      // Uses the entry, not the slot, because the arrays are packed. Key 5 is slot 2, and if that
      // is entry 1, its place is 2.
      const unsigned iface = 2 * static_cast<unsigned>(e) + ((key % 2 == 1) ? 0 : 1);
      if (id == kAutomatic)
        m_automatic[iface] = value > 0.5f;
      else if (text)
        (id == kAddress   ? m_address
         : id == kMask    ? m_mask
         : id == kGateway ? m_gateway
                          : m_dns)[iface] = *text;
      refreshIfShown(e);
    } else if (id == kPinLock || (id >= kDomainState && id <= kDomainAccess)) {
      const int e = EntryOfSlot(key);
      if (e < 0) return;
      // Reads the lock and domain rows afresh instead of using the reported value, since text and
      // lock depend on several rows together.
      UpdateDanteStatus(static_cast<unsigned>(e));
      if (static_cast<unsigned>(e) == m_shownEntry) UpdateEnables();
    }
  });
  return KV_OK;
}

void CNetworkSettings::EndAsCancel() {
  End(IDC_NET_CANCEL);
}

void CNetworkSettings::End(int result) {
  // The first end holds: a unit that drops out while OK is being handled ends the dialog as Cancel.
  if (!m_window || m_ended) return;
  // Set before closing, so that a further End arriving during CloseDialog returns at the test
  // above.
  m_ended = true;
  m_window->CloseDialog(result);
}

// ---------------------------------------------------------------------------------------------
// Typing

int CNetworkSettings::CorrectFirstOctet(int octet, std::wstring* message) {
  wchar_t text[160];
  int corrected = octet;
  if (octet == 127) {
    std::swprintf(
        text, 160,
        L"IP addresses starting with %d are reserved. Please specify another value between 1 and 223", octet);
    corrected = 1;
  } else if (octet < 1 || octet > 223) {
    std::swprintf(text, 160, L"%d is not a valid entry. Please specify a value between 1 and 223", octet);
    corrected = octet < 1 ? 1 : 223;
  } else {
    text[0] = L'\0';
  }
  if (message) *message = text;
  return corrected;
}

TIpOctets CNetworkSettings::SuggestMask(int firstOctet) {
  if (firstOctet == 192) return {255, 255, 255, 0};
  if (firstOctet == 169) return {255, 255, 0, 0};
  return {255, 0, 0, 0};
}

void CNetworkSettings::OnIpFieldChanged(int id, int part, int value) {
  if (!m_window || part != 0 || value < 0) return;
  if (id != IDC_NET_MAIN_IP && id != IDC_NET_PRI_IP && id != IDC_NET_SEC_IP) return;
  if (m_window->IsIpBlank(id)) return;
  std::wstring message;
  const int corrected = CorrectFirstOctet(value, &message);
  if (message.empty()) return;
  Warn(message);
  // The corrected value passes CorrectFirstOctet, so a change report caused by this write ends
  // without a second warning.
  m_window->SetIpPart(id, 0, corrected);
}

void CNetworkSettings::OnMaskFocus(int id) {
  if (!m_window) return;
  if (id != IDC_NET_MAIN_MASK && id != IDC_NET_PRI_MASK && id != IDC_NET_SEC_MASK) return;
  const int address = id - 1;  // each mask field follows its address field
  // Suggests a mask only when the mask is blank and the address is not, so a mask already entered
  // is never replaced.
  if (!m_window->IsIpBlank(id) || m_window->IsIpBlank(address)) return;
  m_window->SetIp(id, SuggestMask(m_window->GetIp(address)[0]));
}

// ---------------------------------------------------------------------------------------------
// Checking and keeping what was typed

bool CNetworkSettings::Validate(int firstInterface, std::wstring* error) {
  if (!m_window) return true;
  std::vector<int> checked{0};
  if (m_hasDante) {
    checked.push_back(1);
    // The secondary fields count only while mode 1 is selected; what they hold otherwise must not
    // block the dialog.
    if (SecondarySelected()) checked.push_back(2);
  }
  const auto fail = [&](const std::wstring& text, int focus) {
    if (error) *error = text;
    m_window->FocusControl(focus);
    return false;
  };
  for (int iface : checked) {
    if (iface < firstInterface) continue;
    const SInterfaceIds& ids = kInterfaceIds[iface];
    // Addresses assigned automatically are not typed here, so their fields are not checked.
    if (m_window->IsChecked(ids.automatic)) continue;
    const u32 mask = Bits(m_window->GetIp(ids.mask));
    if (!ContiguousMask(mask))
      return fail(L"The entered subnet mask is invalid. Subnet masks must be contiguous.", ids.mask);
    const u32 address = Bits(m_window->GetIp(ids.address));
    const u32 host = address & ~mask;
    if ((address & mask) == 0 || host == 0 || host == ~mask)
      return fail(L"The entered IP address and subnet mask combination is invalid.", ids.address);
    if (iface != 1) continue;
    const std::wstring name = Utf8ToWideLenient(m_window->GetText(IDC_NET_DANTE_NAME));
    // An empty name is accepted, and the test must come before name[0] is looked at.
    if (name.empty()) continue;
    if (name.size() > kMaxDanteName)
      return fail(L"The Dante name entered is too long. Dante names are limited to 30 charaters.",
                  IDC_NET_DANTE_NAME);
    if (!IsAsciiLetter(name[0])) return fail(L"Dante names must start with a letter.", IDC_NET_DANTE_NAME);
    for (wchar_t c : name)
      if (!IsAsciiLetter(c) && !(c >= L'0' && c <= L'9') && c != L'-')
        return fail(
            L"Invalid character entered in the Dante name.\r\nOnly letters (a, b..z, A, B..Z), numbers (0, "
            L"1..9) and hyphens (-) are allowed.",
            IDC_NET_DANTE_NAME);
  }
  return true;
}

// Copies the shown card's controls into the arrays, at the place of m_shownEntry. It has to run
// before another card is shown and before SaveConnected goes through the entries, or the latest
// typing is missing.
void CNetworkSettings::StoreShownCard() {
  if (!m_window || !ValidShown()) return;
  const unsigned e = m_shownEntry;
  m_danteName[e] = Utf8ToWideLenient(m_window->GetText(IDC_NET_DANTE_NAME));
  const int selection = m_window->GetListSelection(IDC_NET_DANTE_SWITCH_MODE);
  // With nothing selected the mode known so far is kept.
  if (selection >= 0)
    m_switchMode[e] = static_cast<int>(m_window->GetListItemData(IDC_NET_DANTE_SWITCH_MODE, selection));
  for (unsigned j = 0; j < 2; ++j) {
    const SInterfaceIds& ids = kInterfaceIds[1 + j];
    const unsigned iface = 2 * e + j;
    m_automatic[iface] = m_window->IsChecked(ids.automatic);
    m_address[iface] = IpText(m_window->GetIp(ids.address));
    m_mask[iface] = IpText(m_window->GetIp(ids.mask));
    m_gateway[iface] = IpText(m_window->GetIp(ids.gateway));
    m_dns[iface] = IpText(m_window->GetIp(ids.dns));
  }
}

void CNetworkSettings::OnDanteCardChanged() {
  if (!m_window) return;
  GuardHandler([&] {
    const int selection = m_window->GetListSelection(IDC_NET_DANTE_CARD);
    if (selection < 0 || static_cast<unsigned>(selection) == m_shownEntry) return;
    std::wstring error;
    if (!Validate(1, &error)) {
      Warn(error);
      // Puts the list back on the old card, whose fields are still on screen, so the user can
      // correct them.
      m_window->SetListSelection(IDC_NET_DANTE_CARD, static_cast<int>(m_shownEntry));
      return;
    }
    // Stores before m_shownEntry changes; the other way round, the old card's fields would
    // overwrite the new entry.
    StoreShownCard();
    if (static_cast<unsigned>(selection) < kMaxEntries) m_shownEntry = static_cast<unsigned>(selection);
    UpdateControls(kDanteBit);
  });
}

// ---------------------------------------------------------------------------------------------
// Saving

void CNetworkSettings::OnOK() {
  if (!m_window || !m_ui || m_ended) return;
  GuardHandler([&] {
    std::wstring error;
    bool valid = false;
    {
      // The inner block ends the wait cursor before Warn opens a message box.
      CWaitCursor wait(*m_ui);
      valid = Validate(0, &error);
    }
    if (!valid) {
      Warn(error);
      return;
    }
    const bool automatic = m_window->IsChecked(IDC_NET_MAIN_AUTO);
    const TIpOctets address = m_window->GetIp(IDC_NET_MAIN_IP);
    const TIpOctets mask = m_window->GetIp(IDC_NET_MAIN_MASK);
    const TIpOctets gateway = m_window->GetIp(IDC_NET_MAIN_GATEWAY);
    // The broadcast carries the main CPU settings alone. If it fails, the dialog stays open with
    // the typed values so that the user can try again.
    if (!LiveRecord()) {
      // Not connected (or gone from the inventory meanwhile): the address-setting broadcast.
      if (!m_env.broadcastIpSettings(m_serial, automatic, IpText(address), IpText(mask), IpText(gateway),
                                     true)) {
        Warn(
            L"The network settings could not be sent to the unit.\r\nIts serial number or the settings hold "
            L"characters that cannot be sent, or no network adapter could send them.");
        return;
      }
      // The device may have left the inventory already, so it is looked up by serial once more
      // before being forgotten.
      if (SDevInfo* device = Device()) m_inventory->ForgetDevice(device);
      End(IDC_NET_OK);
      return;
    }
    SaveConnected(automatic, address, mask, gateway);
    End(IDC_NET_OK);
  });
}

// Sends only what differs from the unit's present values. It keeps going after a failed write,
// reports the last failure once at the end, and then offers a restart if something that needs one
// was accepted.
void CNetworkSettings::SaveConnected(bool automatic, const TIpOctets& address, const TIpOctets& mask,
                                     const TIpOctets& gateway) {
  bool mainChanged = false, danteChanged = false, switchChanged = false;
  HRESULT failure = S_OK;
  const auto differs = [this](u32 id, u32 key, const std::wstring& text) {
    std::wstring current;
    // A row that can't be read counts as not different, so settings the unit doesn't have don't
    // cause a write.
    return ReadRow(id, key, nullptr, &current) && current != text;
  };
  const auto automaticDiffers = [this](u32 key, bool wanted) {
    float value = 0.0f;
    return ReadRow(kAutomatic, key, &value, nullptr) && (value > 0.5f) != wanted;
  };
  {
    CWaitCursor wait(*m_ui);
    const std::wstring addressText = IpText(address), maskText = IpText(mask), gatewayText = IpText(gateway);
    // One differing value is enough, and the four are then sent together as one set.
    if (automaticDiffers(0, automatic) || differs(kAddress, 0, addressText) || differs(kMask, 0, maskText) ||
        differs(kGateway, 0, gatewayText)) {
      SUnitRecord* record = LiveRecord();
      const HRESULT hr =
          record && record->guiParams
              ? record->guiParams->SetNetworkSettings(0, automatic, addressText, maskText, gatewayText, L"")
              : E_POINTER;
      // Only S_OK counts as sent; any other code is kept for the warning below.
      if (hr == S_OK)
        mainChanged = true;
      else
        failure = hr;
    }
    if (m_hasDante) {
      // Brings the card on screen into the arrays first; the loop below compares and sends from
      // the arrays.
      StoreShownCard();
      for (unsigned e = 0; e < m_entryCount && e < kMaxEntries; ++e) {
        const unsigned s = m_slot[e];
        // Locked entries are skipped, so an entry held by a pin code or by domain access gets no
        // writes.
        if (m_locked[e] || s >= kMaxEntries) continue;
        // Each step looks the unit up again: a write may have ended its connection.
        SUnitRecord* record = LiveRecord();
        if (!record) break;
        IKvParams* params = record->params;
        u32 index = 0;
        if (differs(kDanteName, s, m_danteName[e]) && Readable(params, kDanteName, s, &index)) {
          std::wstring name = m_danteName[e];
          const tKvResult r = params->SetValue(index, 0.0f, &name, 0, false, 0, 0, false, false);
          // KV_UNCHANGED is no failure. A new name sets none of the changed flags, so by itself it
          // does not lead to the restart question.
          if (r != KV_OK && r != KV_UNCHANGED) failure = static_cast<HRESULT>(r);
        }
        const int mode = m_switchMode[e];
        float current = 0.0f;
        // Only modes 0 to 2 are written, and only if the unit's mode can be read and differs.
        if (mode >= 0 && mode <= 2 && ReadRow(kSwitchMode, s, &current, nullptr) &&
            static_cast<int>(current) != mode && Readable(params, kSwitchMode, s, &index)) {
          const tKvResult r =
              params->SetValue(index, static_cast<float>(mode), nullptr, 0, false, 0, 0, false, false);
          if (r == KV_OK || r == KV_UNCHANGED)
            switchChanged = true;
          else
            failure = static_cast<HRESULT>(r);
        }
        for (unsigned j = 0; j < 2; ++j) {
          // A secondary interface that was never read holds nothing to send.
          if (j == 1 && !m_secondaryRead[e]) continue;
          const unsigned iface = 2 * e + j;
          // Translates back to the unit's numbering: for slot 2 as entry 1, iface is 2 and 3 while
          // kind is 5 and 6.
          const u32 kind = 2 * s + 1 + j;
          if (!automaticDiffers(kind, m_automatic[iface]) && !differs(kAddress, kind, m_address[iface]) &&
              !differs(kMask, kind, m_mask[iface]) && !differs(kGateway, kind, m_gateway[iface]) &&
              !differs(kDns, kind, m_dns[iface]))
            continue;
          record = LiveRecord();
          const HRESULT hr = record && record->guiParams
                                 ? record->guiParams->SetNetworkSettings(
                                       static_cast<int>(kind), m_automatic[iface], m_address[iface],
                                       m_mask[iface], m_gateway[iface], m_dns[iface])
                                 : E_POINTER;
          if (hr == S_OK)
            danteChanged = true;
          else
            failure = hr;
        }
      }
    }
  }
  if (failure != S_OK)
    Warn(ErrorCodeText(L"Not every network setting could be sent to the unit.", static_cast<u32>(failure)));
  // Nothing accepted means nothing for a restart to apply, so the question is left out.
  if (!mainChanged && !danteChanged && !switchChanged) return;
  if (!m_ui ||
      m_ui->MessageBox(L"The unit has to be restarted for the changes in the network settings to take "
                       L"effect.\r\nDo you want to restart now?",
                       EPromptButtons::YesNo, EPromptIcon::Warning) != EPromptResult::Yes)
    return;
  // Looked up again, because the unit may have dropped out while the question was open.
  SUnitRecord* record = LiveRecord();
  const HRESULT hr = record && record->guiParams ? record->guiParams->Restart(false) : E_POINTER;
  if (hr != S_OK) {
    Warn(L"Please power the unit off and on again for the changes in the network settings to take effect.");
    return;
  }
  // Reached only after the restart was accepted. Dante and switch mode changes leave the device in
  // the inventory; a changed main CPU setting removes it.
  if (mainChanged)
    if (SDevInfo* device = Device()) m_inventory->ForgetDevice(device);
}
