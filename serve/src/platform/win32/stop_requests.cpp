#include "platform/stop_requests.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>

namespace pondus::serve {

struct StopRequests::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::string> request;
    bool cancelled = false;
};

namespace {

// The handler runs on a thread Windows starts for it; it finds the state here.
std::mutex gMutex;
StopRequests::State *gState = nullptr;

// Windows ends the process when the handler of a closed console window, a log-off or a
// shut-down returns (after 5 s at the latest); the service stops meanwhile, and the process
// ends when main returns.
constexpr DWORD kCloseGraceMs = 5000;

const char *eventName(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            return "Ctrl-C";
        case CTRL_BREAK_EVENT:
            return "Ctrl-Break";
        case CTRL_CLOSE_EVENT:
            return "console closed";
        case CTRL_LOGOFF_EVENT:
            return "log-off";
        default:
            return "shut-down";
    }
}

BOOL WINAPI onConsoleControl(DWORD event) {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gState) {
            std::lock_guard<std::mutex> stateLock(gState->mutex);
            if (!gState->request) gState->request = eventName(event);
            gState->changed.notify_all();
        }
    }
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(kCloseGraceMs);
    return TRUE;
}

}  // namespace

StopRequests::StopRequests() : state_(std::make_unique<State>()) {
    std::lock_guard<std::mutex> lock(gMutex);
    gState = state_.get();
    SetConsoleCtrlHandler(&onConsoleControl, TRUE);
}

StopRequests::~StopRequests() {
    // The handler stays: a second Ctrl-C during the last moments must not cut the clean-up
    // short. It finds no state and returns.
    std::lock_guard<std::mutex> lock(gMutex);
    gState = nullptr;
}

std::optional<std::string> StopRequests::wait() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->request || state_->cancelled; });
    if (state_->cancelled && !state_->request) return std::nullopt;
    return state_->request;
}

void StopRequests::cancel() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->cancelled = true;
    }
    state_->changed.notify_all();
}

}  // namespace pondus::serve
