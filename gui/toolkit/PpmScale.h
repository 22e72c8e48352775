#pragma once

// The PPM scale: a level in dB to a position in pixels from the top of a 200 px scale, 0 at
// 0 dB (and above) and 200 at -73 dB (and below), in six straight segments that spread the top of
// the range (5 px per dB down to -20 dB, then 4, 3, 1.5, 1 and 5/13).

float PpmDbToPos(float level);
