/*
 * Defines font descriptions, turns their names into a family list for the renderer, and creates
 * the shared standard fonts during static initialisation.
 */
#include "FontDesc.h"

#include <strings.h>

namespace VSTGUI {

CFontDesc::CFontDesc(UTF8StringPtr name, CCoord size, int32 style)
    : name(name ? name : ""), size(size), style(style) {}

// The base is default-constructed rather than copied, so the new font does not take over the other
// object's base state.
CFontDesc::CFontDesc(const CFontDesc& other)
    : CBaseObject(), name(other.name), size(other.size), style(other.style) {}

std::string CFontDesc::platformFamily(const std::string& name) {
  // The match ignores case, and an empty name counts as Arial. "Verdana" matches neither and gives
  // "Verdana,Liberation Sans", which leaves a fallback family.
  if (name.empty() || strcasecmp(name.c_str(), "Arial") == 0 ||
      strcasecmp(name.c_str(), "Microsoft Sans Serif") == 0)
    return "Liberation Sans";
  return name + ",Liberation Sans";
}

namespace {
// Never released: holders may remember and forget them like any font.
CFontRef makeStandard(const char* name, CCoord size) {
  return new CFontDesc(name, size, kNormalFace);
}
}  // namespace

const CFontRef kSystemFont = makeStandard("Arial", 12);
const CFontRef kNormalFontVeryBig = makeStandard("Arial", 18);
const CFontRef kNormalFontBig = makeStandard("Arial", 14);
const CFontRef kNormalFont = makeStandard("Arial", 12);
const CFontRef kNormalFontSmall = makeStandard("Arial", 11);
const CFontRef kNormalFontSmaller = makeStandard("Arial", 10);
const CFontRef kNormalFontVerySmall = makeStandard("Arial", 9);
const CFontRef kNormalFontSmallest = makeStandard("Arial", 8);
const CFontRef kSymbolFont = makeStandard("Symbol", 12);

}  // namespace VSTGUI
