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
#include "pondus.h"
#include "protocol/frames.h"

namespace pondus {

std::atomic<bool> trafficReceiverSet{false};

namespace {

// Frames waiting for a receiver that has fallen behind; beyond this they are counted and
// left out, so a stalled receiver costs memory only up to here.
constexpr size_t kQueueLimit = 4096;

uint64_t monotonicMicroseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

class TrafficPoster {
  public:
    ~TrafficPoster() { replace(nullptr); }

    // Queues a frame, ready to post or held for its write. Returns its slot, or 0 when no
    // receiver is set or the queue is full.
    uint64_t queue(const PondusTraffic &traffic, bool ready) {
        uint64_t slot = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!set_) return 0;
            if (queue_.size() >= kQueueLimit) {
                ++skipped_;
                return 0;
            }
            queue_.push_back({traffic, ready ? Entry::Ready : Entry::Held});
            Entry &entry = queue_.back();
            // Stamped under the lock, so the times follow the order of the queue.
            entry.traffic.timeUs = monotonicMicroseconds();
            entry.traffic.skipped = skipped_;
            skipped_ = 0;
            slot = frontSlot_ + queue_.size() - 1;
        }
        if (ready) wake_.notify_one();
        return slot;
    }

    // Posts a held frame once written, or drops it.
    void release(uint64_t slot, bool written) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (slot < frontSlot_ || slot - frontSlot_ >= queue_.size()) return;  // cleared
            queue_[slot - frontSlot_].state = written ? Entry::Ready : Entry::Dropped;
        }
        wake_.notify_one();
    }

    void replace(const PondusWindow *window) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (posterId_ == std::this_thread::get_id()) {
                // Called from inside a post: the poster takes the new window for its next
                // post, or ends when this post returns. A poster that another caller is
                // ending meanwhile stays ended.
                if (stopping_) return;
                set_ = window != nullptr;
                if (set_) window_ = *window;
                stopping_ = !set_;
                if (stopping_) clearQueue();
                trafficReceiverSet.store(set_, std::memory_order_relaxed);
                return;
            }
        }
        // One replacement at a time: each ends the poster it finds and may start the next.
        std::lock_guard<std::mutex> serial(replacing_);
        std::unique_lock<std::mutex> lock(mutex_);
        stopping_ = true;
        set_ = false;
        trafficReceiverSet.store(false, std::memory_order_relaxed);
        clearQueue();
        lock.unlock();
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        lock.lock();
        posterId_ = {};
        if (!window) return;
        window_ = *window;
        set_ = true;
        stopping_ = false;
        skipped_ = 0;
        thread_ = std::thread([this] { run(); });
        posterId_ = thread_.get_id();
        trafficReceiverSet.store(true, std::memory_order_relaxed);
    }

  private:
    struct Entry {
        PondusTraffic traffic;
        enum State { Held, Ready, Dropped } state;
    };

    void clearQueue() {
        frontSlot_ += queue_.size();
        queue_.clear();
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // A frame held for its write keeps the ones after it waiting; writes are bounded.
            wake_.wait(lock, [&] {
                return stopping_ || (!queue_.empty() && queue_.front().state != Entry::Held);
            });
            if (stopping_) return;
            const Entry entry = queue_.front();
            queue_.pop_front();
            ++frontSlot_;
            if (entry.state == Entry::Dropped) continue;
            const PondusTraffic traffic = entry.traffic;
            const PondusWindow target = window_;
            lock.unlock();
            target.post(target.context, WM_SCALE_TRAFFIC, reinterpret_cast<uintptr_t>(&traffic),
                        0);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Entry> queue_;
    uint64_t frontSlot_ = 1;  // the slot of queue_.front(); slot 0 means none
    uint32_t skipped_ = 0;
    PondusWindow window_{};
    bool set_ = false;
    bool stopping_ = false;
    std::mutex replacing_;
    std::thread thread_;  // started and joined under replacing_ only
    std::thread::id posterId_;
};

TrafficPoster &poster() {
    static TrafficPoster instance;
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

}  // namespace pondus

extern "C" PONDUS_API int setTrafficWindow(PondusWindow *window) {
    return pondus::guarded(-1, [&] {
        const bool usable = window != nullptr && window->post != nullptr;
        pondus::poster().replace(usable ? window : nullptr);
        return 0;
    });
}
