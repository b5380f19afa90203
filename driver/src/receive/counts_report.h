// Adds what a receive loop counted since its last report to the line statistics.
#pragma once

#include "line_statistics.h"
#include "protocol/frame_counts.h"

namespace pondus {

class CountsReport {
  public:
    // `now` holds running totals, not increments: with 5 weight frames reported before and 8 now,
    // 3 are added. Unchanged totals add zero, so a loop may report at a weight frame and again
    // after its batch.
    void report(const FrameCounts &now) {
        FrameCounts delta;
        delta.weightFrames = now.weightFrames - last_.weightFrames;
        delta.readReplies = now.readReplies - last_.readReplies;
        delta.writeAcks = now.writeAcks - last_.writeAcks;
        delta.otherFrames = now.otherFrames - last_.otherFrames;
        delta.droppedCheckByte = now.droppedCheckByte - last_.droppedCheckByte;
        delta.droppedMalformed = now.droppedMalformed - last_.droppedMalformed;
        delta.droppedOverlong = now.droppedOverlong - last_.droppedOverlong;
        delta.droppedDamaged = now.droppedDamaged - last_.droppedDamaged;
        lineStatistics().add(delta);
        last_ = now;
    }

  private:
    // Totals already reported, so one object must follow one set of counters.
    FrameCounts last_;
};

}  // namespace pondus
