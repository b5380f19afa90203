#include "platform/output_watcher.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace pondus::cli {

struct OutputWatcher::State {
    std::function<void()> onClosed;
    int wake[2] = {-1, -1};  // written once by the destructor: the thread ends
    std::thread thread;
};

OutputWatcher::OutputWatcher(std::function<void()> onClosed) : state_(std::make_unique<State>()) {
    State &state = *state_;
    state.onClosed = std::move(onClosed);
    signal(SIGPIPE, SIG_IGN);
    if (pipe(state.wake) != 0) return;  // then only a failed write ends the run
    state.thread = std::thread([&state] {
        // No events asked for: poll reports only an error, a hang-up or a closed descriptor.
        pollfd fds[2] = {{STDOUT_FILENO, 0, 0}, {state.wake[0], POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                state.onClosed();
                return;
            }
        }
    });
}

OutputWatcher::~OutputWatcher() {
    State &state = *state_;
    if (state.thread.joinable()) {
        const char byte = 0;
        while (write(state.wake[1], &byte, 1) < 0 && errno == EINTR) {
        }
        state.thread.join();
    }
    for (const int fd : state.wake) {
        if (fd >= 0) ::close(fd);
    }
}

}  // namespace pondus::cli
