#include "driver_state.h"

namespace pondus {

DriverState &driver() {
    // Never destroyed: a driver thread may still run while the process exits.
    static DriverState &state = *new DriverState;
    return state;
}

std::shared_ptr<Port> currentPort() {
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.portMutex);
    return state.port;
}

void publishReading(const ScaleData &reading, bool weighed) {
    DriverState &state = driver();
    {
        std::lock_guard<std::mutex> lock(state.dataMutex);
        state.current = reading;
        state.readingFresh = weighed;
    }
    // A waiter counts itself under dataMutex before it waits, and this thread took the mutex
    // after that: the count is seen.
    if (state.readingWaiters.load(std::memory_order_relaxed) > 0) state.dataChanged.notify_all();
}

void markReadingStale() {
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.dataMutex);
    state.readingFresh = false;
}

void installPort(std::shared_ptr<Port> port) {
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.portMutex);
    state.port = std::move(port);
}

}  // namespace pondus
