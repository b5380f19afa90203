/*
 * Turns SIGINT and SIGTERM into calls of onSignal on a dedicated thread, which loops in sigwait
 * until the destructor ends it.
 */
#include "platform/signal_watcher.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace pondus::cli {

struct SignalWatcher::State {
    sigset_t signals;
    std::function<void()> onSignal;
    std::atomic<bool> ending{false};
    std::thread thread;
};

SignalWatcher::SignalWatcher(std::function<void()> onSignal) : state_(std::make_unique<State>()) {
    State &state = *state_;
    state.onSignal = std::move(onSignal);
    sigemptyset(&state.signals);
    sigaddset(&state.signals, SIGINT);
    sigaddset(&state.signals, SIGTERM);
    // Must come before the thread starts: it inherits this mask, and sigwait needs its signals
    // blocked.
    pthread_sigmask(SIG_BLOCK, &state.signals, nullptr);
    state.thread = std::thread([&state] {
        for (;;) {
            int signal = 0;
            if (sigwait(&state.signals, &signal) != 0) continue;
            if (state.ending) return;
            state.onSignal();
        }
    });
}

SignalWatcher::~SignalWatcher() {
    // The signals stay blocked: see the header.
    state_->ending = true;
    // Wakes the thread from sigwait; ending is already set, so it returns without calling
    // onSignal.
    pthread_kill(state_->thread.native_handle(), SIGTERM);
    state_->thread.join();
}

}  // namespace pondus::cli
