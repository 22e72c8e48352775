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
    b->forget();
  }
}

void DimUnavailable(CButArr* grid) {
  if (!grid) return;
  for (unsigned i = 0; i < grid->GetMemberCount(); ++i) {
    const SGroupMember* m = grid->GetMember(i);
    if (m && m->view && !m->mouse && m->view != grid->GetPanel()) m->view->setEnabledState(false);
  }
}

}  // namespace monview
