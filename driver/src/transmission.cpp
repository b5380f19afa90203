#include "transmission.h"

#include "driver_state.h"
#include "platform/daily_log.h"
#include "protocol/frames.h"
#include "traffic.h"

namespace pondus {
namespace {

// A transmission in progress: the transmission lock, and the port as it was when the
// unit began (the application may replace it meanwhile; the unit ends on the old one).
class Unit {
  public:
    explicit Unit(const Call &call) : call_(call), lock_(driver().transmitMutex) {
        if (!call_->interrupted()) port_ = currentPort();
    }
    // False when the call was interrupted or there is no port: nothing may be sent.
    bool usable() const { return port_ && !call_->interrupted(); }
    bool write(const uint8_t *data, size_t size) {
        if (!usable()) return false;
        SentTraffic sent(data, size);
        const bool written = port_->writeAll(data, size, call_->descriptor());
        sent.written(written);
        return written;
    }
    bool pause(int milliseconds) { return call_->pause(milliseconds); }
    Port *port() const { return port_.get(); }
    int cancelDescriptor() const { return call_->descriptor(); }

  private:
    const Call &call_;
    std::lock_guard<std::mutex> lock_;
    std::shared_ptr<Port> port_;
};

void noteFlowByte(uint8_t byte) {
    if (byte == kXon || byte == kXoff) driver().lastFlowByte = byte;
}

}  // namespace

int sendControlByte(uint8_t byte, const Call &call) {
    if (call->interrupted()) return -1;
    noteFlowByte(byte);
    Unit unit(call);
    return unit.write(&byte, 1) ? 0 : -1;
}

int sendReadRequest(uint8_t command, const Call &call) {
    DriverState &state = driver();
    const auto frame = buildReadRequest(state.currentAdType, command);
    Unit unit(call);
    if (call->interrupted()) return -1;
    noteFlowByte(kXoff);
    unit.write(&kXoff, 1);  // best effort: its failure does not stop the request
    // The board needs a moment to stop its stream before it takes a request.
    if (!unit.pause(50)) return -1;
    if (state.logWrite) writeLogLine(readRequestLogText(frame));
    return unit.write(frame.data(), frame.size()) ? 0 : -1;
}

int sendCommand(uint8_t command, const uint8_t *payload, int length, const Call &call) {
    DriverState &state = driver();
    const int family = state.currentAdType;
    uint8_t frame[kWriteFrameCapacity];
    const size_t size = buildWriteFrame(family, command, payload, length, frame);
    if (size == 0) return -1;
    Unit unit(call);
    if (call->interrupted()) return -1;
    // The Orvel board listens while RTS is raised; the others stop streaming on XOFF.
    const bool orvel = family == AD_TYPE_ORVEL;
    if (orvel) {
        if (unit.port()) unit.port()->setRts(true);
    } else {
        noteFlowByte(kXoff);
        unit.write(&kXoff, 1);  // best effort
    }
    int result = -1;
    if (unit.pause(100)) {
        // Logged before the port test, so a frame shows in the log even without a port.
        if (state.logWrite) writeLogLine(writeFrameLogText(frame, size));
        result = unit.write(frame, size) ? 0 : -1;
    }
    if (orvel && unit.port()) {
        // RTS falls once the frame's last byte has left the port, not when the kernel took
        // it, and whether or not the frame was written.
        unit.port()->drain(unit.cancelDescriptor());
        unit.port()->setRts(false);
    }
    return result;
}

void pauseThenXon(const Call &call) {
    if (call->pause(1000)) sendControlByte(kXon, call);
}

int sendCommandThenXon(uint8_t command, const void *payload, int length, const Call &call) {
    const int result = sendCommand(command, static_cast<const uint8_t *>(payload), length, call);
    pauseThenXon(call);
    return result;
}

}  // namespace pondus

extern "C" PONDUS_API int ScaleXonOff(int type) {
    if (type != pondus::kXon && type != pondus::kXoff) return -1;
    return pondus::guarded(-1,
                           [type] { return pondus::sendControlByte(static_cast<uint8_t>(type)); });
}
