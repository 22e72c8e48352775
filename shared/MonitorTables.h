#pragma once

// Constant tables of the monitor profile and its editor: preset fold-down matrices, the texts of
// the monitor profile's parameters, the name lists of its list values, the EQ filter types and
// the names of the hardware remote's keys and of the desktop controller's control elements.
// Unless a row carries a code of its own, a row's position is the value it names.

#include <string>

struct FoldDownDef {
  std::wstring name;
  int fromFormat;  // group-format ids (see GroupFormatTable)
  int toFormat;
};

// Preset fold-down matrices, always from a format with more channels to one with fewer.
extern const FoldDownDef FoldDownTable[15];

// Unit (empty for none) and name of one monitor-profile parameter.
struct ParamTextDef {
  std::wstring unit;
  std::wstring name;
};

extern const ParamTextDef MonitorParamTexts[21];  // parameters of a whole monitor
extern const ParamTextDef ElementParamTexts[7];   // parameters of one speaker element of a group
extern const ParamTextDef EqParamTexts[11];       // speaker EQ and bass management

extern const std::wstring CueMasterNames[2];        // values of "Monitor mode"
extern const std::wstring MonitorOutputNames[6];    // values of "EuCon mon mode"
extern const std::wstring TalkbackModeNames[6];     // values of "TBack mode"
extern const std::wstring FaderPointNames[2];       // values of "Meter mode"
extern const std::wstring GroupModeNames[2];        // switched or summed group
extern const std::wstring RemoteKeyNames[13];       // keys 0..12 of the hardware remote
extern const std::wstring RemoteKeyModeNames[5];    // key modes 0..4
extern const std::wstring ControlElementNames[14];  // front-panel elements of the desktop controller

// An EQ filter type: the filter calculator's type code and its display name.
struct FilterTypeDef {
  int code;
  std::wstring name;
};

extern const FilterTypeDef FilterTypeTable[7];
