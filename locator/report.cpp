/*
 * Turns two places into the printed report using spherical trigonometry. The latitudes' sines and
 * cosines give the cosine of the angle between the places, that angle gives the distance, and both
 * together give the course each way. The trigonometry is a template over the arithmetic type,
 * while angles pass between the steps as double. An angle of exactly 0 ends the report after one
 * line, which also keeps the course formula from dividing by the sine of 0.
 */
#include "locator/report.h"

#include "locator/extended.h"

#include "platform/text_out.h"

#include <array>
#include <cmath>

namespace locator {
namespace {

constexpr double pi = 3.141592653589793;
constexpr double seconds_per_half_turn = 648000.0;
constexpr double earth_radius_km = 6370.0;
constexpr double degrees_per_half_turn = 180.0;
constexpr double degrees_per_turn = 360.0;

struct CompassSector {
    float up_to;
    const char* name;
};

// Sector bounds 11.25 + 22.5 k degrees, each exact in single precision; a course on a
// bound belongs to the sector below it.
constexpr std::array<CompassSector, 17> compass_sectors = {{
    {11.25F, "North"},
    {33.75F, "North-North-East"},
    {56.25F, "North-East"},
    {78.75F, "East-North-East"},
    {101.25F, "East"},
    {123.75F, "East-South-East"},
    {146.25F, "South-East"},
    {168.75F, "South-South-East"},
    {191.25F, "South"},
    {213.75F, "South-South-West"},
    {236.25F, "South-West"},
    {258.75F, "West-South-West"},
    {281.25F, "West"},
    {303.75F, "West-North-West"},
    {326.25F, "North-West"},
    {348.75F, "North-North-West"},
    {371.25F, "North"},
}};
constexpr const char* beyond_compass = "???";

// A half turn is 648000 seconds, so a latitude of 324000 gives 0.5 * pi. The double divisor keeps
// the division from truncating.
double radians(std::int32_t seconds_of_arc)
{
    return seconds_of_arc / seconds_per_half_turn * pi;
}

// acos_guarded with the arc cosine taken in Real.
template <typename Real> double acos_guarded_in(double x)
{
    using std::acos;
    // Written as a negated comparison so that a value that is not a number also ends here, with 0.
    if (!(x < 1.0)) {
        return 0.0;
    }
    if (x > -1.0) {
        // The unqualified call lets a class type bring its own acos by argument lookup, while long
        // double uses the std one.
        return static_cast<double>(acos(Real(x)));
    }
    return pi;
}

template <typename Real> struct SineCosine {
    Real sin;
    Real cos;
};

template <typename Real> SineCosine<Real> sine_cosine(double angle)
{
    using std::cos;
    using std::sin;
    return {sin(Real(angle)), cos(Real(angle))};
}

// The angle from north, 0 to 180 degrees, of the course from a place at latitude `from`
// to one at latitude `to`, an angle `d` away.
template <typename Real> double course_from_north(SineCosine<Real> from, SineCosine<Real> to, SineCosine<Real> d)
{
    // This is the cosine of the course by the spherical law of cosines. It needs a nonzero `d`,
    // which the caller ensures by returning early. From one equator place to another both latitude
    // sines are 0, so the ratio is 0 and the course 90 degrees. Rounding can push the ratio
    // slightly outside -1 to 1, and the guarded arc cosine absorbs that.
    const Real ratio = ((to.sin - from.sin * d.cos) / d.sin) / from.cos;
    return acos_guarded_in<Real>(static_cast<double>(ratio)) / pi * degrees_per_half_turn;
}

} // namespace

double acos_guarded(double x)
{
    return acos_guarded_in<Extended>(x);
}

// Works by whole turns: -720.25 is raised three times to 359.75, and 360 itself drops to 0.
double normalize_course(double degrees)
{
    while (degrees < 0.0) {
        degrees += degrees_per_turn;
    }
    while (degrees >= degrees_per_turn) {
        degrees -= degrees_per_turn;
    }
    return degrees;
}

const char* compass_name(double degrees)
{
    // Written as "not above" so that a value that is not a number stops at the first sector.
    for (const auto& sector : compass_sectors) {
        if (!(degrees > sector.up_to)) {
            return sector.name;
        }
    }
    // A normalized course cannot get here, since the last sector reaches past 360 to 371.25.
    return beyond_compass;
}

void print_place_line(platform::ByteSink& out, const char* label, Position place)
{
    // Zero counts as West and as North, as only negative values switch the side.
    const bool east = place.lon < 0;
    const bool south = place.lat < 0;
    // The magnitude is taken first so that division and remainder give no negative parts: -31950
    // becomes 31950, printed as 8 degrees 52' 30" East.
    const long lon = east ? -static_cast<long>(place.lon) : place.lon;
    const long lat = south ? -static_cast<long>(place.lat) : place.lat;
    platform::print_text(out, "%s%3ld %2ld' %2ld\" %s  %3ld %2ld' %2ld\" %s  -->  %s = %s\n", label,
                         lon / seconds_per_degree, (lon / seconds_per_minute) % 60, lon % seconds_per_minute,
                         east ? "East" : "West", lat / seconds_per_degree, (lat / seconds_per_minute) % 60,
                         lat % seconds_per_minute, south ? "South" : "North", locator6_from_position(place).c_str(),
                         locator5_from_position(place).c_str());
}

template <typename Real> void print_report_in(platform::ByteSink& out, const Places& places)
{
    using std::cos;
    const double l1 = radians(places.first.lon);
    const double l2 = radians(places.second.lon);
    const auto b1 = sine_cosine<Real>(radians(places.first.lat));
    const auto b2 = sine_cosine<Real>(radians(places.second.lat));

    // Extended precision makes the sum exactly 1 for two equal places, so that d is 0.
    const Real cos_d = b1.sin * b2.sin + b1.cos * b2.cos * cos(Real(l2) - Real(l1));
    // Rounding to double before the arc cosine lets a sum that is 1 give exactly 0, so the
    // comparison below can be exact. Distinct places very near each other, such as one second of
    // longitude apart beside a pole, can round to 1 as well.
    const double d = acos_guarded_in<Real>(static_cast<double>(cos_d));
    if (d == 0.0) {
        print_place_line(out, "qth:  ", places.first);
        return;
    }

    print_place_line(out, places.single_place ? "your qth:       " : "1st  qth:       ", places.first);
    print_place_line(out, places.single_place ? " my  qth:       " : "2nd  qth:       ", places.second);
    // The angle in radians times the radius is the arc length: a quarter turn gives 10006.0 km.
    platform::print_text(out, "distance:       %.1f km\n", d * earth_radius_km);

    const auto angle = sine_cosine<Real>(d);
    double c1 = course_from_north(b1, b2, angle);
    double c2 = course_from_north(b2, b1, angle);
    // Which side of north each course lies on follows the plain comparison of longitudes.
    if (l2 > l1) {
        c1 = degrees_per_turn - c1;
    }
    if (l1 > l2) {
        c2 = degrees_per_turn - c2;
    }
    c1 = normalize_course(c1);
    c2 = normalize_course(c2);
    if (places.single_place) {
        // The name is chosen from the unrounded course, so 11.3 prints as 11 but is called
        // North-North-East.
        platform::print_text(out, "course you->me: %3.0f (%s)\n", c1, compass_name(c1));
        platform::print_text(out, "course me->you: %3.0f (%s)\n", c2, compass_name(c2));
    } else {
        platform::print_text(out, "course 1 --> 2: %3.0f (%s)\n", c1, compass_name(c1));
        platform::print_text(out, "course 2 --> 1: %3.0f (%s)\n", c2, compass_name(c2));
    }
}

// The template's body is visible only in this source file, so callers elsewhere can link only
// against the types instantiated here.
template void print_report_in<long double>(platform::ByteSink& out, const Places& places);
template void print_report_in<DoubleDouble>(platform::ByteSink& out, const Places& places);

void print_report(platform::ByteSink& out, const Places& places)
{
    print_report_in<Extended>(out, places);
}

} // namespace locator
