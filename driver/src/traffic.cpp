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

    void record(const PondusTraffic &traffic) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!set_) return;
            if (queue_.size() >= kQueueLimit) {
                ++skipped_;
                return;
            }
            queue_.push_back(traffic);
            queue_.back().skipped = skipped_;
            skipped_ = 0;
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
                if (stopping_) queue_.clear();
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
        queue_.clear();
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
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            const PondusTraffic traffic = queue_.front();
            queue_.pop_front();
            const PondusWindow target = window_;
            lock.unlock();
            target.post(target.context, WM_SCALE_TRAFFIC, reinterpret_cast<uintptr_t>(&traffic),
                        0);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<PondusTraffic> queue_;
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

void recordTraffic(int direction, int verdict, const uint8_t *bytes, size_t length) {
    if (!trafficWanted()) return;
    PondusTraffic traffic{};
    traffic.direction = direction;
    traffic.verdict = verdict;
    traffic.timeUs = monotonicMicroseconds();
    const size_t kept = std::min(length, sizeof traffic.bytes);
    traffic.length = static_cast<int32_t>(kept);
    std::memcpy(traffic.bytes, bytes, kept);
    if (direction == PONDUS_TRAFFIC_SENT) {
        for (size_t i = 0; i < kept; ++i) {
            if (secretFrameByte(bytes, length, i)) {
                traffic.bytes[i] = '*';
                traffic.secret = 1;
            }
        }
    }
    poster().record(traffic);
}

}  // namespace pondus

extern "C" PONDUS_API int setTrafficWindow(PondusWindow *window) {
    return pondus::guarded(-1, [&] {
        const bool usable = window != nullptr && window->post != nullptr;
        pondus::poster().replace(usable ? window : nullptr);
        return 0;
    });
}
