// Ctrl-C and SIGTERM for the commands that run until they are told to stop.
//
// The signals are blocked in the thread that creates the watcher, and so in every thread it
// starts afterwards (the driver's receive thread among them); one thread of the watcher's
// own takes them with sigwait and calls onSignal there, where it may lock and notify, which
// a signal handler could not.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace pondus::cli {

class SignalWatcher {
  public:
    // Create it before any other thread is started.
    explicit SignalWatcher(std::function<void()> onSignal);
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher &) = delete;
    SignalWatcher &operator=(const SignalWatcher &) = delete;

  private:
    sigset_t signals_;
    std::function<void()> onSignal_;
    std::atomic<bool> ending_{false};
    std::thread thread_;
};

}  // namespace pondus::cli
