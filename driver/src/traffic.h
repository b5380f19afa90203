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

// Queues one frame for the traffic receiver, if one is set, stamped with the monotonic clock;
// never calls out. direction and verdict as in PondusTraffic; the secret bytes of a checksum
// frame are masked here.
void recordTraffic(int direction, int verdict, const uint8_t *bytes, size_t length);

}  // namespace pondus
