/*
 * Turns a filter type, frequency, Q, gain and slope into biquad coefficients. CalcFilter truncates
 * the type code and sends EQ types to CalcEq and pass types to CalcButterworth or
 * CalcLinkwitzRiley, which build their sections from FirstOrder and SecondOrder. The pass
 * designers write nothing for a slope they do not know, so CalcFilter presets their sections. The
 * sample rate enters through Omega alone.
 */
#include "shared/FilterCalculator.h"

#include <cmath>
#include <memory>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

// With b0 and a0 at 1 and the rest at 0, H(z) is 1. The seventh slot is not written.
void SetIdentity(double* s) {
  s[0] = 1.0;
  s[1] = 0.0;
  s[2] = 0.0;
  s[3] = 1.0;
  s[4] = 0.0;
  s[5] = 0.0;
}

void CopySection(const double* from, double* to) {
  for (unsigned i = 0; i < 6; ++i) to[i] = from[i];
}

// Bilinear first-order section: k = (1 - tan(w/2)) / (1 + tan(w/2)), written as cos w / (1 + sin w).
void FirstOrder(bool highPass, double w, double* s) {
  // This form stays finite up to w = pi, where tan(w/2) would grow without bound. At a quarter of
  // the sample rate w is pi/2, k is 0 and both low-pass numerator terms are 0.5.
  const double k = std::cos(w) / (1.0 + std::sin(w));
  if (highPass) {
    s[0] = (1.0 + k) / 2.0;
    s[1] = -(1.0 + k) / 2.0;
  } else {
    s[0] = (1.0 - k) / 2.0;
    s[1] = (1.0 - k) / 2.0;
  }
  s[2] = 0.0;
  s[3] = 1.0;
  s[4] = -k;
  s[5] = 0.0;
}

// Second-order section for alpha = sin(w) / (2Q): the usual LPF/HPF biquad already divided by a0.
void SecondOrder(bool highPass, double w, double alpha, double* s) {
  // 0.5 + beta equals 1 / (1 + alpha), so adding it to a term or scaling by it performs the
  // division by a0. That makes gamma cos(w) / (1 + alpha) and 2 * beta the finished a2.
  const double beta = ((1.0 - alpha) / (1.0 + alpha)) / 2.0;
  const double gamma = (0.5 + beta) * std::cos(w);
  if (highPass) {
    s[1] = -(0.5 + beta + gamma);
    s[0] = (0.5 + beta + gamma) / 2.0;
    s[2] = s[0];
  } else {
    s[1] = 0.5 + beta - gamma;
    s[0] = s[1] / 2.0;
    s[2] = s[0];
  }
  s[3] = 1.0;
  s[4] = -2.0 * gamma;
  s[5] = 2.0 * beta;
}

// Must list the same codes as the pass-type switch in CalcFilter. A code accepted here but absent
// there would come back as two pass-through sections instead of null.
bool IsPassType(int type) {
  switch (type) {
    case 32:
    case 34:
    case 40:
    case 42:
    case 48:
    case 49:
      return true;
    default:
      return false;
  }
}

}  // namespace

double FilterCalculator::Omega(double frequency) const {
  return frequency * kTwoPi / sampleRate;
}

double* FilterCalculator::CalcFilter(float type, float frequency, float q, float gainDb, float slope,
                                     unsigned* sectionCount) const {
  // NaN and values beyond the int range are no type code (and have no defined truncation).
  if (!(type > -2147483648.0f && type < 2147483648.0f)) return nullptr;
  const int code = static_cast<int>(type);

  // EQ types always use one section and ignore the slope. The parentheses after new zero the
  // array, so the spare slot reads 0.
  if (code == 8 || code == 16 || code == 24) {
    double* section = new double[kSectionSize]();
    CalcEq(code, frequency, q, gainDb, section);
    if (sectionCount != nullptr) *sectionCount = 1;
    return section;
  }
  if (!IsPassType(code)) return nullptr;

  // Both sections start as pass-through, so a slope without a design yields a filter that passes
  // the signal unchanged rather than whatever the allocation held.
  double* sections = new double[2 * kSectionSize]();
  double* first = sections;
  double* second = sections + kSectionSize;
  SetIdentity(first);
  SetIdentity(second);
  // Stays 2 when the slope is unsupported, because the designers then leave it alone; both
  // identity sections are reported as in use.
  unsigned count = 2;
  switch (code) {
    case 32:
    case 48:
      CalcButterworth(false, frequency, slope, first, second, &count);
      break;
    case 40:
      CalcButterworth(true, frequency, slope, first, second, &count);
      break;
    case 34:
    case 49:
      CalcLinkwitzRiley(false, frequency, slope, first, second, &count);
      break;
    case 42:
      CalcLinkwitzRiley(true, frequency, slope, first, second, &count);
      break;
  }
  // Runs after the design, so it also applies to an unsupported slope: the first identity section
  // becomes -1 and the signal is passed inverted.
  if (code == 48 || code == 49) {
    // Negating one section's numerator inverts the whole cascade, however many sections it has.
    for (unsigned i = 0; i < 3; ++i) first[i] = -first[i];
  }
  if (sectionCount != nullptr) *sectionCount = count;
  return sections;
}

std::vector<double> FilterCalculator::CalcFilterSections(float type, float frequency, float q, float gainDb,
                                                         float slope) const {
  unsigned count = 0;
  // Takes over the new[] array, so it is released even if building the vector throws. Only the
  // sections in use are copied: a 12 dB/oct low-pass allocates 14 doubles but yields 7.
  std::unique_ptr<double[]> sections(CalcFilter(type, frequency, q, gainDb, slope, &count));
  if (!sections) return {};
  return std::vector<double>(sections.get(), sections.get() + count * kSectionSize);
}

void FilterCalculator::CalcButterworthLowPass(double frequency, double /*q*/, double slope, double* first,
                                              double* second, unsigned* count) const {
  CalcButterworth(false, frequency, slope, first, second, count);
}

void FilterCalculator::CalcButterworthHighPass(double frequency, double /*q*/, double slope, double* first,
                                               double* second, unsigned* count) const {
  CalcButterworth(true, frequency, slope, first, second, count);
}

void FilterCalculator::CalcButterworth(bool highPass, double frequency, double slope, double* first,
                                       double* second, unsigned* count) const {
  const double w = Omega(frequency);
  const double sinW = std::sin(w);
  unsigned n;
  // Each filter order adds 6 dB/oct. The exact comparisons work because 6, 12, 18 and 24 are
  // represented exactly in both float and double; a slope of 12.5 matches no branch.
  if (slope == 6.0) {
    FirstOrder(highPass, w, first);
    SetIdentity(second);
    n = 1;
  } else if (slope == 12.0) {
    SecondOrder(highPass, w, sinW * (std::sqrt(2.0) * 0.5), first);  // Q = 1/sqrt(2)
    SetIdentity(second);
    n = 1;
  } else if (slope == 18.0) {
    FirstOrder(highPass, w, first);
    SecondOrder(highPass, w, sinW / 2.0, second);  // Q = 1
    n = 2;
  } else if (slope == 24.0) {
    // Fourth-order Butterworth poles: Q = 1 / (2 cos(pi/8)) and 1 / (2 cos(3pi/8)).
    SecondOrder(highPass, w, sinW * std::cos(kPi / 8.0), first);
    // Since alpha is sin(w) / (2Q), a Q of 1 / (2 cos x) reduces to sin(w) * cos(x). The two
    // sections have Q of about 0.541 and 1.307.
    SecondOrder(highPass, w, sinW * std::cos(3.0 * kPi / 8.0), second);
    n = 2;
  } else {
    return;
  }
  if (count != nullptr) *count = n;
}

void FilterCalculator::CalcLinkwitzRiley(bool highPass, double frequency, double slope, double* first,
                                         double* second, unsigned* count) const {
  // Halving must give a slope that CalcButterworth designs in one section: 12 becomes 6 and 24
  // becomes 12. A slope of 36 would halve to 18, whose two sections applied twice would need four.
  if (slope != 12.0 && slope != 24.0) return;
  // A Linkwitz-Riley filter is the Butterworth filter of half its order applied twice.
  double half[2 * kSectionSize];
  SetIdentity(half);
  SetIdentity(half + kSectionSize);
  unsigned halfCount = 0;
  CalcButterworth(highPass, frequency, slope / 2.0, half, half + kSectionSize, &halfCount);
  if (slope == 12.0) {
    // Square the first-order section into one second-order section (a0 is 1).
    const double* s = half;
    // Squaring b0 + b1 z^-1 gives b0^2, 2 b0 b1 and b1^2, and the denominator expands likewise.
    // This holds because FirstOrder leaves b2 and a2 at 0.
    first[0] = s[0] * s[0];
    first[1] = 2.0 * s[0] * s[1];
    first[2] = s[1] * s[1];
    first[3] = s[3] * s[3];
    first[4] = 2.0 * s[3] * s[4];
    first[5] = s[4] * s[4];
    SetIdentity(second);
    if (count != nullptr) *count = 1;
  } else {
    CopySection(half, first);
    CopySection(half, second);
    if (count != nullptr) *count = 2;
  }
}

void FilterCalculator::CalcEq(int type, double frequency, double q, double gainDb, double* s) const {
  // At 0 dB the numerator and denominator would be equal anyway. Returning here also avoids the
  // division by q, so q matters only for a nonzero gain.
  if (gainDb == 0.0) {
    SetIdentity(s);
    return;
  }
  const double w = Omega(frequency);
  const double cosW = std::cos(w);
  // Dividing by 40 gives the square root of the linear gain, because the formulas below apply it
  // twice. For +6 dB, a is about 1.41 and the gain at the peak or on the shelf is a * a, about 2.
  const double a = std::pow(10.0, gainDb / 40.0);
  const double alpha = std::sin(w) / (2.0 * q);
  const double shelf = 2.0 * std::sqrt(a) * alpha;
  switch (type) {
    case 8:  // peaking
      s[0] = 1.0 + alpha * a;
      s[1] = -2.0 * cosW;
      s[2] = 1.0 - alpha * a;
      s[3] = 1.0 + alpha / a;
      s[4] = -2.0 * cosW;
      s[5] = 1.0 - alpha / a;
      break;
    case 16:  // low shelf
      // The gain of this section is a * a at 0 Hz and 1 at half the sample rate; the high shelf
      // below mirrors it by flipping the sign of the cosine terms.
      s[0] = a * ((a + 1.0) - (a - 1.0) * cosW + shelf);
      s[1] = 2.0 * a * ((a - 1.0) - (a + 1.0) * cosW);
      s[2] = a * ((a + 1.0) - (a - 1.0) * cosW - shelf);
      s[3] = (a + 1.0) + (a - 1.0) * cosW + shelf;
      s[4] = -2.0 * ((a - 1.0) + (a + 1.0) * cosW);
      s[5] = (a + 1.0) + (a - 1.0) * cosW - shelf;
      break;
    default:  // 24, high shelf
      s[0] = a * ((a + 1.0) + (a - 1.0) * cosW + shelf);
      s[1] = -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW);
      s[2] = a * ((a + 1.0) + (a - 1.0) * cosW - shelf);
      s[3] = (a + 1.0) - (a - 1.0) * cosW + shelf;
      s[4] = 2.0 * ((a - 1.0) - (a + 1.0) * cosW);
      s[5] = (a + 1.0) - (a - 1.0) * cosW - shelf;
      break;
  }
}
