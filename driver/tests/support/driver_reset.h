// Puts the driver's process-wide state back to "just loaded" between tests that run in
// one process.
#pragma once

#include "driver_state.h"
#include "pondus.h"

namespace pondus::test {

inline void resetDriver() {
    setTrafficWindow(nullptr);
    stopScale();
    exitScale();
    setADtype(AD_TYPE_ZANTOR);
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.portMutex);
    state.settings = DriverSettings{};
    state.lastOpenError.clear();
    state.logWrite = false;
}

}  // namespace pondus::test
