#include "shared/FilterCalculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

// The expected values here are derived independently of the calculator's formulas:
//  - coefficients: the analog prototype H(s) of each filter, mapped with the bilinear transform
//    s = (1/K)(1 - z^-1)/(1 + z^-1), K = tan(w0/2) (pre-warped so the corner lands on w0), worked
//    out below in BilinearSection, and compared after dividing by a0;
//  - magnitudes: |H(e^jw)| of the whole cascade evaluated as complex numbers, against the known
//    gains (Butterworth -3.01 dB and Linkwitz-Riley -6.02 dB at the corner, the set gain at a
//    peak's centre and on a shelf's far side, half of it at a shelf's corner), and for the pass
//    filters against the closed form of a bilinear Butterworth of order N:
//    |H|^2 = 1 / (1 + r^(2N)), r = tan(w/2) / tan(w0/2) for low-pass and its inverse for high-pass.

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFs = 48000.0;

using Sections = std::vector<double>;

struct Design {
  std::unique_ptr<double[]> data;
  unsigned count = 0;
  const double* section(unsigned i) const { return data.get() + 7 * i; }
};

Design Calc(float type, float f, float q, float gain, float slope, double fs = kFs) {
  FilterCalculator calc;
  calc.sampleRate = fs;
  Design d;
  d.count = 777;
  d.data.reset(calc.CalcFilter(type, f, q, gain, slope, &d.count));
  return d;
}

std::complex<double> Response(const Design& d, double f, double fs = kFs) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);  // z^-1
  std::complex<double> h = 1.0;
  for (unsigned i = 0; i < d.count; ++i) {
    const double* s = d.section(i);
    h *= (s[0] + s[1] * z1 + s[2] * z1 * z1) / (s[3] + s[4] * z1 + s[5] * z1 * z1);
  }
  return h;
}

double Db(const Design& d, double f, double fs = kFs) {
  return 20.0 * std::log10(std::abs(Response(d, f, fs)));
}

// Bilinear transform of H(s) = (B2 s^2 + B1 s + B0) / (A2 s^2 + A1 s + A0): multiplying through by
// K^2 (1 + z^-1)^2 gives, for each polynomial, z^0: P2 + P1 K + P0 K^2, z^-1: 2 (P0 K^2 - P2),
// z^-2: P2 - P1 K + P0 K^2. Returned normalised (a0 = 1).
std::vector<double> BilinearSection(double B2, double B1, double B0, double A2, double A1, double A0,
                                    double f0, double fs = kFs) {
  const double k = std::tan(kPi * f0 / fs);
  const double b[3] = {B2 + B1 * k + B0 * k * k, 2.0 * (B0 * k * k - B2), B2 - B1 * k + B0 * k * k};
  const double a[3] = {A2 + A1 * k + A0 * k * k, 2.0 * (A0 * k * k - A2), A2 - A1 * k + A0 * k * k};
  return {b[0] / a[0], b[1] / a[0], b[2] / a[0], 1.0, a[1] / a[0], a[2] / a[0]};
}

void ExpectSectionNear(const double* s, const std::vector<double>& expected, double tol = 1e-12) {
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(s[i] / s[3], expected[i], tol) << "slot " << i;
}

// Compares slots 0..5 of each section (the spare slot is nobody's business).
void ExpectSectionsEqual(const double* a, const double* b, unsigned sections, double tol = 0.0) {
  for (unsigned i = 0; i < sections; ++i) {
    for (unsigned k = 0; k < 6; ++k) EXPECT_NEAR(a[7 * i + k], b[7 * i + k], tol) << i << ' ' << k;
  }
}

void ExpectIdentity(const double* s, double sign = 1.0) {
  const double identity[6] = {sign, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s[i], identity[i]) << "slot " << i;
}

// --- Peaking and shelving --------------------------------------------------------------------

TEST(FilterCalculator, PeakingMatchesBilinearPrototypeAndPeaksAtTheSetGain) {
  const double f0 = 1000, q = 2, gain = 6;
  const Design d = Calc(8, f0, q, gain, 0);
  ASSERT_TRUE(d.data);
  ASSERT_EQ(d.count, 1u);
  const double a = std::pow(10.0, gain / 40.0);
  // H(s) = (s^2 + s A/Q + 1) / (s^2 + s/(A Q) + 1)
  ExpectSectionNear(d.section(0), BilinearSection(1, a / q, 1, 1, 1 / (a * q), 1, f0));
  EXPECT_NEAR(Db(d, f0), gain, 1e-9);
  EXPECT_NEAR(Db(d, 0), 0.0, 1e-9);
  EXPECT_NEAR(Db(d, kFs / 2), 0.0, 1e-9);
  EXPECT_NE(d.section(0)[3], 1.0);  // returned without dividing by a0

  const Design cut = Calc(8, 250, 0.7f, -12, 0);
  EXPECT_NEAR(Db(cut, 250), -12.0, 1e-9);
}

TEST(FilterCalculator, ShelvesMatchBilinearPrototypesAndReachTheirGains) {
  const double f0 = 200, q = 0.75, gain = -9;  // all exact in float, as the calculator takes them
  const double a = std::pow(10.0, gain / 40.0), r = std::sqrt(a) / q;
  {
    const Design low = Calc(16, f0, q, gain, 0);
    ASSERT_TRUE(low.data);
    ASSERT_EQ(low.count, 1u);
    // H(s) = A (s^2 + s sqrt(A)/Q + A) / (A s^2 + s sqrt(A)/Q + 1)
    ExpectSectionNear(low.section(0), BilinearSection(a, a * r, a * a, a, r, 1, f0));
    EXPECT_NEAR(Db(low, 0), gain, 1e-9);
    EXPECT_NEAR(Db(low, f0), gain / 2, 1e-9);
    EXPECT_NEAR(Db(low, kFs / 2), 0.0, 1e-9);
  }
  {
    const Design high = Calc(24, f0, q, gain, 0);
    ASSERT_TRUE(high.data);
    ASSERT_EQ(high.count, 1u);
    // H(s) = A (A s^2 + s sqrt(A)/Q + 1) / (s^2 + s sqrt(A)/Q + A)
    ExpectSectionNear(high.section(0), BilinearSection(a * a, a * r, a, 1, r, a, f0));
    EXPECT_NEAR(Db(high, 0), 0.0, 1e-9);
    EXPECT_NEAR(Db(high, f0), gain / 2, 1e-9);
    EXPECT_NEAR(Db(high, kFs / 2), gain, 1e-9);
  }
}

TEST(FilterCalculator, EqTypesWithZeroGainAreTheIdentitySection) {
  for (float type : {8.0f, 16.0f, 24.0f}) {
    for (float q : {0.5f, 10.0f}) {
      const Design d = Calc(type, 12345, q, 0, 24);
      ASSERT_TRUE(d.data) << type;
      EXPECT_EQ(d.count, 1u);
      ExpectIdentity(d.section(0));
    }
  }
}

// --- Butterworth -----------------------------------------------------------------------------

TEST(FilterCalculator, FirstOrderLowPassAtOneKilohertz) {
  // w0 = pi/24, t = tan(pi/48) = 0.0655435; k = (1 - t)/(1 + t) = 0.876976, b0 = b1 = t/(1 + t).
  const Design d = Calc(32, 1000, 0, 0, 6);
  ASSERT_TRUE(d.data);
  EXPECT_EQ(d.count, 1u);
  const double t = std::tan(kPi / 48.0);
  const double* s = d.section(0);
  EXPECT_NEAR(s[4], -0.876976, 1e-6);
  EXPECT_NEAR(s[4], -(1 - t) / (1 + t), 1e-14);
  EXPECT_NEAR(s[0], 0.0615118, 1e-7);
  EXPECT_EQ(s[0], s[1]);
  EXPECT_EQ(s[2], 0.0);
  EXPECT_EQ(s[3], 1.0);
  EXPECT_EQ(s[5], 0.0);
  ExpectIdentity(d.section(1));
}

TEST(FilterCalculator, SecondOrderSectionsMatchBilinearPrototypes) {
  const double f0 = 3000;
  const Design lp = Calc(32, f0, 0, 0, 12);
  ASSERT_EQ(lp.count, 1u);
  ExpectSectionNear(lp.section(0), BilinearSection(0, 0, 1, 1, std::sqrt(2.0), 1, f0));  // 1/(s^2+√2s+1)
  const Design hp = Calc(40, f0, 0, 0, 12);
  ASSERT_EQ(hp.count, 1u);
  ExpectSectionNear(hp.section(0), BilinearSection(1, 0, 0, 1, std::sqrt(2.0), 1, f0));  // s^2/(...)
  ExpectIdentity(hp.section(1));
}

// Order N of each slope; every Butterworth is -3.01 dB at its corner whatever the order.
struct SlopeCase {
  float slope;
  int order;
  unsigned sections;
};
const SlopeCase kButterworth[] = {{6, 1, 1}, {12, 2, 1}, {18, 3, 2}, {24, 4, 2}};

TEST(FilterCalculator, ButterworthFollowsTheClosedFormAtEverySlope) {
  const double f0 = 800;
  for (const SlopeCase& c : kButterworth) {
    for (bool high : {false, true}) {
      SCOPED_TRACE(testing::Message() << "slope " << c.slope << (high ? " high" : " low"));
      const Design d = Calc(high ? 40 : 32, f0, 3, 5, c.slope);
      ASSERT_TRUE(d.data);
      ASSERT_EQ(d.count, c.sections);
      for (unsigned i = 0; i < d.count; ++i) EXPECT_EQ(d.section(i)[3], 1.0);
      EXPECT_NEAR(Db(d, f0), -3.0103, 1e-4);
      EXPECT_NEAR(Db(d, high ? kFs / 2 : 0), 0.0, 1e-9);
      EXPECT_LT(std::abs(Response(d, high ? 0 : kFs / 2)), 1e-9);
      for (double f : {50.0, 400.0, 1600.0, 6400.0, 20000.0}) {
        double r = std::tan(kPi * f / kFs) / std::tan(kPi * f0 / kFs);
        if (high) r = 1.0 / r;
        EXPECT_NEAR(std::norm(Response(d, f)), 1.0 / (1.0 + std::pow(r, 2 * c.order)), 1e-12) << f;
      }
    }
  }
}

TEST(FilterCalculator, FourthOrderUsesTheButterworthPolePairs) {
  // A second-order section with a0 = 1 has a2 = (1 - alpha)/(1 + alpha), so alpha = (1 - a2)/(1 + a2).
  const double f0 = 500, w = 2 * kPi * f0 / kFs;
  const Design d = Calc(40, f0, 0, 0, 24);
  ASSERT_EQ(d.count, 2u);
  const double expected[2] = {std::sin(w) * std::cos(kPi / 8), std::sin(w) * std::cos(3 * kPi / 8)};
  for (unsigned i = 0; i < 2; ++i) {
    const double a2 = d.section(i)[5];
    EXPECT_NEAR((1 - a2) / (1 + a2), expected[i], 1e-14) << i;
  }
}

TEST(FilterCalculator, ButterworthHelpersIgnoreQ) {
  FilterCalculator calc;
  double a[14], b[14];
  unsigned na = 0, nb = 0;
  calc.CalcButterworthHighPass(700, 0.5, 18, a, a + 7, &na);
  calc.CalcButterworthHighPass(700, 9.0, 18, b, b + 7, &nb);
  EXPECT_EQ(na, 2u);
  EXPECT_EQ(nb, 2u);
  ExpectSectionsEqual(a, b, 2);
}

// --- Linkwitz-Riley --------------------------------------------------------------------------

TEST(FilterCalculator, LinkwitzRileyIsTheSquaredButterworth) {
  const double f0 = 1000;
  // Slope 12: the square of the first-order section, in one section.
  const Design lr2 = Calc(34, f0, 0, 0, 12);
  const Design b1 = Calc(32, f0, 0, 0, 6);
  ASSERT_EQ(lr2.count, 1u);
  const double* s = lr2.section(0);
  const double* f = b1.section(0);
  EXPECT_NEAR(s[0], f[0] * f[0], 1e-15);
  EXPECT_NEAR(s[1], 2 * f[0] * f[1], 1e-15);
  EXPECT_NEAR(s[1], 0.0075674, 1e-7);  // 2 * 0.0615118^2
  EXPECT_NEAR(s[4], -1.753953, 1e-6);  // 2 * -0.876976
  EXPECT_NEAR(s[5], 0.769088, 1e-6);   // 0.876976^2
  EXPECT_EQ(s[3], 1.0);
  ExpectIdentity(lr2.section(1));

  // Slope 24: two copies of the slope-12 Butterworth section.
  const Design lr4 = Calc(34, f0, 0, 0, 24);
  const Design b2 = Calc(32, f0, 0, 0, 12);
  ASSERT_EQ(lr4.count, 2u);
  ExpectSectionsEqual(lr4.section(0), b2.section(0), 1);
  ExpectSectionsEqual(lr4.section(1), b2.section(0), 1);
}

TEST(FilterCalculator, LinkwitzRileyIsMinusSixDecibelsAtTheCornerAndSumsFlat) {
  const double f0 = 120;
  for (float slope : {12.0f, 24.0f}) {
    SCOPED_TRACE(testing::Message() << "slope " << slope);
    const int half = slope == 12.0f ? 1 : 2;  // order of the Butterworth that is squared
    const Design lp = Calc(34, f0, 0, 0, slope);
    const Design hp = Calc(42, f0, 0, 0, slope);
    ASSERT_TRUE(lp.data && hp.data);
    EXPECT_NEAR(Db(lp, f0), -6.0206, 1e-4);
    EXPECT_NEAR(Db(hp, f0), -6.0206, 1e-4);
    // Slope 12 needs one side inverted (type 49) for a flat sum; slope 24 sums flat as is.
    const Design lpSum = Calc(slope == 12.0f ? 49 : 34, f0, 0, 0, slope);
    for (double f : {20.0, 60.0, 120.0, 240.0, 1000.0, 15000.0}) {
      const double r = std::tan(kPi * f / kFs) / std::tan(kPi * f0 / kFs);
      // A low corner puts the poles near z = 1, which costs a few digits.
      EXPECT_NEAR(std::abs(Response(lp, f)), 1.0 / (1.0 + std::pow(r, 2 * half)), 1e-10) << f;
      EXPECT_NEAR(std::abs(Response(hp, f)), 1.0 / (1.0 + std::pow(1 / r, 2 * half)), 1e-10) << f;
      EXPECT_NEAR(std::abs(Response(lpSum, f) + Response(hp, f)), 1.0, 1e-9) << f;
    }
  }
}

// --- Polarity, type codes and unsupported slopes ---------------------------------------------

TEST(FilterCalculator, InvertedTypesNegateTheFirstNumerator) {
  struct Pair {
    float inverted, plain, slope;
  };
  for (const Pair& p : {Pair{48, 32, 12}, Pair{49, 34, 12}, Pair{48, 32, 24}, Pair{49, 34, 24}}) {
    SCOPED_TRACE(testing::Message() << p.inverted << " slope " << p.slope);
    const Design inv = Calc(p.inverted, 900, 0, 0, p.slope);
    const Design plain = Calc(p.plain, 900, 0, 0, p.slope);
    ASSERT_EQ(inv.count, plain.count);
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(inv.section(0)[k], k < 3 ? -plain.section(0)[k] : plain.section(0)[k]);
    ExpectSectionsEqual(inv.section(1), plain.section(1), 1);
    EXPECT_NEAR(Db(inv, 100), Db(plain, 100), 1e-12);  // same magnitude, opposite sign
  }
}

TEST(FilterCalculator, TypeIsTruncatedTowardZero) {
  const Design a = Calc(8.9f, 1000, 1, 3, 0);
  const Design b = Calc(8.0f, 1000, 1, 3, 0);
  ASSERT_TRUE(a.data);
  EXPECT_EQ(a.count, 1u);
  ExpectSectionsEqual(a.section(0), b.section(0), 1);
  EXPECT_TRUE(Calc(42.7f, 1000, 1, 3, 24).data);
}

TEST(FilterCalculator, UnknownTypesReturnNullAndLeaveTheCount) {
  for (float type : {7.0f, 9.0f, 50.0f, 0.0f, -8.0f, 33.0f, 41.0f, 7.99f, 1e30f, -1e30f, NAN, INFINITY}) {
    const Design d = Calc(type, 1000, 1, 3, 12);
    EXPECT_FALSE(d.data) << type;
    EXPECT_EQ(d.count, 777u) << type;
  }
}

TEST(FilterCalculator, UnsupportedSlopesPassTheSignalUnchanged) {
  struct Case {
    float type;
    float slope;
  };
  const Case cases[] = {{32, 0},  {32, 3}, {40, 9},  {40, 30}, {48, 36}, {32, 12.5f}, {34, 6},
                        {34, 18}, {42, 6}, {42, 18}, {49, 18}, {42, 0},  {34, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " slope " << c.slope);
    const Design d = Calc(c.type, 1000, 1, 3, c.slope);
    ASSERT_TRUE(d.data);
    // The count stays the two sections the type reserves; both pass the signal through, so any
    // section a user picks is safe (inverted types keep their inversion).
    EXPECT_EQ(d.count, 2u);
    const double sign = (c.type == 48 || c.type == 49) ? -1.0 : 1.0;
    ExpectIdentity(d.section(0), sign);
    ExpectIdentity(d.section(1));
    for (double f : {0.0, 1000.0, 23999.0}) EXPECT_NEAR(std::abs(Response(d, f)), 1.0, 1e-15);
  }
}

TEST(FilterCalculator, ButterworthHelpersWriteNothingForOtherSlopes) {
  FilterCalculator calc;
  for (double slope : {0.0, 3.0, 12.01, 36.0}) {
    double s[14];
    for (double& v : s) v = 42.0;
    unsigned count = 9;
    calc.CalcButterworthLowPass(1000, 1, slope, s, s + 7, &count);
    calc.CalcButterworthHighPass(1000, 1, slope, s, s + 7, &count);
    EXPECT_EQ(count, 9u);
    for (double v : s) EXPECT_EQ(v, 42.0);
  }
}

TEST(FilterCalculator, ResultShapeAndVectorForm) {
  FilterCalculator calc;
  unsigned count = 0;
  double* eq = calc.CalcFilter(16, 100, 1, 4, 0, &count);
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq[6], 0.0);  // spare slot
  delete[] eq;
  double* pass = calc.CalcFilter(40, 100, 1, 4, 18, nullptr);  // the count is optional
  ASSERT_NE(pass, nullptr);
  delete[] pass;

  const std::vector<double> v = calc.CalcFilterSections(42, 100, 1, 4, 24);
  ASSERT_EQ(v.size(), 14u);
  const Design d = Calc(42, 100, 1, 4, 24);
  ExpectSectionsEqual(v.data(), d.data.get(), 2);
  EXPECT_EQ(calc.CalcFilterSections(42, 100, 1, 4, 12).size(), 7u);
  EXPECT_TRUE(calc.CalcFilterSections(7, 100, 1, 4, 12).empty());
}

TEST(FilterCalculator, DesignFollowsTheSampleRate) {
  // The same corner relative to the rate gives the same sections.
  const Design a = Calc(32, 1000, 0, 0, 24, 48000);
  const Design b = Calc(32, 2000, 0, 0, 24, 96000);
  ExpectSectionsEqual(a.data.get(), b.data.get(), 2, 1e-13);
  EXPECT_NEAR(Db(b, 2000, 96000), -3.0103, 1e-4);
}

}  // namespace
