// The configuration section and its unit panels on the editor's frame off screen: pages and slots
// offered by what a unit has, the blocks of the Sync., Dante and MADI pages at their places, the
// channel-range menus and their writes, the posted page rebuild after a real click on
// "Redundancy", the section's layout and collapse; pictures of three pages.

#include <gtest/gtest.h>

#include "ConvSectionFixture.h"
#include "gui/editor/ConfView.h"
#include "gui/toolkit/KvOptionMenu.h"
#include "gui/toolkit/KvTextEdit.h"

using namespace convtest;

namespace {

// The four tables hold one text for each value from 0 to 3, matching List's default maximum of 3.
// List hands them on as bare pointers, so they have to outlive every row that uses them.
const std::wstring kSyncTexts[4] = {L"Internal", L"Word clock", L"AES", L"Madi"};
const std::wstring kModeTexts[4] = {L"Off", L"Madi", L"Hotlink", L"ZelLink"};
const std::wstring kRateTexts[4] = {L"44.1 kHz", L"48 kHz", L"88.2 kHz", L"96 kHz"};

// A unit's configuration rows as the test sets them: every unit has the Sync. page rows.
struct SConfUnit {
  // Six list rows on key 0 make up the Sync. page. 0x80008 is set to 1, so its menu should stand
  // on "Word clock"; a first row of value 0 could not be told from a menu nobody had set.
  SConfUnit() {
    p.Add(CHeader::kUnitIdParam, 0, 5, 99);
    p.Add(CHeader::kUnitNameParam, 0, 0, 0, L"Rack");
    List(0x80008, 0, 1, kSyncTexts);
    List(0x80010, 0, 0, kSyncTexts);
    List(0x80018, 0, 0, kSyncTexts);
    List(0x800D8, 0, 2, kSyncTexts);
    List(0x80000, 0, 1, kRateTexts);
    List(0x80028, 0, 0, kRateTexts);
  }
  // Returns the row index that Add gives. Tests need it because a panel's item tag is kItemTag
  // plus this index, and because writes are recorded by row. A larger `max` needs a table with as
  // many more texts.
  u32 List(u32 id, u32 key, float value, const std::wstring* texts, float max = 3) {
    const u32 r = p.Add(id, key, value, max);
    p.rows[r].desc.valueType = VT_LIST;
    p.rows[r].desc.optionTexts = texts;
    return r;
  }
  // No option texts are set: the panel words a switch itself, as "No"/"Yes" on one item and
  // "Disable"/"Enable" on another.
  u32 Switch(u32 id, u32 key, float value) {
    const u32 r = p.Add(id, key, value, 1);
    p.rows[r].desc.valueType = VT_SWITCH;
    return r;
  }
  // The string is the row's content; the numeric value stays 0, which is also the value an edit of
  // the name writes.
  u32 Text(u32 id, u32 key, const std::wstring& text) {
    const u32 r = p.Add(id, key, 0, 0, text);
    p.rows[r].desc.valueType = VT_STRING;
    return r;
  }
  // EXPECT rather than ASSERT, since a gtest ASSERT cannot be used in a function that returns a
  // value. A failed lookup is reported with the id in hex and the test runs on with `r`, which
  // starts at 0.
  u32 At(u32 id, u32 key) {
    u32 r = 0;
    EXPECT_EQ(p.FindParam(id, key, &r), KV_OK) << std::hex << id << " " << key;
    return r;
  }
  // A MADI port's rows (port index f).
  void MadiPort(u32 f) {
    // All eight rows sit on key f. They share one text table because the tests check which row an
    // item is tied to, not the wording of these menus.
    for (u32 id : {0x80038u, 0x80040u, 0x80068u, 0x80069u, 0x80060u, 0x8006Bu, 0x8006Cu, 0x8006Du})
      List(id, f, 0, kRateTexts);
    // Names use two keys per port, counted from 19: port index 0 has 19 and 20, index 1 has 21 and
    // 22, index 2 has 23 and 24.
    Text(0x180038, 2 * f + 19, L"In " + std::to_wstring(f));
    Text(0x180038, 2 * f + 20, L"Out " + std::to_wstring(f));
  }
  // The MADI coax port and a MADI module whose port 1 is in mode 1 and port 2 in mode `mode2`.
  void MadiModule(float mode2) {
    // Port index 0 is the coax port; the module's ports 1 and 2 are indices 1 and 2. The mode rows
    // of 0x80070 count from zero instead, so module port 1 has mode key 0 and port 2 has mode key
    // 1.
    MadiPort(0);
    List(0x80070, 0, 1, kModeTexts);
    List(0x80070, 1, mode2, kModeTexts);
    for (u32 k : {0u, 9u}) {
      Switch(0x80071, k, 0);
      Switch(0x80072, k, 0);
    }
    Switch(0x80076, 0, 0);
    Switch(0x80076, 1, 0);
    MadiPort(1);
    MadiPort(2);
  }
  // Keeps each write as a (row, value) pair in order of arrival, which lets a test check the order
  // of writes as well as the result.
  CountingFake p;
};

// Every unit a test makes lives in `confs`, and the section and panels are looked up through the
// editor on each call, so a helper sees the current objects after a rebuild or a change of units.
class ConfSectionTest : public ConvSectionTest {
 protected:
  // Each unit has its own heap allocation, so references from earlier calls stay valid when the
  // vector grows.
  SConfUnit& NewConf() { return *confs.emplace_back(std::make_unique<SConfUnit>()); }
  // Null when the editor has no configuration section or the section is of another type; Panel
  // passes that null on.
  CConfView* View() { return dynamic_cast<CConfView*>(editor->GetSection(SEC_CONFIG)); }
  CConfUnit* Panel(unsigned i = 0) { return View() ? View()->GetUnitPanel(i) : nullptr; }
  // A button of a grid by its title; null when none.
  static CKvButton* ButtonTitled(CButArr* grid, const char* title) {
    // GetButton hands out a counted reference, which is given back at once. The pointer returned
    // is therefore borrowed and lasts only as long as the grid keeps the button.
    for (unsigned j = 0; j < grid->GetButtonCount(); ++j) {
      CKvButton* b = grid->GetButton(j);
      if (!b) continue;
      b->forget();
      if (b->GetOffTitle() && std::string(b->GetOffTitle()) == title) return b;
    }
    return nullptr;
  }
  // A missing or untitled button gives an empty string instead of being skipped, so position j in
  // the result is still button j of the grid.
  std::vector<std::string> Titles(CButArr* grid) {
    std::vector<std::string> out;
    for (unsigned j = 0; j < grid->GetButtonCount(); ++j) {
      CKvButton* b = grid->GetButton(j);
      out.push_back(b && b->GetOffTitle() ? b->GetOffTitle() : "");
      if (b) b->forget();
    }
    return out;
  }
  void Click(CView* v) { Host().click(Centre(v)); }
  // Block i's place relative to the panel.
  CPoint BlockAt(unsigned i) {
    // Both rectangles are in the same coordinates, so the difference does not depend on where the
    // section puts the panel. Only the first unit's panel is measured.
    CRect b, back;
    Panel()->GetBlock(i)->GetSize(b);
    Panel()->GetSize(back);
    return CPoint(b.left - back.left, b.top - back.top);
  }
  CRect BlockRect(unsigned i) {
    CRect b;
    Panel()->GetBlock(i)->GetSize(b);
    return b;
  }
  std::string BlockTitle(unsigned i) {
    CMenuArr* b = Panel()->GetBlock(i);
    // Empty for a block without items, whatever its back may hold, so a title comparison also
    // proves that the block is in use.
    return b->GetItemCount() > 0 && b->GetBack() ? b->GetBack()->GetTitle() : "";
  }
  // The entries of an item's menu.
  static std::vector<std::pair<std::string, int>> Entries(CMenuArr* block, unsigned i) {
    // Each pair is an entry's title and its tag. The tag carries the choice's value, which may
    // differ from its position: "9-16" in the DA menu is entry 1 with tag 8.
    std::vector<std::pair<std::string, int>> out;
    CKvOptionMenu* m = block->GetButton(i);
    for (int32 e = 0; e < m->getNbEntries(); ++e)
      out.emplace_back(m->getEntry(e)->getTitle(), m->getEntry(e)->getTag());
    m->forget();
    return out;
  }
  // The 1 skips the single member that stands ahead of the items.
  static bool ItemShown(CMenuArr* block, unsigned i) { return block->GetMember(1 + i)->shown; }
  // `entry` is the position in the menu, not the tag. The choice is set before the click because
  // the click opens the popup and takes the answer there and then. The reference is held across
  // the click, so `m` stays valid even if the unit's answer changes the page.
  void ChooseMenuEntry(CMenuArr* block, unsigned i, int32 entry) {
    CKvOptionMenu* m = block->GetButton(i);
    Host().setPopupChoice(entry);
    Click(m);
    m->forget();
  }
  // Destroyed before the base class's members, the editor among them. That order works because
  // TearDown has already closed the editor by then.
  std::vector<std::unique_ptr<SConfUnit>> confs;
};

}  // namespace

TEST_F(ConfSectionTest, ABareUnitShowsTheSyncPageCentredWithItsTwoBlocks) {
  SConfUnit& u = NewConf();
  inventory.Add(L"CONF0001", USTATE_READY, &u.p);
  Open();
  CConfUnit* panel = Panel();
  ASSERT_NE(panel, nullptr);
  CButArr* pages = panel->GetPageButtons();
  EXPECT_EQ(Titles(pages), std::vector<std::string>{"Sync."});
  EXPECT_EQ(pages->GetTag(0), CConfUnit::kPageTag);
  EXPECT_TRUE(pages->IsOn(0));
  CRect grid, back;
  pages->GetSize(grid);
  panel->GetSize(back);
  EXPECT_EQ(back.getWidth(), 560);
  EXPECT_EQ(back.getHeight(), 343);
  // The tolerance allows for rounding to whole pixels: a grid 75 wide would be centred at 242.5,
  // and both 242 and 243 pass.
  EXPECT_NEAR(grid.left - back.left, (560 - grid.getWidth()) / 2, 0.5) << "centred";
  EXPECT_EQ(grid.top - back.top, 3);
  EXPECT_EQ(panel->GetSlotButtons()->GetButtonCount(), 0u);
  const double y0 = panel->GetSlotTop();
  // The 6 is the gap of 3 above the page buttons plus another 3 below them.
  EXPECT_EQ(y0, grid.getHeight() + 6);
  EXPECT_EQ(BlockTitle(0), "Synchronization");
  EXPECT_EQ(BlockAt(0), CPoint(100, y0));
  EXPECT_EQ(BlockTitle(2), "Sampling");
  EXPECT_EQ(BlockAt(2), CPoint(100 + BlockRect(0).getWidth() + 3, y0));
  // A page uses only some of the four blocks. The others still exist and can be asked, but hold no
  // items.
  EXPECT_EQ(panel->GetBlock(1)->GetItemCount(), 0u);
  EXPECT_EQ(panel->GetBlock(3)->GetItemCount(), 0u);
  // The menus show the unit's values.
  auto entries = Entries(panel->GetBlock(0), 0);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].first, "Word clock");
  CKvOptionMenu* source = panel->GetBlock(0)->GetButton(0);
  // Index 1 comes from the value 1 that SConfUnit gives 0x80008.
  EXPECT_EQ(source->getCurrentIndex(), 1);
  source->forget();
  editor->Idle();
  viewtest::WriteScreen(Host(), "conf-sync");
}

TEST_F(ConfSectionTest, DanteSlotsAreTheCardsThatHaveIt) {
  SConfUnit& u = NewConf();
  for (u32 k : {0u, 2u, 5u}) {
    u.List(0x800D1, k, 1, kRateTexts);
    // The value differs by key (250, 252, 255), so the number shown tells which card's row the
    // edit reads.
    const u32 latency = u.p.Add(0x800D3, k, 250 + static_cast<float>(k), 5000);
    u.p.rows[latency].desc.valueType = VT_INT;
    u.Switch(0x800D6, k, 0);
    u.Switch(0x8010B, k, 1);
  }
  // Card 5's preferred-master row refuses "Yes".
  u.p.checks[{u.At(0x800D6, 5), 1}] = KV_OUT_OF_RANGE;
  inventory.Add(L"CONF0001", USTATE_READY, &u.p);
  Open();
  CConfUnit* panel = Panel();
  EXPECT_TRUE(panel->IsDantePresent());
  EXPECT_EQ(Titles(panel->GetPageButtons()), (std::vector<std::string>{"Sync.", "Dante"}));
  Click(ButtonTitled(panel->GetPageButtons(), "Dante"));
  EXPECT_EQ(panel->GetCurrentPage(), CConfUnit::kPageTag + 1);
  CButArr* slots = panel->GetSlotButtons();
  EXPECT_EQ(Titles(slots), (std::vector<std::string>{"Main", "Card 2", "Card 5"}));
  CRect grid, back;
  slots->GetSize(grid);
  panel->GetSize(back);
  EXPECT_EQ(CPoint(grid.left - back.left, grid.top - back.top), CPoint(3, panel->GetSlotTop()));
  EXPECT_EQ(slots->GetRows(), 3u) << "one column";
  // Opening the page selects the first slot by itself. Slot tags are not positions: "Card 2" is
  // the second button, yet its tag is kSlotTag + 4.
  EXPECT_EQ(panel->GetCurrentSlot(), CConfUnit::kSlotTag + 1);
  EXPECT_EQ(BlockTitle(0), "Dante");
  EXPECT_EQ(BlockAt(0), CPoint(100, panel->GetSlotTop() + 3));

  Click(ButtonTitled(slots, "Card 2"));
  EXPECT_EQ(panel->GetCurrentSlot(), CConfUnit::kSlotTag + 4);
  CMenuArr* dante = panel->GetBlock(0);
  // The tag is what ties an item to its parameter row, so these two checks prove that the block
  // moved from key 0 to key 2.
  EXPECT_EQ(dante->GetTag(0), CConfUnit::kItemTag + static_cast<int>(u.At(0x800D1, 2)));
  EXPECT_EQ(dante->GetTag(1), CConfUnit::kItemTag + static_cast<int>(u.At(0x800D3, 2)));
  // A selected item shows its text edit in place of the option menu; GetMenu returns the edit,
  // GetButton the menu.
  EXPECT_TRUE(dante->IsSelected(1)) << "the latency is an edit";
  CKvTextEdit* latency = dante->GetMenu(1);
  EXPECT_FLOAT_EQ(latency->getValue(), 252);
  latency->forget();
  EXPECT_EQ(Entries(dante, 2), (std::vector<std::pair<std::string, int>>{{"No", 0}, {"Yes", 1}}));
  EXPECT_EQ(Entries(dante, 3), (std::vector<std::pair<std::string, int>>{{"Disable", 0}, {"Enable", 1}}));

  Click(ButtonTitled(slots, "Card 5"));
  EXPECT_EQ(Entries(panel->GetBlock(0), 2), (std::vector<std::pair<std::string, int>>{{"No", 0}}));
  editor->Idle();
  viewtest::WriteScreen(Host(), "conf-dante");
}

TEST_F(ConfSectionTest, DanteItemsFollowTheRateAndTheUnitsAvailability) {
  SConfUnit& u = NewConf();
  const u32 rate = u.List(0x800D1, 0, 2, kRateTexts);
  const u32 latency = u.p.Add(0x800D3, 0, 1, 40);
  u.p.rows[latency].desc.valueType = VT_INT;
  u.Switch(0x800D6, 0, 0);
  const u32 src = u.Switch(0x8010B, 0, 0);
  inventory.Add(L"CONF0001", USTATE_READY, &u.p);
  Open();
  CConfUnit* panel = Panel();
  CUnitMan* unit = panel->GetUnit();
  Click(ButtonTitled(panel->GetPageButtons(), "Dante"));
  const unsigned n = 4;
  // Behind the leading member come two runs of n members. ItemShown reads the first run, this
  // reads the second: item 3 is member 4 there and member 8 here. The block is fetched on each
  // call because the page is built again during the test.
  auto mouse = [&](unsigned i) { return panel->GetBlock(0)->GetMember(1 + n + i)->mouse; };
  // Rate 2: the first three items take no mouse input, "SRC Enable" follows the online state.
  EXPECT_FALSE(mouse(0));
  EXPECT_FALSE(mouse(1));
  EXPECT_FALSE(mouse(2));
  EXPECT_TRUE(mouse(3));
  // The rate's availability changes: the page is built again after the event.
  u.p.rows[rate].value = 1;
  // The row was changed directly, not through SetValue, so the test delivers the notification
  // itself. The third argument is 2 for a change of availability and 0 for a plain change of
  // value.
  View()->OnParChanged(unit, false, 2, rate, 1, nullptr);
  EXPECT_TRUE(panel->IsRebuildPending());
  RunLoop();
  for (unsigned i = 0; i < n; ++i) EXPECT_TRUE(mouse(i)) << i;
  // A row that allows no value any more hides its item; allowed again, it shows.
  u.p.checks[{src, 0}] = KV_NOT_APPLICABLE;
  // Both values have to be refused before the item goes. With one still allowed the item would
  // stay with a shorter menu, as Card 5's does in the Dante slot test.
  u.p.checks[{src, 1}] = KV_NOT_APPLICABLE;
  View()->OnParChanged(unit, false, 2, src, 0, nullptr);
  // Checked without RunLoop: hiding and showing an item takes effect within the notification,
  // unlike the rebuild above.
  EXPECT_FALSE(ItemShown(panel->GetBlock(0), 3));
  u.p.checks.clear();
  View()->OnParChanged(unit, false, 2, src, 0, nullptr);
  EXPECT_TRUE(ItemShown(panel->GetBlock(0), 3));
  // A value change moves the menu without a rebuild.
  u.p.rows[src].value = 1;
  View()->OnParChanged(unit, false, 0, src, 1, nullptr);
  EXPECT_FALSE(panel->IsRebuildPending());
  CKvOptionMenu* m = panel->GetBlock(0)->GetButton(3);
  EXPECT_EQ(m->getCurrentIndex(), 1);
  m->forget();
  // Offline: the panel takes no input.
  unit->SetOnline(false);
  EXPECT_FALSE(m->getEnabledState());
}

TEST_F(ConfSectionTest, MadiModuleBlocksAndTheRebuildAfterRedundancyIsSwitchedOn) {
  SConfUnit& u = NewConf();
  u.MadiModule(2);  // port 2 in Hotlink mode
  inventory.Add(L"CONF0001", USTATE_READY, &u.p);
  Open();
  CConfUnit* panel = Panel();
  Click(ButtonTitled(panel->GetPageButtons(), "Madi"));
  EXPECT_EQ(Titles(panel->GetSlotButtons()), (std::vector<std::string>{"Madi coax", "Madi module"}));
  const double y0 = panel->GetSlotTop();

  // The coax port: one block at the top, port index 0, names on keys 19 and 20.
  EXPECT_EQ(panel->GetBlock(0)->GetItemCount(), 0u);
  EXPECT_EQ(BlockTitle(1), "Madi coax");
  EXPECT_EQ(BlockAt(1), CPoint(100, y0));
  EXPECT_EQ(panel->GetBlock(1)->GetTag(0), CConfUnit::kItemTag + static_cast<int>(u.At(0x80038, 0)));
  // Items 8 and 9 are the port's two names; for port index 0 their keys are 2 * 0 + 19 and 2 * 0 +
  // 20.
  EXPECT_EQ(panel->GetBlock(1)->GetTag(8), CConfUnit::kItemTag + static_cast<int>(u.At(0x180038, 19)));
  EXPECT_EQ(panel->GetBlock(1)->GetTag(9), CConfUnit::kItemTag + static_cast<int>(u.At(0x180038, 20)));
  EXPECT_EQ(panel->GetBlock(3)->GetItemCount(), 0u);

  Click(ButtonTitled(panel->GetSlotButtons(), "Madi module"));
  EXPECT_EQ(BlockTitle(0), "Madi module port 1 + 2");
  EXPECT_EQ(BlockAt(0), CPoint(100, y0));
  // Top of the lower row: the first block's height and a gap of 3 below y0. Blocks 1 and 3 both
  // start there, in different columns.
  const double Q = y0 + 3 + BlockRect(0).getHeight();
  EXPECT_EQ(BlockTitle(1), "Madi port 1");
  EXPECT_EQ(BlockAt(1), CPoint(100, Q));
  EXPECT_EQ(BlockTitle(2), "Madi module port 2");
  EXPECT_EQ(BlockAt(2), CPoint(100 + BlockRect(1).getWidth() + 3, y0));
  EXPECT_EQ(BlockTitle(3), "Hotlink port 2") << "follows port 2's mode";
  EXPECT_EQ(BlockAt(3), CPoint(100 + BlockRect(2).getWidth() + 3, Q));
  // The module's port 2 is port index 2, so its first name is on key 2 * 2 + 19 = 23.
  EXPECT_EQ(panel->GetBlock(3)->GetTag(0), CConfUnit::kItemTag + static_cast<int>(u.At(0x180038, 23)));

  // A real click on "Redundancy": the unit answers inside the click; the page is rebuilt after it.
  CMenuArr* first = panel->GetBlock(0);
  // Makes sure that item 2 is the redundancy row before it is clicked; otherwise the choice would
  // be written to some other row.
  ASSERT_EQ(first->GetTag(2), CConfUnit::kItemTag + static_cast<int>(u.At(0x80071, 0)));
  ChooseMenuEntry(first, 2, 1);
  EXPECT_EQ(u.p.rows[u.At(0x80071, 0)].value, 1);
  // The value is already written, but the old page still stands. Posting the rebuild keeps the
  // clicked menu from being replaced while its own click is being handled.
  EXPECT_TRUE(panel->IsRebuildPending());
  RunLoop();
  EXPECT_FALSE(panel->IsRebuildPending());
  EXPECT_EQ(panel->GetCurrentSlot(), CConfUnit::kSlotTag + 2) << "page and slot kept";
  EXPECT_EQ(panel->GetBlock(2)->GetItemCount(), 0u) << "no port 2 block while redundant";
  // Port 2's own mode row still says Hotlink. Port 1 is in mode 1, "Madi", and that now decides
  // the title.
  EXPECT_EQ(BlockTitle(3), "Madi port 2") << "now follows port 1's mode";
  // Block 2 is empty now, so the second column is placed by the width of block 1.
  EXPECT_EQ(BlockAt(3), CPoint(100 + BlockRect(1).getWidth() + 3, Q));
}

TEST_F(ConfSectionTest, MadiModuleScreen) {
  SConfUnit& u = NewConf();
  // Both ports in mode 1 and no redundancy: port 2 gets the Madi title from its own mode row here.
  u.MadiModule(1);
  inventory.Add(L"CONF0001", USTATE_READY, &u.p);
  Open();
  CConfUnit* panel = Panel();
  Click(ButtonTitled(panel->GetPageButtons(), "Madi"));
  Click(ButtonTitled(panel->GetSlotButtons(), "Madi module"));
  EXPECT_EQ(BlockTitle(3), "Madi port 2");
  editor->Idle();
  viewtest::WriteScreen(Host(), "conf-madi");
}

TEST_F(ConfSectionTest, ChannelRangeMenusOfAUnitWithInsertRows) {
  SConfUnit& u = NewConf();
  u.MadiPort(0);
  const u32 insert = u.p.Add(0x80048, 0, 0, 63);
  u.p.rows[insert].desc.valueType = VT_INT;
  const u32 on = u.Switch(0x80050, 0, 0);
  const u32 da = u.p.Add(0x80058, 0, 8, 63);
  u.p.rows[da].desc.valueType = VT_INT;
  // The DA menu below ends at "25-32", in step with the 32 set here, although the DA row itself
  // allows values up to 63.
  u.p.Add(0x800A0, 0, 32, 64);
  inventory.Add(L"CONF0001", USTATE_READY, &u.p);
  Open();
  CConfUnit* panel = Panel();
  EXPECT_TRUE(panel->HasInsertRows());
  Click(ButtonTitled(panel->GetPageButtons(), "Madi"));
  CMenuArr* coax = panel->GetBlock(1);
  ASSERT_EQ(coax->GetTag(2), CConfUnit::kItemTag + static_cast<int>(insert));
  EXPECT_EQ(coax->GetLabel(2)->getText(), std::string("AD insert channels"));
  EXPECT_EQ(coax->GetLabel(3)->getText(), std::string("DA channels"));
  EXPECT_EQ(coax->GetLabel(5)->getText(), std::string(""));

  EXPECT_EQ(Entries(coax, 3), (std::vector<std::pair<std::string, int>>{
                                  {"1-8", 0}, {"9-16", 8}, {"17-24", 16}, {"25-32", 24}}));
  CKvOptionMenu* daMenu = coax->GetButton(3);
  // The DA row holds 8, the zero-based first channel of "9-16", which is the second entry.
  EXPECT_EQ(daMenu->getCurrentIndex(), 1);
  daMenu->forget();
  const auto ranges = Entries(coax, 2);
  ASSERT_EQ(ranges.size(), 9u);
  // In the insert menu 0 is taken by "None", so the ranges are tagged with their first channel
  // counted from one: 1 for "1-8", 57 for "57-64". The DA menu has no "None" and uses the
  // zero-based channel.
  EXPECT_EQ(ranges[0], (std::pair<std::string, int>{"None", 0}));
  EXPECT_EQ(ranges[1], (std::pair<std::string, int>{"1-8", 1}));
  EXPECT_EQ(ranges[8], (std::pair<std::string, int>{"57-64", 57}));

  u.p.writes.clear();
  ChooseMenuEntry(coax, 2, 2);  // 9-16
  // One choice makes two writes, the switch first and then the start. "9-16" turns the switch on
  // and writes 8, the zero-based form of channel 9.
  ASSERT_EQ(u.p.writes.size(), 2u);
  EXPECT_EQ(u.p.writes[0], (std::pair<u32, float>{on, 1}));
  EXPECT_EQ(u.p.writes[1], (std::pair<u32, float>{insert, 8}));
  CKvOptionMenu* insertMenu = coax->GetButton(2);
  EXPECT_EQ(insertMenu->getCurrentIndex(), 2) << "follows the unit";
  insertMenu->forget();
  u.p.writes.clear();
  ChooseMenuEntry(coax, 2, 0);  // None
  // "None" writes both rows too: the switch goes off and the start returns to 0.
  ASSERT_EQ(u.p.writes.size(), 2u);
  EXPECT_EQ(u.p.writes[0], (std::pair<u32, float>{on, 0}));
  EXPECT_EQ(u.p.writes[1], (std::pair<u32, float>{insert, 0}));

  // A port name typed into its edit is written as text with value 0.
  CKvTextEdit* name = coax->GetMenu(8);
  ASSERT_TRUE(coax->IsSelected(8));
  u.p.writes.clear();
  // The click opens the platform text field; the typed text reaches the unit once Return commits
  // it, as a single write.
  Click(name);
  ASSERT_TRUE(Host().isTextFieldOpen());
  Host().typeText("Stage in");
  Host().keyDown(VKEY_RETURN);
  name->forget();
  ASSERT_EQ(u.p.writes.size(), 1u);
  EXPECT_EQ(u.p.writes[0], (std::pair<u32, float>{u.At(0x180038, 19), 0}));
  EXPECT_EQ(u.p.rows[u.At(0x180038, 19)].text, L"Stage in");
}

TEST_F(ConfSectionTest, SectionLayoutTwoColumnsFewerUnitsAndCollapse) {
  SConfUnit& a = NewConf();
  SConfUnit& b = NewConf();
  inventory.Add(L"CONF0001", USTATE_READY, &a.p);
  inventory.Add(L"CONF0002", USTATE_READY, &b.p);
  Open();
  CConfView* v = View();
  ASSERT_EQ(v->GetUnitColumns(), 2u);
  CRect section, head0, head1, panel0, panel1;
  v->GetSize(section);
  v->GetHeader(0)->GetSize(head0);
  v->GetHeader(1)->GetSize(head1);
  Panel(0)->GetSize(panel0);
  Panel(1)->GetSize(panel1);
  // A column is the panel's 560 plus a margin of 3 on either side. The 42 to the left of the first
  // column is the width that remains when the section is collapsed.
  EXPECT_EQ(head0.getWidth(), 566);
  EXPECT_EQ(head0.left - section.left, 42);
  EXPECT_EQ(CPoint(panel0.left - section.left, panel0.top - section.top), CPoint(45, 25));
  EXPECT_EQ(head1.left - section.left, 42 + 566);
  EXPECT_EQ(panel1.left - section.left, 45 + 566);
  EXPECT_EQ(section.getWidth(), 42 + 2 * 566);
  // 25 above the panel, the panel's 343 and 3 below it give 371, the height expected again after
  // expanding.
  EXPECT_EQ(section.getHeight(), 25 + 343 + 3);
  EXPECT_EQ(head0.bottom, section.bottom) << "headers reach the section's bottom";

  // One unit left: the first column's objects stay, the second goes.
  CHeader* keptHeader = v->GetHeader(0);
  // The addresses are kept to show that removing a unit reuses the first column's objects instead
  // of building equal new ones.
  CConfUnit* keptPanel = Panel(0);
  inventory.Remove(L"CONF0002");
  editor->Idle();
  v = View();
  ASSERT_EQ(v->GetUnitColumns(), 1u);
  EXPECT_EQ(v->GetHeader(0), keptHeader);
  EXPECT_EQ(Panel(0), keptPanel);
  v->GetSize(section);
  EXPECT_EQ(section.getWidth(), 608);
  EXPECT_EQ(section.getHeight(), 371);

  Click(v->GetCollapseButton());
  v->GetSize(section);
  EXPECT_EQ(section.getWidth(), 42);
  EXPECT_EQ(section.getHeight(), 26);
  // Collapsing detaches the panel's views but keeps the panel, so it can still be asked here and
  // is attached again on expanding.
  EXPECT_FALSE(Panel(0)->GetBackground()->isAttached());
  unsigned index = 0;
  // The section's open state is also a parameter of the editor. Setting it to 1 expands the
  // section without a click on the button.
  ASSERT_EQ(editor->FindParam(4, 0, &index), KV_OK);
  editor->SetValue(index, 1, nullptr, 0);
  v->GetSize(section);
  EXPECT_EQ(section.getHeight(), 371);
  EXPECT_TRUE(Panel(0)->GetBackground()->isAttached());
}

TEST_F(ConfSectionTest, RealNetworkUnitsShowTheirPages) {
  guiunits::CNetUnit& vesko = NewNet(L"Vesko", 3);
  guiunits::CNetUnit& mesko = NewNet(L"Mesko", 4);
  inventory.Add(vesko.Serial(), USTATE_READY, vesko.Params());
  inventory.Add(mesko.Serial(), USTATE_READY, mesko.Params());
  Open();
  CConfView* v = View();
  ASSERT_EQ(v->GetUnitColumns(), 2u);
  for (unsigned i = 0; i < 2; ++i) {
    CConfUnit* panel = Panel(i);
    std::vector<std::string> titles = Titles(panel->GetPageButtons());
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles[0], "Sync.");
    // Every offered page and slot builds; the Sync. page shows its items.
    for (unsigned j = 0; j < panel->GetPageButtons()->GetButtonCount(); ++j) {
      // The page has to be selected before the slots are counted, since the slot buttons depend on
      // the page. A page without slots skips the inner loop.
      panel->SelectPage(panel->GetPageButtons()->GetTag(j));
      for (unsigned s = 0; s < panel->GetSlotButtons()->GetButtonCount(); ++s)
        panel->SelectSlot(panel->GetSlotButtons()->GetTag(s), false);
      unsigned items = 0;
      for (unsigned k = 0; k < 4; ++k) items += panel->GetBlock(k)->GetItemCount();
      if (j == 0) {
        // Six is the number of Sync. rows that SConfUnit also sets. Page 0 is known to be "Sync."
        // from the title check above; the other pages only have to build.
        EXPECT_EQ(items, 6u);
      }
    }
  }
}
