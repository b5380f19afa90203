#include "scale_session.h"

#include <filesystem>
#include <system_error>

#include "console.h"
#include "pondus.h"

namespace pondus::cli {

namespace {
constexpr int kXon = 17;

// openScale reads its settings from this file; without it every key takes the driver's
// default, and the port is COM1 (/dev/ttyS0), which is seldom where the scale is.
constexpr const char *kSettingsFile = "pondus.ini";

void noteMissingSettings() {
    std::error_code error;
    if (std::filesystem::exists(kSettingsFile, error) || error) return;
    printError("no ./pondus.ini here: the driver uses its default port COM1 (/dev/ttyS0)");
}
}  // namespace

ScaleSession::ScaleSession(const Invocation &invocation, std::string commandName)
    : invocation_(invocation), commandName_(std::move(commandName)) {}

ScaleSession::~ScaleSession() {
    close();
}

bool ScaleSession::open() {
    noteMissingSettings();
    setADtype(invocation_.family);
    if (openScale() != 0) {
        printError(std::string("cannot open the scale port: ") + getLastOpenError());
        return false;
    }
    opened_ = true;
    return true;
}

bool ScaleSession::listen() {
    if (startScaleWnd(waiter_.window()) != 0) {
        printError(commandName_ + ": the driver could not start its receive thread");
        return false;
    }
    listening_ = true;
    return true;
}

bool ScaleSession::resumeStream() {
    if (ScaleXonOff(kXon) != 0) {
        printError(commandName_ + ": XON could not be written to the port");
        return false;
    }
    return true;
}

Clock::time_point ScaleSession::answerDeadline() const {
    return Clock::now() + std::chrono::milliseconds(invocation_.timeoutMs);
}

void ScaleSession::close() {
    if (listening_) {
        // Ends the receive thread before the port goes, so no notification is posted to a
        // waiter that is about to be destroyed.
        stopScale();
        listening_ = false;
    }
    if (opened_) {
        if (streamAtEnd_ == StreamAtEnd::Running) ScaleXonOff(kXon);
        exitScale();
        opened_ = false;
    }
}

}  // namespace pondus::cli
