/*
 * Owns the connection to the scale driver: opens the port, starts the weight stream, sends
 * commands and reports the state as JSON. Two flags record how far start got, and stop undoes just
 * those steps, so it also cleans up after a failed start and may be called twice. The paused flag
 * has its own mutex, shared by send and streamPaused.
 */
#include "driver_session.h"

#include "service_config.h"

namespace pondus::serve {
namespace {
constexpr int kXon = 17;
constexpr int kXoff = 19;
}  // namespace

DriverSession::DriverSession(int family) : family_(family) {}

DriverSession::~DriverSession() {
    stop();
}

bool DriverSession::start(PondusWindowHandle window, std::string *error) {
    if (!window) {
        *error = "no window for the driver's notifications";
        return false;
    }
    setADtype(family_);
    if (openScale() != 0) {
        *error =
            std::string("cannot open the scale port ") + portName() + ": " + getLastOpenError();
        return false;
    }
    // Set as soon as the port is open, so that stop closes it even if a later step fails.
    opened_ = true;
    if (startScaleWnd(window) != 0) {
        *error = "the driver could not start its receive thread";
        return false;
    }
    streaming_ = true;
    // The board may have been left paused by the last program; the service shows live weights.
    if (ScaleXonOff(kXon) != 0) {
        *error = "XON could not be written to " + portName();
        return false;
    }
    return true;
}

void DriverSession::interrupt() {
    // exchange clears the flag and returns its old value in one step, so stopScale runs once per
    // started stream, even when stop follows an earlier interrupt.
    if (streaming_.exchange(false)) stopScale();
}

void DriverSession::stop() {
    // Before the port goes, so that no notification reaches a window about to go.
    interrupt();
    if (opened_) {
        // Sent while the port is still open, so a board paused by Xoff is told to stream again.
        // The result is ignored: the port is closed either way.
        ScaleXonOff(kXon);
        exitScale();
        opened_ = false;
    }
}

std::string DriverSession::portName() const {
    char name[512] = {};
    getPortName(name, sizeof name);
    return name;
}

bool DriverSession::streamPaused() const {
    std::lock_guard<std::mutex> lock(pausedMutex_);
    return paused_;
}

int DriverSession::send(Command command) {
    int result = -1;
    switch (command) {
        case Command::Tare:
            result = setOneTouchTare();
            break;
        case Command::Zero:
            result = zeroReset();
            break;
        case Command::Xon:
            result = ScaleXonOff(kXon);
            break;
        case Command::Xoff:
            result = ScaleXonOff(kXoff);
            break;
    }
    // Taken only after the driver call, so streamPaused does not wait for a command being written.
    std::lock_guard<std::mutex> lock(pausedMutex_);
    // Tare and zero send XON themselves a second after their frame, whatever came of it.
    if (command == Command::Xoff) {
        // A failed Xoff or Xon leaves the flag as it was: the board was not told anything new.
        if (result == 0) paused_ = true;
    } else if (command != Command::Xon || result == 0) {
        paused_ = false;
    }
    return result;
}

nlohmann::json DriverSession::status() const {
    char version[16] = {};
    showVersion(version);
    // Zeroed first, so a field the driver leaves unfilled reads as 0.
    PondusLineStatistics line{};
    getLineStatistics(&line);
    const char *checks[] = {"auto", "on", "off"};
    // Indexes checks, so 0 is "auto", 1 "on" and 2 "off"; the range test below turns other values
    // into "unknown" instead of reading past the array.
    const int check = line.weightCheckSetting;
    return {{"family", familyName(family_)},
            {"port", portName()},
            {"driver", std::string(version, 15)},
            {"streamPaused", streamPaused()},
            {"lineStatistics",
             {{"weightFrames", line.weightFrames},
              {"readReplies", line.readReplies},
              {"writeAcks", line.writeAcks},
              {"otherFrames", line.otherFrames},
              {"droppedCheckByte", line.droppedCheckByte},
              {"droppedMalformed", line.droppedMalformed},
              {"droppedOverlong", line.droppedOverlong},
              {"droppedDamaged", line.droppedDamaged},
              {"reconnects", line.reconnects},
              {"weightCheck", check >= 0 && check <= 2 ? checks[check] : "unknown"},
              {"weightCheckActive", line.weightCheckActive != 0}}}};
}

}  // namespace pondus::serve
