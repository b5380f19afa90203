// The receive thread's lifecycle: one receive thread at a time, started for the family chosen
// then (the frame cutter, or the Orvel link) and ended by a stop, a new start or exit. A start
// from inside a notification hands the old thread over to the new one, which waits for it.
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "driver_state.h"
#include "driver_threads.h"
#include "line_statistics.h"
#include "protocol/frames.h"
#include "receive.h"
#include "receive/learned_check.h"
#include "receive/reading.h"
#include "receive/run.h"
#include "transmission.h"

namespace pondus {
namespace {

void setStreamRunning(bool running) {
    DriverState &state = driver();
    {
        std::lock_guard<std::mutex> lock(state.dataMutex);
        state.streamRunning = running;
    }
    state.dataChanged.notify_all();
}

// What arrived while no stream ran is old, and so is the last reading. Done after the
// previous thread has ended, so that no thread decodes the port meanwhile and none can
// publish a reading after it was marked stale.
void forgetTheLineSoFar() {
    if (const std::shared_ptr<Port> port = currentPort()) port->discardInput();
    markReadingStale();
}

// Whether the stream about to start verifies the check byte, said before its first frame: the
// frame cutter takes over what was learned on the open port; the Orvel link always checks.
void announceWeightCheck(bool orvel) {
    bool checking = true;
    if (!orvel) {
        const int family = driver().currentAdType;
        FrameCutter cutter(family, weightCheckPolicy());
        cutter.startAfresh(weightCheckPolicy(), learnedCheckOn(currentPort(), family));
        checking = cutter.checking();
    }
    lineStatistics().setWeightCheckActive(checking);
}

class ReceivePath {
  public:
    // Ends the running thread and starts a new one for the current family. xonFirst: send
    // XON and give the board 200 ms to start streaming before the thread listens (the
    // windowless start). Returns 0, or -1 when the start failed (the reason for a missing
    // wake-up descriptor is kept for getLastOpenError). replacing: start only while this run
    // is still the running one (0 and nothing done otherwise).
    int start(const NotificationTarget &window, bool hasWindow, bool xonFirst, const Call &call,
              const Run *replacing = nullptr) {
        auto run = std::make_shared<Run>();
        if (!run->wakeUp.valid()) {
            DriverState &state = driver();
            std::lock_guard<std::mutex> lock(state.portMutex);
            state.lastOpenError =
                "cannot start the receive thread: no wake-up descriptor (" + run->wakeUp.error() + ")";
            return -1;
        }
        run->window = window;
        run->hasWindow = hasWindow;
        run->orvel = driver().currentAdType == AD_TYPE_ORVEL;

        std::unique_lock<std::mutex> lifecycle = lockUnlessEnding(lifecycle_);
        if (!lifecycle.owns_lock()) return -1;  // this driver thread is being ended
        if (replacing && !isRunning(replacing)) return 0;  // stopped or replaced meanwhile
        Retired previous = retire();
        announceWeightCheck(run->orvel);
        // The old thread may still be decoding when this is a driver thread whose own end
        // was asked for meanwhile: then the new thread forgets the line once the old one
        // has ended.
        const bool oldThreadDone = !previous.running;
        if (oldThreadDone) forgetTheLineSoFar();
        if (xonFirst && !sendXonAndWait(call)) {
            keep(std::move(previous));
            return -1;
        }
        // Started from inside a notification, the new thread first waits for the old one,
        // which ends as soon as that notification returns. The old thread is handed over
        // only once the new one exists, so a failed creation can give it back.
        auto predecessor = std::make_shared<Predecessor>();
        std::thread thread;
        try {
            thread = std::thread([run, predecessor, oldThreadDone] {
                enterDriverThread(&run->stopRequested);
                predecessor->joinWhenHandedOver();
                if (!oldThreadDone && !run->stopping()) forgetTheLineSoFar();
                setRunOfThisThread(run.get());
                if (run->orvel) {
                    runOrvelLink(*run);
                } else {
                    runFrameReceive(*run);
                }
                run->finished.store(true, std::memory_order_release);
            });
        } catch (const std::system_error &) {
            keep(std::move(previous));
            return -1;
        }
        endDriverThreadsAtExit();
        predecessor->handOver(std::move(previous.thread));
        {
            std::lock_guard<std::mutex> lock(runMutex_);
            run_ = std::move(run);
        }
        thread_ = std::move(thread);
        threadRun_ = run_;
        setStreamRunning(true);
        return 0;
    }

    // Ends the thread, when one runs, and waits for it; called from the thread itself
    // (inside a notification), it only asks it to end when the notification returns, and
    // from the traffic receiver it waits unless that receiver is being ended meanwhile.
    void end() {
        std::unique_lock<std::mutex> lifecycle = lockUnlessEnding(lifecycle_);
        if (!lifecycle.owns_lock()) {
            // This driver thread is being ended and the lock is busy: the stop still takes
            // effect, and the thread is joined by whoever holds the lock or comes next.
            requestEnd();
            return;
        }
        keep(retire());  // a thread not joined is joined by a later call
    }

    // The family changed: a running stream of the other kind (the Orvel link, or the frame
    // cutter) is replaced by one of the new family's kind, posting to the same window; within
    // a kind the next frame follows the new family's rules anyway.
    void familyChanged(int family) {
        std::shared_ptr<Run> run;
        {
            std::lock_guard<std::mutex> lock(runMutex_);
            run = run_;
        }
        if (!run || run->orvel == (family == AD_TYPE_ORVEL)) return;
        start(run->window, run->hasWindow, false, beginCall(), run.get());
    }

    // The port was opened or closed by the application: the running thread looks again.
    void portChanged() {
        std::lock_guard<std::mutex> lock(runMutex_);
        if (run_) run_->wake();
    }

    // At exit: asks the running thread to end and gives it a moment, unless it is the caller.
    // A thread that does not end in time is left to the end of the process.
    void endAtExit() {
        std::shared_ptr<Run> run;
        {
            std::lock_guard<std::mutex> lock(runMutex_);
            run = run_;
        }
        if (!run) return;
        run->requestStop();
        if (run.get() == runOfThisThread()) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!run->finished.load(std::memory_order_acquire) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

  private:
    // The thread a new receive thread waits for before it runs.
    struct Predecessor {
        std::mutex mutex;
        std::condition_variable handed;
        std::thread thread;
        bool ready = false;

        void handOver(std::thread previous) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                thread = std::move(previous);
                ready = true;
            }
            handed.notify_one();
        }
        void joinWhenHandedOver() {
            std::unique_lock<std::mutex> lock(mutex);
            handed.wait(lock, [this] { return ready; });
            if (thread.joinable()) thread.join();
        }
    };

    // A thread taken out of service, with its run: still to be joined when joinable, and
    // maybe still running when `running`.
    struct Retired {
        std::thread thread;
        std::shared_ptr<Run> run;
        bool running = false;
    };

    bool isRunning(const Run *run) {
        std::lock_guard<std::mutex> lock(runMutex_);
        return run_.get() == run;
    }

    // Keeps a thread not joined, for a later call to join or hand over.
    void keep(Retired retired) {
        if (!retired.thread.joinable()) return;
        thread_ = std::move(retired.thread);
        threadRun_ = std::move(retired.run);
    }

    void requestEnd() {
        std::lock_guard<std::mutex> lock(runMutex_);
        if (run_) run_->requestStop();
    }

    // XON, then 200 ms for the board to start its stream before the thread listens. In an
    // outage the XON is kept as the flow state the reconnect restores.
    static bool sendXonAndWait(const Call &call) {
        const bool outage = portIsLost();
        if (sendControlByte(kXon, call) != 0 && !outage) return false;
        return call->pause(200);
    }

    // Stops the current run and waits for its thread. An application thread joins it. A
    // driver thread cannot join itself, and waits for the other one only until its own end
    // is asked for (that one may be waiting for it): a thread not joined is handed back.
    Retired retire() {
        {
            std::lock_guard<std::mutex> lock(runMutex_);
            if (run_) run_->requestStop();
            run_.reset();
        }
        Retired previous{std::move(thread_), std::move(threadRun_), false};
        if (previous.thread.joinable()) {
            const std::shared_ptr<Run> &run = previous.run;
            const bool self = run.get() == runOfThisThread();
            if (!onDriverThread()) {
                previous.thread.join();
            } else if (!self && waitUnlessEnding([&run] {
                           return run->finished.load(std::memory_order_acquire);
                       })) {
                previous.thread.join();
            } else {
                previous.running = !self;
            }
        }
        setStreamRunning(false);
        lineStatistics().setWeightCheckActive(false);
        return previous;
    }

    std::mutex lifecycle_;
    std::thread thread_;
    std::shared_ptr<Run> threadRun_;  // the run of thread_
    std::mutex runMutex_;
    std::shared_ptr<Run> run_;
};

// Never destroyed: a thread still running at exit (exit() called from a notification)
// must find it whole, and no joinable thread is ever destroyed.
ReceivePath &receivePath() {
    static ReceivePath &path = *new ReceivePath;
    return path;
}

}  // namespace

int startReceivePath(PondusWindowHandle window, bool xonFirst, const Call &call) {
    return receivePath().start(NotificationTarget(window), window != nullptr, xonFirst, call);
}

void notifyFamilyChanged(int family) {
    receivePath().familyChanged(family);
}

void endReceivePath() {
    receivePath().end();
}

void endReceivePathAtExit() {
    receivePath().endAtExit();
}

void notifyPortChanged() {
    receivePath().portChanged();
}

bool onReceiveThread() {
    return runOfThisThread() != nullptr;
}

}  // namespace pondus
