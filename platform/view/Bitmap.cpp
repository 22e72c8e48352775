/*
 * Turns BMP or PNG bytes into a cairo ARGB32 image and gives access to its pixels. createFromBytes
 * tries the BMP decoder and then the PNG decoder, and hands the resulting surface to a CBitmap,
 * which owns it and destroys it with itself. Both decoders answer nullptr on input they can't
 * take, and a surface in cairo's error state is destroyed rather than passed on. The pixels are
 * premultiplied native-endian words, so decodeBmp multiplies by alpha on the way in and getPixel
 * divides by it on the way out.
 */
#include "Bitmap.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DrawContext.h"

namespace VSTGUI {

namespace {

// Assembles the value byte by byte, so neither the alignment of p nor the byte order of the
// machine matters.
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) {
  return std::uint16_t(p[0] | p[1] << 8);
}

// Extracts a channel with the given mask as 0..255.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
  // An absent mask reads as full intensity; returning here also keeps the shift loop below from
  // searching for a set bit that isn't there.
  if (!mask) return 255;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  std::uint32_t max = mask >> shift;
  std::uint32_t v = (pixel & mask) >> shift;
  // Scales with rounding: under the mask 0x7c00, max is 31 and a field of 16 gives (16 * 255 + 15)
  // / 31 = 132, while 31 gives exactly 255.
  return static_cast<std::uint8_t>(max == 255 ? v : (v * 255 + max / 2) / max);
}

// Decodes an uncompressed Windows bitmap. Every size is checked against the buffer first.
cairo_surface_t* decodeBmp(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kFileHeader = 14;
  // The minimum of 54 bytes covers all the reads at fixed header offsets below.
  if (size < kFileHeader + 40 || data[0] != 'B' || data[1] != 'M') return nullptr;
  const std::uint32_t pixelOffset = le32(data + 10);
  const std::uint8_t* info = data + kFileHeader;
  const std::uint32_t infoSize = le32(info);
  if (infoSize < 40 || kFileHeader + infoSize > size) return nullptr;
  const std::int32_t w = static_cast<std::int32_t>(le32(info + 4));
  const std::int32_t rawH = static_cast<std::int32_t>(le32(info + 8));
  const std::uint16_t bits = le16(info + 14);
  const std::uint32_t compression = le32(info + 16);
  std::uint32_t colorsUsed = le32(info + 32);
  constexpr std::int32_t kMaxSide = 16384;
  // The limits are tested before rawH is negated, so the one int32 without a positive counterpart
  // never reaches the negation. They also keep the stride and size products small.
  if (w <= 0 || w > kMaxSide || rawH == 0 || rawH < -kMaxSide || rawH > kMaxSide) return nullptr;
  const bool topDown = rawH < 0;
  const std::int32_t h = topDown ? -rawH : rawH;

  // Order is red, green, blue, alpha. These defaults serve 32-bit pixels without masks of their
  // own; the zero alpha mask makes them opaque, whatever their top byte holds.
  std::uint32_t masks[4] = {0x00ff0000, 0x0000ff00, 0x000000ff, 0};
  if (compression == 3 /* BI_BITFIELDS */) {
    if (bits != 16 && bits != 32) return nullptr;
    // The masks follow the 40-byte header, inside it for the larger header versions; the
    // alpha mask exists only from the 56-byte version on.
    const std::size_t maskCount = infoSize >= 56 ? 4 : 3;
    // With a 40-byte header the masks lie beyond infoSize, so the earlier check doesn't cover
    // them: three masks need 14 + 40 + 12 = 66 bytes.
    if (kFileHeader + 40 + 4 * maskCount > size) return nullptr;
    for (std::size_t i = 0; i < maskCount; ++i) masks[i] = le32(info + 40 + 4 * i);
  } else if (compression != 0 /* BI_RGB */) {
    return nullptr;
  } else if (bits == 16) {
    masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;

  std::vector<std::uint32_t> palette;
  if (bits <= 8) {
    const std::uint32_t maxColors = 1u << bits;
    // A count of 0 means the full table for this depth; a larger count is cut down to it.
    if (colorsUsed == 0 || colorsUsed > maxColors) colorsUsed = maxColors;
    const std::size_t paletteAt = kFileHeader + infoSize;
    if (paletteAt + std::size_t(colorsUsed) * 4 > size) return nullptr;
    // The table gets an entry for every index the pixel bits can express, so the pixel loop needs
    // no bounds check. Indices beyond the stored colours come out opaque black.
    palette.resize(maxColors, 0xff000000);
    for (std::uint32_t i = 0; i < colorsUsed; ++i) {
      const std::uint8_t* p = data + paletteAt + 4 * i;
      palette[i] = 0xff000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    }
  }

  // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, so 12 bytes.
  const std::size_t stride = ((std::size_t(w) * bits + 31) / 32) * 4;
  // The offset is tested first because size - pixelOffset would wrap around if it were larger than
  // size.
  if (pixelOffset > size || stride * std::size_t(h) > size - pixelOffset) return nullptr;

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  std::uint8_t* out = cairo_image_surface_get_data(surface);
  const int outStride = cairo_image_surface_get_stride(surface);
  const bool hasAlpha = masks[3] != 0;
  for (std::int32_t y = 0; y < h; ++y) {
    // Rows are stored bottom-up unless the height was negative: with h = 10, output row 0 reads
    // stored row 9.
    const std::uint8_t* row = data + pixelOffset + stride * std::size_t(topDown ? y : h - 1 - y);
    auto* dst = reinterpret_cast<std::uint32_t*>(out + std::size_t(y) * outStride);
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint32_t argb;
      switch (bits) {
        case 1:
          // The leftmost pixel sits in the highest bit of the byte.
          argb = palette[(row[x / 8] >> (7 - x % 8)) & 1];
          break;
        case 4:
          // Even x takes the high four bits, odd x the low four.
          argb = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0xf];
          break;
        case 8:
          argb = palette[row[x]];
          break;
        case 24: {
          const std::uint8_t* p = row + 3 * x;
          argb = 0xff000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
          break;
        }
        default: {  // 16 or 32 bits with masks
          const std::uint32_t px = bits == 16 ? le16(row + 2 * x) : le32(row + 4 * x);
          const std::uint8_t a = hasAlpha ? channel(px, masks[3]) : 255;
          std::uint8_t r = channel(px, masks[0]), g = channel(px, masks[1]), b = channel(px, masks[2]);
          // Cairo keeps premultiplied colour.
          r = std::uint8_t((r * a + 127) / 255), g = std::uint8_t((g * a + 127) / 255),
          b = std::uint8_t((b * a + 127) / 255);
          argb = std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
        }
      }
      dst[x] = argb;
    }
  }
  // Tells cairo that the pixels changed behind its back, so it drops anything it cached from them.
  cairo_surface_mark_dirty(surface);
  return surface;
}

// Read cursor over the caller's bytes; at never exceeds size, so size - at can't wrap.
struct PngReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;
};

// Hands over exactly the requested length or fails: a truncated image ends as a read error, which
// decodePng sees in the surface status.
cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  if (length > r->size - r->at) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* decodePng(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return nullptr;
  // The cursor can live on the stack because cairo does all its reading before the create call
  // returns.
  PngReader reader{data, size, 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPng, &reader);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

}  // namespace

CBitmap::CBitmap(CCoord width, CCoord height, double scaleFactor)
    : width(width), height(height), scale(scaleFactor) {
  // Rounds up so that a fractional size is still covered: 10 view pixels at scale 1.25 need 12.5,
  // so 13 image pixels. An empty size still gets one pixel.
  const int pw = std::max(1, static_cast<int>(std::ceil(width * scale)));
  const int ph = std::max(1, static_cast<int>(std::ceil(height * scale)));
  surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    surface = nullptr;
  }
}

// A null surface leaves the size at 0 x 0. Otherwise the view size is derived from the image, so
// scaleFactor must not be 0: 200 image pixels at scale 2 are 100 view pixels.
CBitmap::CBitmap(cairo_surface_t* adopted, double scaleFactor) : surface(adopted), scale(scaleFactor) {
  if (surface) {
    width = cairo_image_surface_get_width(surface) / scale;
    height = cairo_image_surface_get_height(surface) / scale;
  }
}

CBitmap::~CBitmap() {
  if (surface) cairo_surface_destroy(surface);
}

CBitmap* CBitmap::createFromBytes(const void* data, std::size_t size) {
  if (!data || size == 0) return nullptr;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  cairo_surface_t* surface = decodeBmp(bytes, size);
  if (!surface) surface = decodePng(bytes, size);
  return surface ? new CBitmap(surface, 1.0) : nullptr;
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset, float alpha) {
  if (context) context->drawBitmap(this, rect, offset, alpha);
}

CColor CBitmap::getPixel(CCoord x, CCoord y) const {
  if (!surface) return kTransparentCColor;
  // floor, unlike a plain cast, sends -0.5 to -1, so points just outside the left or top edge are
  // rejected instead of reading pixel 0.
  const int px = static_cast<int>(std::floor(x * scale)), py = static_cast<int>(std::floor(y * scale));
  if (px < 0 || py < 0 || px >= cairo_image_surface_get_width(surface) ||
      py >= cairo_image_surface_get_height(surface))
    return kTransparentCColor;
  // Finishes any pending drawing into the surface before its memory is read directly.
  cairo_surface_flush(surface);
  const std::uint8_t* row =
      cairo_image_surface_get_data(surface) + py * cairo_image_surface_get_stride(surface);
  const std::uint32_t argb = reinterpret_cast<const std::uint32_t*>(row)[px];
  const std::uint8_t a = argb >> 24;
  // The colour is lost at zero alpha, and the division below would be by zero.
  if (a == 0) return CColor(0, 0, 0, 0);
  auto un = [a](std::uint32_t v) {
    // Undoes the premultiplication only approximately: 200 at alpha 128 is stored as 100 and comes
    // back as (100 * 255 + 64) / 128 = 199. The cap handles a stored channel larger than its
    // alpha.
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (v * 255 + a / 2) / a));
  };
  return CColor(un((argb >> 16) & 0xff), un((argb >> 8) & 0xff), un(argb & 0xff), a);
}

bool CBitmap::writePNG(const std::string& path) const {
  return surface && cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace VSTGUI
