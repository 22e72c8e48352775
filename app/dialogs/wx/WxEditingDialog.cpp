// The dialogs that end their open in-place edits when they close.

#include "app/dialogs/wx/WxEditingDialog.h"

#include <wx/weakref.h>

#include <vector>

namespace {

void CollectEditing(wxWindow* window, std::vector<wxWeakRef<wxWindow>>* out) {
  if (dynamic_cast<IWxInPlaceEdit*>(window)) out->emplace_back(window);
  for (wxWindow* child : window->GetChildren()) CollectEditing(child, out);
}

}  // namespace

bool CWxEditingDialog::Show(bool show) {
  if (!show && IsShown()) EndInPlaceEdits(this);
  return wxDialog::Show(show);
}

void CWxEditingDialog::EndInPlaceEdits(wxWindow* window) {
  // All of them first: the owner of an edit may add or delete windows while it takes the text.
  std::vector<wxWeakRef<wxWindow>> controls;
  CollectEditing(window, &controls);
  for (wxWindow* control : controls)
    if (control) dynamic_cast<IWxInPlaceEdit*>(control)->EndInPlaceEdit();
}
