// The main dialog's window as the driver sees it.
//
// The driver posts its notifications on its receive thread through a PondusWindow; the
// application posts its own requests through the same structure. post() copies each
// payload at once (the driver overwrites it with the next notification of the same kind)
// and queues the copy to the user-interface thread, where the attached handler reads it.
#pragma once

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

  private:
    static void post(void *bridge, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

    PondusWindow window_;
    std::mutex mutex_;  // post runs on the driver's threads, attach and detach on the UI's
    QObject *context_ = nullptr;
    std::shared_ptr<const Handler> handler_;
};

}  // namespace demojol
