#pragma once

// The options record the program builds from its settings and hands to the GUI library when it
// opens the editor. The library copies it whole and reads the theme and the matrix size only.
// Its layout is shared by both sides of the library boundary: 28 bytes, fields in this order.

#include <cstddef>

#include "KvTypes.h"

struct SGuiSettings {
  u8 openLastFile = 0;     // reopen the last setting file at start-up
  int saveSettings = 0;    // 0 ask, 1 always, 2 never
  u8 openLastProfile = 0;  // reopen the last profile at start-up
  int saveProfile = 0;     // 0 ask, 1 always, 2 never
  int theme = 1;           // 0 dark grey, 1 grey, 2 light grey
  int maxMatrixSize = 32;  // 32, 64, 128 or 256: rows and columns the cross-point grid shows at most
  int trayMode = 0;        // 0 taskbar only, 1 taskbar and tray icon, 2 tray icon only
};

static_assert(sizeof(SGuiSettings) == 28);
static_assert(offsetof(SGuiSettings, openLastFile) == 0);
static_assert(offsetof(SGuiSettings, saveSettings) == 4);
static_assert(offsetof(SGuiSettings, openLastProfile) == 8);
static_assert(offsetof(SGuiSettings, saveProfile) == 12);
static_assert(offsetof(SGuiSettings, theme) == 16);
static_assert(offsetof(SGuiSettings, maxMatrixSize) == 20);
static_assert(offsetof(SGuiSettings, trayMode) == 24);
