// The main dialog's window as the driver sees it.
//
// The driver posts its notifications on its receive thread through a PondusWindow; the
// application posts its own requests through the same structure. post() copies each
// payload at once (the driver overwrites it with the next notification of the same kind)
// and queues the copy to the user-interface thread, where the attached handler reads it.
//
// Readings are the exception: a fast line (or the Orvel link, which posts a weight
// notification for every read of the port) brings many more than a screen can show. The
// bridge keeps only the latest reading and hands it over at most once per screen refresh,
// at the latest one refresh after it arrived.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

#include "driver_message.h"
#include "pondus.h"

namespace demojol {

class WindowBridge {
  public:
    using Handler = std::function<void(const DriverMessage &)>;

    WindowBridge();
    WindowBridge(const WindowBridge &) = delete;
    WindowBridge &operator=(const WindowBridge &) = delete;

    // The bridge of the main dialog. It is never destroyed: the driver keeps a copy of its
    // PondusWindow and may post to it from its receive thread until the process ends.
    static WindowBridge &instance();

    // The structure for startScaleWnd and for the application's requests.
    PondusWindow *window() { return &window_; }

    // From now on every message posted is handed to handler on the thread of context, in
    // the order of posting. Messages still queued for a context that is destroyed are
    // dropped with it.
    void attach(QObject *context, Handler handler);
    // Messages posted after this call are dropped (until the next attach). Only detaches
    // when context is the one attached.
    void detach(const QObject *context);

    // The time between two readings handed over.
    static constexpr int kRefreshMs = 16;

  private:
    static void post(void *bridge, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // On the user-interface thread: hands over the latest reading now, or at the next
    // refresh when one was handed over less than a refresh ago.
    void deliverReading(QObject *context, const std::shared_ptr<const Handler> &handler);

    PondusWindow window_;
    std::mutex mutex_;  // post runs on the driver's threads, attach and detach on the UI's
    QObject *context_ = nullptr;
    std::shared_ptr<const Handler> handler_;
    DriverMessage latestReading_;     // under mutex_
    bool readingScheduled_ = false;   // under mutex_: a hand-over of latestReading_ is queued
    QElapsedTimer sinceLastReading_;  // user-interface thread only
};

}  // namespace demojol
