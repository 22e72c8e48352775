/*
 * Runs the editor: it keeps the unit list in step with the inventory, stacks the six sections on
 * one frame and passes parameter changes and meter blocks from the units to the sections. Changes
 * to the unit list or layout only mark a rebuild, which the next Idle carries out before it
 * redraws what is dirty. Units that left are kept in m_retired until such a rebuild is done,
 * because sections may still point to them. Sizes flow the other way: the sections determine the
 * frame's size, and the frame reports it to the host.
 */
#include "gui/editor/VstEditor.h"

#include <algorithm>
#include <cmath>

#include "IGuiCont.h"
#include "IKvGroups.h"
#include "IKvInvent.h"
#include "IKvParams.h"
#include "IKvProfMan.h"
#include "IPpmCallback.h"
#include "UnitEntry.h"
#include "gui/editor/SectionFactory.h"
#include "shared/UnitTables.h"

namespace {

// Top to bottom on the frame.
constexpr std::array<int, SEC_COUNT> kStackOrder = {SEC_AD,      SEC_DA,     SEC_MONITOR,
                                                    SEC_PRESETS, SEC_MATRIX, SEC_CONFIG};
// The sections that show meters, in the order they get each block.
constexpr std::array<int, 5> kMeterSections = {SEC_AD, SEC_DA, SEC_MONITOR, SEC_MATRIX, SEC_PRESETS};

// These must stay equal to the constants of the same names in CUnitMan.
constexpr u32 kAdPresentId = 0x2000000;
constexpr u32 kDaPresentId = 0x2000008;

// The position in the stacking order of the section that reports a relayout level; -1 when
// nothing lies below it.
int StackPositionOfLevel(int level) {
  switch (level) {
    case CVstEditor::RL_AD:
      return 0;
    case CVstEditor::RL_DA:
      return 1;
    case CVstEditor::RL_MONITOR:
      return 2;
    case CVstEditor::RL_PRESETS:
      return 3;
    case CVstEditor::RL_MATRIX:
      return 4;
    default:
      return -1;
  }
}

// Rectangles that overlap or touch.
bool Touches(const CRect& a, const CRect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

}  // namespace

CVstEditor::CVstEditor(IGuiCont* host, IKvInvent* inventory, IKvProfMan* profiles, SGuiSettings settings)
    : CLOParams(),
      CKvBitmaps(settings.theme),
      m_inventory(inventory),
      m_profiles(profiles),
      m_host(host),
      m_settings(settings) {
  if (!m_inventory || !m_profiles) return;
  int count = 0;
  SUnitEntry* list = nullptr;
  if (m_inventory->GetUnits(&count, &list) == S_OK && list) {
    // A negative count would turn into a huge size in the cast.
    m_units.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
      m_units.push_back({list[i].name, list[i].state, list[i].params, std::make_unique<CUnitMan>(this)});
    }
    // A second pass, made once the list is complete. No section exists yet, so going online only
    // sets the flag here.
    for (SGuiUnit& entry : m_units) {
      if (AttachIfShown(entry)) entry.unit->SetOnline(true);
    }
  }
  AssignFirstIndices();
  // Registered last, so a notification finds the list filled and numbered.
  m_inventHandle = m_inventory->RegisterInventCallback(this);
}

CVstEditor::~CVstEditor() {
  close();
}

// --- lifecycle -------------------------------------------------------------------------------------

bool CVstEditor::open(void* parent) {
  m_parent = parent;
  CreateBitmaps(frame);
  CreateViews();
  return true;
}

void CVstEditor::close() {
  // The sections go first, while the units they point to still exist. The inventory callback goes
  // before the units are cleared, so no list change can arrive in between. Pointers and handles
  // are reset on the way because the destructor calls this again after an explicit close.
  ReleaseViews();
  if (m_inventory) {
    m_inventory->UnregisterInventCallback(m_inventHandle);
    m_inventHandle = 0;
    m_inventory = nullptr;
  }
  m_units.clear();
  m_retired.clear();
  if (frame) {
    CFrame* f = frame;
    // Cleared before closing, so code called back by the closing frame finds no frame.
    frame = nullptr;
    f->close();
  }
  ReleaseBitmaps();
}

bool CVstEditor::AllViews() const {
  return std::all_of(m_views.begin(), m_views.end(), [](CEditorSection* v) { return v != nullptr; });
}

CEditorSection* CVstEditor::GetSection(int section) const {
  return section >= 0 && section < SEC_COUNT ? m_views[static_cast<size_t>(section)] : nullptr;
}

void CVstEditor::ReleaseViews() {
  for (CEditorSection*& view : m_views) {
    if (!view) continue;
    CEditorSection* v = view;
    // The slot is emptied before the reference is given up, so GetSection cannot return a section
    // that is being destroyed.
    view = nullptr;
    v->forget();
  }
}

// Creates what is missing and builds all sections anew; sections that already exist are kept.
// While a rebuild is pending it does nothing, since Idle will call it again.
void CVstEditor::CreateViews() {
  if (m_pending != 0) return;
  // Holds back Relayout and UpdateFrameSize while sections change size during their Build.
  m_building = true;
  if (!frame) {
    auto* f = new CFrame(CRect(0, 0, 0, 0), this);
    f->open(m_parent);
    if (!f->isOpen()) {
      // No window to show the editor in: it stays without views.
      f->forget();
      m_building = false;
      return;
    }
    frame = f;
    CreateBitmaps(frame);
    frame->setBackgroundColor(ColFrame);
    frame->enableTooltips(true);
  }
  for (int s = 0; s < SEC_COUNT; ++s) {
    // Only empty slots are filled, so a section that could not be made is tried again at the next
    // rebuild.
    if (!m_views[static_cast<size_t>(s)]) m_views[static_cast<size_t>(s)] = MakeSection(s, frame, this);
  }
  if (frame && AllViews()) {
    m_views[SEC_AD]->Build();
    // Each section must be built before the next is placed, because its final bottom edge is the
    // next one's origin. If AD ends at 200, DA starts there.
    for (size_t i = 1; i < kStackOrder.size(); ++i) {
      CEditorSection* above = m_views[static_cast<size_t>(kStackOrder[i - 1])];
      CEditorSection* view = m_views[static_cast<size_t>(kStackOrder[i])];
      CRect r;
      above->GetSize(r);
      view->SetOrigin(CPoint(r.left, r.bottom));
      view->Build();
    }
  }
  m_building = false;
  // Must follow the reset of m_building, or UpdateFrameSize would refuse.
  UpdateFrameSize(true);
}

// Moves the sections below position from without building them; from 2 moves presets, matrix and
// configuration. Going downwards matters, as each origin depends on the section moved just before.
void CVstEditor::Stack(unsigned from) {
  for (size_t i = from + 1; i < kStackOrder.size(); ++i) {
    CRect r;
    m_views[static_cast<size_t>(kStackOrder[i - 1])]->GetSize(r);
    m_views[static_cast<size_t>(kStackOrder[i])]->SetOrigin(CPoint(r.left, r.bottom));
  }
}

void CVstEditor::Idle() {
  if (m_pending == RL_REBUILD) {
    // Reset first, because CreateViews returns while anything is pending and a request made during
    // the build must survive.
    m_pending = 0;
    CreateViews();
  }
  // Once the sections were built for the current list, nothing refers to a departed unit any
  // more. A unit that left during that build (view code catching up with the inventory) waits
  // for the rebuild this requested.
  if (m_pending == 0) m_retired.clear();
  Redraw();
}

void CVstEditor::Redraw() {
  if (!frame || !frame->isVisible() || frame->getAlphaValue() <= 0) return;
  CDrawContext* context = frame->getDrawContext();
  if (!context) return;
  SharedPointer<CDrawContext> hold(context);
  // A full redraw covers all the views, so the search for dirty ones is skipped.
  if (m_redrawAll) {
    context->beginDraw();
    frame->drawRect(context, CRect(0, 0, frame->getWidth(), frame->getHeight()));
    context->endDraw();
    frame->setDirty(false);
    frame->invalid();
    m_redrawAll = false;
    frame->flushBackBuffer();
    return;
  }
  CRect area;
  bool any = false;
  // The references keep the collected views alive should drawing one of them remove another.
  std::vector<SharedPointer<CView>> dirty;
  for (int32 i = 0; i < frame->getNbViews(); ++i) {
    CView* v = frame->getView(i);
    if (!v->isDirty() || !v->isVisible() || v->getAlphaValue() <= 0) continue;
    if (any) {
      // The clip becomes the box around all dirty views: 0 to 10 and 50 to 60 across give 0 to 60.
      // Drawing is still done view by view, so the gap is not painted.
      area.unite(v->getViewSize());
    } else {
      area = v->getViewSize();
      any = true;
    }
    dirty.emplace_back(v);
  }
  if (!any) return;
  context->beginDraw();
  CRect savedClip;
  context->getClipRect(savedClip);
  context->setClipRect(area);
  for (SharedPointer<CView>& v : dirty) {
    // Checked again because an earlier drawing step may have taken the view off the frame.
    if (v->getParentView() != frame || !Touches(v->getViewSize(), area)) continue;
    // Drawn through the frame, so the background and overlapping views in that rectangle are
    // painted as well.
    frame->drawRect(context, v->getViewSize());
    v->setDirty(false);
  }
  context->setClipRect(savedClip);
  context->endDraw();
  frame->flushBackBuffer();
}

void CVstEditor::UpdateViews() {
  for (CEditorSection* view : m_views) {
    if (view) view->Update();
  }
}

void CVstEditor::SetSize(int x, int y) {
  // The values become the scroll position; the frame's size comes from the sections alone.
  if (frame) frame->setScrollPosition(CPoint(x, y));
}

// --- layout ------------------------------------------------------------------------------------------

void CVstEditor::RequestRelayout(int level) {
  // Only notes the request, so a section is not rebuilt in the middle of its own callback. Level 0
  // withdraws a pending rebuild, and other levels have no effect here.
  if (level == RL_REBUILD)
    m_pending = RL_REBUILD;
  else if (level == 0)
    m_pending = 0;
}

void CVstEditor::Relayout(int level) {
  // A build under way or pending places all sections anyway.
  if (m_building || m_pending != 0) return;
  const int from = StackPositionOfLevel(level);
  if (from >= 0 && AllViews()) Stack(static_cast<unsigned>(from));
  UpdateFrameSize(false);
}

bool CVstEditor::UpdateFrameSize(bool force) {
  if (m_dpiRebuild || m_building || !frame || !AllViews()) return false;
  CRect first;
  m_views[SEC_AD]->GetSize(first);
  // The frame starts at the AD section's corner and reaches to the furthest right and bottom
  // edges. With AD from 0,0 to 800,200 and a last section ending at 640,1000 it becomes 800 by
  // 1000.
  CRect all(first.left, first.top, first.right, first.bottom);
  for (CEditorSection* view : m_views) {
    CRect r;
    view->GetSize(r);
    all.right = std::max(all.right, r.right);
    all.bottom = std::max(all.bottom, r.bottom);
  }
  // An unchanged size is passed on only when forced, as after a build.
  if (!force && frame->getWidth() == all.getWidth() && frame->getHeight() == all.getHeight()) return false;
  frame->setViewSize(all, true);
  frame->setSize(all.getWidth(), all.getHeight());
  return true;
}

bool CVstEditor::beforeSizeChange(const CRect& newSize, const CRect& /*oldSize*/) {
  if (m_host) {
    const double w = std::max(0.0, std::trunc(newSize.getWidth()));
    const double h = std::max(0.0, std::trunc(newSize.getHeight()));
    // Capped before the cast, since converting a double beyond the unsigned range is undefined;
    // 4e9 lies just below 2^32.
    m_host->SetSize(static_cast<unsigned>(std::min(w, 4e9)), static_cast<unsigned>(std::min(h, 4e9)));
  }
  return true;
}

void CVstEditor::OnDpiChanged() {
  // Keeps UpdateFrameSize out while sections and bitmaps are being exchanged.
  m_dpiRebuild = true;
  // Sections are released before the bitmaps, and both are made again on the same frame.
  ReleaseViews();
  ReleaseBitmaps();
  CreateBitmaps(frame);
  m_dpiRebuild = false;
  CreateViews();
}

// --- units ------------------------------------------------------------------------------------------

std::wstring CVstEditor::ModelText(IKvParams* params) {
  if (!params) return {};
  u32 row = 0;
  if (params->FindParam(CUnitMan::kModelId, 0, &row) != KV_OK) return {};
  float v = 0.0f;
  std::wstring text;
  if (params->GetValue(row, &v, &text) != KV_OK) return {};
  return text;
}

bool CVstEditor::IsHiddenModel(const std::wstring& model) {
  return IsCompactConverter(model);
}

// A unit turned away here stays in the list without a parameter set; a fresh one has no entries
// and takes up no numbers.
bool CVstEditor::AttachIfShown(SGuiUnit& entry) {
  if (entry.state != USTATE_READY || !entry.params || !entry.unit) return false;
  if (IsHiddenModel(ModelText(entry.params))) return false;
  entry.unit->Attach(entry.params);
  return true;
}

// Numbers run on from unit to unit in list order: with 8 and 4 AD channels the second unit starts
// at 8. Needed after any change of counts or order.
void CVstEditor::AssignFirstIndices() {
  for (int kind : {VK_AD, VK_DA, VK_PRESETS, VK_MATRIX, VK_CONFIG}) {
    unsigned sum = 0;
    for (SGuiUnit& entry : m_units) {
      if (!entry.unit) continue;
      entry.unit->SetFirstIndex(kind, sum);
      sum += entry.unit->GetCount(kind);
    }
  }
}

HRESULT CVstEditor::OnUnitStateChanged(std::wstring name, int state) {
  auto it = std::find_if(m_units.begin(), m_units.end(), [&](const SGuiUnit& u) { return u.name == name; });
  if (it == m_units.end() || !it->unit) return S_OK;
  it->state = state;
  if (state == USTATE_READY) {
    if (AttachIfShown(*it)) {
      // Numbered before going online, because SetOnline calls the sections at once and they may
      // ask for indices.
      AssignFirstIndices();
      it->unit->SetOnline(true);
      RequestRelayout(RL_REBUILD);
    }
  } else {
    // The unit stays attached and keeps its entries; only the online flag changes.
    it->unit->SetOnline(false);
  }
  return S_OK;
}

HRESULT CVstEditor::OnUnitListChanged(unsigned count, const SUnitEntry* list) {
  if (!list) return E_POINTER;
  bool changed = false;
  std::vector<SGuiUnit> next;
  next.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    SGuiUnit entry{list[i].name, list[i].state, list[i].params, nullptr};
    // A unit stays when its name and its parameter set stay; a name that comes back with another
    // parameter set is another unit.
    auto old = std::find_if(m_units.begin(), m_units.end(), [&](const SGuiUnit& u) {
      // An entry whose unit object was already taken over is empty and cannot match a second time.
      return u.unit && u.name == entry.name && u.params == entry.params;
    });
    if (old != m_units.end()) {
      entry.unit = std::move(old->unit);
      // A unit that merely moved also counts as a change, since its numbers depend on its place.
      if (static_cast<unsigned>(old - m_units.begin()) != i) changed = true;
    } else {
      entry.unit = std::make_unique<CUnitMan>(this);
      // Not online yet: the inventory reports the state of a new unit with its next change.
      AttachIfShown(entry);
      changed = true;
    }
    next.push_back(std::move(entry));
  }
  // Whatever still holds a unit object was not found in the new list.
  for (SGuiUnit& left : m_units) {
    if (!left.unit) continue;
    // The unit still exists while its departure is announced: stop observing it now, and keep
    // the object until the sections were rebuilt without it.
    left.unit->Detach();
    m_retired.push_back(std::move(left.unit));
    changed = true;
  }
  m_units = std::move(next);
  AssignFirstIndices();
  if (changed) RequestRelayout(RL_REBUILD);
  return S_OK;
}

IKvParams* CVstEditor::FindUnitParams(CUnitMan* unit) {
  if (!unit) return nullptr;
  for (const SGuiUnit& entry : m_units) {
    // The unit is touched only after it was found in the current list; a retired one gives null.
    if (entry.unit.get() == unit) return unit->params;
  }
  return nullptr;
}

CUnitMan* CVstEditor::FindProfileUnit() {
  if (!m_inventory || !m_profiles) return nullptr;
  IKvGroups* groups = m_profiles->GetGroups();
  if (!groups) return nullptr;
  int count = 0;
  SUnitEntry* list = nullptr;
  // A different count means the inventory is ahead of this list. It is taken over now, which may
  // retire units and request a rebuild.
  if (m_inventory->GetUnits(&count, &list) == S_OK && list && count >= 0 &&
      static_cast<size_t>(count) != m_units.size())
    OnUnitListChanged(static_cast<unsigned>(count), list);
  const std::wstring name = groups->GetProfileUnitName();
  for (SGuiUnit& entry : m_units) {
    if (!entry.params || !entry.unit) continue;
    u32 row = 0;
    float v = 0.0f;
    std::wstring serial;
    if (entry.params->FindParam(kSerialParam, 0, &row) != KV_OK) continue;
    if (entry.params->GetValue(row, &v, &serial) != KV_OK) continue;
    // The profile's unit name is compared with the text of the serial parameter, not with the
    // entry's name.
    if (serial == name) return entry.unit.get();
  }
  return nullptr;
}

int CVstEditor::SumCounts(int kind) {
  int sum = 0;
  for (const SGuiUnit& entry : m_units) {
    if (entry.unit) sum += static_cast<int>(entry.unit->GetCount(kind));
  }
  return sum;
}

unsigned CVstEditor::CountUnits(int kind) {
  if (kind < VK_AD || kind > VK_PRESETS) return GetUnitCount();
  unsigned n = 0;
  for (const SGuiUnit& entry : m_units) {
    if (entry.unit && entry.unit->GetCount(kind) != 0) ++n;
  }
  return n;
}

CUnitMan* CVstEditor::FindUnitByIndex(int kind, unsigned index) {
  for (const SGuiUnit& entry : m_units) {
    if (!entry.unit) continue;
    const unsigned first = entry.unit->GetFirstIndex(kind);
    const unsigned count = entry.unit->GetCount(kind);
    // A unit without entries shares its first number with the next one; the count test skips it.
    // With 8 and 4 entries, index 9 falls to the second unit, as 9 - 8 is below 4.
    if (index >= first && index - first < count) return entry.unit.get();
  }
  return nullptr;
}

SGuiSettings* CVstEditor::GetOptions(SGuiSettings* out) {
  if (out) *out = m_settings;
  return out;
}

// The value itself plays no part. Rows 0 and 2 need a unit with at least one present AD or DA
// channel; any other row is decided by the first unit object in the list.
tKvResult CVstEditor::CheckValue(unsigned index, float /*value*/) {
  SParamDesc desc;
  if (index >= GetParamCount() || GetParamDesc(index, &desc) != KV_OK) return KV_NOT_FOUND;
  if (m_units.empty()) return KV_NOT_APPLICABLE;
  for (const SGuiUnit& entry : m_units) {
    if (!entry.unit) continue;
    IKvParams* params = entry.unit->params;
    if (!params) return KV_NOT_APPLICABLE;
    if (desc.paramId != 0 && desc.paramId != 2) return KV_OK;
    const u32 id = desc.paramId == 0 ? kAdPresentId : kDaPresentId;
    for (u32 key = 0; key < CUnitMan::kChannels; ++key) {
      u32 row = 0;
      float v = 0.0f;
      if (params->FindParam(id, key, &row) == KV_OK && params->GetValue(row, &v, nullptr) == KV_OK &&
          v > 0.5f)
        return KV_OK;
    }
  }
  return KV_INACTIVE;
}

// --- traffic ------------------------------------------------------------------------------------------

tKvResult CVstEditor::OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned index, float value,
                                   const std::wstring* text) {
  // Until all six sections exist nothing is passed on, which covers units attached in the
  // constructor.
  if (!unit || !AllViews() || !unit->params) return KV_BAD_ARG;
  SParamDesc desc;
  const bool known = unit->params->GetParamDesc(index, &desc) == KV_OK;
  for (CEditorSection* view : m_views) view->OnParChanged(unit, stateChanged, event, index, value, text);
  // State changes are left out because their index 0 is a filler, not the row that changed.
  if (frame && known && !stateChanged && desc.paramId == kUnitIdParam) m_redrawAll = true;
  return KV_OK;
}

tKvResult CVstEditor::OnPpmData(CUnitMan* unit, unsigned count, SPpmValue* values) {
  if (!values || count == 0 || !unit) return KV_OK;
  // Tested before any table is written, so a block is either handled in full or dropped.
  for (int s : kMeterSections) {
    if (!m_views[static_cast<size_t>(s)]) return KV_OK;
  }
  auto entryOf = [unit](const SPpmValue& r) -> SMeterEntry* {
    // Channels count from 1: channel 5 of bank 0 is meterA[4]. Channels outside 1 to 2048 are
    // skipped and leave consumed as it was.
    if (r.channel < 1 || r.channel > static_cast<std::int32_t>(CUnitMan::kMeterChannels)) return nullptr;
    auto& table = r.bank == 0 ? unit->meterA : unit->meterB;
    return &table[static_cast<size_t>(r.channel - 1)];
  };
  for (unsigned i = 0; i < count; ++i) {
    if (SMeterEntry* e = entryOf(values[i])) {
      e->level = values[i].level;
      e->peak = values[i].peak;
      // Cleared before the sections run, so the flag read afterwards stems from this block.
      e->used = false;
    }
  }
  for (int s : kMeterSections) m_views[static_cast<size_t>(s)]->OnPpmData(unit);
  for (unsigned i = 0; i < count; ++i) {
    // Added with a bitwise or, so a mark already set in consumed stays.
    if (const SMeterEntry* e = entryOf(values[i])) values[i].consumed |= e->used ? 1 : 0;
  }
  return KV_OK;
}
