#include "transmission.h"

#include "driver_state.h"
#include "platform/clock.h"
#include "platform/daily_log.h"
#include "protocol/frames.h"

namespace pondus {
namespace {

int writeLocked(const uint8_t *data, size_t size) {
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.portMutex);
    if (!state.port) return -1;
    return state.port->writeAll(data, size) ? 0 : -1;
}

void raiseRts() {
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.portMutex);
    if (state.port) state.port->setRts(true);
}

// RTS falls once the frame's last byte has left the port, not when the kernel took it.
void dropRtsWhenSent() {
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.portMutex);
    if (!state.port) return;
    state.port->drain();
    state.port->setRts(false);
}

}  // namespace

int sendControlByte(uint8_t byte) { return writeLocked(&byte, 1); }

int sendReadRequest(uint8_t command) {
    DriverState &state = driver();
    sendControlByte(kXoff);  // best effort: its failure does not stop the request
    // The board needs a moment to stop its stream before it takes a request.
    sleepMs(50);
    const auto frame = buildReadRequest(state.currentAdType, command);
    if (state.logWrite) writeLogLine(readRequestLogText(frame));
    return writeLocked(frame.data(), frame.size());
}

int sendWriteFrame(uint8_t command, const uint8_t *payload, int length) {
    DriverState &state = driver();
    uint8_t frame[kWriteFrameCapacity];
    const size_t size = buildWriteFrame(state.currentAdType, command, payload, length, frame);
    if (size == 0) return -1;
    // Logged before the port test, so a frame shows in the log even without a port.
    if (state.logWrite) writeLogLine(writeFrameLogText(frame, size));
    return writeLocked(frame, size);
}

int sendCommand(uint8_t command, const uint8_t *payload, int length) {
    const bool orvel = driver().currentAdType == AD_TYPE_ORVEL;
    // The Orvel board listens while RTS is raised; the others stop streaming on XOFF.
    if (orvel) {
        raiseRts();
    } else {
        sendControlByte(kXoff);
    }
    sleepMs(100);
    const int result = sendWriteFrame(command, payload, length);
    if (orvel) dropRtsWhenSent();
    return result;
}

void pauseThenXon() {
    sleepMs(1000);
    sendControlByte(kXon);
}

int sendCommandThenXon(uint8_t command, const void *payload, int length) {
    const int result = sendCommand(command, static_cast<const uint8_t *>(payload), length);
    pauseThenXon();
    return result;
}

}  // namespace pondus

extern "C" PONDUS_API int ScaleXonOff(int type) {
    if (type != pondus::kXon && type != pondus::kXoff) return -1;
    return pondus::sendControlByte(static_cast<uint8_t>(type));
}
