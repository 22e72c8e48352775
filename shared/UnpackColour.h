#pragma once

// Unpacks a 0xRRGGBB colour into four bytes R, G, B, 255, and scales each component whose scale
// byte is non-zero to (component / scale byte) * 255. The scale bytes are red in bits 0..7,
// green in bits 8..15 and blue in bits 16..23; a scale of -1 (all 255) leaves the colour as it is.
void UnpackColour(unsigned char* out, int packed, int scale);
