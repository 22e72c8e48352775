// The parameter catalogue of the network units. Ids, name codes, classes, ranges and texts are
// the units' own vocabulary: keep them exactly as they are.

#include "IpParamCatalogue.h"

#include "ParamDescBuild.h"
#include "ParamGroupTable.h"
#include "shared/TableInit.h"

// clang-format off

// Lists that other parts copy per row and number their ports.
const std::wstring SyncSourceList[26] KV_TABLE_INIT = {
    L"Internal", L"Word clock", L"AES 11", L"Video", L"AES/EBU", L"AES/EBU", L"AES/EBU", L"AES/EBU",
    L"AES/EBU", L"AES/EBU", L"AES/EBU", L"AES/EBU", L"DigiLink", L"DigiLink", L"Madi coax",
    L"Madi module - 1", L"Madi module - 2", L"Dante main", L"Card 1", L"Card 2", L"Card 3", L"Card 4",
    L"Card 5", L"Card 6", L"Card 7", L"Card 8",
};
const std::wstring RoutePortTypeList[58] KV_TABLE_INIT = {
    L"AD", L"DA", L"SDI", L"AES/EBU", L"ADAT", L"ADAT", L"DigiLink", L"DigiLink", L"DigiLink", L"DigiLink",
    L"DigiLink", L"DigiLink", L"DigiLink", L"DigiLink", L"DigiLink", L"DigiLink", L"DigiLink", L"DigiLink",
    L"DigiLink", L"DigiLink", L"DigiLink", L"DigiLink", L"DigiLink", L"DigiLink", L"Madi coax",
    L"Madi module - 1", L"Madi module - 2", L"Madi", L"Madi", L"Madi", L"Madi", L"Madi", L"Madi", L"Madi",
    L"Madi", L"Madi", L"Madi", L"Madi", L"Madi", L"Madi", L"Madi", L"Madi", L"Madi", L"Dante main",
    L"Dante", L"Dante", L"Dante", L"Dante", L"Dante", L"Dante", L"Dante", L"Dante", L"Thunderbolt",
    L"Generators", L"Sum", L"Eq", L"Virt Eq", L"Biquads",
};
const std::wstring TriggerPortList[73] KV_TABLE_INIT = {
    L"ADAT", L"ADAT", L"Madi coax", L"Madi module - 1", L"Madi module - 2", L"Dante main", L"Thunderbolt",
    L"DigiLink", L"DigiLink", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"",
    L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"",
    L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"",
    L"", L"", L"", L"", L"", L"", L"",
};
const std::wstring SyncSourceListSelva[26] KV_TABLE_INIT = {
    L"Internal", L"Word clock", L"Loop Sync", L"ADAT", L"ADAT", L"Dante main", L"DigiLink", L"DigiLink",
    L"Thunderbolt", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"",
};
const std::wstring SyncSourceListNew[26] KV_TABLE_INIT = {
    L"Internal", L"Word clock", L"Video", L"ADAT", L"ADAT", L"Madi coax", L"Madi module - 1",
    L"Madi module - 2", L"Dante main", L"Thunderbolt", L"Card 1", L"Card 2", L"Card 3", L"Card 4",
    L"Card 5", L"Card 6", L"Card 7", L"Card 8", L"", L"", L"", L"", L"", L"", L"", L"",
};

const std::wstring IpTextDigiLink KV_TABLE_INIT = L"DigiLink";
const std::wstring IpTextZelLink[2] KV_TABLE_INIT = {L"ZelLink 1", L"ZelLink 2"};
const std::wstring IpTextHotlink[2] KV_TABLE_INIT = {L"Hotlink 1", L"Hotlink 2"};
const std::wstring IpTextMadiModule[2] KV_TABLE_INIT = {L"Madi mod. 1", L"Madi mod. 2"};

namespace {

// The other lists, with the ids that use them. A parameter with a smaller max uses only the first
// texts of a shared list.
const std::wstring kListAdInputLineMic[2] KV_TABLE_INIT = {L"Line", L"Mic"};  // 0x10000
const std::wstring kListAdInput[3] KV_TABLE_INIT = {L"Line", L"Mic", L"Inst"};  // 0x10008
const std::wstring kListChannelMode[2] KV_TABLE_INIT = {L"Mono", L"Stereo"};  // 0x10009, 0x100000, 0x100008
const std::wstring kListAdBoardType[2] KV_TABLE_INIT = {L"Line", L"Mic/Line"};  // 0x10070
// 0x10078
const std::wstring kListAdGroup[33] KV_TABLE_INIT = {
    L"Not grouped", L"Group 1", L"Group 2", L"Group 3", L"Group 4", L"Group 5", L"Group 6", L"Group 7",
    L"Group 8", L"Group 9", L"Group 10", L"Group 11", L"Group 12", L"Group 13", L"Group 14", L"Group 15",
    L"Group 16", L"Group 17", L"Group 18", L"Group 19", L"Group 20", L"Group 21", L"Group 22", L"Group 23",
    L"Group 24", L"Group 25", L"Group 26", L"Group 27", L"Group 28", L"Group 29", L"Group 30", L"Group 31",
    L"Group 32",
};
const std::wstring kListDaType[3] KV_TABLE_INIT = {L"Line", L"Monitor", L"Headphone"};  // 0x20013
// 0x30008, 0x30039
const std::wstring kListSdiRate[8] KV_TABLE_INIT = {
    L"48 kHz", L"44.1 kHz", L"32 kHz", L"Unknown", L"96 kHz", L"Unknown", L"Unknown", L"Unknown",
};
// 0x30010
const std::wstring kListSdiEmbedderMode[5] KV_TABLE_INIT = {
    L"Remove", L"Pass", L"Insert sync", L"Insert async", L"Insert SRC",
};
const std::wstring kListSdiInputFormat[4] KV_TABLE_INIT = {L"Invalid", L"SD", L"HD", L"3G"};  // 0x30028
// 0x30030
const std::wstring kListSdiFrameRate[8] KV_TABLE_INIT = {
    L"23.98 Hz", L"24 Hz", L"25 Hz", L"29.97 Hz", L"30 Hz", L"50 Hz", L"59.94 Hz", L"60 Hz",
};
// 0x80000, 0x8006d, 0x80075, 0x80082, 0x80098, 0x8010d, 0x800e1, 0x80103
const std::wstring kListSampleRate[10] KV_TABLE_INIT = {
    L"44.1 kHz", L"48 kHz", L"88.2 kHz", L"96 kHz", L"176.4 kHz", L"192 kHz", L"DSD 64 fs", L"DSD 128 fs",
    L"DXD", L"384 kHz",
};
const std::wstring kListSyncOutput[2] KV_TABLE_INIT = {L"Word clock, base", L"Word clock"};  // 0x80010
const std::wstring kListSyncInTerm[2] KV_TABLE_INIT = {L"High Z", L"75 ohm"};  // 0x80018
const std::wstring kListMadiFrameRate[2] KV_TABLE_INIT = {L"Legacy", L"High"};  // 0x80038
const std::wstring kListMadiFrameUsage[2] KV_TABLE_INIT = {L"Normal", L"Extended"};  // 0x80040
const std::wstring kListMadiRxMode[2] KV_TABLE_INIT = {L"Auto", L"As AD"};  // 0x80060
const std::wstring kListChannelStatus[2] KV_TABLE_INIT = {L"Transparent", L"Default"};  // 0x80068, 0x80100
const std::wstring kListMadiDsdMode[2] KV_TABLE_INIT = {L"Native", L"DSD over PCM"};  // 0x80069
const std::wstring kListMadiTxSrc[3] KV_TABLE_INIT = {L"Disable", L"Follow Madi In", L"Set Rate"};  // 0x8006c
const std::wstring kListOptionMode[4] KV_TABLE_INIT = {L"Disabled", L"Madi", L"QVN Hotlink", L"ZelLink"};  // 0x80070
const std::wstring kListRedundancyMode[3] KV_TABLE_INIT = {L"Auto select", L"Interface 1", L"Interface 2"};  // 0x80072
// 0x80073, 0x80081, 0x8010c, 0x800e0, 0x80102
const std::wstring kListInputStatus[4] KV_TABLE_INIT = {L"OK", L"Input Loss", L"Sync Error", L"Signal Error"};
const std::wstring kListFastLinkMode[2] KV_TABLE_INIT = {L"ZelLink", L"QVN Hotlink"};  // 0x80076
const std::wstring kListDigiLinkMode[2] KV_TABLE_INIT = {L"Pri/Exp", L"Pri/Pri"};  // 0x80078
// 0x80080
const std::wstring kListPhdEmulationMode[8] KV_TABLE_INIT = {
    L"HDIO", L"HDMADI", L"Brana 16x16", L"Brana 32x32", L"DigiLink Card", L"Selva", L"Halde 16x16",
    L"Halde 32x32",
};
const std::wstring kListDanteSrControl[3] KV_TABLE_INIT = {L"Free", L"Follow", L"Locked"};  // 0x800d1
const std::wstring kListDanteSwitchMode[2] KV_TABLE_INIT = {L"Switched", L"Redundant"};  // 0x800d2
// 0x800d8, 0x800d9
const std::wstring kListSystemDelay[32] KV_TABLE_INIT = {
    L"Minimum", L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10", L"11", L"12", L"13", L"14",
    L"15", L"16", L"17", L"18", L"19", L"20", L"21", L"22", L"23", L"24", L"25", L"26", L"27", L"28", L"29",
    L"30", L"31",
};
const std::wstring kListDdmEnrollment[4] KV_TABLE_INIT = {L"Undefined", L"None", L"Not enrolled", L"Enrolled"};  // 0x80108
// 0x80109
const std::wstring kListDdmConnection[4] KV_TABLE_INIT = {L"None", L"Connecting", L"Disconnected", L"Connected"};
const std::wstring kListDdmPolicy[4] KV_TABLE_INIT = {L"Undefined", L"No access", L"Read only", L"Read/write"};  // 0x8010a
const std::wstring kListAdatMode[3] KV_TABLE_INIT = {L"ADAT", L"SPDIF", L"Auto"};  // 0x80120, 0x80121, 0x80122
const std::wstring kListSwitchMode[4] KV_TABLE_INIT = {L"Raw", L"Momentary/latch", L"Multi", L"One shot"};  // 0x200000
const std::wstring kListLedIntensity[3] KV_TABLE_INIT = {L"Low", L"Normal", L"High"};  // 0x200019
const std::wstring kListPresetTrgMode[4] KV_TABLE_INIT = {L"Disabled", L"Tarn", L"Signal", L"Port"};  // 0x210038
// 0x210040
const std::wstring kListPresetTrgSlot[9] KV_TABLE_INIT = {
    L"Main Board", L"Card 1", L"Card 2", L"Card 3", L"Card 4", L"Card 5", L"Card 6", L"Card 7", L"Card 8",
};
const std::wstring kListHwStatus[4] KV_TABLE_INIT = {L"", L"OK", L"Error", L"Invalid"};  // 0x1000048

}  // namespace

const SParamTextPair IpParamNameTable[kIpNameCodeCount] KV_TABLE_INIT = {
    {L"",   L"System Delay"},         //   0 0x800d8
    {L"",   L"Alive Time"},           //   1 no parameter
    {L"",   L"Device Type"},          //   2 0x1000000
    {L"",   L"Model Number"},         //   3 0x1000008
    {L"",   L"Serial Number"},        //   4 0x1000020
    {L"",   L"Unit ID"},              //   5 0x1000028
    {L"",   L"Unit Name"},            //   6 0x1000038
    {L"",   L"DHCP Enable"},          //   7 0x800a8
    {L"",   L"IP Address"},           //   8 0x800b0
    {L"",   L"Subnet Mask"},          //   9 0x800b8
    {L"",   L"Gateway Address"},      //  10 0x800c0
    {L"",   L"DNS Address"},          //  11 0x800c8
    {L"",   L"MAC Address"},          //  12 0x800c9
    {L"",   L"Dante Name"},           //  13 0x800d0
    {L"",   L"Dante SR control"},     //  14 0x800d1
    {L"",   L"Dante SRC Enable"},     //  15 0x8010b
    {L"",   L"Dante Switch Mode"},    //  16 0x800d2
    {L"",   L"Dante Latency"},        //  17 0x800d3
    {L"",   L"Dante FPP"},            //  18 0x800d4
    {L"",   L"Dante Max Latency"},    //  19 0x800d5
    {L"",   L"Dante pref. master"},   //  20 0x800d6
    {L"",   L"Dante lock"},           //  21 0x800d7
    {L"",   L"DDM enrollment"},       //  22 0x80108
    {L"",   L"DDM connection"},       //  23 0x80109
    {L"",   L"DDM policy"},           //  24 0x8010a
    {L"",   L"HW Status"},            //  25 0x1000048
    {L"",   L"Description"},          //  26 0x1000050
    {L"",   L"Type"},                 //  27 0x1000058
    {L"",   L"Serial Number"},        //  28 0x1000060
    {L"",   L"SW Version"},           //  29 0x1000068
    {},                               //  30 unused
    {},                               //  31 unused
    {},                               //  32 unused
    {L"",   L"Sample Rate"},          //  33 0x80000
    {L"",   L"Act. Sample Rate"},     //  34 0x80098
    {L"",   L"Sample Rate Adapt"},    //  35 0x80028
    {L"",   L"Sync. Priority"},       //  36 0x80020
    {L"",   L"External Sync"},        //  37 0x80090
    {L"",   L"Sync In Term."},        //  38 0x80018
    {L"",   L"Sync Output"},          //  39 0x80010
    {L"",   L"MADI Rx Mode"},         //  40 0x80060
    {L"",   L"MADI Channel Status"},  //  41 0x80068
    {L"",   L"MADI Frame Rate"},      //  42 0x80038
    {L"",   L"MADI Frame Usage"},     //  43 0x80040
    {L"",   L"MADI DSD mode"},        //  44 0x80069
    {L"",   L"MADI channel count"},   //  45 0x8006a
    {L"",   L"MADI rx src"},          //  46 0x8006b
    {L"",   L"MADI tx src"},          //  47 0x8006c
    {L"",   L"MADI tx src rate"},     //  48 0x8006d
    {L"",   L"DigiLink Mode"},        //  49 0x80078
    {L"",   L"PHD Emulation Mode"},   //  50 0x80080
    {L"",   L"Option Mode"},          //  51 0x80070
    {L"",   L"Redundancy"},           //  52 0x80071
    {L"",   L"Redundancy Mode"},      //  53 0x80072
    {L"",   L"Fast Link Mode"},       //  54 0x80076
    {L"",   L"Input Active Status"},  //  55 0x80074
    {L"",   L"Input Status"},         //  56 0x800e0
    {L"",   L"Input Sample Rate"},    //  57 0x800e1
    {L"",   L"PSU Status"},           //  58 0x800e8
    {L"",   L"Fan Status"},           //  59 0x800f0
    {L"",   L"Temperature"},          //  60 0x800f8
    {L"",   L"AES Channel Status"},   //  61 0x80100
    {L"",   L"Cross point"},          //  62 0x180010
    {L"",   L"Input Label"},          //  63 0x180028
    {L"",   L"Output Label"},         //  64 0x180030
    {L"",   L"Main If Label"},        //  65 0x180038
    {L"dB", L"Input Gain"},           //  66 0x190000
    {L"",   L"Input Mute"},           //  67 0x190008
    {L"",   L"Input Phase"},          //  68 0x190010
    {L"dB", L"Output Gain"},          //  69 0x190018
    {L"",   L"Output Mute"},          //  70 0x190020
    {L"",   L"Output Phase"},         //  71 0x190028
    {L"",   L"Sum input"},            //  72 0x190030
    {L"",   L"Sum output"},           //  73 0x190038
    {L"dB", L"Sum Inp Gain"},         //  74 0x190040
    {L"",   L"Sum Inp Mute"},         //  75 0x190048
    {L"",   L"Sum Inp Phase"},        //  76 0x190050
    {L"",   L"Eq cross point"},       //  77 0x190058
    {L"",   L"Eq Type"},              //  78 0x190060
    {L"Hz", L"Eq Frequency"},         //  79 0x190068
    {L"",   L"Eq Q"},                 //  80 0x190070
    {L"dB", L"Eq Gain"},              //  81 0x190078
    {L"dB", L"Eq Slope"},             //  82 0x190080
    {L"",   L"Eq Scope"},             //  83 0x190088
    {L"",   L"Eq Stat"},              //  84 0x190089
    {L"ms", L"Eq Delay"},             //  85 0x19008a
    {L"",   L"Eq Sum inp"},           //  86 0x190090
    {L"",   L"Eq Sum out"},           //  87 0x190098
    {L"dB", L"Eq Sum Gain"},          //  88 0x1900a0
    {L"",   L"Eq Sum Mute"},          //  89 0x1900a8
    {L"",   L"Eq Sum Phase"},         //  90 0x1900b0
    {L"",   L"ADAT In Mode"},         //  91 0x80120
    {L"",   L"ADAT Out Mode"},        //  92 0x80121
    {L"",   L"ADAT In Stat"},         //  93 0x80122
    {L"",   L"ZelLink SN"},           //  94 0x80128
    {L"",   L"ZelLink ID"},           //  95 0x80129
    {L"",   L"ZelLink Name"},         //  96 0x8012a
    {L"",   L"ZelLink Type"},         //  97 0x8012b
    {L"",   L"ZelLink If No"},        //  98 0x8012c
    {L"",   L"ZelLink If Label"},     //  99 0x8012d
    {L"",   L"Sine Frequency"},       // 100 0x80130
    {L"",   L"Sine Level"},           // 101 0x80131
    {L"",   L"AD Input"},             // 102 0x10008
    {L"",   L"AD Link Mode"},         // 103 0x10009
    {L"dB", L"Mic Gain"},             // 104 0x10010
    {L"dBu", L"Line Clip. Level"},     // 105 0x10048
    {L"dB", L"Inst Gain"},            // 106 0x10011
    {L"",   L"AD Mute"},              // 107 0x10038
    {L"",   L"Phantom Power"},        // 108 0x10020
    {L"",   L"Phase Inversion"},      // 109 0x10028
    {L"",   L"AD Signal"},            // 110 0x10050
    {L"",   L"AD Overload"},          // 111 0x10058
    {L"",   L"AD Board Type"},        // 112 0x10070
    {L"",   L"AD Group"},             // 113 0x10078
    {L"dBu", L"Max Output Level"},     // 114 0x20008
    {L"",   L"DA 6dB Gain"},          // 115 0x20009
    {L"",   L"DA Mute"},              // 116 0x20010
    {L"",   L"DA Filter"},            // 117 0x20012
    {L"",   L"DSD Filter"},           // 118 0x20018
    {L"",   L"DA Signal"},            // 119 0x20020
    {L"",   L"DA Overload"},          // 120 0x20028
    {L"",   L"DA Carrier"},           // 121 0x20030
    {L"",   L"SDI Emb. Ena."},        // 122 0x30000
    {L"",   L"SDI TX SRC Rate"},      // 123 0x30008
    {L"",   L"SDI Embedder mode"},    // 124 0x30010
    {L"",   L"SDI RX SRC Ena"},       // 125 0x30018
    {L"",   L"SDI Input Lock"},       // 126 0x30020
    {L"",   L"SDI Input Format"},     // 127 0x30028
    {L"",   L"SDI Inp. Frame Rate"},  // 128 0x30030
    {L"",   L"SDI Audio Status"},     // 129 0x30038
    {L"",   L"SDI Audio Rate"},       // 130 0x30039
    {L"",   L"AES RX SRC Ena"},       // 131 0x80101
    {L"",   L"AES Input Status"},     // 132 0x80102
    {L"",   L"AES Input Rate"},       // 133 0x80103
    {L"",   L"Madi Input Status"},    // 134 0x80073
    {L"",   L"Madi Input Rate"},      // 135 0x80075
    {L"",   L"Phd Input Status"},     // 136 0x80081
    {L"",   L"Phd Input Rate"},       // 137 0x80082
    {L"",   L"Dante If Status"},      // 138 0x8010c
    {L"",   L"Dante SR Status"},      // 139 0x8010d
    {L"",   L"Dante Chan Count"},     // 140 0x8010e
    {L"",   L"Dante RX Channels"},    // 141 0x80118
    {L"",   L"Dante TX Channels"},    // 142 0x80119
    {L"",   L"Dante RX Flows"},       // 143 0x8011a
    {L"",   L"Dante TX Flows"},       // 144 0x8011b
    {L"",   L"PCIe Chan Count"},      // 145 0x80110
    {L"",   L"Preset Enable"},        // 146 0x210000
    {L"",   L"Preset Sort"},          // 147 0x210001
    {L"",   L"Preset Name"},          // 148 0x210008
    {L"",   L"Preset Out Chan"},      // 149 0x210010
    {L"",   L"Preset In Name"},       // 150 0x210018
    {L"",   L"Preset In Chan"},       // 151 0x210020
    {L"",   L"Preset Act In"},        // 152 0x210028
    {L"",   L"Preset Act In St"},     // 153 0x210058
    {L"",   L"Preset In Priority"},   // 154 0x210030
    {L"",   L"Preset Trg Mode In"},   // 155 0x210038
    {L"",   L"Preset Trg Slot In"},   // 156 0x210040
    {L"",   L"Preset Trg Chan In"},   // 157 0x210048
    {L"",   L"Preset Trg In State"},  // 158 0x210050
    {L"",   L"Master"},               // 159 0x1000088
    {L"",   L"Remote"},               // 160 0x1000089
    {L"",   L"Switch Mode"},          // 161 0x200000
    {L"",   L"Switch Mode Value"},    // 162 0x200008
    {L"",   L"Switch State"},         // 163 0x200010
    {L"",   L"Switch LED State"},     // 164 0x200018
    {L"",   L"LED Intensity"},        // 165 0x200019
    {L"",   L"LED Colour"},           // 166 0x20001a
    {L"",   L"Switch LED Colour"},    // 167 0x20001b
    {L"",   L"Ring LED State"},       // 168 0x200020
    {L"",   L"Rotary Count"},         // 169 0x200028
    {L"",   L"Front PPM Chan"},       // 170 0x200030
};

const SParamTextPair IpExtraNameTable[kIpExtraDescCount] KV_TABLE_INIT = {
    {L"",   L"AD Input"},             //  0 0x10000
    {L"dB", L"AD Group Gain"},        //  1 0x10012
    {L"",   L"AD Group Mute"},        //  2 0x10039
    {L"",   L"DA channel count"},     //  3 0x20011
    {L"",   L"DA type"},              //  4 0x20013
    {L"",   L"Sync Input"},           //  5 0x80008
    {L"",   L"Min system delay"},     //  6 0x800d9
    {L"",   L"Channel Mode"},         //  7 0x100000
    {L"",   L"Channel Mode"},         //  8 0x100008
    {L"",   L"In Channel Name"},      //  9 0x100010
    {L"",   L"Out Channel Name"},     // 10 0x100018
    {L"",   L"Route Sources"},        // 11 0x180000
    {L"",   L"Route Destinations"},   // 12 0x180008
    {L"",   L"Route Src. Type"},      // 13 0x180018
    {L"",   L"Route Dest. Type"},     // 14 0x180020
    {L"",   L"Input Alias"},          // 15 0x180029
    {L"",   L"Output Alias"},         // 16 0x180031
    {L"",   L"Tarn Valid"},           // 17 0x210060
    {L"",   L"Trigger port"},         // 18 0x210068
    {L"",   L"Preset channels"},      // 19 0x210070
    {L"",   L"Unit Type"},            // 20 0x1000030
    {L"",   L"AD configuration"},     // 21 0x2000000
    {L"",   L"DA configuration"},     // 22 0x2000008
};

namespace {

// Extra record i takes the texts of pair i of IpExtraNameTable.
constexpr SParamDesc Extra(u32 i, u32 id, u32 flags, u32 valueType, float min, float max, float softMin, float softMax,
                           float defaultValue, float step, const std::wstring* list) {
  return MakeParamDesc(id, flags, valueType, min, max, softMin, softMax, defaultValue, step, IpExtraNameTable[i], list);
}

// Info records: the first word is the name code, the texts are the pair of that code.
constexpr SParamDesc Info(u32 code, u32 flags, u32 valueType, float min, float max, float softMin, float softMax,
                          float defaultValue, float step, const std::wstring* list) {
  return MakeParamDesc(code, flags, valueType, min, max, softMin, softMax, defaultValue, step, IpParamNameTable[code],
                       list);
}

}  // namespace

// Flags hold the network row code (and the lock bit of values only the unit sets); then range,
// soft range, default, step and list texts.
constinit const SParamDesc IpExtraDescTable[kIpExtraDescCount] = {
    Extra(0,  0x10000,   2,                         VT_LIST,      0,        1,     0,        1,       0,    1, kListAdInputLineMic),   // AD Input
    Extra(1,  0x10012,   0x10020,                   VT_FLOAT,  -100,      100,  -100,      100,       0, 0.01, nullptr),               // AD Group Gain
    Extra(2,  0x10039,   0x10020,                   VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),               // AD Group Mute
    Extra(3,  0x20011,   2 | PF_MODEL_LOCKED,       VT_INT,       1,        2,     1,        2,       1,    1, nullptr),               // DA channel count
    Extra(4,  0x20013,   2 | PF_MODEL_LOCKED,       VT_LIST,      0,        2,     0,        2,       0,    1, kListDaType),           // DA type
    Extra(5,  0x80008,   1,                         VT_LIST,      0,       25,     0,       25,       0,    1, SyncSourceList),        // Sync Input
    Extra(6,  0x800d9,   1,                         VT_LIST,      0,       31,     0,       31,       0,    1, kListSystemDelay),      // Min system delay
    Extra(7,  0x100000,  3,                         VT_LIST,      0,        1,     0,        1,       0,    1, kListChannelMode),      // Channel Mode
    Extra(8,  0x100008,  3,                         VT_LIST,      0,        1,     0,        1,       0,    1, kListChannelMode),      // Channel Mode
    Extra(9,  0x100010,  2,                         VT_STRING,    0,        1,     0,        0,       0,    0, nullptr),               // In Channel Name
    Extra(10, 0x100018,  2,                         VT_STRING,    0,        1,     0,        0,       0,    0, nullptr),               // Out Channel Name
    Extra(11, 0x180000,  1 | PF_MODEL_LOCKED,       VT_LIST,      0,       57,     0,       57,       0,    1, RoutePortTypeList),     // Route Sources
    Extra(12, 0x180008,  1 | PF_MODEL_LOCKED,       VT_LIST,      0,       57,     0,       57,       0,    1, RoutePortTypeList),     // Route Destinations
    Extra(13, 0x180018,  0x11000 | PF_MODEL_LOCKED, VT_INT,       0,       58,     0,       58,       0,    1, nullptr),               // Route Src. Type
    Extra(14, 0x180020,  0x11000 | PF_MODEL_LOCKED, VT_INT,       0,       58,     0,       58,       0,    1, nullptr),               // Route Dest. Type
    Extra(15, 0x180029,  0x10800 | PF_MODEL_LOCKED, VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),               // Input Alias
    Extra(16, 0x180031,  0x10800 | PF_MODEL_LOCKED, VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),               // Output Alias
    Extra(17, 0x210060,  1 | PF_MODEL_LOCKED,       VT_INT,       0,     2047,     0,     2047,       0,    1, nullptr),               // Tarn Valid
    Extra(18, 0x210068,  1 | PF_MODEL_LOCKED,       VT_LIST,      0,       72,     0,       72,       0,    1, TriggerPortList),       // Trigger port
    Extra(19, 0x210070,  0x10020,                   VT_INT,       1,      256,     1,      256,       1,    1, nullptr),               // Preset channels
    Extra(20, 0x1000030, 1 | PF_MODEL_LOCKED,       VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),               // Unit Type
    Extra(21, 0x2000000, 2 | PF_MODEL_LOCKED,       VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),               // AD configuration
    Extra(22, 0x2000008, 2 | PF_MODEL_LOCKED,       VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),               // DA configuration
};

namespace {

constexpr SParamDesc kInfoRecords[] = {
    Info(102, 2,                         VT_LIST,      0,        2,     0,        2,       0,    1, kListAdInput),            // 0x10008 AD Input
    Info(103, 1,                         VT_LIST,      0,        1,     0,        1,       0,    1, kListChannelMode),        // 0x10009 AD Link Mode
    Info(104, 2,                         VT_FLOAT,   -18,       72,   -18,       71,       0,  0.1, nullptr),                 // 0x10010 Mic Gain
    Info(106, 2,                         VT_FLOAT,   -18,       72,   -18,       71,       0,  0.1, nullptr),                 // 0x10011 Inst Gain
    Info(108, 2,                         VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x10020 Phantom Power
    Info(109, 2,                         VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x10028 Phase Inversion
    Info(107, 2,                         VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x10038 AD Mute
    Info(105, 2,                         VT_FLOAT,     9,       30,     9,       30,      18,  0.1, nullptr),                 // 0x10048 Line Clip. Level
    Info(110, 2 | PF_MODEL_LOCKED,       VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x10050 AD Signal
    Info(111, 2 | PF_MODEL_LOCKED,       VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x10058 AD Overload
    Info(112, 0x10008 | PF_MODEL_LOCKED, VT_LIST,      0,        1,     0,        1,       1,    1, kListAdBoardType),        // 0x10070 AD Board Type
    Info(113, 2,                         VT_LIST,      0,       32,     0,       32,       0,    1, kListAdGroup),            // 0x10078 AD Group
    Info(114, 2,                         VT_FLOAT,   -60,       24,   -60,       24,      18,  0.1, nullptr),                 // 0x20008 Max Output Level
    Info(115, 1,                         VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x20009 DA 6dB Gain
    Info(116, 2,                         VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x20010 DA Mute
    Info(117, 2,                         VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x20012 DA Filter
    Info(118, 0x10008,                   VT_SWITCH,    0,        1,     0,        1,       1,    1, nullptr),                 // 0x20018 DSD Filter
    Info(119, 2 | PF_MODEL_LOCKED,       VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x20020 DA Signal
    Info(120, 2 | PF_MODEL_LOCKED,       VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x20028 DA Overload
    Info(121, 2 | PF_MODEL_LOCKED,       VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x20030 DA Carrier
    Info(122, 0x10010,                   VT_SWITCH,    0,        1,     0,        1,       1,    1, nullptr),                 // 0x30000 SDI Emb. Ena.
    Info(123, 0x10010,                   VT_LIST,      0,        2,     0,        2,       0,    1, kListSdiRate),            // 0x30008 SDI TX SRC Rate
    Info(124, 0x10040,                   VT_LIST,      0,        4,     0,        4,       0,    1, kListSdiEmbedderMode),    // 0x30010 SDI Embedder mode
    Info(125, 0x10040,                   VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x30018 SDI RX SRC Ena
    Info(126, 0x10010 | PF_MODEL_LOCKED, VT_SWITCH,    0,        1,     0,        1,       1,    1, nullptr),                 // 0x30020 SDI Input Lock
    Info(127, 0x10010 | PF_MODEL_LOCKED, VT_LIST,      0,        3,     0,        3,       1,    1, kListSdiInputFormat),     // 0x30028 SDI Input Format
    Info(128, 0x10010 | PF_MODEL_LOCKED, VT_LIST,      0,        7,     0,        7,       1,    1, kListSdiFrameRate),       // 0x30030 SDI Inp. Frame Rate
    Info(129, 0x10100 | PF_MODEL_LOCKED, VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x30038 SDI Audio Status
    Info(130, 0x10040 | PF_MODEL_LOCKED, VT_LIST,      0,        7,     0,        7,       0,    1, kListSdiRate),            // 0x30039 SDI Audio Rate
    Info(33,  1,                         VT_LIST,      0,        9,     0,        9,       1,    1, kListSampleRate),         // 0x80000 Sample Rate
    Info(39,  1,                         VT_LIST,      0,        1,     0,        1,       1,    1, kListSyncOutput),         // 0x80010 Sync Output
    Info(38,  1,                         VT_LIST,      0,        1,     0,        1,       1,    1, kListSyncInTerm),         // 0x80018 Sync In Term.
    Info(36,  0x1001a,                   VT_INT,       0,       31,     0,       31,       0,    1, nullptr),                 // 0x80020 Sync. Priority
    Info(35,  1,                         VT_LIST,      0,       25,     0,       25,       0,    1, SyncSourceList),          // 0x80028 Sample Rate Adapt
    Info(42,  0x10013,                   VT_LIST,      0,        1,     0,        1,       0,    1, kListMadiFrameRate),      // 0x80038 MADI Frame Rate
    Info(43,  0x10013,                   VT_LIST,      0,        1,     0,        1,       0,    1, kListMadiFrameUsage),     // 0x80040 MADI Frame Usage
    Info(40,  0x10013,                   VT_LIST,      0,        1,     0,        1,       0,    1, kListMadiRxMode),         // 0x80060 MADI Rx Mode
    Info(41,  0x10013,                   VT_LIST,      0,        1,     0,        1,       1,    1, kListChannelStatus),      // 0x80068 MADI Channel Status
    Info(44,  0x10013,                   VT_LIST,      0,        1,     0,        1,       0,    1, kListMadiDsdMode),        // 0x80069 MADI DSD mode
    Info(45,  0x10013 | PF_MODEL_LOCKED, VT_INT,       1,       64,     1,       64,      64,    1, nullptr),                 // 0x8006a MADI channel count
    Info(46,  0x10013,                   VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x8006b MADI rx src
    Info(47,  0x10013,                   VT_LIST,      0,        2,     0,        2,       0,    1, kListMadiTxSrc),          // 0x8006c MADI tx src
    Info(48,  0x10013,                   VT_LIST,      0,        9,     0,        9,       0,    1, kListSampleRate),         // 0x8006d MADI tx src rate
    Info(51,  0x1000a,                   VT_LIST,      0,        3,     0,        3,       0,    1, kListOptionMode),         // 0x80070 Option Mode
    Info(52,  0x10009,                   VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x80071 Redundancy
    Info(53,  0x10009,                   VT_LIST,      0,        2,     0,        2,       0,    1, kListRedundancyMode),     // 0x80072 Redundancy Mode
    Info(134, 0x10010 | PF_MODEL_LOCKED, VT_LIST,      0,        3,     0,        3,       0,    1, kListInputStatus),        // 0x80073 Madi Input Status
    Info(55,  0x10012,                   VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x80074 Input Active Status
    Info(135, 0x10010 | PF_MODEL_LOCKED, VT_LIST,      0,        9,     0,        9,       0,    1, kListSampleRate),         // 0x80075 Madi Input Rate
    Info(54,  0x10001,                   VT_LIST,      0,        1,     0,        1,       1,    1, kListFastLinkMode),       // 0x80076 Fast Link Mode
    Info(49,  0x10009,                   VT_LIST,      0,        1,     0,        1,       1,    1, kListDigiLinkMode),       // 0x80078 DigiLink Mode
    Info(50,  0x10012,                   VT_LIST,      0,        7,     0,        7,       0,    1, kListPhdEmulationMode),   // 0x80080 PHD Emulation Mode
    Info(136, 0x10010 | PF_MODEL_LOCKED, VT_LIST,      0,        3,     0,        3,       0,    1, kListInputStatus),        // 0x80081 Phd Input Status
    Info(137, 0x10010 | PF_MODEL_LOCKED, VT_LIST,      0,        9,     0,        9,       0,    1, kListSampleRate),         // 0x80082 Phd Input Rate
    Info(37,  1 | PF_MODEL_LOCKED,       VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x80090 External Sync
    Info(34,  1,                         VT_LIST,      0,        9,     0,        9,       1,    1, kListSampleRate),         // 0x80098 Act. Sample Rate
    Info(7,   0x10013 | PF_MODEL_LOCKED, VT_SWITCH,    0,        1,     0,        1,       1,    1, nullptr),                 // 0x800a8 DHCP Enable
    Info(8,   0x10013 | PF_MODEL_LOCKED, VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x800b0 IP Address
    Info(9,   0x10013 | PF_MODEL_LOCKED, VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x800b8 Subnet Mask
    Info(10,  0x10013 | PF_MODEL_LOCKED, VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x800c0 Gateway Address
    Info(11,  0x10013 | PF_MODEL_LOCKED, VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x800c8 DNS Address
    Info(12,  0x10013 | PF_MODEL_LOCKED, VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x800c9 MAC Address
    Info(13,  0x10009,                   VT_STRING,    0,        1,     0,        0,       0,    0, nullptr),                 // 0x800d0 Dante Name
    Info(14,  0x10009,                   VT_LIST,      0,        2,     0,        2,       1,    1, kListDanteSrControl),     // 0x800d1 Dante SR control
    Info(16,  0x10009,                   VT_LIST,      0,        1,     0,        1,       0,    1, kListDanteSwitchMode),    // 0x800d2 Dante Switch Mode
    Info(17,  0x10009,                   VT_INT,     250,   100000,   250,    50000,    1000,    1, nullptr),                 // 0x800d3 Dante Latency
    Info(18,  0x10009,                   VT_INT,       4,       32,     4,       32,      16,    4, nullptr),                 // 0x800d4 Dante FPP
    Info(19,  0x10009 | PF_MODEL_LOCKED, VT_INT,       1,   100000,     1,   100000,  100000,    1, nullptr),                 // 0x800d5 Dante Max Latency
    Info(20,  0x10009,                   VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x800d6 Dante pref. master
    Info(21,  0x10009 | PF_MODEL_LOCKED, VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x800d7 Dante lock
    Info(0,   1,                         VT_LIST,      0,       31,     0,       31,       0,    1, kListSystemDelay),        // 0x800d8 System Delay
    Info(56,  0x1000e | PF_MODEL_LOCKED, VT_LIST,      0,        3,     0,        3,       0,    1, kListInputStatus),        // 0x800e0 Input Status
    Info(57,  0x1000e | PF_MODEL_LOCKED, VT_LIST,      0,        9,     0,        9,       0,    1, kListSampleRate),         // 0x800e1 Input Sample Rate
    Info(58,  0x10002 | PF_MODEL_LOCKED, VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x800e8 PSU Status
    Info(59,  0x10003 | PF_MODEL_LOCKED, VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x800f0 Fan Status
    Info(60,  1,                         VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x800f8 Temperature
    Info(61,  1,                         VT_LIST,      0,        1,     0,        1,       1,    1, kListChannelStatus),      // 0x80100 AES Channel Status
    Info(131, 0x10040,                   VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x80101 AES RX SRC Ena
    Info(132, 0x10040 | PF_MODEL_LOCKED, VT_LIST,      0,        3,     0,        3,       0,    1, kListInputStatus),        // 0x80102 AES Input Status
    Info(133, 0x10040 | PF_MODEL_LOCKED, VT_LIST,      0,        5,     0,        5,       0,    1, kListSampleRate),         // 0x80103 AES Input Rate
    Info(22,  0x10009 | PF_MODEL_LOCKED, VT_LIST,      0,        3,     0,        3,       2,    1, kListDdmEnrollment),      // 0x80108 DDM enrollment
    Info(23,  0x10009 | PF_MODEL_LOCKED, VT_LIST,      0,        3,     0,        3,       2,    1, kListDdmConnection),      // 0x80109 DDM connection
    Info(24,  0x10009 | PF_MODEL_LOCKED, VT_LIST,      0,        3,     0,        3,       3,    1, kListDdmPolicy),          // 0x8010a DDM policy
    Info(15,  0x10009,                   VT_SWITCH,    0,        1,     0,        1,       1,    1, nullptr),                 // 0x8010b Dante SRC Enable
    Info(138, 0x10008 | PF_MODEL_LOCKED, VT_LIST,      0,        3,     0,        3,       0,    1, kListInputStatus),        // 0x8010c Dante If Status
    Info(139, 0x10008 | PF_MODEL_LOCKED, VT_LIST,      0,        9,     0,        9,       0,    1, kListSampleRate),         // 0x8010d Dante SR Status
    Info(140, 0x10008 | PF_MODEL_LOCKED, VT_INT,       1,      128,     1,      128,     128,    1, nullptr),                 // 0x8010e Dante Chan Count
    Info(145, 1 | PF_MODEL_LOCKED,       VT_INT,       1,      256,     1,      256,      64,    1, nullptr),                 // 0x80110 PCIe Chan Count
    Info(141, 0x10009 | PF_MODEL_LOCKED, VT_INT,       1,      512,     1,      512,      64,    1, nullptr),                 // 0x80118 Dante RX Channels
    Info(142, 0x10009 | PF_MODEL_LOCKED, VT_INT,       1,      512,     1,      512,      64,    1, nullptr),                 // 0x80119 Dante TX Channels
    Info(143, 0x10009 | PF_MODEL_LOCKED, VT_INT,       1,      512,     1,      512,      64,    1, nullptr),                 // 0x8011a Dante RX Flows
    Info(144, 0x10009 | PF_MODEL_LOCKED, VT_INT,       1,      512,     1,      512,      64,    1, nullptr),                 // 0x8011b Dante TX Flows
    Info(91,  0x10002,                   VT_LIST,      0,        2,     0,        2,       0,    1, kListAdatMode),           // 0x80120 ADAT In Mode
    Info(92,  0x10002,                   VT_LIST,      0,        1,     0,        1,       0,    1, kListAdatMode),           // 0x80121 ADAT Out Mode
    Info(93,  0x10002 | PF_MODEL_LOCKED, VT_LIST,      0,        1,     0,        1,       0,    1, kListAdatMode),           // 0x80122 ADAT In Stat
    Info(94,  0x10002 | PF_MODEL_LOCKED, VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x80128 ZelLink SN
    Info(95,  0x10002 | PF_MODEL_LOCKED, VT_INT,       1,       99,     1,       99,       1,    1, nullptr),                 // 0x80129 ZelLink ID
    Info(96,  0x10002 | PF_MODEL_LOCKED, VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x8012a ZelLink Name
    Info(97,  0x10002 | PF_MODEL_LOCKED, VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x8012b ZelLink Type
    Info(98,  0x10002 | PF_MODEL_LOCKED, VT_INT,       1,        2,     1,        2,       1,    1, nullptr),                 // 0x8012c ZelLink If No
    Info(99,  0x10002 | PF_MODEL_LOCKED, VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x8012d ZelLink If Label
    Info(100, 1,                         VT_INT,      20,    20000,    20,    20000,    1000,    1, nullptr),                 // 0x80130 Sine Frequency
    Info(101, 1,                         VT_FLOAT,   -60,        0,   -60,        0,       0,    1, nullptr),                 // 0x80131 Sine Level
    Info(62,  0x11000,                   VT_INT,       0,     4096,     0,     4096,       0,    1, nullptr),                 // 0x180010 Cross point
    Info(63,  0x10800,                   VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x180028 Input Label
    Info(64,  0x10800,                   VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x180030 Output Label
    Info(65,  0x1004b,                   VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x180038 Main If Label
    Info(66,  0x10800,                   VT_FLOAT,  -128,      127,  -128,      127,       0,  0.1, nullptr),                 // 0x190000 Input Gain
    Info(67,  0x10800,                   VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x190008 Input Mute
    Info(68,  0x10800,                   VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x190010 Input Phase
    Info(69,  0x10800,                   VT_FLOAT,  -128,      127,  -128,      127,       0,  0.1, nullptr),                 // 0x190018 Output Gain
    Info(70,  0x10800,                   VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x190020 Output Mute
    Info(71,  0x10800,                   VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x190028 Output Phase
    Info(72,  0x10200,                   VT_INT,       0,     4096,     0,     4096,       0,    1, nullptr),                 // 0x190030 Sum input
    Info(73,  0x10200,                   VT_INT,       0,       64,     0,       64,       0,    1, nullptr),                 // 0x190038 Sum output
    Info(74,  0x10200,                   VT_FLOAT,  -128,      127,  -128,      127,       0,  0.1, nullptr),                 // 0x190040 Sum Inp Gain
    Info(75,  0x10200,                   VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x190048 Sum Inp Mute
    Info(76,  0x10200,                   VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x190050 Sum Inp Phase
    Info(77,  0x14000,                   VT_INT,       0,     2048,     0,     2048,       0,    1, nullptr),                 // 0x190058 Eq cross point
    Info(78,  0x12400,                   VT_LIST,      0,       50,     0,       50,       8,    1, nullptr),                 // 0x190060 Eq Type
    Info(79,  0x12400,                   VT_FLOAT,    20,    20000,    20,    20000,    1000,    1, nullptr),                 // 0x190068 Eq Frequency
    Info(80,  0x12400,                   VT_FLOAT,   0.5,       10,   0.5,       10,     0.5, 0.01, nullptr),                 // 0x190070 Eq Q
    Info(81,  0x12400,                   VT_FLOAT,   -12,       12,   -12,       12,       0,  0.1, nullptr),                 // 0x190078 Eq Gain
    Info(82,  0x12400,                   VT_INT,       6,       24,     6,       24,       6,    6, nullptr),                 // 0x190080 Eq Slope
    Info(83,  0x12400,                   VT_INT,       0, 16777215,     0, 16777215,       0,    1, nullptr),                 // 0x190088 Eq Scope
    Info(84,  0x12400,                   VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x190089 Eq Stat
    Info(85,  0x10480,                   VT_FLOAT,     0,     1300,     0,     1300,       0, 0.01, nullptr),                 // 0x19008a Eq Delay
    Info(86,  0x10800,                   VT_INT,       0,     2048,     0,     2048,       0,    1, nullptr),                 // 0x190090 Eq Sum inp
    Info(87,  0x10800,                   VT_INT,       0,       32,     0,       32,       0,    1, nullptr),                 // 0x190098 Eq Sum out
    Info(88,  0x10800,                   VT_FLOAT,  -128,      127,  -128,      127,       0,  0.1, nullptr),                 // 0x1900a0 Eq Sum Gain
    Info(89,  0x10800,                   VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x1900a8 Eq Sum Mute
    Info(90,  0x10800,                   VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x1900b0 Eq Sum Phase
    Info(161, 0x1000c,                   VT_LIST,      0,        3,     0,        3,       0,    1, kListSwitchMode),         // 0x200000 Switch Mode
    Info(162, 0x1000c,                   VT_INT,       0,      100,     0,      100,       0,    1, nullptr),                 // 0x200008 Switch Mode Value
    Info(163, 0x1000d,                   VT_INT,       0,       20,     0,       20,       0,    1, nullptr),                 // 0x200010 Switch State
    Info(164, 0x1000b,                   VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x200018 Switch LED State
    Info(165, 1,                         VT_LIST,      0,        2,     0,        2,       1,    1, kListLedIntensity),       // 0x200019 LED Intensity
    Info(166, 0x1002a,                   VT_INT,       0, 16777215,     0, 16777215,       0,    1, nullptr),                 // 0x20001a LED Colour
    Info(167, 0x1000b,                   VT_INT,       0, 16777215,     0, 16777215,       0,    1, nullptr),                 // 0x20001b Switch LED Colour
    Info(168, 0x1001f,                   VT_INT,       0,        3,     0,        3,       0,    1, nullptr),                 // 0x200020 Ring LED State
    Info(169, 1 | PF_MODEL_LOCKED,       VT_INT,       0,    65535,     0,    65535,       0,    1, nullptr),                 // 0x200028 Rotary Count
    Info(170, 0x10012,                   VT_INT,       0,     4097,     0,     4097,       0,    1, nullptr),                 // 0x200030 Front PPM Chan
    Info(146, 0x10020,                   VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x210000 Preset Enable
    Info(147, 0x10020,                   VT_INT,       0,       32,     0,       32,       0,    1, nullptr),                 // 0x210001 Preset Sort
    Info(148, 0x10020,                   VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x210008 Preset Name
    Info(149, 0x12000,                   VT_INT,       0,     2048,     0,     2048,       0,    1, nullptr),                 // 0x210010 Preset Out Chan
    Info(150, 0x10080,                   VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x210018 Preset In Name
    Info(151, 0x18000,                   VT_INT,       0,     2048,     0,     2048,       0,    1, nullptr),                 // 0x210020 Preset In Chan
    Info(152, 0x10020,                   VT_INT,       0,        4,     0,        4,       0,    1, nullptr),                 // 0x210028 Preset Act In
    Info(154, 0x10080,                   VT_INT,       1,        4,     1,        4,       1,    1, nullptr),                 // 0x210030 Preset In Priority
    Info(155, 0x10200,                   VT_LIST,      0,        3,     0,        3,       0,    1, kListPresetTrgMode),      // 0x210038 Preset Trg Mode In
    Info(156, 0x10200,                   VT_LIST,      0,        8,     0,        8,       0,    1, kListPresetTrgSlot),      // 0x210040 Preset Trg Slot In
    Info(157, 0x10200,                   VT_INT,       1,     2048,     1,     2048,       1,    1, nullptr),                 // 0x210048 Preset Trg Chan In
    Info(158, 0x10200 | PF_MODEL_LOCKED, VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x210050 Preset Trg In State
    Info(153, 0x10020 | PF_MODEL_LOCKED, VT_INT,       0,        4,     0,        4,       0,    1, nullptr),                 // 0x210058 Preset Act In St
    Info(2,   1 | PF_MODEL_LOCKED,       VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x1000000 Device Type
    Info(3,   1 | PF_MODEL_LOCKED,       VT_INT,       0,      255,     0,      255,       0,    1, nullptr),                 // 0x1000008 Model Number
    Info(4,   1 | PF_MODEL_LOCKED,       VT_STRING,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x1000020 Serial Number
    Info(5,   1,                         VT_INT,       1,       99,     1,       99,       1,    1, nullptr),                 // 0x1000028 Unit ID
    Info(6,   1,                         VT_STRING,    0,        1,     0,        0,       0,    0, nullptr),                 // 0x1000038 Unit Name
    Info(25,  0x10016 | PF_MODEL_LOCKED, VT_LIST,      0,        3,     0,        3,       0,    1, kListHwStatus),           // 0x1000048 HW Status
    Info(26,  0x10016 | PF_MODEL_LOCKED, VT_STRING,    0,        1,     0,        0,       0,    0, nullptr),                 // 0x1000050 Description
    Info(27,  0x10016 | PF_MODEL_LOCKED, VT_STRING,    0,        1,     0,        0,       0,    0, nullptr),                 // 0x1000058 Type
    Info(28,  0x10016 | PF_MODEL_LOCKED, VT_STRING,    0,        1,     0,        0,       0,    0, nullptr),                 // 0x1000060 Serial Number
    Info(29,  0x10016 | PF_MODEL_LOCKED, VT_STRING,    0,        1,     0,        0,       0,    0, nullptr),                 // 0x1000068 SW Version
    Info(159, 1,                         VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x1000088 Master
    Info(160, 1 | PF_MODEL_LOCKED,       VT_SWITCH,    0,        1,     0,        1,       0,    1, nullptr),                 // 0x1000089 Remote
};

// The info record of a name code; a code without a record stops the build.
consteval const SParamDesc* InfoRecord(u32 code) {
  for (const SParamDesc& desc : kInfoRecords)
    if (desc.paramId == code) return &desc;
  throw "no info record for this name code";
}

}  // namespace

constinit const SParamInfo ParamInfoTable[kParamInfoCount] = {
    // id     hasInfo info         class
    {0x10000,   0, nullptr,         0, 0},  // AD Input
    {0x10008,   1, InfoRecord(102), 2, 0},  // AD Input
    {0x10009,   1, InfoRecord(103), 2, 0},  // AD Link Mode
    {0x10010,   1, InfoRecord(104), 2, 0},  // Mic Gain
    {0x10011,   1, InfoRecord(106), 2, 0},  // Inst Gain
    {0x10012,   0, nullptr,         0, 0},  // AD Group Gain
    {0x10020,   1, InfoRecord(108), 2, 0},  // Phantom Power
    {0x10028,   1, InfoRecord(109), 2, 0},  // Phase Inversion
    {0x10038,   1, InfoRecord(107), 2, 0},  // AD Mute
    {0x10039,   0, nullptr,         0, 0},  // AD Group Mute
    {0x10048,   1, InfoRecord(105), 2, 0},  // Line Clip. Level
    {0x10050,   1, InfoRecord(110), 0, 0},  // AD Signal
    {0x10058,   1, InfoRecord(111), 0, 0},  // AD Overload
    {0x10070,   1, InfoRecord(112), 0, 0},  // AD Board Type
    {0x10078,   1, InfoRecord(113), 2, 0},  // AD Group
    {0x20008,   1, InfoRecord(114), 2, 0},  // Max Output Level
    {0x20009,   1, InfoRecord(115), 2, 0},  // DA 6dB Gain
    {0x20010,   1, InfoRecord(116), 2, 0},  // DA Mute
    {0x20011,   0, nullptr,         0, 0},  // DA channel count
    {0x20012,   1, InfoRecord(117), 2, 0},  // DA Filter
    {0x20013,   0, nullptr,         0, 0},  // DA type
    {0x20018,   1, InfoRecord(118), 2, 0},  // DSD Filter
    {0x20020,   1, InfoRecord(119), 0, 0},  // DA Signal
    {0x20028,   1, InfoRecord(120), 0, 0},  // DA Overload
    {0x20030,   1, InfoRecord(121), 0, 0},  // DA Carrier
    {0x30000,   1, InfoRecord(122), 2, 0},  // SDI Emb. Ena.
    {0x30008,   1, InfoRecord(123), 2, 0},  // SDI TX SRC Rate
    {0x30010,   1, InfoRecord(124), 2, 0},  // SDI Embedder mode
    {0x30018,   1, InfoRecord(125), 2, 0},  // SDI RX SRC Ena
    {0x30020,   1, InfoRecord(126), 0, 0},  // SDI Input Lock
    {0x30028,   1, InfoRecord(127), 0, 0},  // SDI Input Format
    {0x30030,   1, InfoRecord(128), 0, 0},  // SDI Inp. Frame Rate
    {0x30038,   1, InfoRecord(129), 0, 0},  // SDI Audio Status
    {0x30039,   1, InfoRecord(130), 0, 0},  // SDI Audio Rate
    {0x80000,   1, InfoRecord(33),  2, 0},  // Sample Rate
    {0x80008,   0, nullptr,         0, 0},  // Sync Input
    {0x80010,   1, InfoRecord(39),  2, 0},  // Sync Output
    {0x80018,   1, InfoRecord(38),  2, 0},  // Sync In Term.
    {0x80020,   1, InfoRecord(36),  2, 0},  // Sync. Priority
    {0x80028,   1, InfoRecord(35),  2, 0},  // Sample Rate Adapt
    {0x80038,   1, InfoRecord(42),  2, 0},  // MADI Frame Rate
    {0x80040,   1, InfoRecord(43),  2, 0},  // MADI Frame Usage
    {0x80060,   1, InfoRecord(40),  2, 0},  // MADI Rx Mode
    {0x80068,   1, InfoRecord(41),  2, 0},  // MADI Channel Status
    {0x80069,   1, InfoRecord(44),  2, 0},  // MADI DSD mode
    {0x8006a,   1, InfoRecord(45),  0, 0},  // MADI channel count
    {0x8006b,   1, InfoRecord(46),  2, 0},  // MADI rx src
    {0x8006c,   1, InfoRecord(47),  2, 0},  // MADI tx src
    {0x8006d,   1, InfoRecord(48),  2, 0},  // MADI tx src rate
    {0x80070,   1, InfoRecord(51),  2, 0},  // Option Mode
    {0x80071,   1, InfoRecord(52),  2, 0},  // Redundancy
    {0x80072,   1, InfoRecord(53),  2, 0},  // Redundancy Mode
    {0x80073,   1, InfoRecord(134), 0, 0},  // Madi Input Status
    {0x80074,   1, InfoRecord(55),  0, 0},  // Input Active Status
    {0x80075,   1, InfoRecord(135), 0, 0},  // Madi Input Rate
    {0x80076,   1, InfoRecord(54),  2, 0},  // Fast Link Mode
    {0x80078,   1, InfoRecord(49),  2, 0},  // DigiLink Mode
    {0x80080,   1, InfoRecord(50),  2, 0},  // PHD Emulation Mode
    {0x80081,   1, InfoRecord(136), 0, 0},  // Phd Input Status
    {0x80082,   1, InfoRecord(137), 0, 0},  // Phd Input Rate
    {0x80090,   1, InfoRecord(37),  0, 0},  // External Sync
    {0x80098,   1, InfoRecord(34),  0, 0},  // Act. Sample Rate
    {0x800a8,   1, InfoRecord(7),   1, 0},  // DHCP Enable
    {0x800b0,   1, InfoRecord(8),   1, 0},  // IP Address
    {0x800b8,   1, InfoRecord(9),   1, 0},  // Subnet Mask
    {0x800c0,   1, InfoRecord(10),  1, 0},  // Gateway Address
    {0x800c8,   1, InfoRecord(11),  1, 0},  // DNS Address
    {0x800c9,   1, InfoRecord(12),  0, 0},  // MAC Address
    {0x800d0,   1, InfoRecord(13),  1, 0},  // Dante Name
    {0x800d1,   1, InfoRecord(14),  2, 0},  // Dante SR control
    {0x800d2,   1, InfoRecord(16),  1, 0},  // Dante Switch Mode
    {0x800d3,   1, InfoRecord(17),  0, 0},  // Dante Latency
    {0x800d4,   1, InfoRecord(18),  0, 0},  // Dante FPP
    {0x800d5,   1, InfoRecord(19),  0, 0},  // Dante Max Latency
    {0x800d6,   1, InfoRecord(20),  0, 0},  // Dante pref. master
    {0x800d7,   1, InfoRecord(21),  0, 0},  // Dante lock
    {0x800d8,   1, InfoRecord(0),   2, 0},  // System Delay
    {0x800d9,   0, nullptr,         0, 0},  // Min system delay
    {0x800e0,   1, InfoRecord(56),  0, 0},  // Input Status
    {0x800e1,   1, InfoRecord(57),  0, 0},  // Input Sample Rate
    {0x800e8,   1, InfoRecord(58),  0, 0},  // PSU Status
    {0x800f0,   1, InfoRecord(59),  0, 0},  // Fan Status
    {0x800f8,   1, InfoRecord(60),  0, 0},  // Temperature
    {0x80100,   1, InfoRecord(61),  2, 0},  // AES Channel Status
    {0x80101,   1, InfoRecord(131), 2, 0},  // AES RX SRC Ena
    {0x80102,   1, InfoRecord(132), 0, 0},  // AES Input Status
    {0x80103,   1, InfoRecord(133), 0, 0},  // AES Input Rate
    {0x80108,   1, InfoRecord(22),  0, 0},  // DDM enrollment
    {0x80109,   1, InfoRecord(23),  0, 0},  // DDM connection
    {0x8010a,   1, InfoRecord(24),  0, 0},  // DDM policy
    {0x8010b,   1, InfoRecord(15),  2, 0},  // Dante SRC Enable
    {0x8010c,   1, InfoRecord(138), 0, 0},  // Dante If Status
    {0x8010d,   1, InfoRecord(139), 0, 0},  // Dante SR Status
    {0x8010e,   1, InfoRecord(140), 0, 0},  // Dante Chan Count
    {0x80110,   1, InfoRecord(145), 0, 0},  // PCIe Chan Count
    {0x80118,   1, InfoRecord(141), 0, 0},  // Dante RX Channels
    {0x80119,   1, InfoRecord(142), 0, 0},  // Dante TX Channels
    {0x8011a,   1, InfoRecord(143), 0, 0},  // Dante RX Flows
    {0x8011b,   1, InfoRecord(144), 0, 0},  // Dante TX Flows
    {0x80120,   1, InfoRecord(91),  2, 0},  // ADAT In Mode
    {0x80121,   1, InfoRecord(92),  2, 0},  // ADAT Out Mode
    {0x80122,   1, InfoRecord(93),  0, 0},  // ADAT In Stat
    {0x80128,   1, InfoRecord(94),  0, 0},  // ZelLink SN
    {0x80129,   1, InfoRecord(95),  0, 0},  // ZelLink ID
    {0x8012a,   1, InfoRecord(96),  0, 0},  // ZelLink Name
    {0x8012b,   1, InfoRecord(97),  0, 0},  // ZelLink Type
    {0x8012c,   1, InfoRecord(98),  0, 0},  // ZelLink If No
    {0x8012d,   1, InfoRecord(99),  0, 0},  // ZelLink If Label
    {0x80130,   1, InfoRecord(100), 2, 0},  // Sine Frequency
    {0x80131,   1, InfoRecord(101), 2, 0},  // Sine Level
    {0x100000,  0, nullptr,         0, 0},  // Channel Mode
    {0x100008,  0, nullptr,         0, 0},  // Channel Mode
    {0x100010,  0, nullptr,         2, 0},  // In Channel Name
    {0x100018,  0, nullptr,         2, 0},  // Out Channel Name
    {0x180000,  0, nullptr,         0, 0},  // Route Sources
    {0x180008,  0, nullptr,         0, 0},  // Route Destinations
    {0x180010,  1, InfoRecord(62),  2, 0},  // Cross point
    {0x180018,  0, nullptr,         0, 0},  // Route Src. Type
    {0x180020,  0, nullptr,         0, 0},  // Route Dest. Type
    {0x180028,  1, InfoRecord(63),  2, 0},  // Input Label
    {0x180029,  0, nullptr,         0, 0},  // Input Alias
    {0x180030,  1, InfoRecord(64),  2, 0},  // Output Label
    {0x180031,  0, nullptr,         0, 0},  // Output Alias
    {0x180038,  1, InfoRecord(65),  2, 0},  // Main If Label
    {0x190000,  1, InfoRecord(66),  0, 0},  // Input Gain
    {0x190008,  1, InfoRecord(67),  0, 0},  // Input Mute
    {0x190010,  1, InfoRecord(68),  0, 0},  // Input Phase
    {0x190018,  1, InfoRecord(69),  0, 0},  // Output Gain
    {0x190020,  1, InfoRecord(70),  0, 0},  // Output Mute
    {0x190028,  1, InfoRecord(71),  0, 0},  // Output Phase
    {0x190030,  1, InfoRecord(72),  0, 0},  // Sum input
    {0x190038,  1, InfoRecord(73),  0, 0},  // Sum output
    {0x190040,  1, InfoRecord(74),  0, 0},  // Sum Inp Gain
    {0x190048,  1, InfoRecord(75),  0, 0},  // Sum Inp Mute
    {0x190050,  1, InfoRecord(76),  0, 0},  // Sum Inp Phase
    {0x190058,  1, InfoRecord(77),  0, 0},  // Eq cross point
    {0x190060,  1, InfoRecord(78),  0, 0},  // Eq Type
    {0x190068,  1, InfoRecord(79),  0, 0},  // Eq Frequency
    {0x190070,  1, InfoRecord(80),  0, 0},  // Eq Q
    {0x190078,  1, InfoRecord(81),  0, 0},  // Eq Gain
    {0x190080,  1, InfoRecord(82),  0, 0},  // Eq Slope
    {0x190088,  1, InfoRecord(83),  0, 0},  // Eq Scope
    {0x190089,  1, InfoRecord(84),  0, 0},  // Eq Stat
    {0x19008a,  1, InfoRecord(85),  0, 0},  // Eq Delay
    {0x190090,  1, InfoRecord(86),  0, 0},  // Eq Sum inp
    {0x190098,  1, InfoRecord(87),  0, 0},  // Eq Sum out
    {0x1900a0,  1, InfoRecord(88),  0, 0},  // Eq Sum Gain
    {0x1900a8,  1, InfoRecord(89),  0, 0},  // Eq Sum Mute
    {0x1900b0,  1, InfoRecord(90),  0, 0},  // Eq Sum Phase
    {0x200000,  1, InfoRecord(161), 0, 0},  // Switch Mode
    {0x200008,  1, InfoRecord(162), 0, 0},  // Switch Mode Value
    {0x200010,  1, InfoRecord(163), 0, 0},  // Switch State
    {0x200018,  1, InfoRecord(164), 0, 0},  // Switch LED State
    {0x200019,  1, InfoRecord(165), 0, 0},  // LED Intensity
    {0x20001a,  1, InfoRecord(166), 0, 0},  // LED Colour
    {0x20001b,  1, InfoRecord(167), 0, 0},  // Switch LED Colour
    {0x200020,  1, InfoRecord(168), 0, 0},  // Ring LED State
    {0x200028,  1, InfoRecord(169), 0, 0},  // Rotary Count
    {0x200030,  1, InfoRecord(170), 0, 0},  // Front PPM Chan
    {0x210000,  1, InfoRecord(146), 2, 0},  // Preset Enable
    {0x210001,  1, InfoRecord(147), 2, 0},  // Preset Sort
    {0x210008,  1, InfoRecord(148), 2, 0},  // Preset Name
    {0x210010,  1, InfoRecord(149), 2, 0},  // Preset Out Chan
    {0x210018,  1, InfoRecord(150), 2, 0},  // Preset In Name
    {0x210020,  1, InfoRecord(151), 2, 0},  // Preset In Chan
    {0x210028,  1, InfoRecord(152), 2, 0},  // Preset Act In
    {0x210030,  1, InfoRecord(154), 2, 0},  // Preset In Priority
    {0x210038,  1, InfoRecord(155), 2, 0},  // Preset Trg Mode In
    {0x210040,  1, InfoRecord(156), 2, 0},  // Preset Trg Slot In
    {0x210048,  1, InfoRecord(157), 2, 0},  // Preset Trg Chan In
    {0x210050,  1, InfoRecord(158), 0, 0},  // Preset Trg In State
    {0x210058,  1, InfoRecord(153), 2, 0},  // Preset Act In St
    {0x210060,  0, nullptr,         0, 0},  // Tarn Valid
    {0x210068,  0, nullptr,         0, 0},  // Trigger port
    {0x210070,  0, nullptr,         0, 0},  // Preset channels
    {0x1000000, 1, InfoRecord(2),   0, 0},  // Device Type
    {0x1000008, 1, InfoRecord(3),   0, 0},  // Model Number
    {0x1000020, 1, InfoRecord(4),   0, 0},  // Serial Number
    {0x1000028, 1, InfoRecord(5),   1, 0},  // Unit ID
    {0x1000030, 0, nullptr,         0, 0},  // Unit Type
    {0x1000038, 1, InfoRecord(6),   1, 0},  // Unit Name
    {0x1000048, 1, InfoRecord(25),  0, 0},  // HW Status
    {0x1000050, 1, InfoRecord(26),  0, 0},  // Description
    {0x1000058, 1, InfoRecord(27),  0, 0},  // Type
    {0x1000060, 1, InfoRecord(28),  0, 0},  // Serial Number
    {0x1000068, 1, InfoRecord(29),  0, 0},  // SW Version
    {0x1000088, 1, InfoRecord(159), 0, 0},  // Master
    {0x1000089, 1, InfoRecord(160), 0, 0},  // Remote
    {0x2000000, 0, nullptr,         0, 0},  // AD configuration
    {0x2000008, 0, nullptr,         0, 0},  // DA configuration
};

// clang-format on

bool FindIpParamDesc(u32 paramId, SIpParamDescRef* out) {
  if (!out) return false;
  for (const SParamInfo& row : ParamInfoTable) {
    if (row.id != paramId) continue;
    const SParamDesc* desc = row.info;
    if (!row.hasInfo) {
      desc = nullptr;
      for (const SParamDesc& extra : IpExtraDescTable)
        if (extra.paramId == paramId) {
          desc = &extra;
          break;
        }
    }
    if (!desc) return false;
    out->desc = desc;
    out->rowClass = row.rowClass;
    out->hasInfo = row.hasInfo != 0;
    return true;
  }
  return false;
}

bool FindIpParamIdByNameCode(u32 nameCode, u32* paramId) {
  if (!paramId) return false;
  for (const SParamInfo& row : ParamInfoTable)
    if (row.hasInfo && row.info && row.info->paramId == nameCode) {
      *paramId = row.id;
      return true;
    }
  return false;
}

u32 GetIpParamRowCount(u32 paramId) {
  const SParamGroup* group = FindParamGroup(paramId);
  return group ? NetworkRowCount(group->networkCode) : 0;
}

const std::wstring* GetParamListText(const SParamDesc* desc, int value) {
  if (!desc || !desc->optionTexts || value < 0 || value > static_cast<int>(desc->max)) return nullptr;
  return &desc->optionTexts[value];
}
