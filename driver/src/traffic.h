// The traffic receiver: a second window that sees every frame on the line, for monitors.
// Frames are queued where they are read or written and posted in that order from a thread of
// their own, so that no receiver runs while the driver holds a lock or the line. Without a
// receiver the paths pay one relaxed load per frame.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace pondus {

// Set while a traffic receiver is; read on every frame, so kept apart from the receiver.
extern std::atomic<bool> trafficReceiverSet;

// Whether a traffic receiver is set.
inline bool trafficWanted() {
    return trafficReceiverSet.load(std::memory_order_relaxed);
}

// At exit: ends the traffic poster and waits a moment for it (unless it is the caller).
void endTrafficPosterAtExit();

// Queues one received frame for the traffic receiver, if one is set, stamped with the
// monotonic clock; never calls out. verdict as in PondusTraffic.
void recordReceived(int verdict, const uint8_t *bytes, size_t length);

// A place in the traffic queue held for bytes about to be written: taken before the write, so
// that an answer read while the write is still returning never comes before it, and filled
// or given up once the write is over. The secret bytes of a checksum frame are masked here.
class SentTraffic {
  public:
    SentTraffic(const uint8_t *bytes, size_t length);  // nothing when no receiver is set
    SentTraffic(const SentTraffic &) = delete;
    SentTraffic &operator=(const SentTraffic &) = delete;
    ~SentTraffic();  // gives the place up when the write did not report
    void written(bool ok);

  private:
    uint64_t slot_ = 0;  // 0: none held
};

}  // namespace pondus
