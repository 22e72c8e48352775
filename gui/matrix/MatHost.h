#pragma once

// What the matrix views need of the editor that holds them: a unit's parameter set, the skin and
// the matrix window size of the settings. The editor answers for real units; tests answer from
// the units they hold.

#include <string>

#include "IKvParams.h"
#include "platform/view/Vstgui.h"

class CKvBitmaps;
class CUnitMan;
class IPpmCntl;
struct SMeterEntry;

class IMatHost {
 public:
  // The unit's parameter set, or null when the unit is gone.
  virtual IKvParams* FindUnitParams(CUnitMan* unit) = 0;
  virtual CKvBitmaps* GetSkin() = 0;
  // The maximum matrix size of the settings, as stored (see MatrixWindowSize).
  virtual int GetMatrixSetting() = 0;
  // The unit's meter control (null for a unit without meter streams or a unit that is gone) and
  // its last readings of bank 0 (inputs) or 1 (outputs): 2048 entries, channel c at c - 1.
  virtual IPpmCntl* GetPpmCntl(CUnitMan*) { return nullptr; }
  virtual SMeterEntry* GetMeterTable(CUnitMan*, int) { return nullptr; }
  // Whether the unit is online (the overview takes clicks only then).
  virtual bool IsUnitOnline(CUnitMan*) { return true; }
  // The views' extent changed: the editor recomputes its frame size.
  virtual void UpdateFrameSize(bool) {}

 protected:
  ~IMatHost() = default;
};

// The grid's window size W for a settings value: 32, 64, 128 or 256; any other value counts as 32.
unsigned MatrixWindowSize(int setting);

// The label text of row (id, key) in UTF-8; empty when the row is missing or cannot be read.
std::string GetParamText(IKvParams* params, u32 id, u32 key);
