#include "power_on_zero.h"

#include <system_error>

#include "pondus.h"

namespace demojol {

PowerOnZero::PowerOnZero(AppState &state, std::atomic<int> &lastReplyStatus,
                         const std::atomic<bool> &bootAnyway, ToUiThread toUiThread,
                         ShowBox showBox, RequestSpecRead requestSpecRead, Running running)
    : state_(state),
      lastReplyStatus_(lastReplyStatus),
      bootAnyway_(bootAnyway),
      toUiThread_(std::move(toUiThread)),
      showBox_(std::move(showBox)),
      requestSpecRead_(std::move(requestSpecRead)),
      running_(std::move(running)) {}

PowerOnZero::~PowerOnZero() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancel_ = true;
    }
    cancelled_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool PowerOnZero::start() {
    // The thread of the previous phase has ended or is about to: it sets active_ last.
    if (thread_.joinable()) thread_.join();
    active_ = true;
    try {
        thread_ = std::thread(&PowerOnZero::run, this);
    } catch (const std::system_error &) {
        active_ = false;
        return false;
    }
    return true;
}

bool PowerOnZero::pause(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !cancelled_.wait_for(lock, duration, [this] { return cancel_; });
}

void PowerOnZero::run() {
    using namespace std::chrono_literals;
    const auto showBox = [this](bool visible, bool noAnswer) {
        toUiThread_([show = showBox_, visible, noAnswer] { show(visible, noAnswer); });
    };
    // Only an answer of this phase ends the search: one left from the last run (a block read
    // while the scale ran) would skip the zero command altogether.
    lastReplyStatus_ = 0;
    // The first zero command goes out a second after the start, with the stream up by then.
    if (!pause(1000ms)) {
        active_ = false;
        return;
    }
    // Any successful write acknowledgement ends the search, normally the board's answer to
    // the zero command; after a confirmed "Boot Anyway" no zero command is sent at all.
    bool answered = false;
    bool sent = false;
    while (lastReplyStatus_ != 1 && !bootAnyway_) {
        // A refusal leaves its status until the next command: any status but 0 is an answer.
        if (lastReplyStatus_ != 0) answered = true;
        zeroResetPowerOn();
        showBox(true, sent && !answered);
        sent = true;
        if (!pause(1000ms)) {
            active_ = false;
            return;
        }
    }
    showBox(false, false);
    // Cleared before the read is requested, so that the zero's answer is not taken for the
    // read's; the command worker clears it again before it sends the read.
    lastReplyStatus_ = 0;
    if (usesLongLayout(state_.adType)) requestSpecRead_();
    ScaleXonOff(0x11);
    state_.scaleRunning = true;
    running_();
    active_ = false;
}

}  // namespace demojol
