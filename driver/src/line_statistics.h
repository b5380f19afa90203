// Counters of what the receive path has seen on the open port, shared between the
// receive thread (the only writer of the counts) and getLineStatistics.
#pragma once

#include <atomic>
#include <cstdint>

#include "pondus.h"
#include "protocol/frame_counts.h"

namespace pondus {

class LineStatistics {
  public:
    // A new port: every count starts from zero.
    void reset();
    // Adds what one receive thread counted since its last report.
    void add(const FrameCounts &delta);
    void countReconnect() { reconnects_.fetch_add(1, std::memory_order_relaxed); }
    void setWeightCheck(int setting, bool active) {
        setting_.store(setting, std::memory_order_relaxed);
        active_.store(active, std::memory_order_relaxed);
    }
    void setWeightCheckActive(bool active) { active_.store(active, std::memory_order_relaxed); }
    PondusLineStatistics snapshot() const;

  private:
    std::atomic<uint64_t> weightFrames_{0}, readReplies_{0}, writeAcks_{0}, otherFrames_{0},
        droppedCheckByte_{0}, droppedMalformed_{0}, droppedOverlong_{0}, droppedDamaged_{0},
        reconnects_{0};
    std::atomic<int> setting_{PONDUS_WEIGHT_CHECK_AUTO};
    std::atomic<bool> active_{false};
};

LineStatistics &lineStatistics();

}  // namespace pondus
