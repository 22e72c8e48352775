// Input ports and redundant pairs of a routing unit.

#include "gui/matrix/MatPorts.h"

#include <cmath>

#include "IKvParams.h"

namespace matport {

// Maps input blocks onto redundant port pairs and reads switches and whole numbers from a unit's
// parameters.
bool PairOfBlock(unsigned block, SPair* pair) {
  if (block < 25 || block > 42 || !pair) return false;
  // Block 30 gives index 2 and first block 29, so it is the pair's second; 42 gives index 8.
  pair->index = int(block - 25) / 2;
  pair->firstBlock = 25 + 2 * unsigned(pair->index);
  pair->isFirst = block == pair->firstBlock;
  return true;
}

bool IsOn(IKvParams* params, u32 id, u32 key) {
  u32 row = 0;
  float value = 0;
  return params && params->FindParam(id, key, &row) == 0 && params->GetValue(row, &value, nullptr) == 0 &&
         value > 0.5f;
}

bool ReadWhole(IKvParams* params, u32 id, u32 key, int* value) {
  u32 row = 0;
  float v = 0;
  // The bounds keep the value within int, as converting a float outside its range is undefined.
  if (!params || params->FindParam(id, key, &row) != 0 || params->GetValue(row, &v, nullptr) != 0 ||
      !std::isfinite(v) || v > 2e9f || v < -2e9f)
    return false;
  *value = int(v);
  return true;
}

}  // namespace matport
