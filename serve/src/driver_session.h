// The driver, owned by the service: one port and one board per process. Opens the port the
// pondus.ini of the working directory names, runs the stream with the hub as its window, sends
// the commands one at a time, and at the end leaves the board streaming for the next program.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "pondus.h"

namespace pondus::serve {

class DriverSession {
  public:
    explicit DriverSession(int family);
    ~DriverSession();
    DriverSession(const DriverSession &) = delete;
    DriverSession &operator=(const DriverSession &) = delete;

    // setADtype, openScale, startScaleWnd(window), XON. On failure the message says why.
    bool start(PondusWindowHandle window, std::string *error);
    // Ends the stream (which ends every readStableWeight at once), sends XON so the board
    // streams for whoever opens it next, and closes the port. Also done by the destructor.
    void stop();
    // Ends the stream from any thread (a signal's): every readStableWeight and command pause
    // ends at once, so the requests waiting on them are answered and the server can stop.
    void interrupt();

    int family() const { return family_; }
    std::string portName() const;
    // Whether the service paused the board's stream (xoff); tare and zero resume it.
    bool streamPaused() const;

    // The command's driver call: 0 when its frame (or flow byte) was written. The caller sends
    // one command at a time, so that an acknowledgement belongs to the command that waits for
    // it.
    enum class Command { Tare, Zero, Xon, Xoff };
    int send(Command command);

    nlohmann::json status() const;

  private:
    int family_;
    bool opened_ = false;
    std::atomic<bool> streaming_{false};
    mutable std::mutex pausedMutex_;
    bool paused_ = false;
};

}  // namespace pondus::serve
