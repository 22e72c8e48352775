/*
 * Supplies the fixed texts and codes that the monitor profile and its editor look up. The rows
 * hold std::wstring objects built at start-up, which is why each table carries KV_TABLE_INIT.
 * Where a list has no code column, inserting or reordering rows changes the meaning of every value
 * from that point on.
 */
#include "shared/MonitorTables.h"

#include "shared/TableInit.h"

// clang-format off
const FoldDownDef FoldDownTable[15] KV_TABLE_INIT = {
    {L"LCR>St", 0x30, 0x20},
    {L"LCRS>St", 0x40, 0x20},
    {L"LCRS>LCR", 0x40, 0x30},
    {L"5.1>St", 0x50, 0x20},
    {L"5.1>LCR", 0x50, 0x30},
    {L"5.1>LCRS", 0x50, 0x40},
    {L"7.1>St", 0x60, 0x20},
    {L"7.1>LCR", 0x60, 0x30},
    {L"7.1>LCRS", 0x60, 0x40},
    {L"7.1>5.1", 0x60, 0x50},
    {L"9.1>St", 0x70, 0x20},
    {L"9.1>LCR", 0x70, 0x30},
    {L"9.1>LCRS", 0x70, 0x40},
    {L"9.1>5.1", 0x70, 0x50},
    {L"9.1>7.1", 0x70, 0x60},
};

// Rows 8, 9, 10 and 13 are list parameters whose values index CueMasterNames, MonitorOutputNames,
// TalkbackModeNames and FaderPointNames in that order.
const ParamTextDef MonitorParamTexts[21] KV_TABLE_INIT = {
    {L"dB", L"Speaker Level"},
    {L"", L"Dim Speakers"},
    {L"", L"Mute Speakers"},
    {L"dB", L"Dim Level"},
    {L"", L"Reference Lock"},
    {L"", L"Sources Summed"},
    {L"ms", L"Delay Time"},
    {L"", L"Mon. Delay Enable"},
    {L"", L"Monitor mode"},
    {L"", L"EuCon mon mode"},
    {L"", L"TBack mode"},
    {L"dB", L"TBack Level"},
    {L"", L"TBack Active"},
    {L"", L"Meter mode"},
    {L"", L"Show src mix"},
    {L"", L"Sum error"},
    {L"", L"Sum functions"},
    {L"", L"Sum inputs"},
    {L"", L"Eq error"},
    {L"", L"Eq channels"},
    {L"", L"Eq biquads"},
};

// The array size must agree with the header. Too many rows fail to compile, but too few compile
// and leave empty texts at the end.
const ParamTextDef ElementParamTexts[7] KV_TABLE_INIT = {
    {L"", L"Element Active"},
    {L"dB", L"Element Level"},
    {L"", L"Element Mute"},
    {L"", L"Element Solo"},
    {L"", L"Element Phase"},
    {L"", L"Element Pan"},
    {L"ms", L"Element Delay"},
};

// Rows 6 and 10 carry the same name on purpose; a search by name finds row 6.
const ParamTextDef EqParamTexts[11] KV_TABLE_INIT = {
    {L"", L"Eq Active"},
    {L"", L"Eq Type"},
    {L"Hz", L"Eq Frequency"},
    {L"", L"Eq Q"},
    {L"dB", L"Eq Gain"},
    {L"dB", L"Eq Slope"},
    {L"", L"Bass Mngt Active"},
    {L"dB", L"Bass Mngt Level"},
    {L"", L"Bass Mngt Phase"},
    {L"", L"All Eq Active"},
    {L"", L"Bass Mngt Active"},
};

const std::wstring CueMasterNames[2] KV_TABLE_INIT = {L"Cue", L"Master"};

// Value 0 means no output, so Monitor A to D are values 2 to 5.
const std::wstring MonitorOutputNames[6] KV_TABLE_INIT = {
    L"None", L"Control Room", L"Monitor A", L"Monitor B", L"Monitor C", L"Monitor D",
};

// Values 0 to 2 are without talkback and 3 to 5 with it, each group in the order no attenuation,
// dim, cut. Value 4 is thus talkback with dim.
const std::wstring TalkbackModeNames[6] KV_TABLE_INIT = {
    L"No TB", L"No TB, Dim", L"No TB, Cut", L"TB, No att", L"TB, Dim", L"TB, Cut",
};

const std::wstring FaderPointNames[2] KV_TABLE_INIT = {L"Pre-fader", L"Post-fader"};

const std::wstring GroupModeNames[2] KV_TABLE_INIT = {L"Switched", L"Summed"};

// These positions do not match ControlElementNames: "External" is 11 here and 12 there.
const std::wstring RemoteKeyNames[13] KV_TABLE_INIT = {
    L"1", L"2", L"3", L"A", L"B", L"C", L"Ref", L"Dim", L"Talk", L"Cut", L"Layer", L"External", L"Level",
};

// "None" comes last, so a mode of 0 means "Raw" rather than no mode.
const std::wstring RemoteKeyModeNames[5] KV_TABLE_INIT = {L"Raw", L"Latch", L"Multi", L"One shot", L"None"};

// The front panel lists its keys C, B, A (unlike the remote's A, B, C).
const std::wstring ControlElementNames[14] KV_TABLE_INIT = {
    L"Input", L"Pre",       L"PPM Out", L"PPM Sel", L"PPM In",        L"C",        L"B",
    L"A",     L"Headphone", L"Speaker", L"Action",  L"Encoder Press", L"External", L"Encoder",
};

// Search this table by code, not by position: row 3 holds code 32. The inverted types 48 and 49
// have no row and so no display name here.
const FilterTypeDef FilterTypeTable[7] KV_TABLE_INIT = {
    {8, L"Parametric Eq"},
    {16, L"Low Shelving"},
    {24, L"High Shelving"},
    {32, L"Low Pass Butterw."},
    {34, L"Low Pass Linkw."},
    {40, L"High Pass Butterw."},
    {42, L"High Pass Linkw."},
};
// clang-format on
