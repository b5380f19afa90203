// A PondusWindow that copies every notification's payload as it is posted, so a test
// can wait for notifications and look at them afterwards.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "pondus.h"

namespace pondus::test {

// Notifications go from the driver's call to post into one list guarded by a mutex, and test
// threads read them back as copies or block on a condition variable until the list holds what they
// want. Both waits search everything kept since construction or the last clear, so an old match
// ends a wait at once. The recorder must outlive the driver's use of its window, because that
// window carries a raw pointer back to it.
struct Notification {
    unsigned message;
    std::vector<uint8_t> payload;
    std::chrono::steady_clock::time_point at;
    intptr_t value = 0;  // lParam

    template <class T>
    T as() const {
        // Starts zeroed and copies the shorter of the two sizes, so a short payload leaves the
        // remaining bytes zero. T must be trivially copyable.
        T value{};
        std::memcpy(&value, payload.data(), std::min(sizeof value, payload.size()));
        return value;
    }
};

class RecordingWindow {
public:
    RecordingWindow() : window_{&RecordingWindow::post, this} {}
    PondusWindow *window() { return &window_; }

    std::vector<Notification> all() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return notifications_;
    }
    std::vector<Notification> of(unsigned message) const {
        std::vector<Notification> found;
        // Walks a snapshot, so the mutex, which is not recursive, is not held here.
        for (const Notification &n : all()) {
            if (n.message == message) found.push_back(n);
        }
        return found;
    }
    // The WM_SCALE_WEIGHT notifications of readings from valid frames (not those that say the
    // reading stopped being current).
    std::vector<Notification> readings() const {
        std::vector<Notification> found;
        for (const Notification &n : of(WM_SCALE_WEIGHT)) {
            if (n.value == 0) found.push_back(n);
        }
        return found;
    }
    // Waits until a notification of this kind satisfies the predicate.
    bool waitFor(unsigned message, const std::function<bool(const Notification &)> &predicate,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate runs with mutex_ held, so it must not call this recorder's own methods,
        // which would lock it again.
        return changed_.wait_for(lock, timeout, [&] {
            for (const Notification &n : notifications_) {
                if (n.message == message && predicate(n)) return true;
            }
            return false;
        });
    }
    bool waitForCount(unsigned message, size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            size_t seen = 0;
            // Each match adds 1. With 2 acknowledgements already kept, waiting for 3 returns on
            // the next one, found at index 2 of of().
            for (const Notification &n : notifications_) seen += n.message == message;
            return seen >= count;
        });
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        notifications_.clear();
    }

private:
    // wParam carries no length, so the size comes from the message kind. A size larger than the
    // posted record would make post read past its end.
    static size_t payloadSize(unsigned message) {
        switch (message) {
            case WM_SCALE_WEIGHT: return sizeof(ScaleData);
            case WM_SCALE_SPEC: return 41;
            case WM_SCALE_ADVERSION: return 4;
            case WM_SCALE_CARNO: return 9;
            case WM_SCALE_WRITEACK: return 1;
            case WM_SCALE_SPAN: return sizeof(SpanData);
            case WM_SCALE_TRAFFIC: return sizeof(PondusTraffic);
            default: return 4;
        }
    }
    static void post(void *context, unsigned message, uintptr_t wParam, intptr_t lParam) {
        auto *self = static_cast<RecordingWindow *>(context);
        const auto *bytes = reinterpret_cast<const uint8_t *>(wParam);
        // The bytes are copied before post returns, so later reads don't depend on how long the
        // sender keeps its record.
        Notification n{message, std::vector<uint8_t>(bytes, bytes + payloadSize(message)),
                       std::chrono::steady_clock::now(), lParam};
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->notifications_.push_back(std::move(n));
        }
        self->changed_.notify_all();
    }

    PondusWindow window_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Notification> notifications_;
};

// A predicate for RecordingWindow::waitFor: a WM_SCALE_LINK notification with this state.
inline auto linkIs(int32_t state) {
    // Reads the first four payload bytes, the size payloadSize gives kinds it doesn't list.
    return [state](const Notification &n) { return n.as<int32_t>() == state; };
}

}  // namespace pondus::test
