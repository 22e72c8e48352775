// Opening a monitor profile: the file is read into the model at once, then the loading dialog
// waits until the profile unit and the remotes the file names are connected and attached. And the
// reduced reader that reads another profile into the import lists without touching the model.

#include "ProfileFileText.h"
#include "ProfileLines.h"
#include "ProfileManager.h"

#include "EuConMaster.h"
#include "IGuiParams.h"
#include "IKvGulmoConfig.h"
#include "IKvParams.h"
#include "platform/registry/RegularFile.h"
#include "shared/ChannelTables.h"

#include <cerrno>
#include <cstdio>

using namespace kvprof;

namespace {

constexpr u32 kFirstElementParam = 0x3021000;
// A custom format of this many channels or more is never opened by the readers.
constexpr u32 kMaxFormatChannels = 128;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

SLinesRead kvprof::ReadLines(std::string_view text, const std::function<bool(std::string_view)>& parse) {
  SLinesRead read;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    const std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    read.lastLineEnded = lf != std::string_view::npos;
    if (line.size() > CProfileManager::kMaxLineLength) {
      read.lineTooLong = true;
      read.good = false;
    } else if (!parse(line)) {
      read.good = false;
    }
  }
  return read;
}

int kvprof::ReadStream(std::FILE* file, std::string* text) {
  text->clear();
  errno = 0;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    if (text->size() + n > CProfileManager::kMaxFileBytes) {
      text->clear();
      return EFBIG;
    }
    text->append(buffer, n);
  }
  if (!std::ferror(file)) return 0;
  text->clear();
  return errno ? errno : EIO;
}

namespace {

// A blank line: nothing, or only spaces, tabs and a CR.
bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// Whether a number written with "%f" ends the value: six decimals after the point. A number cut
// short loses some of them ("-12.500000" cut to "-1" would read as -1).
bool EndsWithWholeFraction(std::string_view value) {
  const std::size_t point = value.rfind('.');
  if (point == std::string_view::npos || value.size() - point - 1 < 6) return false;
  for (std::size_t i = point + 1; i < value.size(); ++i)
    if (value[i] < '0' || value[i] > '9') return false;
  return true;
}

// Whether a profile unit line's value gives the unit's id after its name; the name is empty in a
// profile saved without a unit.
bool HasUnitId(std::string_view value) {
  const std::size_t comma = value.find(',');
  u32 id = 0;
  return comma != std::string_view::npos && ScanNumbers(value.substr(comma + 1), &id, 1) == 1;
}

// Whether a line holds everything a line of its key holds as the writer writes it. Only the last
// line of a file is asked, when no line end follows it: a cut inside a key, before a value's last
// field or inside a six-decimal number shows; a cut inside a name or an integer cannot be told.
bool LineComplete(std::string_view line) {
  if (IsBlank(line)) return true;
  std::string_view keyText, value;
  if (SplitLine(line, &keyText, &value) == 0) return false;
  u32 n[8] = {};
  float f = 0.0f;
  std::string text, rest;
  switch (FindKey(keyText)) {
    case K_FILE_VER:
      return ScanNumbers(value, n, 2, '.') == 2;
    case K_PROFILE_UNIT:
      return HasUnitId(value);
    case K_PROF_UNIT_TYPE:
      return ScanFields(value, {{SField::Word, &text}}) == 1;
    case K_GULMO_UNIT:
      return ScanFields(value,
                        {{SField::Unsigned, &n[0]}, {SField::Text, &text}, {SField::Unsigned, &n[1]}}) == 3;
    case K_PROF_UNIT_HW:
      return ScanNumbers(value, n, 2) == 2;
    case K_GROUP_FORMAT:
      return ScanFields(value,
                        {{SField::Unsigned, &n[0]}, {SField::Unsigned, &n[1]}, {SField::Rest, &rest}}) == 3;
    case K_FORMAT_ROLE:
    case K_NUM_GROUPS:
      return ScanNumbers(value, n, 1) == 1;
    case K_GROUP_DESC:
    case K_SELVA_SW_CONF:
      return ScanNumbers(value, n, 8) == 8;
    case K_ELEM_DESC:
    case K_GULMO_LAYER_ACT:
      return ScanNumbers(value, n, 3) == 3;
    case K_ELEM_PAR:
      return ScanFields(value, {{SField::Unsigned, &n[0]},
                                {SField::Unsigned, &n[1]},
                                {SField::Unsigned, &n[2]},
                                {SField::Float, &f},
                                {SField::Unsigned, &n[3]},
                                {SField::Unsigned, &n[4]}}) == 6;
    case K_PROFILE_TYPE:
      return ScanFields(value, {{SField::Text, &text}, {SField::Unsigned, &n[0]}}) == 2;
    case K_MON_CNTL_PARAM:
      if (ScanFields(value, {{SField::Unsigned, &n[0]}, {SField::Unsigned, &n[1]}, {SField::Float, &f}}) != 3)
        return false;
      return EndsWithWholeFraction(value);
    case K_GULMO_SWITCH_CONF:
      return ScanNumbers(value, n, 7) == 7;
    case -1:
      return false;
    default:  // names and words: any cut of them reads as a whole one
      return true;
  }
}

// A first reading of a profile file's text that decides whether it is whole, before anything of it
// is applied: no line is longer than a line can be (the loader could not read it); its first line
// that is not blank (the reader takes a UTF-8 byte-order mark off it) has a key of the table; its
// last line ends with a line end or is complete by its key; every custom format it opens gets all
// its channel codes and every group all its elements; it has a profile unit line with the unit's id
// (for loading: the import takes no unit; the name is empty in a profile saved without a unit); and
// when it gives its group count, it holds that many groups. A file cut inside its unit, formats or
// groups, and an empty, binary or foreign one fail these checks; a file cut at a line end after its
// last group cannot be told from a whole one. Whatever passes, the loader reads as it reads any
// file (a bad line there is its own result).
class CWholeFileCheck {
 public:
  void Line(std::string_view line) {
    line = line.substr(0, line.find('\0'));
    m_lastLine.assign(line);
    std::string_view keyText, value;
    const bool split = SplitLine(line, &keyText, &value) != 0;
    const int key = split ? FindKey(keyText) : -1;
    if (m_first) {
      if (IsBlank(line)) return;
      m_first = false;
      if (key < 0) m_broken = true;
    }
    switch (key) {
      case K_PROFILE_UNIT:
        if (HasUnitId(value)) m_unit = true;
        break;
      case K_GROUP_FORMAT: {
        if (m_rolesLeft) m_broken = true;
        u32 id = 0, channels = 0;
        std::string name;
        m_rolesLeft = 0;
        if (ScanFields(value,
                       {{SField::Unsigned, &id}, {SField::Unsigned, &channels}, {SField::Rest, &name}}) ==
                3 &&
            id >= 0x10000 && channels < kMaxFormatChannels)
          m_rolesLeft = channels;
        break;
      }
      case K_FORMAT_ROLE:
        if (m_rolesLeft) --m_rolesLeft;
        break;
      case K_NUM_GROUPS:
        m_groupCountSeen = ScanNumbers(value, &m_groupCount, 1) == 1 || m_groupCountSeen;
        break;
      case K_GROUP_DESC: {
        if (m_elementsLeft) m_broken = true;
        u32 f[8] = {};
        m_elementsLeft = 0;
        if (ScanNumbers(value, f, 8) == 8 && f[7] <= CProfileManager::kMaxFileElements) {
          m_elementsLeft = f[7];
          ++m_groups;
        }
        break;
      }
      case K_ELEM_DESC: {
        u32 f[3] = {};
        if (m_elementsLeft && ScanNumbers(value, f, 3) == 3) --m_elementsLeft;
        break;
      }
      default:
        break;
    }
  }

  bool Whole(const SLinesRead& read, bool needUnit) const {
    if (read.lineTooLong || m_broken || m_first || m_rolesLeft || m_elementsLeft) return false;
    if (!read.lastLineEnded && !LineComplete(m_lastLine)) return false;
    if (needUnit && !m_unit) return false;
    return !m_groupCountSeen || m_groups >= m_groupCount;
  }

 private:
  bool m_first = true;
  bool m_broken = false;
  bool m_unit = false;
  bool m_groupCountSeen = false;
  u32 m_groupCount = 0;
  u32 m_groups = 0;
  u32 m_rolesLeft = 0;
  u32 m_elementsLeft = 0;
  std::string m_lastLine;
};

// Whether a profile file's text is whole (see CWholeFileCheck).
bool IsWholeFile(std::string_view text, bool needUnit) {
  CWholeFileCheck check;
  const SLinesRead read = ReadLines(text, [&check](std::string_view line) {
    check.Line(line);
    return true;
  });
  return check.Whole(read, needUnit);
}

}  // namespace

// --- loading -------------------------------------------------------------------------------------

// The file is read once, into memory: what is checked is what is loaded, whatever happens to the
// file meanwhile.
tKvResult CProfileManager::LoadProfile(const std::string& path, ILoadingStatus& dialog, bool noWait) {
  std::string text;
  if (const int err = KvReadRegularFile(path, kMaxFileBytes, &text)) {
    errno = err;
    return E_FAIL;
  }
  return LoadProfileText(text, dialog, noWait);
}

tKvResult CProfileManager::LoadProfileFrom(std::FILE* file, ILoadingStatus& dialog, bool noWait) {
  std::string text;
  if (const int err = ReadStream(file, &text)) {
    errno = err;
    return E_FAIL;
  }
  return LoadProfileText(text, dialog, noWait);
}

tKvResult CProfileManager::LoadProfileText(std::string_view text, ILoadingStatus& dialog, bool noWait) {
  // The open profile is closed only for a file that is whole.
  if (!IsWholeFile(text, true)) return kDamagedFile;
  const bool frozen = CloseProfile(false);
  for (bool& resolved : m_remoteLoading) resolved = false;
  m_fileCards.clear();
  m_reader.Clear();
  const bool good = ReadLines(text, [this](std::string_view line) { return ParseProfileLine(line); }).good;
  // What a file leaves unfinished is not added.
  m_reader.Clear();
  if (std::shared_ptr<CEuConMaster> euCon = m_euCon; euCon && !frozen) euCon->FreezeNode(false);
  const tKvResult result = good ? S_OK : kBadLines;
  if (result == S_OK && !noWait) {
    auto lastRediscovery = std::make_shared<u64>(m_clock());
    // A dialog may keep the poll past Show's return; the flag outlives this call with it.
    auto cancelled = std::make_shared<bool>(false);
    dialog.Show([this, lastRediscovery, cancelled](bool cancel) {
      *cancelled = cancel;
      return ReportLoadProgress(cancel, lastRediscovery);
    });
    if (*cancelled) return E_ABORT;
  }
  return result;
}

LoadStatus CProfileManager::ReportLoadProgress(bool cancel, const std::shared_ptr<u64>& lastRediscovery) {
  if (cancel) {
    ProfileModified(false);
    return LoadStatus::Finished();
  }
  const u64 now = m_clock();
  bool rediscovered = false;
  if (lastRediscovery && now - *lastRediscovery > kRediscoverNs) {
    if (m_rediscover) m_rediscover();
    *lastRediscovery = now;
    rediscovered = true;
  }
  std::wstring pending;
  const tKvResult r = GetPendingUnitsText(pending, rediscovered);
  if (r == S_OK || r == E_ABORT) {
    ProfileModified(false);
    return LoadStatus::Finished();
  }
  std::wstring text = L"Loading profile...";
  if (!pending.empty()) text += L" Connecting to devices: \n" + pending;
  return text;
}

tKvResult CProfileManager::GetPendingUnitsText(std::wstring& text, bool rediscovered) {
  if (!m_inventory || !m_monProc) return E_ABORT;
  IKvParams* unit = FindReadyUnit(m_fileUnitSerial, rediscovered);
  if (!unit) {
    text += L"  Main device: " + m_fileUnitSerial + L" (\"" + m_fileDeviceName + L"\", " +
            std::to_wstring(m_fileUnitId) + L")\n";
    return kUnitsPending;
  }
  if (!IsMonitorActive(0)) {
    SetProfileUnit(m_fileUnitSerial, false, -1);
    SetMonitorActive(0, m_fileMonitorOn, 0);
  }
  const std::wstring* names = RemoteSerials();
  for (unsigned slot = 0; names && m_remotes && slot < kRemoteSlots; ++slot) {
    if (m_remoteLoading[slot] || names[slot].empty()) continue;
    const std::wstring name = names[slot];
    if (IKvParams* remote = FindReadyUnit(name, rediscovered))
      m_remotes->SetRemoteUnit(slot, true, remote);
    else
      text += L"  GULMO: " + name + L"\n";
  }
  return text.empty() ? S_OK : kUnitsPending;
}

IKvParams* CProfileManager::FindReadyUnit(const std::wstring& name, bool rediscovered) {
  SDevInfo* dev = LookUpDevice(name);
  if (!dev) return nullptr;
  if (!dev->connected) {
    if (m_connectDevice) m_connectDevice(dev);
    return nullptr;
  }
  SUnitRecord* record = UnitRecordOf(dev);
  if (!record) return nullptr;
  // A unit in its recovery firmware carries no profile: it is waited for as one that is not there,
  // and its link keeps it as it took it up (the application handshake would make it look ready).
  if (dev->appMode == 0) return nullptr;
  if (record->statusFlags == US_READY) {
    if (record->params) m_cardsSeen[name] = ReadUnitCards(record->params);
    return record->params;
  }
  if (rediscovered && record->guiParams) record->guiParams->Resync(true);
  return nullptr;
}

// --- import --------------------------------------------------------------------------------------

tKvResult CProfileManager::ReadProfileForImport(const char* path) {
  if (!path || !m_monProc) return kBadLines;
  std::string text;
  if (const int err = KvReadRegularFile(path, kMaxFileBytes, &text)) {
    errno = err;
    return E_FAIL;
  }
  return ReadProfileForImportText(text);
}

tKvResult CProfileManager::ReadProfileForImportFrom(std::FILE* file) {
  if (!m_monProc) return kBadLines;
  std::string text;
  if (const int err = ReadStream(file, &text)) {
    errno = err;
    return E_FAIL;
  }
  return ReadProfileForImportText(text);
}

tKvResult CProfileManager::ReadProfileForImportText(std::string_view text) {
  // Nothing of a file that is not whole is taken.
  if (!IsWholeFile(text, false)) return kBadLines;
  // The lists of the file read before stay until this one has been read without a bad line: the
  // import dialog keeps showing them after a failed read, and its rows point into them.
  std::vector<SImportFormat> formatsBefore = std::move(m_importFormats);
  std::vector<std::unique_ptr<SGroup>> groupsBefore = std::move(m_importGroups);
  std::vector<SImportParam> paramsBefore = std::move(m_importParams);
  m_importFormats.clear();
  m_importGroups.clear();
  m_importParams.clear();
  m_importReader.Clear();
  const bool good = ReadLines(text, [this](std::string_view line) { return ParseImportLine(line); }).good;
  // Nothing read into the lists stays reachable through the reader.
  m_importReader.Clear();
  if (good) return S_OK;
  m_importFormats = std::move(formatsBefore);
  m_importGroups = std::move(groupsBefore);
  m_importParams = std::move(paramsBefore);
  return kBadLines;
}

void CProfileManager::FinishImportGroup() {
  std::unique_ptr<SGroup> g = std::move(m_importReader.group);
  m_importReader.elementsRead = 0;
  if (g && (g->type == GT_INPUT_SET || g->type == GT_OUTPUT_SET || g->type == GT_MATRIX))
    m_importGroups.push_back(std::move(g));
}

bool CProfileManager::ParseImportLine(std::string_view line) {
  if (line.size() > kMaxLineLength) return false;
  line = line.substr(0, line.find('\0'));
  std::string_view keyText, value;
  if (SplitLine(line, &keyText, &value) == 0) return true;
  SFileReader& r = m_importReader;
  switch (FindKey(keyText)) {
    case K_FILE_VER: {
      u32 v[2] = {};
      if (ScanNumbers(value, v, 2, '.') != 2) return false;
      m_fileMajor = v[0];
      m_fileMinor = v[1];
      return m_fileMajor > 1 || (m_fileMajor == 1 && m_fileMinor >= 1);
    }
    case K_GROUP_FORMAT:
      return ReadFormatLine(r, true, value, true);
    case K_FORMAT_ROLE:
      return ReadFormatLine(r, false, value, true);
    case K_GROUP_DESC:
      return OpenGroupLine(r, value, false);
    case K_GROUP_NAME:
      if (!r.group) return false;
      r.group->name = CConversions::Utf8ToWideLenient(value);
      if (r.group->count == 0) FinishImportGroup();
      return true;
    case K_ELEM_DESC:
      if (!ReadElementLine(r, value, false)) return false;
      if (r.elementsRead == r.group->count) FinishImportGroup();
      return true;
    case K_ELEM_PAR:
      return false;
    case K_MON_CNTL_PARAM: {
      if (!m_monProc) return true;
      SImportParam p;
      if (ScanFields(
              value,
              {{SField::Unsigned, &p.paramId}, {SField::Unsigned, &p.key}, {SField::Float, &p.value}}) != 3)
        return false;
      if (p.paramId >= kFirstElementParam) m_importParams.push_back(std::move(p));
      return true;
    }
    default:
      return true;
  }
}
