// Posting a notification to the application's window: a call of its PondusWindow's post on
// Linux, a window message on Windows. The platform's NotificationTarget says how.
#pragma once

#include "notification_target.h"  // the platform's own, on its include path

namespace pondus {

inline void postNotification(const NotificationTarget *target, unsigned message,
                             const void *payload) {
    if (target) target->post(message, payload);
}

}  // namespace pondus
