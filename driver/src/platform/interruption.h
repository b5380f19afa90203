// Ending the long calls at once. A command call holds the token of the moment it began;
// stopScale and exitScale interrupt every token in use, so the calls' pauses end, their
// waits for a stalled port end, and they send nothing more. Calls that begin afterwards
// take a fresh token.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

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
    // Becomes readable when the token is interrupted, for waits in poll(); -1 when the
    // descriptor could not be made (such waits then end by their own time-out).
    int descriptor() const { return fd_; }
    void interrupt();

  private:
    std::atomic<bool> interrupted_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    int fd_;
};

using Call = std::shared_ptr<CallToken>;

// The token for a call that begins now.
Call beginCall();

// Interrupts every call in flight.
void interruptCalls();

}  // namespace pondus
