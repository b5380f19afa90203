// The transmission lock: one transmission on the line at a time, its waiters served in the
// order they came, so that a thread sending back to back never starves another. A waiter
// gives up only when it is told to (its call interrupted) or when the line stalls: no
// transmission has ended for its whole bound, however many went before it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace pondus {

class TransmitLock {
  public:
    using Clock = std::chrono::steady_clock;

    // Waits its turn. False when giveUp() held or the lock went from no holder to another for
    // stallBound; then the lock is not held. urgent: served before those already waiting (a
    // stop's XOFF), and while it waits, whileWaiting() is called now and then (it interrupts
    // the holder). giveUp is asked at least every few milliseconds.
    template <class GiveUp, class WhileWaiting>
    bool lockInTurn(Clock::duration stallBound, bool urgent, GiveUp &&giveUp,
                    WhileWaiting &&whileWaiting) {
        std::unique_lock<std::mutex> lock(mutex_);
        const uint64_t ticket = nextTicket_++;
        if (urgent) {
            waiting_.push_front(ticket);
        } else {
            waiting_.push_back(ticket);
        }
        uint64_t progressSeen = progress_;
        Clock::time_point stalledAt = Clock::now() + stallBound;
        while (held_ || waiting_.front() != ticket) {
            lock.unlock();
            const bool stop = giveUp();
            if (!stop && urgent) whileWaiting();
            lock.lock();
            if (!held_ && waiting_.front() == ticket) break;
            if (progress_ != progressSeen) {
                progressSeen = progress_;
                stalledAt = Clock::now() + stallBound;
            }
            if (stop || Clock::now() >= stalledAt) {
                leave(ticket);
                return false;
            }
            // Interruptions do not notify this lock: they are looked for between short waits.
            changed_.wait_until(lock, std::min(stalledAt, Clock::now() + kLookAgain));
        }
        waiting_.pop_front();
        held_ = true;
        return true;
    }

    void unlock() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
            ++progress_;
        }
        changed_.notify_all();
    }

  private:
    static constexpr auto kLookAgain = std::chrono::milliseconds(2);

    // Under mutex_: a waiter gives up its place; the next one may go.
    void leave(uint64_t ticket) {
        for (auto at = waiting_.begin(); at != waiting_.end(); ++at) {
            if (*at == ticket) {
                waiting_.erase(at);
                break;
            }
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    uint64_t nextTicket_ = 0;
    uint64_t progress_ = 0;  // transmissions ended so far
    std::deque<uint64_t> waiting_;
};

}  // namespace pondus
