#include "platform/stop_requests.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace pondus::serve {

struct StopRequests::State {
    sigset_t signals;
    std::atomic<bool> cancelled{false};
};

StopRequests::StopRequests() : state_(std::make_unique<State>()) {
    signal(SIGPIPE, SIG_IGN);
    sigemptyset(&state_->signals);
    sigaddset(&state_->signals, SIGTERM);
    sigaddset(&state_->signals, SIGINT);
    // A closed terminal or `systemctl kill -s HUP`: the default would end the process at once,
    // leaving waiting clients unanswered and the board paused.
    sigaddset(&state_->signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &state_->signals, nullptr);
}

StopRequests::~StopRequests() = default;

std::optional<std::string> StopRequests::wait() {
    int signal = 0;
    while (sigwait(&state_->signals, &signal) != 0) {
    }
    if (state_->cancelled) return std::nullopt;
    return signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "SIGINT";
}

void StopRequests::cancel() {
    state_->cancelled = true;
    // To the process: every thread blocks it, so it stays pending until wait() takes it,
    // however late that is.
    kill(getpid(), SIGTERM);
}

}  // namespace pondus::serve
