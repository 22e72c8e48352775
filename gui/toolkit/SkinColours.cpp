// The skin's process-wide colour variables.

#include "gui/toolkit/SkinColours.h"

CColor SkinWhite(255, 255, 255, 255);
CColor ColSelect = ColBlue;
