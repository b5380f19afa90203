/*
 * Gives the local calendar date and a sleep for the calling thread.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace pondus {

LocalDate localDate() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

void sleepMs(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace pondus
