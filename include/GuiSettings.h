#pragma once

// The options record the program builds from its settings and hands to the GUI library, which
// keeps a copy. Shared across the library boundary: field order and widths are fixed (28 bytes).

#include <cstdint>

struct SGuiSettings {
  bool openLastFile = false;        // reopen the last setting file at start-up
  std::int32_t saveSettings = 0;    // a changed setting file on closing: 0 ask, 1 always save, 2 never
  bool openLastProfile = false;     // reopen the last profile at start-up
  std::int32_t saveProfile = 0;     // a changed profile on closing: 0 ask, 1 always save, 2 never
  std::int32_t colourScheme = 1;    // 0 dark grey, 1 grey, 2 light grey
  std::int32_t maxMatrixSize = 32;  // largest matrix view: 32, 64, 128 or 256
  std::int32_t trayMode = 0;        // 0 taskbar only, 1 taskbar and tray icon, 2 tray icon only
};

static_assert(sizeof(SGuiSettings) == 28, "SGuiSettings crosses the library boundary");
