// Log lines that a client can cause at will (a refused request: a foreign page's <img> asks for
// a path that is not there, a script repeats a bad call): the first few in a window are
// written, the rest are counted and told in one line when the window is over, so that a flood
// can neither fill the journal nor make it drop the lines that matter. Pure and thread-safe:
// the time is the caller's.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace pondus::serve {

class LogThrottle {
  public:
    using Clock = std::chrono::steady_clock;

    // `what` names the lines in the summary ("refused requests"): "... 20512 more refused
    // requests in the last 10 s".
    LogThrottle(std::string what, size_t linesPerWindow, Clock::duration window);

    struct Decision {
        bool write = false;   // write this line
        std::string summary;  // to write first: what the last window held back, or empty
        bool watch = false;   // the first line held back: call summarize() at windowEnd()
    };
    Decision admit(Clock::time_point now);
    // What was held back, as a line, empty when nothing was; counting starts again. When the
    // window is over, and at the stop.
    std::string summarize(Clock::time_point now);
    Clock::time_point windowEnd() const;

  private:
    std::string summaryLocked(Clock::time_point now);

    const std::string what_;
    const size_t linesPerWindow_;
    const Clock::duration window_;
    mutable std::mutex mutex_;
    Clock::time_point start_{};
    bool open_ = false;
    size_t written_ = 0;
    size_t held_ = 0;
};

}  // namespace pondus::serve
