/*
 * Translates the Options dialog's choices between stored setting values and list positions, with
 * one set of item tables serving both directions. OptionsControlsFrom looks up each stored value's
 * position, and OptionsRecordFrom turns the chosen positions back into values on top of the
 * current record.
 */
#include "app/shell/core/OptionsRecord.h"

namespace shell {

const std::vector<SOptionItem>& OptionItems(int listId) {
  // The tables are static because callers receive references to them, which must outlive the call.
  static const std::vector<SOptionItem> tray{
      {0, "Taskbar only (default)"}, {1, "Taskbar and system tray"}, {2, "System tray only"}};
  static const std::vector<SOptionItem> colours{{0, "Dark grey"}, {1, "Grey"}, {2, "Light grey"}};
  static const std::vector<SOptionItem> save{
      {0, "Ask before saving file"}, {1, "Always save file"}, {2, "Don't save file"}};
  static const std::vector<SOptionItem> matrix{
      {32, "32 x 32"}, {64, "64 x 64"}, {128, "128 x 128"}, {256, "256 x 256"}};
  static const std::vector<SOptionItem> none;
  switch (listId) {
    case IDC_TRAY_MODE:
      return tray;
    case IDC_COLOUR_SCHEME:
      return colours;
    case IDC_SAVE_SETTINGS:
    case IDC_SAVE_PROFILE:
      return save;
    case IDC_MATRIX_SIZE:
      return matrix;
    default:
      return none;
  }
}

int OptionPosition(int listId, int value) {
  const auto& items = OptionItems(listId);
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].value == value) return static_cast<int>(i);
  // A stored matrix size of 128 gives position 2, but 100 matches no item and gives -1; Take then
  // skips the field, so 100 survives the round trip.
  return -1;
}

SOptionsControls OptionsControlsFrom(const SGuiSettings& r) {
  SOptionsControls c;
  c.trayMode = OptionPosition(IDC_TRAY_MODE, r.trayMode);
  c.colourScheme = OptionPosition(IDC_COLOUR_SCHEME, r.theme);
  c.saveSettings = OptionPosition(IDC_SAVE_SETTINGS, r.saveSettings);
  c.saveProfile = OptionPosition(IDC_SAVE_PROFILE, r.saveProfile);
  c.matrixSize = OptionPosition(IDC_MATRIX_SIZE, r.maxMatrixSize);
  // Any nonzero value ticks the box, and OptionsRecordFrom writes it back as 1.
  c.openLastFile = r.openLastFile != 0;
  c.openLastProfile = r.openLastProfile != 0;
  return c;
}

namespace {
void Take(int listId, int position, int* field) {
  const auto& items = OptionItems(listId);
  if (position >= 0 && position < static_cast<int>(items.size())) *field = items[position].value;
}
}  // namespace

SGuiSettings OptionsRecordFrom(const SGuiSettings& current, const SOptionsControls& c) {
  // Starting from a copy keeps the settings that the dialog doesn't show.
  SGuiSettings r = current;
  r.openLastFile = c.openLastFile ? 1 : 0;
  r.openLastProfile = c.openLastProfile ? 1 : 0;
  // The position is stored directly, which holds only while each tray item's value equals its
  // position.
  if (c.trayMode >= 0 && c.trayMode <= 2) r.trayMode = c.trayMode;
  Take(IDC_COLOUR_SCHEME, c.colourScheme, &r.theme);
  Take(IDC_SAVE_SETTINGS, c.saveSettings, &r.saveSettings);
  Take(IDC_SAVE_PROFILE, c.saveProfile, &r.saveProfile);
  Take(IDC_MATRIX_SIZE, c.matrixSize, &r.maxMatrixSize);
  return r;
}

bool TrayClickHides(bool shown, bool active, bool iconized) {
  return shown && active && !iconized;
}

}  // namespace shell
