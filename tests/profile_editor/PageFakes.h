/*
 * Keeps in memory what a page writes to its controls, in public fields that a test reads back
 * directly. The window fakes own their control fakes and hand out pointers to them, so a window
 * has to outlive the page that uses it. Setting a selection from code notifies nobody; a test
 * plays the user through calls such as Pick and UserSelect or through preset answers such as the
 * chosen path. Lookups with an unknown index, item or id give 0, empty text or null instead of
 * failing. MakeProfile supplies the model side, built on the caller's inventory double.
 */
#pragma once

// Recording stand-ins of the page controls (drop-down list, grid, tree) and of the windows of the
// monitor-profile editor's pages and dialogs, for tests without a display; and a profile fixture on
// the real profile manager (group model and monitor set) with an inventory double.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/PageControls.h"
#include "app/profile/ProfileManager.h"
#include "app/profile_editor/ImpProfDlg.h"
#include "app/profile_editor/MonCtrlFoldDown.h"
#include "app/profile_editor/MonCtrlGroupFormats.h"
#include "dialogs/DialogFakes.h"
#include "profile/InventoryTestDoubles.h"

namespace editor_test {

// Entries keep the order in which they were added, without sorting, so an index from AddString
// stays valid until ResetContent.
class FakeComboBox final : public IComboBox {
 public:
  struct SEntry {
    std::string text;
    u64 data = 0;
  };
  std::vector<SEntry> entries;
  int selection = -1;

  void ResetContent() override {
    entries.clear();
    // The old index would otherwise point into the next filling of the list.
    selection = -1;
  }
  int AddString(const std::string& text) override {
    entries.push_back({text, 0});
    return static_cast<int>(entries.size()) - 1;
  }
  void SetItemData(int index, u64 data) override {
    // An index outside the list is ignored, and reading one gives 0, the same as an entry whose
    // data was never set.
    if (Valid(index)) entries[static_cast<std::size_t>(index)].data = data;
  }
  u64 GetItemData(int index) const override {
    return Valid(index) ? entries[static_cast<std::size_t>(index)].data : 0;
  }
  int GetCount() const override { return static_cast<int>(entries.size()); }
  std::string GetLBText(int index) const override {
    return Valid(index) ? entries[static_cast<std::size_t>(index)].text : std::string();
  }
  int GetCurSel() const override { return selection; }
  // Any index outside the list clears the selection, so -1 deselects and so does 3 in a list of
  // three entries.
  void SetCurSel(int index) override { selection = Valid(index) ? index : -1; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.text);
    return out;
  }
  // The user picks the entry with that text; false when there is none.
  bool Pick(const std::string& text) {
    // The first of several equal texts wins. The comma expression stores the index and then
    // returns true, so picking entry 0 still counts as success. Without a match the former
    // selection stays.
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].text == text) return selection = static_cast<int>(i), true;
    return false;
  }

 private:
  bool Valid(int i) const { return i >= 0 && i < GetCount(); }
};

// A grid whose text width is 7 pixels per character.
class FakeGridCtrl final : public IGridCtrl {
 public:
  int rows = 0, columns = 0, fixedRows = 0, fixedColumns = 0;
  std::map<std::pair<int, int>, std::string> texts;
  std::map<int, int> widths;
  std::map<std::pair<int, int>, bool> centred;

  void SetRowCount(int r) override { rows = r; }
  void SetColumnCount(int c) override { columns = c; }
  void SetFixedRowCount(int r) override { fixedRows = r; }
  void SetFixedColumnCount(int c) override { fixedColumns = c; }
  int GetRowCount() const override { return rows; }
  int GetColumnCount() const override { return columns; }
  void DeleteAllItems() override {
    // The fixed row and column counts survive; only the cells, widths and both dimensions go.
    rows = columns = 0;
    texts.clear();
    widths.clear();
    centred.clear();
  }
  void SetItemText(int r, int c, const std::string& text) override {
    // Text outside the current dimensions is dropped, so the row and column counts must be set
    // before the cells are filled.
    if (r >= 0 && r < rows && c >= 0 && c < columns) texts[{r, c}] = text;
  }
  std::string GetItemText(int r, int c) const override {
    const auto it = texts.find({r, c});
    return it == texts.end() ? std::string() : it->second;
  }
  void SetItemCentred(int r, int c) override { centred[{r, c}] = true; }
  // Counts bytes, not glyphs: "Left" measures 28, while a character of two UTF-8 bytes adds 14.
  int MeasureText(const std::string& text) const override { return 7 * static_cast<int>(text.size()); }
  void SetColumnWidth(int c, int width) override { widths[c] = width; }
  std::vector<std::string> Row(int r) const {
    std::vector<std::string> out;
    for (int c = 0; c < columns; ++c) out.push_back(GetItemText(r, c));
    return out;
  }
  std::vector<std::string> Column(int c) const {
    std::vector<std::string> out;
    for (int r = 0; r < rows; ++r) out.push_back(GetItemText(r, c));
    return out;
  }
};

class FakeTreeCtrl final : public ITreeCtrl {
 public:
  struct SItem {
    std::string text;
    TreeItem parent = 0;
    u64 data = 0;
    bool expanded = false;
  };
  // Holds the same handles as the insertion order list; both must change together, because the
  // walks over that list use at(), which throws for a missing handle.
  std::map<TreeItem, SItem> items;
  std::vector<TreeItem> order;  // insertion order
  TreeItem selected = 0;
  TreeItem editing = 0;  // the item whose label editor is open
  std::function<bool(TreeItem)> beginEdit;
  std::function<void()> selectionChanged;

  void DeleteAllItems() override {
    items.clear();
    order.clear();
    selected = 0;
  }
  TreeItem InsertItem(const std::string& text, TreeItem parent, u64 data) override {
    // Handles start at 1, leaving 0 for "no item" and for the parent of top-level items. The
    // counter is not reset when the tree is emptied, so a stale handle never matches a newer item.
    const TreeItem item = ++m_next;
    items[item] = SItem{text, parent, data, false};
    order.push_back(item);
    return item;
  }
  void DeleteItem(TreeItem item) override {
    // GetChildren returns a copy, so the recursion may shrink the order list during this loop.
    // Descendants go first, and a selected one clears the selection on its way out.
    for (TreeItem child : GetChildren(item)) DeleteItem(child);
    items.erase(item);
    order.erase(std::remove(order.begin(), order.end(), item), order.end());
    if (selected == item) selected = 0;
  }
  std::vector<TreeItem> GetChildren(TreeItem parent) const override {
    std::vector<TreeItem> out;
    for (TreeItem i : order)
      if (items.at(i).parent == parent) out.push_back(i);
    return out;
  }
  TreeItem GetParentItem(TreeItem item) const override {
    const auto it = items.find(item);
    return it == items.end() ? 0 : it->second.parent;
  }
  void Expand(TreeItem item) override {
    if (items.count(item)) items[item].expanded = true;
  }
  TreeItem GetSelectedItem() const override { return selected; }
  void SelectItem(TreeItem item) override { selected = items.count(item) ? item : 0; }
  u64 GetItemData(TreeItem item) const override {
    const auto it = items.find(item);
    return it == items.end() ? 0 : it->second.data;
  }
  std::string GetItemText(TreeItem item) const override {
    const auto it = items.find(item);
    return it == items.end() ? std::string() : it->second.text;
  }
  void SetItemText(TreeItem item, const std::string& text) override {
    if (items.count(item)) items[item].text = text;
  }
  void EditLabel(TreeItem item) override {
    // Without a beginEdit handler each existing item may be edited; a handler that returns false
    // leaves the editing field as it was.
    if (items.count(item) && (!beginEdit || beginEdit(item))) editing = item;
  }
  // The user clicks an item.
  void UserSelect(TreeItem item) {
    SelectItem(item);
    // Runs even when the clicked item was already selected, or was unknown and the selection
    // became 0.
    if (selectionChanged) selectionChanged();
  }
  TreeItem Find(const std::string& text) const {
    // Searches all levels in insertion order, so of two equal texts under different parents the
    // one inserted earlier is found.
    for (TreeItem i : order)
      if (items.at(i).text == text) return i;
    return 0;
  }
  std::vector<std::string> ChildTexts(TreeItem parent) const {
    std::vector<std::string> out;
    for (TreeItem i : GetChildren(parent)) out.push_back(items.at(i).text);
    return out;
  }

 private:
  TreeItem m_next = 0;
};

class FakeFoldDownWindow final : public IFoldDownWindow {
 public:
  dialog_test::FakeReportList list{IDC_FOLDDOWN_LIST, 150, 300};
  FakeComboBox input, output;
  FakeGridCtrl grid;
  IReportList* GetList() override { return &list; }
  IComboBox* GetCombo(int id) override {
    return id == IDC_FOLDDOWN_INPUT ? &input : id == IDC_FOLDDOWN_OUTPUT ? &output : nullptr;
  }
  IGridCtrl* GetGrid() override { return &grid; }
};

// The generator's window: check boxes and edit texts by control id.
class FakeGeneratorWindow final : public IGrpFrmtGenWindow {
 public:
  std::map<int, bool> checks;
  std::map<int, std::string> texts;
  bool okEnabled = true;
  bool IsChecked(int id) const override {
    // A box the test never set counts as unchecked.
    const auto it = checks.find(id);
    return it != checks.end() && it->second;
  }
  std::string GetText(int id) const override {
    const auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
  }
  void SetText(int id, const std::string& text) override { texts[id] = text; }
  void EnableOk(bool enable) override { okEnabled = enable; }
};

class FakeFormatsWindow final : public IGroupFormatsWindow {
 public:
  FakeTreeCtrl tree;
  dialog_test::FakeReportList channels{IDC_FORMATS_CHANNELS, 200, 200};
  std::map<int, bool> enabled;
  // The initial text lets a test tell a note that was never set from one set to empty.
  std::string note = "(unset)";
  // What the generator's user does before OK; empty: Cancel.
  std::function<void(CGrpFrmtGen&, FakeGeneratorWindow&)> generatorUser;
  ITreeCtrl* GetTree() override { return &tree; }
  IReportList* GetChannelList() override { return &channels; }
  void EnableControl(int id, bool enable) override { enabled[id] = enable; }
  void SetNote(const std::string& text) override { note = text; }
  bool RunFormatGenerator(IKvGroups* groups, int* formatId, std::wstring* name) override {
    if (!generatorUser) return false;
    FakeGeneratorWindow window;
    // The generator gets the caller's output pointers here. It is declared after the window and so
    // is destroyed before it.
    CGrpFrmtGen generator(groups, formatId, name);
    // The dialog is initialised before the user's part runs, so that function sees the initial
    // state and may change it.
    generator.OnInitDialog(&window);
    generatorUser(generator, window);
    // OnOK follows whatever the user function did, and its result decides the return value; only
    // an empty function plays Cancel.
    return generator.OnOK();
  }
};

class FakeImportWindow final : public IImpProfWindow {
 public:
  dialog_test::FakeReportList groups{IDC_IMPORT_GROUPS, 500, 200};
  dialog_test::FakeReportList formats{IDC_IMPORT_FORMATS, 200, 200};
  std::string chosen;              // the path the user picks; empty: Cancel
  std::vector<std::string> asked;  // the folders the file dialog started in
  IReportList* GetList(int id) override {
    return id == IDC_IMPORT_GROUPS ? &groups : id == IDC_IMPORT_FORMATS ? &formats : nullptr;
  }
  std::string ChooseProfileFile(const std::string& folder) override {
    // Recorded before the answer, so a cancelled choice is logged too.
    asked.push_back(folder);
    return chosen;
  }
};

// The sheet's services as the pages call them.
class RecordingSheet final : public IMonCtrlSheet {
 public:
  int foldDownRefreshes = 0;
  // Optional; lets a test run a real refresh when the page asks for one.
  std::function<void()> refresh;
  void UpdateSelvaPage(const SDevInfo*) override {}
  void OnImportFromProfile() override {}
  void RefreshFoldDownPage() override {
    // Counted first, so the hook already sees its own call included.
    ++foldDownRefreshes;
    if (refresh) refresh();
  }
};

// A profile manager on the real group model and monitor set.
inline std::unique_ptr<CProfileManager> MakeProfile(profiletest::FakeInventory& inventory) {
  SProfileParts parts;
  // Captures the inventory by reference, and the manager also gets its address, so the inventory
  // must outlive the returned manager.
  parts.unitRecordOf = [&inventory](SDevInfo* dev) { return inventory.RecordOf(dev); };
  // Connecting does nothing here; a test that needs a connected unit has to arrange it through the
  // inventory.
  parts.connectDevice = [](SDevInfo*) {};
  return std::make_unique<CProfileManager>(
      &inventory, [] {}, [](bool) {}, std::move(parts));
}

}  // namespace editor_test
