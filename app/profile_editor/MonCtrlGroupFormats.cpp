// The group-formats page's rules: the format tree, the channel list, the format and channel edits
// and the move buttons' auto-repeat.

#include "app/profile_editor/MonCtrlGroupFormats.h"

#include <cstdio>
#include <iterator>

#include "IKvGroups.h"
#include "app/profile/GroupModel.h"
#include "platform/loop/KvLoop.h"
#include "shared/ChannelTables.h"

namespace {

// Turns a channel number into text for the list rows and the channel menu. Sixteen characters hold
// any 32-bit unsigned value: the longest has ten digits, plus the terminator.
std::string Number(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", value);
  return text;
}

}  // namespace

// Just keeps the pointers; it neither owns nor calls them. The tree and the list are filled once
// OnInitDialog brings the window. The sheet is needed for one thing, to have the fold-down page
// refreshed when formats are added or deleted here.
CMonCtrlGroupFormats::CMonCtrlGroupFormats(IMonCtrlSheet* sheet, IKvGroups* groups,
                                           IKvProfMan* profileManager)
    : m_sheet(sheet), m_groups(groups), m_profileManager(profileManager) {}

// The repeat timer's callback captures this page, so the timer has to end before the object does.
CMonCtrlGroupFormats::~CMonCtrlGroupFormats() {
  StopRepeat();
}

// The list is attached before LayoutColumns runs, because that and ShowFormat reach it through
// m_channels and not through the window. FillTree leaves no item selected, so the list starts out
// empty and the move buttons start out disabled.
bool CMonCtrlGroupFormats::OnInitDialog(IGroupFormatsWindow* window, IDialogUi* ui) {
  m_window = window;
  m_ui = ui;
  IReportList* list = window ? window->GetChannelList() : nullptr;
  m_channels.Attach(list, this);
  // Row order is the channel order of the format and MoveChannel works with row numbers, so the
  // user must not be able to sort the rows by a header click.
  m_channels.SetHeaderSorting(false);
  // Columns are made just once per list: binding to a list that already has them adds no second
  // set.
  if (list && list->GetColumnCount() == 0) {
    list->InsertColumn(0, "Channel", 60);
    list->InsertColumn(1, "Role", 100);
  }
  if (m_window) {
    m_window->SetNote("");
    m_window->EnableControl(IDC_FORMATS_MOVE_UP, false);
    m_window->EnableControl(IDC_FORMATS_MOVE_DOWN, false);
  }
  FillTree();
  LayoutColumns();
  return true;
}

// The timer is stopped first, so that no tick works on a window that is going. The roots go back
// to 0 because they are handles of the tree that goes with the window; AddCustomItem takes a zero
// root as "no tree filled".
void CMonCtrlGroupFormats::OnDestroyWindow() {
  StopRepeat();
  m_channels.Attach(nullptr, nullptr);
  m_window = nullptr;
  m_ui = nullptr;
  m_presetRoot = m_customRoot = 0;
}

// The second width is what is left over, not a second half, so an odd width loses no pixel: 161
// gives 80 and 81.
void CMonCtrlGroupFormats::LayoutColumns() {
  IReportList* list = m_channels.List();
  if (!list || list->GetColumnCount() < 2) return;
  const int width = list->GetClientRect().Width();
  list->SetColumnWidth(0, width / 2);
  // The role column takes the rest, which fits its header and the longest role.
  list->SetColumnWidth(1, width - width / 2);
}

// A linear search by id, as ids are not positions in the list. The result points into the model's
// own list and is no copy, so take what you need from it before a call that changes the formats.
// Null stands for an unknown id as well as for a missing model.
const GroupFormatDef* CMonCtrlGroupFormats::FindFormat(int id) const {
  if (!m_groups) return nullptr;
  int count = 0;
  SGroupFormat* formats = m_groups->GetFormatList(&count);
  for (int i = 0; formats && i < count; ++i)
    if (formats[i].id == id) return &formats[i];
  return nullptr;
}

// Rebuilds the whole tree from the model. Each format item carries its format id as item data
// while the two roots are inserted without one, so an id read as 0 means "a root or nothing"
// everywhere on this page.
void CMonCtrlGroupFormats::FillTree() {
  ITreeCtrl* tree = m_window ? m_window->GetTree() : nullptr;
  if (!m_groups || !tree) return;
  tree->DeleteAllItems();
  m_presetRoot = tree->InsertItem("Preset formats", 0, 0);
  m_customRoot = tree->InsertItem("Custom formats", 0, 0);
  int count = 0;
  SGroupFormat* formats = m_groups->GetFormatList(&count);
  for (int i = 0; formats && i < count; ++i) {
    const SGroupFormat& f = formats[i];
    // This entry of the format list is not offered for viewing or editing.
    if (f.id == kMultiFormat) continue;
    // The id passes through u32 on its way to 64 bits, so that a negative id is not sign-extended;
    // the readers cast back the same way, and -1 is stored as 0xFFFFFFFF and read as -1.
    tree->InsertItem(WideToUtf8Lenient(f.name), f.id < kFirstCustomFormat ? m_presetRoot : m_customRoot,
                     static_cast<u64>(static_cast<u32>(f.id)));
  }
  tree->Expand(m_presetRoot);
  tree->Expand(m_customRoot);
  // Selecting item 0 leaves nothing selected, so SelectedFormatId gives 0 after a refill until the
  // user picks a format.
  tree->SelectItem(0);
}

// Finds a format's item again by its id, for callers whose item handle may have become stale. The
// children of item 0 are the two roots and the formats sit one level below, so two loops cover the
// tree. Id 0 is refused at once, since it would stand for a root.
TreeItem CMonCtrlGroupFormats::FindFormatItem(int id) const {
  ITreeCtrl* tree = m_window ? m_window->GetTree() : nullptr;
  if (!tree || id == 0) return 0;
  for (TreeItem root : tree->GetChildren(0))
    for (TreeItem item : tree->GetChildren(root))
      if (static_cast<int>(static_cast<u32>(tree->GetItemData(item))) == id) return item;
  return 0;
}

// The page keeps no copy of the selection: it is read from the tree at each call, and a selected
// root gives 0 like no selection at all.
int CMonCtrlGroupFormats::SelectedFormatId() const {
  ITreeCtrl* tree = m_window ? m_window->GetTree() : nullptr;
  if (!tree) return 0;
  const TreeItem item = tree->GetSelectedItem();
  return item ? static_cast<int>(static_cast<u32>(tree->GetItemData(item))) : 0;
}

// With refill the rows are made anew. Without it they are rewritten in place, which keeps the
// selection and the scroll position; that needs a list that already has one row per channel of the
// selected format, as after a role change or a move, where the count stays the same.
void CMonCtrlGroupFormats::ShowFormat(bool refill) {
  if (!m_groups || !m_window) return;
  IReportList* list = m_channels.List();
  if (refill && list) list->DeleteAllItems();
  const int id = SelectedFormatId();
  const GroupFormatDef* format = id ? FindFormat(id) : nullptr;
  if (!format) {
    m_window->SetNote("");
    return;
  }
  const bool custom = id > kFirstCustomFormat;
  m_window->EnableControl(IDC_FORMATS_MOVE_UP, custom);
  m_window->EnableControl(IDC_FORMATS_MOVE_DOWN, custom);
  bool unassigned = false;
  for (int j = 0; list && j < format->channelCount; ++j) {
    const ChannelDef& channel = format->layout[j];
    // Channels are counted from 0 in the layout and shown from 1. An insertion answers with the
    // row it made, which the following lines use.
    const int row = refill ? list->InsertItem(j, Number(static_cast<unsigned>(j + 1))) : j;
    list->SetItemText(row, 0, Number(static_cast<unsigned>(j + 1)));
    // The row's data holds the channel's code. MoveChannel builds the new channel order from these
    // values, so a row without its current code would write a wrong role into the format.
    list->SetItemData(row, static_cast<u64>(static_cast<u32>(channel.code)));
    list->SetItemText(row, 1, WideToUtf8Lenient(channel.longName));
    // Code 0 is a channel without a role; one of them is enough to bring up the note below the
    // list.
    if (channel.code == 0) unassigned = true;
  }
  m_window->SetNote(unassigned ? "NOTE: Unassigned channels are not connected" : "");
}

void CMonCtrlGroupFormats::OnTreeSelectionChanged() {
  ShowFormat(true);
}

// Adds one item instead of refilling the tree, so the selection and the open branches stay as they
// are. The fold-down page is refreshed even when there is no tree here, since the model has the
// new format either way.
void CMonCtrlGroupFormats::AddCustomItem(const std::wstring& name, int id) {
  ITreeCtrl* tree = m_window ? m_window->GetTree() : nullptr;
  if (tree && m_customRoot) {
    tree->InsertItem(WideToUtf8Lenient(name), m_customRoot, static_cast<u64>(static_cast<u32>(id)));
    tree->Expand(m_customRoot);
  }
  if (m_sheet) m_sheet->RefreshFoldDownPage();
}

// Names just the kinds of use that occur: 3 and 0 give "3 source/output set(s)", 3 and 2 give "3
// source/output set(s) and 2 fold down(s)". DeleteFormat asks with at least one count above zero.
std::wstring CMonCtrlGroupFormats::DeleteQuestion(unsigned sets, unsigned foldDowns) {
  wchar_t setText[64], foldText[64];
  std::swprintf(setText, std::size(setText), L"%u source/output set(s)", sets);
  std::swprintf(foldText, std::size(foldText), L"%u fold down(s)", foldDowns);
  std::wstring uses;
  if (sets && foldDowns)
    uses = std::wstring(setText) + L" and " + foldText;
  else
    uses = sets ? setText : foldText;
  return L"Deleting a group format will also delete all source/output sets and fold downs using the "
         L"selected group format.\n\nThe selected format is currently used in " +
         uses + L".\n\nAre you sure you want to continue?";
}

void CMonCtrlGroupFormats::DeleteFormat(TreeItem item, int id) {
  unsigned sets = 0, foldDowns = 0;
  int count = 0;
  SGroup* groups = m_groups->GetGroupList(&count);
  for (int i = 0; groups && i < count; ++i) {
    // A group counts once even when the format is both its input and its output.
    if (groups[i].inFormat != id && groups[i].outFormat != id) continue;
    if (groups[i].type == GT_MATRIX)
      ++foldDowns;
    else
      ++sets;
  }
  // A format that no group uses is deleted without a question.
  if ((sets || foldDowns) && m_ui &&
      m_ui->MessageBox(DeleteQuestion(sets, foldDowns), EPromptButtons::YesNo, EPromptIcon::Question) !=
          EPromptResult::Yes)
    return;
  // The item goes even when the model keeps the format; the next fill shows the model's state.
  m_groups->RemoveFormat(id);
  if (ITreeCtrl* tree = m_window ? m_window->GetTree() : nullptr) tree->DeleteItem(item);
  // The deleted item was the one shown, so the channel list is emptied and filled again for
  // whatever the tree has selected now.
  ShowFormat(true);
  if (m_sheet) m_sheet->RefreshFoldDownPage();
}

// Builds the menu by what was clicked: empty space or a root offers just creation, a preset adds
// copying, a custom format adds renaming and deleting as well. The format id is read before the
// menu opens and is what identifies the format afterwards, not the item handle.
void CMonCtrlGroupFormats::OnContextMenu(TreeItem item) {
  ITreeCtrl* tree = m_window ? m_window->GetTree() : nullptr;
  if (!m_groups || !tree || !m_ui) return;
  if (item) tree->SelectItem(item);
  const int id = item ? static_cast<int>(static_cast<u32>(tree->GetItemData(item))) : 0;
  CPopupMenu menu;
  menu.AppendItem(ID_CREATE_FORMAT, "Create new format...");
  if (id != 0) menu.AppendItem(ID_COPY_FORMAT, "Copy format");
  if (id >= kFirstCustomFormat) {
    menu.AppendItem(ID_RENAME_FORMAT, "Rename format");
    menu.AppendItem(ID_DELETE_FORMAT, "Delete format");
  }
  const u32 chosen = m_ui->TrackPopupMenu(menu);
  // The menu's loop runs what waits meanwhile (a rename's end, a refill): a command for a format
  // goes to its item as the tree holds it now, and is dropped when it went.
  tree = m_window ? m_window->GetTree() : nullptr;
  if (!chosen || !tree) return;
  if (item && id != 0 && !(item = FindFormatItem(id))) return;
  switch (chosen) {
    case ID_CREATE_FORMAT: {
      int newId = -1;
      std::wstring name;
      // The dialog can end with OK and still bring no format: the id is then negative, and no item
      // is added.
      if (m_window->RunFormatGenerator(m_groups, &newId, &name) && newId >= 0) AddCustomItem(name, newId);
      break;
    }
    case ID_COPY_FORMAT: {
      const GroupFormatDef* format = FindFormat(id);
      if (!format || format->channelCount <= 0 || !format->layout) break;
      std::vector<int> codes;
      for (int j = 0; j < format->channelCount; ++j) codes.push_back(format->layout[j].code);
      // The name and the codes are copied into locals before the model is called, so nothing read
      // after AddFormat depends on the old format's entry.
      const std::wstring name = format->name + L" Copy";
      const int newId = m_groups->AddFormat(static_cast<unsigned>(codes.size()), name, codes.data());
      if (newId >= 0) AddCustomItem(name, newId);
      break;
    }
    case ID_RENAME_FORMAT:
      if (id >= kFirstCustomFormat) tree->EditLabel(item);
      break;
    case ID_DELETE_FORMAT:
      if (id >= kFirstCustomFormat) DeleteFormat(item, id);
      break;
    default:
      break;
  }
}

bool CMonCtrlGroupFormats::OnBeginLabelEdit(TreeItem item) {
  ITreeCtrl* tree = m_window ? m_window->GetTree() : nullptr;
  return tree && item && static_cast<int>(static_cast<u32>(tree->GetItemData(item))) > kFirstCustomFormat;
}

bool CMonCtrlGroupFormats::OnEndLabelEdit(TreeItem item, const std::string& text, bool cancelled) {
  ITreeCtrl* tree = m_window ? m_window->GetTree() : nullptr;
  // A cancelled edit and an emptied name are both refused, which leaves the format's name as it
  // was.
  if (!m_groups || !tree || cancelled || text.empty()) return false;
  const int id = static_cast<int>(static_cast<u32>(tree->GetItemData(item)));
  // A rename only: no count and no codes. The tree shows the typed name whatever the model says.
  m_groups->ModifyFormat(id, 0, Utf8ToWideLenient(text), nullptr);
  tree->SetItemText(item, text);
  return true;
}

// Offers the roles for the selected row of a custom format. The whole code list is copied first,
// because the model is given all channels of the format again and not the one that changed.
void CMonCtrlGroupFormats::OnChannelContextMenu() {
  IReportList* list = m_channels.List();
  if (!m_groups || !list || !m_ui) return;
  const int id = SelectedFormatId();
  const int row = list->GetNextSelected(-1);
  const GroupFormatDef* format = id >= kFirstCustomFormat ? FindFormat(id) : nullptr;
  if (!format || row < 0 || row >= format->channelCount || !format->layout) return;
  std::vector<int> codes;
  for (int j = 0; j < format->channelCount; ++j) codes.push_back(format->layout[j].code);
  const int own = codes[static_cast<std::size_t>(row)];
  // The channel's present role is checked, and a role that another channel of the format holds is
  // grayed, so each role is given once. Code 0 is left out of that rule: any number of channels
  // may be without a role.
  auto flags = [&](int code) {
    unsigned f = 0;
    if (code == own) return static_cast<unsigned>(MENU_CHECKED);
    if (code != 0)
      for (int c : codes)
        if (c == code) f |= MENU_GRAYED;
    return f;
  };
  CPopupMenu menu;
  // A code is the type's table index in the high part and a number counted from 0 in the low byte.
  // Menu ids are the code plus 1, because an id of 0 means that nothing was chosen: type 6, number
  // 2 has the code 0x601 and the id 0x602.
  for (std::size_t t = 0; t < std::size(ChannelTypeTable); ++t) {
    const int code = static_cast<int>(t) << 8;
    const unsigned max = ChannelTypeMaxCount[t];
    const std::string name = WideToUtf8Lenient(ChannelTypeTable[t].longName);
    // A type that occurs at most once is an entry of its own; the others open a submenu with their
    // numbers.
    if (max <= 1) {
      menu.AppendItem(static_cast<u32>(code + 1), name, flags(code));
      continue;
    }
    CPopupMenu& sub = menu.AppendSubMenu(name);
    for (unsigned n = 1; n <= max; ++n)
      sub.AppendItem(static_cast<u32>(code) + n, Number(n), flags(code + static_cast<int>(n) - 1));
  }
  const u32 chosen = m_ui->TrackPopupMenu(menu);
  if (chosen == 0) return;
  // Undoes the offset of the menu ids: 0x602 becomes the code 0x601 again, and id 1 becomes 0, the
  // channel without a role.
  codes[static_cast<std::size_t>(row)] = static_cast<int>(chosen) - 1;
  // The result is not looked at: the list is rewritten from the model's format as it stands.
  m_groups->ModifyFormat(id, static_cast<unsigned>(codes.size()), format->name, codes.data());
  ShowFormat(false);
}

// Swaps the selected channel with its neighbour, writes the new order to the model and moves the
// selection along with the channel. Because the selection follows, calling it again carries the
// same channel one row further, which is what the auto-repeat relies on.
bool CMonCtrlGroupFormats::MoveChannel(bool up) {
  IReportList* list = m_channels.List();
  ITreeCtrl* tree = m_window ? m_window->GetTree() : nullptr;
  if (!m_groups || !list || !tree) return false;
  const TreeItem item = tree->GetSelectedItem();
  const int id = item ? static_cast<int>(static_cast<u32>(tree->GetItemData(item))) : 0;
  const int count = list->GetItemCount();
  const int row = list->GetNextSelected(-1);
  if (id < kFirstCustomFormat || row < 0 || count == 0) return false;
  // The first row cannot go up and the last cannot go down. The caller gets false, which also ends
  // a running repeat.
  if (up ? row == 0 : row >= count - 1) return false;
  const int target = up ? row - 1 : row + 1;
  std::vector<int> codes;
  // The order comes from the codes kept in the rows, and the swap is made on this copy. When the
  // model refuses it, the list still shows the old order.
  for (int r = 0; r < count; ++r) codes.push_back(static_cast<int>(static_cast<u32>(list->GetItemData(r))));
  std::swap(codes[static_cast<std::size_t>(row)], codes[static_cast<std::size_t>(target)]);
  if (!m_groups->ModifyFormat(id, static_cast<unsigned>(count), Utf8ToWideLenient(tree->GetItemText(item)),
                              codes.data()))
    return false;
  // The rows stay and just their contents change, so the selection is still on the old row and has
  // to be moved by hand.
  ShowFormat(false);
  list->SetItemState(row, 0, LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
  list->SetItemState(target, LIST_STATE_SELECTED | LIST_STATE_FOCUSED,
                     LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
  // Into view: the list scrolls by the part of the row that lies outside its rows' area.
  const SListRect cell = list->GetSubItemRect(target, 0);
  const SListRect client = list->GetClientRect();
  const int top = list->GetHeaderRect().bottom;
  if (cell.top < top)
    list->Scroll(0, cell.top - top);
  else if (cell.bottom > client.bottom)
    list->Scroll(0, cell.bottom - client.bottom);
  // Tells whether the next step would be possible: of four rows, moving row 1 down gives target 2
  // and true, as 2 is less than 3; moving row 1 up gives target 0 and false.
  return up ? target != 0 : target < count - 1;
}

// May be called when no timer runs. The tick count goes back to 0, so the next press waits its
// full delay again.
void CMonCtrlGroupFormats::StopRepeat() {
  if (m_timer) KillTimer(nullptr, m_timer);
  m_timer = 0;
  m_ticks = 0;
}

// A press moves the channel at once and starts the timer if another step is possible. A double
// click moves too, so that a quick second click is not lost, but starts no repeat. Releasing the
// button ends the repeat wherever the mouse is. The result is false in each case, so the controls
// still get their message.
bool CMonCtrlGroupFormats::PreTranslateMouse(EMouse message, int controlId) {
  if (message == EMouse::LeftUp) {
    StopRepeat();
    return false;
  }
  m_ticks = 0;
  m_heldButton = 0;
  bool more = false;
  if (controlId == IDC_FORMATS_MOVE_UP)
    more = MoveChannel(true);
  else if (controlId == IDC_FORMATS_MOVE_DOWN)
    more = MoveChannel(false);
  if (message == EMouse::LeftDown && more) {
    m_heldButton = controlId;
    m_timer = KvSetTimer(m_timer, kRepeatMs, [this] { OnTimer(); });
  }
  return false;
}

// The first five ticks just count, and the sixth moves: at 100 ms a tick the repeat begins about
// 600 ms after the press. The count then stays at five, so each further tick moves one row until
// MoveChannel reports the end or a failure.
void CMonCtrlGroupFormats::OnTimer() {
  if (m_ticks < kRepeatDelayTicks) {
    ++m_ticks;
    return;
  }
  bool more = false;
  if (m_heldButton == IDC_FORMATS_MOVE_UP)
    more = MoveChannel(true);
  else if (m_heldButton == IDC_FORMATS_MOVE_DOWN)
    more = MoveChannel(false);
  if (!more) StopRepeat();
}

// --- the "Create group format" dialog -------------------------------------------------------------

CGrpFrmtGen::CGrpFrmtGen(IKvGroups* groups, int* formatId, std::wstring* name)
    : m_groups(groups), m_formatId(formatId), m_name(name) {}

// Zero counts are shown as empty edits, and OK stays disabled until at least one channel is
// counted.
void CGrpFrmtGen::OnInitDialog(IGrpFrmtGenWindow* window) {
  m_window = window;
  for (int id :
       {IDC_GEN_SIDE_PAIRS, IDC_GEN_TOP_PAIRS, IDC_GEN_REAR_PAIRS, IDC_GEN_SUBWOOFERS, IDC_GEN_TOTAL})
    Show(id);
  if (m_window) m_window->EnableOk(m_total != 0);
}

bool CGrpFrmtGen::IsNumberEdit(int id) {
  return id == IDC_GEN_SIDE_PAIRS || id == IDC_GEN_TOP_PAIRS || id == IDC_GEN_REAR_PAIRS ||
         id == IDC_GEN_SUBWOOFERS || id == IDC_GEN_TOTAL;
}

// The place where an edit's committed number is stored, for writing; null for ids that are no
// number edit, such as the name and the check boxes.
unsigned* CGrpFrmtGen::Slot(int id) {
  switch (id) {
    case IDC_GEN_SIDE_PAIRS:
      return &m_sidePairs;
    case IDC_GEN_TOP_PAIRS:
      return &m_topPairs;
    case IDC_GEN_REAR_PAIRS:
      return &m_rearPairs;
    case IDC_GEN_SUBWOOFERS:
      return &m_subwoofers;
    case IDC_GEN_TOTAL:
      return &m_total;
    default:
      return nullptr;
  }
}

unsigned CGrpFrmtGen::Value(int id) const {
  switch (id) {
    case IDC_GEN_SIDE_PAIRS:
      return m_sidePairs;
    case IDC_GEN_TOP_PAIRS:
      return m_topPairs;
    case IDC_GEN_REAR_PAIRS:
      return m_rearPairs;
    case IDC_GEN_SUBWOOFERS:
      return m_subwoofers;
    case IDC_GEN_TOTAL:
      return m_total;
    default:
      return 0;
  }
}

void CGrpFrmtGen::Show(int id) {
  const unsigned* slot = Slot(id);
  if (!m_window || !slot) return;
  m_window->SetText(id, *slot ? std::to_string(*slot) : std::string());
}

// A count still being typed wins over the committed one, so the total and the resulting channels
// agree with what the edits show.
unsigned CGrpFrmtGen::Count(int id) const {
  const auto typed = m_typed.find(id);
  return typed != m_typed.end() ? typed->second : Value(id);
}

// A pair counts as two channels: left and right checked, two side pairs and one subwoofer give 2 +
// 4 + 1 = 7. With all boxes checked and each count at its limit the sum is 5 + 24 + 24 + 16 + 8 =
// 77, below kMaxChannels.
unsigned CGrpFrmtGen::CountChannels() const {
  unsigned count = 0;
  if (m_window)
    for (int id : {IDC_GEN_LEFT, IDC_GEN_LEFT_CENTER, IDC_GEN_CENTER, IDC_GEN_RIGHT_CENTER, IDC_GEN_RIGHT})
      if (m_window->IsChecked(id)) ++count;
  return count + 2 * Count(IDC_GEN_SIDE_PAIRS) + 2 * Count(IDC_GEN_TOP_PAIRS) +
         2 * Count(IDC_GEN_REAR_PAIRS) + Count(IDC_GEN_SUBWOOFERS);
}

// The total follows the selection, so a larger total entered before is replaced. Extra channels
// have to be asked for after the last change of a count or a box.
void CGrpFrmtGen::UpdateTotal() {
  m_total = CountChannels();
  Show(IDC_GEN_TOTAL);
  if (m_window) m_window->EnableOk(m_total != 0);
}

// Numbers outside the edit's limits are taken to the nearest limit. The total cannot go below the
// channels already selected: with 7 selected, 5 becomes 7, 20 stays and 200 becomes 128.
bool CGrpFrmtGen::TypedValue(int id, unsigned* value) const {
  if (!m_window || !IsNumberEdit(id)) return false;
  unsigned low = 0, high = 12;
  if (id == IDC_GEN_REAR_PAIRS || id == IDC_GEN_SUBWOOFERS) high = 8;
  if (id == IDC_GEN_TOTAL) {
    low = CountChannels();
    high = kMaxChannels;
  }
  float parsed = 0.0f;
  if (!ParseFloat(m_window->GetText(id).c_str(), &parsed)) return false;
  // The limits are checked on the float, before the conversion, since converting a float that does
  // not fit into unsigned is undefined. A fraction is cut off: 2.9 becomes 2.
  if (parsed < static_cast<float>(low))
    *value = low;
  else if (parsed > static_cast<float>(high))
    *value = high;
  else
    *value = static_cast<unsigned>(parsed);
  return true;
}

// Makes the edit's text the stored number and shows it normalized. The pending count is dropped
// first, so that from here on the stored number counts. Committing a count recalculates the total;
// committing the total must not, or a larger number typed there would be lost at once.
void CGrpFrmtGen::CommitEdit(int id) {
  unsigned* slot = Slot(id);
  if (!slot || !m_window) return;
  m_typed.erase(id);
  TypedValue(id, slot);  // text that does not parse keeps the value
  Show(id);
  if (id != IDC_GEN_TOTAL) {
    UpdateTotal();
    return;
  }
  m_window->EnableOk(m_total != 0);
}

// The text in the edit is not rewritten here, even when its number is limited, so the user can go
// on typing. The edit of the total is left out: its number is taken on commit.
void CGrpFrmtGen::OnCountTyped(int id) {
  if (!IsNumberEdit(id) || id == IDC_GEN_TOTAL) return;
  unsigned value = 0;
  if (TypedValue(id, &value))
    m_typed[id] = value;
  else
    m_typed.erase(id);
  UpdateTotal();
}

// The pending count is removed before the total is recalculated, so the committed number counts
// again. If nothing was pending the total is left alone, and a larger total entered by hand
// survives the Escape.
void CGrpFrmtGen::RestoreEdit(int id) {
  const bool typed = m_typed.erase(id) > 0;
  Show(id);
  if (typed) UpdateTotal();
}

// The order is fixed: fronts from left to right, side, top and rear pairs with left and right
// alternating, then subwoofers. What is missing up to the total is filled with code 0. Left and
// right checked, one subwoofer and a total of 5 give 0x100, 0x200, 0x600, 0, 0.
std::vector<int> CGrpFrmtGen::ChannelCodes() const {
  const unsigned total = m_total > kMaxChannels ? kMaxChannels : m_total;
  std::vector<int> codes;
  auto add = [&](int code) {
    // Codes beyond the total are dropped, so the result has exactly as many entries as the total
    // says, at most kMaxChannels.
    if (codes.size() < total) codes.push_back(code);
  };
  const std::pair<int, int> fronts[] = {{IDC_GEN_LEFT, 0x100},
                                        {IDC_GEN_LEFT_CENTER, 0x400},
                                        {IDC_GEN_CENTER, 0x300},
                                        {IDC_GEN_RIGHT_CENTER, 0x500},
                                        {IDC_GEN_RIGHT, 0x200}};
  for (const auto& [id, code] : fronts)
    if (m_window && m_window->IsChecked(id)) add(code);
  for (unsigned k = 0; k < Count(IDC_GEN_SIDE_PAIRS); ++k)
    add(0x800 + static_cast<int>(k)), add(0x900 + static_cast<int>(k));
  for (unsigned k = 0; k < Count(IDC_GEN_TOP_PAIRS); ++k)
    add(0xC00 + static_cast<int>(k)), add(0xD00 + static_cast<int>(k));
  for (unsigned k = 0; k < Count(IDC_GEN_REAR_PAIRS); ++k)
    add(0xA00 + static_cast<int>(k)), add(0xB00 + static_cast<int>(k));
  for (unsigned k = 0; k < Count(IDC_GEN_SUBWOOFERS); ++k) add(0x600 + static_cast<int>(k));
  while (codes.size() < total) codes.push_back(0);
  return codes;
}

// True closes the dialog even when the model refused the format; the caller tells that by the id.
// An empty name is replaced by a default, and the name really used is handed back, so the caller's
// tree item matches the model.
bool CGrpFrmtGen::OnOK() {
  if (!m_groups || m_total == 0 || !m_window) return false;
  const std::vector<int> codes = ChannelCodes();
  const std::string text = m_window->GetText(IDC_GEN_NAME);
  const std::wstring name = text.empty() ? std::wstring(L"New Group Format") : Utf8ToWideLenient(text);
  const int id = m_groups->AddFormat(static_cast<unsigned>(codes.size()), name, codes.data());
  if (m_formatId) *m_formatId = id;
  if (m_name) *m_name = name;
  return true;
}
