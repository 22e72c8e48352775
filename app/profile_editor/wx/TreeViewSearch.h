#pragma once

// The sheet's trees have no search: the toolkit's tree view under wx's data view opens a search
// box of its own for keys typed in it (and on its search key binding), which takes the keyboard
// and selects the rows the typed text begins. This turns it off.

class wxDataViewCtrl;

void TurnOffTreeSearch(wxDataViewCtrl* view);
