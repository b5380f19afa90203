#include "platform/signal_watcher.h"

#include <windows.h>

#include <mutex>

namespace pondus::cli {

struct SignalWatcher::State {
    std::function<void()> onSignal;
};

namespace {

// The watcher that takes the requests now; null once it is gone. The handler stays installed
// for the rest of the run, so that a request during the clean-up is ignored.
std::mutex gMutex;
SignalWatcher::State *gCurrent = nullptr;
bool gInstalled = false;

// Windows ends the process when the handler of a closed console window, a log-off or a
// shut-down returns, and after 5 s at the latest; the main thread finishes its clean-up
// (XON for the next program, the port closed) meanwhile, and the process ends when it returns.
constexpr DWORD kCloseGraceMs = 5000;

BOOL WINAPI onConsoleControl(DWORD event) {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gCurrent) gCurrent->onSignal();
    }
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            Sleep(kCloseGraceMs);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

SignalWatcher::SignalWatcher(std::function<void()> onSignal) : state_(std::make_unique<State>()) {
    state_->onSignal = std::move(onSignal);
    std::lock_guard<std::mutex> lock(gMutex);
    gCurrent = state_.get();
    if (!gInstalled) gInstalled = SetConsoleCtrlHandler(&onConsoleControl, TRUE) != 0;
}

SignalWatcher::~SignalWatcher() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gCurrent == state_.get()) gCurrent = nullptr;
}

}  // namespace pondus::cli
