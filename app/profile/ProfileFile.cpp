// The monitor profile file (.kvprof): the writer, and the reader that applies one line at a time
// to the live model through the model's own operations. Every group gets a fresh id when it is
// read; the reader keeps maps from the ids in the file to the new ones and rewrites references.

#include "ProfileFileText.h"
#include "ProfileManager.h"

#include "IKvGulmoConfig.h"
#include "IKvParams.h"
#include "platform/registry/AtomicFile.h"
#include "shared/ChannelTables.h"
#include "shared/UnitTables.h"

#include <cerrno>

using namespace kvprof;

namespace {

constexpr u32 kCardTextParam = 0x1000058;
constexpr u32 kCardFittedParam = 0x1000048;

constexpr u32 kSpeakerLevel = 0x3020010;
constexpr u32 kMuteSpeakers = 0x3020020;
// ReadMonitorParam accepts this id and the next one and turns them into kSpeakerLevel and
// kMuteSpeakers, with the key raised by one.
constexpr u32 kOldSpeakerLevel = 0x3020040;
constexpr u32 kOldMuteSpeakers = 0x3020041;
constexpr u32 kMonitorMode = 0x3020042;
constexpr u32 kEuConMode = 0x3020043;
constexpr u32 kTalkbackLevel = 0x3020050;
constexpr u32 kTalkbackActive = 0x3020058;
constexpr u32 kEqBandParam = 0x3022000;

// A group type that FinishGroup splits into a sources, an outputs, a fold-down and a meters group.
constexpr u32 kOldMonitorType = 48;
// Exclusive limit: ReadFormatLine opens a format of at most 127 channels.
constexpr u32 kMaxFormatChannels = 128;

std::string Utf8(const std::wstring& text) {
  return CleanText(CConversions::WideToUtf8Lenient(text));
}

std::wstring Wide(std::string_view utf8) {
  return CConversions::Utf8ToWideLenient(utf8);
}

// Appends one "key=value" line ended by CR LF. The key is an index into kKeys, and
// ParseProfileLine compares the result of FindKey with the same constants, so both directions
// share one table.
void AddLine(std::string& out, int key, const std::string& value) {
  out += kKeys[key];
  out += '=';
  out += value;
  out += "\r\n";
}

// Joins the values with commas and no trailing one: {3, 0, 7} gives "3,0,7".
std::string Numbers(std::initializer_list<u32> values) {
  std::string out;
  for (u32 v : values) {
    if (!out.empty()) out += ',';
    out += std::to_string(v);
  }
  return out;
}

// Lets signed fields pass through Numbers: -1 is written as 4294967295, and the reader's casts
// back to int restore it.
u32 U(int v) {
  return static_cast<u32>(v);
}

}  // namespace

// Fills the colour from 0xRRGGBB, stretching each channel so that its scale byte maps to 255. The
// scale is packed the other way round from rgb, with red in the lowest byte. A channel of 100 with
// scale 200 gives 127.5, stored as 127. A scale byte of 0 leaves its channel as it is, and alpha
// is set to 255 whatever the input.
void RgbToColour(SRgbaColour* colour, u32 rgb, u32 scale) {
  if (!colour) return;
  u8 c[3] = {static_cast<u8>(rgb >> 16), static_cast<u8>(rgb >> 8), static_cast<u8>(rgb)};
  const u8 s[3] = {static_cast<u8>(scale), static_cast<u8>(scale >> 8), static_cast<u8>(scale >> 16)};
  for (int i = 0; i < 3; ++i)
    if (s[i] != 0) {
      const float v = static_cast<float>(c[i]) / static_cast<float>(s[i]) * 255.0f;
      // Capped before the cast, because a channel larger than its scale exceeds 255 and would not
      // fit into a u8.
      c[i] = v >= 255.0f ? 255 : static_cast<u8>(v);
    }
  colour->red = c[0];
  colour->green = c[1];
  colour->blue = c[2];
  colour->alpha = 255;
}

// --- writing ---------------------------------------------------------------------------------------

std::string CProfileManager::BuildProfileText() {
  std::string out;
  AddLine(out, K_PROGRAM_NAME, "Korvan");
  AddLine(out, K_PROGRAM_VER, "5.8.1.6");
  AddLine(out, K_FILE_VER, Numbers({kFileMajor}) + "." + std::to_string(kFileMinor));

  // The profile unit, as the discovery knows it.
  SDevInfo* unit = LookUpDevice(m_unitSerial);
  // An unknown unit keeps its serial in the line, with id 0 and an empty name, so the field
  // positions stay the same for the reader.
  AddLine(out, K_PROFILE_UNIT,
          Utf8(m_unitSerial) + "," + std::to_string(unit ? U(unit->unitId) : 0u) + "," +
              (unit ? Utf8(unit->name) : std::string()));
  AddLine(out, K_PROF_UNIT_TYPE, unit ? Utf8(unit->typeName) : std::string());

  IKvParams* monitor = GetMonitorParams(0);
  if (monitor) {
    // A unit in its recovery firmware reads none of its boards: the profile keeps those it showed
    // last in its application firmware.
    IKvParams* params = unit && unit->appMode == 0 ? nullptr : GetProfileUnit(nullptr);
    if (params) {
      CardList cards;
      for (u32 slot = 0; slot < kCardSlots; ++slot) {
        u32 row = 0;
        std::wstring text;
        float fitted = 0.0f;
        // A slot whose fitted value cannot be found or read is passed over. The text is optional:
        // a missing text row leaves it empty and the card is still listed.
        if (params->FindParam(kCardFittedParam, slot, &row) != KV_OK ||
            params->GetValue(row, &fitted, nullptr) != KV_OK)
          continue;
        if (params->FindParam(kCardTextParam, slot, &row) == KV_OK) params->GetValue(row, nullptr, &text);
        // Written as a negation so that a NaN is dropped together with the values up to 0.5.
        if (!(fitted > 0.5f)) continue;
        // Converting a float of 2^32 or more to u32 is undefined. The literal itself rounds to
        // 2^32 as a float, so the cast sees smaller values alone.
        const u32 value = fitted >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<u32>(fitted);
        cards.push_back({std::move(text), slot, value});
      }
      // Replaces the whole remembered list, even with an empty one, so cards that have been taken
      // out do not come back from an earlier save.
      m_cardsSeen[m_unitSerial] = std::move(cards);
    }
    const auto seen = m_cardsSeen.find(m_unitSerial);
    // The remembered cards are written when they were refreshed just now or when the unit is in
    // recovery firmware. If the unit's parameters are absent for another reason, no card lines are
    // written.
    if (seen != m_cardsSeen.end() && (params || (unit && unit->appMode == 0)))
      for (const SCardEntry& card : seen->second)
        AddLine(out, K_PROF_UNIT_HW, Numbers({card.slot, card.value}) + "," + Utf8(card.text));
  }

  const std::wstring* remotes = RemoteSerials();
  if (remotes) {
    for (u32 slot = 0; slot < kRemoteSlots; ++slot) {
      if (remotes[slot].empty()) continue;
      SDevInfo* dev = LookUpDevice(remotes[slot]);
      AddLine(out, K_GULMO_UNIT,
              std::to_string(slot) + "," + Utf8(remotes[slot]) + "," +
                  std::to_string(dev ? U(dev->unitId) : 0u) + "," + (dev ? Utf8(dev->name) : std::string()));
    }
  }
  if (monitor) AddLine(out, K_PROFILE_TYPE, std::string("mon_proc,") + (IsMonitorActive(0) ? "1" : "0"));

  int formatCount = 0;
  const SGroupFormat* formats = GetFormatList(&formatCount);
  for (int f = 0; formats && f < formatCount; ++f) {
    const SGroupFormat& format = formats[f];
    // Ids up to 0xFFFF are left out, which matches ReadFormatLine: it opens a format from id
    // 0x10000 upwards.
    if (format.id <= 0xFFFF) continue;
    AddLine(out, K_GROUP_FORMAT, Numbers({U(format.id), U(format.channelCount)}) + "," + Utf8(format.name));
    // One role line per channel, directly after the format line. The reader counts them against
    // the channel count and adds the format when the last one arrives.
    for (int c = 0; format.layout && c < format.channelCount; ++c)
      AddLine(out, K_FORMAT_ROLE, std::to_string(U(format.layout[c].code)));
  }

  AddLine(out, K_NUM_GROUPS, std::to_string(GroupCount()));
  // Sets and matrices first: the monitor groups refer to them.
  for (int pass = 0; pass < 2; ++pass) {
    for (unsigned p = 0; p < GroupCount(); ++p) {
      const SGroup& g = GroupAt(p);
      // Pass 0 takes the types below GT_SOURCES and pass 1 the rest, so each group is written
      // once.
      if ((g.type >= GT_SOURCES) != (pass == 1)) continue;
      AddLine(out, K_GROUP_DESC,
              Numbers({U(g.id), g.type, U(g.inFormat), U(g.outFormat), U(g.option), U(g.number), g.columns,
                       g.count}));
      // The name has to stand between the description and the elements: the reader completes a
      // group without elements at its name line, and other groups at their last element line.
      AddLine(out, K_GROUP_NAME, Utf8(g.name));
      for (u32 i = 0; g.elements && i < g.count; ++i) {
        const SElement& e = g.elements[i];
        AddLine(out, K_ELEM_DESC, Numbers({e.ref, U(e.kind), U(e.unit)}));
      }
    }
  }

  // Rows are identified by parameter id and key, since row numbers may differ when the profile is
  // loaded. They follow the groups because a key can carry a group id in its upper 16 bits, which
  // MapGroupKey can translate only once that group has been added.
  if (monitor) {
    const unsigned rows = monitor->GetParamCount();
    for (u32 row = 0; row < rows; ++row) {
      SParamDesc desc;
      if (monitor->GetParamDesc(row, &desc) != KV_OK) continue;
      float value = 0.0f;
      // String rows go out under a key of their own, which ParseProfileLine accepts without
      // applying it.
      if (desc.valueType == VT_STRING) {
        std::wstring text;
        monitor->GetValue(row, nullptr, &text);
        AddLine(out, K_MON_CNTL_STRING, Numbers({desc.paramId, desc.key}) + "," + Utf8(text));
      } else {
        monitor->GetValue(row, &value, nullptr);
        AddLine(out, K_MON_CNTL_PARAM, Numbers({desc.paramId, desc.key}) + "," + FormatFloat(value));
      }
    }
  }

  IKvGulmoConfig* config = GetGulmoConfig();
  if (config && remotes) {
    const bool desk = m_remotes && m_remotes->HasClient(kDeskController);
    for (u32 slot = 0; slot < kRemoteSlots; ++slot) {
      if (remotes[slot].empty()) continue;
      for (u32 layer = 0; layer < kGulmoLayers; ++layer)
        AddLine(out, K_GULMO_LAYER_ACT,
                Numbers({slot, layer, config->GetLayerActive(slot, layer) ? 1u : 0u}));
    }
    // The desk shares the layer key with the remotes. kGulmoDesk stands in the slot field and the
    // desk row in the layer field, and the reader hands both to SetLayerActive unchanged.
    if (desk)
      for (u32 row = 0; row < kDeskRows; ++row)
        AddLine(out, K_GULMO_LAYER_ACT,
                Numbers({kGulmoDesk, row, config->GetLayerActive(kGulmoDesk, row) ? 1u : 0u}));

    // An assignment is written as the parameter id and key of its row.
    auto assigned = [&](u32 remote, u32 layer, u32 key, SKeyAssign* a, SParamDesc* desc) {
      *a = SKeyAssign{};
      // False for a key without an assignment, or with one whose row the parameter set cannot
      // describe; no line is written for those.
      return monitor && config->GetKeyAssign(remote, layer, key, a) == S_OK && a->row >= 0 &&
             monitor->GetParamDesc(static_cast<u32>(a->row), desc) == KV_OK;
    };
    // Both assignment lines end with the parameter id and key. ReadKeyAssign relies on that,
    // taking them from the last two of seven fields for a remote and of eight for the desk.
    SKeyAssign a;
    SParamDesc desc;
    for (u32 slot = 0; slot < kRemoteSlots; ++slot) {
      if (remotes[slot].empty()) continue;
      for (u32 layer = 0; layer < kGulmoLayers; ++layer)
        for (u32 key = 0; key < kGulmoKeys; ++key)
          if (assigned(slot, layer, key, &a, &desc))
            AddLine(out, K_GULMO_SWITCH_CONF,
                    Numbers({slot, layer, key, U(a.mode), U(a.hold), desc.paramId, desc.key}));
    }
    if (desk)
      for (u32 row = 0; row < kDeskRows; ++row)
        for (u32 element = 0; element < kDeskControls; ++element)
          if (assigned(kGulmoDesk, row, element, &a, &desc))
            AddLine(out, K_SELVA_SW_CONF,
                    Numbers({row, element, U(a.mode), U(a.hold), KeyColourToRgb(a.onColour),
                             KeyColourToRgb(a.offColour), desc.paramId, desc.key}));
  }
  return out;
}

bool CProfileManager::SaveProfile(const std::string& path) {
  // The complete text is built in memory first, so the file is not touched until there is
  // something whole to write.
  const std::string text = BuildProfileText();
  const int err = KvWriteFileAtomic(path, text.data(), text.size());
  if (err != 0) {
    // The write returns its error code, which is put into errno for a caller that sees false.
    errno = err;
    return false;
  }
  return true;
}

// --- reading ---------------------------------------------------------------------------------------

void CProfileManager::SFileReader::Clear() {
  groupIds.clear();
  formatIds.clear();
  pendingRefs.clear();
  group.reset();
  elementsRead = 0;
  // Closing the format is enough to retire formatId, formatName and formatChannels. ReadFormatLine
  // looks at them only while a format is open, and opening one sets all three.
  formatOpen = false;
  formatCodes.clear();
  sourcesGroup = -1;
}

// True within the same major version only: IsVersion(0, 8) holds for 0.8 and 0.9 but not for 1.0.
bool CProfileManager::IsVersion(u32 major, u32 minFromMinor) const {
  return m_fileMajor == major && m_fileMinor >= minFromMinor;
}

// Gives the model id for a group id of the file, or -1. The pairs are searched in reading order,
// so of several added groups with the same file id the first one wins.
int CProfileManager::MapGroupId(u32 fileId) const {
  // Only groups that made it into the model count; a pair whose group is still being read or
  // could not be added resolves nothing.
  for (const auto& [file, model] : m_reader.groupIds)
    if (file == fileId && model > 0) return model;
  return -1;
}

// Swaps the group id in the upper 16 bits and keeps the lower 16. If file group 5 became model
// group 9, key 0x00050C02 becomes 0x00090C02. A key with 0 in the upper half belongs to no group
// and passes unchanged; a group that is not in the model gives nullopt, and the callers then skip
// the line.
std::optional<u32> CProfileManager::MapGroupKey(u32 key) const {
  if ((key >> 16) == 0) return key;
  const int id = MapGroupId(key >> 16);
  if (id <= 0) return std::nullopt;
  return static_cast<u32>(id) << 16 | (key & 0xFFFF);
}

void CProfileManager::SetMonitorValue(u32 paramId, u32 key, float value, bool sendAlways) {
  IKvParams* monitor = GetMonitorParams(0);
  u32 row = 0;
  // A missing parameter set or row drops the value without telling the caller.
  if (!monitor || monitor->FindParam(paramId, key, &row) != KV_OK) return;
  monitor->SetValue(row, value, nullptr, 0, sendAlways, 0, 0, false, false);
}

// Handles a format line and the role lines that follow it, keeping the open format in the reader
// between calls. With import set, the finished format is stored in m_importFormats; otherwise it
// is added to the model and its new id recorded. The result says whether the line was well formed.
bool CProfileManager::ReadFormatLine(SFileReader& r, bool groupFormat, std::string_view value, bool import) {
  if (groupFormat) {
    u32 id = 0, channels = 0;
    std::string name;
    const int taken =
        ScanFields(value, {{SField::Unsigned, &id}, {SField::Unsigned, &channels}, {SField::Rest, &name}});
    // Closed before the checks, so that the role lines after a rejected format cannot end up in
    // the previous one.
    r.formatOpen = false;
    r.formatCodes.clear();
    // A format outside these limits is not reported here if its three fields were read; its role
    // lines then fail because no format is open.
    if (id >= 0x10000 && channels < kMaxFormatChannels) {
      r.formatOpen = true;
      r.formatId = id;
      r.formatName = Wide(name);
      r.formatChannels = channels;
    }
    return taken == 3;
  }
  u32 code = 0;
  const bool taken = ScanNumbers(value, &code, 1) == 1;
  if (!r.formatOpen || r.formatCodes.size() >= r.formatChannels) return false;
  // A code that could not be parsed still takes up its channel, so later roles keep their
  // positions; the line is reported bad at the end.
  r.formatCodes.push_back(static_cast<int>(code));
  if (r.formatCodes.size() == r.formatChannels) {
    if (import) {
      SImportFormat f;
      f.layout = std::make_unique<ChannelDef[]>(r.formatChannels);
      for (u32 c = 0; c < r.formatChannels; ++c) f.layout[c].code = r.formatCodes[c];
      f.format.id = static_cast<int>(r.formatId);
      f.format.name = r.formatName;
      f.format.channelCount = static_cast<int>(r.formatChannels);
      // This plain pointer refers to the array the entry itself owns. Moving the entry into the
      // list moves ownership but not the array, so the pointer stays valid.
      f.format.layout = f.layout.get();
      m_importFormats.push_back(std::move(f));
      // The format stays set and full: a further role line is bad.
    } else {
      const int id = AddFormat(r.formatChannels, r.formatName, r.formatCodes.data());
      // FinishGroup uses this pair to replace the format ids in groups. Without it, a group keeps
      // the id from the file.
      if (id > 0) r.formatIds.emplace_back(r.formatId, id);
      r.formatOpen = false;
      r.formatCodes.clear();
    }
  }
  return taken;
}

// Starts a group from its eight numbers, with the id still being that of the file. A line with
// fewer numbers leaves the group being read alone; one with all eight discards it, even if the new
// group is then refused for its element count.
bool CProfileManager::OpenGroupLine(SFileReader& r, std::string_view value, bool oldLayout) {
  u32 f[8] = {};
  if (ScanNumbers(value, f, 8) != 8) return false;
  r.group.reset();
  r.elementsRead = 0;
  // Checked before the element array is allocated, so a number in the file cannot ask for an
  // arbitrarily large one.
  if (f[7] > kMaxFileElements) return false;
  auto g = std::make_unique<SGroup>();
  g->id = static_cast<int>(f[0]);
  g->type = f[1];
  g->inFormat = static_cast<int>(f[2]);
  g->outFormat = static_cast<int>(f[3]);
  g->option = static_cast<int>(f[4]);
  g->number = static_cast<int>(f[5]);
  g->columns = f[6];
  g->count = f[7];
  if (g->count) g->elements = std::make_unique<SElement[]>(g->count);
  if (oldLayout && g->type == GT_TALKBACK) g->inFormat = kMultiFormat;
  r.group = std::move(g);
  return true;
}

// Stores one element in the next free place of the open group. The place is used up only after all
// three numbers were read, so a bad line does not count towards completing the group.
bool CProfileManager::ReadElementLine(SFileReader& r, std::string_view value, bool translate) {
  if (!r.group || !r.group->elements || r.elementsRead >= r.group->count) return false;
  u32 f[3] = {};
  if (ScanNumbers(value, f, 3) != 3) return false;
  SElement& e = r.group->elements[r.elementsRead++];
  e.ref = f[0];
  e.kind = static_cast<int>(f[1]);
  e.unit = static_cast<int>(f[2]);
  // Version 0.x translates group references alone, 1.0 translates the reference of every element
  // kind, and later versions leave it to ResolveGroupRefs. Translation here works only for groups
  // that were added earlier; an unknown reference stays as it is.
  if (translate && ((m_fileMajor == 0 && e.kind == EK_GROUP) || (m_fileMajor == 1 && m_fileMinor == 0))) {
    const int id = MapGroupId(e.ref);
    if (id > 0) e.ref = static_cast<u32>(id);
  }
  return true;
}

// Adds the completed group to the model and records its new id. Formats are mapped first, then
// groups of older versions are converted, then the group and the ones split off from it are added,
// and finally references are resolved. A call without an open group does nothing.
void CProfileManager::FinishGroup() {
  SFileReader& r = m_reader;
  // Taken out of the reader at once, so further element lines are refused until another
  // description opens a group.
  std::unique_ptr<SGroup> g = std::move(r.group);
  r.elementsRead = 0;
  if (!g) return;
  for (int* format : {&g->inFormat, &g->outFormat}) {
    if (*format < kFirstCustomFormat) continue;
    for (const auto& [file, model] : r.formatIds)
      if (file == static_cast<u32>(*format)) {
        *format = model;
        // Stops at the first match, because the new id could equal the file id of a later pair and
        // be replaced a second time.
        break;
      }
  }

  const bool oldVersion = m_fileMajor == 0 || (m_fileMajor == 1 && m_fileMinor == 0);
  std::unique_ptr<SGroup> outputs, foldDown, meters;
  bool remember = false;
  if (g->type == kOldMonitorType) {
    // An old monitor group becomes the four monitor groups of today.
    outputs = std::make_unique<SGroup>();
    outputs->type = GT_OUTPUTS;
    outputs->option = 32;
    outputs->number = g->number;
    outputs->name = g->name;
    if (g->count > 0 && g->elements) {
      const SElement& last = g->elements[g->count - 1];
      // The reference is looked up as a model id, so it has to be translated by ReadElementLine
      // before this point.
      const SGroup* target = last.kind == EK_GROUP ? GetGroup(static_cast<int>(last.ref), nullptr) : nullptr;
      if (target && target->type == GT_OUTPUT_SET) {
        outputs->elements = std::make_unique<SElement[]>(1);
        outputs->elements[0] = last;
        outputs->count = 1;
        // The output set moves to the outputs group. Lowering the count is enough to take it off
        // the sources, as it was the last element.
        --g->count;
      }
    }
    foldDown = std::make_unique<SGroup>();
    foldDown->type = GT_FOLD_DOWN;
    foldDown->option = 16;
    foldDown->number = g->number;
    foldDown->name = L"Fold down";
    meters = std::make_unique<SGroup>();
    meters->type = GT_METERS;
    meters->option = 40;
    meters->number = g->number;
    meters->name = L"Meters";
    g->type = GT_SOURCES;
    // The row is keyed by the monitor number and holds that number plus one: monitor 2 gets 3.
    // Numbers outside 0 to 4 get 0.
    SetMonitorValue(kEuConMode, static_cast<u32>(g->number),
                    g->number >= 0 && g->number <= 4 ? static_cast<float>(g->number + 1) : 0.0f, false);
  } else if (oldVersion) {
    if (g->type == GT_OUTPUTS) {
      SetMonitorValue(kMonitorMode, 0, 1.0f, false);
      SetMonitorValue(kEuConMode, 0, 1.0f, false);
      g->name = L"Control Room";
    }
    // Remembered so that an old monitor group read later can be linked into this sources group.
    remember = g->type == GT_SOURCES && (IsVersion(0, 8) || (m_fileMajor == 1 && m_fileMinor == 0));
  }

  // Read after the conversion, so an old monitor group counts as GT_SOURCES from here on.
  const u32 type = g->type;
  int last = AddGroupCopy(g.get());
  // Completes the pair that the description line opened with 0. If adding failed, the value is not
  // positive and MapGroupId goes on ignoring the pair.
  if (!r.groupIds.empty()) r.groupIds.back().second = last;
  if (remember) r.sourcesGroup = last;

  if (outputs) {
    const int outputsId = AddGroupCopy(outputs.get());
    SGroup* sources = r.sourcesGroup > 0 ? GetGroup(r.sourcesGroup, nullptr) : nullptr;
    SGroup* added = outputsId > 0 ? GetGroup(outputsId, nullptr) : nullptr;
    // Finds the first element of the remembered sources group that refers to the same thing as the
    // new outputs group, and points it at that group instead. With output set 7 in both and a new
    // outputs id of 12, the source element becomes a group reference to 12. At most one element is
    // changed.
    if (sources && added && sources->count > 0 && added->count > 0) {
      bool replaced = false;
      for (u32 i = 0; i < sources->count && !replaced; ++i)
        for (u32 k = 0; k < added->count && !replaced; ++k)
          if (sources->elements[i].ref == added->elements[k].ref) {
            SElement e = sources->elements[i];
            e.kind = EK_GROUP;
            e.ref = static_cast<u32>(outputsId);
            SetElement(static_cast<unsigned>(r.sourcesGroup), i, &e, false);
            replaced = true;
          }
    }
    if (outputsId > 0) last = outputsId;
    const int foldId = AddGroupCopy(foldDown.get());
    if (foldId > 0) last = foldId;
    const int metersId = AddGroupCopy(meters.get());
    if (metersId > 0) last = metersId;
  }

  // A group that could not be added leaves the references of the others as they are.
  if (m_fileMajor == 1 && m_fileMinor >= 1 && type >= GT_SOURCES && last > 0) ResolveGroupRefs(last);
}

// Rewrites the group references of one group from file ids to model ids, or those of all groups if
// the id is not found. Run it once per group: a rewritten element holds a model id, which a second
// run would look up as a file id.
void CProfileManager::ResolveGroupRefs(int groupId) {
  SFileReader& r = m_reader;
  unsigned position = 0;
  const bool found = GetGroup(groupId, &position) != nullptr;
  for (unsigned p = found ? position : 0; p < GroupCount(); ++p) {
    SGroup& g = GroupAt(p);
    const int id = g.id;
    if (g.type >= GT_SOURCES) {
      for (u32 i = 0; i < g.count; ++i) {
        SGroup* current = GetGroup(id, nullptr);
        // The group is fetched by id for each element, and the loop ends if it is gone or has
        // become shorter.
        if (!current || i >= current->count) break;
        SElement e = current->elements[i];
        // Only group references carry ids of the file; channels keep their positions.
        if (e.kind != EK_GROUP) continue;
        const int mapped = MapGroupId(e.ref);
        if (mapped > 0) {
          e.ref = static_cast<u32>(mapped);
          SetElement(static_cast<unsigned>(id), i, &e, false);
        } else {
          // The target has not been added yet. The element keeps the file id, and its place is
          // noted until the outputs group with that id arrives.
          r.pendingRefs.emplace_back(id, i);
        }
      }
      SGroup* current = GetGroup(id, nullptr);
      if (current && current->type == GT_OUTPUTS) {
        // References that waited for this monitor.
        u32 fileId = 0;
        bool known = false;
        // Searches the pairs backwards, from model id to file id, because the waiting elements
        // still hold the file id.
        for (const auto& [file, model] : r.groupIds)
          if (model == id) {
            fileId = file;
            known = true;
            break;
          }
        // If element 2 of model group 4 waits for file group 21, and 21 has now become model group
        // 5, the element is set to 5 and its entry removed. The index advances only when nothing
        // was erased, since erasing moves the next entry into the current place.
        for (std::size_t k = 0; known && k < r.pendingRefs.size();) {
          const auto [pendingGroup, index] = r.pendingRefs[k];
          SGroup* holder = GetGroup(pendingGroup, nullptr);
          // The element is checked again, as the group may have changed since the entry was noted.
          if (holder && index < holder->count && holder->elements[index].kind == EK_GROUP &&
              holder->elements[index].ref == fileId) {
            SElement e = holder->elements[index];
            e.ref = static_cast<u32>(id);
            SetElement(static_cast<unsigned>(pendingGroup), index, &e, false);
            r.pendingRefs.erase(r.pendingRefs.begin() + static_cast<std::ptrdiff_t>(k));
          } else {
            ++k;
          }
        }
      }
    }
    // With a known group only that one is handled; otherwise the loop runs on through the
    // remaining positions.
    if (found) break;
  }
}

// Applies an element's values to its own parameter rows. Six fields are required, while solo and
// pan fall back to 0. The fifth is read just to keep the positions and is not used. A well-formed
// line for a group or element that does not exist counts as good and changes nothing.
bool CProfileManager::ReadElementParams(std::string_view value, bool oldLayout) {
  u32 group = 0, element = 0, active = 0, fifth = 0, phase = 0, solo = 0;
  float level = 0.0f, pan = 0.0f;
  const int taken = ScanFields(value, {{SField::Unsigned, &group},
                                       {SField::Unsigned, &element},
                                       {SField::Unsigned, &active},
                                       {SField::Float, &level},
                                       {SField::Unsigned, &fifth},
                                       {SField::Unsigned, &phase},
                                       {SField::Unsigned, &solo},
                                       {SField::Float, &pan}});
  if (taken < 6) return false;
  if (taken < 7) solo = 0;
  if (taken < 8) pan = 0.0f;
  IKvParams* monitor = GetMonitorParams(0);
  const int id = MapGroupId(group);
  SGroup* g = id > 0 ? GetGroup(id, nullptr) : nullptr;
  if (!monitor || !g) return true;
  // In the old layout a talkback group's element line holds the level and state of the talkback as
  // a whole. They go to the monitor's own rows, and the element itself is set to active at 0
  // level.
  if (oldLayout && g->type == GT_TALKBACK) {
    SetMonitorValue(kTalkbackLevel, 0, level, true);
    SetMonitorValue(kTalkbackActive, 0, static_cast<float>(active), true);
    active = 1;
    level = 0.0f;
  }
  g = GetGroup(id, nullptr);
  if (!g || element >= g->count || !g->elements[element].rowsReady) return true;
  // Copied, so the row numbers stay fixed while the writes below act on the live model.
  const SElement e = g->elements[element];
  const std::pair<u32, float> writes[] = {{e.rowActive, static_cast<float>(active)},
                                          {e.rowLevel, level},
                                          {e.rowSolo, static_cast<float>(solo)},
                                          {e.rowPhase, static_cast<float>(phase)},
                                          {e.rowPan, pan}};
  for (const auto& [row, v] : writes) monitor->SetValue(row, v, nullptr, 0, false, 0, 0, false, false);
  return true;
}

bool CProfileManager::ReadMonitorParam(std::string_view value) {
  IKvParams* monitor = GetMonitorParams(0);
  if (!monitor) return true;
  u32 id = 0, key = 0;
  float v = 0.0f;
  if (ScanFields(value, {{SField::Unsigned, &id}, {SField::Unsigned, &key}, {SField::Float, &v}}) != 3)
    return false;
  const std::optional<u32> mapped = MapGroupKey(key);
  if (!mapped) return true;
  key = *mapped;
  // The old ids counted their keys one lower, so old key 0 addresses today's key 1.
  if (id == kOldSpeakerLevel || id == kOldMuteSpeakers) {
    id = id == kOldSpeakerLevel ? kSpeakerLevel : kMuteSpeakers;
    ++key;
  }
  // The band has to exist before its row can be found below. The key holds the group in the upper
  // 16 bits, the band in the next 6 and the element in the lowest 10: 0x00090C02 is group 9, band
  // 3, element 2.
  if (id == kEqBandParam) AddEqBand(key >> 16, key & 0x3FF, static_cast<int>((key & 0xFFFF) >> 10));
  u32 row = 0;
  if (monitor->FindParam(id, key, &row) == KV_OK)
    monitor->SetValue(row, v, nullptr, 0, false, 0, 0, false, false);
  return true;
}

// Restores one key assignment. The row is found again by parameter id and mapped key, so the line
// takes effect only after the groups and bands that own the row have been read. An assignment
// whose row is not there is skipped without an error.
bool CProfileManager::ReadKeyAssign(std::string_view value, bool desk) {
  IKvParams* monitor = GetMonitorParams(0);
  IKvGulmoConfig* config = GetGulmoConfig();
  if (!monitor || !config) return true;
  u32 f[8] = {};
  const int n = desk ? 8 : 7;
  if (ScanNumbers(value, f, n) != n) return false;
  const u32 paramId = f[n - 2];
  const std::optional<u32> key = MapGroupKey(f[n - 1]);
  u32 row = 0;
  if (!key || monitor->FindParam(paramId, *key, &row) != KV_OK) return true;
  SKeyAssign a;
  a.row = static_cast<int>(row);
  if (desk) {
    a.mode = static_cast<int>(f[2]);
    a.hold = static_cast<int>(f[3]);
    SRgbaColour on, off;
    RgbToColour(&on, f[4], 0xFFFFFFFFu);
    RgbToColour(&off, f[5], 0xFFFFFFFFu);
    // Packed back into 0xRRGGBB, the form the writer obtained from KeyColourToRgb.
    a.onColour = KeyColourFromRgb(u32{on.red} << 16 | u32{on.green} << 8 | on.blue);
    a.offColour = KeyColourFromRgb(u32{off.red} << 16 | u32{off.green} << 8 | off.blue);
    config->SetKeyAssign(kGulmoDesk, f[0], f[1], a);
  } else {
    a.mode = static_cast<int>(f[3]);
    a.hold = static_cast<int>(f[4]);
    config->SetKeyAssign(f[0], f[1], f[2], a);
  }
  return true;
}

// Applies one line of the file to the model. False means a malformed or unacceptable line; empty
// results of SplitLine and unknown keys count as good and are ignored. Lines depend on earlier
// ones through m_reader and the stored version, so they must be fed in file order.
bool CProfileManager::ParseProfileLine(std::string_view line) {
  if (line.size() > kMaxLineLength) return false;
  // The line is a C string to the first NUL.
  line = line.substr(0, line.find('\0'));
  std::string_view keyText, value;
  if (SplitLine(line, &keyText, &value) == 0) return true;
  const int key = FindKey(keyText);
  if (key < 0) return true;
  SFileReader& r = m_reader;
  // Depends on the version line having been read already, since it decides how talkback groups and
  // their element values are taken.
  const bool oldLayout = m_fileMajor == 0 && m_fileMinor < 7;

  switch (key) {
    case K_FILE_VER: {
      u32 v[2] = {};
      if (ScanNumbers(value, v, 2, '.') != 2) return false;
      m_fileMajor = v[0];
      m_fileMinor = v[1];
      // Accepts 0.6 and up within major 0, and all of major 1; 0.5 and 2.0 are refused. The
      // version is stored in either case.
      return !(m_fileMajor > 1 || (m_fileMajor == 0 && m_fileMinor < 6));
    }
    case K_PROFILE_UNIT: {
      std::string name, device;
      u32 id = 0;
      const int taken =
          ScanFields(value, {{SField::Text, &name}, {SField::Unsigned, &id}, {SField::Rest, &device}});
      m_fileUnitSerial = Wide(name);
      m_fileUnitId = id;
      m_fileDeviceName = Wide(device);
      return taken >= 2;
    }
    case K_PROF_UNIT_TYPE: {
      std::string type;
      const int taken = ScanFields(value, {{SField::Word, &type}});
      m_fileUnitType = Wide(type);
      if (UnitFamilyOf(m_fileUnitType) == tUnitFamily::Desk)
        SetProfileUnit(m_fileUnitSerial, true, static_cast<int>(kDeskController));
      return taken == 1;
    }
    case K_GULMO_UNIT: {
      u32 slot = 0, id = 0;
      std::string name, device;
      const int taken = ScanFields(value, {{SField::Unsigned, &slot},
                                           {SField::Text, &name},
                                           {SField::Unsigned, &id},
                                           {SField::Word, &device}});
      // At least the slot must have been read, as otherwise its default of 0 would be taken for
      // remote 0.
      if (slot < kRemoteSlots && taken >= 1) {
        const std::wstring serial = Wide(name);
        SetProfileUnit(serial, true, static_cast<int>(slot));
        if (serial == UnattachedText) m_remoteLoading[slot] = true;
      }
      return taken >= 3;
    }
    case K_PROF_UNIT_HW: {
      u32 slot = 0, fitted = 0;
      std::string text;
      const int taken =
          ScanFields(value, {{SField::Unsigned, &slot}, {SField::Unsigned, &fitted}, {SField::Rest, &text}});
      // Cards are only collected here. Entries for a slot out of range or beyond kCardSlots are
      // left out without making the line bad.
      if (slot < kCardSlots && m_fileCards.size() < kCardSlots)
        m_fileCards.push_back({Wide(text), slot, fitted});
      return taken >= 2;
    }
    case K_GROUP_FORMAT:
    case K_FORMAT_ROLE:
      return ReadFormatLine(r, key == K_GROUP_FORMAT, value, false);
    case K_GROUP_DESC: {
      if (!OpenGroupLine(r, value, oldLayout)) return false;
      // Holds the place with 0 until the group is added. FinishGroup fills in the last pair, so
      // nothing may be appended in between.
      r.groupIds.emplace_back(static_cast<u32>(r.group->id), 0);
      return true;
    }
    case K_GROUP_NAME:
      if (!r.group) return false;
      r.group->name = Wide(value);
      // No element line will follow for an empty group, so it is completed here.
      if (r.group->count == 0) FinishGroup();
      return true;
    case K_ELEM_DESC:
      if (!ReadElementLine(r, value, true)) return false;
      if (r.elementsRead == r.group->count) FinishGroup();
      return true;
    case K_ELEM_PAR:
      return ReadElementParams(value, oldLayout);
    case K_PROFILE_TYPE: {
      std::string word;
      u32 on = 0;
      if (ScanFields(value, {{SField::Text, &word}, {SField::Unsigned, &on}}) != 2) return true;
      // Only notes the state from the file; the monitor processing is not switched at this point.
      if (word == "mon_proc") m_fileMonitorOn = on != 0;
      return true;
    }
    case K_MON_CNTL_PARAM:
      return ReadMonitorParam(value);
    case K_GULMO_LAYER_ACT: {
      IKvGulmoConfig* config = GetGulmoConfig();
      if (!config) return true;
      u32 f[3] = {};
      if (ScanNumbers(value, f, 3) != 3) return false;
      config->SetLayerActive(f[0], f[1], f[2] != 0);
      return true;
    }
    case K_GULMO_SWITCH_CONF:
      return ReadKeyAssign(value, false);
    case K_SELVA_SW_CONF:
      return ReadKeyAssign(value, true);
    default:  // program_name, program_ver, num_groups, mon_cntl_string, selva_layer
      return true;
  }
}
