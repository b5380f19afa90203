// The receive paths and their exports. One receive thread at a time: for the Zantor,
// Telvo, Sivra and Quavin boards it cuts frames and dispatches them; for the Orvel board
// (the "link") it assembles block-checked frames. Both sleep on the port together with a
// wake-up of their own, so a silent line costs no wake-ups and a stop is seen at once. Both survive the port going away: they post WM_SCALE_LINK, close it and reopen
// the same device about once a second until it is back or the stream is stopped. Frame
// assembly starts afresh on every new port, so no frame is ever made of two lines' bytes.
#include "receive.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "driver_state.h"
#include "driver_threads.h"
#include "line_statistics.h"
#include "platform/window_post.h"
#include "protocol/frame_cutter.h"
#include "protocol/frames.h"
#include "protocol/orvel_frame.h"
#include "protocol/receive_dispatch.h"
#include "protocol/weight_frame_check.h"
#include "traffic.h"
#include "transmission.h"

namespace pondus {
namespace {

constexpr int kOrvelIdleWaitMs = 3000;
constexpr int kReconnectIntervalMs = 1000;
constexpr size_t kReadChunk = 4096;

// Payloads of the notifications: owned by the library, one per kind, so a notification
// still queued when the thread ends stays readable.
struct Payloads {
    uint8_t spec[41];
    uint8_t adVersion[4];
    uint8_t carNo[9];
    uint8_t writeAck[1];
    SpanData span;
    int32_t dataLength;
    int32_t link;
};
Payloads payloads{};

// One run of a receive thread, from the start that creates it to the stop that ends it.
// Each run has its own stop flag and wake-up, so a run that is ending (after a
// stop from inside its own notification) and the run that replaces it never share one.
struct Run {
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> finished{false};  // the thread has left its loop and posts nothing more
    WakeSignal wakeUp;
    NotificationTarget window;
    bool hasWindow = false;
    bool orvel = false;

    bool stopping() const { return stopRequested.load(std::memory_order_acquire); }
    void requestStop() {
        stopRequested.store(true, std::memory_order_release);
        wake();
    }
    void wake() const { wakeUp.signal(); }
    const NotificationTarget *target() const { return hasWindow ? &window : nullptr; }
};

// The run whose thread this is; null on every other thread.
thread_local Run *runOfThisThread = nullptr;

// What the check byte policy Auto learned of the board on the open port: kept while that port
// stays open, across stops and starts of the stream, and learned afresh on another port (a
// reopened one included) or for another family.
struct LearnedCheck {
    std::mutex mutex;
    std::weak_ptr<Port> port;
    int adType = -1;
    CheckLearned learned = CheckLearned::Learning;

    CheckLearned on(const std::shared_ptr<Port> &current, int family) {
        std::lock_guard<std::mutex> lock(mutex);
        const bool samePort = !port.owner_before(current) && !current.owner_before(port) &&
                              !port.expired();
        return samePort && adType == family ? learned : CheckLearned::Learning;
    }
    void keep(const std::shared_ptr<Port> &current, int family, CheckLearned now) {
        std::lock_guard<std::mutex> lock(mutex);
        port = current;
        adType = family;
        learned = now;
    }
};
LearnedCheck &learnedCheck() {
    static LearnedCheck &instance = *new LearnedCheck;
    return instance;
}

WeightCheck weightCheckPolicy() {
    switch (driver().weightCheck.load()) {
        case PONDUS_WEIGHT_CHECK_ON:
            return WeightCheck::On;
        case PONDUS_WEIGHT_CHECK_OFF:
            return WeightCheck::Off;
        default:
            return WeightCheck::Auto;
    }
}

bool portIsLost() {
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.portMutex);
    return !state.port && state.portLost;
}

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

// Adds what a receive path counted since its last report to the line statistics.
class CountsReport {
  public:
    void report(const FrameCounts &now) {
        FrameCounts delta;
        delta.weightFrames = now.weightFrames - last_.weightFrames;
        delta.readReplies = now.readReplies - last_.readReplies;
        delta.writeAcks = now.writeAcks - last_.writeAcks;
        delta.otherFrames = now.otherFrames - last_.otherFrames;
        delta.droppedCheckByte = now.droppedCheckByte - last_.droppedCheckByte;
        delta.droppedMalformed = now.droppedMalformed - last_.droppedMalformed;
        delta.droppedOverlong = now.droppedOverlong - last_.droppedOverlong;
        delta.droppedDamaged = now.droppedDamaged - last_.droppedDamaged;
        lineStatistics().add(delta);
        last_ = now;
    }

  private:
    FrameCounts last_;
};

// The bytes a receive path gets from the line, one batch at a time, with the outages in
// between: a lost port is reported and reopened here, and a new port is announced so that
// frame assembly starts afresh.
class LineFeed {
  public:
    LineFeed(Run &run, int idleTimeoutMs) : run_(run), idleTimeoutMs_(idleTimeoutMs) {}

    struct Batch {
        size_t count = 0;      // bytes in bytes(); 0 when the run is over
        bool newPort = false;  // the bytes come from another port than the last batch
        bool damaged = false;  // some byte arrived damaged: damaged() flags which
    };

    // Waits for the next bytes. count 0 means the run was stopped.
    Batch next() {
        Batch batch;
        while (!run_.stopping()) {
            const std::shared_ptr<Port> port = currentPort();
            if (!port) {
                if (portIsLost()) {
                    announceLinkDown();
                    reopen();
                } else {
                    waitForWake(idleTimeoutMs_);
                }
                continue;
            }
            if (port != port_) {
                port_ = port;
                batch.newPort = true;
            }
            if (port->waitForInput(run_.wakeUp, idleTimeoutMs_) != InputWait::Ready) continue;
            if (run_.stopping()) continue;
            size_t count = 0;
            bool damaged = false;
            switch (port->readAvailable(bytes_, damaged_, kReadChunk, &count, &damaged)) {
                case ReadStatus::Data:
                    batch.count = count;
                    batch.damaged = damaged;
                    return batch;
                case ReadStatus::Nothing:
                    break;
                case ReadStatus::Closed:
                    lose(port);
                    break;
            }
        }
        return Batch{};
    }

    const uint8_t *bytes() const { return bytes_; }
    const uint8_t *damaged() const { return damaged_; }
    // The port the last batch came from.
    const std::shared_ptr<Port> &port() const { return port_; }

  private:
    void waitForWake(int timeoutMs) {
        run_.wakeUp.wait(timeoutMs);
    }

    // The port failed under the stream (device unplugged, other side gone).
    void lose(const std::shared_ptr<Port> &failed) {
        DriverState &state = driver();
        {
            std::lock_guard<std::mutex> lock(state.portMutex);
            if (state.port != failed) return;  // already replaced by the application
            state.port.reset();
            state.portLost = true;
        }
        port_.reset();
        announceLinkDown();
    }

    void announceLinkDown() {
        if (linkDownAnnounced_) return;
        linkDownAnnounced_ = true;
        markReadingStale();
        // The port that comes back is learned afresh.
        if (!run_.orvel) {
            lineStatistics().setWeightCheckActive(driver().weightCheck == PONDUS_WEIGHT_CHECK_ON);
        }
        postLink(0);
    }

    void postLink(int32_t online) {
        if (run_.stopping()) return;
        payloads.link = online;
        postNotification(run_.target(), WM_SCALE_LINK, &payloads.link, online);
    }

    // One attempt, about a second after the last, to open the lost device again. Once it is
    // back, the flow state the application last chose is restored on it before anything else
    // can write to it, and only then does it become the driver's port.
    void reopen() {
        waitForWake(kReconnectIntervalMs);
        if (run_.stopping()) return;
        DriverState &state = driver();
        std::string device;
        LineSettings line;
        {
            std::lock_guard<std::mutex> lock(state.portMutex);
            if (state.port || !state.portLost) return;  // the application acted meanwhile
            device = state.devicePath;
            line = state.lineSettings;
        }
        OpenResult opened = openSerialPort(device, line);
        if (!opened.port) return;
        std::shared_ptr<Port> reopened = std::move(opened.port);
        bool installed = false;
        restoreFlowStateThen(*reopened, &run_.wakeUp, [&] {
            std::lock_guard<std::mutex> lock(state.portMutex);
            if (state.port || !state.portLost) return;
            state.port = reopened;
            state.portLost = false;
            installed = true;
        });
        if (!installed) return;
        lineStatistics().countReconnect();
        linkDownAnnounced_ = false;
        postLink(1);
    }

    Run &run_;
    const int idleTimeoutMs_;
    std::shared_ptr<Port> port_;
    bool linkDownAnnounced_ = false;
    uint8_t bytes_[kReadChunk + 1];
    uint8_t damaged_[kReadChunk + 1];
};

// The notifications of a weight frame: the form flag when it changed, then the reading.
// sellable: the frame's check byte followed the rule, or need not.
void handleWeight(const Run &run, DriverState &state, const WeightEvents &events,
                  const ReceiveDispatcher &dispatcher, bool sellable) {
    // A run stopped from inside a notification reports nothing of the rest of its batch.
    if (run.stopping()) return;
    const NotificationTarget *target = run.target();
    if (events.dataLength) {
        state.dataLengthShort = events.dataLength == 1;
        payloads.dataLength = events.dataLength;
        postNotification(target, WM_SCALE_DATALEN, &payloads.dataLength);
    }
    if (events.weight) {
        publishReading(dispatcher.workingRecord(), !events.countsOnly && sellable);
        // Only this thread writes the current record, so it is stable during post.
        postNotification(target, WM_SCALE_WEIGHT, &state.current);
    }
}

// The notifications of the other frames: replies and acknowledgements.
void handleReply(const Run &run, const ReceiveEvents &events) {
    // A run stopped from inside a notification reports nothing of the rest of its batch.
    if (run.stopping()) return;
    DriverState &state = driver();
    const NotificationTarget *target = run.target();
    if (events.spec) {
        std::memcpy(payloads.spec, events.specPayload, sizeof payloads.spec);
        postNotification(target, WM_SCALE_SPEC, payloads.spec);
    }
    if (events.adVersion) {
        std::memcpy(payloads.adVersion, events.adVersionPayload, sizeof payloads.adVersion);
        postNotification(target, WM_SCALE_ADVERSION, payloads.adVersion);
    }
    if (events.carNo) {
        std::memcpy(payloads.carNo, events.carNoPayload, sizeof payloads.carNo);
        postNotification(target, WM_SCALE_CARNO, payloads.carNo);
    }
    if (events.writeAck) {
        payloads.writeAck[0] = events.writeAckStatus;
        postNotification(target, WM_SCALE_WRITEACK, payloads.writeAck);
    }
    if (events.span) {
        payloads.span = events.spanPayload;
        postNotification(target, WM_SCALE_SPAN, &payloads.span);
    }
    if (events.session) {
        {
            std::lock_guard<std::mutex> lock(state.sessionMutex);
            std::memcpy(state.sessionNumber, events.sessionNumber, sizeof state.sessionNumber);
        }
        state.sessionReady = true;
    }
}

// Received frames for the traffic receiver.
void postReceived(int verdict, const uint8_t *frame, size_t length) {
    if (trafficWanted()) recordReceived(verdict, frame, length);
}

void postDropped(void *, const uint8_t *frame, size_t k, FrameDrop why) {
    postReceived(why == FrameDrop::CheckByte ? PONDUS_FRAME_BAD_CHECK : PONDUS_FRAME_MALFORMED,
                 frame, k + 1);
}

void postBadOrvelCheck(void *, const uint8_t *frame, size_t length) {
    postReceived(PONDUS_FRAME_BAD_CHECK, frame, length);
}

void runReceiveThread(Run &run) {
    DriverState &state = driver();
    FrameCutter cutter(state.currentAdType, weightCheckPolicy());
    cutter.setDropObserver(postDropped, nullptr);
    ReceiveDispatcher dispatcher(state.currentAdType);
    dispatcher.setDataLengthShort(state.dataLengthShort);
    CountsReport counts;
    LineFeed line(run, -1);
    CheckLearned learned = CheckLearned::Learning;
    auto onFrame = [&](const uint8_t *frame, size_t k, FrameClass cls) {
        postReceived(PONDUS_FRAME_TAKEN, frame, k + 1);
        if (cls == FrameClass::WeightMode || cls == FrameClass::CountMode) {
            // A reading is counted before anyone can see it, so that the statistics read
            // after a weight notification already include its frame.
            counts.report(cutter.counts());
            handleWeight(run, state,
                         dispatcher.dispatchWeight(frame, k, cls, &cutter.weightLayout()),
                         dispatcher, cutter.sellable());
        } else {
            handleReply(run, dispatcher.dispatch(frame, k, cls));
        }
    };
    for (LineFeed::Batch batch = line.next(); batch.count != 0; batch = line.next()) {
        // The family may change while the stream runs; the next frame follows it.
        const int family = state.currentAdType;
        if (family != dispatcher.adType()) dispatcher.setAdType(family);
        if (batch.newPort || family != cutter.family()) {
            cutter.setFamily(family);
            cutter.startAfresh(weightCheckPolicy(), learnedCheck().on(line.port(), family));
        }
        // Runs of good bytes go to the cutter together; a damaged byte drops its frame.
        const uint8_t *bytes = line.bytes();
        const uint8_t *damaged = line.damaged();
        size_t begin = 0;
        for (size_t i = 0; batch.damaged && i < batch.count; ++i) {
            if (!damaged[i]) continue;
            cutter.feed(bytes + begin, i - begin, onFrame);
            cutter.markError();
            begin = i + 1;
        }
        cutter.feed(bytes + begin, batch.count - begin, onFrame);
        counts.report(cutter.counts());
        if (cutter.learned() != learned) {
            learned = cutter.learned();
            learnedCheck().keep(line.port(), family, learned);
        }
        if (!run.stopping()) lineStatistics().setWeightCheckActive(cutter.checking());
    }
}

void runOrvelLink(Run &run) {
    DriverState &state = driver();
    OrvelAssembler assembler;
    assembler.setDropObserver(postBadOrvelCheck, nullptr);
    FrameCounts taken;  // what the link took or dropped beyond the assembler's own counts
    CountsReport counts;
    auto reportCounts = [&] {
        FrameCounts all = taken;
        all.droppedCheckByte = assembler.counts().droppedCheckByte;
        all.droppedOverlong = assembler.counts().droppedOverlong;
        counts.report(all);
    };
    LineFeed line(run, kOrvelIdleWaitMs);
    auto onFrame = [&](const uint8_t *frame, size_t length) {
        if (run.stopping()) return;
        switch (classifyOrvelFrame(frame, length)) {
            case OrvelFrameKind::Weight: {
                ScaleData reading{};
                if (!readOrvelWeightFrame(frame, length, &reading)) {
                    ++taken.droppedMalformed;
                    postReceived(PONDUS_FRAME_MALFORMED, frame, length);
                    break;
                }
                postReceived(PONDUS_FRAME_TAKEN, frame, length);
                ++taken.weightFrames;
                reportCounts();  // counted before anyone can see the reading
                // The byte the parser skips is the frame's class, as for the other boards:
                // a count-mode frame is no weight to sell by.
                const bool counts = length > 1 && classifyFrame(frame[1]) == FrameClass::CountMode;
                publishReading(reading, !counts);
                break;
            }
            case OrvelFrameKind::WriteAck:
                postReceived(PONDUS_FRAME_TAKEN, frame, length);
                ++taken.writeAcks;
                payloads.writeAck[0] = length > 2 ? frame[2] : 0;
                postNotification(run.target(), WM_SCALE_WRITEACK, payloads.writeAck);
                break;
            case OrvelFrameKind::ReadReply: {
                postReceived(PONDUS_FRAME_TAKEN, frame, length);
                ++taken.readReplies;
                // Of the read replies the link takes the session number only, which the
                // checksum write and verification wait for.
                char number[9];
                if (readOrvelSessionReply(frame, length, number)) {
                    {
                        std::lock_guard<std::mutex> lock(state.sessionMutex);
                        std::memcpy(state.sessionNumber, number, sizeof state.sessionNumber);
                    }
                    state.sessionReady = true;
                }
                break;
            }
        }
    };
    lineStatistics().setWeightCheckActive(true);  // the link always checks its block check
    for (LineFeed::Batch batch = line.next(); batch.count != 0; batch = line.next()) {
        if (batch.newPort) assembler.reset();
        const uint8_t *bytes = line.bytes();
        const uint8_t *damaged = line.damaged();
        size_t begin = 0;
        for (size_t i = 0; batch.damaged && i < batch.count; ++i) {
            if (!damaged[i]) continue;
            assembler.feed(bytes + begin, i - begin, onFrame);
            ++taken.droppedDamaged;
            assembler.reset();  // a damaged byte never becomes part of a reading
            begin = i + 1;
        }
        assembler.feed(bytes + begin, batch.count - begin, onFrame);
        reportCounts();
        // Every batch of received bytes is followed by a weight notification.
        if (!run.stopping()) postNotification(run.target(), WM_SCALE_WEIGHT, &state.current);
    }
}

class ReceivePath {
  public:
    // Ends the running thread and starts a new one for the current family. xonFirst: send
    // XON and give the board 200 ms to start streaming before the thread listens (the
    // windowless start). Returns 0, or -1 when the start failed (the reason for a missing
    // wake-up descriptor is kept for getLastOpenError).
    int start(PondusWindowHandle window, bool xonFirst, const Call &call) {
        auto run = std::make_shared<Run>();
        if (!run->wakeUp.valid()) {
            DriverState &state = driver();
            std::lock_guard<std::mutex> lock(state.portMutex);
            state.lastOpenError =
                "cannot start the receive thread: no wake-up descriptor (" + run->wakeUp.error() + ")";
            return -1;
        }
        run->window = NotificationTarget(window);
        run->hasWindow = window != nullptr;
        run->orvel = driver().currentAdType == AD_TYPE_ORVEL;

        std::unique_lock<std::mutex> lifecycle = lockUnlessEnding(lifecycle_);
        if (!lifecycle.owns_lock()) return -1;  // this driver thread is being ended
        Retired previous = retire();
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
                runOfThisThread = run.get();
                if (run->orvel) {
                    runOrvelLink(*run);
                } else {
                    runReceiveThread(*run);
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
        if (run.get() == runOfThisThread) return;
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
            const bool self = run.get() == runOfThisThread;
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

void endReceivePath() {
    receivePath().end();
}

void endReceivePathAtExit() {
    receivePath().endAtExit();
}

void notifyPortChanged() {
    receivePath().portChanged();
}

}  // namespace pondus

using namespace pondus;

extern "C" {

PONDUS_API int PONDUS_CALL startScale(void) {
    return guarded(-1, [] {
        DriverState &state = driver();
        const Call call = beginCall();
        if (state.currentAdType == AD_TYPE_ORVEL) {
            // The Orvel link starts without XON or pause.
            if (receivePath().start(nullptr, false, call) != 0) return -17;
            state.scaleStopped = false;
            return 0;
        }
        if (receivePath().start(nullptr, true, call) != 0) return -1;
        state.scaleStopped = false;
        return 0;
    });
}

PONDUS_API int PONDUS_CALL startScaleWnd(PondusWindowHandle window) {
    return guarded(-1, [window] {
        DriverState &state = driver();
        state.scaleStopped = false;
        const bool orvel = state.currentAdType == AD_TYPE_ORVEL;
        if (receivePath().start(window, false, beginCall()) != 0) return orvel ? -17 : -1;
        return 0;
    });
}

PONDUS_API int PONDUS_CALL stopScale(void) {
    return guarded(-1, [] {
        driver().scaleStopped = true;
        // The pauses and stalled writes of calls in flight end now; they send nothing more.
        interruptCalls();
        receivePath().end();
        return sendStopXoff();
    });
}

PONDUS_API void *PONDUS_CALL getScaleData(void *destination) {
    if (!destination) return nullptr;
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.dataMutex);
    std::memcpy(destination, &state.current, sizeof(ScaleData));
    return destination;
}

PONDUS_API int PONDUS_CALL isReadingCurrent(void) {
    DriverState &state = driver();
    std::lock_guard<std::mutex> lock(state.dataMutex);
    return state.streamRunning && state.readingFresh ? 1 : 0;
}

PONDUS_API int PONDUS_CALL getScaleDataProperties(void) {
    return driver().dataLengthShort ? 0 : 1;
}

PONDUS_API int PONDUS_CALL readStableWeight(ScaleData *destination, int timeoutMs) {
    if (!destination) return PONDUS_STABLE_BAD_ARGUMENT;
    return guarded(PONDUS_STABLE_NOT_RUNNING, [destination, timeoutMs] {
        DriverState &state = driver();
        auto sellable = [&state] {
            // A reading from before this stream or from before a lost line is not the
            // platter's weight now, nor the weight text of a count-mode frame (readingFresh),
            // and a frame that lacked the weight field has none.
            const ScaleData &reading = state.current;
            return state.readingFresh && reading.weight[0] != '\0' && reading.stable == 1 &&
                   reading.overflow == 0 && reading.underflow == 0;
        };
        std::unique_lock<std::mutex> lock(state.dataMutex);
        if (!state.streamRunning) return PONDUS_STABLE_NOT_RUNNING;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        while (!sellable()) {
            state.readingWaiters.fetch_add(1, std::memory_order_relaxed);
            const std::cv_status waited = state.dataChanged.wait_until(lock, deadline);
            state.readingWaiters.fetch_sub(1, std::memory_order_relaxed);
            if (waited == std::cv_status::timeout && !sellable()) {
                return state.streamRunning ? PONDUS_STABLE_TIMEOUT : PONDUS_STABLE_NOT_RUNNING;
            }
            if (!state.streamRunning) return PONDUS_STABLE_NOT_RUNNING;
        }
        std::memcpy(destination, &state.current, sizeof(ScaleData));
        return PONDUS_STABLE_OK;
    });
}

}  // extern "C"
