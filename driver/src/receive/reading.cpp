#include "receive/reading.h"

#include <algorithm>
#include <atomic>

namespace pondus {
namespace {

using std::chrono::milliseconds;

constexpr auto kShortestBound = milliseconds(300);
constexpr auto kLongestBound = milliseconds(1000);

// One more than a payload's stated life, so the slot a receiver may still read is never the
// one being written.
constexpr size_t kWeightSnapshots = PONDUS_WEIGHT_POSTS_VALID + 1;
ScaleData weightSnapshots[kWeightSnapshots];
std::atomic<size_t> nextSnapshot{0};

const ScaleData *snapshotOf(const ScaleData &record) {
    ScaleData &slot = weightSnapshots[nextSnapshot.fetch_add(1, std::memory_order_relaxed) %
                                      kWeightSnapshots];
    slot = record;
    return &slot;
}

}  // namespace

ReadingClock::duration freshnessBound(ReadingClock::duration interval) {
    if (interval <= ReadingClock::duration::zero()) return kLongestBound;
    return std::clamp<ReadingClock::duration>(3 * interval, kShortestBound, kLongestBound);
}

bool readingCurrent(const DriverState &state, ReadingClock::time_point now) {
    return state.streamRunning && state.readingConfirmed &&
           now - state.lastWeightFrame <= freshnessBound(state.weightFrameInterval);
}

void markReadingStale() {
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.dataMutex);
    state.readingFresh = false;
    state.readingConfirmed = false;
    state.weightFrameInterval = {};
}

void ReadingReporter::confirmed(const ScaleData &reading, bool weighed, bool announce) {
    DriverState &state = driver();
    const auto now = ReadingClock::now();
    {
        std::lock_guard<std::mutex> lock(state.dataMutex);
        // The line's rhythm, from frames that follow each other: a longer gap is a pause of
        // the stream (a command, XOFF), not its pace.
        if (state.readingConfirmed) {
            const auto gap = now - state.lastWeightFrame;
            if (gap <= kLongestBound) {
                state.weightFrameInterval = state.weightFrameInterval == ReadingClock::duration::zero()
                                                ? gap
                                                : (3 * state.weightFrameInterval + gap) / 4;
            }
        }
        state.current = reading;
        state.readingFresh = weighed;
        state.readingConfirmed = true;
        state.lastWeightFrame = now;
    }
    // A waiter counts itself under dataMutex before it waits, and this thread took the mutex
    // after that: the count is seen.
    if (state.readingWaiters.load(std::memory_order_relaxed) > 0) state.dataChanged.notify_all();
    if (announce) post(reading, 0);
}

void ReadingReporter::postCurrent() {
    DriverState &state = driver();
    ScaleData record;
    bool current;
    {
        std::lock_guard<std::mutex> lock(state.dataMutex);
        record = state.current;
        current = readingCurrent(state, ReadingClock::now());
    }
    if (!current) record.stable = 0;
    post(record, current ? 0 : PONDUS_READING_STALE);
}

int ReadingReporter::msUntilDue() const {
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.dataMutex);
    if (!state.readingConfirmed) return -1;
    const auto due = state.lastWeightFrame + freshnessBound(state.weightFrameInterval);
    const auto left = std::chrono::ceil<milliseconds>(due - ReadingClock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

void ReadingReporter::checkBound() {
    DriverState &state = driver();
    {
        std::lock_guard<std::mutex> lock(state.dataMutex);
        if (!state.readingConfirmed || readingCurrent(state, ReadingClock::now())) return;
    }
    unconfirm(false);
}

void ReadingReporter::unconfirm(bool forgetInterval) {
    DriverState &state = driver();
    ScaleData record;
    bool wasConfirmed;
    {
        std::lock_guard<std::mutex> lock(state.dataMutex);
        wasConfirmed = state.readingConfirmed;
        state.readingConfirmed = false;
        state.readingFresh = false;
        state.current.stable = 0;
        if (forgetInterval) state.weightFrameInterval = {};
        record = state.current;
    }
    // Said once, when the reading stops being current.
    if (wasConfirmed) post(record, PONDUS_READING_STALE);
}

void ReadingReporter::post(const ScaleData &record, intptr_t value) {
    // A run stopped from inside a notification reports nothing more.
    if (run_.stopping() || !run_.hasWindow) return;
    postNotification(run_.target(), WM_SCALE_WEIGHT, snapshotOf(record), value);
}

}  // namespace pondus
