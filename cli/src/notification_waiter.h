// Receives the driver's notifications and lets the main thread wait for them.
//
// The notification window (common/notification_window.h) hands each notification over on a
// thread that is not the main thread (Linux: the driver's receive thread; Windows: the
// window's message loop); the waiter copies the payload into a queue and returns at once,
// without calling into the driver. The main thread takes the notifications in arrival order,
// waiting on a condition variable.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "notification_window.h"
#include "pondus.h"

namespace pondus::cli {

using Clock = std::chrono::steady_clock;

struct Notification {
    unsigned message = 0;          // WM_SCALE_*
    std::vector<uint8_t> payload;  // a copy, as long as the notification table says
    Clock::time_point arrived;     // when the driver posted it
    intptr_t lParam = 0;           // PONDUS_READING_STALE for a reading no longer current
};

class NotificationWaiter {
  public:
    NotificationWaiter();
    NotificationWaiter(const NotificationWaiter &) = delete;
    NotificationWaiter &operator=(const NotificationWaiter &) = delete;

    // What to give startScaleWnd and setTrafficWindow. Valid as long as this object; null
    // when the system could not make the window.
    PondusWindowHandle window() const { return window_.handle(); }

    // The oldest notification not taken yet. Waits until one arrives, the deadline passes
    // (none: no deadline) or interrupt() is called; then returns nothing. A notification
    // that is already queued is returned even when the deadline has passed.
    std::optional<Notification> next(std::optional<Clock::time_point> deadline);
    // The next notification of one kind; the others on the way are dropped.
    std::optional<Notification> nextOf(unsigned message, Clock::time_point deadline);
    // Drops every notification queued so far.
    void discard();

    // Ends every wait, now and later. Safe from any thread (not from a signal handler).
    void interrupt();
    bool interrupted() const;

  private:
    void receive(unsigned message, const void *payload, intptr_t lParam);

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Notification> queue_;
    bool interrupted_ = false;
    // Last: made when the queue is ready, and gone (its last notifications handed over)
    // before the queue goes.
    NotificationWindow window_;
};

}  // namespace pondus::cli
