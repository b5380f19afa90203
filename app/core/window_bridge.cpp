#include "window_bridge.h"

#include <QMetaObject>

namespace demojol {

WindowBridge::WindowBridge() : window_{&WindowBridge::post, this} {}

WindowBridge &WindowBridge::instance() {
    static WindowBridge *bridge = new WindowBridge;
    return *bridge;
}

void WindowBridge::attach(QObject *context, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    context_ = context;
    handler_ = std::make_shared<const Handler>(std::move(handler));
}

void WindowBridge::detach(const QObject *context) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (context_ != context) return;
    context_ = nullptr;
    handler_.reset();
}

void WindowBridge::post(void *bridge, unsigned message, std::uintptr_t wParam, std::intptr_t) {
    auto *self = static_cast<WindowBridge *>(bridge);
    // Copied before anything else: the payload may change as soon as post returns.
    DriverMessage copy = copyMessage(message, wParam);
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (!self->context_) return;
    // Posting an event only queues it; the lock keeps the context alive until it is queued,
    // since detach (called while the context is being destroyed) waits for it.
    QMetaObject::invokeMethod(
        self->context_, [handler = self->handler_, copy]() { (*handler)(copy); },
        Qt::QueuedConnection);
}

}  // namespace demojol
