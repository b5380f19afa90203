#include "transmission.h"

#include <thread>

#include "driver_state.h"
#include "driver_threads.h"
#include "platform/daily_log.h"
#include "protocol/frames.h"
#include "traffic.h"

namespace pondus {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How long the XOFF of a stop waits for a line that takes nothing.
constexpr auto kStopWriteBound = std::chrono::milliseconds(50);
// The longest transmission: XOFF, then the longest write frame.
constexpr size_t kLongestTransmission = 1 + kWriteFrameCapacity;

// Writes bytes to the port under the transmission lock: first what closes a frame that a
// cut write left open, then the bytes. Every byte the port takes is told to the board's
// receiver model and posted as traffic. True when every byte of `data` was taken.
bool writeOnLine(Port &port, const uint8_t *data, size_t size, const WakeSignal *cancel,
                 SteadyClock::time_point deadline) {
    DriverState &state = driver();
    uint8_t closing[BoardReceiver::kMaxClosing];
    const size_t closingSize = state.boardReceiver.closingBytes(state.currentAdType, closing);
    if (closingSize > 0) {
        SentTraffic sent(closing, closingSize);
        const size_t taken = port.write(closing, closingSize, cancel, deadline);
        state.boardReceiver.sent(closing, taken);
        sent.written(taken == closingSize);
        if (taken != closingSize) return false;
    }
    SentTraffic sent(data, size);
    const size_t taken = port.write(data, size, cancel, deadline);
    state.boardReceiver.sent(data, taken);
    sent.written(taken == size);
    return taken == size;
}

void noteFlowByte(uint8_t byte) {
    if (byte == kXon || byte == kXoff) driver().lastFlowByte = byte;
}

// A transmission in progress: the transmission lock, and the port as it was when the
// unit began (the application may replace it meanwhile; the unit ends on the old one).
// The lock is waited for within the transmission's bound; an urgent unit (a stop's XOFF)
// interrupts the call that holds it instead of queueing behind it.
class Unit {
  public:
    Unit(const Call &call, SteadyClock::duration bound, bool urgent = false) : call_(call) {
        DriverState &state = driver();
        held_ = state.transmitLock.lockInTurn(
            bound, urgent, [this] { return call_->interrupted(); }, [] { interruptHolder(); });
        if (!held_) return;
        // The wait for the line was bounded by its progress; the unit's own writes have the
        // whole bound from here.
        deadline_ = SteadyClock::now() + bound;
        {
            std::lock_guard<std::mutex> holder(holderMutex());
            state.transmitting = call_;
        }
        if (!call_->interrupted()) port_ = currentPort();
    }
    ~Unit() {
        if (!held_) return;
        {
            std::lock_guard<std::mutex> holder(holderMutex());
            driver().transmitting.reset();
        }
        port_.reset();
        driver().transmitLock.unlock();
    }
    Unit(const Unit &) = delete;
    Unit &operator=(const Unit &) = delete;

    // Whether the unit has the line: false when it could not get the lock in time.
    bool held() const { return held_; }
    // False when the call was interrupted, there is no port or the lock was not had.
    bool usable() const { return held() && port_ && !call_->interrupted(); }
    bool write(const uint8_t *data, size_t size) {
        if (!usable()) return false;
        return writeOnLine(*port_, data, size, call_->wake(), deadline_);
    }
    // A flow byte: recorded as the flow state as it goes out, in the order of the line (and
    // kept during an outage, when there is no port to write it to).
    bool writeFlowByte(uint8_t byte) {
        if (!held() || call_->interrupted()) return false;
        noteFlowByte(byte);
        return write(&byte, 1);
    }
    // The bound does not count the pauses.
    bool pause(int milliseconds) {
        deadline_ += std::chrono::milliseconds(milliseconds);
        return call_->pause(milliseconds);
    }
    Port *port() const { return port_.get(); }
    const WakeSignal *cancel() const { return call_->wake(); }

  private:
    static std::mutex &holderMutex() {
        static std::mutex &mutex = *new std::mutex;
        return mutex;
    }
    // The holder's call is interrupted with every call in flight, so that the calls that
    // begin afterwards take a fresh token (the stop's own token is private to it).
    static void interruptHolder() {
        Call holder;
        {
            std::lock_guard<std::mutex> lock(holderMutex());
            holder = driver().transmitting;
        }
        if (holder && !holder->interrupted()) interruptCalls();
    }

    const Call &call_;
    SteadyClock::time_point deadline_;
    bool held_ = false;
    std::shared_ptr<Port> port_;
};

// The bound of a transmission of `bytes` on the open port (2 s without one).
SteadyClock::duration boundFor(size_t bytes) {
    const std::shared_ptr<Port> port = currentPort();
    return port ? port->writeTimeLimit(bytes + BoardReceiver::kMaxClosing)
                : SteadyClock::duration(std::chrono::seconds(2));
}

}  // namespace

int sendControlByte(uint8_t byte, const Call &call) {
    if (call->interrupted()) return -1;
    Unit unit(call, boundFor(1));
    return unit.writeFlowByte(byte) ? 0 : -1;
}

int sendStopXoff() {
    const Call own = std::make_shared<CallToken>();
    Unit unit(own, kStopWriteBound, true);
    return unit.writeFlowByte(kXoff) ? 0 : -1;
}

void withLineTaken(const std::function<void()> &action) {
    const Call own = std::make_shared<CallToken>();
    Unit unit(own, std::chrono::hours(1), true);
    action();
}

int sendReadRequest(uint8_t command, const Call &call) {
    DriverState &state = driver();
    const auto frame = buildReadRequest(state.currentAdType, command);
    Unit unit(call, boundFor(1 + frame.size()));
    if (!unit.held() || call->interrupted()) return -1;
    unit.writeFlowByte(kXoff);  // best effort: its failure does not stop the request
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
    Unit unit(call, boundFor(kLongestTransmission));
    if (!unit.held() || call->interrupted()) return -1;
    // The Orvel board listens while RTS is raised; the others stop streaming on XOFF.
    const bool orvel = family == AD_TYPE_ORVEL;
    if (orvel) {
        if (unit.port()) unit.port()->setRts(true);
    } else {
        unit.writeFlowByte(kXoff);  // best effort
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
        unit.port()->drain(unit.cancel());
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

bool restoreFlowStateThen(Port &port, const WakeSignal *cancel, const std::function<void()> &install) {
    DriverState &state = driver();
    if (!state.transmitLock.lockInTurn(
            std::chrono::hours(1), false, [] { return thisDriverThreadEnding(); }, [] {})) {
        return false;
    }
    struct Release {
        ~Release() { driver().transmitLock.unlock(); }
    } release;
    if (const uint8_t flow = static_cast<uint8_t>(state.lastFlowByte.load())) {
        writeOnLine(port, &flow, 1, cancel,
                    SteadyClock::now() + port.writeTimeLimit(1 + BoardReceiver::kMaxClosing));
    }
    install();
    return true;
}

}  // namespace pondus

extern "C" PONDUS_API int PONDUS_CALL ScaleXonOff(int type) {
    if (type != pondus::kXon && type != pondus::kXoff) return -1;
    return pondus::guarded(-1,
                           [type] { return pondus::sendControlByte(static_cast<uint8_t>(type)); });
}
