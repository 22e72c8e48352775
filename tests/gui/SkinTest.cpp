/*
 * Checks the skin's computed colours, its drawn bitmaps and the embedded file index, mostly by
 * reading single pixels and comparing them with fixed numbers. A CKvBitmaps object is built for a
 * theme number, and CreateBitmaps then fills it: with a null frame it yields the colours and the
 * gain cap, with a real frame the drawn bitmaps as well. SkinWhite lives outside the skin object
 * and is rewritten by CreateBitmaps, so the skin created last decides its value. The last test
 * asserts little and instead writes one picture per theme for a person to look at.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/toolkit/EmbeddedFs.h"

using namespace guitest;

namespace {

// Expected values for one theme, filled by position. Since the twelve colours share one type, a
// swapped pair in the table still compiles and only shows as a failed comparison; skinWhite sits
// fourth, directly after text.
struct ThemeRow {
  int theme;
  CColor base, accent, text, skinWhite, tint, frame, panel, shadow, mid, tintDark, tintMid, tileBack;
};

// The twelve theme colours and SkinWhite of every scheme.
const ThemeRow kThemes[] = {
    {0,
     {147, 147, 157},
     {200, 194, 59},
     {229, 229, 229},
     {229, 229, 229},
     {128, 146, 164},
     {88, 88, 94},
     {88, 90, 88},
     {44, 44, 47},
     {102, 102, 109},
     {76, 87, 98},
     {89, 102, 114},
     {88, 88, 94}},
    {1,
     {178, 178, 191},
     {225, 218, 66},
     {242, 242, 242},
     {242, 242, 242},
     {154, 172, 193},
     {106, 106, 114},
     {121, 123, 121},
     {53, 53, 57},
     {106, 106, 114},
     {110, 124, 131},
     {92, 103, 115},
     {106, 106, 114}},
    {2,
     {210, 210, 225},
     {250, 243, 74},
     {255, 255, 255},
     {255, 255, 255},
     {181, 199, 223},
     {126, 126, 135},
     {143, 146, 143},
     {63, 63, 67},
     {147, 147, 157},
     {108, 119, 133},
     {126, 139, 156},
     {126, 126, 135}},
    {3,
     {200, 160, 0},
     {0, 0, 255},
     {230, 230, 230},
     {255, 255, 255},
     {173, 157, 32},
     {160, 128, 0},
     {132, 105, 0},
     {60, 48, 0},
     {140, 112, 0},
     {138, 125, 25},
     {121, 109, 22},
     {120, 96, 0}},
};

// Coarse colour classes for meter pixels, so the tests pin where the zones change and not the
// exact shades.
enum Zone { kRedZone, kYellowZone, kGreenZone, kOther };
// The three ranges exclude each other, so the order of the tests does not matter. Blue is ignored,
// and in-between colours fall through: red 200 with green 75 is neither below 60 nor above 90 and
// gives kOther.
Zone ZoneOf(const CColor& c) {
  if (c.red > 90 && c.green < 60) return kRedZone;
  if (c.red > 90 && c.green > 90) return kYellowZone;
  if (c.red < 60 && c.green > 90) return kGreenZone;
  return kOther;
}

// The comparison adds 1 for a match and 0 otherwise.
int Count(const std::vector<Zone>& zones, Zone z) {
  int n = 0;
  for (Zone x : zones) n += x == z;
  return n;
}

// Decodes the image bytes and reads the pixel on the cap's marker line. Bytes that do not decode
// give a zero colour, which equals none of the expected line colours, so the caller's comparison
// fails without a null access.
CColor CentreLine(std::span<const unsigned char> bytes) {
  auto bitmap = owned(CBitmap::createFromBytes(bytes.data(), bytes.size()));
  return bitmap ? bitmap->getPixel(9, 8) : CColor(0, 0, 0, 0);
}

}  // namespace

TEST(Skin, ThemeColoursOfEveryScheme) {
  for (const ThemeRow& row : kThemes) {
    // Theme 3 is run a second time as -1: a number outside the table must give the same colours as
    // row 3.
    for (int theme : row.theme == 3 ? std::vector<int>{3, -1} : std::vector<int>{row.theme}) {
      CKvBitmaps skin(theme);
      EXPECT_EQ(skin.ColBase, kWhiteCColor) << "white until computed";
      // A value found in no row, so the later comparison passes only if CreateBitmaps really wrote
      // SkinWhite and did not merely leave an earlier theme's value there.
      SkinWhite = CColor(1, 2, 3);
      // No frame is needed for the colours; they are computed even when no bitmaps can be drawn.
      skin.CreateBitmaps(nullptr);
      SCOPED_TRACE("theme " + std::to_string(theme));
      EXPECT_EQ(skin.ColBase, row.base);
      EXPECT_EQ(skin.ColAccent, row.accent);
      EXPECT_EQ(skin.ColText, row.text);
      EXPECT_EQ(SkinWhite, row.skinWhite);
      EXPECT_EQ(skin.ColWhite, row.skinWhite);
      EXPECT_EQ(skin.ColTint, row.tint);
      EXPECT_EQ(skin.ColFrame, row.frame);
      EXPECT_EQ(skin.ColPanel, row.panel);
      EXPECT_EQ(skin.ColShadow, row.shadow);
      EXPECT_EQ(skin.ColMid, row.mid);
      EXPECT_EQ(skin.ColTintDark, row.tintDark);
      EXPECT_EQ(skin.ColTintMid, row.tintMid);
      EXPECT_EQ(skin.ColTileBack, row.tileBack);
    }
  }
  EXPECT_EQ(ColSelect, ColBlue);
  EXPECT_EQ(GroupPalette[17 & 15], GroupPalette[1]);
}

TEST(Skin, CapOnlyWithoutAFrameThenTheDrawnBitmapsThenNothingAfterRelease) {
  // Declared outside the inner block so that it outlives both the skin and the frame; the
  // reference count is read after they are gone.
  SharedPointer<CBitmap> cap;
  {
    FrameFixture f;
    CKvBitmaps skin(1);
    skin.CreateBitmaps(nullptr);
    // Index 1 is the gain cap, the one bitmap that exists before there is a frame.
    for (unsigned i = 0; i < CKvBitmaps::kBitmapCount; ++i)
      EXPECT_EQ(static_cast<bool>(*skin.GetBitmap(i)), i == 1) << CKvBitmaps::GetBitmapName(i);
    cap = skin.BmpGainCap;
    ASSERT_TRUE(cap);
    EXPECT_EQ(cap->getWidth(), 18);
    // The second call on the same skin adds the bitmaps that need a frame. It has to keep the
    // existing cap object, or pointers handed out earlier would no longer match.
    skin.CreateBitmaps(f.frame);
    int made = 0;
    for (unsigned i = 0; i < CKvBitmaps::kBitmapCount; ++i) made += static_cast<bool>(*skin.GetBitmap(i));
    // 55 includes the cap made by the first call, so 54 bitmaps are new here.
    EXPECT_EQ(made, 55);
    EXPECT_EQ(skin.BmpGainCap.get(), cap.get()) << "the cap is left as it was";
    // A 36x20 button holds its off and on faces one above the other, hence 2 x 20 = 40 rows; the
    // 22-pixel square has a single face.
    EXPECT_EQ(skin.BmpBtn36x20->getHeight(), 40) << "two states stacked";
    EXPECT_EQ(skin.BmpSquare22Dark->getHeight(), 22) << "one state";
    EXPECT_EQ(skin.BmpMeterHLit->getWidth(), 40);
    EXPECT_EQ(skin.BmpMeterHLit->getHeight(), 4);
    EXPECT_EQ(skin.BmpMeterTDim->getWidth(), 1);
    EXPECT_EQ(skin.BmpMeterTDim->getHeight(), 24);

    // Puts two entries into the caches by hand, under different first indices, so that the release
    // has something to clear. A cache entry left behind would keep its bitmap alive after the
    // release.
    skin.BmpCache[0][36] = skin.BmpBtn36x20;
    skin.BmpCache[2][5] = skin.BmpTile20;
    skin.ReleaseBitmaps();
    for (unsigned i = 0; i < CKvBitmaps::kBitmapCount; ++i) EXPECT_FALSE(*skin.GetBitmap(i));
    for (auto& cache : skin.BmpCache) EXPECT_TRUE(cache.empty());
    // A released skin can be filled again, and one call with a frame is enough for the full set,
    // cap included.
    skin.CreateBitmaps(f.frame);
    for (unsigned i = 0; i < CKvBitmaps::kBitmapCount; ++i) EXPECT_TRUE(*skin.GetBitmap(i));
  }
  // Only the test's own pointer is left. A higher count would mean that the skin or one of its
  // caches still held the cap.
  EXPECT_EQ(cap->getNbReference(), 1) << "the skin let go of its bitmaps";
  // The set drops duplicates, so a size of 55 proves that the names are distinct. Names below the
  // count must not be null, as a std::string is built from each; the first index past the end
  // gives null.
  std::set<std::string> names;
  for (unsigned i = 0; i < CKvBitmaps::kBitmapCount; ++i) names.insert(CKvBitmaps::GetBitmapName(i));
  EXPECT_EQ(names.size(), 55u);
  EXPECT_EQ(CKvBitmaps::GetBitmapName(55), nullptr);
}

TEST(Skin, MeterZonesFollowThePpmScale) {
  SkinFixture f;
  std::vector<Zone> vertical;
  // A segment is two pixels high and is sampled on its second row: segment 0 at y = 1, segment 98
  // at y = 197.
  for (int i = 0; i < 99; ++i) vertical.push_back(ZoneOf(f.skin.BmpMeterLit->getPixel(3, 2 * i + 1)));
  // 7 + 22 + 70 = 99, so no sample fell into kOther. The single checks below fix the borders: red
  // ends at segment 6 and green has begun by segment 29, which is 7 + 22.
  EXPECT_EQ(Count(vertical, kRedZone), 7);
  EXPECT_EQ(Count(vertical, kYellowZone), 22);
  EXPECT_EQ(Count(vertical, kGreenZone), 70);
  EXPECT_EQ(vertical[6], kRedZone);
  EXPECT_EQ(vertical[7], kYellowZone) << "red at the top";
  EXPECT_EQ(vertical[29], kGreenZone);

  std::vector<Zone> horizontal;
  // Here a segment is one pixel wide, read on row 2 of the four. The borders at 28 and 37 leave 28
  // green, 9 yellow and 3 red segments.
  for (int i = 0; i < 40; ++i) horizontal.push_back(ZoneOf(f.skin.BmpMeterHLit->getPixel(i, 2)));
  EXPECT_EQ(Count(horizontal, kRedZone), 3);
  EXPECT_EQ(horizontal[37], kRedZone) << "red at the right end";
  EXPECT_EQ(horizontal[36], kYellowZone);
  EXPECT_EQ(horizontal[27], kGreenZone);
  EXPECT_EQ(horizontal[28], kYellowZone);

  std::vector<Zone> thin;
  // The thin bar is one pixel wide with one row per segment; 1 + 6 + 17 gives its 24 rows.
  for (int i = 0; i < 24; ++i) thin.push_back(ZoneOf(f.skin.BmpMeterTLit->getPixel(0, i)));
  EXPECT_EQ(Count(thin, kRedZone), 1);
  EXPECT_EQ(Count(thin, kYellowZone), 6);
  EXPECT_EQ(Count(thin, kGreenZone), 17);

  // Row 101 belongs to segment 50, well inside the green zone, so green is the channel to compare.
  const CColor lit = f.skin.BmpMeterLit->getPixel(3, 101), dim = f.skin.BmpMeterDim->getPixel(3, 101);
  EXPECT_LT(dim.green, lit.green / 2) << "the dim bar is darker";
}

TEST(Skin, EmbeddedFilesByNormalisedPath) {
  const EmbeddedFs& fs = EmbeddedFs::Get();
  // Find also returns directory entries, while Open returns null for them just as it does for a
  // missing path.
  EXPECT_EQ(fs.Open("res"), nullptr) << "a directory is no file";
  ASSERT_NE(fs.Find("res"), nullptr);
  EXPECT_TRUE(fs.Find("/res/")->directory);
  EXPECT_EQ(fs.Open("res/missing.bmp"), nullptr);
  // Leading, trailing and repeated slashes must not matter: the three spellings reach one entry,
  // whose stored name is the normalised path.
  for (const char* path :
       {"res/gain_knob_grey.bmp", "/res//gain_knob_grey.bmp/", "//res///gain_knob_grey.bmp"}) {
    const EmbeddedFs::SEntry* file = fs.Open(path);
    ASSERT_NE(file, nullptr) << path;
    EXPECT_EQ(file->size, 1062u);
    // BM are the two bytes a Windows bitmap file starts with.
    EXPECT_EQ(std::memcmp(file->data, "BM", 2), 0);
    EXPECT_EQ(file->name, "res/gain_knob_grey.bmp");
  }
  // The empty path and a lone slash both become the empty string; inside a path a run of slashes
  // shrinks to one, so a//b///c/ becomes a/b/c.
  const struct {
    const char* in;
    const char* out;
  } paths[] = {{"", ""}, {"/", ""}, {"a//b///c/", "a/b/c"}, {"res", "res"}, {"///x", "x"}};
  for (const auto& p : paths) EXPECT_EQ(EmbeddedFs::NormalisePath(p.in), p.out) << p.in;

  std::vector<const EmbeddedFs*> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so no lock is needed. The threads hold references into
  // the vector, so it must not grow before they are joined, and the slots are read only after the
  // joins.
  for (auto& s : seen) threads.emplace_back([&s] { s = &EmbeddedFs::Get(); });
  for (auto& t : threads) t.join();
  for (auto* s : seen) EXPECT_EQ(s, &fs) << "one index per process";
}

TEST(Skin, GainCapOfEachTheme) {
  const CColor gold(161, 130, 0), grey(140, 140, 132), light(152, 152, 144);
  const struct {
    int theme;
    CColor line;
  } cases[] = {{0, gold}, {1, grey}, {2, light}, {5, gold}, {-1, gold}};
  for (const auto& c : cases) {
    // Checks the raw image first and then the same pixel through a skin, so a failure tells
    // whether loading or bitmap creation went wrong.
    const auto bytes = CKvBitmaps::LoadGainKnob(c.theme);
    EXPECT_EQ(bytes.size(), 1062u);
    EXPECT_EQ(CentreLine(bytes), c.line) << "theme " << c.theme;
    CKvBitmaps skin(c.theme);
    skin.CreateBitmaps(nullptr);
    ASSERT_TRUE(skin.BmpGainCap);
    EXPECT_EQ(skin.BmpGainCap->getPixel(9, 8), c.line);
    EXPECT_EQ(skin.BmpGainCap->getPixel(0, 0), CColor(200, 200, 200)) << "the light rim";
    // Same column as the marker line but four rows higher, where only the dark face shows.
    EXPECT_LT(skin.BmpGainCap->getPixel(9, 4).red, 60) << "the dark face";
  }
}

TEST(Skin, ButtonFacesShowBothStatesAndHandlesTheirMark) {
  SkinFixture f(0);
  CBitmap* btn = f.skin.BmpBtn36Green;
  EXPECT_TRUE(Near(btn->getPixel(18, 18), ColGrey100, 12))
      << "off state on top: " << int(btn->getPixel(18, 18).red);
  // The on face starts at row 36, so its middle is at 36 + 18 = 54.
  const CColor on = btn->getPixel(18, 36 + 18);
  EXPECT_GT(on.green, 150);
  EXPECT_LT(on.red, 60) << "on state below";
  EXPECT_FALSE(CKvBitmaps::CreateButtonBitmap(nullptr, 0, 10, 10, ColRed, ColRed, 1, true))
      << "no frame, no face";

  auto handle = CKvBitmaps::CreateHandleBitmap(f.frame, 14, 14, ColRed, 0.3f, true, true);
  ASSERT_TRUE(handle);
  // The bitmap is wider than the 14-pixel cap because the check mark sits beside it. A cap in the
  // last 14 columns covers x = 21 to 34, which puts its middle at x = 28.
  EXPECT_EQ(handle->getWidth(), 35);
  EXPECT_GT(handle->getPixel(28, 7).red, 150) << "the cap at the right";
  // Counts clearly visible pixels in the 9x14 area at the left rather than testing exact
  // positions, so small differences in edge smoothing do not matter.
  int mark = 0;
  for (int x = 0; x < 9; ++x)
    for (int y = 0; y < 14; ++y) mark += handle->getPixel(x, y).alpha > 100;
  EXPECT_GT(mark, 6) << "the check mark at the left";
  auto blank = CKvBitmaps::CreateHandleBitmap(f.frame, 14, 14, ColRed, 0.3f, true, false);
  EXPECT_EQ(blank->getPixel(3, 8).alpha, 0) << "no mark drawn";

  CBitmap* up = f.skin.BmpTriYellow;
  EXPECT_EQ(up->getPixel(1, 1).alpha, 0) << "the corner beside the apex is empty";
  EXPECT_GT(up->getPixel(6, 3).alpha, 200) << "the apex at the top";
  EXPECT_GT(up->getPixel(1, 10).alpha, 200) << "the base at the bottom";
}

TEST(Skin, SheetsOfEveryTheme) {
  constexpr int kColumns = 5, kCell = 150, kScale = 2;
  for (int theme = 0; theme <= 3; ++theme) {
    // Rows as high as their highest bitmap plus the name.
    CKvBitmaps probe(theme);
    {
      // CreateBitmaps needs some frame to draw the bitmaps, and its size is irrelevant here. The
      // probe outlives this frame and is used for heights only.
      FrameFixture sizing(10, 10);
      probe.CreateBitmaps(sizing.frame);
    }
    std::vector<double> rowHeights;
    for (unsigned i = 0; i < CKvBitmaps::kBitmapCount; ++i) {
      // Every fifth index opens a new row, so 55 bitmaps make 11 rows. The extra 22 pixels hold a
      // gap of 2, a name 14 high and 6 pixels before the next row.
      if (i % kColumns == 0) rowHeights.push_back(0);
      rowHeights.back() = std::max(rowHeights.back(), (*probe.GetBitmap(i))->getHeight() + 22.0);
    }
    // Starts at 10 for a margin of 5 above and below, matching the y = 5 at which drawing begins.
    double height = 10;
    for (double h : rowHeights) height += h;

    auto* frame = new CFrame(CRect(0, 0, kColumns * kCell + 10, height), nullptr);
    COffscreenHost host(frame, kScale);
    // Gives up the reference that came from new; from here on the host keeps the frame alive, so
    // the frame must not be used after the host is gone.
    frame->forget();
    CKvBitmaps skin(theme);
    skin.CreateBitmaps(frame);
    frame->setBackgroundColor(skin.ColFrame);

    // The sheet: each bitmap at its size with its member name below.
    class Sheet : public CView {
     public:
      Sheet(const CRect& r, CKvBitmaps& skin, std::vector<double> rows)
          : CView(r), skin(skin), rows(std::move(rows)) {}
      void draw(CDrawContext* c) override {
        auto font = owned(new CFontDesc("Arial", 9));
        c->setFont(font);
        c->setFontColor(SkinWhite);
        double y = 5;
        for (unsigned i = 0; i < CKvBitmaps::kBitmapCount; ++i) {
          const double x = 5 + (i % kColumns) * kCell;
          CBitmap* b = *skin.GetBitmap(i);
          b->draw(c, CRect(x, y, x + b->getWidth(), y + b->getHeight()));
          c->drawString(CKvBitmaps::GetBitmapName(i),
                        CRect(x, y + b->getHeight() + 2, x + kCell - 4, y + b->getHeight() + 16), kLeftText);
          // Moves down after the last column of a row, by that row's own height: index 4 adds
          // rows[0], index 9 adds rows[1].
          if (i % kColumns == kColumns - 1) y += rows[i / kColumns];
        }
        setDirty(false);
      }
      // Only a reference, so the skin has to outlive the view.
      CKvBitmaps& skin;
      std::vector<double> rows;
    };
    frame->addView(new Sheet(frame->getViewSize(), skin, rowHeights));
    // The frame holds the view now, so the reference from new is given up.
    frame->getView(0)->forget();
    host.renderAll();
    EXPECT_FALSE(WriteScreen(host, "skin-theme-" + std::to_string(theme)).empty());
    // The skin is destroyed before the host and its frame, as it was declared later. Removing the
    // sheet first leaves no view that still refers to the skin.
    frame->removeAll();
  }
}
