// Standard output closed by its reader, for monitor, which runs until it is told to stop: a
// script that reads one line ("pondus-cli monitor --json | head -n 1") has what it wants, and
// the monitor must end then, not at the next reading that fails to be written, which on a
// steady board may come hours later.
//
// Linux: a thread of the watcher's own waits in poll for an error or a hang-up on standard
// output (a pipe whose reader closed it shows POLLERR; a terminal that hung up, POLLHUP) and
// calls onClosed there, once. A file or /dev/null never shows either. SIGPIPE is ignored from
// then on, so that a line written before the thread saw the close fails with EPIPE (see
// outputFailed) instead of ending the process before the board is left streaming.
// Windows: nothing watches; a write that fails is how the close is seen.
#pragma once

#include <functional>
#include <memory>

namespace pondus::cli {

class OutputWatcher {
  public:
    explicit OutputWatcher(std::function<void()> onClosed);
    ~OutputWatcher();
    OutputWatcher(const OutputWatcher &) = delete;
    OutputWatcher &operator=(const OutputWatcher &) = delete;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace pondus::cli
