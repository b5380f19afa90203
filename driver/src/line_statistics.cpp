#include "line_statistics.h"

namespace pondus {
namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}

void LineStatistics::reset() {
    for (std::atomic<uint64_t> *count :
         {&weightFrames_, &readReplies_, &writeAcks_, &otherFrames_, &droppedCheckByte_,
          &droppedMalformed_, &droppedOverlong_, &droppedDamaged_, &reconnects_}) {
        count->store(0, kRelaxed);
    }
    active_.store(false, kRelaxed);
}

void LineStatistics::add(const FrameCounts &delta) {
    weightFrames_.fetch_add(delta.weightFrames, kRelaxed);
    readReplies_.fetch_add(delta.readReplies, kRelaxed);
    writeAcks_.fetch_add(delta.writeAcks, kRelaxed);
    otherFrames_.fetch_add(delta.otherFrames, kRelaxed);
    droppedCheckByte_.fetch_add(delta.droppedCheckByte, kRelaxed);
    droppedMalformed_.fetch_add(delta.droppedMalformed, kRelaxed);
    droppedOverlong_.fetch_add(delta.droppedOverlong, kRelaxed);
    droppedDamaged_.fetch_add(delta.droppedDamaged, kRelaxed);
}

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
    static LineStatistics statistics;
    return statistics;
}

}  // namespace pondus

extern "C" PONDUS_API int getLineStatistics(PondusLineStatistics *out) {
    if (!out) return -1;
    *out = pondus::lineStatistics().snapshot();
    return 0;
}
