#include "locator/extended.h"

#include <array>
#include <cmath>

namespace locator {
namespace {

// pi/2 as the sum of three doubles (to about 2^-160), so that reducing an argument near a
// multiple of pi/2 keeps the digits the cancellation exposes.
constexpr double half_pi_1 = 0x1.921fb54442d18p+0;
constexpr double half_pi_2 = 0x1.1a62633145c07p-54;
constexpr double half_pi_3 = -0x1.f1976b7ed8fbcp-110;
constexpr double two_over_pi = 0x1.45f306dc9c883p-1;
constexpr DoubleDouble half_pi{half_pi_1, half_pi_2};
constexpr DoubleDouble pi{2.0 * half_pi_1, 2.0 * half_pi_2};

// Terms of the sine's Taylor series after r^27/27! stay below 2^-110 of the sum for |r| <= pi/4.
constexpr int sine_terms = 13;

// a + b exactly, as the rounded sum and its rounding error.
DoubleDouble two_sum(double a, double b)
{
    const double sum = a + b;
    const double b_part = sum - a;
    return {sum, (a - (sum - b_part)) + (b - b_part)};
}

// As two_sum, for |a| >= |b|.
DoubleDouble quick_two_sum(double a, double b)
{
    const double sum = a + b;
    return {sum, b - (sum - a)};
}

// a split into two halves of 26 bits each, whose products with another split are exact.
DoubleDouble split(double a)
{
    constexpr double splitter = 134217729.0; // 2^27 + 1
    const double scaled = splitter * a;
    const double high = scaled - (scaled - a);
    return {high, a - high};
}

// a * b exactly, as the rounded product and its rounding error, in plain double arithmetic:
// not every C library's fma is exact (MinGW's is not).
DoubleDouble two_product(double a, double b)
{
    const double product = a * b;
    const DoubleDouble x = split(a);
    const DoubleDouble y = split(b);
    return {product, ((x.hi * y.hi - product) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

// For a > 0: one Newton step from the double root doubles its correct bits.
DoubleDouble square_root(DoubleDouble a)
{
    const double root = std::sqrt(a.hi);
    const double correction = (a - two_product(root, root)).hi / (2.0 * root);
    return quick_two_sum(root, correction);
}

// (-1)^k / (2k + 1)! for k = 1 to sine_terms.
const std::array<DoubleDouble, sine_terms>& sine_coefficients()
{
    static const auto coefficients = [] {
        std::array<DoubleDouble, sine_terms> table;
        DoubleDouble term(1.0);
        for (int k = 1; k <= sine_terms; ++k) {
            term = -term / DoubleDouble(2.0 * k * (2.0 * k + 1.0));
            table[static_cast<std::size_t>(k - 1)] = term;
        }
        return table;
    }();
    return coefficients;
}

// sin r for |r| <= pi/4: r + r^3 (c1 + r^2 (c2 + ...)) by Horner's rule.
DoubleDouble reduced_sin(DoubleDouble r)
{
    const auto& coefficients = sine_coefficients();
    const DoubleDouble r_squared = r * r;
    DoubleDouble sum = coefficients.back();
    for (auto c = coefficients.rbegin() + 1; c != coefficients.rend(); ++c) {
        sum = sum * r_squared + *c;
    }
    return r + r * r_squared * sum;
}

struct SineCosine {
    DoubleDouble sin;
    DoubleDouble cos;
};

// x = r + k pi/2 with |r| <= pi/4; sin and cos of x from those of r by the quadrant k mod 4.
SineCosine sine_cosine(DoubleDouble x)
{
    const double k = std::nearbyint(x.hi * two_over_pi);
    const DoubleDouble r = ((x - two_product(k, half_pi_1)) - two_product(k, half_pi_2)) - DoubleDouble(k * half_pi_3);
    const DoubleDouble s = reduced_sin(r);
    // cos r is at least 1/sqrt(2) here, so the root loses nothing.
    const DoubleDouble c = square_root(DoubleDouble(1.0) - s * s);
    const double quadrant = k - 4.0 * std::floor(k / 4.0);
    if (quadrant == 1.0) {
        return {c, -s};
    }
    if (quadrant == 2.0) {
        return {-s, -c};
    }
    if (quadrant == 3.0) {
        return {-c, s};
    }
    return {s, c};
}

// asin s for |s| <= 1/2: one Newton step on sin z = s from the double arc sine.
DoubleDouble small_asin(DoubleDouble s)
{
    const DoubleDouble z(std::asin(s.hi));
    const SineCosine at_z = sine_cosine(z);
    return z + (s - at_z.sin) / at_z.cos;
}

} // namespace

DoubleDouble operator+(DoubleDouble a, DoubleDouble b)
{
    const DoubleDouble high = two_sum(a.hi, b.hi);
    const DoubleDouble low = two_sum(a.lo, b.lo);
    const DoubleDouble sum = quick_two_sum(high.hi, high.lo + low.hi);
    return quick_two_sum(sum.hi, sum.lo + low.lo);
}

DoubleDouble operator-(DoubleDouble a)
{
    return {-a.hi, -a.lo};
}

DoubleDouble operator-(DoubleDouble a, DoubleDouble b)
{
    return a + -b;
}

DoubleDouble operator*(DoubleDouble a, DoubleDouble b)
{
    const DoubleDouble product = two_product(a.hi, b.hi);
    return quick_two_sum(product.hi, product.lo + (a.hi * b.lo + a.lo * b.hi));
}

// Three quotient digits of about 53 bits each, every one taken from the remainder left by
// the previous ones.
DoubleDouble operator/(DoubleDouble a, DoubleDouble b)
{
    const double q1 = a.hi / b.hi;
    DoubleDouble remainder = a - b * DoubleDouble(q1);
    const double q2 = remainder.hi / b.hi;
    remainder = remainder - b * DoubleDouble(q2);
    const double q3 = remainder.hi / b.hi;
    return quick_two_sum(q1, q2) + DoubleDouble(q3);
}

DoubleDouble sin(DoubleDouble x)
{
    return sine_cosine(x).sin;
}

DoubleDouble cos(DoubleDouble x)
{
    return sine_cosine(x).cos;
}

// Near 1 and -1 the half-angle forms keep the precision that acos loses there to its steep
// slope: acos x = 2 asin sqrt((1 - x) / 2) = pi - 2 asin sqrt((1 + x) / 2).
DoubleDouble acos(DoubleDouble x)
{
    const DoubleDouble one(1.0);
    const DoubleDouble half(0.5);
    const DoubleDouble two(2.0);
    if (x.hi > 0.5) {
        return two * small_asin(square_root((one - x) * half));
    }
    if (x.hi < -0.5) {
        return pi - two * small_asin(square_root((one + x) * half));
    }
    return half_pi - small_asin(x);
}

} // namespace locator
