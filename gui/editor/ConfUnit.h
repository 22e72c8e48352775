#pragma once

// One unit's column body in the configuration section: a 560 x 343 panel of the unit's interface
// settings. A row of page buttons along the top chooses the kind of interface (synchronisation,
// Dante, AES/EBU, DigiLink, MADI, SDI, ADAT, test generator: only those the unit has), a column
// of slot buttons down the left where it sits (main board, MADI coax, MADI module, cards 1 to 8),
// and up to four selector blocks to the right show the page's settings for that slot, each item
// one unit row as an option menu or a text edit. Choices are written unchanged (the option and
// range values already lie on the row's steps); the unit's reports refresh the items. A change of
// a MADI port mode or redundancy, and the Dante sample rate's availability, rebuild the page
// after the current event (the menu that caused it may be one of the items released). UI thread
// only.
//
// Members: the background, the page buttons, the slot buttons, then blocks 0 to 3.

#include <string>
#include <vector>

#include "KvTypes.h"
#include "gui/toolkit/ButArr.h"
#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/MenuArr.h"
#include "gui/toolkit/PostedRebuild.h"
#include "gui/toolkit/ViewGroup.h"
#include "shared/Conversions.h"

class CUnitMan;
class CVstEditor;
class IKvParams;

class CConfUnit : public CViewGroup, public CControlListener, public CConversions {
 public:
  static constexpr int32 kPageTag = 0x40000;     // + page 0..7
  static constexpr int32 kSlotTag = 0x41000;     // + slot 1..10
  static constexpr int32 kItemTag = 0x10000000;  // + the row of the item's setting
  static constexpr unsigned kPageCount = 8;
  static constexpr double kWidth = 560;
  static constexpr double kHeight = 343;

  CConfUnit(CFrame* frame, CVstEditor* editor);
  ~CConfUnit() override;

  // (Re)creates the panel for unit and shows its first page. False without unit, editor or the
  // unit's parameter set (nothing changed but the unit kept).
  bool Create(CUnitMan* unit);
  void SelectPage(int tag);
  void ShowSlots(int tag);
  void SelectSlot(int tag, bool noSlot);
  // Builds the four blocks of the current page for a slot tag (-1: no slot).
  void Build(int slotTag);
  bool FillEdit(CTextEdit* edit);
  bool FillMenu(COptionMenu* menu);
  int OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                   const std::wstring* text);
  void valueChanged(CControl* control) override;
  void Clear();

  bool GetSize(CRect& rect) override;
  void Arrange(bool flag) override;

  // For the section and tests.
  CUnitMan* GetUnit() const { return m_unit; }
  int GetCurrentPage() const { return m_page; }
  int GetCurrentSlot() const { return m_slot; }
  float GetSlotTop() const { return m_slotTop; }
  bool HasInsertRows() const { return m_insertRows; }
  bool IsDantePresent() const { return m_dante; }
  CButArr* GetPageButtons() const { return m_pages; }
  CButArr* GetSlotButtons() const { return m_slots; }
  CMenuArr* GetBlock(unsigned i) const { return i < m_blocks.size() ? m_blocks[i] : nullptr; }
  CKvBack* GetBackground() const { return m_back; }
  bool IsRebuildPending() const { return m_rebuild.IsPending(); }

 private:
  struct SItem {
    u32 id;
    u32 key;
    const char* label;  // null: the label keeps its text
    bool edit;
  };
  struct SBlock {
    const char* title = nullptr;
    CPoint position;
    std::vector<SItem> items;
  };
  // What block position pos shows on the current page for slot d (0: none); false when it is not
  // built. Reads the MADI port mode and redundancy as block 0 and 2 are described.
  struct SPass;
  bool DescribeBlock(IKvParams* params, unsigned pos, int d, SPass& pass, SBlock& block) const;
  bool DescribeMadi(IKvParams* params, unsigned pos, int d, SPass& pass, SBlock& block) const;
  void BuildBlock(IKvParams* params, unsigned pos, const SBlock& block, bool online, int danteKey);
  bool PageOffered(IKvParams* params, unsigned page) const;
  // The offered slots of a page with their titles.
  std::vector<std::pair<int, const char*>> ProbeSlots(IKvParams* params, unsigned page) const;
  // Rebuilds the current page and slot after the current event.
  void RequestPageRebuild();
  void RebuildPage();
  IKvParams* Params() const;
  // The item whose controls carry tag: block and item index; false when none.
  bool FindItem(int tag, unsigned* block, unsigned* item) const;
  void ReleaseBlocks();

  CUnitMan* m_unit = nullptr;
  CVstEditor* m_editor;
  CKvBack* m_back = nullptr;
  CButArr* m_pages = nullptr;
  CButArr* m_slots = nullptr;
  std::vector<CMenuArr*> m_blocks;
  float m_slotTop = 0;
  int m_page = kPageTag;
  int m_slot = kSlotTag;
  bool m_insertRows = false;
  bool m_dante = false;
  CPostedRebuild m_rebuild;
};
