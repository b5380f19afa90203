// Linux: the driver calls post on its receive thread; the payload is valid during the call,
// so the receiver gets the driver's own bytes.
#include "notification_window.h"

namespace pondus {

struct NotificationWindow::Impl {
    explicit Impl(Receiver receive) : receiver(std::move(receive)) {}

    static void post(void *context, unsigned message, uintptr_t wParam, intptr_t lParam) {
        static_cast<Impl *>(context)->receiver(message, reinterpret_cast<const void *>(wParam),
                                               lParam);
    }

    Receiver receiver;
    PondusWindow window{&Impl::post, this};
};

NotificationWindow::NotificationWindow(Receiver receiver)
    : impl_(std::make_unique<Impl>(std::move(receiver))) {}

NotificationWindow::~NotificationWindow() = default;

PondusWindowHandle NotificationWindow::handle() const {
    return &impl_->window;
}

}  // namespace pondus
