#pragma once

#include "KvTypes.h"
#include "ParamGroupTable.h"

#include <functional>
#include <string>
#include <vector>

// What the row builder of a network unit reads from the parameter catalogue: the ordered
// parameter groups with their network row codes, the descriptor of each id, and the two sync
// lists that no descriptor references. The real catalogue provides one; tests provide small ones.
struct SIpRowSource {
  struct SGroup {
    u32 paramId = 0;
    u32 networkCode = 0;
  };
  struct SParam {
    const SParamDesc* desc = nullptr;  // first word: the name code when hasInfo is 1, else the id
    u32 rowClass = 0;
    u32 hasInfo = 0;
  };

  std::vector<SGroup> groups;
  std::function<bool(u32 paramId, SParam* out)> findParam;
  const std::wstring* syncSourceListSelva = nullptr;
  u32 syncSourceListSelvaCount = 0;
  const std::wstring* syncSourceListNew = nullptr;
  u32 syncSourceListNewCount = 0;

  // Rows of one id on a network unit, decoded from its network row code.
  static u32 RowCount(u32 networkCode) { return NetworkRowCount(networkCode); }
};

// The source made from the network-unit catalogue; built once, shared by every unit.
const SIpRowSource& NetworkRowSource();
