#pragma once

// The fader taper: where a level in dB sits along a fader's travel of 230 position units, 0 at
// +12 dB and 230 at -100 dB, in three straight segments (+12..-12 dB steep, -12..-40 dB medium,
// -40..-100 dB flat). A fader's control value is the negative position. FaderPosToDb is the
// inverse; beyond -100 dB it continues the last segment's slope.

// Position 0..230 of level dB (single precision); levels above +12 give 0, below -100 230.
float FaderDbToPos(float db);
// The level of a fader value (the negative position): +12 for values above 0.
float FaderPosToDb(float faderValue);
