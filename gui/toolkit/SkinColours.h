#pragma once

// The skin's process-wide colours: SkinWhite (the white of texts, markings and panel defaults,
// whose grey level the theme sets), ColSelect (the on colour of the blue buttons), the fixed
// colour constants and the palette of group colours. The theme colours live in CKvBitmaps.

#include "platform/view/Color.h"

// (255,255,255,255) at start; CKvBitmaps::CreateBitmaps sets its grey level from the theme.
extern CColor SkinWhite;
// ColBlue when the library is loaded.
extern CColor ColSelect;

inline constexpr CColor ColGold(200, 160, 0);
inline constexpr CColor ColGrey160(160, 160, 160);
inline constexpr CColor ColGrey200(200, 200, 200);
inline constexpr CColor ColGrey230(230, 230, 230);
inline constexpr CColor ColBlue(23, 138, 206);
inline constexpr CColor ColGrey100(100, 100, 100);
inline constexpr CColor ColGreen(0, 180, 0);
inline constexpr CColor ColYellow(200, 200, 0);
inline constexpr CColor ColRed(200, 0, 0);
inline constexpr CColor ColOrange(220, 130, 50);
inline constexpr CColor ColGrey60(60, 60, 60);
inline constexpr CColor ColLight230(230, 230, 230);
inline constexpr CColor ColGrey30(30, 30, 30);
inline constexpr CColor ColLime(163, 254, 65);
inline constexpr CColor ColDarkGreen(4, 56, 0);
inline constexpr CColor ColAmber(246, 166, 63);
inline constexpr CColor ColBrown(108, 39, 32);
inline constexpr CColor ColSalmon(245, 65, 51);
inline constexpr CColor ColDarkRed(121, 0, 0);
inline constexpr CColor ColGrey90(90, 90, 90);
inline constexpr CColor ColLedGreen(0, 214, 6);
inline constexpr CColor ColLedYellow(210, 210, 0);
inline constexpr CColor ColLedRed(240, 13, 0);
inline constexpr CColor ColSignal(250, 243, 74);
inline constexpr CColor ColPale230(230, 230, 230);

// Group colours, indexed by the low four bits of a group number.
inline constexpr CColor GroupPalette[16] = {
    {136, 0, 21},   {237, 28, 36},   {255, 127, 39},  {255, 242, 0},   {34, 177, 76},  {0, 162, 232},
    {63, 72, 204},  {163, 73, 164},  {185, 122, 87},  {255, 174, 201}, {255, 201, 14}, {239, 228, 176},
    {181, 230, 29}, {153, 217, 234}, {112, 146, 190}, {200, 191, 231},
};
