/*
 * Turns a calendar time into packed DOS form, or into an error when it cannot be packed.
 */
#include "platform/files.h"

namespace platform {

Result<std::uint32_t> dos_date_time_of(const dos::CalendarTime& when)
{
    if (const auto packed = dos::pack_date_time(when)) {
        return *packed;
    }
    return Error{ErrorKind::system, "the time of its last change lies outside the years 1980 to 2107"};
}

} // namespace platform
