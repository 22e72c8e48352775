// The data view's tree view without its search box.

#include "app/profile_editor/wx/TreeViewSearch.h"

#include <wx/dataview.h>

#include "app/shell/wx/ToolkitFunction.h"

namespace {

// The tree view's search key asks for a search here first: the request goes no further, and no
// search starts.
int RefuseSearch(void* tree, void*) {
  using Stop = void (*)(void*, const char*);
  static const auto stop = ToolkitFunction<Stop>("g_signal_stop_emission_by_name");
  if (stop) stop(tree, "start-interactive-search");
  return 1;
}

}  // namespace

void TurnOffTreeSearch(wxDataViewCtrl* view) {
  // wx runs on GTK here; the tree view's functions are looked up in the program. With the typed
  // search off, keys typed in the tree start no search. The search key (Control+F) still asks for
  // one by the view's "start-interactive-search" signal; the handler connected here stops that
  // request, so no search box opens either.
  using SetFlag = void (*)(void*, int);
  using Connect = unsigned long (*)(void*, const char*, void*, void*, void*, int);
  static const auto enableSearch = ToolkitFunction<SetFlag>("gtk_tree_view_set_enable_search");
  static const auto connect = ToolkitFunction<Connect>("g_signal_connect_data");
  void* tree = view ? view->GtkGetTreeView() : nullptr;
  if (!tree) return;
  if (enableSearch) enableSearch(tree, 0);
  if (connect)
    connect(tree, "start-interactive-search", reinterpret_cast<void*>(&RefuseSearch), nullptr, nullptr, 0);
}
