#pragma once

// The "Group formats" page of the monitor-profile sheet: the preset and custom group formats in a
// tree, the selected format's channels with their roles in a list, and the editing of custom
// formats: create (through the format generator), copy, rename, delete, give a channel another
// role, move a channel up or down (the move buttons repeat while held). Changes go into the group
// model; the page does not observe it, and the sheet asks it to rebuild after an import.
//
// Its window (wx/WxMonCtrlGroupFormats, or a stand-in in tests) binds itself with OnInitDialog and
// OnDestroyWindow. The move buttons' auto-repeat runs on a loop timer. UI thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/dialogs/DialogUi.h"
#include "app/dialogs/EditListCtrl.h"
#include "app/dialogs/PageControls.h"
#include "app/profile_editor/MonCtrlPage.h"
#include "shared/Conversions.h"

class IKvGroups;
class IKvProfMan;
struct GroupFormatDef;

// Control ids of the page.
enum : int {
  IDC_FORMATS_MOVE_UP = 1065,
  IDC_FORMATS_MOVE_DOWN = 1066,
  IDC_FORMATS_CHANNELS = 1094,
  IDC_FORMATS_TREE = 1099,
  IDC_FORMATS_NOTE = 1115,
};

// The page's window as its rules use it.
class IGroupFormatsWindow {
 public:
  virtual ITreeCtrl* GetTree() = 0;
  virtual IReportList* GetChannelList() = 0;
  virtual void EnableControl(int id, bool enable) = 0;
  // The note below the list; hidden while empty.
  virtual void SetNote(const std::string& text) = 0;
  // Runs the "Create group format" dialog modally on the group model. True when it ended with OK;
  // *formatId is then the new format's id (-1 when the model refused it) and *name its name.
  virtual bool RunFormatGenerator(IKvGroups* groups, int* formatId, std::wstring* name) = 0;

 protected:
  ~IGroupFormatsWindow() = default;
};

class CMonCtrlGroupFormats : public CMonCtrlPage, public IEditListParent, public CConversions {
 public:
  // Tree context-menu ids.
  enum : u32 { ID_CREATE_FORMAT = 1, ID_COPY_FORMAT = 2, ID_RENAME_FORMAT = 3, ID_DELETE_FORMAT = 4 };
  // Mouse messages the page looks at before its controls do.
  enum class EMouse { LeftDown, LeftDoubleClick, LeftUp };
  static constexpr unsigned kRepeatMs = 100;
  static constexpr unsigned kRepeatDelayTicks = 5;  // ticks that only count before the repeat starts

  CMonCtrlGroupFormats(IMonCtrlSheet* sheet, IKvGroups* groups, IKvProfMan* profileManager);
  ~CMonCtrlGroupFormats() override;
  CMonCtrlGroupFormats(const CMonCtrlGroupFormats&) = delete;
  CMonCtrlGroupFormats& operator=(const CMonCtrlGroupFormats&) = delete;

  std::string Title() const override { return "Group formats"; }

  bool OnInitDialog(IGroupFormatsWindow* window, IDialogUi* ui);
  void OnDestroyWindow();
  bool HasWindow() const { return m_window != nullptr; }

  void FillTree();
  void ShowFormat(bool refill);
  void LayoutColumns();

  // ---- the window's events ----
  void OnTreeSelectionChanged();
  // A right click in the tree; item is the item under the cursor (0: none).
  void OnContextMenu(TreeItem item);
  // Whether the label edit of the item may begin.
  bool OnBeginLabelEdit(TreeItem item);
  // The label edit ended; false refuses the text. cancelled: no text.
  bool OnEndLabelEdit(TreeItem item, const std::string& text, bool cancelled);
  // A right click in the channel list.
  void OnChannelContextMenu();
  // True when a move was done and one more in that direction is possible.
  bool MoveChannel(bool up);
  // A left button message anywhere on the page (controlId: the window under the mouse); false: it
  // goes on to the controls as usual.
  bool PreTranslateMouse(EMouse message, int controlId);
  void OnTimer();
  void OnSize() { LayoutColumns(); }

  // ---- IEditListParent (the channel list) ----
  void OnEditListDone(bool, const SEditListResult&) override {}
  void OnEditListClick(const SEditListClick&) override {}
  void OnEditListItemChanged(int, const SListItemChange&) override {}
  void OnEditListDoubleClick(int, int, int) override {}
  void OnEditListRightClick(int, int, int) override { OnChannelContextMenu(); }

  // The tree's two roots (0 before FillTree).
  TreeItem PresetRoot() const { return m_presetRoot; }
  TreeItem CustomRoot() const { return m_customRoot; }
  bool IsRepeating() const { return m_timer != 0; }

  // The delete question's text for a format used by `sets` sets and `foldDowns` fold downs.
  static std::wstring DeleteQuestion(unsigned sets, unsigned foldDowns);

 private:
  const GroupFormatDef* FindFormat(int id) const;
  // The format id of the selected tree item (0: none or a root).
  int SelectedFormatId() const;
  // The tree item of a format (0: none, or a root's id 0).
  TreeItem FindFormatItem(int id) const;
  void AddCustomItem(const std::wstring& name, int id);
  void DeleteFormat(TreeItem item, int id);
  void StopRepeat();

  IMonCtrlSheet* m_sheet;
  IKvGroups* m_groups;
  [[maybe_unused]] IKvProfMan* m_profileManager;
  IGroupFormatsWindow* m_window = nullptr;
  IDialogUi* m_ui = nullptr;
  CEditListCtrl m_channels;
  TreeItem m_presetRoot = 0;
  TreeItem m_customRoot = 0;
  // The move buttons' auto-repeat.
  int m_heldButton = 0;
  unsigned m_ticks = 0;
  std::uintptr_t m_timer = 0;
};

// The "Create group format" dialog's window as its rules use it.
class IGrpFrmtGenWindow {
 public:
  virtual bool IsChecked(int id) const = 0;
  virtual std::string GetText(int id) const = 0;
  virtual void SetText(int id, const std::string& text) = 0;
  virtual void EnableOk(bool enable) = 0;

 protected:
  ~IGrpFrmtGenWindow() = default;
};

// Control ids of the "Create group format" dialog.
enum : int {
  IDC_GEN_LEFT = 1100,
  IDC_GEN_LEFT_CENTER = 1101,
  IDC_GEN_CENTER = 1102,
  IDC_GEN_RIGHT_CENTER = 1103,
  IDC_GEN_SIDE_PAIRS = 1104,
  IDC_GEN_RIGHT = 1105,
  IDC_GEN_TOP_PAIRS = 1106,
  IDC_GEN_REAR_PAIRS = 1107,
  IDC_GEN_SUBWOOFERS = 1108,
  IDC_GEN_TOTAL = 1109,
  IDC_GEN_NAME = 1110,
};

// The rules of the "Create group format" dialog: which channels a new custom format has, in the
// order of its channel codes, and its creation on OK.
class CGrpFrmtGen : public CConversions {
 public:
  static constexpr unsigned kMaxChannels = 128;

  // The caller sets *formatId to -1; on OK it receives the new id (or -1) and *name the name used.
  CGrpFrmtGen(IKvGroups* groups, int* formatId, std::wstring* name);

  void OnInitDialog(IGrpFrmtGenWindow* window);
  unsigned CountChannels() const;
  // A check box changed: the total becomes the selected count.
  void UpdateTotal();
  // A number edit is committed (lost the focus, or Enter).
  void CommitEdit(int id);
  // The text of a count edit changed (typed, pasted or dropped): the count is taken as it stands,
  // so that the total and OK follow it also before the edit is committed, and in an edit that never
  // had the focus. Text that does not parse counts the value from before.
  void OnCountTyped(int id);
  // Escape in a number edit: its value is shown again, unparsed, and counts again.
  void RestoreEdit(int id);
  // OK: creates the format. False when there is nothing to create (the dialog stays open).
  bool OnOK();

  // The channel codes of the format OK creates.
  std::vector<int> ChannelCodes() const;
  unsigned Value(int id) const;
  static bool IsNumberEdit(int id);

 private:
  unsigned* Slot(int id);
  void Show(int id);
  // The edit's text as a value within the edit's limits; false when it does not parse.
  bool TypedValue(int id, unsigned* value) const;
  // A count as it counts: typed and not yet committed, else its value.
  unsigned Count(int id) const;

  IKvGroups* m_groups;
  int* m_formatId;
  std::wstring* m_name;
  IGrpFrmtGenWindow* m_window = nullptr;
  unsigned m_sidePairs = 0, m_topPairs = 0, m_rearPairs = 0, m_subwoofers = 0, m_total = 0;
  // Counts typed into an edit that has not been committed yet, by edit id.
  std::map<int, unsigned> m_typed;
};
