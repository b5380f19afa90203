// Ending the long calls at once. A command call holds the token of the moment it began;
// stopScale and exitScale interrupt every token in use, so the calls' pauses end, their
// waits for a stalled port end, and they send nothing more. Calls that begin afterwards
// take a fresh token.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/wake_signal.h"

namespace pondus {

class CallToken {
  public:
    CallToken();
    ~CallToken();
    CallToken(const CallToken &) = delete;
    CallToken &operator=(const CallToken &) = delete;

    bool interrupted() const { return interrupted_.load(std::memory_order_acquire); }
    // Sleeps for the pause; false when the token was interrupted before or during it.
    bool pause(int milliseconds);
    // Signalled when the token is interrupted, for a write's wait on the port; null when
    // the system gave no wake-up (such waits then end by their own time-out).
    const WakeSignal *wake() const { return wake_.valid() ? &wake_ : nullptr; }
    void interrupt();

  private:
    std::atomic<bool> interrupted_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    WakeSignal wake_;
};

using Call = std::shared_ptr<CallToken>;

// The token for a call that begins now.
Call beginCall();

// Interrupts every call in flight.
void interruptCalls();

}  // namespace pondus
