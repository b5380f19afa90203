#include "traffic.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "driver_state.h"
#include "pondus.h"
#include "protocol/frames.h"

namespace pondus {
namespace {

// The receiver, and how many posts to it are under way. A post runs without the lock held, so
// a receiver may call any export; setTrafficWindow waits for the posts of other threads.
struct TrafficReceiver {
    std::mutex mutex;
    std::condition_variable idle;
    PondusWindow window{};
    bool set = false;
    int inFlight = 0;
    std::atomic<bool> wanted{false};
};

TrafficReceiver &receiver() {
    static TrafficReceiver instance;
    return instance;
}

// Posts of this thread under way: a receiver that replaces itself from inside its own post
// must not wait for that post.
thread_local int postsOfThisThread = 0;

uint64_t monotonicMicroseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

void post(int direction, int verdict, const uint8_t *bytes, size_t length, uint64_t timeUs) {
    TrafficReceiver &r = receiver();
    PondusTraffic traffic{};
    traffic.direction = direction;
    traffic.verdict = verdict;
    traffic.timeUs = timeUs;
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
    PondusWindow target;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (!r.set) return;
        target = r.window;
        ++r.inFlight;
    }
    ++postsOfThisThread;
    target.post(target.context, WM_SCALE_TRAFFIC, reinterpret_cast<uintptr_t>(&traffic), 0);
    --postsOfThisThread;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        --r.inFlight;
    }
    r.idle.notify_all();
}

}  // namespace

bool trafficWanted() {
    return receiver().wanted.load(std::memory_order_relaxed);
}

void postTraffic(int direction, int verdict, const uint8_t *bytes, size_t length) {
    if (!trafficWanted()) return;
    post(direction, verdict, bytes, length, monotonicMicroseconds());
}

SentTraffic::~SentTraffic() {
    for (const Piece &piece : pieces_) {
        post(PONDUS_TRAFFIC_SENT, 0, piece.bytes.data(), piece.bytes.size(), piece.timeUs);
    }
}

void SentTraffic::note(const uint8_t *bytes, size_t size) {
    if (!trafficWanted()) return;
    pieces_.push_back({monotonicMicroseconds(), std::vector<uint8_t>(bytes, bytes + size)});
}

}  // namespace pondus

extern "C" PONDUS_API int setTrafficWindow(PondusWindow *window) {
    return pondus::guarded(-1, [&] {
        pondus::TrafficReceiver &r = pondus::receiver();
        std::unique_lock<std::mutex> lock(r.mutex);
        r.set = window != nullptr && window->post != nullptr;
        r.window = r.set ? *window : PondusWindow{};
        r.wanted.store(r.set, std::memory_order_relaxed);
        r.idle.wait(lock, [&] { return r.inFlight <= pondus::postsOfThisThread; });
        return 0;
    });
}
