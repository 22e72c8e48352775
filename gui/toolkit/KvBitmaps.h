#pragma once

// The skin: the theme's colours, the 55 skin bitmaps (54 drawn off screen once the editor's frame
// exists, and the gain-fader cap decoded from an image embedded in the library) and three caches
// in which views keep bitmaps of their own sizes. A plain base of the editor; every view reaches
// the colours and bitmaps through it.
//
// Theme: 0 dark grey, 1 grey, 2 light grey; any other value the gold fallback scheme.

#include <cstdint>
#include <map>
#include <span>

#include "platform/view/Vstgui.h"

class CKvBitmaps {
 public:
  explicit CKvBitmaps(int theme);
  ~CKvBitmaps();
  CKvBitmaps(const CKvBitmaps&) = delete;
  CKvBitmaps& operator=(const CKvBitmaps&) = delete;

  // Computes the theme colours (and SkinWhite), then makes every skin bitmap still empty: the
  // gain cap always, the drawn ones only with a frame (their off-screen contexts come from it).
  void CreateBitmaps(CFrame* frame);
  // Empties all 55 bitmaps and the three caches.
  void ReleaseBitmaps();
  void ComputeThemeColours();
  int GetTheme() const { return m_theme; }

  // A layered button face: kind 0 rounded, 1 plain rectangle, 2..5 the slanted shape pointing
  // up, down, left, right. Two states (singleState false) stack off over on in a bitmap twice as
  // high. Empty without a frame or when no off-screen context can be made.
  static SharedPointer<CBitmap> CreateButtonBitmap(CFrame* frame, int kind, float width, float height,
                                                   const CColor& offColour, const CColor& onColour,
                                                   float radius, bool singleState);
  // A fader cap in colour; with a mark the bitmap is 2.5 x width wide with the cap on the right
  // and, when drawMark is set, a check mark on the left.
  static SharedPointer<CBitmap> CreateHandleBitmap(CFrame* frame, float width, float height,
                                                   const CColor& colour, float radius, bool withMark,
                                                   bool drawMark);
  // A segmented meter bar: red, yellow and green zones from the PPM scale's -3 and -12 dB marks.
  static SharedPointer<CBitmap> CreateMeterBitmap(CFrame* frame, float thickness, float length, int segments,
                                                  float brightness, bool horizontal, bool crisp);
  // The bytes of the embedded gain-cap image for the theme. Throws std::system_error (no such
  // file, with the path) when the image is missing from the library.
  static std::span<const unsigned char> LoadGainKnob(int theme);

  // --- the skin bitmaps, in member order ---
  SharedPointer<CBitmap> BmpBtn36x20;
  SharedPointer<CBitmap> BmpGainCap;
  SharedPointer<CBitmap> BmpSquare22Dark;
  SharedPointer<CBitmap> BmpSquare22Blue;
  SharedPointer<CBitmap> BmpSquare8;
  SharedPointer<CBitmap> BmpBar8x18;
  SharedPointer<CBitmap> BmpMeterLit;
  SharedPointer<CBitmap> BmpMeterDim;
  SharedPointer<CBitmap> BmpMeterHLit;
  SharedPointer<CBitmap> BmpMeterHDim;
  SharedPointer<CBitmap> BmpMeterSLit;
  SharedPointer<CBitmap> BmpMeterSDim;
  SharedPointer<CBitmap> BmpMeterTLit;
  SharedPointer<CBitmap> BmpMeterTDim;
  SharedPointer<CBitmap> BmpLed7x5Green;
  SharedPointer<CBitmap> BmpLed7x5Amber;
  SharedPointer<CBitmap> BmpLed7x5Red;
  SharedPointer<CBitmap> BmpLed14x4Green;
  SharedPointer<CBitmap> BmpLed14x4Red;
  SharedPointer<CBitmap> BmpBtn70x22;
  SharedPointer<CBitmap> BmpBtn34x22Blue;
  SharedPointer<CBitmap> BmpBtn57x18Blue;
  SharedPointer<CBitmap> BmpBtn6x18;
  SharedPointer<CBitmap> BmpBtn17x14;
  SharedPointer<CBitmap> BmpBtn36Green;
  SharedPointer<CBitmap> BmpBtn36Yellow;
  SharedPointer<CBitmap> BmpBtn36Red;
  SharedPointer<CBitmap> BmpBtn34x18Green;
  SharedPointer<CBitmap> BmpBtn30x15Green;
  SharedPointer<CBitmap> BmpBtn30x15Yellow;
  SharedPointer<CBitmap> BmpBtn30x15Red;
  SharedPointer<CBitmap> BmpBtn30x15Blue;
  SharedPointer<CBitmap> BmpBtn16Green;
  SharedPointer<CBitmap> BmpBtn16Yellow;
  SharedPointer<CBitmap> BmpBtn16Red;
  SharedPointer<CBitmap> BmpBtn15x14Green;
  SharedPointer<CBitmap> BmpBtn15x14Red;
  SharedPointer<CBitmap> BmpBtn15x14Orange;
  SharedPointer<CBitmap> BmpBtn34x16Blue;
  SharedPointer<CBitmap> BmpBtn83x16Green;
  SharedPointer<CBitmap> BmpBtn34x15;
  SharedPointer<CBitmap> BmpBtn12;
  SharedPointer<CBitmap> BmpTile20;
  SharedPointer<CBitmap> BmpSquare16Blue;
  SharedPointer<CBitmap> BmpMenu100;
  SharedPointer<CBitmap> BmpMenu100Sel;
  SharedPointer<CBitmap> BmpMenu100Plain;
  SharedPointer<CBitmap> BmpWell26x20;
  SharedPointer<CBitmap> BmpMenu84;
  SharedPointer<CBitmap> BmpMenu84Sel;
  SharedPointer<CBitmap> BmpTriYellow;
  SharedPointer<CBitmap> BmpTriRed;
  SharedPointer<CBitmap> BmpSqGreen;
  SharedPointer<CBitmap> BmpBtn70x22GreenBlue;
  SharedPointer<CBitmap> BmpBtn70x22RedBlue;

  static constexpr unsigned kBitmapCount = 55;
  // Skin bitmap i (0..54, member order) and its member name; null past the end.
  SharedPointer<CBitmap>* GetBitmap(unsigned i);
  static const char* GetBitmapName(unsigned i);

  // Caches of view-made bitmaps by key: 0 two-mode input faces, 1 single-mode faces, 2 group
  // swatches (by the views that fill them). The skin only owns and clears them.
  std::map<std::uint32_t, SharedPointer<CBitmap>> BmpCache[3];

  // --- theme colours (white until computed) ---
  CColor ColBase = kWhiteCColor;
  CColor ColFrame = kWhiteCColor;
  CColor ColPanel = kWhiteCColor;
  CColor ColShadow = kWhiteCColor;
  CColor ColMid = kWhiteCColor;
  CColor ColTileBack = kWhiteCColor;
  CColor ColWhite = kWhiteCColor;
  CColor ColAccent = kWhiteCColor;
  CColor ColText = kWhiteCColor;
  CColor ColTint = kWhiteCColor;
  CColor ColTintDark = kWhiteCColor;
  CColor ColTintMid = kWhiteCColor;

 private:
  // Draws skin bitmap i into its member.
  SharedPointer<CBitmap> MakeBitmap(unsigned i, CFrame* frame) const;

  int m_theme;
};
