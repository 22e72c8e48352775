/*
 * Gives the monitor views their row texts, tooltips, button states and a shared button face. Row
 * texts come back empty when the descriptor cannot be read, so callers pass them on without a
 * check. SetButtonAvailable detaches a button in its grid, and DimUnavailable later finds such
 * buttons by their missing mouse flag.
 */
#include "gui/monitor/MonCommon.h"

#include "shared/Conversions.h"

namespace monview {

std::string RowName(IKvParams* params, u32 row) {
  SParamDesc desc;
  if (!params || params->GetParamDesc(row, &desc) != KV_OK || !desc.name) return {};
  return CConversions::WideToUtf8Lenient(*desc.name);
}

std::string RowUnit(IKvParams* params, u32 row) {
  SParamDesc desc;
  if (!params || params->GetParamDesc(row, &desc) != KV_OK || !desc.unit) return {};
  return CConversions::WideToUtf8Lenient(*desc.unit);
}

void SetTip(CView* view, const std::string& title, const char* text) {
  if (!view) return;
  view->setTooltipText(text && *text ? text : nullptr);
  view->setTooltipTitle(title.empty() ? nullptr : title.c_str());
}

void SetButtonAvailable(CButArr* grid, unsigned position, bool available) {
  if (!grid) return;
  grid->SetButtonAttached(static_cast<int>(position), available);
  if (CKvButton* b = grid->GetButton(position)) {
    b->setEnabledState(available);
    b->setDirty(true);
    // GetButton hands out a counted reference, which is given back here.
    b->forget();
  }
}

void DimUnavailable(CButArr* grid) {
  if (!grid) return;
  for (unsigned i = 0; i < grid->GetMemberCount(); ++i) {
    const SGroupMember* m = grid->GetMember(i);
    // The grid's own panel is left out, as it may lack the mouse flag without being an unavailable
    // button.
    if (m && m->view && !m->mouse && m->view != grid->GetPanel()) m->view->setEnabledState(false);
  }
}

CBitmap* SelectorBitmap(CVstEditor* editor, CFrame* frame) {
  if (!editor) return nullptr;
  // The key under which the monitor views keep their selector face in the skin's cache.
  constexpr std::uint32_t kSelectorKey = 0x4D4F4E53;
  // This is a reference into the cache, so a face made below stays there for the next caller.
  SharedPointer<CBitmap>& b = editor->BmpCache[1][kSelectorKey];
  if (!b && frame) b = CKvBitmaps::CreateButtonBitmap(frame, 0, 70, 18, ColGrey100, ColSelect, 2, false);
  return b ? b.get() : editor->BmpBtn70x22.get();
}

}  // namespace monview
