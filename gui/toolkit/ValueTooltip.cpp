// Value tooltips of knobs and faders.

#include "gui/toolkit/ValueTooltip.h"

#include <algorithm>
#include <cstdio>

void SetValueTooltip(CView* view, const char* title, float value, int decimals, const char* unit) {
  if (!view) return;
  // The value format is built from the number of decimals, kept to what printf can show.
  char format[32];
  std::snprintf(format, sizeof format, "%%.%df %%s", std::clamp(decimals, 0, 20));
  char text[128];
  std::snprintf(text, sizeof text, format, static_cast<double>(value), unit ? unit : "");
  view->setTooltipText(text);
  view->setTooltipTitle(title && *title ? title : nullptr);
}
