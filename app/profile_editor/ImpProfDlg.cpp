// The import from another profile file: reading it, showing its groups and formats, and copying the
// ticked ones into the current profile.

#include "app/profile_editor/ImpProfDlg.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "IKvGroups.h"
#include "IKvParams.h"
#include "app/profile/ProfileManager.h"
#include "platform/registry/RegularFile.h"

namespace {

// Import records with a lower parameter id are skipped. From this id up, the upper half of a
// record's key is taken as the group id.
constexpr u32 kFirstImportParam = 0x3021000;
constexpr u32 kEqBandActive = 0x3022000;
constexpr int kAutosizeUseHeader = -2;  // a column width that fits the column's header

// The dot has to come after the last slash, so "/a.kvprof/mix" counts as having no extension. The
// comparison ignores case: "Mix.KVPROF" passes.
bool HasProfileExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot + 1);
  // The lambda takes unsigned char because tolower is undefined for negative values other than
  // EOF, which a plain char can hold for non-ASCII bytes.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == "kvprof";
}

// Compares channel by channel, so the same codes in another order are a different format. A
// missing layout makes formats with channels unequal, while two formats without channels are
// equal.
bool SameCodes(const GroupFormatDef& a, const GroupFormatDef& b) {
  if (a.channelCount != b.channelCount) return false;
  for (int i = 0; i < a.channelCount; ++i)
    if (!a.layout || !b.layout || a.layout[i].code != b.layout[i].code) return false;
  return true;
}

}  // namespace

CImpProfDlg::CImpProfDlg(CProfileManager* profileManager, IDialogUi* ui,
                         std::function<std::string()> workFolder)
    : m_profileManager(profileManager), m_ui(ui), m_workFolder(std::move(workFolder)) {}

CImpProfDlg::~CImpProfDlg() = default;

// Attaches the two lists and sets up their columns. The column counts are tested first, so lists
// that already have columns don't get them twice. The lists stay empty until OpenFile has read a
// file.
bool CImpProfDlg::OnInitDialog(IImpProfWindow* window) {
  m_window = window;
  IReportList* groups = window ? window->GetList(IDC_IMPORT_GROUPS) : nullptr;
  IReportList* formats = window ? window->GetList(IDC_IMPORT_FORMATS) : nullptr;
  m_groupList.Attach(groups, this);
  m_formatList.Attach(formats, this);
  if (groups) {
    groups->EnableCheckBoxes(true);
    if (groups->GetColumnCount() == 0) {
      groups->InsertColumn(0, "Group name", 100);
      groups->InsertColumn(1, "Group type", 100);
      groups->InsertColumn(2, "Group (in) format", 80);
      groups->InsertColumn(3, "Group out format", 80);
    }
  }
  if (formats) {
    formats->EnableCheckBoxes(true);
    if (formats->GetColumnCount() == 0) formats->InsertColumn(0, "Group format", 100);
  }
  LayoutColumns();
  return true;
}

// Empties and detaches the lists and forgets the id maps. FormatMap and GroupMap therefore have to
// be read before this runs.
void CImpProfDlg::OnDestroy() {
  if (IReportList* list = m_groupList.List()) list->DeleteAllItems();
  if (IReportList* list = m_formatList.List()) list->DeleteAllItems();
  m_formatMap.clear();
  m_groupMap.clear();
  m_groupList.Attach(nullptr, nullptr);
  m_formatList.Attach(nullptr, nullptr);
  m_window = nullptr;
}

// Sets widths only when a list has exactly the columns that OnInitDialog makes. At a client width
// of 410 the group columns get 114, 114 and 90, fractions cut off, and the last one is sized by
// its header.
void CImpProfDlg::LayoutColumns() {
  if (IReportList* list = m_groupList.List(); list && list->GetColumnCount() == 4) {
    const double width = list->GetClientRect().Width();
    list->SetColumnWidth(0, static_cast<int>(width * 0.28));
    list->SetColumnWidth(1, static_cast<int>(width * 0.28));
    list->SetColumnWidth(2, static_cast<int>(width * 0.22));
    list->SetColumnWidth(3, kAutosizeUseHeader);
  }
  if (IReportList* list = m_formatList.List(); list && list->GetColumnCount() == 1)
    list->SetColumnWidth(0, kAutosizeUseHeader);
}

// An empty path means the user cancelled, and the lists then keep what they show.
void CImpProfDlg::OnOpenFile() {
  if (!m_window) return;
  const std::string path = m_window->ChooseProfileFile(m_workFolder ? m_workFolder() : std::string());
  if (!path.empty()) OpenFile(path);
}

// Reads the file into the manager's import lists, then fills both list controls from them. A path
// without the profile extension is ignored without a message.
void CImpProfDlg::OpenFile(const std::string& path) {
  if (!m_profileManager || !HasProfileExtension(path)) return;
  tKvResult result = 0;
  int error = 0;
  {
    // The inner block limits the wait cursor to the read, so that it is gone before an error box
    // opens.
    std::unique_ptr<CWaitCursor> wait = m_ui ? std::make_unique<CWaitCursor>(*m_ui) : nullptr;
    errno = 0;
    result = m_profileManager->ReadProfileForImport(path.c_str());
    // errno is cleared before the read and copied right after it, because the end of the wait
    // cursor or any later call could change it.
    error = errno;
  }
  if (result != 0) {
    std::wstring text;
    if (result == E_KV_INVALID) {
      text = L"File open failed.\nError parsing file.";
    } else if (result == E_FAIL) {
      // An errno of 0 means that the system gave no reason, so the general sentence stands alone.
      // Results other than these two reach the box with an empty text and their code.
      text = error != 0 ? L"File open failed.\n" + Utf8ToWideLenient(KvFileErrorText(error)) + L"."
                        : std::wstring(L"File open failed.");
    }
    // The lists stay as they were: the manager keeps the records they show after a failed read.
    if (m_ui)
      m_ui->MessageBox(ErrorCodeText(text, static_cast<u32>(result)), EPromptButtons::Ok, EPromptIcon::Error);
    return;
  }
  FillGroupList();
  FillFormatList();
}

// Custom ids are looked up in the imported file's formats, since the same number in the current
// profile may belong to another format. Ids below kFirstCustomFormat are looked up in the
// profile's own table.
std::string CImpProfDlg::FormatName(int id) const {
  if (id < kFirstCustomFormat) {
    int count = 0;
    SGroupFormat* formats = m_profileManager->GetFormatList(&count);
    for (int i = 0; formats && i < count; ++i)
      if (formats[i].id == id) return WideToUtf8Lenient(formats[i].name);
    return "-";
  }
  for (const SImportFormat& f : m_profileManager->GetImportFormats())
    if (f.format.id == id) return WideToUtf8Lenient(f.format.name);
  return "-";
}

void CImpProfDlg::FillGroupList() {
  IReportList* list = m_groupList.List();
  if (!m_profileManager || !list) return;
  list->DeleteAllItems();
  const auto& groups = m_profileManager->GetImportGroups();
  // One pass per type puts source sets first, then output sets, then fold-downs, each in file
  // order. Groups of other types get no row.
  for (u32 type : {GT_INPUT_SET, GT_OUTPUT_SET, GT_MATRIX}) {
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const SGroup& g = *groups[i];
      if (g.type != type) continue;
      const int row = list->InsertItem(list->GetItemCount(), WideToUtf8Lenient(g.name));
      list->SetItemText(row, 1,
                        type == GT_INPUT_SET    ? "Source set"
                        : type == GT_OUTPUT_SET ? "Output set"
                                                : "Fold down");
      list->SetItemText(row, 2, FormatName(g.inFormat));
      list->SetItemText(row, 3, type == GT_MATRIX ? FormatName(g.outFormat) : "-");
      // Rows are ordered by type, so a row number is not a position in the import list. The item
      // data keeps that position, and DoDataExchange reads it back to find the group.
      list->SetItemData(row, i);
    }
  }
}

void CImpProfDlg::FillFormatList() {
  IReportList* list = m_formatList.List();
  if (!m_profileManager || !list) return;
  list->DeleteAllItems();
  const auto& formats = m_profileManager->GetImportFormats();
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const int row = list->InsertItem(list->GetItemCount(), WideToUtf8Lenient(formats[i].format.name));
    list->SetItemData(row, i);
  }
}

// The name and the channel codes must both match, and built-in formats are passed over. A match
// lets an import reuse the format instead of adding it again.
int CImpProfDlg::FindSameFormat(const GroupFormatDef& format) const {
  int count = 0;
  SGroupFormat* formats = m_profileManager->GetFormatList(&count);
  for (int i = 0; formats && i < count; ++i) {
    const SGroupFormat& f = formats[i];
    if (f.id >= kFirstCustomFormat && f.name == format.name && SameCodes(f, format)) return f.id;
  }
  return -1;
}

// Finds or adds the profile's format for each import entry with this file id and records the pair
// in m_formatMap. The dealt flags are shared with the whole import, so a second group using the
// format adds nothing and relies on the recorded pair.
void CImpProfDlg::ImportFormatsOf(int fileId, std::vector<bool>& dealt, std::vector<std::string>& refused) {
  const auto& formats = m_profileManager->GetImportFormats();
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const GroupFormatDef& f = formats[i].format;
    if (f.id != fileId || dealt[i]) continue;
    dealt[i] = true;
    int id = FindSameFormat(f);
    if (id < 0) {
      std::vector<int> codes;
      // A format without a layout yields no codes, and the channel count passed on is the number
      // of codes collected.
      for (int c = 0; c < f.channelCount && f.layout; ++c) codes.push_back(f.layout[c].code);
      id = m_profileManager->AddFormat(static_cast<unsigned>(codes.size()), f.name, codes.data());
      if (id < 0) refused.push_back(WideToUtf8Lenient(f.name));
    }
    // A refused format is recorded too, with its negative id, which makes MappedFormat return
    // false for it.
    m_formatMap.emplace_back(fileId, id);
  }
}

// The first pair with this file id decides. For a refused format *id is overwritten with the
// negative id, so callers must go by the return value.
bool CImpProfDlg::MappedFormat(int fileId, int* id) const {
  for (const auto& [file, profile] : m_formatMap) {
    if (file != fileId) continue;
    *id = profile;
    return profile >= 0;
  }
  return false;
}

// Works in a fixed order: formats, then the groups that use them, then the values, which need the
// groups' new ids. Refusals are collected on the way and reported in one box at the end, so one
// refused item doesn't stop the rest.
bool CImpProfDlg::DoDataExchange(bool save) {
  if (!save) return true;
  IKvParams* params = m_profileManager ? m_profileManager->GetMonitorParams(0) : nullptr;
  IReportList* groupRows = m_groupList.List();
  IReportList* formatRows = m_formatList.List();
  if (!params || !groupRows || !formatRows) return true;
  // The maps describe one import; pairs left from an earlier one would send groups and values to
  // old ids.
  m_formatMap.clear();
  m_groupMap.clear();
  const auto& formats = m_profileManager->GetImportFormats();
  const auto& groups = m_profileManager->GetImportGroups();
  std::vector<bool> dealt(formats.size(), false);
  std::vector<std::string> refusedFormats, leftOutGroups;

  // The ticked groups, each after the custom formats it uses.
  for (int row = 0; row < groupRows->GetItemCount(); ++row) {
    // The index is checked against the import list before use, so a row whose data lies beyond the
    // list is skipped.
    const u64 index = groupRows->GetItemData(row);
    if (!groupRows->GetCheck(row) || index >= groups.size()) continue;
    const SGroup& source = *groups[index];
    for (int fileId : {source.inFormat, source.outFormat})
      if (fileId >= kFirstCustomFormat) ImportFormatsOf(fileId, dealt, refusedFormats);
    // Built-in format ids are kept unchanged; custom ones are replaced by the profile's id for
    // them.
    int in = source.inFormat, out = source.outFormat;
    bool formatsKnown = true;
    if (in >= kFirstCustomFormat) formatsKnown &= MappedFormat(source.inFormat, &in);
    if (out >= kFirstCustomFormat) formatsKnown &= MappedFormat(source.outFormat, &out);
    // A group whose format the profile lacks would point at no format, or at another one.
    if (!formatsKnown) {
      leftOutGroups.push_back(WideToUtf8Lenient(source.name));
      continue;
    }
    SGroup copy;
    copy.name = source.name;
    copy.id = source.id;
    copy.type = source.type;
    copy.inFormat = in;
    copy.outFormat = out;
    copy.option = source.option;
    copy.number = source.number;
    copy.columns = source.columns;
    // A group without an element array is copied as empty, whatever count it states.
    copy.count = source.elements ? source.count : 0;
    if (copy.count) {
      copy.elements = std::make_unique<SElement[]>(copy.count);
      for (u32 e = 0; e < copy.count; ++e) {
        copy.elements[e].kind = source.elements[e].kind;
        copy.elements[e].ref = source.elements[e].ref;
        copy.elements[e].unit = source.elements[e].unit;
      }
    }
    // The copy carries the file's id, but the returned id is the one that counts from here on. A
    // negative one is still put in the map, and the value pass below skips it.
    const int id = m_profileManager->AddGroupCopy(&copy);
    if (id < 0) leftOutGroups.push_back(WideToUtf8Lenient(source.name));
    m_groupMap.emplace_back(source.id, id);
  }

  // The ticked formats that the groups did not bring along and the profile does not have yet.
  for (int row = 0; row < formatRows->GetItemCount(); ++row) {
    // Formats brought along by a group are already marked as dealt with. Those added here don't
    // enter m_formatMap, since no group looks them up any more.
    const u64 index = formatRows->GetItemData(row);
    if (!formatRows->GetCheck(row) || index >= formats.size() || dealt[index]) continue;
    dealt[index] = true;
    const GroupFormatDef& f = formats[index].format;
    // A format that the profile already has is no failure, so it is left out of the report.
    if (FindSameFormat(f) >= 0) continue;
    std::vector<int> codes;
    for (int c = 0; c < f.channelCount && f.layout; ++c) codes.push_back(f.layout[c].code);
    if (m_profileManager->AddFormat(static_cast<unsigned>(codes.size()), f.name, codes.data()) < 0)
      refusedFormats.push_back(WideToUtf8Lenient(f.name));
  }

  // The values of the imported groups' elements and EQ bands, under the groups' new ids. Every
  // band a group has is made before any value is written, so that no value misses its row.
  const auto& values = m_profileManager->GetImportParams();
  for (const auto& [fileId, id] : m_groupMap) {
    if (id < 0) continue;
    // The upper 16 bits of a key hold the file's group id: 0x00050803 belongs to group 5.
    auto ofGroup = [fileId = fileId](const SImportParam& p) {
      return p.paramId >= kFirstImportParam && (p.key >> 16) == static_cast<u32>(fileId);
    };
    for (const SImportParam& p : values)
      if (ofGroup(p) && p.paramId == kEqBandActive)
        m_profileManager->AddEqBand(static_cast<unsigned>(id), p.key & 0x3FF,
                                    static_cast<int>((p.key >> 10) & 0x3F));
    for (const SImportParam& p : values) {
      if (!ofGroup(p)) continue;
      u32 row = 0;
      // Only the group half of the key changes. With new id 9, 0x00050803 becomes 0x00090803, and
      // element and band stay as they were.
      const u32 key = static_cast<u32>(id) << 16 | (p.key & 0xFFFF);
      // A value whose parameter has no row under the new key is passed over silently.
      if (params->FindParam(p.paramId, key, &row) == KV_OK)
        params->SetValue(row, p.value, nullptr, 0, false, 0, 0, false, false);
    }
  }

  if ((!refusedFormats.empty() || !leftOutGroups.empty()) && m_ui) {
    std::string text = "Some items could not be imported into the current profile.";
    if (!refusedFormats.empty()) {
      text += "\n\nGroup formats the profile cannot hold:";
      for (const std::string& name : refusedFormats) text += "\n  " + name;
    }
    if (!leftOutGroups.empty()) {
      text += "\n\nGroups not imported (their group format is missing, or the profile is full):";
      for (const std::string& name : leftOutGroups) text += "\n  " + name;
    }
    m_ui->MessageBox(Utf8ToWideLenient(text), EPromptButtons::Ok, EPromptIcon::Warning);
  }
  return true;
}
