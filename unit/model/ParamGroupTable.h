#pragma once

// The parameter groups: every parameter id that either kind of unit model knows, with the row code
// that says how many rows (keys) the id has on a serial and on a network unit. The table order is
// the row order of both kinds of adapter, so an (id, key) pair has the same row index on every
// unit of one kind.

#include "KvTypes.h"

// One parameter id and its row code per kind of unit. Serial codes: 0 none, 1 one row, 2 eight
// rows (one per channel), 3 four rows (one per channel pair). Network codes: the same low values
// give 1, 64 and 32 rows; a code with bit 16 set gives its low 16 bits as the row count.
struct SParamGroup {
  u32 id;
  u32 serialCode;
  u32 networkCode;
};

inline constexpr u32 kParamGroupCount = 208;

// Bit of a network row code that makes its low 16 bits the row count.
inline constexpr u32 kRowCodeCount = 0x10000u;

// Rows a serial unit gives an id of this serial code: 0, 1, 4 or 8. Only the low 16 bits count.
constexpr u32 SerialRowCount(u32 serialCode) {
  switch (serialCode & 0xFFFFu) {
    case 1:
      return 1;
    case 2:
      return 8;
    case 3:
      return 4;
    default:
      return 0;
  }
}

// Rows a network unit gives an id of this network code.
constexpr u32 NetworkRowCount(u32 networkCode) {
  if (networkCode & kRowCodeCount) return networkCode & 0xFFFFu;
  switch (networkCode & 0xFFFFu) {
    case 1:
      return 1;
    case 2:
      return 64;
    case 3:
      return 32;
    default:
      return 0;
  }
}

// clang-format off
inline constexpr SParamGroup ParamGroupTable[kParamGroupCount] = {
    // id     serial network      #  name
    {0x10000,   3, 2},        //   0 AD Input
    {0x10008,   3, 2},        //   1 AD Input
    {0x10009,   0, 1},        //   2 AD Link Mode
    {0x10010,   2, 2},        //   3 Mic Gain
    {0x10011,   0, 2},        //   4 Inst Gain
    {0x10012,   0, 0x10020},  //   5 AD Group Gain
    {0x10018,   2, 0},        //   6 Delay
    {0x10020,   3, 2},        //   7 Phantom Power
    {0x10028,   2, 2},        //   8 Phase Inversion
    {0x10030,   2, 0},        //   9 Low Cut
    {0x10038,   2, 2},        //  10 AD Mute
    {0x10039,   0, 0x10020},  //  11 AD Group Mute
    {0x10040,   1, 0},        //  12 Dither
    {0x10048,   1, 2},        //  13 Line Clip. Level
    {0x10050,   2, 2},        //  14 AD Signal
    {0x10058,   2, 2},        //  15 AD Overload
    {0x10060,   2, 0},        //  16 DD Carrier
    {0x10068,   1, 0},        //  17 AD Outputs
    {0x10070,   0, 0x10008},  //  18 AD Board Type
    {0x10078,   0, 2},        //  19 AD Group
    {0x20000,   1, 0},        //  20 DA Source
    {0x20008,   0, 2},        //  21 Max Output Level
    {0x20009,   0, 1},        //  22 DA 6dB Gain
    {0x20010,   2, 2},        //  23 DA Mute
    {0x20011,   2, 2},        //  24 DA channel count
    {0x20012,   0, 2},        //  25 DA Filter
    {0x20013,   2, 2},        //  26 DA type
    {0x20018,   0, 0x10008},  //  27 DSD Filter
    {0x20020,   2, 2},        //  28 DA Signal
    {0x20028,   0, 2},        //  29 DA Overload
    {0x20030,   2, 2},        //  30 DA Carrier
    {0x30000,   0, 0x10010},  //  31 SDI Emb. Ena.
    {0x30008,   0, 0x10010},  //  32 SDI TX SRC Rate
    {0x30010,   0, 0x10040},  //  33 SDI Embedder mode
    {0x30018,   0, 0x10040},  //  34 SDI RX SRC Ena
    {0x30020,   0, 0x10010},  //  35 SDI Input Lock
    {0x30028,   0, 0x10010},  //  36 SDI Input Format
    {0x30030,   0, 0x10010},  //  37 SDI Inp. Frame Rate
    {0x30038,   0, 0x10100},  //  38 SDI Audio Status
    {0x30039,   0, 0x10040},  //  39 SDI Audio Rate
    {0x80000,   1, 1},        //  40 Sample Rate
    {0x80008,   1, 1},        //  41 Sync Input
    {0x80010,   1, 1},        //  42 Sync Output
    {0x80018,   0, 1},        //  43 Sync In Term.
    {0x80020,   0, 0x1001a},  //  44 Sync. Priority
    {0x80028,   1, 1},        //  45 Sample Rate Adapt
    {0x80030,   1, 0},        //  46 TDIF Mode
    {0x80038,   1, 0x10013},  //  47 MADI Frame Rate
    {0x80040,   1, 0x10013},  //  48 MADI Frame Usage
    {0x80048,   1, 0},        //  49 MADI 1st Out Ch
    {0x80050,   1, 0},        //  50 MADI Enable Ins.
    {0x80058,   1, 0},        //  51 MADI 1st In Ch
    {0x80060,   1, 0x10013},  //  52 MADI Rx Mode
    {0x80068,   0, 0x10013},  //  53 MADI Channel Status
    {0x80069,   0, 0x10013},  //  54 MADI DSD mode
    {0x8006a,   0, 0x10013},  //  55 MADI channel count
    {0x8006b,   0, 0x10013},  //  56 MADI rx src
    {0x8006c,   0, 0x10013},  //  57 MADI tx src
    {0x8006d,   0, 0x10013},  //  58 MADI tx src rate
    {0x80070,   0, 0x1000a},  //  59 Option Mode
    {0x80071,   0, 0x10009},  //  60 Redundancy
    {0x80072,   0, 0x10009},  //  61 Redundancy Mode
    {0x80073,   0, 0x10010},  //  62 Madi Input Status
    {0x80074,   0, 0x10012},  //  63 Input Active Status
    {0x80075,   0, 0x10010},  //  64 Madi Input Rate
    {0x80076,   0, 0x10001},  //  65 Fast Link Mode
    {0x80078,   1, 0x10009},  //  66 DigiLink Mode
    {0x80080,   0, 0x10012},  //  67 PHD Emulation Mode
    {0x80081,   0, 0x10010},  //  68 Phd Input Status
    {0x80082,   0, 0x10010},  //  69 Phd Input Rate
    {0x80088,   1, 0},        //  70 DA Unlock
    {0x80090,   1, 1},        //  71 External Sync
    {0x80098,   1, 1},        //  72 Act. Sample Rate
    {0x800a0,   1, 0},        //  73 Madi ch. count
    {0x800a8,   0, 0x10013},  //  74 DHCP Enable
    {0x800b0,   0, 0x10013},  //  75 IP Address
    {0x800b8,   0, 0x10013},  //  76 Subnet Mask
    {0x800c0,   0, 0x10013},  //  77 Gateway Address
    {0x800c8,   0, 0x10013},  //  78 DNS Address
    {0x800c9,   0, 0x10013},  //  79 MAC Address
    {0x800d0,   0, 0x10009},  //  80 Dante Name
    {0x800d1,   0, 0x10009},  //  81 Dante SR control
    {0x800d2,   0, 0x10009},  //  82 Dante Switch Mode
    {0x800d3,   0, 0x10009},  //  83 Dante Latency
    {0x800d4,   0, 0x10009},  //  84 Dante FPP
    {0x800d5,   0, 0x10009},  //  85 Dante Max Latency
    {0x800d6,   0, 0x10009},  //  86 Dante pref. master
    {0x800d7,   0, 0x10009},  //  87 Dante lock
    {0x80108,   0, 0x10009},  //  88 DDM enrollment
    {0x80109,   0, 0x10009},  //  89 DDM connection
    {0x8010a,   0, 0x10009},  //  90 DDM policy
    {0x800d8,   0, 1},        //  91 System Delay
    {0x800d9,   0, 1},        //  92 Min system delay
    {0x8010b,   0, 0x10009},  //  93 Dante SRC Enable
    {0x8010c,   0, 0x10008},  //  94 Dante If Status
    {0x8010d,   0, 0x10008},  //  95 Dante SR Status
    {0x8010e,   0, 0x10008},  //  96 Dante Chan Count
    {0x80110,   0, 1},        //  97 PCIe Chan Count
    {0x80118,   0, 0x10009},  //  98 Dante RX Channels
    {0x80119,   0, 0x10009},  //  99 Dante TX Channels
    {0x8011a,   0, 0x10009},  // 100 Dante RX Flows
    {0x8011b,   0, 0x10009},  // 101 Dante TX Flows
    {0x800e0,   0, 0x1000e},  // 102 Input Status
    {0x800e1,   0, 0x1000e},  // 103 Input Sample Rate
    {0x800e8,   0, 0x10002},  // 104 PSU Status
    {0x800f0,   0, 0x10003},  // 105 Fan Status
    {0x800f8,   0, 1},        // 106 Temperature
    {0x80100,   0, 1},        // 107 AES Channel Status
    {0x80101,   0, 0x10040},  // 108 AES RX SRC Ena
    {0x80102,   0, 0x10040},  // 109 AES Input Status
    {0x80103,   0, 0x10040},  // 110 AES Input Rate
    {0x80120,   0, 0x10002},  // 111 ADAT In Mode
    {0x80121,   0, 0x10002},  // 112 ADAT Out Mode
    {0x80122,   0, 0x10002},  // 113 ADAT In Stat
    {0x80128,   0, 0x10002},  // 114 ZelLink SN
    {0x80129,   0, 0x10002},  // 115 ZelLink ID
    {0x8012a,   0, 0x10002},  // 116 ZelLink Name
    {0x8012b,   0, 0x10002},  // 117 ZelLink Type
    {0x8012c,   0, 0x10002},  // 118 ZelLink If No
    {0x8012d,   0, 0x10002},  // 119 ZelLink If Label
    {0x80130,   0, 1},        // 120 Sine Frequency
    {0x80131,   0, 1},        // 121 Sine Level
    {0x210000,  0, 0x10020},  // 122 Preset Enable
    {0x210001,  0, 0x10020},  // 123 Preset Sort
    {0x210008,  0, 0x10020},  // 124 Preset Name
    {0x210010,  0, 0x12000},  // 125 Preset Out Chan
    {0x210018,  0, 0x10080},  // 126 Preset In Name
    {0x210020,  0, 0x18000},  // 127 Preset In Chan
    {0x210028,  0, 0x10020},  // 128 Preset Act In
    {0x210030,  0, 0x10080},  // 129 Preset In Priority
    {0x210038,  0, 0x10200},  // 130 Preset Trg Mode In
    {0x210040,  0, 0x10200},  // 131 Preset Trg Slot In
    {0x210048,  0, 0x10200},  // 132 Preset Trg Chan In
    {0x210050,  0, 0x10200},  // 133 Preset Trg In State
    {0x210058,  0, 0x10020},  // 134 Preset Act In St
    {0x210060,  0, 1},        // 135 Tarn Valid
    {0x210068,  0, 1},        // 136 Trigger port
    {0x210070,  0, 0x10020},  // 137 Preset channels
    {0x180000,  0, 1},        // 138 Route Sources
    {0x180008,  0, 1},        // 139 Route Destinations
    {0x180010,  0, 0x11000},  // 140 Cross point
    {0x180018,  0, 0x11000},  // 141 Route Src. Type
    {0x180020,  0, 0x11000},  // 142 Route Dest. Type
    {0x180028,  0, 0x10800},  // 143 Input Label
    {0x180029,  0, 0x10800},  // 144 Input Alias
    {0x180030,  0, 0x10800},  // 145 Output Label
    {0x180031,  0, 0x10800},  // 146 Output Alias
    {0x180038,  0, 0x1004b},  // 147 Main If Label
    {0x190000,  0, 0x10800},  // 148 Input Gain
    {0x190008,  0, 0x10800},  // 149 Input Mute
    {0x190010,  0, 0x10800},  // 150 Input Phase
    {0x190018,  0, 0x10800},  // 151 Output Gain
    {0x190020,  0, 0x10800},  // 152 Output Mute
    {0x190028,  0, 0x10800},  // 153 Output Phase
    {0x190030,  0, 0x10200},  // 154 Sum input
    {0x190038,  0, 0x10200},  // 155 Sum output
    {0x190040,  0, 0x10200},  // 156 Sum Inp Gain
    {0x190048,  0, 0x10200},  // 157 Sum Inp Mute
    {0x190050,  0, 0x10200},  // 158 Sum Inp Phase
    {0x190058,  0, 0x14000},  // 159 Eq cross point
    {0x190060,  0, 0x12400},  // 160 Eq Type
    {0x190068,  0, 0x12400},  // 161 Eq Frequency
    {0x190070,  0, 0x12400},  // 162 Eq Q
    {0x190078,  0, 0x12400},  // 163 Eq Gain
    {0x190080,  0, 0x12400},  // 164 Eq Slope
    {0x190088,  0, 0x12400},  // 165 Eq Scope
    {0x190089,  0, 0x12400},  // 166 Eq Stat
    {0x19008a,  0, 0x10480},  // 167 Eq Delay
    {0x190090,  0, 0x10800},  // 168 Eq Sum inp
    {0x190098,  0, 0x10800},  // 169 Eq Sum out
    {0x1900a0,  0, 0x10800},  // 170 Eq Sum Gain
    {0x1900a8,  0, 0x10800},  // 171 Eq Sum Mute
    {0x1900b0,  0, 0x10800},  // 172 Eq Sum Phase
    {0x200000,  0, 0x1000c},  // 173 Switch Mode
    {0x200008,  0, 0x1000c},  // 174 Switch Mode Value
    {0x200010,  0, 0x1000d},  // 175 Switch State
    {0x200018,  0, 0x1000b},  // 176 Switch LED State
    {0x200019,  0, 1},        // 177 LED Intensity
    {0x20001a,  0, 0x1002a},  // 178 LED Colour
    {0x20001b,  0, 0x1000b},  // 179 Switch LED Colour
    {0x200020,  0, 0x1001f},  // 180 Ring LED State
    {0x200028,  0, 1},        // 181 Rotary Count
    {0x200030,  0, 0x10012},  // 182 Front PPM Chan
    {0x100000,  3, 3},        // 183 Channel Mode
    {0x100008,  3, 3},        // 184 Channel Mode
    {0x100010,  2, 2},        // 185 In Channel Name
    {0x100018,  2, 2},        // 186 Out Channel Name
    {0x100020,  1, 0},        // 187 Dly unit mode
    {0x1000000, 1, 1},        // 188 Device Type
    {0x1000008, 1, 1},        // 189 Model Number
    {0x1000010, 1, 0},        // 190 Series Number
    {0x1000018, 1, 0},        // 191 Run Number
    {0x1000020, 1, 1},        // 192 Serial Number
    {0x1000028, 1, 1},        // 193 Unit ID
    {0x1000030, 1, 1},        // 194 Unit Type
    {0x1000038, 1, 1},        // 195 Unit Name
    {0x1000040, 1, 0},        // 196 Enable Prop Page
    {0x1000048, 0, 0x10016},  // 197 HW Status
    {0x1000050, 0, 0x10016},  // 198 Description
    {0x1000058, 0, 0x10016},  // 199 Type
    {0x1000060, 0, 0x10016},  // 200 Serial Number
    {0x1000068, 0, 0x10016},  // 201 SW Version
    {0x1000088, 0, 1},        // 202 Master
    {0x1000089, 0, 1},        // 203 Remote
    {0x2000000, 2, 2},        // 204 AD configuration
    {0x2000008, 2, 2},        // 205 DA configuration
    {0x2000010, 1, 0},        // 206 Sample Rate support
    {0x3000000, 1, 0},        // 207 Property event
};
// clang-format on

// Total rows of a serial unit (188): the adapters size their row arrays with it.
constexpr u32 TotalSerialRows() {
  u32 n = 0;
  for (const SParamGroup& g : ParamGroupTable) n += SerialRowCount(g.serialCode);
  return n;
}

// Total rows of a network unit (174441).
constexpr u32 TotalNetworkRows() {
  u32 n = 0;
  for (const SParamGroup& g : ParamGroupTable) n += NetworkRowCount(g.networkCode);
  return n;
}

// The group of an id (first match in table order), or null.
constexpr const SParamGroup* FindParamGroup(u32 id) {
  for (const SParamGroup& g : ParamGroupTable)
    if (g.id == id) return &g;
  return nullptr;
}
