/*
 * Compares the line counters at each look with those of the look before, so a verdict rests on
 * what arrived in between and on the time since the weight frame count last changed. start takes
 * the baseline the first look subtracts, and look stores the new counts before it judges, so
 * whichever verdict it returns, the next look starts from a fresh baseline.
 */
#include "reading_watch.h"

namespace demojol {

namespace {

std::uint64_t droppedOf(const PondusLineStatistics &s) {
    return s.droppedCheckByte + s.droppedMalformed + s.droppedOverlong + s.droppedDamaged;
}

}  // namespace

void ReadingWatch::start(std::int64_t nowMs, const PondusLineStatistics &statistics) {
    weightFrames_ = statistics.weightFrames;
    dropped_ = droppedOf(statistics);
    unread_ = dropped_ + statistics.otherFrames;
    unreadSinceReading_ = 0;
    lastReadingMs_ = nowMs;
    dropping_ = false;
}

std::optional<ReadingWatch::NotCurrent> ReadingWatch::look(std::int64_t nowMs,
                                                           bool driverSaysCurrent,
                                                           const PondusLineStatistics &statistics,
                                                           const QString &family) {
    const std::uint64_t dropped = droppedOf(statistics);
    const std::uint64_t unread = dropped + statistics.otherFrames;
    const bool newReadings = statistics.weightFrames != weightFrames_;
    dropping_ = dropped != dropped_;
    if (newReadings) {
        lastReadingMs_ = nowMs;
        unreadSinceReading_ = 0;
    }
    // Added after the reset above, so unread frames that share an interval with a reading still
    // count: two drops beside one weight frame leave 2, not 0.
    unreadSinceReading_ += unread - unread_;
    weightFrames_ = statistics.weightFrames;
    dropped_ = dropped;
    unread_ = unread;

    const std::int64_t silence = nowMs - lastReadingMs_;
    const bool silent = silence >= kSilenceMs;
    // Drops are reported at once, frames of other kinds only after a second of silence. One new
    // reading rules this case out and leaves any drops to the next test.
    if (!newReadings && (silent || dropping_) && unreadSinceReading_ > 0) {
        // Frames come, and none of them is a reading for this family.
        return NotCurrent{
            QStringLiteral("no valid weight frames for %1: is the AD-Type right?").arg(family),
            true};
    }
    if (dropping_) {
        return NotCurrent{
            QStringLiteral("weight frames dropped: check the cable and the line settings"), true};
    }
    if (silent) {
        return NotCurrent{QStringLiteral("no weight frames from the board"),
                          silence >= kLongSilenceMs};
    }
    if (!driverSaysCurrent) {
        return NotCurrent{QStringLiteral("the driver does not confirm the reading"), false};
    }
    return std::nullopt;
}

}  // namespace demojol
