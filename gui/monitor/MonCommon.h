#pragma once

// Small pieces shared by the monitor section's views: reaching the profile's monitor controls and
// group model through the editor, the names and units of monitor rows, button tooltips, and
// buttons of a grid that stay unavailable.

#include <string>

#include "IKvGroups.h"
#include "IKvParams.h"
#include "IKvProfMan.h"
#include "gui/editor/VstEditor.h"
#include "gui/toolkit/ButArr.h"
#include "gui/toolkit/SkinColours.h"

namespace monview {

// The monitor controls (profile 0) and the group model of the editor's profile manager; null
// where the editor, the manager or the model is missing.
inline IKvProfMan* ProfMan(CVstEditor* editor) {
  return editor ? editor->GetProfMan() : nullptr;
}
inline IKvParams* MonitorParams(CVstEditor* editor) {
  IKvProfMan* pm = ProfMan(editor);
  return pm ? pm->GetMonitorParams(0) : nullptr;
}
inline IKvGroups* Groups(CVstEditor* editor) {
  IKvProfMan* pm = ProfMan(editor);
  return pm ? pm->GetGroups() : nullptr;
}

// The row of (id, key), or false.
inline bool FindRow(IKvParams* params, u32 id, u32 key, u32* row) {
  return params && params->FindParam(id, key, row) == KV_OK;
}
inline bool ReadRow(IKvParams* params, u32 row, float* value) {
  return params && params->GetValue(row, value, nullptr) == KV_OK;
}

// The row's name and unit in UTF-8 (empty when the descriptor cannot be read).
std::string RowName(IKvParams* params, u32 row);
std::string RowUnit(IKvParams* params, u32 row);

// A view's tooltip: title and text (an empty text removes it).
void SetTip(CView* view, const std::string& title, const char* text);

// Makes a grid button available or not: an unavailable button is dimmed and never takes the
// mouse, also after the grid is enabled again.
void SetButtonAvailable(CButArr* grid, unsigned position, bool available);
// Dims again every button of the grid that takes no mouse (after a group enable lit them).
void DimUnavailable(CButArr* grid);

// Whether the unit takes input now: treated as offline when missing.
inline bool UnitOnline(CUnitMan* unit) {
  return unit && unit->IsOnline();
}

// The selector face of the monitor views (speaker sets, sources, speakers of the EQ pane), made
// once per skin and kept in its cache; the skin's 70 x 22 selector without a frame.
CBitmap* SelectorBitmap(CVstEditor* editor, CFrame* frame);

// The label colour of the section's texts: the skin's text colour with alpha 220.
inline CColor LabelColour(CVstEditor* editor) {
  CColor c = editor ? editor->ColText : kBlackCColor;
  c.alpha = 220;
  return c;
}

}  // namespace monview
