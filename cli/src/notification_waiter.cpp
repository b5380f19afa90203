#include "notification_waiter.h"

#include <algorithm>

namespace pondus::cli {
namespace {

// A board streams up to 1000 readings a second; while the main thread is busy in a driver
// call that pauses for a second, they pile up. Beyond this many the oldest readings go
// first, so that an acknowledgement is never lost to them.
constexpr size_t kQueueLimit = 4096;

}  // namespace

size_t payloadSize(unsigned message) {
    switch (message) {
        case WM_SCALE_WEIGHT:
            return sizeof(ScaleData);
        case WM_SCALE_SPEC:
            return 1 + sizeof(ScaleSpec);
        case WM_SCALE_ADVERSION:
            return 4;
        case WM_SCALE_CARNO:
            return 9;
        case WM_SCALE_WRITEACK:
            return 1;
        case WM_SCALE_SPAN:
            return sizeof(SpanData);
        case WM_SCALE_DATALEN:
            return sizeof(int32_t);
        case WM_SCALE_LINK:
            return sizeof(int32_t);
        case WM_SCALE_TRAFFIC:
            return sizeof(PondusTraffic);
        default:
            return 0;
    }
}

NotificationWaiter::NotificationWaiter() : window_{&NotificationWaiter::post, this} {}

void NotificationWaiter::post(void *context, unsigned message, uintptr_t wParam, intptr_t) {
    static_cast<NotificationWaiter *>(context)->receive(message,
                                                        reinterpret_cast<const uint8_t *>(wParam));
}

void NotificationWaiter::receive(unsigned message, const uint8_t *payload) {
    Notification notification;
    notification.message = message;
    notification.arrived = Clock::now();
    const size_t size = payloadSize(message);
    if (payload && size > 0) notification.payload.assign(payload, payload + size);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.size() >= kQueueLimit) {
            const auto reading =
                std::find_if(queue_.begin(), queue_.end(),
                             [](const Notification &n) { return n.message == WM_SCALE_WEIGHT; });
            queue_.erase(reading != queue_.end() ? reading : queue_.begin());
        }
        queue_.push_back(std::move(notification));
    }
    arrived_.notify_all();
}

std::optional<Notification> NotificationWaiter::next(std::optional<Clock::time_point> deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [this] { return interrupted_ || !queue_.empty(); };
    if (deadline) {
        arrived_.wait_until(lock, *deadline, ready);
    } else {
        arrived_.wait(lock, ready);
    }
    if (interrupted_ || queue_.empty()) return std::nullopt;
    Notification first = std::move(queue_.front());
    queue_.pop_front();
    return first;
}

std::optional<Notification> NotificationWaiter::nextOf(unsigned message,
                                                       Clock::time_point deadline) {
    while (std::optional<Notification> notification = next(deadline)) {
        if (notification->message == message) return notification;
    }
    return std::nullopt;
}

void NotificationWaiter::discard() {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
}

void NotificationWaiter::interrupt() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interrupted_ = true;
    }
    arrived_.notify_all();
}

bool NotificationWaiter::interrupted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return interrupted_;
}

}  // namespace pondus::cli
