// The tables of the older serial converter. Ids, codes, ranges, addresses and texts are the
// unit's own vocabulary: keep them exactly as they are.

#include "SerialParamTables.h"

#include "ParamDescBuild.h"
#include "shared/TableInit.h"

// clang-format off

const SParamTextPair SerialParamNameTable[kFerroDescriptorCount] KV_TABLE_INIT = {
    {L"",  L"AD-DD Source"},        // 0
    {L"",  L"AD Input"},            // 1
    {L"dB", L"Mic Gain"},            // 2
    {L"ms", L"Delay"},               // 3
    {L"",  L"Phantom Power"},       // 4
    {L"",  L"Phase Inversion"},     // 5
    {L"",  L"Low Cut"},             // 6
    {L"",  L"AD Mute"},             // 7
    {L"",  L"Sample Rate"},         // 8
    {L"",  L"Sample Rate Mode"},    // 9
    {L"",  L"Audio Mode"},          // 10
    {L"",  L"Sync Input"},          // 11
    {L"",  L"Dig In Sync"},         // 12
    {L"",  L"Video Sync"},          // 13
    {L"",  L"Clock Output"},        // 14
    {L"",  L"Sample Rate Adapt"},   // 15
    {L"",  L"Dither"},              // 16
    {L"",  L"Line Level"},          // 17
    {L"",  L"DA Source"},           // 18
    {L"",  L"DA Mute"},             // 19
    {L"",  L"TDIF Mode"},           // 20
    {L"",  L"MADI Frame Rate"},     // 21
    {L"",  L"MADI Frame Usage"},    // 22
    {L"",  L"MADI 1st Out Ch"},     // 23
    {L"",  L"MADI Enable Ins."},    // 24
    {L"",  L"MADI 1st In Ch"},      // 25
    {L"",  L"MADI Rx Mode"},        // 26
    {L"",  L"Pro Tools HD Mode"},   // 27
    {L"",  L"Family ID"},           // 28
    {L"",  L"Model Number"},        // 29
    {L"",  L"Series Number"},       // 30
    {L"",  L"Run Number"},          // 31
    {L"",  L"Unit ID"},             // 32
    {L"",  L"Unit Name"},           // 33
    {L"",  L"AD/DD Signal"},        // 34
    {L"",  L"AD/DD Overload"},      // 35
    {L"",  L"DD Carrier"},          // 36
    {L"",  L"DA Signal"},           // 37
    {L"",  L"DA Carrier"},          // 38
    {L"",  L"DA Unlock"},           // 39
    {L"",  L"External Sync"},       // 40
    {L"",  L"Act. Sample Rate"},    // 41
    {L"",  L"Madi ch. count"},      // 42
    {L"",  L"AD configuration"},    // 43
    {L"",  L"DA configuration"},    // 44
    {L"",  L"Sample Rate support"},  // 45
    {L"",  L"Property event"},      // 46
};

// Joined to SerialExtraDescTable by position: Extra(i, ...) points at pair i, so a pair inserted
// in the middle renames the later records unless their numbers move too. Pairs 1 and 2 have equal
// names but belong to the ids 0x100000 and 0x100008, so a name cannot serve as a key.
const SParamTextPair SerialExtraNameTable[kSerialExtraDescCount] KV_TABLE_INIT = {
    {L"",  L"AD Outputs"},          // 0
    {L"",  L"Channel Mode"},        // 1
    {L"",  L"Channel Mode"},        // 2
    {L"",  L"In Channel Name"},     // 3
    {L"",  L"Out Channel Name"},    // 4
    {L"",  L"Dly unit mode"},       // 5
    {L"",  L"DA channel count"},    // 6
    {L"",  L"DA type"},             // 7
    {L"",  L"Unit Type"},           // 8
    {L"",  L"Enable Prop Page"},    // 9
    {L"",  L"Unit Serial"},         // 10
};

// The 14 positions match the range 0 to 13 of definition 0. Definition 1 shares the array with
// range 0 to 1 and so covers just Line and Mic; those two must stay in front.
const std::wstring SerialListS1[14] KV_TABLE_INIT = {
    L"Line", L"Mic", L"Mic +48 V", L"AES/EBU", L"S/PDIF", L"Optical", L"TDIF", L"PHD", L"ProTools",
    L"8 AES/EBU", L"SDIF-3", L"Madi", L"Multi 1", L"Multi 2",
};
// Shared by definitions 8 and 41, both with range 0 to 9 and default 1, the position of 48 kHz.
// Adding or moving a rate touches both definitions.
const std::wstring SerialListS2[10] KV_TABLE_INIT = {
    L"44.1 kHz", L"48 kHz", L"88.2 kHz", L"96 kHz", L"176.4 kHz", L"192 kHz", L"DSD 64 fs", L"DSD 128 fs",
    L"DXD", L"384 kHz",
};
const std::wstring SerialListS3[3] KV_TABLE_INIT = {L"1 x Fext", L"2 x Fext", L"4 x Fext"};
const std::wstring SerialListS4[5] KV_TABLE_INIT = {L"PCM", L"DSD 64 fs", L"DSD 128 fs", L"DXD", L"384 kHz"};
const std::wstring SerialListS5[6] KV_TABLE_INIT = {
    L"Internal", L"AES 11", L"Word clock", L"Super clock", L"Digital input", L"Video",
};
// Shared by definitions 12 and 15, whose ranges of 0 to 9 cover these ten texts, so an edit for
// one changes the other as well.
const std::wstring SerialListS6[10] KV_TABLE_INIT = {
    L"None", L"AES/EBU", L"S/PDIF", L"Optical", L"TDIF", L"PHD", L"ProTools", L"8 AES/EBU", L"SDIF-3",
    L"Madi",
};
const std::wstring SerialListS7[3] KV_TABLE_INIT = {L"Video, 25 Hz", L"Video, 29.97 Hz", L"Video, 30 Hz"};
const std::wstring SerialListS8[3] KV_TABLE_INIT = {L"Word clock, base", L"Word clock", L"Super clock"};
const std::wstring SerialListS9[4] KV_TABLE_INIT = {L"24 bit", L"20 bit", L"18 bit", L"16 bit"};
const std::wstring SerialListS10[2] KV_TABLE_INIT = {L"0 dB", L"-9 dB"};
// Positions 3 to 11 hold the same texts as in SerialListS1, and the first three repeat AD/DD to
// keep that alignment. Dropping a repeat would move AES/EBU away from 3 and leave fewer than the
// 14 positions that the range of definition 18 spans.
const std::wstring SerialListS11[14] KV_TABLE_INIT = {
    L"AD/DD", L"AD/DD", L"AD/DD", L"AES/EBU", L"S/PDIF", L"Optical", L"TDIF", L"PHD", L"ProTools",
    L"8 AES/EBU", L"SDIF-3", L"Madi", L"", L"",
};
const std::wstring SerialListS12[3] KV_TABLE_INIT = {L"TDIF 1", L"TDIF 96", L"TDIF DS"};
const std::wstring SerialListS13[2] KV_TABLE_INIT = {L"Legacy", L"High"};
const std::wstring SerialListS14[2] KV_TABLE_INIT = {L"Normal", L"Extended"};
const std::wstring SerialListS15[2] KV_TABLE_INIT = {L"Auto", L"As AD"};
const std::wstring SerialListS16[2] KV_TABLE_INIT = {L"Normal", L"Sub"};
const std::wstring SerialListS17[2] KV_TABLE_INIT = {L"DA", L"Madi"};
// Shared by the two extra records 0x100000 and 0x100008, so both offer the same choice.
const std::wstring SerialListS18[2] KV_TABLE_INIT = {L"Mono", L"Stereo"};
const std::wstring SerialListS19[3] KV_TABLE_INIT = {L"ms", L"m", L"ft"};
const std::wstring SerialListS20[3] KV_TABLE_INIT = {L"Line", L"Monitor", L"Headphone"};

namespace {

// Definition n takes the texts of pair n of SerialParamNameTable.
constexpr SFerroDescriptor Definition(u32 n, u32 flags, u32 valueType, float min, float max, float softMin,
                                      float softMax, float defaultValue, float step, const std::wstring* list,
                                      int address, u32 length, u32 ccTable) {
  // The definition number n also becomes desc.paramId. For these records that field is therefore
  // not a public id: definition 8 carries paramId 8, while the id that leads to it is 0x80000. The
  // number must equal the position in FerroDescriptorTable too, since Def and GetFerroDescriptor
  // index by position.
  return {MakeParamDesc(n, flags, valueType, min, max, softMin, softMax, defaultValue, step, SerialParamNameTable[n],
                        list),
          address, length, ccTable, 0};
}

// Extra record i takes the texts of pair i of SerialExtraNameTable.
constexpr SParamDesc Extra(u32 i, u32 id, u32 flags, u32 valueType, float min, float max, float softMin, float softMax,
                           float defaultValue, float step, const std::wstring* list) {
  // Unlike Definition, this puts the public id into paramId, which is what FindSerialExtraDesc
  // compares. The index i serves only to pick the texts and is not stored.
  return MakeParamDesc(id, flags, valueType, min, max, softMin, softMax, defaultValue, step, SerialExtraNameTable[i],
                       list);
}

}  // namespace

// Flags hold the serial row code; then range, soft range, default, step, list texts, and the byte
// mapping: address of key 0 (-1 none), bytes per key, controller table.
constinit const SFerroDescriptor FerroDescriptorTable[kFerroDescriptorCount] = {
    Definition(0,  3,                   VT_LIST,    0,  13,    0,  13,    0,   1, SerialListS1,  0x12, 1, 0),           // AD-DD Source
    Definition(1,  3,                   VT_LIST,    0,   1,    0,   1,    0,   1, SerialListS1,  -1,   0, kNoCcTable),  // AD Input
    Definition(2,  2,                   VT_FLOAT,  -18,  72,  -18,  72,  -18, 0.5, nullptr,       0x2a, 2, 0),           // Mic Gain
    Definition(3,  2,                   VT_FLOAT,   0, 100,    0, 100,    0, 0.1, nullptr,       0x52, 2, 0),           // Delay
    Definition(4,  3,                   VT_SWITCH,  0,   1,    0,   1,    0,   1, nullptr,       -1,   0, kNoCcTable),  // Phantom Power
    Definition(5,  2,                   VT_SWITCH,  0,   1,    0,   1,    0,   1, nullptr,       0x3a, 1, 0),           // Phase Inversion
    Definition(6,  2,                   VT_SWITCH,  0,   1,    0,   1,    0,   1, nullptr,       0x42, 1, 0),           // Low Cut
    Definition(7,  2,                   VT_SWITCH,  0,   1,    0,   1,    0,   1, nullptr,       0x4a, 1, 0),           // AD Mute
    Definition(8,  1,                   VT_LIST,    0,   9,    0,   9,    1,   1, SerialListS2,  0x1a, 1, 0),           // Sample Rate
    Definition(9,  1,                   VT_LIST,    0,   2,    0,   2,    1,   1, SerialListS3,  0x1e, 1, 0),           // Sample Rate Mode
    Definition(10, 1,                   VT_LIST,    0,   4,    0,   4,    1,   1, SerialListS4,  0x27, 1, 0),           // Audio Mode
    Definition(11, 1,                   VT_LIST,    0,   5,    0,   5,    0,   1, SerialListS5,  0x1b, 1, 0),           // Sync Input
    Definition(12, 1,                   VT_LIST,    0,   9,    0,   9,    0,   1, SerialListS6,  0xd1, 1, 0),           // Dig In Sync
    Definition(13, 1,                   VT_LIST,    0,   2,    0,   2,    0,   1, SerialListS7,  0x1c, 1, 0),           // Video Sync
    Definition(14, 1,                   VT_LIST,    0,   2,    0,   2,    0,   1, SerialListS8,  0xbb, 1, 0),           // Clock Output
    Definition(15, 1,                   VT_LIST,    0,   9,    0,   9,    0,   1, SerialListS6,  0x72, 1, 0),           // Sample Rate Adapt
    Definition(16, 1,                   VT_LIST,    0,   3,    0,   3,    0,   1, SerialListS9,  0x19, 1, 0),           // Dither
    Definition(17, 1,                   VT_LIST,    0,   1,    0,   1,    0,   1, SerialListS10, 0x62, 1, 0),           // Line Level
    Definition(18, 1,                   VT_LIST,    0,  13,    0,  13,    0,   1, SerialListS11, 0x1d, 1, 0),           // DA Source
    Definition(19, 2,                   VT_SWITCH,  0,   1,    0,   1,    0,   1, nullptr,       0x6a, 1, 0),           // DA Mute
    Definition(20, 1,                   VT_LIST,    0,   2,    0,   2,    0,   1, SerialListS12, 0xbc, 1, 0),           // TDIF Mode
    Definition(21, 1,                   VT_LIST,    0,   1,    0,   1,    0,   1, SerialListS13, 0xbf, 1, 0),           // MADI Frame Rate
    Definition(22, 1,                   VT_LIST,    0,   1,    0,   1,    0,   1, SerialListS14, 0xc0, 1, 0),           // MADI Frame Usage
    Definition(23, 1,                   VT_INT,     0,  63,    0,  63,    0,   8, nullptr,       0xbe, 1, 0),           // MADI 1st Out Ch
    Definition(24, 1,                   VT_SWITCH,  0,   1,    0,   1,    1,   1, nullptr,       0xc2, 1, 0),           // MADI Enable Ins.
    Definition(25, 1,                   VT_INT,     0,  63,    0,  63,    0,   8, nullptr,       0xbd, 1, 0),           // MADI 1st In Ch
    Definition(26, 1,                   VT_LIST,    0,   1,    0,   1,    0,   1, SerialListS15, 0xc1, 1, 0),           // MADI Rx Mode
    Definition(27, 1,                   VT_LIST,    0,   1,    0,   1,    0,   1, SerialListS16, 0xc3, 1, 0),           // Pro Tools HD Mode
    Definition(28, 1 | PF_MODEL_LOCKED, VT_INT,     0, 127,    0, 127,    0,   1, nullptr,       -1,   0, kNoCcTable),  // Family ID
    Definition(29, 1 | PF_READ_ONLY,    VT_INT,     0, 127,    0, 127,    0,   1, nullptr,       0x02, 1, 0),           // Model Number
    Definition(30, 1 | PF_READ_ONLY,    VT_INT,     0, 127,    0, 127,    0,   1, nullptr,       0x03, 1, 0),           // Series Number
    Definition(31, 1 | PF_READ_ONLY,    VT_INT,     0, 127,    0, 127,    0,   1, nullptr,       0x04, 1, 0),           // Run Number
    Definition(32, 1,                   VT_INT,     0,  99,    0,  99,    0,   1, nullptr,       0x05, 1, 0),           // Unit ID
    Definition(33, 1,                   VT_STRING,  0,   1,    0,   0,    0,   0, nullptr,       0x06, 0, kNoCcTable),  // Unit Name
    Definition(34, 2 | PF_MODEL_LOCKED, VT_SWITCH,  0,   1,    0,   1,    0,   1, nullptr,       0xd5, 1, 1),           // AD/DD Signal
    Definition(35, 2 | PF_MODEL_LOCKED, VT_SWITCH,  0,   1,    0,   1,    0,   1, nullptr,       0xd5, 1, 1),           // AD/DD Overload
    Definition(36, 2 | PF_MODEL_LOCKED, VT_SWITCH,  0,   1,    0,   1,    0,   1, nullptr,       0xdd, 1, 1),           // DD Carrier
    Definition(37, 2 | PF_MODEL_LOCKED, VT_SWITCH,  0,   1,    0,   1,    0,   1, nullptr,       0xe5, 1, 1),           // DA Signal
    Definition(38, 2 | PF_MODEL_LOCKED, VT_SWITCH,  0,   1,    0,   1,    0,   1, nullptr,       0xed, 1, 1),           // DA Carrier
    Definition(39, 1 | PF_MODEL_LOCKED, VT_SWITCH,  0,   1,    0,   1,    0,   1, nullptr,       0xf5, 1, 1),           // DA Unlock
    Definition(40, 1 | PF_MODEL_LOCKED, VT_SWITCH,  0,   1,    0,   1,    0,   1, nullptr,       0xf6, 1, 1),           // External Sync
    Definition(41, 1 | PF_MODEL_LOCKED, VT_LIST,    0,   9,    0,   9,    1,   1, SerialListS2,  0xf7, 1, 1),           // Act. Sample Rate
    Definition(42, 1 | PF_MODEL_LOCKED, VT_INT,     0,  64,    0,  64,   64,   1, nullptr,       0xf8, 1, 1),           // Madi ch. count
    Definition(43, 2 | PF_MODEL_LOCKED, VT_SWITCH,  0,   1,    0,   1,    1,   1, nullptr,       -1,   0, kNoCcTable),  // AD configuration
    Definition(44, 2 | PF_MODEL_LOCKED, VT_SWITCH,  0,   1,    0,   1,    1,   1, nullptr,       -1,   0, kNoCcTable),  // DA configuration
    Definition(45, 1 | PF_MODEL_LOCKED, VT_LIST,    0,   9,    0,   9,    9,   1, nullptr,       -1,   0, kNoCcTable),  // Sample Rate support
    Definition(46, 1 | PF_MODEL_LOCKED, VT_SWITCH,  0,   1,    0,   1,    0,   1, nullptr,       -1,   0, kNoCcTable),  // Property event
};

// Records for ids that have no single stored definition to describe them. Lookup goes by paramId,
// so the order is free (0x20011 follows 0x100020), but i must keep matching the name table. The
// low flag bits repeat the id's serial code in ParamGroupTable, for example 2 for 0x100010, which
// means eight rows, and 3 for 0x100000, which means four; change both places together.
constinit const SParamDesc SerialExtraDescTable[kSerialExtraDescCount] = {
    Extra(0,  0x10068,   1,                  VT_LIST,   0, 1,  0, 1,  0, 1, SerialListS17),   // AD Outputs
    Extra(1,  0x100000,  3,                  VT_LIST,   0, 1,  0, 1,  0, 1, SerialListS18),   // Channel Mode
    Extra(2,  0x100008,  3,                  VT_LIST,   0, 1,  0, 1,  0, 1, SerialListS18),   // Channel Mode
    Extra(3,  0x100010,  2,                  VT_STRING, 0, 1,  0, 0,  0, 0, nullptr),         // In Channel Name
    Extra(4,  0x100018,  2,                  VT_STRING, 0, 1,  0, 0,  0, 0, nullptr),         // Out Channel Name
    Extra(5,  0x100020,  1,                  VT_LIST,   0, 2,  0, 2,  0, 1, SerialListS19),   // Dly unit mode
    Extra(6,  0x20011,   2 | PF_MODEL_LOCKED, VT_INT,    1, 2,  1, 2,  1, 1, nullptr),         // DA channel count
    Extra(7,  0x20013,   2 | PF_MODEL_LOCKED, VT_LIST,   0, 2,  0, 2,  0, 1, SerialListS20),   // DA type
    Extra(8,  0x1000030, 1 | PF_MODEL_LOCKED, VT_STRING, 0, 1,  0, 1,  0, 1, nullptr),         // Unit Type
    Extra(9,  0x1000040, 1 | PF_HIDDEN,      VT_LIST,   0, 2,  0, 2,  2, 1, nullptr),         // Enable Prop Page
    Extra(10, 0x1000020, 1 | PF_MODEL_LOCKED, VT_STRING, 0, 1,  0, 1,  0, 1, nullptr),         // Unit Serial
};

namespace {

// Takes an address without reading the record, which keeps the pointer arrays below constant data.
constexpr const SFerroDescriptor* Def(u32 n) { return &FerroDescriptorTable[n]; }

// The definitions behind each public id, in order.
constinit const SFerroDescriptor* const kDefs10000[] = {Def(0), Def(2), Def(3), Def(6)};
// Position 1 is the definition shown for the id: GetSerialRowDesc returns Def(1) with range 0 to
// 1, not Def(0) with range 0 to 13. Swapping the two would change the range and name of the
// parameter.
constinit const SFerroDescriptor* const kDefs10008[] = {Def(0), Def(1)};
// Two bytes per key for eight keys fill 0x2a to 0x39, right up to Phase Inversion at 0x3a; key 3,
// for example, starts at 0x2a + 3 * 2 = 0x30. The same definition is also part of 0x10000, so a
// change to it reaches both ids.
constinit const SFerroDescriptor* const kDefs10010[] = {Def(2)};
// Two bytes per key again: eight keys fill 0x52 to 0x61, and Line Level follows at 0x62.
constinit const SFerroDescriptor* const kDefs10018[] = {Def(3)};
// Def(4) describes the switch but has address -1, so it maps to no byte of its own. Def(0) beside
// it is mapped at 0x12, and its list includes a Mic +48 V entry. The switch must stay at position
// 1, where GetSerialRowDesc picks it.
constinit const SFerroDescriptor* const kDefs10020[] = {Def(0), Def(4)};
// One byte per key here and in the next two per-channel switches: they fill 0x3a to 0x41, 0x42 to
// 0x49 and 0x4a to 0x51 without gaps, so none can grow without moving its neighbour.
constinit const SFerroDescriptor* const kDefs10028[] = {Def(5)};
constinit const SFerroDescriptor* const kDefs10030[] = {Def(6)};
constinit const SFerroDescriptor* const kDefs10038[] = {Def(7)};
constinit const SFerroDescriptor* const kDefs10040[] = {Def(16)};
constinit const SFerroDescriptor* const kDefs10048[] = {Def(17)};
// Shares address 0xd5 and controller table 1 with Def(35) of the next id. The address alone does
// not tell signal from overload; the definition number does.
constinit const SFerroDescriptor* const kDefs10050[] = {Def(34)};
constinit const SFerroDescriptor* const kDefs10058[] = {Def(35)};
constinit const SFerroDescriptor* const kDefs10060[] = {Def(36)};
constinit const SFerroDescriptor* const kDefs20000[] = {Def(18)};
constinit const SFerroDescriptor* const kDefs20010[] = {Def(19)};
constinit const SFerroDescriptor* const kDefs20020[] = {Def(37)};
constinit const SFerroDescriptor* const kDefs20030[] = {Def(38)};
// The order matters: Def(8), Sample Rate, must stay at position 1, because that is the description
// GetSerialRowDesc returns for the id. Def(41) and Def(40) also stand alone behind 0x80098 and
// 0x80090, and Def(11) is shared with 0x80008, so these values take part in more than one public
// parameter.
constinit const SFerroDescriptor* const kDefs80000[] = {Def(10), Def(8), Def(9), Def(41), Def(11), Def(40)};
// Def(11) sits in the middle because position 1 supplies the public description: range 0 to 5 with
// the texts of SerialListS5. Def(12) and Def(13) have lists of their own that this description
// does not show.
constinit const SFerroDescriptor* const kDefs80008[] = {Def(12), Def(11), Def(13)};
constinit const SFerroDescriptor* const kDefs80010[] = {Def(14)};
constinit const SFerroDescriptor* const kDefs80028[] = {Def(15)};
constinit const SFerroDescriptor* const kDefs80030[] = {Def(20)};
constinit const SFerroDescriptor* const kDefs80038[] = {Def(21)};
constinit const SFerroDescriptor* const kDefs80040[] = {Def(22)};
// The step of 8 from 0 gives 0, 8, 16 and so on up to 56; the maximum 63 is a bound, not a step.
// This definition is mapped at 0xbe and the input one, Def(25), at 0xbd, so the addresses run
// against the order of the ids.
constinit const SFerroDescriptor* const kDefs80048[] = {Def(23)};
constinit const SFerroDescriptor* const kDefs80050[] = {Def(24)};
constinit const SFerroDescriptor* const kDefs80058[] = {Def(25)};
constinit const SFerroDescriptor* const kDefs80060[] = {Def(26)};
constinit const SFerroDescriptor* const kDefs80078[] = {Def(27)};
constinit const SFerroDescriptor* const kDefs80088[] = {Def(39)};
constinit const SFerroDescriptor* const kDefs80090[] = {Def(40)};
constinit const SFerroDescriptor* const kDefs80098[] = {Def(41)};
constinit const SFerroDescriptor* const kDefs800a0[] = {Def(42)};
// Address -1 and length 0: this number has no mapped byte, unlike the model, series and run
// numbers at 0x02 to 0x04.
constinit const SFerroDescriptor* const kDefs1000000[] = {Def(28)};
constinit const SFerroDescriptor* const kDefs1000008[] = {Def(29)};
constinit const SFerroDescriptor* const kDefs1000010[] = {Def(30)};
constinit const SFerroDescriptor* const kDefs1000018[] = {Def(31)};
// Combines the same four definitions that the preceding ids expose one by one. None of them can
// describe the combined value, as each is an integer from 0 to 127, so GetSerialRowDesc takes the
// string record from SerialExtraDescTable instead.
constinit const SFerroDescriptor* const kDefs1000020[] = {Def(28), Def(29), Def(30), Def(31)};
constinit const SFerroDescriptor* const kDefs1000028[] = {Def(32)};
// A string with a start address of 0x06 but a per-key length of 0, so its size cannot be taken
// from the definition. The next mapped address in the table is 0x12.
constinit const SFerroDescriptor* const kDefs1000038[] = {Def(33)};
constinit const SFerroDescriptor* const kDefs2000000[] = {Def(43)};
constinit const SFerroDescriptor* const kDefs2000008[] = {Def(44)};
// The range 0 to 9 equals that of the sample rate definitions, but this one has no list, so
// optionTexts is null and must be checked before use.
constinit const SFerroDescriptor* const kDefs2000010[] = {Def(45)};
constinit const SFerroDescriptor* const kDefs3000000[] = {Def(46)};

}  // namespace

// Holds a row for each id whose serial code in ParamGroupTable is not 0, in the same order; an id
// added there needs a row here or it has no description. The count must equal the length of the
// array beside it, since nothing checks that: a larger count would let a reader run past the end.
// A count of 0 goes with a null pointer and calls for a record in SerialExtraDescTable.
constinit const SSerialParamMapRow SerialParamMap[kSerialParamMapCount] = {
    // id      count  definitions  class
    {0x10000,   4, kDefs10000,    2, 0},
    {0x10008,   2, kDefs10008,    2, 0},
    {0x10010,   1, kDefs10010,    2, 0},
    {0x10018,   1, kDefs10018,    2, 0},
    {0x10020,   2, kDefs10020,    2, 0},
    {0x10028,   1, kDefs10028,    2, 0},
    {0x10030,   1, kDefs10030,    2, 0},
    {0x10038,   1, kDefs10038,    2, 0},
    {0x10040,   1, kDefs10040,    2, 0},
    {0x10048,   1, kDefs10048,    2, 0},
    {0x10050,   1, kDefs10050,    0, 0},
    {0x10058,   1, kDefs10058,    0, 0},
    {0x10060,   1, kDefs10060,    0, 0},
    {0x10068,   0, nullptr,       2, 0},
    {0x20000,   1, kDefs20000,    2, 0},
    {0x20010,   1, kDefs20010,    2, 0},
    {0x20011,   0, nullptr,       0, 0},
    {0x20013,   0, nullptr,       0, 0},
    {0x20020,   1, kDefs20020,    0, 0},
    {0x20030,   1, kDefs20030,    0, 0},
    {0x80000,   6, kDefs80000,    2, 0},
    {0x80008,   3, kDefs80008,    2, 0},
    {0x80010,   1, kDefs80010,    2, 0},
    {0x80028,   1, kDefs80028,    2, 0},
    {0x80030,   1, kDefs80030,    2, 0},
    {0x80038,   1, kDefs80038,    2, 0},
    {0x80040,   1, kDefs80040,    2, 0},
    {0x80048,   1, kDefs80048,    2, 0},
    {0x80050,   1, kDefs80050,    2, 0},
    {0x80058,   1, kDefs80058,    2, 0},
    {0x80060,   1, kDefs80060,    2, 0},
    {0x80078,   1, kDefs80078,    2, 0},
    {0x80088,   1, kDefs80088,    0, 0},
    {0x80090,   1, kDefs80090,    0, 0},
    {0x80098,   1, kDefs80098,    0, 0},
    {0x800a0,   1, kDefs800a0,    0, 0},
    {0x100000,  0, nullptr,       2, 0},
    {0x100008,  0, nullptr,       2, 0},
    {0x100010,  0, nullptr,       2, 0},
    {0x100018,  0, nullptr,       2, 0},
    {0x100020,  0, nullptr,       2, 0},
    {0x1000000, 1, kDefs1000000,  0, 0},
    {0x1000008, 1, kDefs1000008,  0, 0},
    {0x1000010, 1, kDefs1000010,  0, 0},
    {0x1000018, 1, kDefs1000018,  0, 0},
    {0x1000020, 4, kDefs1000020,  0, 0},
    {0x1000028, 1, kDefs1000028,  1, 0},
    {0x1000030, 0, nullptr,       2, 0},
    {0x1000038, 1, kDefs1000038,  1, 0},
    {0x1000040, 0, nullptr,       0, 0},
    {0x2000000, 1, kDefs2000000,  0, 0},
    {0x2000008, 1, kDefs2000008,  0, 0},
    {0x2000010, 1, kDefs2000010,  0, 0},
    {0x3000000, 1, kDefs3000000,  0, 0},
};

// clang-format on

const SSerialParamMapRow* FindSerialParamMap(u32 id) {
  // A linear scan, so a lookup costs up to the whole table. The result points into constant data
  // that lasts as long as the module and must not be freed.
  for (const SSerialParamMapRow& row : SerialParamMap)
    if (row.id == id) return &row;
  // Reached for ids that serial units do not have, such as 0x10009, whose serial code is 0.
  return nullptr;
}

// Works because these records keep the public id in paramId. The same search over
// FerroDescriptorTable would compare against definition numbers and find nothing for a public id
// such as 0x10010.
const SParamDesc* FindSerialExtraDesc(u32 id) {
  for (const SParamDesc& desc : SerialExtraDescTable)
    if (desc.paramId == id) return &desc;
  // Also the result for ids that are described by a definition alone, such as 0x10010, so null
  // here does not mean that the id is unknown; FindSerialParamMap answers that.
  return nullptr;
}

// Takes a definition number, not a public id: 8 gives Sample Rate, while 0x80000 is out of range
// and gives null. A negative value converted to u32 becomes large and gives null as well.
const SFerroDescriptor* GetFerroDescriptor(u32 n) {
  return n < kFerroDescriptorCount ? &FerroDescriptorTable[n] : nullptr;
}

// Chooses the one description that stands for all rows of a public id, by the number of
// definitions behind it: none leads to the extra record, one to that definition, several to a
// fixed choice per id. The paramId of the result depends on the path: 0x10068 returns a record
// holding 0x10068, but 0x10010 returns one holding 2. Callers must keep the id they asked with.
const SParamDesc* GetSerialRowDesc(u32 id) {
  const SSerialParamMapRow* row = FindSerialParamMap(id);
  if (!row) return nullptr;
  // Must come before defs is used, because rows with count 0 have a null pointer there.
  if (row->defCount == 0) return FindSerialExtraDesc(id);
  // For example, 0x10018 has the single definition 3 and yields Delay, in ms from 0 to 100.
  if (row->defCount == 1) return &row->defs[0]->desc;
  // Covers the ids whose count in SerialParamMap is above 1. When an id gains a second definition
  // it needs a case here too; otherwise it falls to the default and loses its description.
  switch (id) {
    case 0x10000:  // AD-DD Source leads the four values of an AD input
      return &row->defs[0]->desc;
    case 0x10008:
    case 0x10020:
    case 0x80000:
    case 0x80008:
      // Position 1 gives AD Input for 0x10008, Phantom Power for 0x10020, Sample Rate for 0x80000
      // and Sync Input for 0x80008. The orders of the kDefs arrays depend on this line.
      return &row->defs[1]->desc;
    case 0x1000020:  // a read-only text composed from the four identity values
      // The map gives this id a count of 4, so the extra-record path above does not catch it and
      // the lookup is repeated here.
      return FindSerialExtraDesc(id);
    default:
      return nullptr;
  }
}
