// Dates as the application writes them into its files.
#pragma once

#include <chrono>
#include <string>

namespace tavomac {

// The moment in the ISO 8601 internet form, UTC, to the second
// ("2026-12-13T22:51:34Z").
std::string internetDateTime(std::chrono::system_clock::time_point moment);

} // namespace tavomac
