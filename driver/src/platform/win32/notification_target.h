// The application's window on Windows: its handle, to which the driver posts window
// messages; the window's own thread reads the payload when the message arrives.
#pragma once

#include <cstdint>

#include "pondus.h"

namespace pondus {

class NotificationTarget {
  public:
    NotificationTarget() = default;
    explicit NotificationTarget(PondusWindowHandle window) : window_(window) {}
    // Whether anything receives the notifications.
    bool receives() const { return window_ != nullptr; }
    void post(unsigned message, const void *payload, intptr_t value = 0) const {
        if (window_) {
            PostMessageA(window_, message, reinterpret_cast<WPARAM>(payload),
                         static_cast<LPARAM>(value));
        }
    }

  private:
    HWND window_ = nullptr;
};

}  // namespace pondus
