// The wake-up on an eventfd, so that it can sit in one poll() with the port.
#include "platform/wake_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pondus {

// Each signal adds 1 to an eventfd counter, which keeps the descriptor readable for poll() until
// consume() reads it back to zero, so three signals before one read give a single wake-up.
WakeSignal::WakeSignal() {
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
        error_ = std::string("eventfd: ") + std::strerror(errno);
        return;
    }
    handle_ = fd;
}

WakeSignal::~WakeSignal() {
    if (valid()) close(static_cast<int>(handle_));
}

void WakeSignal::signal() const {
    if (!valid()) return;
    const uint64_t one = 1;
    // This write can find the counter full only while the descriptor is already readable, so the
    // wake-up still stands.
    [[maybe_unused]] ssize_t ignored = write(static_cast<int>(handle_), &one, sizeof one);
}

void WakeSignal::consume() const {
    if (!valid()) return;
    uint64_t value;
    // Non-blocking, so with no signal pending this returns at once.
    [[maybe_unused]] ssize_t ignored = read(static_cast<int>(handle_), &value, sizeof value);
}

bool WakeSignal::wait(int timeoutMs) const {
    if (!valid()) {
        // Without an eventfd the time-out is still slept through, so a caller that loops on wait()
        // does not spin; a negative one returns at once.
        if (timeoutMs > 0) poll(nullptr, 0, timeoutMs);
        return false;
    }
    pollfd wake{static_cast<int>(handle_), POLLIN, 0};
    for (;;) {
        const int ready = poll(&wake, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        consume();
        return true;
    }
}

}  // namespace pondus
