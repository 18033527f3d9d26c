#pragma once
// The report of a query: both places with their locators, the great-circle distance and
// the course each way with its compass name.

#include "locator/place_args.h"
#include "locator/position.h"

namespace platform {
struct ByteSink;
}

namespace locator {

/// Arc cosine that never fails: 0 for x >= 1 or not a number, pi for x <= -1.
double acos_guarded(double x);

/// The course brought into 0 (included) to 360 (excluded) degrees.
double normalize_course(double degrees);

/// The 16-point compass name of a course; "???" above 371.25 degrees.
const char* compass_name(double degrees);

/// One place line: the label, longitude and latitude in degrees, minutes and seconds with
/// their sides, and both locators.
void print_place_line(platform::ByteSink& out, const char* label, Position place);

/// The place lines, distance and courses; only the first place's line when the two
/// places coincide. Computed in the Extended arithmetic.
void print_report(platform::ByteSink& out, const Places& places);

/// print_report computed in `Real`, long double or DoubleDouble (the two built), so that
/// both can be compared on a platform where long double is extended.
template <typename Real> void print_report_in(platform::ByteSink& out, const Places& places);

} // namespace locator
