// The data view's tree view without its search box.

#include "app/profile_editor/wx/TreeViewSearch.h"

#include <wx/dataview.h>

#include "app/shell/wx/ToolkitFunction.h"

void TurnOffTreeSearch(wxDataViewCtrl* view) {
  // wx runs on GTK here; the tree view's functions are looked up in the program. Without a search
  // column no search starts at all, typed or asked for with the search key.
  using SetFlag = void (*)(void*, int);
  using SetColumn = void (*)(void*, int);
  static const auto enableSearch = ToolkitFunction<SetFlag>("gtk_tree_view_set_enable_search");
  static const auto searchColumn = ToolkitFunction<SetColumn>("gtk_tree_view_set_search_column");
  void* tree = view ? view->GtkGetTreeView() : nullptr;
  if (!tree) return;
  if (enableSearch) enableSearch(tree, 0);
  if (searchColumn) searchColumn(tree, -1);
}
