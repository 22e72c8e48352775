#include "app/dialogs/wx/ScreenFit.h"

#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/scrolwin.h>

#include <algorithm>
#include <vector>

namespace {

wxRect ScreenAreaOf(wxWindow* window) {
  wxWindow* near = window->GetParent() ? window->GetParent() : window;
  const int index = wxDisplay::GetFromWindow(near);
  return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
}

}  // namespace

wxSize CapToScreen(wxWindow* window, const wxSize& size) {
  const wxRect area = ScreenAreaOf(window);
  return wxSize(std::min(size.x, area.width), std::min(size.y, area.height));
}

wxScrolledWindow* ScrollWhereLargerThanScreen(wxDialog* dialog) {
  const wxRect area = ScreenAreaOf(dialog);
  const wxSize design = dialog->GetClientSize();
  const wxSize frame = dialog->GetSize() - design;
  const wxSize room(std::max(1, area.width - frame.x), std::max(1, area.height - frame.y));
  if (design.x <= room.x && design.y <= room.y) return nullptr;

  auto* pane = new wxScrolledWindow(dialog, wxID_ANY, wxPoint(0, 0), design, wxHSCROLL | wxVSCROLL);
  std::vector<wxWindow*> controls;
  for (wxWindow* child : dialog->GetChildren())
    if (child != pane && !child->IsTopLevel()) controls.push_back(child);
  // The pane reaches as far as the controls do: one the toolkit made larger than its place (a
  // field wider than the layout gave it) can stick out of the layout's size.
  wxRect reach(wxPoint(0, 0), design);
  for (wxWindow* control : controls) {
    const wxRect at = control->GetRect();
    control->Reparent(pane);
    control->SetSize(at);
    const wxSize least = control->GetBestSize();
    reach.Union(wxRect(at.GetPosition(), wxSize(std::max(at.width, least.x), std::max(at.height, least.y))));
  }
  pane->SetVirtualSize(reach.GetRight() + 1, reach.GetBottom() + 1);
  pane->SetScrollRate(8, 8);
  dialog->SetClientSize(std::min(design.x, room.x), std::min(design.y, room.y));
  pane->SetSize(dialog->GetClientSize());
  dialog->Bind(wxEVT_SIZE, [dialog, pane](wxSizeEvent& event) {
    event.Skip();
    pane->SetSize(dialog->GetClientSize());
  });
  return pane;
}

wxPoint PlaceInScrolledParent(wxWindow* control, const wxPoint& design) {
  auto* pane = dynamic_cast<wxScrolledWindow*>(control->GetParent());
  return pane ? pane->CalcScrolledPosition(design) : design;
}
