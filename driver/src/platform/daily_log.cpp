#include "platform/daily_log.h"

#include <cstdio>
#include <mutex>

#include "platform/clock.h"

namespace pondus {
namespace {
std::mutex logMutex;  // entries from several threads stay whole lines
}

std::string dailyLogFileName() {
    const LocalDate today = localDate();
    char name[256];
    std::snprintf(name, sizeof name, "PONDUS_DRV_%d-%d-%d.log", today.year, today.month,
                  today.day);
    return name;
}

void writeLogLine(const std::string &text) {
    std::lock_guard<std::mutex> lock(logMutex);
    // Opened and closed for every entry, so each entry lands in the file of its own day.
    std::FILE *file = std::fopen(dailyLogFileName().c_str(), "ab");
    if (!file) return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fwrite("\r\n", 1, 2, file);
    std::fclose(file);
}

}  // namespace pondus
