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
// at the latest one refresh after it arrived. A reading that comes a refresh or more after
// the last hand-over is handed over at once; while readings come faster, a timer on the
// user-interface thread hands over the latest one every refresh, and the driver's thread
// wakes nothing.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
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
    // On the user-interface thread: hands over the reading that came since the last hand-over,
    // or sets the timer for when a refresh has passed since then. From the timer, it sets it
    // again for the next refresh; a refresh without a reading ends that.
    void handOverReading(QObject *context, const std::shared_ptr<const Handler> &handler,
                         bool fromTimer);

    PondusWindow window_;
    std::mutex mutex_;  // post runs on the driver's threads, attach and detach on the UI's
    QObject *context_ = nullptr;
    std::shared_ptr<const Handler> handler_;
    DriverMessage latestReading_;  // under mutex_
    bool readingFresh_ = false;    // under mutex_: latestReading_ was not handed over yet
    bool handingOver_ = false;     // under mutex_: a hand-over is queued or the timer runs
    QPointer<QTimer> refresh_;     // user-interface thread only: a child of the context
    QElapsedTimer sinceHandOver_;  // user-interface thread only
};

}  // namespace demojol
