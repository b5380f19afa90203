#include "window_bridge.h"

#include <QMetaObject>

namespace demojol {

WindowBridge::WindowBridge() : window_{&WindowBridge::post, this} {}

WindowBridge &WindowBridge::instance() {
    static WindowBridge *bridge = new WindowBridge;
    return *bridge;
}

void WindowBridge::attach(QObject *context, Handler handler) {
    auto *refresh = new QTimer(context);
    refresh->setSingleShot(true);
    refresh->setTimerType(Qt::PreciseTimer);
    std::lock_guard<std::mutex> lock(mutex_);
    if (refresh_) refresh_->deleteLater();  // the timer of the context attached before
    context_ = context;
    handler_ = std::make_shared<const Handler>(std::move(handler));
    refresh_ = refresh;
    readingFresh_ = false;
    handingOver_ = false;
    QObject::connect(refresh, &QTimer::timeout, context, [this, context, handler = handler_] {
        handOverReading(context, handler, true);
    });
}

void WindowBridge::detach(const QObject *context) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (context_ != context) return;
    context_ = nullptr;
    handler_.reset();
    if (refresh_) refresh_->stop();
    refresh_ = nullptr;
    readingFresh_ = false;
    handingOver_ = false;
}

void WindowBridge::handOverReading(QObject *context, const std::shared_ptr<const Handler> &handler,
                                   bool fromTimer) {
    DriverMessage reading;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (context_ != context) return;  // detached meanwhile
        if (!readingFresh_) {
            // A refresh without a reading: the next one is handed over as it comes.
            handingOver_ = false;
            return;
        }
        if (!fromTimer && sinceHandOver_.isValid() && sinceHandOver_.elapsed() < kRefreshMs) {
            refresh_->start(int(kRefreshMs - sinceHandOver_.elapsed()));
            return;
        }
        reading = latestReading_;
        readingFresh_ = false;
        if (fromTimer) {
            // Readings come faster than the screen: the next one a whole refresh from now.
            refresh_->start(kRefreshMs);
        } else {
            handingOver_ = false;
        }
    }
    sinceHandOver_.start();
    (*handler)(reading);
}

void WindowBridge::post(void *bridge, unsigned message, std::uintptr_t wParam,
                        std::intptr_t lParam) {
    auto *self = static_cast<WindowBridge *>(bridge);
    // Copied before anything else: the payload may change as soon as post returns.
    DriverMessage copy = copyMessage(message, wParam, lParam);
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (!self->context_) return;
    if (message == WM_SCALE_WEIGHT) {
        self->latestReading_ = copy;
        self->readingFresh_ = true;
        if (self->handingOver_) return;  // the timer takes this one at its refresh
        self->handingOver_ = true;
        QMetaObject::invokeMethod(
            self->context_,
            [self, context = self->context_, handler = self->handler_] {
                self->handOverReading(context, handler, false);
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
