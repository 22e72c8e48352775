#pragma once

// Builds a constant descriptor of the parameter tables. Only the addresses of the texts are
// taken, so the tables are constant data even though the texts are built at load time.

#include "KvTypes.h"
#include "ParamTextPair.h"

constexpr SParamDesc MakeParamDesc(u32 firstWord, u32 flags, u32 valueType, float min, float max,
                                   float softMin, float softMax, float defaultValue, float step,
                                   const SParamTextPair& texts, const std::wstring* list) {
  SParamDesc desc;
  desc.paramId = firstWord;
  desc.flags = flags;
  desc.key = 0;
  desc.valueType = valueType;
  desc.min = min;
  desc.max = max;
  desc.softMin = softMin;
  desc.softMax = softMax;
  desc.defaultValue = defaultValue;
  desc.step = step;
  desc.unit = &texts.unit;
  desc.name = &texts.name;
  desc.optionTexts = list;
  return desc;
}
