// One unit's configuration panel: pages, slots and the selector blocks of each page.

#include "gui/editor/ConfUnit.h"

#include <cmath>
#include <cstdio>

#include "IKvParams.h"
#include "gui/editor/ConverterRules.h"
#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"
#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/KvOptionMenu.h"
#include "gui/toolkit/KvTextEdit.h"

namespace {

// Builds one unit's configuration panel from the rows its parameter set offers. Control runs
// downwards: Create picks the pages, ShowSlots the slots of a page, SelectSlot stores the slot and
// Build fills four block positions, each described by DescribeBlock and turned into controls by
// BuildBlock. An item's tag is kItemTag plus its row, which is how FillEdit, FillMenu, FindItem
// and valueChanged get from a control to its parameter and back. Changes from the unit refill a
// single item, or post a rebuild of the page when its blocks or their enabling may differ.
constexpr float kBlockSpacing = 3;
constexpr unsigned kLabelWidth = 100;

// Rows the panel treats apart.
constexpr u32 kPortModeId = 0x80070;
constexpr u32 kRedundancyId = 0x80071;
constexpr u32 kDanteRateId = 0x800D1;
constexpr u32 kPreferredMasterId = 0x800D6;
constexpr u32 kInsertChannelsId = 0x80048;
constexpr u32 kInsertOnId = 0x80050;
constexpr u32 kDaChannelsId = 0x80058;
constexpr u32 kChannelCountId = 0x800A0;
constexpr u32 kPortNameId = 0x180038;

// The order is shared with kPageTitles and the probe table in ProbeSlots, and a page button's tag
// is kPageTag plus this number. A new page needs an entry at the same place in each.
enum tPage : unsigned { PG_SYNC, PG_DANTE, PG_AES, PG_DIGILINK, PG_MADI, PG_SDI, PG_ADAT, PG_GENERATOR };

const char* const kPageTitles[CConfUnit::kPageCount] = {"Sync.", "Dante", "AES/EBU", "DigiLink",
                                                        "Madi",  "SDI",   "ADAT",    "Generator"};
// Indexed by slot number less 3, since slots 3 to 10 are the cards.
const char* const kCardTitles[8] = {"Card 1", "Card 2", "Card 3", "Card 4",
                                    "Card 5", "Card 6", "Card 7", "Card 8"};

// A missing row leaves 0 in *row unless FindParam writes something else, so callers have to test
// the result before using the row.
bool Exists(IKvParams* p, u32 id, u32 key, u32* row = nullptr) {
  u32 r = 0;
  const bool found = p->FindParam(id, key, &r) == KV_OK;
  if (row) *row = r;
  return found;
}

bool Allows(IKvParams* p, u32 row, float value) {
  return p->CheckValue(row, value, 0) == KV_OK;
}

bool ExistsAndAllows(IKvParams* p, u32 id, u32 key, float value) {
  u32 row = 0;
  return Exists(p, id, key, &row) && Allows(p, row, value);
}

bool ExistsAndApplies(IKvParams* p, u32 id, u32 key) {
  u32 row = 0;
  return Exists(p, id, key, &row) && RowApplies(p, row, 0);
}

// On failure, which includes a value that is not finite, *value keeps what it held, so a caller's
// default stays in force.
bool ReadValue(IKvParams* p, u32 id, u32 key, float* value) {
  u32 row = 0;
  float v = 0;
  if (!Exists(p, id, key, &row) || p->GetValue(row, &v, nullptr) != KV_OK || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Takes the pointer by reference and nulls it, so a second call does nothing.
template <class T>
void Release(T*& object) {
  if (object) object->forget();
  object = nullptr;
}

}  // namespace

// What one pass over the four block positions carries from block to block.
struct CConfUnit::SPass {
  double W = 0, H = 0;  // size of the block built last
  double y0 = 0;        // the slot top
  int P = 1;            // MADI port mode
  bool redundant = false;
  double Q = 0;  // top of the MADI port blocks
};

CConfUnit::CConfUnit(CFrame* frame, CVstEditor* editor) : CViewGroup(frame), m_editor(editor) {}

CConfUnit::~CConfUnit() {
  Clear();
}

// Looked up anew on each call and never stored; null without an editor, a unit or a parameter set.
IKvParams* CConfUnit::Params() const {
  return m_editor && m_unit ? m_editor->FindUnitParams(m_unit) : nullptr;
}

void CConfUnit::ReleaseBlocks() {
  for (CMenuArr*& b : m_blocks) {
    if (!b) continue;
    b->RemoveAll();
    b->forget();
    b = nullptr;
  }
  m_blocks.clear();
}

bool CConfUnit::PageOffered(IKvParams* p, unsigned page) const {
  switch (page) {
    case PG_SYNC:
      return true;
    case PG_DANTE:
      // Relies on m_dante, which Create works out before it asks for the pages.
      return m_dante;
    case PG_AES:
      return ExistsAndAllows(p, 0x80100, 0, 0);
    case PG_DIGILINK:
      // One usable key is enough to offer the page.
      for (u32 k = 0; k <= 17; ++k)
        if (ExistsAndAllows(p, 0x80078, k, 0)) return true;
      return false;
    case PG_MADI:
      return ExistsAndAllows(p, 0x80038, 0, 0);
    case PG_SDI:
      // Even keys stand for port 1 of each of the eight cards, since DescribeBlock uses 2 * c +
      // port.
      for (u32 k = 0; k <= 14; k += 2)
        if (ExistsAndAllows(p, 0x30000, k, 0)) return true;
      return false;
    case PG_ADAT:
      return ExistsAndAllows(p, 0x80120, 0, 0);
    case PG_GENERATOR:
      // Tested with 1000, where the other pages test whether 0 is allowed.
      return ExistsAndAllows(p, 0x80130, 0, 1000);
    default:
      return false;
  }
}

bool CConfUnit::Create(CUnitMan* unit) {
  if (!unit || !m_editor) return false;
  m_unit = unit;
  IKvParams* p = Params();
  if (!p) return false;
  CVstEditor& skin = *m_editor;
  // A rebuild still waiting was meant for the former contents; Create fills the page itself.
  m_rebuild.Cancel();

  // The member table: background, page buttons, slot buttons and four new blocks.
  ClearMembers();
  // The member table is emptied first so that it never points at released blocks. The background
  // and both button arrays are kept from an earlier Create, while the blocks are made new each
  // time.
  ReleaseBlocks();
  if (!m_back) m_back = MakeBackPanel(skin.ColBase, CRect(0, 0, kWidth, kHeight));
  if (!m_pages) m_pages = new CButArr(m_frame);
  if (!m_slots) m_slots = new CButArr(m_frame);
  Append(SGroupMember{m_back, nullptr, 0, 0, false, true});
  Append(SGroupMember{nullptr, m_pages, 0, 0, true, true});
  Append(SGroupMember{nullptr, m_slots, 0, 0, true, true});
  for (unsigned i = 0; i < 4; ++i) {
    m_blocks.push_back(new CMenuArr(m_frame));
    Append(SGroupMember{nullptr, m_blocks.back(), 0, 0, true, true});
  }
  const CPoint corner = m_back->getViewSize().getTopLeft();

  m_dante = false;
  // Key 0 is the main board and keys 1 to 8 are the cards; one row that applies is enough.
  for (u32 k = 0; k <= 8 && !m_dante; ++k) m_dante = ExistsAndApplies(p, kDanteRateId, k);

  std::vector<unsigned> offered;
  for (unsigned page = 0; page < kPageCount; ++page)
    if (PageOffered(p, page)) offered.push_back(page);
  const unsigned L = static_cast<unsigned>(offered.size());
  m_pages->CreateUniform(CPoint(0, 3), 2, L, 1, kPageTag, skin.BmpBtn70x22.get(), this, false);
  m_pages->SetBackColour(skin.ColPanel);
  CRect grid;
  m_pages->GetSize(grid);
  // Centres the page buttons: the space left over beside the grid is halved. The grid is measured
  // before it is moved.
  const float shift = (static_cast<float>(kWidth) - static_cast<float>(grid.getWidth())) / 2;
  m_pages->Move(CPoint(shift, 0));
  m_pages->SetOrigin(corner);
  m_pages->SetItemStyle(-1, kNormalFontSmaller, 0, 0, skin.ColWhite);
  // The grid starts at 3, so this leaves a gap of 3 below it: a grid 44 high ends at 47 and the
  // slots start at 50.
  m_slotTop = static_cast<float>(grid.getHeight() + 6);
  for (unsigned k = 0; k < L; ++k) {
    // CreateUniform knows nothing of skipped pages, so each tag is set to its page number. With
    // pages 0, 2 and 6 offered, button 1 gets kPageTag + 2, and SelectPage can work from the tag
    // alone.
    m_pages->SetTag(k, kPageTag + static_cast<int32>(offered[k]));
    m_pages->SetTitles(k, kPageTitles[offered[k]], nullptr);
  }
  // Decides which rows and labels the MADI port blocks get in DescribeMadi.
  m_insertRows = Exists(p, kInsertChannelsId, 0);

  // The Sync page is offered for every unit, so the first button always matches this start page.
  m_page = kPageTag;
  for (unsigned k = 0; k < L; ++k) m_pages->SetValue(k, m_pages->GetTag(k) == m_page ? 1.f : 0.f);
  ShowSlots(kPageTag);
  return true;
}

// Slot 1 is the main board, slot 2 the MADI module and slots 3 to 10 the cards. The result pairs a
// button tag with a title for each slot whose probe row applies; pages without a probe row give an
// empty list.
std::vector<std::pair<int, const char*>> CConfUnit::ProbeSlots(IKvParams* p, unsigned page) const {
  std::vector<std::pair<int, const char*>> slots;
  // Per page: the probe row, its key step, slot 1's title (null: slot 1 is not offered).
  struct SProbe {
    u32 id, step;
    const char* first;
  };
  static const SProbe kProbes[kPageCount] = {{0, 0, nullptr},
                                             {kDanteRateId, 1, "Main"},
                                             {0x80101, 8, nullptr},
                                             {0x80078, 1, "Main"},
                                             {kPortModeId, 1, "Madi coax"},
                                             {0x30000, 2, nullptr},
                                             {0x80120, 2, "Main"},
                                             {0, 0, nullptr}};
  if (page >= kPageCount || kProbes[page].id == 0) return slots;
  const u32 probe = kProbes[page].id, step = kProbes[page].step;
  const char* first = kProbes[page].first;
  u32 k = 0;
  for (int slot = 1; slot <= 10; ++slot) {
    // Skipped slots don't advance the key. Dante thus tests key 0 for slot 1 and key 1 for slot 3,
    // while AES/EBU, which has no slot 1, starts at key 0 for slot 3 and at key 8 for slot 4.
    if ((slot == 1 && !first) || (slot == 2 && page != PG_MADI)) continue;
    bool found;
    // The MADI keys don't follow the running key: slot 2 tests port mode key 0, slot 3 key 2 and
    // slot 10 key 9. Key 1 belongs to port 2 of the module.
    if (page == PG_MADI)
      found = slot == 1 ? ExistsAndApplies(p, 0x80038, 0)
                        : ExistsAndApplies(p, kPortModeId, slot == 2 ? 0 : static_cast<u32>(slot - 1));
    else
      found = ExistsAndApplies(p, probe, k);
    // Advances for a missing card too, so that later cards keep their own keys.
    k += step;
    if (!found) continue;
    const char* title = slot == 1 ? first : slot == 2 ? "Madi module" : kCardTitles[slot - 3];
    slots.emplace_back(kSlotTag + slot, title);
  }
  return slots;
}

void CConfUnit::ShowSlots(int tag) {
  IKvParams* p = Params();
  if (!p || !m_slots || !m_back || !m_editor) return;
  const unsigned page = static_cast<unsigned>(tag - kPageTag);
  const auto slots = ProbeSlots(p, page);
  const unsigned m = static_cast<unsigned>(slots.size());
  CVstEditor& skin = *m_editor;
  m_slots->CreateUniform(CPoint(3, m_slotTop), 2, m, m, kSlotTag, skin.BmpBtn70x22.get(), this, false);
  m_slots->SetBackColour(skin.ColPanel);
  m_slots->SetItemStyle(-1, kNormalFontSmaller, 0, 0, skin.ColWhite);
  for (unsigned j = 0; j < m; ++j) {
    m_slots->SetTag(j, slots[j].first);
    m_slots->SetTitles(j, slots[j].second, nullptr);
  }
  m_slots->SetOrigin(m_back->getViewSize().getTopLeft());
  if (m == 0) m_slots->SetColumnState(-1, false);
  // The first slot found becomes the current one. A page without slots passes -1 and is still
  // built, since some of its blocks need no slot.
  SelectSlot(m > 0 ? m_slots->GetTag(0) : -1, m == 0);
}

// Page buttons act as a radio group through their tags. Changing the page always returns to its
// first slot, as ShowSlots selects it.
void CConfUnit::SelectPage(int tag) {
  if (tag < kPageTag || tag >= kPageTag + static_cast<int>(kPageCount)) return;
  if (!m_pages || !m_back) return;
  m_page = tag;
  for (unsigned k = 0; k < m_pages->GetButtonCount(); ++k)
    m_pages->SetValue(k, m_pages->GetTag(k) == m_page ? 1.f : 0.f);
  ShowSlots(tag);
}

void CConfUnit::SelectSlot(int tag, bool noSlot) {
  if (!m_back) return;
  if (!noSlot) {
    if (tag < kSlotTag || tag > kSlotTag + 10 || !m_slots) return;
    for (unsigned j = 0; j < m_slots->GetButtonCount(); ++j)
      m_slots->SetValue(j, m_slots->GetTag(j) == tag ? 1.f : 0.f);
  }
  // Kept for RebuildPage, which builds the same slot again.
  m_slot = tag;
  Build(tag);
  // The blocks have new controls after Build, so visibility and origin are applied to them again.
  SetVisible(m_visible);
  Arrange(false);
  SetDirtyAll(true);
}

// Fills in title, position and items for one position, or returns false when the page has no block
// there. d is the slot number, with 0 for no slot. Positions come from the size of the block built
// last, so the calls must run in order with each block built in between.
bool CConfUnit::DescribeBlock(IKvParams* p, unsigned pos, int d, SPass& pass, SBlock& block) const {
  const double y0 = pass.y0;
  const CPoint first(100, y0), right(100 + pass.W + kBlockSpacing, y0),
      below(100, y0 + pass.H + kBlockSpacing);
  // Slot-dependent blocks need a slot: K the slot's entry (0 main board, 1..8 cards), c the card.
  const bool card = d >= 3;
  // Slot 1 gives K = 0 and slot 5, the third card, gives K = 3 and c = 2.
  const u32 K = d == 1 ? 0 : d >= 3 ? static_cast<u32>(d - 2) : 0;
  const u32 c = card ? static_cast<u32>(d - 3) : 0;
  auto item = [&](u32 id, u32 key, const char* label, bool edit = false) {
    block.items.push_back({id, key, label, edit});
  };
  switch (m_page - kPageTag) {
    case PG_SYNC:
      if (pos == 0) {
        block.title = "Synchronization", block.position = first;
        item(0x80008, 0, "Sync source");
        item(0x80010, 0, "Sync out");
        item(0x80018, 0, "Sync term");
        item(0x800D8, 0, "Digi dly (smpls)");
        return true;
      }
      if (pos == 2) {
        block.title = "Sampling", block.position = right;
        item(0x80000, 0, "Sample rate");
        item(0x80028, 0, "Adapt to");
        return true;
      }
      return false;
    case PG_DANTE:
      if (pos != 0 || !m_dante || (d != 1 && !card)) return false;
      block.title = "Dante", block.position = CPoint(100, y0 + 3);
      // The order of these items matters: BuildBlock switches off the first three by position when
      // the rate has a certain value, and leaves the fourth usable.
      item(kDanteRateId, K, "Sample rate");
      item(0x800D3, K, "Latency (us)", true);
      item(kPreferredMasterId, K, "Preferred master");
      item(0x8010B, K, "SRC Enable");
      return true;
    case PG_AES:
      if (pos == 0) {
        block.title = "AES/EBU outputs (all)", block.position = first;
        item(0x80100, 0, "Output chan. stat.");
        return true;
      }
      if (pos == 1 && card) {
        static const char* const kInputs[8] = {"SRC input 1", "SRC input 2", "SRC input 3", "SRC input 4",
                                               "SRC input 5", "SRC input 6", "SRC input 7", "SRC input 8"};
        block.title = "AES/EBU inputs", block.position = below;
        // Eight inputs per card: slot 4 has c = 1 and uses keys 8 to 15.
        for (u32 i = 0; i < 8; ++i) item(0x80101, 8 * c + i, kInputs[i]);
        return true;
      }
      return false;
    case PG_DIGILINK:
      if (pos != 0 || (d != 1 && !card)) return false;
      block.title = "DigiLink", block.position = first;
      item(0x80078, K, "DigiLink mode");
      // Two ports per entry: the third card has K = 3 and uses keys 6 and 7, for the names as
      // well.
      item(0x80080, 2 * K, "Port 1 emul.");
      item(0x80080, 2 * K + 1, "Port 2 emul.");
      item(kPortNameId, 2 * K, "Port 1 name", true);
      item(kPortNameId, 2 * K + 1, "Port 2 name", true);
      return true;
    case PG_MADI:
      return d >= 1 && DescribeMadi(p, pos, d, pass, block);
    case PG_SDI: {
      if (!card) return false;
      static const char* const kModes[4] = {"Group 1 mode", "Group 2 mode", "Group 3 mode", "Group 4 mode"};
      static const char* const kGroups[4] = {"SRC group 1", "SRC group 2", "SRC group 3", "SRC group 4"};
      // Positions 0 and 1 belong to port 1, positions 2 and 3 to port 2; within a port the
      // embedder comes first.
      const u32 port = pos < 2 ? 0 : 1;
      if (pos == 0 || pos == 2) {
        block.title = port == 0 ? "SDI embedder port 1" : "SDI embedder port 2";
        block.position = port == 0 ? first : right;
        item(0x30000, 2 * c + port, "Embedder");
        item(0x30008, 2 * c + port, "SRC sample rate");
        // Four groups per port and two ports per card: port 2 of the second card, with c = 1, uses
        // keys 12 to 15, and its port name has key 61.
        for (u32 i = 0; i < 4; ++i) item(0x30010, 8 * c + 4 * port + i, kModes[i]);
        item(kPortNameId, 2 * c + 58 + port, "Port name", true);
      } else {
        block.title = port == 0 ? "SDI deembedder port 1" : "SDI deembedder port 2";
        block.position =
            port == 0 ? below : CPoint(100 + pass.W + kBlockSpacing, y0 + pass.H + kBlockSpacing);
        for (u32 i = 0; i < 4; ++i) item(0x30018, 8 * c + 4 * port + i, kGroups[i]);
      }
      return true;
    }
    case PG_ADAT:
      if (pos != 0 && pos != 2) return false;
      block.title = pos == 0 ? "ADAT interface 1" : "ADAT interface 2";
      block.position = pos == 0 ? first : right;
      // Positions 0 and 2 become keys 0 and 1.
      item(0x80120, pos / 2, "Input mode");
      item(0x80121, pos / 2, "Output mode");
      item(kPortNameId, pos / 2, "Port name", true);
      return true;
    case PG_GENERATOR:
      if (pos != 0) return false;
      block.title = "Generator settings", block.position = first;
      item(0x80130, 0, "Sine frequency", true);
      item(0x80131, 0, "Sine level", true);
      return true;
    default:
      return false;
  }
}

// The MADI page: the module's or card's port settings (block 0), port 2 of the module when it is
// not redundant (block 2), and below them the two ports' blocks by port mode (blocks 1 and 3).
bool CConfUnit::DescribeMadi(IKvParams* p, unsigned pos, int d, SPass& pass, SBlock& block) const {
  auto item = [&](u32 id, u32 key, const char* label, bool edit = false) {
    block.items.push_back({id, key, label, edit});
  };
  const u32 n = d >= 2 ? static_cast<u32>(d - 2) : 0;
  float v = 0;
  if (pos == 0 || pos == 2) {
    if (d < 2 || (pos == 2 && (d != 2 || pass.redundant))) return false;
    const bool module = pos == 2;
    block.title = module ? "Madi module port 2" : d == 2 ? "Madi module port 1 + 2" : "Madi card";
    block.position = module ? CPoint(100 + pass.W + kBlockSpacing, pass.y0) : CPoint(100, pass.y0);
    const u32 key = module ? 1 : n;
    // Port mode keys are 0 and 1 for the module's two ports and 2 to 9 for the cards, the same
    // keys that ProbeSlots tests.
    const u32 modeKey = module ? 1 : d == 2 ? 0 : n + 1;
    const u32 redundancyKey = module ? 9 : n;
    item(0x80076, key, "Fast link mode");
    item(kPortModeId, modeKey, "Port mode");
    item(kRedundancyId, redundancyKey, "Redundancy");
    item(0x80072, redundancyKey, "Redundancy select");
    // Read at position 0 because position 2 depends on it: a redundant module has no settings
    // block for port 2.
    if (!module && ReadValue(p, kRedundancyId, n, &v)) pass.redundant = v > 0.5f;
    // Block 1 follows the mode read at position 0. Block 3 follows the one read at position 2, or
    // the first one again when that block is left out, as for cards and redundant modules.
    if (ReadValue(p, kPortModeId, modeKey, &v)) pass.P = static_cast<int>(std::trunc(v));
    return true;
  }
  // The coax slot has a single port and no settings block, so it keeps the starting mode 1. Other
  // mode values give no port blocks.
  if (pass.P < 1 || pass.P > 3 || (pos == 3 && d < 2)) return false;
  const bool second = pos == 3;
  // Numbers the ports through: 0 for coax, 1 and 2 for the module, 3 and 4 for the first card, up
  // to 17 and 18 for the eighth.
  const u32 f = second ? static_cast<u32>(2 * d - 2) : d == 1 ? 0 : static_cast<u32>(2 * d - 3);
  // Both port blocks start at the same height, Q, even if the settings blocks above them differ in
  // height.
  block.position = second ? CPoint(100 + pass.W + kBlockSpacing, pass.Q) : CPoint(100, pass.Q);
  if (pass.P == 1) {
    block.title = second ? "Madi port 2" : d == 1 ? "Madi coax" : "Madi port 1";
    item(0x80038, f, "Output frame rate");
    item(0x80040, f, "Output frame size");
    if (m_insertRows) {
      item(kInsertChannelsId, f, "AD insert channels");
      item(kDaChannelsId, f, "DA channels");
    } else {
      item(0x80068, f, "Output chan. stat.");
      item(0x80069, f, "Output DSD format");
    }
    item(0x80060, f, "Input rate");
    item(0x8006B, f, m_insertRows ? "" : "Input SRC");
    item(0x8006C, f, m_insertRows ? "" : "Output SRC");
    item(0x8006D, f, m_insertRows ? "" : "Output rate");
    item(kPortNameId, 2 * f + 19, m_insertRows ? nullptr : "Input port name", true);
    item(kPortNameId, 2 * f + 20, m_insertRows ? nullptr : "Output port name", true);
    return true;
  }
  const bool hotlink = pass.P == 2;
  block.title = second ? (hotlink ? "Hotlink port 2" : "ZelLink port 2")
                       : (hotlink ? "Hotlink port 1" : "ZelLink port 1");
  // Gives the same name keys as 2 * f + 19 in mode 1, so a port keeps its names when its mode
  // changes: the module's port 1 has keys 21 and 22 either way.
  const u32 base = 4 * static_cast<u32>(d) + (second ? 15 : 13);
  item(kPortNameId, base, "Input port name", true);
  item(kPortNameId, base + 1, "Output port name", true);
  return true;
}

void CConfUnit::Build(int slotTag) {
  IKvParams* p = Params();
  if (!p || m_blocks.size() != 4) return;
  const bool online = m_unit->IsOnline();
  // Without an offered slot (tag -1) no slot number is derived: only the blocks that do not
  // depend on the slot are built.
  const int d = slotTag > kSlotTag && slotTag <= kSlotTag + 10 ? slotTag - kSlotTag : 0;
  SPass pass;
  pass.y0 = m_slotTop;
  pass.Q = pass.y0;
  for (unsigned pos = 0; pos < 4; ++pos) {
    SBlock block;
    if (!DescribeBlock(p, pos, d, pass, block)) {
      // A position without a block is emptied, not removed, so m_blocks always keeps its four
      // entries and its places in the member table.
      m_blocks[pos]->RemoveAll();
      continue;
    }
    const bool dante = m_page == kPageTag + PG_DANTE;
    // The same key that DescribeBlock uses for the Dante rows, and -1 on other pages.
    BuildBlock(p, pos, block, online, dante ? (d == 1 ? 0 : d - 2) : -1);
    CRect r;
    m_blocks[pos]->GetSize(r);
    // Measured after building, as the next position is placed by the real size.
    pass.W = r.getWidth();
    pass.H = r.getHeight();
    // Set by block 0 alone; without that block the port blocks start at the slot top.
    if (pos == 0 && m_page == kPageTag + PG_MADI) pass.Q = pass.y0 + 3 + pass.H;
  }
}

void CConfUnit::BuildBlock(IKvParams* p, unsigned pos, const SBlock& block, bool online, int danteKey) {
  CMenuArr* b = m_blocks[pos];
  CVstEditor& skin = *m_editor;
  const unsigned n = static_cast<unsigned>(block.items.size());
  CBitmap* faces[3] = {skin.BmpMenu100.get(), skin.BmpMenu100Sel.get(), skin.BmpMenu100Plain.get()};
  for (CBitmap* f : faces)
    if (f) f->remember();  // the block gives one reference back for each
  b->Build(block.position, kBlockSpacing, n, n, kItemTag, faces[0], faces[1], faces[2], this, true,
           kLabelWidth);
  b->SetTitle(block.title);

  if (danteKey >= 0) {
    float rate = 0;
    // At this rate value the first three items are detached even when the unit is online.
    // OnParChanged rebuilds the page after a rate change because this is only decided here.
    const bool fixed = ReadValue(p, kDanteRateId, static_cast<u32>(danteKey), &rate) && rate == 2.f;
    for (unsigned i = 0; i < n; ++i)
      b->SetItemsAttached(static_cast<int>(i), fixed && i < 3 ? false : online);
  } else {
    b->SetMouseEnabled(online);
  }

  for (unsigned i = 0; i < n; ++i) {
    const SItem& it = block.items[i];
    u32 row = 0;
    if (!Exists(p, it.id, it.key, &row)) {
      b->ShowItems(static_cast<int>(i), false);
      continue;
    }
    // The tag has to be set before FillEdit or FillMenu, which read the row from it.
    b->SetValue(i, kItemTag + static_cast<int>(row));
    if (it.label) b->SetText(i, it.label);
    // A selected item is a text edit, any other a menu; OnParChanged and valueChanged use
    // IsSelected to tell which control to ask for.
    b->SetSelected(i, it.edit);
    bool shown;
    if (it.edit) {
      CKvTextEdit* edit = b->GetMenu(i);
      shown = FillEdit(edit);
      // The control was handed out with a reference, which is given back here.
      if (edit) edit->forget();
    } else {
      CKvOptionMenu* menu = b->GetButton(i);
      shown = FillMenu(menu);
      if (menu) menu->forget();
    }
    b->ShowItems(static_cast<int>(i), shown);
  }
  b->SetColours(skin.ColPanel, skin.ColMid);
  b->SetItemStyle(-1, kNormalFontSmaller, 2, skin.ColText, skin.ColAccent);
}

// Returns whether the item should be shown. A row that doesn't apply at its default value is
// hidden, but one whose value can't be read stays visible with its old content.
bool CConfUnit::FillEdit(CTextEdit* edit) {
  IKvParams* p = Params();
  SParamDesc desc;
  if (!edit || !p) return false;
  const u32 row = static_cast<u32>(edit->getTag() - kItemTag);
  if (p->GetParamDesc(row, &desc) != KV_OK) return false;
  if (!RowApplies(p, row, desc.defaultValue)) return false;
  edit->setFont(kNormalFontSmaller);
  edit->setStyle(2);
  edit->setHoriAlign(kCenterText);
  edit->setMin(desc.softMin);
  edit->setMax(desc.softMax);
  if (desc.valueType == VT_FLOAT)
    edit->setValueToStringProc(CConversions::FloatToText);
  else if (desc.valueType == VT_INT)
    edit->setValueToStringProc(CConversions::IntToText);
  if (desc.valueType == VT_FLOAT || desc.valueType == VT_INT)
    edit->setStringToValueProc(CConversions::EditTextToValue, this);
  float v = 0;
  std::wstring text;
  if (p->GetValue(row, &v, &text) != KV_OK) return true;
  if (desc.valueType == VT_STRING)
    edit->setText(WideToUtf8Lenient(text).c_str());
  else
    edit->setValue(v);
  return true;
}

// Refills the menu from scratch and returns whether the row offers anything to choose. The tag of
// each entry carries the value to write, because entry positions have gaps compared with values.
bool CConfUnit::FillMenu(COptionMenu* menu) {
  IKvParams* p = Params();
  SParamDesc desc;
  if (!menu || !p) return false;
  const u32 row = static_cast<u32>(menu->getTag() - kItemTag);
  if (p->GetParamDesc(row, &desc) != KV_OK) return false;
  menu->removeAllEntry();
  float v = 0;
  if (p->GetValue(row, &v, nullptr) != KV_OK || !std::isfinite(v)) v = 0;

  int selection = -1;
  bool result = false;
  auto add = [&](const std::string& title, int32 tag) {
    if (CMenuItem* entry = menu->addEntry(title.c_str())) entry->setTag(tag);
  };
  if (desc.paramId == kInsertChannelsId || desc.paramId == kDaChannelsId) {
    // Channel ranges of eight: "None" first for the insert, the start (less one for DA) as tag.
    const bool insert = desc.paramId == kInsertChannelsId;
    // The result is settled from the row's own limit before the DA branch replaces D by the
    // channel count.
    int D = Allows(p, row, 0) && std::isfinite(desc.softMax) ? static_cast<int>(std::trunc(desc.softMax)) : 0;
    result = D != 0;
    float count = 0;
    if (!insert && Exists(p, kChannelCountId, 0)) {
      if (!ReadValue(p, kChannelCountId, 0, &count)) count = 0;
      const int channels = static_cast<int>(std::trunc(count));
      // D is the highest channel index, and a count of 0 is taken as 64 channels, so D = 63.
      D = (channels == 0 ? 64 : channels) - 1;
    }
    if (insert) add("None", 0);
    // With 20 channels D is 19 and the ranges are 1-8, 9-16 and 17-20; the last one is cut at D +
    // 1. The bound on s limits the length for very large counts.
    for (int s = 1; s - 1 < D && s <= 4096; s += 8) {
      char text[32];
      std::snprintf(text, sizeof text, "%u-%u", static_cast<unsigned>(s),
                    static_cast<unsigned>(std::min(s + 7, D + 1)));
      add(text, insert ? s : s - 1);
    }
    const int entries = menu->getNbEntries();
    if (insert) {
      float on = 0;
      if (!ReadValue(p, kInsertOnId, 0, &on) || on == 0)
        selection = 0;
      else
        selection = static_cast<int>(std::trunc(v / 8)) + 1;
      if (selection >= entries) selection = 0;
    } else {
      // A stored start beyond the ranges offered shows no current entry.
      selection = static_cast<int>(std::trunc(v / 8));
      if (selection >= entries || selection < 0) selection = -1;
    }
  } else {
    const int top = std::isfinite(desc.max) && desc.max > 0 ? static_cast<int>(std::trunc(desc.max)) : 0;
    menu->setMin(0);
    menu->setMax(static_cast<float>(top));
    const int current = static_cast<int>(std::trunc(v));
    for (int j = 0; j <= top; ++j) {
      // Values the row refuses get no entry, so positions and values drift apart.
      if (!Allows(p, row, static_cast<float>(j))) continue;
      std::string title;
      if (desc.valueType == VT_SWITCH) {
        if (desc.paramId == kPreferredMasterId)
          title = j == 0 ? "No" : "Yes";
        else
          title = j == 0 ? "Disable" : "Enable";
      } else if (desc.valueType == VT_LIST && desc.optionTexts) {
        title = WideToUtf8Lenient(desc.optionTexts[j]);
      } else {
        title = std::to_string(j);
      }
      // The count before adding is the position of the new entry. If 0, 2 and 5 are allowed and 2
      // is current, the selection is 1. A current value that isn't allowed leaves it at -1.
      if (j == current) selection = menu->getNbEntries();
      add(title, j);
      result = true;
    }
  }
  // Entries set the range; no selection is the value -1 (no current entry).
  menu->setMin(selection < 0 ? -1.f : 0.f);
  menu->setValue(static_cast<float>(selection));
  menu->setDirty(true);
  return result;
}

// Searches only the blocks of the page on show, which is how changes to rows of other pages are
// passed over. The outputs stay untouched when nothing matches.
bool CConfUnit::FindItem(int tag, unsigned* block, unsigned* item) const {
  for (unsigned b = 0; b < m_blocks.size(); ++b) {
    if (!m_blocks[b]) continue;
    for (unsigned i = 0; i < m_blocks[b]->GetItemCount(); ++i)
      if (m_blocks[b]->GetTag(i) == tag) {
        *block = b;
        *item = i;
        return true;
      }
  }
  return false;
}

void CConfUnit::RequestPageRebuild() {
  m_rebuild.Request(this, [this] { RebuildPage(); });
}

void CConfUnit::RebuildPage() {
  // After Clear there is no background and nothing to rebuild. Otherwise the current page and slot
  // are kept.
  if (!m_back) return;
  Build(m_slot);
  SetVisible(m_visible);
  Arrange(false);
  SetDirtyAll(true);
}

int CConfUnit::OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float,
                            const std::wstring*) {
  if (unit != m_unit) return 0;
  if (stateChanged) {
    // A state change only switches the mouse on or off for the panel; no value is read again.
    if (m_unit) SetMouseEnabled(m_unit->IsOnline());
    return 0;
  }
  IKvParams* p = Params();
  if (!p || m_blocks.size() != 4) return 11;
  unsigned b = 0, i = 0;
  // Rows not on the page need no work here, as a page reads its values when it is built.
  if (!FindItem(kItemTag + static_cast<int>(row), &b, &i)) return 0;
  SParamDesc desc;
  if (p->GetParamDesc(row, &desc) == KV_OK) {
    // These change which blocks the page has: rebuilt after the current event, since the menu
    // that caused the change may be one of the items a rebuild releases.
    if (desc.paramId == kPortModeId || desc.paramId == kRedundancyId) {
      RequestPageRebuild();
      return 0;
    }
    if (m_page == kPageTag + PG_DANTE && event == 2 && desc.paramId == kDanteRateId) {
      RequestPageRebuild();
      return 0;
    }
  }
  CMenuArr* block = m_blocks[b];
  bool shown;
  if (block->IsSelected(i)) {
    CKvTextEdit* edit = block->GetMenu(i);
    // The fill functions read the value from the parameter set again, so the one passed in is not
    // needed.
    shown = FillEdit(edit);
    if (edit) edit->forget();
  } else {
    CKvOptionMenu* menu = block->GetButton(i);
    shown = FillMenu(menu);
    if (menu) menu->forget();
  }
  if (event == 1 || event == 2) block->ShowItems(static_cast<int>(i), shown);
  return 0;
}

void CConfUnit::valueChanged(CControl* control) {
  if (!control || m_blocks.empty()) return;
  const int32 tag = control->getTag();
  // Tags fall into three ranges, for pages, slots and items. A page change can run directly within
  // the callback: it renews the slot buttons and blocks but not the page buttons.
  if (tag >= kPageTag && tag < kPageTag + static_cast<int32>(kPageCount)) {
    SelectPage(tag);
    return;
  }
  if (tag >= kSlotTag && tag <= kSlotTag + 10) {
    SelectSlot(tag, false);
    return;
  }
  if (tag < kItemTag) return;
  IKvParams* p = Params();
  if (!p) return;
  unsigned b = 0, i = 0;
  if (!FindItem(tag, &b, &i)) return;
  const u32 row = static_cast<u32>(tag - kItemTag);
  SParamDesc desc;
  if (p->GetParamDesc(row, &desc) != KV_OK) return;
  float value = 0;
  std::wstring text;
  bool withText = false;
  if (m_blocks[b]->IsSelected(i)) {
    auto* edit = dynamic_cast<CTextEdit*>(control);
    if (!edit) return;
    if (desc.valueType == VT_STRING) {
      text = Utf8ToWideLenient(edit->getText());
      withText = true;
    } else {
      value = edit->getValue();
    }
  } else {
    auto* menu = dynamic_cast<COptionMenu*>(control);
    CMenuItem* entry = menu ? menu->getEntry(menu->getCurrentIndex()) : nullptr;
    if (!entry) return;
    // The value comes from the entry's tag, not its position.
    value = static_cast<float>(entry->getTag());
  }
  // Both "None" and the range 1-8 store 0 in this row, so the separate switch row tells them
  // apart. The tag 17 of the range 17-24 sets the switch to 1 and stores 16; "None" has tag 0 and
  // sets the switch to 0.
  if (desc.paramId == kInsertChannelsId) {
    // "None" switches the insert off; a range starting at channel s switches it on at s - 1.
    u32 on = 0;
    if (Exists(p, kInsertOnId, 0, &on))
      p->SetValue(on, value > 0 ? 1.f : 0.f, nullptr, 0, false, 0, 0, false, false);
    if (value > 0) value -= 1;
  }
  p->SetValue(row, value, withText ? &text : nullptr, 0, false, 0, 0, false, false);
}

void CConfUnit::Clear() {
  // The posted rebuild is cancelled and the member table emptied before the objects go. All
  // pointers end up null, so the destructor can call this after an earlier Clear.
  m_rebuild.Cancel();
  ClearMembers();
  ReleaseBlocks();
  Release(m_pages);
  Release(m_slots);
  Release(m_back);
}

bool CConfUnit::GetSize(CRect& rect) {
  if (!m_back) return false;
  rect = m_back->getViewSize();
  return true;
}

void CConfUnit::Arrange(bool) {
  if (!m_back) return;
  const CPoint corner = m_back->getViewSize().getTopLeft();
  // Buttons and blocks hold positions relative to the panel, so they need the background's corner
  // again after it moves and after each Build.
  for (unsigned i = 0; i < m_memberCount; ++i)
    if (m_members[i].group) m_members[i].group->SetOrigin(corner);
}
