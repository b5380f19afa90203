#include "signal_watcher.h"

#include <pthread.h>

namespace pondus::cli {

SignalWatcher::SignalWatcher(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    thread_ = std::thread([this] {
        for (;;) {
            int signal = 0;
            if (sigwait(&signals_, &signal) != 0) continue;
            if (ending_) return;
            onSignal_();
        }
    });
}

SignalWatcher::~SignalWatcher() {
    // The signals stay blocked: the process is about to end, and a second Ctrl-C during the
    // clean-up must not cut it short.
    ending_ = true;
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
}

}  // namespace pondus::cli
