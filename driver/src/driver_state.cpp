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

bool portIsLost() {
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.portMutex);
    return !state.port && state.portLost;
}

void installPort(std::shared_ptr<Port> port) {
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.portMutex);
    state.port = std::move(port);
}

}  // namespace pondus
