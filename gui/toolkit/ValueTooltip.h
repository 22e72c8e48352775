#pragma once

// A tooltip that shows a value: "<value with n decimals> <unit>" as the view's tooltip text and
// title as its tooltip title (an empty title removes the title).

#include "platform/view/Vstgui.h"

void SetValueTooltip(CView* view, const char* title, float value, int decimals, const char* unit);
