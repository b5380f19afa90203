// Posting a notification to the application's PondusWindow.
#pragma once

#include <cstdint>

#include "pondus.h"

namespace pondus {

inline void postNotification(const PondusWindow *window, unsigned message, const void *payload) {
    if (window && window->post) {
        window->post(window->context, message, reinterpret_cast<uintptr_t>(payload), 0);
    }
}

}  // namespace pondus
