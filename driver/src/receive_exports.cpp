// The exports of the weight stream: starting and stopping it, and reading what it brings.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "driver_state.h"
#include "platform/interruption.h"
#include "receive.h"
#include "receive/reading.h"
#include "transmission.h"

using namespace pondus;

extern "C" {

PONDUS_API int PONDUS_CALL startScale(void) {
    return guarded(-1, [] {
        DriverState &state = driver();
        const Call call = beginCall();
        if (state.currentAdType == AD_TYPE_ORVEL) {
            // The Orvel link starts without XON or pause.
            if (startReceivePath(nullptr, false, call) != 0) return -17;
            state.scaleStopped = false;
            return 0;
        }
        if (startReceivePath(nullptr, true, call) != 0) return -1;
        state.scaleStopped = false;
        return 0;
    });
}

PONDUS_API int PONDUS_CALL startScaleWnd(PondusWindowHandle window) {
    return guarded(-1, [window] {
        DriverState &state = driver();
        state.scaleStopped = false;
        const bool orvel = state.currentAdType == AD_TYPE_ORVEL;
        if (startReceivePath(window, false, beginCall()) != 0) return orvel ? -17 : -1;
        return 0;
    });
}

PONDUS_API int PONDUS_CALL stopScale(void) {
    return guarded(-1, [] {
        driver().scaleStopped = true;
        // The pauses and stalled writes of calls in flight end now; they send nothing more.
        interruptCalls();
        endReceivePath();
        return sendStopXoff();
    });
}

PONDUS_API void *PONDUS_CALL getScaleData(void *destination) {
    if (!destination) return nullptr;
    DriverState &state = driver();
    ScaleData record;
    {
        std::lock_guard<std::mutex> lock(state.dataMutex);
        record = state.current;
        // A polling caller sees it too: no receive thread need have noticed the bound pass.
        if (!readingCurrent(state, ReadingClock::now())) record.stable = 0;
    }
    std::memcpy(destination, &record, sizeof record);
    return destination;
}

PONDUS_API int PONDUS_CALL isReadingCurrent(void) {
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.dataMutex);
    return readingCurrent(state, ReadingClock::now()) ? 1 : 0;
}

PONDUS_API int PONDUS_CALL getScaleDataProperties(void) {
    return driver().dataLengthShort ? 0 : 1;
}

PONDUS_API int PONDUS_CALL readStableWeight(ScaleData *destination, int timeoutMs) {
    if (!destination) return PONDUS_STABLE_BAD_ARGUMENT;
    return guarded(PONDUS_STABLE_NOT_RUNNING, [destination, timeoutMs] {
        DriverState &state = driver();
        auto sellable = [&state] {
            // A reading from before this stream or from before a lost line is not the
            // platter's weight now, nor the weight text of a count-mode frame (readingFresh),
            // nor one that valid frames no longer confirm; and a frame that lacked the weight
            // field has none.
            const ScaleData &reading = state.current;
            return state.readingFresh && readingCurrent(state, ReadingClock::now()) &&
                   reading.weight[0] != '\0' && reading.stable == 1 && reading.overflow == 0 &&
                   reading.underflow == 0;
        };
        // Inside the window's post the readings to wait for would come from the very thread
        // that post holds: answer from the current one.
        const int waitMs = onReceiveThread() ? 0 : std::max(timeoutMs, 0);
        std::unique_lock<std::mutex> lock(state.dataMutex);
        if (!state.streamRunning) return PONDUS_STABLE_NOT_RUNNING;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (!sellable()) {
            state.readingWaiters.fetch_add(1, std::memory_order_relaxed);
            const std::cv_status waited = state.dataChanged.wait_until(lock, deadline);
            state.readingWaiters.fetch_sub(1, std::memory_order_relaxed);
            if (waited == std::cv_status::timeout && !sellable()) {
                return state.streamRunning ? PONDUS_STABLE_TIMEOUT : PONDUS_STABLE_NOT_RUNNING;
            }
            if (!state.streamRunning) return PONDUS_STABLE_NOT_RUNNING;
        }
        std::memcpy(destination, &state.current, sizeof(ScaleData));
        return PONDUS_STABLE_OK;
    });
}

}  // extern "C"
