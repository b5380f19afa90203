#include "scale_session.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "console.h"
#include "pondus.h"
#include "settings_notes.h"

namespace pondus::cli {

namespace {
constexpr int kXon = 17;

// openScale reads its settings from this file; without it, or without com_port in its
// section [config], every key takes the driver's default, and the port is COM1 (/dev/ttyS0),
// which is seldom where the scale is.
constexpr const char *kSettingsFile = "pondus.ini";

// The notes on the settings file, once per run: a run that tries several families opens
// the port several times.
void noteSettings() {
    static bool noted = false;
    if (noted) return;
    noted = true;
    std::error_code error;
    std::filesystem::path path = std::filesystem::current_path(error);
    path = error ? std::filesystem::path(kSettingsFile) : path / kSettingsFile;
    std::optional<std::string> text;
    if (std::ifstream file(kSettingsFile, std::ios::binary); file) {
        text = std::string(std::istreambuf_iterator<char>(file), {});
    } else if (std::filesystem::exists(kSettingsFile, error)) {
        // The driver reads an unreadable file as an empty one.
        printError("cannot read " + path.string() + ": " + kDefaultPortNote);
        return;
    }
    for (const std::string &note : settingsNotes(path.string(), text)) printError(note);
}
}  // namespace

ScaleSession::ScaleSession(const Invocation &invocation, std::string commandName)
    : invocation_(invocation), commandName_(std::move(commandName)) {}

ScaleSession::~ScaleSession() {
    close();
}

bool ScaleSession::open() {
    noteSettings();
    setADtype(invocation_.family);
    if (openScale() != 0) {
        printError(std::string("cannot open the scale port: ") + getLastOpenError());
        return false;
    }
    opened_ = true;
    return true;
}

bool ScaleSession::listen() {
    if (!waiter_.window()) {
        printError(commandName_ + ": no window for the driver's notifications");
        return false;
    }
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
