#include "app/dialogs/wx/ScreenFit.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>

#include <algorithm>
#include <vector>

#include "app/shell/wx/ToolkitFunction.h"

namespace {

wxRect ScreenAreaOf(wxWindow* window) {
  wxWindow* near = window->GetParent() ? window->GetParent() : window;
  const int index = wxDisplay::GetFromWindow(near);
  return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
}

// The pane. Its controls scroll by being moved: the toolkit's own scroll of a window's children
// also gives a new place to each hidden one (a radio button that stands for "neither" of a pair,
// a part of the dialog a unit does not have), which the toolkit refuses with a critical on stderr
// for every hidden control at every step of the scroll. A move keeps a hidden control's place
// for when it is shown and lays out only what shows.
class CScreenPane : public wxScrolledWindow {
 public:
  CScreenPane(wxWindow* parent, const wxSize& size)
      : wxScrolledWindow(parent, wxID_ANY, wxPoint(0, 0), size, wxHSCROLL | wxVSCROLL) {}

  // wx scrolls a control that gets the keyboard into view only where the whole control fits the
  // view, and never a list (the list keeps the news of its focus to itself): a list wider than
  // the view was left where it was, its top above the view after a Tab from the buttons below.
  // Here every window inside the pane that gets the keyboard brings its control into view.
  bool ShouldScrollToChildOnFocus(wxWindow*) override { return false; }

  void WatchFocusIn(wxWindow* window, wxWindow* control) {
    window->Bind(wxEVT_SET_FOCUS, [this, control](wxFocusEvent& event) {
      event.Skip();
      ShowInView(control->GetRect());
    });
    for (wxWindow* child : window->GetChildren())
      if (!child->IsTopLevel()) WatchFocusIn(child, control);
  }

  void ShowInView(const wxRect& at) {
    int unitX = 1, unitY = 1;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    if (unitX <= 0 || unitY <= 0) return;
    const wxSize view = GetClientSize();
    const wxPoint start = CalcUnscrolledPosition(wxPoint(0, 0));
    const wxPoint design = CalcUnscrolledPosition(at.GetTopLeft());
    // The start on one axis, in scroll units, that shows [low, low + length) in a view of `size`
    // now starting at `from`. A control longer than the view is left where some of it shows (a
    // list scrolled sideways to its far columns stays so when a row is clicked), else its start
    // is brought in.
    const auto into = [](int from, int low, int length, int size, int unit) {
      if (length > size) return low < from + size && from < low + length ? from / unit : low / unit;
      if (low < from) return low / unit;
      if (low + length > from + size) return (low + length - size + unit - 1) / unit;
      return from / unit;
    };
    const int x = into(start.x, design.x, at.width, view.x, unitX);
    const int y = into(start.y, design.y, at.height, view.y, unitY);
    if (x != start.x / unitX || y != start.y / unitY) Scroll(x, y);
  }

  void ScrollWindow(int dx, int dy, const wxRect*) override {
    if (dx == 0 && dy == 0) return;
    for (wxWindow* child : GetChildren())
      if (!child->IsTopLevel()) child->Move(child->GetPosition() + wxPoint(dx, dy));
    Refresh();
  }
};

// Where the dialog fits the screen, the toolkit gives the keyboard, as the dialog comes up, to the
// first control from the top (by the middles, then from the left), passing over a radio button
// that is not the checked one of its pair. In the pane it gave it to none: Escape and Return went
// nowhere until a Tab. This is that control of the pane.
wxWindow* FirstFromTheTop(wxWindow* pane) {
  wxWindow* first = nullptr;
  wxPoint firstMiddle;
  for (wxWindow* child : pane->GetChildren()) {
    if (child->IsTopLevel() || !child->CanAcceptFocusFromKeyboard()) continue;
    if (auto* radio = dynamic_cast<wxRadioButton*>(child); radio && !radio->GetValue()) continue;
    const wxRect r = child->GetRect();
    const wxPoint middle(r.x + r.width / 2, r.y + r.height / 2);
    if (!first || middle.y < firstMiddle.y || (middle.y == firstMiddle.y && middle.x < firstMiddle.x)) {
      first = child;
      firstMiddle = middle;
    }
  }
  return first;
}

// Whether the keyboard is on a window inside `top`.
bool KeyboardIn(wxWindow* top) {
  for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
    if (w == top) return true;
  return false;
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

  auto* pane = new CScreenPane(dialog, design);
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
  // The toolkit forgets the default button of a window that a control leaves (Return pressed
  // nothing): it is made the default again in the pane.
  if (auto* button = dynamic_cast<wxButton*>(dialog->GetDefaultItem())) button->SetDefault();
  for (wxWindow* control : controls) pane->WatchFocusIn(control, control);
  pane->SetVirtualSize(reach.GetRight() + 1, reach.GetBottom() + 1);
  pane->SetScrollRate(8, 8);
  dialog->SetClientSize(std::min(design.x, room.x), std::min(design.y, room.y));
  pane->SetSize(dialog->GetClientSize());
  dialog->Bind(wxEVT_SIZE, [dialog, pane](wxSizeEvent& event) {
    event.Skip();
    pane->SetSize(dialog->GetClientSize());
  });
  // Once the dialog is up (and has taken what the toolkit does as it comes up), the keyboard goes
  // to the control that would have it without the pane, unless it is on one already.
  dialog->Bind(wxEVT_SHOW, [dialog, pane](wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown()) return;
    dialog->CallAfter([dialog, pane] {
      if (!dialog->IsShown() || KeyboardIn(dialog)) return;
      wxWindow* first = FirstFromTheTop(pane);
      if (!first) return;
      first->SetFocus();
      // wx gives a drop-down list the keyboard by the toolkit's move into its parts, which does
      // not hold while the window waits for the keyboard itself; the toolkit's own grab of the
      // list does.
      using GrabFocus = void (*)(void*);
      static const auto grab = ToolkitFunction<GrabFocus>("gtk_widget_grab_focus");
      if (grab && dynamic_cast<wxChoice*>(first)) grab(first->GetHandle());
    });
  });
  return pane;
}

wxPoint PlaceInScrolledParent(wxWindow* control, const wxPoint& design) {
  auto* pane = dynamic_cast<wxScrolledWindow*>(control->GetParent());
  return pane ? pane->CalcScrolledPosition(design) : design;
}
