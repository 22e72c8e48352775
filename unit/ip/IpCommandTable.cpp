/*
 * Turns short text descriptions of the commands' arguments into tables of field types, offsets and
 * line orders while the program is being built, and looks them up by code at run time. MakeFormats
 * runs MakeFormat over the rows of kCommandDefs and stores the results in kFormats, with one more
 * entry for kNoCommand. The static assertions then test the sizes, the command names and the list
 * table against those results. CommandFormat and FindListCommand only index the finished tables,
 * so nothing has to be initialised before they are called, and what they return is constant for
 * the whole run.
 */
#include "IpCommandTable.h"

#include <array>

namespace {

// Per code: the record layout, the fields a request carries and the fields a reply carries
// (field numbers in line order). Get commands send their key fields and receive the layout; set
// commands send and receive the same fields, except where a set request carries more than the
// family's reply ("scross" and "sccross" send two further integers that their replies leave out;
// "srestart" is answered without its mode); list commands send and receive their leading fields,
// the reply's values follow them (see the list table below). A reply may carry more tokens than
// its fields: they are not read.
struct SCommandDef {
  // The fields in storage order, with one space between them: a type letter, followed directly by
  // a width for t and r. "t7 n t17" describes a quoted text of width 7, an integer and a quoted
  // text of width 17, which become fields 1, 2 and 3. An empty string is a command without
  // arguments, with an argument size of 0.
  const char* layout;
  // Field numbers separated by commas, in the order of the tokens on the line, which need not be
  // the storage order. Code 267 has "6,5,1,2,3,4": its text, stored last as field 6, is the first
  // token, and the unsigned number stored first as field 1 is the third.
  const char* request;
  // Same form as the request list, but independent of it. Code 42 asks with "2" and is answered
  // with "2,1", so the first reply token belongs to field 2 and the second to field 1. Swapping
  // the numbers here would still build, yet it would put each value into the other field.
  const char* reply;
};

// The position of a row is its command code; the number in the comment at the end of the row is
// only a reading aid. A row inserted in the middle therefore shifts the code of each row after it.
// Rows beyond kCommandCount do not compile, and a missing row leaves null strings at the end,
// which cannot be read during constant evaluation, so that stops the build too. The checks below
// prove that a row is well formed, not that it agrees with what a unit sends.
constexpr SCommandDef kCommandDefs[kCommandCount] = {
    {"", "", ""},                                               // 0 aliverequest
    {"", "", ""},                                               // 1 error
    {"n t328", "1", "1"},                                       // 2 sprog
    {"n", "1", ""},                                             // 3 srestart
    {"", "", ""},                                               // 4 sclear
    {"", "", ""},                                               // 5 sloadboot
    {"n", "1", "1"},                                            // 6 sloadapp
    {"n", "1", "1"},                                            // 7 sidentify
    {"n n n", "", "1,2,3"},                                     // 8 gtotopertime
    {"n n n", "", "1,2,3"},                                     // 9 gcuropertime
    {"n", "", "1"},                                             // 10 gsystemdelay
    {"n", "", "1"},                                             // 11 galivetime
    {"t7 n t17", "", "1,2,3"},                                  // 12 gdevinfo
    {"n t17", "", "1,2"},                                       // 13 gdevid
    {"n t16 t16 t16 t13", "", "1,2,3,4,5"},                     // 14 gip
    {"n n t17 t14", "1", "1,2,3,4"},                            // 15 ghwconf
    {"n t17 t17 t17 t17 t17 t17 t17 t17 t17 t17", "1", "1"},    // 16 gswver
    {"", "", ""},                                               // 17 ,17
    {"n r3", "1", "1,2"},                                       // 18 gmaininpstatus
    {"n n", "1", "1,2"},                                        // 19 gmaininprate
    {"n", "", "1"},                                             // 20 ggenrate
    {"n", "", "1"},                                             // 21 gactrate
    {"n", "", "1"},                                             // 22 grateadptsrc
    {"n", "", "1"},                                             // 23 gwclkout
    {"n n", "1", "1,2"},                                        // 24 gsyncprio
    {"n n", "", "1,2"},                                         // 25 gsyncstat
    {"n", "", "1"},                                             // 26 gsyncterm
    {"n n", "1", "1,2"},                                        // 27 gmadiinmode
    {"n . n n n", "1", "1,3,4,5"},                              // 28 gmadioutmode
    {"n . . . . n", "1", "1,6"},                                // 29 gmadidsdmode
    {"n n", "1", "1,2"},                                        // 30 gmadiinchan
    {"n n n", "", "1,2,3"},                                     // 31 gphdmode
    {"n n", "1", "1,2"},                                        // 32 goptmode
    {"n", "", "1"},                                             // 33 goptfastmode
    {"n n", "", "1,2"},                                         // 34 goptred
    {"n n", "1", "1,2"},                                        // 35 goptinact
    {"n n", "1", "1,2"},                                        // 36 ghlinkinmode
    {"n n", "1", "1,2"},                                        // 37 ghlinkoutmode
    {"n t17 n t17 t7 n t17", "1", "1,2,3,4,5,6,7"},             // 38 gzellinkcon
    {"n", "", "1"},                                             // 39 gaeschstat
    {". n", "", "2"},                                           // 40 gpsuconf
    {". n", "", "2"},                                           // 41 gfanconf
    {"n n", "2", "2,1"},                                        // 42 gpsustatus
    {"n n", "2", "2,1"},                                        // 43 gfanstatus
    {"n", "", "1"},                                             // 44 gtempstatus
    {"n", "", "1"},                                             // 45 glogoledint
    {"n n n n", "1", "1,2"},                                    // 46 gcross
    {"n t32 t32 t32", "1,2", "1,2,3,4"},                        // 47 gcrossip
    {"n n", "1", "1,2"},                                        // 48 grtpreena
    {"n . t17", "1", "1,3"},                                    // 49 grtprename
    {"n n", "1", "1,2"},                                        // 50 grtpresort
    {"n n", "1", "1,2"},                                        // 51 grtpretrgmode
    {"n n", "1", "1,2"},                                        // 52 grtprelen
    {"n . n n", "1,3", "1,3,4"},                                // 53 grtpreoutch
    {"n n n n", "1,2,3", "1,2,3,4"},                            // 54 grtpreinch
    {"n n t17", "1,2", "1,2,3"},                                // 55 grtpreinname
    {"n n", "1", "1,2"},                                        // 56 grtpreactin
    {"n n", "1", "1,2"},                                        // 57 grtpreactinst
    {"n n n", "1,2", "1,2,3"},                                  // 58 grtpretrgprio
    {"n n n n n n", "1,2,3", "1,2,3,4,5,6"},                    // 59 grtprintrg
    {"n n n n", "1,2,3", "1,2,3,4"},                            // 60 grtprintrgst
    {"n n t17", "1,2", "1,2,3"},                                // 61 glabel
    {"n t17", "1", "1,2"},                                      // 62 giflabel
    {"n", "", "1"},                                             // 63 gsinefreq
    {"f", "", "1"},                                             // 64 gsinelev
    {"n n f n n", "1,2", "1,2,3,4,5"},                          // 65 ggain
    {"n n n f n n", "1", "1,2,3,4,5,6"},                        // 66 gsumcross
    {"n", "", "1"},                                             // 67 gswmodeip
    {"n t16 t16 t16 t16 t13", "", "1,2,3,4,5,6"},               // 68 gbkip
    {"n t16 t16 t16 t16 t13", "", "1,2,3,4,5,6"},               // 69 gbksecip
    {"t32", "", "1"},                                           // 70 gbkname
    {"n", "", "1"},                                             // 71 gbklock
    {"n n n", "", "1,2,3"},                                     // 72 gbkdomain
    {"n", "", "1"},                                             // 73 gsrenaip
    {"t32 n", "1", "1,2"},                                      // 74 gprefmastip
    {"n", "", "1"},                                             // 75 guniclkip
    {"n", "", "1"},                                             // 76 guniclkstip
    {"t32 n", "1", "1,2"},                                      // 77 gmaxlatencyip
    {"t32 n n n n", "1", "1,2,3,4,5"},                          // 78 grtcapsip
    {"n", "", "1"},                                             // 79 gautorouteip
    {"t32 n", "1", "1,2"},                                      // 80 gframeip
    {"t32 n", "1", "1,2"},                                      // 81 glatencyip
    {"n n t16 n", "1", "1,2,3,4"},                              // 82 gcrtxflow
    {"n n n n", "1", "1,2,3,4"},                                // 83 gcrrxflow
    {"n n n", "1,2", "1,2,3"},                                  // 84 gtxflowslot
    {"n n n", "1,2", "1,2,3"},                                  // 85 grxflowslot
    {"n n", "", "1,2"},                                         // 86 grxportrng
    {"", "", ""},                                               // 87 ,87
    {"n n f n f n", "1,2", "1,2,3,4,5,6"},                      // 88 glevdetthres
    {"n n n", "1,2", "1,2,3"},                                  // 89 glevdetstate
    {"n n n", "1,2", "1,2,3"},                                  // 90 glevdetstatus
    {"u", "", "1"},                                             // 91 gppmid
    {"u n n", "1,2", "1,2,3"},                                  // 92 gppmchn
    {"u n n n", "1,2", "1,2,3,4"},                              // 93 gppmextchn
    {"u n", "1", "1,2"},                                        // 94 gppmenable
    {"u n n n n t16 n", "1", "1,6,5,2,3,4,7"},                  // 95 gppminfo
    {"n . n", "1", "1,3"},                                      // 96 gadbrdtype
    {"n n n", "1,2", "1,2,3"},                                  // 97 gadinpmode
    {"n n f", "1,2", "1,2,3"},                                  // 98 gadmiclevel
    {"n n f", "1,2", "1,2,3"},                                  // 99 gadlinelevel
    {"n n f", "1,2", "1,2,3"},                                  // 100 gadinstlevel
    {"n n n", "1,2", "1,2,3"},                                  // 101 gadmute
    {"n n n", "1,2", "1,2,3"},                                  // 102 gadphanpow
    {"n n n", "1,2", "1,2,3"},                                  // 103 gadphase
    {"n n n", "1,2", "1,2,3"},                                  // 104 gadsigdet
    {"n n n", "1,2", "1,2,3"},                                  // 105 gadovldet
    {"n n n", "1,2", "1,2,3"},                                  // 106 gadgrp
    {"n n f", "1,2", "1,2,3"},                                  // 107 gdaoutlevel
    {"n n n", "1,2", "1,2,3"},                                  // 108 gdamute
    {"n . n", "1", "1,3"},                                      // 109 gdadsdfilter
    {"n n n", "1,2", "1,2,3"},                                  // 110 gdasigdet
    {"n n n", "1,2", "1,2,3"},                                  // 111 gdaovldet
    {"n n n", "1,2", "1,2,3"},                                  // 112 gdacardet
    {"n n f", "1,2", "1,2,3"},                                  // 113 gchpdaoutlevel
    {"n n n", "1,2", "1,2,3"},                                  // 114 gchpdamute
    {"n n n", "1,2", "1,2,3"},                                  // 115 gchpdafilt
    {"n n . n", "1,2", "1,2,4"},                                // 116 gembena
    {"n n . n", "1,2", "1,2,4"},                                // 117 gtxsrcrate
    {"n n n n", "1,2,3", "1,2,3,4"},                            // 118 gembmode
    {"n n n n", "1,2,3", "1,2,3,4"},                            // 119 grxsrcena
    {"n n n n n", "1,2", "1,2,3,4,5"},                          // 120 gsdirxstat
    {"n n n n n n n n", "1,2,3", "1,2,3,4,5,6,7,8"},            // 121 gsdirxaudstat
    {"n n n n", "1,2,3", "1,2,3,4"},                            // 122 gsdirxaudrate
    {"n n t17", "1,2", "1,2,3"},                                // 123 gsdiiflabel
    {"n n n", "1,2", "1,2,3"},                                  // 124 gaesrxsrcena
    {"n n r3", "1,2", "1,2,3"},                                 // 125 gaesinpstatus
    {"n n n", "1,2", "1,2,3"},                                  // 126 gaesinprate
    {"n n", "1", "1,2"},                                        // 127 gcifmode
    {"n n n", "1", "1,2,3"},                                    // 128 gcifred
    {"n n n", "1,2", "1,2,3"},                                  // 129 gcifinact
    {"n n n", "1,2", "1,2,3"},                                  // 130 gcmadiinmode
    {"n n . . n n n", "1,2", "1,2,5,6,7"},                      // 131 gcmadioutmode
    {"n n . . . . . n", "1,2", "1,2,8"},                        // 132 gcmadidsdmode
    {"n n . n", "1,2", "1,2,4"},                                // 133 gcmadirxsrcena
    {"n n . . . . . . n n", "1,2", "1,2,9,10"},                 // 134 gcmaditxsrcmode
    {"n n", "1", "1,2"},                                        // 135 gchlinkinmode
    {"n n", "1", "1,2"},                                        // 136 gchlinkoutmode
    {"n n r3", "1,2", "1,2,3"},                                 // 137 gcifstatus
    {"n n n", "1,2", "1,2,3"},                                  // 138 gcifrate
    {"n n n", "1,2", "1,2,3"},                                  // 139 gcifinchan
    {"n n t17", "1,2", "1,2,3"},                                // 140 gciflabel
    {"n n n n n", "1,2", "1,2,3"},                              // 141 gccross
    {"n n n t51", "1,2,3", "1,2,3,4"},                          // 142 gcbiquad
    {"n n n n f n n", "1,2", "1,2,3,4,5,6,7"},                  // 143 gcsumcross
    {"n n n", "1,2", "1,2,3"},                                  // 144 gcdelay
    {"n n", "1", "1,2"},                                        // 145 gcswmodeip
    {"n n t16 t16 t16 t16 t13", "1", "1,2,3,4,5,6,7"},          // 146 gcdntip
    {"n n t16 t16 t16 t16 t13", "1", "1,2,3,4,5,6,7"},          // 147 gcdntsecip
    {"n t32", "1", "1,2"},                                      // 148 gcdntname
    {"n n", "1", "1,2"},                                        // 149 gcdntlock
    {"n n n n", "1", "1,2,3,4"},                                // 150 gcdntdomain
    {"n n", "1", "1,2"},                                        // 151 gcsrenaip
    {"n n", "1", "1,2"},                                        // 152 gcsrcenaip
    {"n n", "1", "1,2"},                                        // 153 gcprefmastip
    {"n n", "1", "1,2"},                                        // 154 gcframeip
    {"n n", "1", "1,2"},                                        // 155 gclatencyip
    {"n n", "1", "1,2"},                                        // 156 gcmaxlatencyip
    {"n n n n n", "1", "1,2,3,4,5"},                            // 157 gcrtcapsip
    {"n r3", "1", "1,2"},                                       // 158 gdcifstatus
    {"n n", "1", "1,2"},                                        // 159 gdcifrate
    {"n n", "1", "1,2"},                                        // 160 gdcifchan
    {"n n n n", "1", "1,2,3,4"},                                // 161 gcphdmode
    {"n n r3", "1,2", "1,2,3"},                                 // 162 gdlcifstatus
    {"n n n", "1,2", "1,2,3"},                                  // 163 gdlcifrate
    {"n n t17", "1,2", "1,2,3"},                                // 164 gdlciflabel
    {"n", "", "1"},                                             // 165 gmaster
    {"n n n", "1", "1,2,3"},                                    // 166 gkeymode
    {"n n", "1", "1,2"},                                        // 167 gkeystate
    {"n n", "1", "1,2"},                                        // 168 gledstate
    {"n n", "1", "1,2"},                                        // 169 gringledstate
    {"n", "", "1"},                                             // 170 gledint
    {"n", "", "1"},                                             // 171 grotcount
    {". n n t51", "2,3", "2,3,4"},                              // 172 gbiquad
    {". n n", "2", "2,3"},                                      // 173 gdelay
    {". n", "", "2"},                                           // 174 gdprefmastip
    {". n", "", "2"},                                           // 175 gdframeip
    {". n", "", "2"},                                           // 176 gdlatencyip
    {". n", "", "2"},                                           // 177 gdmaxlatencyip
    {". n n n n", "", "2,3,4,5"},                               // 178 gdrtcapsip
    {"n n", "1", "1,2"},                                        // 179 gltadinpmode
    {"n f", "1", "1,2"},                                        // 180 gltadmiclevel
    {"n f", "1", "1,2"},                                        // 181 gltadinstlevel
    {". n", "", "2"},                                           // 182 gltmiclink
    {"n f", "1", "1,2"},                                        // 183 gltadlinelevel
    {"n n", "1", "1,2"},                                        // 184 gltadmute
    {"n n", "1", "1,2"},                                        // 185 gltadphanpow
    {"n n", "1", "1,2"},                                        // 186 gltadphase
    {"n f", "1", "1,2"},                                        // 187 gltdaoutlevel
    {"n n", "1", "1,2"},                                        // 188 gltdamute
    {". n", "", "2"},                                           // 189 gltdagain
    {". f", "", "2"},                                           // 190 gmondaoutlevel
    {". n", "", "2"},                                           // 191 gmondamute
    {"n f", "1", "1,2"},                                        // 192 ghpdaoutlevel
    {"n n", "1", "1,2"},                                        // 193 ghpdamute
    {"n n", "1", "1,2"},                                        // 194 ghpdafilt
    {"n n", "1", "1,2"},                                        // 195 gltdacardet
    {"n", "", "1"},                                             // 196 gpciechan
    {"n n", "1", "1,2"},                                        // 197 gadatinmode
    {"n n", "1", "1,2"},                                        // 198 gcuradatinmode
    {"n n", "1", "1,2"},                                        // 199 gadatoutmode
    {"n", "", "1"},                                             // 200 gremote
    {"n n n n", "1", "1,2,3,4"},                                // 201 gledcol
    {"n n n n", "1", "1,2,3,4"},                                // 202 gswledcol
    {"n n n", "1", "1,2,3"},                                    // 203 gfpppmch
    {"n", "", "1"},                                             // 204 gfpppmmode
    {"r2 r3 r5", "1,2,3", "1,2,3"},                             // 205 scmd
    {". n", "2", "2"},                                          // 206 stelnet
    {"n n", "1,2", "1,2"},                                      // 207 sctelnet
    {"n", "1", "1"},                                            // 208 salivetime
    {"n", "1", "1"},                                            // 209 ssystemdelay
    {"n n t17 t14 t7 n", "1,2,3,4,5,6", "1,2,3,4,5,6"},         // 210 sboardinfo
    {"t7 n t17", "1,2,3", "1,2,3"},                             // 211 sdevinfo
    {"n t17", "1,2", "1,2"},                                    // 212 sdevid
    {"n t16 t16 t16 t13", "1,2,3,4", "1,2,3,4"},                // 213 sip
    {"", "", ""},                                               // 214 ,214
    {"n", "1", "1"},                                            // 215 sgenrate
    {"n", "1", "1"},                                            // 216 srateadptsrc
    {"n", "1", "1"},                                            // 217 swclkout
    {"n n", "1,2", "1,2"},                                      // 218 ssyncprio
    {"n", "1", "1"},                                            // 219 ssyncterm
    {"n n", "1,2", "1,2"},                                      // 220 smadiinmode
    {"n . n n n", "1,3,4,5", "1,3,4,5"},                        // 221 smadioutmode
    {"n . . . . n", "1,6", "1,6"},                              // 222 smadidsdmode
    {"n n n", "1,2,3", "1,2,3"},                                // 223 sphdmode
    {"n n", "1,2", "1,2"},                                      // 224 soptmode
    {"n", "1", "1"},                                            // 225 soptfastmode
    {"n n", "1,2", "1,2"},                                      // 226 soptred
    {"n n", "1,2", "1,2"},                                      // 227 shlinkinmode
    {"n n", "1,2", "1,2"},                                      // 228 shlinkoutmode
    {"n", "1", "1"},                                            // 229 saeschstat
    {". n", "2", "2"},                                          // 230 spsuconf
    {". n", "2", "2"},                                          // 231 sfanconf
    {"n", "1", "1"},                                            // 232 slogoledint
    {"n n n n", "1,2,3,4", "1,2"},                              // 233 scross
    {"n t32 t32 t32", "1,2,3,4", "1,2,3,4"},                    // 234 scrossip
    {"n n", "1,2", "1,2"},                                      // 235 srtpreena
    {"n . t17", "1,3", "1,3"},                                  // 236 srtprename
    {"n n", "1,2", "1,2"},                                      // 237 srtpresort
    {"n n", "1,2", "1,2"},                                      // 238 srtpretrgmode
    {"n n", "1,2", "1,2"},                                      // 239 srtprelen
    {"n . n n", "1,3,4", "1,3,4"},                              // 240 srtpreoutch
    {"n n n n", "1,2,3,4", "1,2,3,4"},                          // 241 srtpreinch
    {"n n t17", "1,2,3", "1,2,3"},                              // 242 srtpreinname
    {"n n", "1,2", "1,2"},                                      // 243 srtpreactin
    {"n n n", "1,2,3", "1,2,3"},                                // 244 srtpretrgprio
    {"n n n n n n", "1,2,3,4,5,6", "1,2,3,4,5,6"},              // 245 srtprintrg
    {"n n t17", "1,2,3", "1,2,3"},                              // 246 slabel
    {"n t17", "1,2", "1,2"},                                    // 247 siflabel
    {"n", "1", "1"},                                            // 248 ssinefreq
    {"f", "1", "1"},                                            // 249 ssinelev
    {"n n f n n", "1,2,3,4,5", "1,2,3,4,5"},                    // 250 sgain
    {"n n n f n n", "1,2,3,4,5,6", "1,2,3,4,5,6"},              // 251 ssumcross
    {"n", "1", "1"},                                            // 252 sswmodeip
    {"n t16 t16 t16 t16 t13", "1,2,3,4,5", "1,2,3,4,5"},        // 253 sbkip
    {"n t16 t16 t16 t16 t13", "1,2,3,4,5", "1,2,3,4,5"},        // 254 sbksecip
    {"t32", "1", "1"},                                          // 255 sbkname
    {"n", "1", "1"},                                            // 256 ssrenaip
    {"t32 n", "1,2", "1,2"},                                    // 257 sprefmastip
    {"n", "1", "1"},                                            // 258 suniclkip
    {"n", "1", "1"},                                            // 259 sautorouteip
    {"t32 n n", "1,3,2", "1,3,2"},                              // 260 sperformip
    {"n n t16 n", "1,2,3,4", "1,2,3,4"},                        // 261 scrtxflow
    {"n n n n", "1,2,3,4", "1,2,3,4"},                          // 262 scrrxflow
    {"n n n", "1,2,3", "1,2,3"},                                // 263 stxflowslot
    {"n n n", "1,2,3", "1,2,3"},                                // 264 srxflowslot
    {"n n f n f n", "1,2,3,4,5,6", "1,2,3,4,5,6"},              // 265 slevdetthres
    {"n n n", "1,2,3", "1,2,3"},                                // 266 slevdetstate
    {"u n n n n t16", "6,5,1,2,3,4", "6,5,1,2,3,4"},            // 267 sppmcreate
    {"u", "1", "1"},                                            // 268 sppmdelete
    {"u n n", "1,2,3", "1,2,3"},                                // 269 sppmchn
    {"u n n n", "1,2,3,4", "1,2,3,4"},                          // 270 sppmextchn
    {"u n", "1,2", "1,2"},                                      // 271 sppmenable
    {"", "", ""},                                               // 272 ,272
    {"n n n", "1,2,3", "1,2,3"},                                // 273 sadinpmode
    {"n n f", "1,2,3", "1,2,3"},                                // 274 sadmiclevel
    {"n n f", "1,2,3", "1,2,3"},                                // 275 sadlinelevel
    {"n n f", "1,2,3", "1,2,3"},                                // 276 sadinstlevel
    {"n n n", "1,2,3", "1,2,3"},                                // 277 sadmute
    {"n n n", "1,2,3", "1,2,3"},                                // 278 sadphanpow
    {"n n n", "1,2,3", "1,2,3"},                                // 279 sadphase
    {"n n n", "1,2,3", "1,2,3"},                                // 280 sadgrp
    {"n n f", "1,2,3", "1,2,3"},                                // 281 sdaoutlevel
    {"n n n", "1,2,3", "1,2,3"},                                // 282 sdamute
    {"n . n", "1,3", "1,3"},                                    // 283 sdadsdfilter
    {"n n f", "1,2,3", "1,2,3"},                                // 284 schpdaoutlevel
    {"n n n", "1,2,3", "1,2,3"},                                // 285 schpdamute
    {"n n n", "1,2,3", "1,2,3"},                                // 286 schpdafilt
    {"n n . n", "1,2,4", "1,2,4"},                              // 287 sembena
    {"n n . n", "1,2,4", "1,2,4"},                              // 288 stxsrcrate
    {"n n n n", "1,2,3,4", "1,2,3,4"},                          // 289 sembmode
    {"n n n n", "1,2,3,4", "1,2,3,4"},                          // 290 srxsrcena
    {"n n t17", "1,2,3", "1,2,3"},                              // 291 ssdiiflabel
    {"n n n", "1,2,3", "1,2,3"},                                // 292 saesrxsrcena
    {"n n", "1,2", "1,2"},                                      // 293 scifmode
    {"n n n", "1,2,3", "1,2,3"},                                // 294 scifred
    {"n n n", "1,2,3", "1,2,3"},                                // 295 scmadiinmode
    {"n n . . n n n", "1,2,5,6,7", "1,2,5,6,7"},                // 296 scmadioutmode
    {"n n . . . . . n", "1,2,8", "1,2,8"},                      // 297 scmadidsdmode
    {"n n . n", "1,2,4", "1,2,4"},                              // 298 scmadirxsrcena
    {"n n . . . . . . n n", "1,2,9,10", "1,2,9,10"},            // 299 scmaditxsrcmode
    {"n n", "1,2", "1,2"},                                      // 300 schlinkinmode
    {"n n", "1,2", "1,2"},                                      // 301 schlinkoutmode
    {"n n t17", "1,2,3", "1,2,3"},                              // 302 sciflabel
    {"n n n n n", "1,2,3,4,5", "1,2,3"},                        // 303 sccross
    {"n n n t51", "1,2,3,4", "1,2,3,4"},                        // 304 scbiquad
    {"n n n n f n n", "1,2,3,4,5,6,7", "1,2,3,4,5,6,7"},        // 305 scsumcross
    {"n n n", "1,2,3", "1,2,3"},                                // 306 scdelay
    {"n n", "1,2", "1,2"},                                      // 307 scswmodeip
    {"n n t16 t16 t16 t16 t13", "1,2,3,4,5,6", "1,2,3,4,5,6"},  // 308 scdntip
    {"n n t16 t16 t16 t16 t13", "1,2,3,4,5,6", "1,2,3,4,5,6"},  // 309 scdntsecip
    {"n t32", "1,2", "1,2"},                                    // 310 scdntname
    {"n n", "1,2", "1,2"},                                      // 311 scsrenaip
    {"n n", "1,2", "1,2"},                                      // 312 scsrcenaip
    {"n n", "1,2", "1,2"},                                      // 313 scprefmastip
    {"n n n", "1,3,2", "1,3,2"},                                // 314 scperformip
    {"n n n n", "1,2,3,4", "1,2,3,4"},                          // 315 scphdmode
    {"n n t17", "1,2,3", "1,2,3"},                              // 316 sdlciflabel
    {"n", "1", "1"},                                            // 317 smaster
    {"n n n", "1,2,3", "1,2,3"},                                // 318 skeymode
    {"n n", "1,2", "1,2"},                                      // 319 skeystate
    {"n n", "1,2", "1,2"},                                      // 320 sledstate
    {"n n", "1,2", "1,2"},                                      // 321 sringledstate
    {"n", "1", "1"},                                            // 322 sledint
    {". n n t51", "2,3,4", "2,3,4"},                            // 323 sbiquad
    {". n n", "2,3", "2,3"},                                    // 324 sdelay
    {". n", "2", "2"},                                          // 325 sdprefmastip
    {". n n", "3,2", "3,2"},                                    // 326 sdperformip
    {"n n", "1,2", "1,2"},                                      // 327 sltadinpmode
    {"n f", "1,2", "1,2"},                                      // 328 sltadmiclevel
    {"n f", "1,2", "1,2"},                                      // 329 sltadinstlevel
    {". n", "2", "2"},                                          // 330 sltmiclink
    {"n f", "1,2", "1,2"},                                      // 331 sltadlinelevel
    {"n n", "1,2", "1,2"},                                      // 332 sltadmute
    {"n n", "1,2", "1,2"},                                      // 333 sltadphanpow
    {"n n", "1,2", "1,2"},                                      // 334 sltadphase
    {"n f", "1,2", "1,2"},                                      // 335 sltdaoutlevel
    {"n n", "1,2", "1,2"},                                      // 336 sltdamute
    {". n", "2", "2"},                                          // 337 sltdagain
    {". f", "2", "2"},                                          // 338 smondaoutlevel
    {". n", "2", "2"},                                          // 339 smondamute
    {"n f", "1,2", "1,2"},                                      // 340 shpdaoutlevel
    {"n n", "1,2", "1,2"},                                      // 341 shpdamute
    {"n n", "1,2", "1,2"},                                      // 342 shpdafilt
    {"n n", "1,2", "1,2"},                                      // 343 sadatinmode
    {"n n", "1,2", "1,2"},                                      // 344 sadatoutmode
    {"n n n n", "1,2,3,4", "1,2,3,4"},                          // 345 sledcol
    {"n n n n", "1,2,3,4", "1,2,3,4"},                          // 346 sswledcol
    {"n n n", "1,2,3", "1,2,3"},                                // 347 sfpppmch
    {"n", "1", "1"},                                            // 348 sfpppmmode
    {"n n", "1,2", "1,2"},                                      // 349 lcross
    {"n n", "1,2", "1,2"},                                      // 350 lsumcross
    {"n n", "1,2", "1,2"},                                      // 351 lsyncprio
    {"n n", "1,2", "1,2"},                                      // 352 lmaininpstatus
    {"n n", "1,2", "1,2"},                                      // 353 lmaininprate
    {"n n n", "1,2,3", "1,2,3"},                                // 354 llabel
    {"n n n", "1,2,3", "1,2,3"},                                // 355 lgain
    {"n n n", "1,2,3", "1,2,3"},                                // 356 llevdetstate
    {"n n n", "1,2,3", "1,2,3"},                                // 357 llevdetstatus
    {"", "", ""},                                               // 358 lppmid
    {"n n n", "1,2,3", "1,2,3"},                                // 359 lccross
    {"n n n", "1,2,3", "1,2,3"},                                // 360 lcsumcross
    {"n n n n", "1,2,3,4", "1,2,3,4"},                          // 361 lcbiquad
    {"n n n", "1,2,3", "1,2,3"},                                // 362 lcdelay
    {". n n n", "2,3,4", "2,3,4"},                              // 363 lbiquad
    {". n n", "2,3", "2,3"},                                    // 364 ldelay
    {"n . . n", "1,4", "1,4"},                                  // 365 lrtpreena
    {"n . . n", "1,4", "1,4"},                                  // 366 lrtprename
    {"n . . n", "1,4", "1,4"},                                  // 367 lrtpresort
    {"n . . n", "1,4", "1,4"},                                  // 368 lrtpretrgmode
    {"n . n n", "1,3,4", "1,3,4"},                              // 369 lrtpreoutch
    {"n n n n", "1,2,3,4", "1,2,3,4"},                          // 370 lrtpreinch
    {"n n . n", "1,2,4", "1,2,4"},                              // 371 lrtpreinname
    {"n . . n", "1,4", "1,4"},                                  // 372 lrtpreactin
    {"n . . n", "1,4", "1,4"},                                  // 373 lrtpreactinst
    {"n n . n", "1,2,4", "1,2,4"},                              // 374 lrtpretrgprio
    {"n n n n", "1,2,3,4", "1,2,3,4"},                          // 375 lrtprintrg
    {"n n n n", "1,2,3,4", "1,2,3,4"},                          // 376 lrtprintrgst
};

// A malformed table entry stops the build: a throw cannot be evaluated at compile time.
constexpr void Check(bool ok) {
  // A throw may stand in a constexpr function as long as the evaluation does not reach it. With a
  // true condition the evaluation simply goes on, so the parsing functions can call this at each
  // step.
  if (!ok) throw "bad command table entry";
}

// Reads the decimal number at p and moves the caller's pointer past its last digit, so the caller
// continues at the separator. For "328 n" the value grows 3, 32, 328 and p stops at the space.
// What follows the number is not judged here: both callers test it themselves. A number too large
// for int also stops the build, because signed overflow is not allowed in a constant expression.
constexpr int ParseNumber(const char*& p) {
  // At least one digit is required. Without this test a letter that lost its width would count as
  // width 0, and for r that would slip through the later size check, since a raw text of width 0
  // still takes one byte for its terminator.
  Check(*p >= '0' && *p <= '9');
  int v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
  return v;
}

// Translates a list such as "1,6,5" into the bytes 1, 6, 5 in out and returns their count, here 3.
// It needs the fields of f to be complete, because each number is tested against them; MakeFormat
// therefore calls it only after its layout loop. An empty list returns 0 and leaves out untouched.
// The array behind out must have room for kMaxFields entries.
constexpr u8 ParseFieldList(const char* p, const SCommandFormat& f, u8* out) {
  u8 n = 0;
  while (*p) {
    int field = ParseNumber(p);
    // The order of the tests matters: the range is tested before the number is used as an index,
    // and n before the write that follows. A field declared "." is refused, so a reserved slot can
    // never be given a token on a line. In the layout "n . n" the list "1,3" passes while "1,2"
    // stops the build. A number that appears twice is not refused.
    Check(field >= 1 && field <= f.fieldCount && f.fields[field - 1].type != FT_UNUSED && n < kMaxFields);
    out[n++] = static_cast<u8>(field);
    // After a number only a comma or the end of the string is accepted. A list typed as "1 2"
    // stops the build here instead of being cut after its first number.
    if (*p == ',')
      ++p;
    else
      Check(*p == 0);
  }
  return n;
}

// Builds the format of one command in a single pass over its layout, with offset as the next free
// byte. Traced for "t7 n t17": the first text lies at 0 and moves offset to 7; the integer is
// rounded up to 8 and moves it to 12; the second text lies at 12 and ends at 29, which becomes the
// argument size. The two field lists are translated last. Changing a width or the order of fields
// moves the fields behind it, and the accessors of SInstruction follow, as they take their offsets
// from here.
constexpr SCommandFormat MakeFormat(const SCommandDef& d) {
  SCommandFormat f;
  u16 offset = 0;
  const char* p = d.layout;
  while (*p) {
    // Tested before the field is stored, so that a layout with more than kMaxFields fields stops
    // the build with this check and not with a write past the array.
    Check(f.fieldCount < kMaxFields);
    SFieldSpec s;
    // The letter of the layout is itself the type value: the FT_ constants are compared with it
    // directly and it is stored as it is. A new field type therefore needs a letter of its own, a
    // case below and support in the accessors of SInstruction.
    s.type = *p++;
    switch (s.type) {
      case FT_INT:
      case FT_UNSIGNED:
      // A "." takes four bytes and a field number like an integer, although no token may name it.
      // In "n . n n n" (code 28) the slot is field 2 at offset 4, so the next integers are fields
      // 3, 4 and 5 at offsets 8, 12 and 16. Removing the dot would renumber and move them, and the
      // lists "1,3,4,5" would no longer fit.
      case FT_UNUSED:
      case FT_FIXED:
        // Adding 3 and clearing the two lowest bits rounds up to the next multiple of 4: 7 becomes
        // 8, 8 stays 8, 29 becomes 32. The argument area is itself aligned to 4, so the offset is
        // aligned in memory as well. Texts are not rounded and begin at the byte after the field
        // before them.
        offset = static_cast<u16>((offset + 3) & ~3);  // numbers are 4-aligned
        // The eight bytes of a fixed-point field are a sign flag of four bytes, then the whole
        // part and the hundredths with two bytes each. GetFixed and SetFixed copy the parts at
        // distances 0, 4 and 6 from the offset, so this size and those copies have to change
        // together.
        s.size = s.type == FT_FIXED ? 8 : 4;
        break;
      case FT_QUOTED:
        // The width of a quoted text includes its terminator, so width and size are equal: t17
        // takes 17 bytes and holds up to 16 characters. ParseNumber moves p past the digits, which
        // leaves it at the space or the end that is tested below.
        s.width = static_cast<u16>(ParseNumber(p));
        s.size = s.width;
        break;
      case FT_RAW:
        s.width = static_cast<u16>(ParseNumber(p));
        // The width of a bare text counts characters only, so the terminator needs one byte more:
        // r3 takes four bytes and holds three characters. Without the extra byte, a text of full
        // width would run into the field behind it when read as a terminated string.
        s.size = static_cast<u16>(s.width + 1);
        break;
      default:
        // Reached for a letter without a case and also for a second space in a row, since the
        // space would then be taken for a type.
        Check(false);
    }
    // Stops a layout with "t0". A quoted text gives up one byte of its width to the terminator, so
    // with width 0 the room computed in SInstruction's text accessors would wrap around to a huge
    // number.
    Check(s.size > 0);
    // The offset is taken after the rounding above and moved on only afterwards, so it is the
    // place where the field really begins. Any padding belongs to no field.
    s.offset = offset;
    offset = static_cast<u16>(offset + s.size);
    // Stored at the old count, which is then raised: field 1 is at index 0. That is why
    // ParseFieldList, like the accessors of SInstruction, subtracts one from a field number.
    f.fields[f.fieldCount++] = s;
    // A field must be followed by a space or the end of the layout. Something like "n17" stops the
    // build here, because an integer takes no width and the digits are left over.
    if (*p == ' ')
      ++p;
    else
      Check(*p == 0);
  }
  // The accessors of SInstruction copy at these offsets without comparing them with the size of
  // args. This check is what keeps a field from reaching past the area. The largest layout, "n
  // t328", ends at 4 + 328 = 332 and uses it up exactly.
  Check(offset <= kArgumentAreaSize);
  // The end of the last field, without padding after it. "r2 r3 r5" gives 3 + 4 + 6 = 13, not 16,
  // so the size need not be a multiple of 4.
  f.argumentSize = offset;
  // Both lists have to wait until the loop has finished, as their numbers are tested against the
  // completed fields. The function reads f while it fills an array inside f, but it reads only the
  // field count and the field types, which no longer change.
  f.requestCount = ParseFieldList(d.request, f, f.request);
  f.replyCount = ParseFieldList(d.reply, f, f.reply);
  return f;
}

// Gives the array one element more than there are commands. The last index, kNoCommand, thereby
// has a format of its own, and looking up an empty or an error record needs no special case.
constexpr std::array<SCommandFormat, kCommandCount + 1> MakeFormats() {
  std::array<SCommandFormat, kCommandCount + 1> all{};
  for (int c = 0; c < kCommandCount; ++c) all[c] = MakeFormat(kCommandDefs[c]);
  // The error record has two integers: field 1 is the number 1 and field 2 the code the error is
  // about. It has no row in kCommandDefs because it is not a command of the units. With an empty
  // format in its place SetInt would refuse both fields and the error could not be filled in. A
  // record after a plain Reset() has this layout too.
  all[kNoCommand] = MakeFormat({"n n", "1,2", "1,2"});
  return all;
}

// Being constexpr, this forces the whole table to be computed by the compiler, and that gives
// Check its effect: a bad row is a build error. As a merely const object it could be computed at
// program start instead, where the same throw would end the program.
constexpr std::array<SCommandFormat, kCommandCount + 1> kFormats = MakeFormats();
// Stands in for codes outside the table. It has no fields, so each field number is out of range
// for it: the getters of SInstruction return 0 or the empty text and the setters refuse. It has
// static storage, so a reference to it can be returned just like one to a table entry.
constexpr SCommandFormat kEmptyFormat{};

// Tests for equality, not just for an upper limit. The area is to be exactly as large as its
// largest user needs, so when the text of code 2 grows or shrinks, the constant has to be changed
// along with it.
static_assert(kFormats[2].argumentSize == kArgumentAreaSize, "\"sprog\" fills the argument area");
// Code 16 has the most fields: one integer and ten texts, 11 in all. The five names are fields 2
// to 6 and the five versions fields 7 to 11, as SwVersionNameField and SwVersionValueField compute
// them. Here too equality keeps the constant from being larger than needed.
static_assert(kFormats[16].fieldCount == kMaxFields);

// Names: 3 to 15 lower-case letters, the letter ranges as the codes say (distinctness is tested).
constexpr bool CheckNames() {
  // Walks the name table by code, the same index that selects a row of kCommandDefs. It looks at
  // names only; that a name and a layout at the same index belong together is not tested, so both
  // tables have to be edited in step.
  for (int c = 0; c < kCommandCount; ++c) {
    std::string_view n = IpCommandTable[c];
    // Placeholder codes keep their index occupied so that the codes after them do not move. Their
    // names, such as ",17", begin with a comma, which the letter test below forbids for real
    // names, so a placeholder cannot be equal to a command's name. The continue skips the tests
    // they could not pass.
    if (IsPlaceholderCode(c)) {
      // The empty test comes first because reading n[0] of an empty view is not allowed.
      Check(!n.empty() && n[0] == ',');
      continue;
    }
    // Both limits are reached: "gip" has 3 letters and "gcmaditxsrcmode" has 15. A longer name
    // stops the build here until the limit is raised on purpose, together with whatever depends on
    // it.
    Check(n.size() >= 3 && n.size() <= 15);
    for (char ch : n) Check(ch >= 'a' && ch <= 'z');
    // The ranges are tested from the highest code down, so each branch sees only the codes below
    // the limit before it. In the opposite order a list code would already match the test for get
    // codes and be asked for a "g". Codes below kFirstGetCode, such as 0 and 1, have no fixed
    // first letter. The letter is more than a habit of naming: a request whose name begins with
    // "s" is sent with "&", others with "?".
    if (c >= kFirstListCode)
      Check(n[0] == 'l');
    else if (c >= kFirstSetCode)
      Check(n[0] == 's');
    else if (c >= kFirstGetCode)
      Check(n[0] == 'g');
  }
  return true;
}
// The function never returns false; a bad name ends the evaluation in Check. The return value is
// there only so that the call can stand in an assertion.
static_assert(CheckNames());

// One row for each list code, in ascending order without gaps, because FindListCommand computes
// the index from the code. A row names the buffer for the values of the reply and the number of
// entries it may hold; rows with LB_NONE have no values and a capacity of 0. Several codes can
// name the same buffer: 349 and 359 share the routing values, 362 and 364 the delays.
constexpr SListCommand kListCommands[] = {
    {349, LB_ROUTING, kRoutingCapacity, false, true},                // lcross
    {350, LB_NONE, 0, false, false},                                 // lsumcross
    {351, LB_SYNC, kSyncCapacity, false, false},                     // lsyncprio
    {352, LB_INPUT_STATUSES, kInputStatusCapacity, true, false},     // lmaininpstatus
    {353, LB_INPUT_RATES, kInputRateCapacity, true, false},          // lmaininprate
    {354, LB_LABEL_TEXTS, kLabelTextCapacity, false, true},          // llabel
    {355, LB_NONE, 0, false, false},                                 // lgain
    {356, LB_LEVEL_DETECTOR, kLevelDetectorCapacity, false, false},  // llevdetstate
    {357, LB_LEVEL_DETECTOR, kLevelDetectorCapacity, false, false},  // llevdetstatus
    {358, LB_STREAM_IDS, kStreamIdCapacity, false, false},           // lppmid
    {359, LB_ROUTING, kRoutingCapacity, false, true},                // lccross
    {360, LB_NONE, 0, false, false},                                 // lcsumcross
    {361, LB_NONE, 0, false, false},                                 // lcbiquad
    {362, LB_DELAY, kDelayCapacity, false, true},                    // lcdelay
    {363, LB_NONE, 0, false, false},                                 // lbiquad
    {364, LB_DELAY, kDelayCapacity, false, true},                    // ldelay
    {365, LB_PRESET_VALUES, kPresetValueCapacity, false, true},      // lrtpreena
    {366, LB_PRESET_TEXTS, kPresetTextCapacity, false, true},        // lrtprename
    {367, LB_PRESET_VALUES, kPresetValueCapacity, false, true},      // lrtpresort
    {368, LB_PRESET_VALUES, kPresetValueCapacity, false, false},     // lrtpretrgmode
    {369, LB_PRESET_VALUES, kPresetValueCapacity, false, true},      // lrtpreoutch
    {370, LB_PRESET_VALUES, kPresetValueCapacity, false, true},      // lrtpreinch
    {371, LB_PRESET_TEXTS, kPresetTextCapacity, false, true},        // lrtpreinname
    {372, LB_PRESET_VALUES, kPresetValueCapacity, false, true},      // lrtpreactin
    {373, LB_PRESET_VALUES, kPresetValueCapacity, false, true},      // lrtpreactinst
    {374, LB_PRESET_VALUES, kPresetValueCapacity, false, true},      // lrtpretrgprio
    {375, LB_NONE, 0, false, false},                                 // lrtprintrg
    {376, LB_PRESET_VALUES, kPresetValueCapacity, false, true},      // lrtprintrgst
};
// The list codes run from 349 to 376, so 377 - 349 = 28 rows are needed. A list command added at
// the end of kCommandDefs therefore also needs a row here, even if it keeps no values. Together
// with the upper bound in FindListCommand this rules out an index past the end.
static_assert(std::size(kListCommands) == kCommandCount - kFirstListCode);

// Compares the list table with the formats, which is why it has to stand after kFormats. Lists
// with values need at least two request fields, a key and the count: code 349 has "1,2" and
// passes. Code 350 is exempt because it has no buffer, and code 358 because its request has no
// fields at all.
constexpr bool CheckListCommands() {
  for (int i = 0; i < static_cast<int>(std::size(kListCommands)); ++i) {
    const SListCommand& l = kListCommands[i];
    // The row at index i must have code 349 + i. Two exchanged rows would have the right number of
    // entries and still return the wrong buffer for both codes; this test is what finds them.
    Check(l.code == kFirstListCode + i);
    // A list with values has a count as its last request field.
    if (l.buffer != LB_NONE && l.buffer != LB_STREAM_IDS) Check(kFormats[l.code].requestCount >= 2);
  }
  return true;
}
static_assert(CheckListCommands());

}  // namespace

// Returns the format of a code as a reference to constant data that lives as long as the program,
// so callers may keep it or pointers to its fields. There is no failure result: an unknown code
// gets the empty format, and whoever needs to tell it from a command without arguments, such as
// code 4, has to test the code itself.
const SCommandFormat& CommandFormat(int code) {
  // kNoCommand is a valid index, so the upper test is "greater than" and not "greater or equal".
  // The code of a record is a plain 16-bit number and may hold something like 400, which ends here
  // instead of reading past the table.
  if (code < 0 || code > kNoCommand) return kEmptyFormat;
  return kFormats[code];
}

// Returns the list row of a code, or null when the code is not a list command, so callers have to
// test the result. The pointer refers to constant data and is not to be freed.
const SListCommand* FindListCommand(int code) {
  // Here the upper bound is excluded, unlike in CommandFormat: kNoCommand has a format but no list
  // row, and an error record is therefore never taken for a list.
  if (code < kFirstListCode || code >= kCommandCount) return nullptr;
  // Code 354 gives index 354 - 349 = 5, the sixth row, which holds the label texts. The
  // subtraction finds the right row only because CheckListCommands has proved the order of the
  // table.
  return &kListCommands[code - kFirstListCode];
}
