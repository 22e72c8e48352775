// Whether a field lost the keyboard focus together with its window.

#include "app/dialogs/wx/FieldFocus.h"

#include <wx/toplevel.h>
#include <wx/window.h>

#include "app/shell/wx/ToolkitFunction.h"

bool FocusLeftWithItsWindow(wxWindow* field) {
  // wx tells neither where the focus went (the window it names is only one it moved the focus to
  // itself) nor whether its window still has the keyboard while the window's focus-out is being
  // handled; the toolkit does. wx runs on GTK here: its functions are looked up in the program.
  using Flag = int (*)(void*);
  using Focus = void* (*)(void*);
  static const auto hasKeyboard = ToolkitFunction<Flag>("gtk_window_has_toplevel_focus");
  static const auto focusOf = ToolkitFunction<Focus>("gtk_window_get_focus");
  wxWindow* top = field ? wxGetTopLevelParent(field) : nullptr;
  if (!hasKeyboard || !focusOf || !top || !top->GetHandle() || !field->GetHandle()) return false;
  return !hasKeyboard(top->GetHandle()) && focusOf(top->GetHandle()) == field->GetHandle();
}
