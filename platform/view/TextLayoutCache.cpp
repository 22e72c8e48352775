/*
 * Turns a font, a text and an antialias choice into a measured Pango layout and remembers the
 * result. get builds a byte key, returns the stored line on a hit, and on a miss shapes the text
 * in one of two lazily made contexts, one per antialias setting. The map owns one reference to
 * each layout, which clear releases; callers receive a bare pointer without a reference of their
 * own.
 */
#include "TextLayoutCache.h"

#include <pango/pangocairo.h>

#include <cstring>

#include "FontDesc.h"

namespace VSTGUI {

namespace {
constexpr size_t kMaxLines = 4096;
}

CTextLayoutCache& CTextLayoutCache::instance() {
  static CTextLayoutCache cache;
  return cache;
}

CTextLayoutCache::~CTextLayoutCache() {
  clear();
  for (PangoContext*& c : contexts) {
    if (c) g_object_unref(c);
    c = nullptr;
  }
}

void CTextLayoutCache::clear() {
  // Pointers handed out earlier may dangle after this unless the caller took its own reference.
  for (auto& [key, line] : lines) g_object_unref(line.layout);
  lines.clear();
}

PangoContext* CTextLayoutCache::context(bool antialias) {
  // A reference to the array slot, so the context created below is stored for later calls.
  PangoContext*& c = contexts[antialias ? 1 : 0];
  if (!c) {
    c = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    // Unhinted metrics: widths do not change with the transform a layout is drawn under.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(c, options);
    cairo_font_options_destroy(options);
    // Keeps fractional glyph positions, in line with the unhinted metrics above.
    pango_context_set_round_glyph_positions(c, FALSE);
  }
  return c;
}

CTextLayoutCache::Line CTextLayoutCache::get(const CFontDesc& font, const std::string& text, bool antialias) {
  std::string key = font.getName();
  key += '\x1f';
  // The fallback is applied before the key is built, so sizes 0 and 12 share one entry.
  const double size = font.getSize() > 0 ? font.getSize() : 12.0;
  const int32 style = font.getStyle();
  // Size, style and the antialias letter have fixed lengths, so the text needs no separator before
  // it. The explicit lengths matter because these raw bytes may contain zeros.
  key.append(reinterpret_cast<const char*>(&size), sizeof size);
  key.append(reinterpret_cast<const char*>(&style), sizeof style);
  key += antialias ? 'a' : 'n';
  key += text;
  if (auto it = lines.find(key); it != lines.end()) return it->second;
  // A full cache is emptied as a whole, before the new layout exists, so the line returned below
  // survives.
  if (lines.size() >= kMaxLines) clear();

  PangoLayout* layout = pango_layout_new(context(antialias));
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, CFontDesc::platformFamily(font.getName()).c_str());
  // An absolute size is in device units rather than points; size 12 becomes 12 * 1024 = 12288
  // Pango units.
  pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
  pango_font_description_set_weight(desc, (style & kBoldFace) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, (style & kItalicFace) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, desc);
  // The layout has made its own copy of the description.
  pango_font_description_free(desc);
  if (style & (kUnderlineFace | kStrikethroughFace)) {
    // The list takes over each inserted attribute, and the layout holds its own reference to the
    // list, so one unref is enough. Without a set range, an attribute covers the whole text.
    PangoAttrList* attrs = pango_attr_list_new();
    if (style & kUnderlineFace)
      pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (style & kStrikethroughFace) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  // Invalid UTF-8 must not reach pango (it warns and drops the text): replace bad bytes.
  const char* end = nullptr;
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &end)) {
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  } else {
    // The repaired copy is zero-terminated, hence the length -1. The key keeps the original bytes,
    // so the same bad text is found again without another repair.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);
  }

  PangoRectangle logical;
  // Extents come in Pango units: a logical width of 51200 is 50 pixels.
  pango_layout_get_extents(layout, nullptr, &logical);
  Line line;
  line.layout = layout;
  line.width = static_cast<double>(logical.width) / PANGO_SCALE;
  line.height = static_cast<double>(logical.height) / PANGO_SCALE;
  line.baseline = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
  // The map takes over the reference from pango_layout_new.
  lines.emplace(std::move(key), line);
  return line;
}

}  // namespace VSTGUI
