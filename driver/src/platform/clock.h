// Local time.
#pragma once

namespace pondus {

struct LocalDate {
    int year;
    int month;
    int day;
};

LocalDate localDate();

}  // namespace pondus
