#pragma once

// The Options dialog's contents without its window: the five lists with their items and values,
// the two check boxes, and the record built from what the user chose. A list without selection
// (or a tray position outside the modes) leaves its field as it was.

#include <string>
#include <vector>

#include "GuiSettings.h"

namespace shell {

enum EOptionsControl : int {
  IDC_TRAY_MODE = 1066,
  IDC_COLOUR_SCHEME = 1061,
  IDC_OPEN_LAST_FILE = 1040,
  IDC_SAVE_SETTINGS = 1062,
  IDC_OPEN_LAST_PROFILE = 1041,
  IDC_SAVE_PROFILE = 1063,
  IDC_MATRIX_SIZE = 1064,
};

struct SOptionItem {
  int value;
  const char* text;
};

// The items of a list control, in order; empty for another id.
const std::vector<SOptionItem>& OptionItems(int listId);
// The position of the item holding value, or -1.
int OptionPosition(int listId, int value);

// What the controls show: the selected position of each list (-1: none) and the two boxes.
struct SOptionsControls {
  int trayMode = -1, colourScheme = -1, saveSettings = -1, saveProfile = -1, matrixSize = -1;
  bool openLastFile = false, openLastProfile = false;
};
SOptionsControls OptionsControlsFrom(const SGuiSettings& record);
SGuiSettings OptionsRecordFrom(const SGuiSettings& current, const SOptionsControls& controls);

// The tray icon's left click: true hides the main window (it is shown, active and not iconised:
// the frontmost window), false shows it.
bool TrayClickHides(bool shown, bool active, bool iconized);

}  // namespace shell
