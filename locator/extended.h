#pragma once
// The arithmetic of qth's sines and cosines and of the products, sums and quotients formed
// from them: at least a 64-bit significand on every platform. Two equal places then give a
// sum of exactly 1 and so the one-line report; in plain double about one in five does not.

#include <limits>
#include <type_traits>

namespace locator {

/// A number held as the unevaluated sum of two doubles, `lo` at most half an ulp of `hi`:
/// about 106 bits of significand. Converting to double gives `hi`, the sum rounded.
struct DoubleDouble {
    double hi = 0.0;
    double lo = 0.0;

    constexpr DoubleDouble() = default;
    constexpr explicit DoubleDouble(double value) : hi(value) {}
    constexpr DoubleDouble(double high, double low) : hi(high), lo(low) {}
    constexpr explicit operator double() const { return hi; }
};

DoubleDouble operator+(DoubleDouble a, DoubleDouble b);
DoubleDouble operator-(DoubleDouble a);
DoubleDouble operator-(DoubleDouble a, DoubleDouble b);
DoubleDouble operator*(DoubleDouble a, DoubleDouble b);
DoubleDouble operator/(DoubleDouble a, DoubleDouble b);

/// Sine and cosine of a finite argument, accurate to about 2^-104 for arguments within a few
/// turns of zero (qth's are within one).
DoubleDouble sin(DoubleDouble x);
DoubleDouble cos(DoubleDouble x);

/// Arc cosine, 0 to pi, for -1 < x < 1.
DoubleDouble acos(DoubleDouble x);

/// long double where its significand has at least 64 bits (x86, 64-bit ARM); DoubleDouble
/// where it is shorter (32-bit ARM and other targets whose long double is double).
using Extended = std::conditional_t<(std::numeric_limits<long double>::digits >= 64), long double, DoubleDouble>;

} // namespace locator
