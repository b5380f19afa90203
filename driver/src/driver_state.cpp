#include "driver_state.h"

namespace pondus {

DriverState &driver() {
    static DriverState state;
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
    state.dataChanged.notify_all();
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
