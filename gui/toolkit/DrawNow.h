#pragma once

// Immediate drawing of values and levels pushed from units: the frame's area under a view (or a
// rectangle) is redrawn at once into the frame's back buffer, which the host then copies to the
// screen, instead of waiting for the next idle pass. Without a back buffer (no host yet) the view
// is only marked dirty.

#include "platform/view/Vstgui.h"

// Redraws rect (frame coordinates) into the frame's back buffer now; false when there is none.
bool DrawFrameAreaNow(CFrame* frame, const CRect& rect);
// Redraws the view where it lies on its frame; without a back buffer it is marked dirty.
void DrawViewNow(CView* view);
