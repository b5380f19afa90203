// Ctrl-C and SIGTERM for the commands that run until they are told to stop: onSignal is
// called on a thread of the watcher's own, where it may lock and notify, as often as a stop
// is asked for. Once the watcher is gone, such requests are ignored: the process is about to
// end, and a second Ctrl-C during its clean-up must not cut it short.
//
// Linux: SIGINT and SIGTERM are blocked in the thread that creates the watcher, and so in every
// thread it starts afterwards (the driver's receive thread among them); the watcher's thread
// takes them with sigwait. Create it before any other thread is started.
// Windows: a console control handler (Ctrl-C, Ctrl-Break, the console window closed); Windows
// runs it on a thread of its own.
#pragma once

#include <functional>
#include <memory>

namespace pondus::cli {

class SignalWatcher {
  public:
    explicit SignalWatcher(std::function<void()> onSignal);
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher &) = delete;
    SignalWatcher &operator=(const SignalWatcher &) = delete;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace pondus::cli
