#pragma once

// The {unit, name} texts of a parameter descriptor in the parameter tables.

#include <string>

struct SParamTextPair {
  std::wstring unit;
  std::wstring name;
};
