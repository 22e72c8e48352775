#pragma once

// What the hardware-remote page and the desktop-controller page share about one key's assignment:
// the texts of its row in their switch lists and the menu that assigns a monitor function to it.
//
// Menu ids carry the key mode in their top byte and the monitor set's row plus 2 below it; id 1 is
// "Unassigned". Both pages build the same menu and differ only in which key is the level encoder
// (12 on a hardware remote, 13 on the desktop controller), which is offered the level rows only.

#include <array>
#include <string>

#include "IKvGulmoConfig.h"
#include "app/dialogs/PopupMenu.h"

class IKvGroups;
class IKvParams;

// The ids of the assignment menu.
inline constexpr u32 kAssignUnassigned = 1;
constexpr u32 AssignMenuId(int mode, u32 row) {
  return static_cast<u32>(mode) << 24 | (row + 2);
}

// The Monitor, Group, Element and Function texts of a key's row; "-" where nothing applies.
struct SKeyAssignTexts {
  std::string monitor = "-";
  std::string group = "-";
  std::string element = "-";
  std::string function = "-";
};

// The texts of an assignment's row, read from the monitor set's descriptor of the assigned row
// and the groups it names. "-" throughout for an unassigned key or a row without descriptor.
SKeyAssignTexts KeyAssignTexts(IKvGroups& groups, IKvParams& monitorSet, const SKeyAssign& assignment);

// Builds the assignment menu of one key: "Unassigned", the common functions, then one submenu per
// monitor with its own functions and its Sources (and, for a switch, Outputs and Fold down).
void BuildKeyAssignMenu(CPopupMenu& menu, IKvGroups& groups, IKvParams& monitorSet, bool encoder);

// The assignment a chosen menu id makes of `base` (its colours are kept): mode from the top byte,
// hold 0, and the row, or -1 for "Unassigned".
SKeyAssign AssignmentFromMenuId(u32 id, SKeyAssign base);
