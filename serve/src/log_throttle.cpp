/*
 * Counts lines in windows: admit() lets the first linesPerWindow_ through and adds the rest to
 * held_, and the first admit() of a later window, or summarize(), turns that tally into one line
 * and resets it. One mutex guards the state they share. A window begins with the first admit()
 * after the last one has ended, not on a fixed grid.
 */
#include "log_throttle.h"

namespace pondus::serve {

LogThrottle::LogThrottle(std::string what, size_t linesPerWindow, Clock::duration window)
    : what_(std::move(what)), linesPerWindow_(linesPerWindow), window_(window) {}

LogThrottle::Decision LogThrottle::admit(Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    Decision decision;
    if (!open_ || now >= start_ + window_) {
        decision.summary = summaryLocked(now);
        open_ = true;
        start_ = now;
        written_ = 0;
    }
    if (written_ < linesPerWindow_) {
        ++written_;
        decision.write = true;
    } else {
        // True when held_ goes from 0 to 1, so one tally asks for one watch.
        decision.watch = held_++ == 0;
    }
    return decision;
}

std::string LogThrottle::summarize(Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    return summaryLocked(now);
}

LogThrottle::Clock::time_point LogThrottle::windowEnd() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return start_ + window_;
}

std::string LogThrottle::summaryLocked(Clock::time_point now) {
    if (held_ == 0) return {};
    // The window's length, or less at a stop; whole seconds, rounded up.
    const auto span = std::min(now - start_, window_);
    const auto seconds = std::max<long long>(
        1, std::chrono::ceil<std::chrono::seconds>(span).count());
    std::string line = "... " + std::to_string(held_) + " more " + what_ + " in the last " +
                       std::to_string(seconds) + " s";
    held_ = 0;
    return line;
}

}  // namespace pondus::serve
