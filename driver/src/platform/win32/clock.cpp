/*
 * Reads the system clock and converts it to a local date, year 124 becoming 2024 and month 0
 * becoming 1.
 */
#include "platform/clock.h"

#include <ctime>

namespace pondus {

LocalDate localDate() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_s(&parts, &now);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

}  // namespace pondus
