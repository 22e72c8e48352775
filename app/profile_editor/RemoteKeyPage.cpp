// The remote pages' shared part: the switch list's assignment texts and menu, and the
// notifications both pages follow alike.

#include "app/profile_editor/RemoteKeyPage.h"

#include "IKvGroups.h"
#include "IKvInvent.h"
#include "IKvParams.h"
#include "IKvProfMan.h"
#include "app/profile_editor/KeyAssignMenu.h"

namespace {

constexpr u32 kUnitSerial = 0x1000020;
constexpr u32 kUnitIdParam = 0x1000028;
constexpr u32 kUnitName = 0x1000038;

}  // namespace

CRemoteKeyPage::CRemoteKeyPage(IKvGroups* groups, IKvProfMan* profileManager, SRemotePageEnv env)
    : m_groups(groups), m_profileManager(profileManager), m_env(std::move(env)) {
  // With either model missing, neither pointer is fetched, and the methods that need them return
  // early.
  if (m_groups && m_profileManager) {
    m_monitorSet = m_profileManager->GetMonitorParams(0);
    m_config = m_profileManager->GetGulmoConfig();
  }
}

int CRemoteKeyPage::ShowAssignment(unsigned control, const SKeyAssign& assignment) {
  if (!m_groups || !m_monitorSet || !HasWindow()) return -1;
  // Rows are found by control number, not position. Columns 1 to 4 are rewritten, column 0 keeps
  // the control's name, and the row is returned so that a caller can add to it, as the desk page
  // does with the colour.
  const int row = FindRowByData(*m_switches, control);
  if (row < 0) return -1;
  const SKeyAssignTexts texts = KeyAssignTexts(*m_groups, *m_monitorSet, assignment);
  m_switches->SetItemText(row, 1, texts.monitor);
  m_switches->SetItemText(row, 2, texts.group);
  m_switches->SetItemText(row, 3, texts.element);
  m_switches->SetItemText(row, 4, texts.function);
  return row;
}

u32 CRemoteKeyPage::TrackAssignMenu(int row, unsigned levelControl, unsigned* control) {
  if (!m_groups || !m_monitorSet || !m_config || !HasWindow() || !m_ui) return 0;
  if (row >= 0)
    m_switches->SetItemState(row, LIST_STATE_SELECTED | LIST_STATE_FOCUSED,
                             LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
  // With no row under the mouse, the menu applies to the row already selected, if there is one.
  const int selected = m_switches->GetNextSelected(-1);
  if (selected < 0) return 0;
  *control = static_cast<unsigned>(m_switches->GetItemData(selected));
  CPopupMenu menu;
  BuildKeyAssignMenu(menu, *m_groups, *m_monitorSet, *control == levelControl);
  const u32 chosen = m_ui->TrackPopupMenu(menu);
  // An id that is not in this menu counts as cancelled.
  return chosen && menu.Find(chosen) ? chosen : 0;
}

// True only for a change of one of the three unit parameters above. On false, result holds what
// the notification should return: KV_BAD_ARG without a group model or a usable unit record,
// otherwise 0.
bool CRemoteKeyPage::IsIdentityChange(SDevInfo* device, unsigned index, tKvResult* result) const {
  *result = 0;
  if (!HasWindow()) return false;
  if (!m_groups) {
    *result = KV_BAD_ARG;
    return false;
  }
  if (!device) return false;
  const SUnitRecord* record = RemoteUnitRecord(m_env, device);
  if (!record || !record->params) {
    *result = KV_BAD_ARG;
    return false;
  }
  SParamDesc desc;
  // The index is the unit's own numbering, so it is translated to a parameter id before comparing.
  if (record->params->GetParamDesc(index, &desc) != KV_OK) return false;
  return desc.paramId == kUnitSerial || desc.paramId == kUnitIdParam || desc.paramId == kUnitName;
}

HRESULT CRemoteKeyPage::OnGroupChanged(unsigned event, int, int) {
  // The rows show group texts, so a rename refills the whole list.
  if (event == GE_NAME) FillSwitchList();
  return 0;
}
