// What a receive path counted: frames taken by kind, and frames dropped by reason.
#pragma once

#include <cstdint>

namespace pondus {

struct FrameCounts {
    uint64_t weightFrames = 0;
    uint64_t readReplies = 0;
    uint64_t writeAcks = 0;
    uint64_t otherFrames = 0;
    uint64_t droppedCheckByte = 0;
    uint64_t droppedMalformed = 0;
    uint64_t droppedOverlong = 0;
    uint64_t droppedDamaged = 0;

    bool operator==(const FrameCounts &) const = default;
};

}  // namespace pondus
