// The current reading and whether valid weight frames still confirm it. A reading is current
// from the valid weight frame that made it until a weight frame is dropped, the line is lost,
// the stream starts afresh, or no valid weight frame comes within the freshness bound; one that
// is not current is never stable in a record a caller reads and is never sold by.
#pragma once

#include <chrono>

#include "driver_state.h"
#include "receive/run.h"

namespace pondus {

using ReadingClock = std::chrono::steady_clock;

// How long a valid weight frame confirms the reading: three times the recent interval between
// them, at least 300 ms and at most 1 s (1 s while the interval is not known yet).
ReadingClock::duration freshnessBound(ReadingClock::duration interval);

// Under dataMutex: whether the reading is current at `now`.
bool readingCurrent(const DriverState &state, ReadingClock::time_point now);

// The current reading no longer shows the platter (the stream started afresh): it stays
// readable, but is neither current nor a weight to sell by until the next weight frame.
void markReadingStale();

// What a receive loop tells of the reading, and the weight notifications it posts. Each
// WM_SCALE_WEIGHT payload is a snapshot of its own from a ring, so a receiver that reads it
// late never sees it change within PONDUS_WEIGHT_POSTS_VALID more posts.
class ReadingReporter {
  public:
    explicit ReadingReporter(const Run &run) : run_(run) {}

    // A valid weight frame made `reading`: it becomes the current one and is posted. weighed:
    // the frame carried a weight to sell by (not a count-mode frame, nor one whose check byte
    // failed while the check is being learned). announce: post it now (the Orvel link posts
    // once per batch instead).
    void confirmed(const ScaleData &reading, bool weighed, bool announce = true);
    // Posts the current record as it is (the Orvel link after each batch).
    void postCurrent();
    // A weight frame was dropped: the reading is not current any more.
    void dropped() { unconfirm(false); }
    // The line was lost: not current, and the frame interval is learned afresh.
    void lineLost() { unconfirm(true); }
    // Milliseconds until the bound of the current reading passes (-1: it is not current), for
    // the wait for the next bytes; and the check once that wait is over.
    int msUntilDue() const;
    void checkBound();

  private:
    void unconfirm(bool forgetInterval);
    void post(const ScaleData &record, intptr_t value);

    const Run &run_;
};

}  // namespace pondus
