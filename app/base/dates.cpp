/*
 * Formats a system_clock moment as ISO 8601 text in UTC, to the whole second.
 */
#include "app/base/dates.h"

#include <ctime>

namespace tavomac {

std::string internetDateTime(std::chrono::system_clock::time_point moment) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // The 20-character result and its terminating zero fit easily in 32 bytes.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

} // namespace tavomac
