/*
 * Holds the line counters in relaxed atomics, so that the receive path can add to them while an
 * application thread reads them without a lock. The receive path hands in what it counted since
 * its last report, and a snapshot copies the running totals out for the C export. One instance
 * serves the whole process.
 */
#include "line_statistics.h"

namespace pondus {
namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}

// The weight-check setting is not touched here; openScale stores it right after the reset, while
// it still holds portMutex.
void LineStatistics::reset() {
    for (std::atomic<uint64_t> *count :
         {&weightFrames_, &readReplies_, &writeAcks_, &otherFrames_, &droppedCheckByte_,
          &droppedMalformed_, &droppedOverlong_, &droppedDamaged_, &reconnects_}) {
        count->store(0, kRelaxed);
    }
    active_.store(false, kRelaxed);
}

void LineStatistics::add(const FrameCounts &delta) {
    // Called after every read: most counts have not moved, and an untouched count costs no
    // locked instruction.
    auto add = [](std::atomic<uint64_t> &count, uint64_t by) {
        if (by != 0) count.fetch_add(by, kRelaxed);
    };
    add(weightFrames_, delta.weightFrames);
    add(readReplies_, delta.readReplies);
    add(writeAcks_, delta.writeAcks);
    add(otherFrames_, delta.otherFrames);
    add(droppedCheckByte_, delta.droppedCheckByte);
    add(droppedMalformed_, delta.droppedMalformed);
    add(droppedOverlong_, delta.droppedOverlong);
    add(droppedDamaged_, delta.droppedDamaged);
}

// The totals are loaded one after another, so a snapshot taken during add() may hold the new
// weight frames but not yet the new drops. Each total is whole in itself, but sums across them can
// be briefly out of step.
PondusLineStatistics LineStatistics::snapshot() const {
    PondusLineStatistics out{};
    out.weightFrames = weightFrames_.load(kRelaxed);
    out.readReplies = readReplies_.load(kRelaxed);
    out.writeAcks = writeAcks_.load(kRelaxed);
    out.otherFrames = otherFrames_.load(kRelaxed);
    out.droppedCheckByte = droppedCheckByte_.load(kRelaxed);
    out.droppedMalformed = droppedMalformed_.load(kRelaxed);
    out.droppedOverlong = droppedOverlong_.load(kRelaxed);
    out.droppedDamaged = droppedDamaged_.load(kRelaxed);
    out.reconnects = reconnects_.load(kRelaxed);
    out.weightCheckSetting = setting_.load(kRelaxed);
    out.weightCheckActive = active_.load(kRelaxed) ? 1 : 0;
    return out;
}

LineStatistics &lineStatistics() {
    static LineStatistics &statistics = *new LineStatistics;  // never destroyed, as the driver's state
    return statistics;
}

}  // namespace pondus

extern "C" PONDUS_API int PONDUS_CALL getLineStatistics(PondusLineStatistics *out) {
    if (!out) return -1;
    *out = pondus::lineStatistics().snapshot();
    return 0;
}
