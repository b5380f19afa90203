// Posting a notification to the application's window: a call of its PondusWindow's post on
// Linux, a window message on Windows. The platform's NotificationTarget says how. value goes
// in lParam: what a message says by value, which a late reader still sees as posted.
#pragma once

#include <cstdint>

#include "notification_target.h"  // the platform's own, on its include path

namespace pondus {

inline void postNotification(const NotificationTarget *target, unsigned message,
                             const void *payload, intptr_t value = 0) {
    if (target) target->post(message, payload, value);
}

}  // namespace pondus
