// One run of a receive thread, from the start that creates it to the stop that ends it, and
// what the two receive loops share: the notifications' payloads and the traffic they report.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/wake_signal.h"
#include "platform/window_post.h"
#include "pondus.h"

namespace pondus {

// Each run has its own stop flag and wake-up, so a run that is ending (after a stop from
// inside its own notification) and the run that replaces it never share one.
struct Run {
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> finished{false};  // the thread has left its loop and posts nothing more
    WakeSignal wakeUp;
    NotificationTarget window;
    bool hasWindow = false;
    bool orvel = false;

    bool stopping() const { return stopRequested.load(std::memory_order_acquire); }
    void requestStop() {
        stopRequested.store(true, std::memory_order_release);
        wake();
    }
    void wake() const { wakeUp.signal(); }
    const NotificationTarget *target() const { return hasWindow ? &window : nullptr; }
};

// The run whose thread this is; null on every other thread.
Run *runOfThisThread();
void setRunOfThisThread(Run *run);

// Payloads of the notifications other than the weight: owned by the library, one per kind, so
// a notification still queued when the thread ends stays readable.
struct Payloads {
    uint8_t spec[41];
    uint8_t adVersion[4];
    uint8_t carNo[9];
    uint8_t writeAck[1];
    SpanData span;
    int32_t dataLength;
    int32_t link;
};
extern Payloads payloads;

// A received frame, for the traffic receiver when one is set. verdict as in PondusTraffic.
void postReceived(int verdict, const uint8_t *frame, size_t length);

// The receive loops, each for as long as its run lasts.
void runFrameReceive(Run &run);
void runOrvelLink(Run &run);

}  // namespace pondus
