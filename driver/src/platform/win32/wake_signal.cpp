// The wake-up on a Win32 event, so that it can sit in one WaitForMultipleObjects with the
// port's own wait.
#include "platform/wake_signal.h"

#include <windows.h>

namespace pondus {

WakeSignal::WakeSignal() {
    const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // manual reset
    if (!event) {
        error_ = "CreateEvent failed with error " + std::to_string(GetLastError());
        return;
    }
    handle_ = reinterpret_cast<intptr_t>(event);
}

WakeSignal::~WakeSignal() {
    if (valid()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void WakeSignal::signal() const {
    if (valid()) SetEvent(reinterpret_cast<HANDLE>(handle_));
}

void WakeSignal::consume() const {
    if (valid()) ResetEvent(reinterpret_cast<HANDLE>(handle_));
}

bool WakeSignal::wait(int timeoutMs) const {
    const DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    if (!valid()) {
        if (timeoutMs > 0) Sleep(limit);
        return false;
    }
    if (WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), limit) != WAIT_OBJECT_0) return false;
    consume();
    return true;
}

}  // namespace pondus
