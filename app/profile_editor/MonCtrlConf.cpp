// The monitor-profile sheet's rules: its pages, registrations, fan-out and capacity warning.

#include "app/profile_editor/MonCtrlConf.h"

#include <cstdio>

#include "DevInfo.h"
#include "IKvGroups.h"
#include "IKvInvent.h"
#include "IKvInventParam.h"
#include "IKvParams.h"
#include "IKvProfMan.h"
#include "app/profile_editor/MonCtrlFoldDown.h"
#include "app/profile_editor/MonCtrlGroupFormats.h"
#include "app/profile_editor/MonCtrlGroups.h"
#include "app/profile_editor/MonCtrlGulmo.h"
#include "app/profile_editor/MonCtrlSelva.h"
#include "shared/UnitTables.h"

namespace {

// The editor's pages in sheet order; the desktop controller's page comes and goes with the
// profile unit.
SMonCtrlPages StandardPages(CMonCtrlConf& sheet) {
  SMonCtrlPages pages;
  IKvGroups* groups = sheet.Groups();
  IKvProfMan* profiles = sheet.ProfileManager();
  SRemotePageEnv remotes;
  remotes.inventory = sheet.Env().inventory;
  // The wrapper keeps its own copy of the function and fits it to callers that pass a plain
  // SDevInfo*. Without the test, an empty function would be wrapped into one that looks set and
  // throws std::bad_function_call when called.
  if (sheet.Env().unitRecordOf)
    remotes.unitRecordOf = [of = sheet.Env().unitRecordOf](SDevInfo* device) { return of(device); };
  // The order here is more than tab order: m_shown starts from it, so it also decides which page
  // hears a notification first and can stop it with a non-zero answer.
  pages.fixed.push_back(std::make_unique<CMonCtrlGroups>(&sheet, groups, profiles, sheet.Env()));
  pages.fixed.push_back(std::make_unique<CMonCtrlFoldDown>(groups, profiles));
  pages.fixed.push_back(std::make_unique<CMonCtrlGroupFormats>(&sheet, groups, profiles));
  pages.fixed.push_back(std::make_unique<CMonCtrlGulmo>(groups, profiles, remotes));
  pages.selva = std::make_unique<CMonCtrlSelva>(groups, profiles, remotes);
  return pages;
}

}  // namespace

CMonCtrlConf::CMonCtrlConf(IKvGroups* groups, IKvProfMan* profileManager, SMonCtrlEnv env,
                           PageMaker makePages)
    : m_groups(groups), m_profileManager(profileManager), m_env(std::move(env)) {
  // With either face missing, the parameter and configuration pointers stay null, and OnInitDialog
  // and OnDestroy pass over them.
  if (groups && profileManager) {
    m_monitorParams = profileManager->GetMonitorParams(0);
    m_gulmoConfig = profileManager->GetGulmoConfig();
  }
  // The maker reads the sheet through Groups(), ProfileManager() and Env(), so those members must
  // be set by now. The sheet still has no pages at this point: FindPage gives null, and
  // UpdateSelvaPage returns at once because m_pages.selva is not there yet.
  m_pages = makePages ? makePages(*this) : StandardPages(*this);
  // Only the fixed pages go into the sheet here. The selva page is owned from the start but waits
  // for UpdateSelvaPage to show it.
  if (groups && profileManager)
    for (auto& page : m_pages.fixed)
      if (page) m_shown.push_back(page.get());
}

CMonCtrlConf::~CMonCtrlConf() {
  // Unregistering comes first so that no notification is handed to a page being deleted. It does
  // no harm when the window's end has already called it, since m_registered is then false. m_shown
  // holds plain pointers into m_pages and is emptied before their owners let go.
  OnDestroy();
  // The pages go in the reverse order of their making.
  m_shown.clear();
  m_pages.selva.reset();
  while (!m_pages.fixed.empty()) m_pages.fixed.pop_back();
}

bool CMonCtrlConf::OnInitDialog(IMonCtrlSheetWindow* window, IDialogUi* ui) {
  m_ui = ui;
  // The tabs are made one by one; a page that changes the sheet while its window is being made
  // (the groups page shows or hides the desktop controller's page) is taken into account here
  // before the window follows the sheet's changes by itself.
  for (unsigned i = 0; window && i < m_shown.size(); ++i) window->InsertPage(i, m_shown[i]);
  // Set only after the loop, or a page added meanwhile would get two tabs. With four fixed pages,
  // if making the first tab adds the selva page, InsertPage puts it at 4 without touching a
  // window; the loop reads the size again, finds five, and makes its tab at 4.
  m_window = window;

  // Each handle is kept because OnDestroy must give it back to the same source. A source that is
  // null is skipped here and there alike.
  if (m_groups) m_grpHandle = m_groups->RegisterGrpCallback(this);
  if (m_env.inventory) m_inventHandle = m_env.inventory->RegisterInventCallback(this);
  if (m_env.inventoryParam) m_inventParamHandle = m_env.inventoryParam->RegisterParCallback(this);
  if (m_monitorParams) m_parHandle = m_monitorParams->RegisterParCallback(this);
  if (m_gulmoConfig) m_gulmoHandle = m_gulmoConfig->RegisterConfCallback(this);
  m_registered = true;
  return true;
}

void CMonCtrlConf::OnDestroy() {
  if (m_registered) {
    // Cleared before the calls below, so that an OnDestroy arriving from within one of them does
    // not unregister a second time.
    m_registered = false;
    if (m_groups) m_groups->UnregisterGrpCallback(m_grpHandle);
    if (m_env.inventory) m_env.inventory->UnregisterInventCallback(m_inventHandle);
    if (m_env.inventoryParam) m_env.inventoryParam->UnregisterParCallback(m_inventParamHandle);
    if (m_monitorParams) m_monitorParams->UnregisterParCallback(m_parHandle);
    if (m_gulmoConfig) m_gulmoConfig->UnregisterConfCallback(m_gulmoHandle);
    m_grpHandle = m_inventHandle = m_inventParamHandle = m_parHandle = m_gulmoHandle = 0;
  }
  m_window = nullptr;
  m_ui = nullptr;
}

CMonCtrlPage* CMonCtrlConf::GetPage(unsigned position) const {
  return position < m_shown.size() ? m_shown[position] : nullptr;
}

bool CMonCtrlConf::IsSelvaPageShown() const {
  if (!m_pages.selva) return false;
  for (CMonCtrlPage* page : m_shown)
    if (page == m_pages.selva.get()) return true;
  return false;
}

// A position past the end is taken as the end. m_shown changes before the window is told, so a
// window that asks the sheet during the call already sees the new order; before OnInitDialog has
// set m_window, only the list changes.
void CMonCtrlConf::InsertPage(unsigned position, CMonCtrlPage* page) {
  if (position > m_shown.size()) position = static_cast<unsigned>(m_shown.size());
  m_shown.insert(m_shown.begin() + position, page);
  if (m_window) m_window->InsertPage(position, page);
}

// Only the pointer leaves m_shown. The page itself stays in m_pages, so it can be inserted again
// later with its state.
void CMonCtrlConf::RemovePage(unsigned position) {
  if (position >= m_shown.size()) return;
  m_shown.erase(m_shown.begin() + position);
  if (m_window) m_window->RemovePage(position);
}

// Compares what the device calls for with what is shown and acts only on a difference, so repeated
// calls for the same unit change nothing. A null device leaves the sheet as it is.
void CMonCtrlConf::UpdateSelvaPage(const SDevInfo* device) {
  if (!device || !m_pages.selva) return;
  const bool selva = UnitFamilyOf(device->typeName) == tUnitFamily::Desk;
  const bool shown = IsSelvaPageShown();
  if (selva && !shown) {
    // After the fixed pages: the hardware-remote page is the last of them.
    InsertPage(static_cast<unsigned>(m_shown.size()), m_pages.selva.get());
  } else if (!selva && shown) {
    for (unsigned i = 0; i < m_shown.size(); ++i)
      if (m_shown[i] == m_pages.selva.get()) {
        // The erase moves the later entries down by one; the page is in the sheet once at most, so
        // the search ends here.
        RemovePage(i);
        break;
      }
  }
}

void CMonCtrlConf::OnImportFromProfile() {
  // An import that was cancelled, or is not provided, leaves the pages untouched.
  if (!m_env.importProfile || !m_env.importProfile()) return;
  if (auto* formats = FindPage<CMonCtrlGroupFormats>()) {
    formats->FillTree();
    formats->ShowFormat(true);
  }
  RefreshFoldDownPage();
}

void CMonCtrlConf::RefreshFoldDownPage() {
  if (auto* foldDown = FindPage<CMonCtrlFoldDown>()) foldDown->RefreshMatrix();
}

// Finds the pages for a face by dynamic_cast, so a page joins in just by implementing the
// interface, and the others are skipped. If three pages answer 0, 5 and 0, the third is never
// asked and 5 is returned; with no page for the face the result is 0. Indexing also matters: an
// insertion during a call may move the vector's storage, which would break an iterator.
template <typename I, typename R, typename Call>
R CMonCtrlConf::FanOut(Call&& call) {
  R result = 0;
  // The count is read on every step: a handler may add or remove a page.
  for (unsigned i = 0; i < m_shown.size() && result == 0; ++i)
    if (auto* face = dynamic_cast<I*>(m_shown[i])) result = call(*face);
  return result;
}

std::wstring CMonCtrlConf::CapacityWarning(unsigned functionsRequired, unsigned functionsAvailable,
                                           unsigned inputsRequired, unsigned inputsAvailable) {
  // Needing exactly what is available is still fine: 8 of 8 gives no warning, 9 of 8 does.
  const bool functions = functionsRequired > functionsAvailable;
  const bool inputs = inputsRequired > inputsAvailable;
  if (!functions && !inputs) return {};
  std::string text = "Invalid configuration\n";
  // Each message takes little more than 100 characters even with two ten-digit numbers, so 200 is
  // enough.
  char buffer[200];
  if (functions) {
    std::snprintf(
        buffer, sizeof buffer,
        "The current configuration requires %u sum functions.\nOnly %u sum functions are available.\n",
        functionsRequired, functionsAvailable);
    text += buffer;
  }
  if (inputs) {
    std::snprintf(buffer, sizeof buffer,
                  "The current configuration requires %u sum inputs.\nOnly %u sum inputs are available.",
                  inputsRequired, inputsAvailable);
    text += buffer;
  }
  // Widening character by character is correct only because the text is plain ASCII.
  return std::wstring(text.begin(), text.end());
}

HRESULT CMonCtrlConf::OnGroupChanged(unsigned event, int groupId, int element) {
  if (!m_groups) return E_ACCESSDENIED;
  const HRESULT result = FanOut<IKvGrpCallback, HRESULT>(
      [&](IKvGrpCallback& page) { return page.OnGroupChanged(event, groupId, element); });
  // A name change, a number change or both together cannot exceed this mask, so they skip the
  // capacity check; an event with a higher bit set goes through it.
  if (event > (GE_NAME | GE_NUMBER)) {
    unsigned functionsAvailable = 0, functionsRequired = 0, inputsAvailable = 0;
    int inputsRequired = 0;
    m_groups->GetCapacity(&functionsAvailable, &functionsRequired, &inputsAvailable, &inputsRequired);
    // The required inputs come back signed. A negative count becomes 0 first, since -1 cast to
    // unsigned would be 4294967295 and raise a warning.
    const std::wstring warning =
        CapacityWarning(functionsRequired, functionsAvailable,
                        inputsRequired > 0 ? static_cast<unsigned>(inputsRequired) : 0u, inputsAvailable);
    // The box comes after the pages have handled the event and does not alter their answer.
    // Without a ui, before OnInitDialog or after OnDestroy, the warning is dropped.
    if (!warning.empty() && m_ui) m_ui->MessageBox(warning, EPromptButtons::Ok, EPromptIcon::Warning);
  }
  return result;
}

HRESULT CMonCtrlConf::OnProfileChanged(unsigned flags, unsigned profile) {
  return FanOut<IKvGrpCallback, HRESULT>(
      [&](IKvGrpCallback& page) { return page.OnProfileChanged(flags, profile); });
}

tKvResult CMonCtrlConf::OnParChanged(int event, u32 index, float value, const std::wstring* text) {
  return FanOut<IKvParCallback, tKvResult>(
      [&](IKvParCallback& page) { return page.OnParChanged(event, index, value, text); });
}

HRESULT CMonCtrlConf::OnUnitStateChanged(std::wstring name, int state) {
  // Each page gets a name of its own, which it may keep or change.
  return FanOut<IKvInventCallback, HRESULT>(
      [&](IKvInventCallback& page) { return page.OnUnitStateChanged(std::wstring(name), state); });
}

HRESULT CMonCtrlConf::OnUnitListChanged(unsigned count, const SUnitEntry* list) {
  return FanOut<IKvInventCallback, HRESULT>(
      [&](IKvInventCallback& page) { return page.OnUnitListChanged(count, list); });
}

tKvResult CMonCtrlConf::OnUnitParChanged(SSerialInfo* port, SDevInfo* device, int event, unsigned index,
                                         float value, const std::wstring* text) {
  return FanOut<IKvInventParamCB, tKvResult>(
      [&](IKvInventParamCB& page) { return page.OnUnitParChanged(port, device, event, index, value, text); });
}

HRESULT CMonCtrlConf::OnGulmoConfChanged(int event, unsigned remote, unsigned layer, int key,
                                         const SKeyAssign* assignment) {
  return FanOut<IKvGulmoConfCallback, HRESULT>([&](IKvGulmoConfCallback& page) {
    // Each page gets an assignment of its own, which it may keep or change.
    SKeyAssign copy = assignment ? *assignment : SKeyAssign{};
    // The copy lasts only until this page's call returns, so a page keeps the contents, not the
    // pointer. Null is passed on as null, so that a page can tell it from an empty assignment.
    return page.OnGulmoConfChanged(event, remote, layer, key, assignment ? &copy : nullptr);
  });
}
