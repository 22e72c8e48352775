#pragma once

// The mark of the program's own views and controls (panels, meters, the EQ plot, the controls
// and the editor): an empty base without members or operations.
class CKvGuiElem {};
