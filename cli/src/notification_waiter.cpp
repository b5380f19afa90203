/*
 * Hands driver notifications from the thread that delivers them to the thread that waits. receive
 * copies the payload, appends it to the queue under the mutex and signals; next takes from the
 * front, and nextOf filters by calling next repeatedly. The mutex guards both the queue and the
 * interrupted flag. Nothing clears that flag, so after interrupt the waiting calls return nothing,
 * even with notifications still queued.
 */
#include "notification_waiter.h"

#include <algorithm>

namespace pondus::cli {
namespace {

// A board streams up to 1000 readings a second; while the main thread is busy in a driver
// call that pauses for a second, they pile up. Beyond this many the oldest readings go
// first, so that an acknowledgement is never lost to them.
constexpr size_t kQueueLimit = 4096;

}  // namespace

// The callback holds this, so the waiter has to stay at one address while window_ lives.
NotificationWaiter::NotificationWaiter()
    : window_([this](unsigned message, const void *payload, intptr_t lParam) {
          receive(message, payload, lParam);
      }) {}

void NotificationWaiter::receive(unsigned message, const void *payload, intptr_t lParam) {
    Notification notification;
    notification.message = message;
    notification.lParam = lParam;
    notification.arrived = Clock::now();
    const size_t size = notificationPayloadSize(message);
    const auto *bytes = static_cast<const uint8_t *>(payload);
    // A null payload or a size of zero leaves the vector empty, so check its length before reading
    // a record from it.
    if (bytes && size > 0) notification.payload.assign(bytes, bytes + size);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With 4096 queued and the first reading at index 2, that one goes and the two before it
        // stay. Without a reading in the queue the front entry goes, so the limit holds either
        // way.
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
    // Tested before the first sleep and after each wake-up, so a spurious wake-up does no harm.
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
    // The deadline is a point in time, so notifications skipped here do not lengthen the wait.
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
        // Set under the mutex: otherwise a waiter that had just found the flag false could miss
        // the signal and sleep on.
        interrupted_ = true;
    }
    arrived_.notify_all();
}

bool NotificationWaiter::interrupted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return interrupted_;
}

}  // namespace pondus::cli
