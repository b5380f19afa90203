// The requests from outside to stop the service: SIGTERM (systemd's stop), SIGINT (Ctrl-C) and
// SIGHUP (the terminal closed) on Linux; Ctrl-C, Ctrl-Break and the console window closed (or a log-off, a shut-down) on
// Windows. One thread of the program waits for them.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace pondus::serve {

class StopRequests {
  public:
    // Linux: create it before any other thread is started. SIGTERM, SIGINT and SIGHUP are
    // blocked in this thread and so in every thread started afterwards (the driver's, the
    // server's), and SIGPIPE is ignored: a client that goes away mid-answer costs a failed
    // write, not the process.
    StopRequests();
    ~StopRequests();
    StopRequests(const StopRequests &) = delete;
    StopRequests &operator=(const StopRequests &) = delete;

    // Waits for a request and returns its name for the log ("SIGTERM", "Ctrl-C", ...);
    // nothing when cancel() ended the wait.
    std::optional<std::string> wait();
    // Ends wait() without a request, from any thread, before or during the wait.
    void cancel();

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace pondus::serve
