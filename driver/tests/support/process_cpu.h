// CPU time the test process has used so far: a thread that spins shows up here.
#pragma once

#include <sys/resource.h>

namespace pondus::test {

inline double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace pondus::test
