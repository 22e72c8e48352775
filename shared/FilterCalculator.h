#pragma once

// Biquad design of one EQ band or crossover filter.
//
// A section is seven doubles: b0, b1, b2, a0, a1, a2 and a spare slot the designs leave alone, so
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2). A design is one or two sections in
// cascade. Peaking and shelving sections are not normalised (a0 is generally not 1); high- and
// low-pass sections always have a0 = 1.
//
// Type codes: 8 peaking, 16 low shelf, 24 high shelf, 32 Butterworth low-pass, 34 Linkwitz-Riley
// low-pass, 40 Butterworth high-pass, 42 Linkwitz-Riley high-pass, 48 and 49 the polarity-inverted
// forms of 32 and 34. Butterworth takes slopes 6, 12, 18 and 24 dB/oct, Linkwitz-Riley 12 and 24;
// any other slope gives pass-through sections, never unset coefficients.
//
// Owners derive from this class and set sampleRate before each design; a design reads nothing
// else, so separate owners may design at the same time.

#include <vector>

class FilterCalculator {
 public:
  static constexpr unsigned kSectionSize = 7;

  // Truncates the type toward zero. Returns a new[]'ed array of 7 doubles (types 8, 16, 24) or 14
  // doubles (the high- and low-pass types), which the caller releases with delete[], and writes
  // the number of sections in use to *sectionCount. An unknown type returns null and leaves
  // *sectionCount as it was. q and gainDb matter only to types 8, 16 and 24, slope only to the
  // high- and low-pass types.
  double* CalcFilter(float type, float frequency, float q, float gainDb, float slope,
                     unsigned* sectionCount) const;

  // The same design as a vector of sectionCount * 7 doubles; empty for an unknown type.
  std::vector<double> CalcFilterSections(float type, float frequency, float q, float gainDb,
                                         float slope) const;

  // Fill both sections (the second with the identity section when one suffices) and set *count,
  // for a slope of exactly 6, 12, 18 or 24; for any other slope they write nothing. q is ignored.
  void CalcButterworthLowPass(double frequency, double q, double slope, double* first, double* second,
                              unsigned* count) const;
  void CalcButterworthHighPass(double frequency, double q, double slope, double* first, double* second,
                               unsigned* count) const;

  double sampleRate = 48000.0;  // Hz

 private:
  void CalcButterworth(bool highPass, double frequency, double slope, double* first, double* second,
                       unsigned* count) const;
  void CalcLinkwitzRiley(bool highPass, double frequency, double slope, double* first, double* second,
                         unsigned* count) const;
  void CalcEq(int type, double frequency, double q, double gainDb, double* section) const;
  double Omega(double frequency) const;
};
