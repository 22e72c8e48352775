/*
 * Keeps the full text and, beside it, a shortened copy derived from the text, the truncate mode
 * and the width. Setting the text, the mode or the view size recomputes the copy through
 * calculateTruncatedText, which measures with the shared layout cache. draw then picks the copy,
 * or the full text when the copy is empty.
 */
#include "TextLabel.h"

#include <vector>

#include "TextLayoutCache.h"

namespace VSTGUI {

namespace {
// Byte length of the UTF-8 sequence starting at c.
size_t utf8Length(unsigned char c) {
  // Judged by the lead byte alone: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4.
  return c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
}
}  // namespace

CTextLabel::CTextLabel(const CRect& size, UTF8StringPtr initial, CBitmap* background, const int32 style)
    : CTextLabel(size, nullptr, 0, initial, background, style) {}

CTextLabel::CTextLabel(const CRect& size, CControlListener* listener, int32 tag, UTF8StringPtr initial,
                       CBitmap* background, const int32 style)
    : CParamDisplay(size, listener, tag, background, style), text(initial ? initial : "") {}

void CTextLabel::setText(UTF8StringPtr newText) {
  std::string t(newText ? newText : "");
  if (t == text) return;
  text = std::move(t);
  calculateTruncatedText(getWidth());
  setDirty(true);
}

void CTextLabel::setTextTruncateMode(TextTruncateMode mode) {
  truncateMode = mode;
  calculateTruncatedText(getWidth());
  setDirty(true);
}

void CTextLabel::setViewSize(const CRect& rect, bool invalid) {
  // The base class must store the new size first, because getWidth reads it.
  CParamDisplay::setViewSize(rect, invalid);
  calculateTruncatedText(getWidth());
}

void CTextLabel::calculateTruncatedText(CCoord availableWidth) {
  truncatedText.clear();
  if (truncateMode == kTruncateNone || text.empty() || !getFont()) return;
  CTextLayoutCache& cache = CTextLayoutCache::instance();
  const CFontDesc& font = *getFont();
  if (cache.get(font, text, getAntialias()).width <= availableWidth) return;
  // Characters as byte ranges, so a cut never splits one.
  std::vector<size_t> starts;
  // For the bytes 61 C3 A9 the starts are 0 and 1, so there are two characters.
  for (size_t i = 0; i < text.size(); i += utf8Length(static_cast<unsigned char>(text[i])))
    starts.push_back(i);
  const size_t n = starts.size();
  // Tries the longest candidate first. For "Volume", n is 6 and keep starts at 5, giving "Volum.."
  // in tail mode and "..olume" in head mode. The text is not empty here, so n - 1 cannot wrap. At
  // keep 0 the bare ".." is taken even if it is too wide, which ends the loop.
  for (size_t keep = n - 1;; --keep) {
    // The first (tail mode) or last (head mode) `keep` characters with "..".
    const std::string candidate = truncateMode == kTruncateTail
                                      ? text.substr(0, starts[keep]) + ".."
                                      : ".." + (keep ? text.substr(starts[n - keep]) : std::string());
    if (keep == 0 || cache.get(font, candidate, getAntialias()).width <= availableWidth) {
      truncatedText = candidate;
      return;
    }
  }
}

void CTextLabel::draw(CDrawContext* context) {
  if (!context) return;
  // A label with kNoDrawStyle paints nothing but is still marked clean below.
  if (!(getStyle() & kNoDrawStyle)) {
    drawBack(context);
    if (!(getStyle() & kNoTextStyle))
      drawText(context, truncatedText.empty() ? text.c_str() : truncatedText.c_str());
  }
  setDirty(false);
}

}  // namespace VSTGUI
