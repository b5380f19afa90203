#include "window_bridge.h"

#include <QMetaObject>
#include <QTimer>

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
    readingScheduled_ = false;
}

void WindowBridge::deliverReading(QObject *context, const std::shared_ptr<const Handler> &handler) {
    if (sinceLastReading_.isValid() && sinceLastReading_.elapsed() < kRefreshMs) {
        const int wait = int(kRefreshMs - sinceLastReading_.elapsed());
        QTimer::singleShot(wait, Qt::PreciseTimer, context,
                           [this, context, handler] { deliverReading(context, handler); });
        return;
    }
    DriverMessage reading;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (context_ != context || !readingScheduled_) return;  // detached meanwhile
        reading = latestReading_;
        readingScheduled_ = false;
    }
    sinceLastReading_.start();
    (*handler)(reading);
}

void WindowBridge::post(void *bridge, unsigned message, std::uintptr_t wParam, std::intptr_t) {
    auto *self = static_cast<WindowBridge *>(bridge);
    // Copied before anything else: the payload may change as soon as post returns.
    DriverMessage copy = copyMessage(message, wParam);
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (!self->context_) return;
    if (message == WM_SCALE_WEIGHT) {
        self->latestReading_ = copy;
        if (self->readingScheduled_) return;  // the queued hand-over takes this one
        self->readingScheduled_ = true;
        QMetaObject::invokeMethod(
            self->context_,
            [self, context = self->context_, handler = self->handler_] {
                self->deliverReading(context, handler);
            },
            Qt::QueuedConnection);
        return;
    }
    // Posting an event only queues it; the lock keeps the context alive until it is queued,
    // since detach (called while the context is being destroyed) waits for it.
    QMetaObject::invokeMethod(
        self->context_, [handler = self->handler_, copy]() { (*handler)(copy); },
        Qt::QueuedConnection);
}

}  // namespace demojol
