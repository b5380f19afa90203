// Sleeps and local time.
#pragma once

namespace pondus {

struct LocalDate {
    int year;
    int month;
    int day;
};

LocalDate localDate();
void sleepMs(int milliseconds);

}  // namespace pondus
