// Where the driver's notifications arrive in a program, the same on both systems: a receiver
// that is handed each notification with its payload.
//
// Linux: the handle is a PondusWindow whose post calls the receiver on the driver's receive
// thread, with the driver's payload (valid during the call).
// Windows: the handle is a message-only window on a thread of its own that runs a message
// loop; its window procedure copies the payload the moment the message arrives (the driver
// overwrites it with the next notification of its kind) and calls the receiver with the copy,
// on the window's thread.
//
// Either way the receiver runs on a thread that is not the program's main thread: it copies
// what it needs and returns at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "pondus.h"

namespace pondus {

// The payload size of a notification, from the table in pondus.h; 0 for other numbers.
size_t notificationPayloadSize(unsigned message);

class NotificationWindow {
  public:
    // payload points at notificationPayloadSize(message) bytes, valid during the call only;
    // null when the driver posted none. lParam is the driver's: PONDUS_READING_STALE with a
    // reading that stopped being current, the state with WM_SCALE_LINK, else 0.
    using Receiver = std::function<void(unsigned message, const void *payload, intptr_t lParam)>;

    explicit NotificationWindow(Receiver receiver);
    // No notification reaches the receiver once this returns. Stop the driver's posting
    // first (stopScale, setTrafficWindow(NULL)).
    ~NotificationWindow();
    NotificationWindow(const NotificationWindow &) = delete;
    NotificationWindow &operator=(const NotificationWindow &) = delete;

    // What to give startScaleWnd and setTrafficWindow; null when the system could not make
    // the window (Windows).
    PondusWindowHandle handle() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pondus
