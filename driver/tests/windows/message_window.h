// A message-only window on a thread of its own that runs a real message loop, as a Windows
// application's window does: the window procedure reads each notification's payload when
// its message arrives and keeps a copy, so a test can wait for notifications.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "pondus.h"

namespace pondus::wintest {

// Receives the driver's window messages as an application would and keeps a copy of each for the
// tests. The constructor starts a thread that creates the window and runs its loop, and returns
// once the handle is known. The window procedure copies each payload into a Notification and
// appends it to a list that the test thread searches or waits on. One mutex guards the list and
// the hold flags, and one condition variable announces changes to both. A hold() must be followed
// by release() before the object is destroyed, or the thread cannot be joined.
struct Notification {
    unsigned message;
    std::vector<uint8_t> payload;
    LPARAM value = 0;

    template <class T>
    T as() const {
        // Starts from zero and copies no more than either side holds, so a payload shorter than T
        // leaves the remaining bytes zero. T must be a type that can be filled bytewise.
        T value{};
        std::memcpy(&value, payload.data(), std::min(sizeof value, payload.size()));
        return value;
    }
};

class MessageWindow {
  public:
    MessageWindow() {
        std::promise<HWND> created;
        auto ready = created.get_future();
        // A window's messages are delivered to the thread that created it, so run() creates it
        // there and passes the handle back through the promise.
        thread_ = std::thread([this, &created] { run(created); });
        window_ = ready.get();
    }
    ~MessageWindow() {
        // Only the owning thread may destroy a window, so it is asked to by message: WM_CLOSE
        // leads to WM_DESTROY, then to WM_QUIT, which ends the loop. If no window was created, the
        // thread has already left run().
        if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);
        thread_.join();
    }
    MessageWindow(const MessageWindow &) = delete;
    MessageWindow &operator=(const MessageWindow &) = delete;

    HWND handle() const { return window_; }

    // Returns copies in order of arrival, so the result stays valid while further messages are
    // added.
    std::vector<Notification> of(unsigned message) const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Notification> found;
        for (const Notification &n : notifications_) {
            if (n.message == message) found.push_back(n);
        }
        return found;
    }
    bool waitFor(unsigned message, const std::function<bool(const Notification &)> &predicate,
                 std::chrono::milliseconds timeout = std::chrono::seconds(15)) const {
        std::unique_lock<std::mutex> lock(mutex_);
        // Notifications already in the list are checked before any waiting, so one that came early
        // is not missed. The predicate runs with mutex_ locked and must not call members that lock
        // it again.
        return changed_.wait_for(lock, timeout, [&] {
            for (const Notification &n : notifications_) {
                if (n.message == message && predicate(n)) return true;
            }
            return false;
        });
    }
    bool waitForCount(unsigned message, size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(15)) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            size_t seen = 0;
            for (const Notification &n : notifications_) seen += n.message == message;
            return seen >= count;
        });
    }
    size_t count(unsigned message) const { return of(message).size(); }
    // Keeps the window's thread busy in its window procedure until release(), as an
    // application busy elsewhere: what is posted meanwhile waits in its queue.
    void hold() {
        // The mutex stays locked until the wait begins, so the window thread's answer cannot slip
        // in between. Messages posted earlier are handled before kHold. Calling this from the
        // window's own thread would block it for good.
        std::unique_lock<std::mutex> lock(mutex_);
        held_ = true;
        holding_ = false;
        PostMessageA(window_, kHold, 0, 0);
        changed_.wait(lock, [this] { return holding_; });
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Changed under the mutex so that the window procedure cannot miss it between testing
            // held_ and going to sleep.
            held_ = false;
        }
        changed_.notify_all();
    }
    // Whether every notification arrived on the message loop's thread.
    bool deliveredOnItsThread() const { return onOtherThread_ == 0; }

  private:
    // The number of bytes read through wParam. It must not exceed what the sender provides, and a
    // message with a payload other than 4 bytes needs its own case; WM_SCALE_LINK uses the
    // default.
    static size_t payloadSize(unsigned message) {
        switch (message) {
            case WM_SCALE_WEIGHT: return sizeof(ScaleData);
            case WM_SCALE_SPEC: return 41;
            case WM_SCALE_ADVERSION: return 4;
            case WM_SCALE_CARNO: return 9;
            case WM_SCALE_WRITEACK: return 1;
            case WM_SCALE_SPAN: return sizeof(SpanData);
            case WM_SCALE_TRAFFIC: return sizeof(PondusTraffic);
            default: return 4;
        }
    }

    static constexpr UINT kHold = WM_APP + 7;

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Null until run() has stored the pointer, so messages sent during window creation go to
        // the default procedure.
        auto *self = reinterpret_cast<MessageWindow *>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (message == kHold && self) {
            std::unique_lock<std::mutex> lock(self->mutex_);
            self->holding_ = true;
            self->changed_.notify_all();
            // Waiting gives up the mutex, so the test thread can still read the list while the
            // window is held.
            self->changed_.wait(lock, [self] { return !self->held_; });
            return 0;
        }
        if (message >= WM_SCALE_WEIGHT && message <= WM_SCALE_TRAFFIC && self) {
            // wParam holds the address of the payload; the bytes are copied now, when the message
            // is handled, so a late reader gets whatever is there at that moment.
            const auto *bytes = reinterpret_cast<const uint8_t *>(wParam);
            Notification n{message, std::vector<uint8_t>(bytes, bytes + payloadSize(message)),
                           lParam};
            if (GetCurrentThreadId() != self->threadId_) ++self->onOtherThread_;
            {
                std::lock_guard<std::mutex> lock(self->mutex_);
                self->notifications_.push_back(std::move(n));
            }
            self->changed_.notify_all();
            return 0;
        }
        if (message == WM_CLOSE) {
            DestroyWindow(window);
            return 0;
        }
        if (message == WM_DESTROY) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

    void run(std::promise<HWND> &created) {
        threadId_ = GetCurrentThreadId();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = &MessageWindow::procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "PondusTestWindow";
        RegisterClassA(&windowClass);  // fails harmlessly when a former window registered it
        HWND window = CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0,
                                      HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
        // Stored before the handle is published, so no notification can arrive while the procedure
        // would still find a null pointer.
        if (window) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // A null handle is reported too; otherwise the constructor would wait forever after a
        // failed creation.
        created.set_value(window);
        if (!window) return;
        MSG message;
        // GetMessageA returns 0 for WM_QUIT and -1 for an error; both end the loop.
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

    std::thread thread_;
    HWND window_ = nullptr;
    DWORD threadId_ = 0;
    // Atomic because the window procedure counts without the mutex while the test thread reads.
    std::atomic<int> onOtherThread_{0};
    // Mutable, as is the condition variable, so that the const search and wait functions can lock.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Notification> notifications_;
    bool held_ = false;     // under mutex_: hold() asked for, release() not yet
    bool holding_ = false;  // under mutex_: the window procedure is held
};

}  // namespace pondus::wintest
