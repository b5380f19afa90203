// Windows: the driver posts window messages, PostMessageA(window, message, payload, 0), and
// goes on; its payload is overwritten by the next notification of the same kind. A
// message-only window (it is never shown and gets no broadcasts) on a thread of its own runs
// the message loop, so that each message is handled as soon as it is posted, whatever the
// program's main thread is doing; its window procedure copies the payload first of all.
#include "notification_window.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>

namespace pondus {
namespace {

constexpr const char *kClassName = "PondusNotificationWindow";
constexpr size_t kLargestPayload =
    std::max({sizeof(ScaleData), 1 + sizeof(ScaleSpec), sizeof(SpanData), sizeof(PondusTraffic)});

}  // namespace

struct NotificationWindow::Impl {
    explicit Impl(Receiver receive) : receiver(std::move(receive)) {
        std::promise<HWND> created;
        std::future<HWND> ready = created.get_future();
        thread = std::thread([this, &created] { run(created); });
        window = ready.get();
        if (!window) thread.join();
    }

    ~Impl() {
        if (!window) return;
        // Posted behind every notification already queued: those are still handed over.
        PostMessageA(window, WM_CLOSE, 0, 0);
        thread.join();
    }

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto *creation = reinterpret_cast<const CREATESTRUCTA *>(lParam);
            SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        }
        auto *self = reinterpret_cast<Impl *>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self && message >= WM_SCALE_WEIGHT && message <= WM_SCALE_TRAFFIC) {
            const size_t size = notificationPayloadSize(message);
            alignas(8) unsigned char copy[kLargestPayload];
            const void *payload = nullptr;
            if (message == WM_SCALE_LINK) {
                // The state when it was posted: the payload the pointer shows is the latest,
                // which a message handled late would read for every one before it.
                const auto state = static_cast<int32_t>(lParam);
                std::memcpy(copy, &state, sizeof state);
                payload = copy;
            } else if (wParam != 0 && size > 0) {
                std::memcpy(copy, reinterpret_cast<const void *>(wParam), size);
                payload = copy;
            }
            self->receiver(message, payload, static_cast<intptr_t>(lParam));
            return 0;
        }
        switch (message) {
            case WM_CLOSE:
                DestroyWindow(hwnd);
                return 0;
            case WM_DESTROY:
                PostQuitMessage(0);
                return 0;
            default:
                return DefWindowProcA(hwnd, message, wParam, lParam);
        }
    }

    void run(std::promise<HWND> &created) {
        const HINSTANCE instance = GetModuleHandleA(nullptr);
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &Impl::procedure;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kClassName;
        // A second window of the program finds the class registered already.
        RegisterClassExA(&windowClass);
        // The window belongs to this thread: its messages are dispatched by this loop.
        HWND made = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    instance, this);
        created.set_value(made);
        if (!made) return;
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    }

    Receiver receiver;
    HWND window = nullptr;
    std::thread thread;
};

NotificationWindow::NotificationWindow(Receiver receiver)
    : impl_(std::make_unique<Impl>(std::move(receiver))) {}

NotificationWindow::~NotificationWindow() = default;

PondusWindowHandle NotificationWindow::handle() const {
    return impl_->window;
}

}  // namespace pondus
