// The application's window on Linux: a copy of its PondusWindow, whose post the driver calls
// on its own thread.
#pragma once

#include <cstdint>

#include "pondus.h"

namespace pondus {

class NotificationTarget {
  public:
    NotificationTarget() = default;
    explicit NotificationTarget(PondusWindowHandle window) {
        if (window) window_ = *window;
    }
    // Whether anything receives the notifications.
    bool receives() const { return window_.post != nullptr; }
    void post(unsigned message, const void *payload, intptr_t value = 0) const {
        if (window_.post) {
            window_.post(window_.context, message, reinterpret_cast<uintptr_t>(payload), value);
        }
    }

  private:
    PondusWindow window_{};
};

}  // namespace pondus
