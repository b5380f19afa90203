// The receive paths and their exports. One receive thread at a time: for the Zantor,
// Telvo, Sivra and Quavin boards it cuts frames byte by byte and dispatches them; for
// the Orvel board (the "link") it assembles block-checked frames. Both sleep in poll()
// on the port and a wake-up descriptor, so a silent line costs no wake-ups, and both
// survive the port going away: they post WM_SCALE_LINK, close it and reopen the same
// device about once a second until it is back or the stream is stopped.
#include "receive.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "driver_state.h"
#include "platform/clock.h"
#include "platform/window_post.h"
#include "protocol/frame_cutter.h"
#include "protocol/frames.h"
#include "protocol/orvel_frame.h"
#include "protocol/receive_dispatch.h"
#include "transmission.h"

namespace pondus {
namespace {

constexpr int kOrvelIdleWaitMs = 3000;
constexpr int kReconnectIntervalMs = 1000;
constexpr size_t kReadChunk = 512;

// Payloads of the notifications: owned by the library, one per kind, so a notification
// still queued when the thread ends stays readable.
struct Payloads {
    uint8_t spec[41];
    uint8_t adVersion[4];
    uint8_t carNo[9];
    uint8_t writeAck[1];
    SpanData span;
    int32_t dataLength;
    int32_t link;
};
Payloads payloads{};

class ReceivePath {
public:
    ReceivePath() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    // A process that ends with the stream running must not end with a joinable thread.
    ~ReceivePath() {
        end();
        close(wakeFd_);
    }

    // Starts the thread for the current family. False when it cannot be created.
    bool start(const PondusWindow *window) {
        std::lock_guard<std::mutex> lock(lifecycle_);
        endLocked();  // a second start replaces the running thread
        hasWindow_ = window != nullptr;
        if (window) window_ = *window;
        stopRequested_ = false;
        drainWake();
        const bool orvel = driver().currentAdType == AD_TYPE_ORVEL;
        try {
            thread_ = std::thread([this, orvel] { orvel ? runOrvelLink() : runReceiveThread(); });
        } catch (const std::system_error &) {
            return false;
        }
        setStreamRunning(true);
        return true;
    }

    // Ends the thread, when one runs, and waits for it.
    void end() {
        std::lock_guard<std::mutex> lock(lifecycle_);
        endLocked();
    }

    // The port was opened or closed by the application: look at it again.
    void portChanged() { wake(); }

private:
    void endLocked() {
        if (!thread_.joinable()) return;
        stopRequested_ = true;
        wake();
        thread_.join();
        setStreamRunning(false);
    }

    static void setStreamRunning(bool running) {
        DriverState &state = driver();
        {
            std::lock_guard<std::mutex> lock(state.dataMutex);
            state.streamRunning = running;
        }
        state.dataChanged.notify_all();
    }

    void wake() {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = write(wakeFd_, &one, sizeof one);
    }

    void drainWake() {
        uint64_t value;
        [[maybe_unused]] ssize_t ignored = read(wakeFd_, &value, sizeof value);
    }

    const PondusWindow *window() const { return hasWindow_ ? &window_ : nullptr; }

    // Waits for input on the port or a wake-up. Returns the port to read from when it
    // has input (or has failed), or null when the wait ended otherwise.
    std::shared_ptr<Port> waitForInput(int timeoutMs) {
        std::shared_ptr<Port> port = currentPort();
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {port ? port->pollDescriptor() : -1, POLLIN, 0}};
        const int ready = poll(fds, 2, timeoutMs);
        if (ready <= 0) return nullptr;
        if (fds[0].revents) drainWake();
        if (fds[1].fd >= 0 && fds[1].revents) return port;
        return nullptr;
    }

    // Reads what has arrived. On a failed port, runs the reconnect and returns 0.
    size_t readFrom(const std::shared_ptr<Port> &port, uint8_t *bytes, uint8_t *damaged) {
        size_t count = 0;
        switch (port->readAvailable(bytes, damaged, kReadChunk, &count)) {
            case ReadStatus::Data:
                return count;
            case ReadStatus::Nothing:
                return 0;
            case ReadStatus::Closed:
                reconnect(port);
                return 0;
        }
        return 0;
    }

    // The port failed under the stream (device unplugged, other side gone): report it,
    // close it and reopen the same device about once a second, without spinning, until
    // it is back or the stream is stopped.
    void reconnect(const std::shared_ptr<Port> &failed) {
        DriverState &state = driver();
        std::string device;
        LineSettings line;
        {
            std::lock_guard<std::mutex> lock(state.portMutex);
            if (state.port != failed) return;  // already replaced by the application
            state.port.reset();
            device = state.devicePath;
            line = state.lineSettings;
        }
        markReadingStale();
        payloads.link = 0;
        postNotification(window(), WM_SCALE_LINK, &payloads.link);
        while (!stopRequested_) {
            pollfd wakeOnly{wakeFd_, POLLIN, 0};
            if (poll(&wakeOnly, 1, kReconnectIntervalMs) > 0) drainWake();
            if (stopRequested_) return;
            if (currentPort()) return;  // the application opened a port meanwhile
            OpenResult opened = openSerialPort(device, line);
            if (!opened.port) continue;
            {
                std::lock_guard<std::mutex> lock(state.portMutex);
                if (state.port) return;
                state.port = std::move(opened.port);
            }
            payloads.link = 1;
            postNotification(window(), WM_SCALE_LINK, &payloads.link);
            sendControlByte(kXon);
            return;
        }
    }

    void runReceiveThread() {
        DriverState &state = driver();
        FrameCutter cutter;
        ReceiveDispatcher dispatcher(state.currentAdType);
        cutter.checkWeightFrames(state.currentAdType);
        dispatcher.setDataLengthShort(state.dataLengthShort);
        uint8_t bytes[kReadChunk + 1];
        uint8_t damaged[kReadChunk + 1];
        auto onFrame = [&](const uint8_t *frame, size_t k, FrameClass cls) {
            handle(dispatcher.dispatch(frame, k, cls), dispatcher);
        };
        while (!stopRequested_) {
            const std::shared_ptr<Port> port = waitForInput(-1);
            if (!port || stopRequested_) continue;
            const size_t count = readFrom(port, bytes, damaged);
            const int family = state.currentAdType;
            if (family != dispatcher.adType()) {
                dispatcher.setAdType(family);
                cutter.checkWeightFrames(family);
            }
            // Runs of good bytes go to the cutter together; a damaged byte drops its frame.
            size_t begin = 0;
            for (size_t i = 0; i < count; ++i) {
                if (!damaged[i]) continue;
                cutter.feed(bytes + begin, i - begin, onFrame);
                cutter.markError();
                begin = i + 1;
            }
            cutter.feed(bytes + begin, count - begin, onFrame);
        }
    }

    void handle(const ReceiveEvents &events, const ReceiveDispatcher &dispatcher) {
        DriverState &state = driver();
        const PondusWindow *target = window();
        if (events.dataLength) {
            state.dataLengthShort = events.dataLength == 1;
            payloads.dataLength = events.dataLength;
            postNotification(target, WM_SCALE_DATALEN, &payloads.dataLength);
        }
        if (events.weight) {
            publishReading(dispatcher.workingRecord(), !events.countsOnly);
            // Only this thread writes the current record, so it is stable during post.
            postNotification(target, WM_SCALE_WEIGHT, &state.current);
        }
        if (events.spec) {
            std::memcpy(payloads.spec, events.specPayload, sizeof payloads.spec);
            postNotification(target, WM_SCALE_SPEC, payloads.spec);
        }
        if (events.adVersion) {
            std::memcpy(payloads.adVersion, events.adVersionPayload, sizeof payloads.adVersion);
            postNotification(target, WM_SCALE_ADVERSION, payloads.adVersion);
        }
        if (events.carNo) {
            std::memcpy(payloads.carNo, events.carNoPayload, sizeof payloads.carNo);
            postNotification(target, WM_SCALE_CARNO, payloads.carNo);
        }
        if (events.writeAck) {
            payloads.writeAck[0] = events.writeAckStatus;
            postNotification(target, WM_SCALE_WRITEACK, payloads.writeAck);
        }
        if (events.span) {
            payloads.span = events.spanPayload;
            postNotification(target, WM_SCALE_SPAN, &payloads.span);
        }
        if (events.session) {
            {
                std::lock_guard<std::mutex> lock(state.sessionMutex);
                std::memcpy(state.sessionNumber, events.sessionNumber, sizeof state.sessionNumber);
            }
            state.sessionReady = true;
        }
    }

    void runOrvelLink() {
        DriverState &state = driver();
        OrvelAssembler assembler;
        uint8_t bytes[kReadChunk + 1];
        uint8_t damaged[kReadChunk + 1];
        auto onFrame = [&](const uint8_t *frame, size_t length) {
            switch (classifyOrvelFrame(frame, length)) {
                case OrvelFrameKind::Weight: {
                    ScaleData reading{};
                    parseOrvelReply(frame, length, &reading);
                    // The byte the parser skips is the frame's class, as for the other boards:
                    // a count-mode frame is no weight to sell by.
                    const bool counts =
                        length > 1 && classifyFrame(frame[1]) == FrameClass::CountMode;
                    publishReading(reading, !counts);
                    break;
                }
                case OrvelFrameKind::WriteAck:
                    payloads.writeAck[0] = length > 2 ? frame[2] : 0;
                    postNotification(window(), WM_SCALE_WRITEACK, payloads.writeAck);
                    break;
                case OrvelFrameKind::ReadReply:
                    break;  // the link takes weights and acknowledgements only
            }
        };
        while (!stopRequested_) {
            // The idle wait bounds how long the link sleeps without traffic.
            const std::shared_ptr<Port> port = waitForInput(kOrvelIdleWaitMs);
            if (!port || stopRequested_) continue;
            const size_t count = readFrom(port, bytes, damaged);
            if (count == 0) continue;
            size_t begin = 0;
            for (size_t i = 0; i < count; ++i) {
                if (!damaged[i]) continue;
                assembler.feed(bytes + begin, i - begin, onFrame);
                assembler.reset();  // a damaged byte never becomes part of a reading
                begin = i + 1;
            }
            assembler.feed(bytes + begin, count - begin, onFrame);
            // Every batch of received bytes is followed by a weight notification.
            postNotification(window(), WM_SCALE_WEIGHT, &state.current);
        }
    }

    std::mutex lifecycle_;
    std::thread thread_;
    int wakeFd_;
    std::atomic<bool> stopRequested_{false};
    PondusWindow window_{};
    bool hasWindow_ = false;
};

ReceivePath &receivePath() {
    static ReceivePath path;
    return path;
}

}  // namespace

void endReceivePath() {
    if (!driver().scaleStopped) stopScale();
    receivePath().end();
}

void notifyPortChanged() { receivePath().portChanged(); }

}  // namespace pondus

using namespace pondus;

namespace {

// What arrived while no stream ran is old, and so is the last reading. Done before the XON
// of startScale, so that the frames the board sends on it are kept.
void forgetTheLineSoFar() {
    if (const std::shared_ptr<Port> port = currentPort()) port->discardInput();
    markReadingStale();
}

}  // namespace

extern "C" {

PONDUS_API int startScale(void) {
    DriverState &state = driver();
    forgetTheLineSoFar();
    if (state.currentAdType == AD_TYPE_ORVEL) {
        state.scaleStopped = false;
        return receivePath().start(nullptr) ? 0 : -17;
    }
    if (sendControlByte(kXon) != 0) return -1;
    // The board needs a moment to start its stream before the thread listens.
    sleepMs(200);
    state.scaleStopped = false;
    return receivePath().start(nullptr) ? 0 : -1;
}

PONDUS_API int startScaleWnd(PondusWindow *window) {
    DriverState &state = driver();
    forgetTheLineSoFar();
    state.scaleStopped = false;
    const bool started = receivePath().start(window);
    if (state.currentAdType == AD_TYPE_ORVEL) return started ? 0 : -17;
    return started ? 0 : -1;
}

PONDUS_API int stopScale(void) {
    driver().scaleStopped = true;
    receivePath().end();
    return sendControlByte(kXoff);
}

PONDUS_API void *getScaleData(void *destination) {
    if (!destination) return nullptr;
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.dataMutex);
    std::memcpy(destination, &state.current, sizeof(ScaleData));
    return destination;
}

PONDUS_API int getScaleDataProperties(void) { return driver().dataLengthShort ? 0 : 1; }

PONDUS_API int readStableWeight(ScaleData *destination, int timeoutMs) {
    if (!destination) return PONDUS_STABLE_BAD_ARGUMENT;
    DriverState &state = driver();
    auto sellable = [&state] {
        // A reading from before this stream or from before a lost line is not the platter's
        // weight now, nor the weight text of a count-mode frame (readingFresh), and a frame
        // that lacked the weight field has none.
        const ScaleData &reading = state.current;
        return state.readingFresh && reading.weight[0] != '\0' && reading.stable == 1 &&
               reading.overflow == 0 && reading.underflow == 0;
    };
    std::unique_lock<std::mutex> lock(state.dataMutex);
    if (!state.streamRunning) return PONDUS_STABLE_NOT_RUNNING;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    while (!sellable()) {
        if (state.dataChanged.wait_until(lock, deadline) == std::cv_status::timeout &&
            !sellable()) {
            return state.streamRunning ? PONDUS_STABLE_TIMEOUT : PONDUS_STABLE_NOT_RUNNING;
        }
        if (!state.streamRunning) return PONDUS_STABLE_NOT_RUNNING;
    }
    std::memcpy(destination, &state.current, sizeof(ScaleData));
    return 0;
}

}  // extern "C"
