#include "traffic.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "driver_state.h"
#include "platform/window_post.h"
#include "driver_threads.h"
#include "pondus.h"
#include "protocol/frames.h"

namespace pondus {

std::atomic<bool> trafficReceiverSet{false};

namespace {

// Frames waiting for a receiver that has fallen behind; beyond this they are counted and
// left out, so a stalled receiver costs memory only up to here.
constexpr size_t kQueueLimit = 4096;

// A frame that comes within this time of the last burst waits for the next one: the poster
// thread then wakes about twenty times a second however fast the line is, not once a frame.
constexpr std::chrono::milliseconds kBurstInterval{50};

uint64_t monotonicMicroseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

class TrafficPoster {
  public:
    // Queues a frame, ready to post or held for its write. Returns its slot, or 0 when no
    // receiver is set or the queue is full.
    uint64_t queue(const PondusTraffic &traffic, bool ready) {
        uint64_t slot = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!current_) return 0;
            if (queue_.size() >= kQueueLimit) {
                ++skipped_;
                return 0;
            }
            queue_.push_back({traffic, ready ? Entry::Ready : Entry::Held});
            Entry &entry = queue_.back();
            // Stamped under the lock, so the times follow the order of the queue (a written
            // frame is stamped again when the port took it, see release).
            entry.traffic.timeUs = monotonicMicroseconds();
            entry.traffic.skipped = skipped_;
            skipped_ = 0;
            slot = frontSlot_ + queue_.size() - 1;
            // A poster that gathers a burst takes the frame when the burst is due.
            if (!posterWaiting_) ready = false;
        }
        if (ready) wake_.notify_all();
        return slot;
    }

    // Posts a held frame once written, or drops it.
    void release(uint64_t slot, bool written) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (slot < frontSlot_ || slot - frontSlot_ >= queue_.size()) return;  // cleared
            size_t at = slot - frontSlot_;
            queue_[at].state = written ? Entry::Ready : Entry::Dropped;
            if (written) {
                // Stamped when the port took it, which a stalled port may do long after the
                // place was held; frames read meanwhile then come before it, in time order.
                // Only one write holds a place at a time, so no other holder's slot moves.
                const uint64_t taken = monotonicMicroseconds();
                queue_[at].traffic.timeUs = taken;
                while (at + 1 < queue_.size() && queue_[at + 1].state != Entry::Held &&
                       queue_[at + 1].traffic.timeUs < taken) {
                    std::swap(queue_[at], queue_[at + 1]);
                    // What was left out stays said where it was left out.
                    std::swap(queue_[at].traffic.skipped, queue_[at + 1].traffic.skipped);
                    ++at;
                }
            }
            if (!posterWaiting_) return;
        }
        wake_.notify_all();
    }

    void replace(const NotificationTarget *window) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (runOfThisThread) {
                // Called from inside a post. The poster that is current takes the new window
                // for its next post, or ends when this post returns; one that another caller
                // has ended meanwhile stays ended, and the call is that caller's to decide.
                if (runOfThisThread != current_.get()) return;
                if (window) {
                    current_->window = *window;
                } else {
                    endCurrent();
                    trafficReceiverSet.store(false, std::memory_order_relaxed);
                }
                return;
            }
        }
        // One replacement at a time: each ends the poster it finds and may start the next. The
        // receive thread gives up waiting for the lock once its own end is asked for.
        std::unique_lock<std::mutex> serial = lockUnlessEnding(replacing_);
        if (!serial.owns_lock()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            endCurrent();
            trafficReceiverSet.store(false, std::memory_order_relaxed);
        }
        wake_.notify_all();
        // Once the call returns no post reaches the window it replaced: the old poster is
        // waited for. The receive thread waits only until its own end is asked for (the
        // poster may be waiting for it); the new poster then waits for the old one itself.
        if (thread_.joinable()) {
            if (!onDriverThread() ||
                waitUnlessEnding([this] { return threadRun_->finished.load(); })) {
                thread_.join();
            }
        }
        if (!window) return;
        auto run = std::make_shared<Run>();
        run->window = *window;
        auto predecessor = std::make_shared<std::thread>(std::move(thread_));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            current_ = run;
            skipped_ = 0;
            trafficReceiverSet.store(true, std::memory_order_relaxed);
        }
        try {
            thread_ = std::thread([this, run, predecessor] {
                enterDriverThread(&run->ending);
                runOfThisThread = run.get();
                if (predecessor->joinable()) predecessor->join();
                post(*run);
                run->finished.store(true);
            });
        } catch (const std::system_error &) {
            thread_ = std::move(*predecessor);
            std::lock_guard<std::mutex> lock(mutex_);
            endCurrent();
            trafficReceiverSet.store(false, std::memory_order_relaxed);
            throw;
        }
        threadRun_ = run;
        endDriverThreadsAtExit();
    }

    // At exit: ends the poster and gives it a moment, unless it is the caller.
    void endAtExit() {
        std::shared_ptr<Run> run;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            run = current_;
            endCurrent();
            trafficReceiverSet.store(false, std::memory_order_relaxed);
        }
        wake_.notify_all();
        if (!run || run.get() == runOfThisThread) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!run->finished.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

  private:
    struct Entry {
        PondusTraffic traffic;
        enum State { Held, Ready, Dropped } state;
    };

    // One poster thread's run: its window, the flag that ends it, and whether it has ended.
    struct Run {
        NotificationTarget window;  // under mutex_
        std::atomic<bool> ending{false};
        std::atomic<bool> finished{false};
    };

    // Under mutex_: the current poster ends, and the frames it had not posted are dropped.
    std::shared_ptr<Run> endCurrent() {
        std::shared_ptr<Run> ended = std::move(current_);
        if (ended) ended->ending.store(true);
        frontSlot_ += queue_.size();
        queue_.clear();
        return ended;
    }

    void post(Run &run) {
        std::unique_lock<std::mutex> lock(mutex_);
        auto burstDue = std::chrono::steady_clock::now();
        for (;;) {
            // A frame held for its write keeps the ones after it waiting; writes are bounded.
            const auto postable = [&] {
                return !queue_.empty() && queue_.front().state != Entry::Held;
            };
            if (!postable()) {
                posterWaiting_ = true;
                wake_.wait(lock, [&] { return run.ending.load() || postable(); });
                posterWaiting_ = false;
                if (run.ending.load()) return;
                // The frames that come until the burst is due join it (only an end wakes
                // this wait).
                if (std::chrono::steady_clock::now() < burstDue) {
                    wake_.wait_until(lock, burstDue, [&] { return run.ending.load(); });
                }
                burstDue = std::chrono::steady_clock::now() + kBurstInterval;
            }
            if (run.ending.load()) return;
            const Entry entry = queue_.front();
            queue_.pop_front();
            ++frontSlot_;
            if (entry.state == Entry::Dropped) continue;
            // The payload stays the driver's for the next kTrafficPayloads - 1 posts: a
            // window that reads its messages later (Windows) still finds its frame.
            PondusTraffic &payload = payloads_[nextPayload_++ % kTrafficPayloads];
            payload = entry.traffic;
            const NotificationTarget target = run.window;
            lock.unlock();
            target.post(WM_SCALE_TRAFFIC, &payload);
            lock.lock();
        }
    }

    static thread_local Run *runOfThisThread;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Entry> queue_;
    static constexpr size_t kTrafficPayloads = 256;
    PondusTraffic payloads_[kTrafficPayloads]{};  // written by the poster thread only
    size_t nextPayload_ = 0;                      // under mutex_
    uint64_t frontSlot_ = 1;  // the slot of queue_.front(); slot 0 means none
    uint32_t skipped_ = 0;
    std::shared_ptr<Run> current_;  // the poster that posts the queue; null: no receiver
    bool posterWaiting_ = false;    // the poster waits for a frame (not for its next burst)
    std::mutex replacing_;
    // Under replacing_: the latest poster thread, with its run; joined by the next
    // replacement, or by the poster after it.
    std::thread thread_;
    std::shared_ptr<Run> threadRun_;
};

thread_local TrafficPoster::Run *TrafficPoster::runOfThisThread = nullptr;

// Never destroyed: a poster may still run while the process exits.
TrafficPoster &poster() {
    static TrafficPoster &instance = *new TrafficPoster;
    return instance;
}

}  // namespace

void recordReceived(int verdict, const uint8_t *bytes, size_t length) {
    if (!trafficWanted()) return;
    PondusTraffic traffic{};
    traffic.direction = PONDUS_TRAFFIC_RECEIVED;
    traffic.verdict = verdict;
    traffic.length = static_cast<int32_t>(std::min(length, sizeof traffic.bytes));
    std::memcpy(traffic.bytes, bytes, static_cast<size_t>(traffic.length));
    poster().queue(traffic, true);
}

SentTraffic::SentTraffic(const uint8_t *bytes, size_t length) {
    if (!trafficWanted()) return;
    PondusTraffic traffic{};
    traffic.direction = PONDUS_TRAFFIC_SENT;
    const size_t kept = std::min(length, sizeof traffic.bytes);
    traffic.length = static_cast<int32_t>(kept);
    std::memcpy(traffic.bytes, bytes, kept);
    for (size_t i = 0; i < kept; ++i) {
        if (secretFrameByte(bytes, length, i)) {
            traffic.bytes[i] = '*';
            traffic.secret = 1;
        }
    }
    slot_ = poster().queue(traffic, false);
}

SentTraffic::~SentTraffic() {
    written(false);
}

void SentTraffic::written(bool ok) {
    if (slot_ == 0) return;
    poster().release(slot_, ok);
    slot_ = 0;
}

void endTrafficPosterAtExit() {
    poster().endAtExit();
}

}  // namespace pondus

extern "C" PONDUS_API int PONDUS_CALL setTrafficWindow(PondusWindowHandle window) {
    return pondus::guarded(-1, [&] {
        const pondus::NotificationTarget target(window);
        pondus::poster().replace(target.receives() ? &target : nullptr);
        return 0;
    });
}
