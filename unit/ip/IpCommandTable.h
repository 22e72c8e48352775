#pragma once

// The vocabulary of the network units' command lines: every command's name and code, the
// layout of its fields in an instruction record, which of those fields a request and a reply
// carry, and the list commands whose values go to the codec's list buffers.

#include <cstdint>
#include <string_view>

#include "KvTypes.h"

// Codes 0..376 are commands; 377 marks a line that named no usable command (the error record).
constexpr int kCommandCount = 377;
constexpr u16 kNoCommand = 377;

// Code ranges by kind of command.
constexpr u16 kFirstGetCode = 8;
constexpr u16 kFirstSetCode = 205;
constexpr u16 kFirstListCode = 349;

// Four codes of the vocabulary have no known name. Their entries start with a comma: a command
// line is split at commas, so no line can name them and a search never finds them.
constexpr bool IsPlaceholderCode(int code) {
  return code == 17 || code == 87 || code == 214 || code == 272;
}

// The command names; a command's code is its position.
inline constexpr const char* IpCommandTable[kCommandCount] = {
    "aliverequest",     // 0
    "error",            // 1
    "sprog",            // 2
    "srestart",         // 3
    "sclear",           // 4
    "sloadboot",        // 5
    "sloadapp",         // 6
    "sidentify",        // 7
    "gtotopertime",     // 8
    "gcuropertime",     // 9
    "gsystemdelay",     // 10
    "galivetime",       // 11
    "gdevinfo",         // 12
    "gdevid",           // 13
    "gip",              // 14
    "ghwconf",          // 15
    "gswver",           // 16
    ",17",              // 17
    "gmaininpstatus",   // 18
    "gmaininprate",     // 19
    "ggenrate",         // 20
    "gactrate",         // 21
    "grateadptsrc",     // 22
    "gwclkout",         // 23
    "gsyncprio",        // 24
    "gsyncstat",        // 25
    "gsyncterm",        // 26
    "gmadiinmode",      // 27
    "gmadioutmode",     // 28
    "gmadidsdmode",     // 29
    "gmadiinchan",      // 30
    "gphdmode",         // 31
    "goptmode",         // 32
    "goptfastmode",     // 33
    "goptred",          // 34
    "goptinact",        // 35
    "ghlinkinmode",     // 36
    "ghlinkoutmode",    // 37
    "gzellinkcon",      // 38
    "gaeschstat",       // 39
    "gpsuconf",         // 40
    "gfanconf",         // 41
    "gpsustatus",       // 42
    "gfanstatus",       // 43
    "gtempstatus",      // 44
    "glogoledint",      // 45
    "gcross",           // 46
    "gcrossip",         // 47
    "grtpreena",        // 48
    "grtprename",       // 49
    "grtpresort",       // 50
    "grtpretrgmode",    // 51
    "grtprelen",        // 52
    "grtpreoutch",      // 53
    "grtpreinch",       // 54
    "grtpreinname",     // 55
    "grtpreactin",      // 56
    "grtpreactinst",    // 57
    "grtpretrgprio",    // 58
    "grtprintrg",       // 59
    "grtprintrgst",     // 60
    "glabel",           // 61
    "giflabel",         // 62
    "gsinefreq",        // 63
    "gsinelev",         // 64
    "ggain",            // 65
    "gsumcross",        // 66
    "gswmodeip",        // 67
    "gbkip",            // 68
    "gbksecip",         // 69
    "gbkname",          // 70
    "gbklock",          // 71
    "gbkdomain",        // 72
    "gsrenaip",         // 73
    "gprefmastip",      // 74
    "guniclkip",        // 75
    "guniclkstip",      // 76
    "gmaxlatencyip",    // 77
    "grtcapsip",        // 78
    "gautorouteip",     // 79
    "gframeip",         // 80
    "glatencyip",       // 81
    "gcrtxflow",        // 82
    "gcrrxflow",        // 83
    "gtxflowslot",      // 84
    "grxflowslot",      // 85
    "grxportrng",       // 86
    ",87",              // 87
    "glevdetthres",     // 88
    "glevdetstate",     // 89
    "glevdetstatus",    // 90
    "gppmid",           // 91
    "gppmchn",          // 92
    "gppmextchn",       // 93
    "gppmenable",       // 94
    "gppminfo",         // 95
    "gadbrdtype",       // 96
    "gadinpmode",       // 97
    "gadmiclevel",      // 98
    "gadlinelevel",     // 99
    "gadinstlevel",     // 100
    "gadmute",          // 101
    "gadphanpow",       // 102
    "gadphase",         // 103
    "gadsigdet",        // 104
    "gadovldet",        // 105
    "gadgrp",           // 106
    "gdaoutlevel",      // 107
    "gdamute",          // 108
    "gdadsdfilter",     // 109
    "gdasigdet",        // 110
    "gdaovldet",        // 111
    "gdacardet",        // 112
    "gchpdaoutlevel",   // 113
    "gchpdamute",       // 114
    "gchpdafilt",       // 115
    "gembena",          // 116
    "gtxsrcrate",       // 117
    "gembmode",         // 118
    "grxsrcena",        // 119
    "gsdirxstat",       // 120
    "gsdirxaudstat",    // 121
    "gsdirxaudrate",    // 122
    "gsdiiflabel",      // 123
    "gaesrxsrcena",     // 124
    "gaesinpstatus",    // 125
    "gaesinprate",      // 126
    "gcifmode",         // 127
    "gcifred",          // 128
    "gcifinact",        // 129
    "gcmadiinmode",     // 130
    "gcmadioutmode",    // 131
    "gcmadidsdmode",    // 132
    "gcmadirxsrcena",   // 133
    "gcmaditxsrcmode",  // 134
    "gchlinkinmode",    // 135
    "gchlinkoutmode",   // 136
    "gcifstatus",       // 137
    "gcifrate",         // 138
    "gcifinchan",       // 139
    "gciflabel",        // 140
    "gccross",          // 141
    "gcbiquad",         // 142
    "gcsumcross",       // 143
    "gcdelay",          // 144
    "gcswmodeip",       // 145
    "gcdntip",          // 146
    "gcdntsecip",       // 147
    "gcdntname",        // 148
    "gcdntlock",        // 149
    "gcdntdomain",      // 150
    "gcsrenaip",        // 151
    "gcsrcenaip",       // 152
    "gcprefmastip",     // 153
    "gcframeip",        // 154
    "gclatencyip",      // 155
    "gcmaxlatencyip",   // 156
    "gcrtcapsip",       // 157
    "gdcifstatus",      // 158
    "gdcifrate",        // 159
    "gdcifchan",        // 160
    "gcphdmode",        // 161
    "gdlcifstatus",     // 162
    "gdlcifrate",       // 163
    "gdlciflabel",      // 164
    "gmaster",          // 165
    "gkeymode",         // 166
    "gkeystate",        // 167
    "gledstate",        // 168
    "gringledstate",    // 169
    "gledint",          // 170
    "grotcount",        // 171
    "gbiquad",          // 172
    "gdelay",           // 173
    "gdprefmastip",     // 174
    "gdframeip",        // 175
    "gdlatencyip",      // 176
    "gdmaxlatencyip",   // 177
    "gdrtcapsip",       // 178
    "gltadinpmode",     // 179
    "gltadmiclevel",    // 180
    "gltadinstlevel",   // 181
    "gltmiclink",       // 182
    "gltadlinelevel",   // 183
    "gltadmute",        // 184
    "gltadphanpow",     // 185
    "gltadphase",       // 186
    "gltdaoutlevel",    // 187
    "gltdamute",        // 188
    "gltdagain",        // 189
    "gmondaoutlevel",   // 190
    "gmondamute",       // 191
    "ghpdaoutlevel",    // 192
    "ghpdamute",        // 193
    "ghpdafilt",        // 194
    "gltdacardet",      // 195
    "gpciechan",        // 196
    "gadatinmode",      // 197
    "gcuradatinmode",   // 198
    "gadatoutmode",     // 199
    "gremote",          // 200
    "gledcol",          // 201
    "gswledcol",        // 202
    "gfpppmch",         // 203
    "gfpppmmode",       // 204
    "scmd",             // 205
    "stelnet",          // 206
    "sctelnet",         // 207
    "salivetime",       // 208
    "ssystemdelay",     // 209
    "sboardinfo",       // 210
    "sdevinfo",         // 211
    "sdevid",           // 212
    "sip",              // 213
    ",214",             // 214
    "sgenrate",         // 215
    "srateadptsrc",     // 216
    "swclkout",         // 217
    "ssyncprio",        // 218
    "ssyncterm",        // 219
    "smadiinmode",      // 220
    "smadioutmode",     // 221
    "smadidsdmode",     // 222
    "sphdmode",         // 223
    "soptmode",         // 224
    "soptfastmode",     // 225
    "soptred",          // 226
    "shlinkinmode",     // 227
    "shlinkoutmode",    // 228
    "saeschstat",       // 229
    "spsuconf",         // 230
    "sfanconf",         // 231
    "slogoledint",      // 232
    "scross",           // 233
    "scrossip",         // 234
    "srtpreena",        // 235
    "srtprename",       // 236
    "srtpresort",       // 237
    "srtpretrgmode",    // 238
    "srtprelen",        // 239
    "srtpreoutch",      // 240
    "srtpreinch",       // 241
    "srtpreinname",     // 242
    "srtpreactin",      // 243
    "srtpretrgprio",    // 244
    "srtprintrg",       // 245
    "slabel",           // 246
    "siflabel",         // 247
    "ssinefreq",        // 248
    "ssinelev",         // 249
    "sgain",            // 250
    "ssumcross",        // 251
    "sswmodeip",        // 252
    "sbkip",            // 253
    "sbksecip",         // 254
    "sbkname",          // 255
    "ssrenaip",         // 256
    "sprefmastip",      // 257
    "suniclkip",        // 258
    "sautorouteip",     // 259
    "sperformip",       // 260
    "scrtxflow",        // 261
    "scrrxflow",        // 262
    "stxflowslot",      // 263
    "srxflowslot",      // 264
    "slevdetthres",     // 265
    "slevdetstate",     // 266
    "sppmcreate",       // 267
    "sppmdelete",       // 268
    "sppmchn",          // 269
    "sppmextchn",       // 270
    "sppmenable",       // 271
    ",272",             // 272
    "sadinpmode",       // 273
    "sadmiclevel",      // 274
    "sadlinelevel",     // 275
    "sadinstlevel",     // 276
    "sadmute",          // 277
    "sadphanpow",       // 278
    "sadphase",         // 279
    "sadgrp",           // 280
    "sdaoutlevel",      // 281
    "sdamute",          // 282
    "sdadsdfilter",     // 283
    "schpdaoutlevel",   // 284
    "schpdamute",       // 285
    "schpdafilt",       // 286
    "sembena",          // 287
    "stxsrcrate",       // 288
    "sembmode",         // 289
    "srxsrcena",        // 290
    "ssdiiflabel",      // 291
    "saesrxsrcena",     // 292
    "scifmode",         // 293
    "scifred",          // 294
    "scmadiinmode",     // 295
    "scmadioutmode",    // 296
    "scmadidsdmode",    // 297
    "scmadirxsrcena",   // 298
    "scmaditxsrcmode",  // 299
    "schlinkinmode",    // 300
    "schlinkoutmode",   // 301
    "sciflabel",        // 302
    "sccross",          // 303
    "scbiquad",         // 304
    "scsumcross",       // 305
    "scdelay",          // 306
    "scswmodeip",       // 307
    "scdntip",          // 308
    "scdntsecip",       // 309
    "scdntname",        // 310
    "scsrenaip",        // 311
    "scsrcenaip",       // 312
    "scprefmastip",     // 313
    "scperformip",      // 314
    "scphdmode",        // 315
    "sdlciflabel",      // 316
    "smaster",          // 317
    "skeymode",         // 318
    "skeystate",        // 319
    "sledstate",        // 320
    "sringledstate",    // 321
    "sledint",          // 322
    "sbiquad",          // 323
    "sdelay",           // 324
    "sdprefmastip",     // 325
    "sdperformip",      // 326
    "sltadinpmode",     // 327
    "sltadmiclevel",    // 328
    "sltadinstlevel",   // 329
    "sltmiclink",       // 330
    "sltadlinelevel",   // 331
    "sltadmute",        // 332
    "sltadphanpow",     // 333
    "sltadphase",       // 334
    "sltdaoutlevel",    // 335
    "sltdamute",        // 336
    "sltdagain",        // 337
    "smondaoutlevel",   // 338
    "smondamute",       // 339
    "shpdaoutlevel",    // 340
    "shpdamute",        // 341
    "shpdafilt",        // 342
    "sadatinmode",      // 343
    "sadatoutmode",     // 344
    "sledcol",          // 345
    "sswledcol",        // 346
    "sfpppmch",         // 347
    "sfpppmmode",       // 348
    "lcross",           // 349
    "lsumcross",        // 350
    "lsyncprio",        // 351
    "lmaininpstatus",   // 352
    "lmaininprate",     // 353
    "llabel",           // 354
    "lgain",            // 355
    "llevdetstate",     // 356
    "llevdetstatus",    // 357
    "lppmid",           // 358
    "lccross",          // 359
    "lcsumcross",       // 360
    "lcbiquad",         // 361
    "lcdelay",          // 362
    "lbiquad",          // 363
    "ldelay",           // 364
    "lrtpreena",        // 365
    "lrtprename",       // 366
    "lrtpresort",       // 367
    "lrtpretrgmode",    // 368
    "lrtpreoutch",      // 369
    "lrtpreinch",       // 370
    "lrtpreinname",     // 371
    "lrtpreactin",      // 372
    "lrtpreactinst",    // 373
    "lrtpretrgprio",    // 374
    "lrtprintrg",       // 375
    "lrtprintrgst",     // 376
};

// Code of a command name known at compile time: CommandCode("gadmute") == 101. A misspelt name
// does not compile.
consteval u16 CommandCode(std::string_view name) {
  for (int c = 0; c < kCommandCount; ++c) {
    if (!IsPlaceholderCode(c) && name == IpCommandTable[c]) return static_cast<u16>(c);
  }
  throw "unknown command name";
}

// Field types of a record layout.
enum tFieldType : char {
  FT_INT = 'n',       // i32, signed decimal on the line
  FT_UNSIGNED = 'u',  // u32, unsigned decimal
  FT_FIXED = 'f',     // SFixedPoint, "-12.50"
  FT_QUOTED = 't',    // text of at most width - 1 characters between single quotes
  FT_RAW = 'r',       // text of at most width characters, no quotes
  FT_UNUSED = '.',    // i32 of the family's layout that this command does not carry
};

constexpr int kMaxFields = 11;          // "gswver": position and five pairs of texts
constexpr int kArgumentAreaSize = 332;  // "sprog": step and a 328-byte data text

struct SFieldSpec {
  char type = 0;   // tFieldType
  u16 width = 0;   // K of tK and rK
  u16 offset = 0;  // byte offset in the argument area
  u16 size = 0;    // bytes in the argument area
};

// Layout of one command's record and the fields its lines carry. Field numbers count the layout's
// fields from 1 and are listed in the order in which the line carries them.
struct SCommandFormat {
  u8 fieldCount = 0;
  SFieldSpec fields[kMaxFields] = {};  // fields[k - 1] is field k
  u16 argumentSize = 0;                // bytes of the argument area the layout uses
  u8 requestCount = 0;                 // fields a request carries (the set request of "s" commands)
  u8 request[kMaxFields] = {};
  u8 replyCount = 0;  // fields a reply carries (a set reply carries its request's)
  u8 reply[kMaxFields] = {};
};

// The format of a code; kNoCommand has the error record's layout (two integers), any other code
// outside 0..376 an empty one.
const SCommandFormat& CommandFormat(int code);

// The list buffers of the codec (filled by list replies).
enum tListBuffer : u8 {
  LB_NONE = 0,  // the reply carries no values
  LB_ROUTING,
  LB_LABEL_TEXTS,
  LB_SYNC,
  LB_INPUT_STATUSES,
  LB_INPUT_RATES,
  LB_LEVEL_DETECTOR,
  LB_STREAM_IDS,
  LB_DELAY,
  LB_PRESET_VALUES,
  LB_PRESET_TEXTS,
};

constexpr int kRoutingCapacity = 128;
constexpr int kLabelTextCapacity = 32;
constexpr int kSyncCapacity = 25;
constexpr int kInputStatusCapacity = 14;
constexpr int kInputRateCapacity = 14;
constexpr int kLevelDetectorCapacity = 128;
constexpr int kStreamIdCapacity = 32;
constexpr int kDelayCapacity = 128;
constexpr int kPresetValueCapacity = 128;
constexpr int kPresetTextCapacity = 32;

// One list command: its request fields are the format's request fields (the last one is the
// count); the reply repeats them and then carries one value per element.
struct SListCommand {
  u16 code = 0;
  u8 buffer = LB_NONE;      // tListBuffer
  u16 capacity = 0;         // largest count accepted
  bool inputLimit = false;  // first + count may not exceed 15 ("lmaininpstatus", "lmaininprate")
  bool stored = false;      // the reply dispatcher stores the values
};

// The list command of a code, or null for codes outside 349..376.
const SListCommand* FindListCommand(int code);
