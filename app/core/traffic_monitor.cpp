#include "traffic_monitor.h"

#include <QDateTime>
#include <QMetaObject>
#include <QSaveFile>
#include <QTimer>
#include <ctime>

namespace demojol {

namespace {

std::uint64_t monotonicNowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint64_t(now.tv_sec) * 1000000u + std::uint64_t(now.tv_nsec) / 1000u;
}

}  // namespace

TrafficMonitor::TrafficMonitor(QObject *parent)
    : QObject(parent), window_{&TrafficMonitor::post, this} {}

TrafficMonitor::~TrafficMonitor() {
    // Once this returns no post reaches the window, so the monitor may go.
    if (attached_) setTrafficWindow(nullptr);
}

void TrafficMonitor::attach() {
    attached_ = true;
    setTrafficWindow(&window_);
}

void TrafficMonitor::post(void *monitor, unsigned message, std::uintptr_t wParam, std::intptr_t) {
    if (message != WM_SCALE_TRAFFIC) return;
    auto *self = static_cast<TrafficMonitor *>(monitor);
    // The record is valid during this call only.
    TrafficFrame frame = copyTraffic(reinterpret_cast<const PondusTraffic *>(wParam));
    if (const char command = writeCommandOf(frame)) self->lastWriteCommand_ = command;
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->queue_.push_back(std::move(frame));
    // One hand-over per batch, a tenth of a second after its first frame: the frames that
    // come meanwhile join it, so a fast line costs the user-interface thread ten wake-ups a
    // second, not one per frame.
    if (self->queue_.size() == 1) {
        QMetaObject::invokeMethod(
            self, [self] { QTimer::singleShot(kBatchMs, self, [self] { self->takeQueued(); }); },
            Qt::QueuedConnection);
    }
}

void TrafficMonitor::takeQueued() {
    std::vector<TrafficFrame> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(queue_);
    }
    for (const TrafficFrame &frame : batch) count(frame);
    if (paused_) return;
    for (const TrafficFrame &frame : batch) frames_.push_back(frame);
    while (frames_.size() > kKeptFrames) frames_.pop_front();
    if (framesAdded_) framesAdded_(batch);
}

void TrafficMonitor::count(const TrafficFrame &frame) {
    skipped_ += frame.skipped;
    if (!frame.sent) return;
    if (frame.bytes.size() == 1) {
        ++sentFlowBytes_;
    } else if (frame.bytes.size() > 1 && frame.bytes[1] == 'R') {
        ++sentRequests_;
    } else {
        ++sentCommands_;
    }
}

void TrafficMonitor::clear() {
    frames_.clear();
}

QString TrafficMonitor::timeText(const TrafficFrame &frame) const {
    const qint64 ageMs = qint64(monotonicNowUs() - frame.timeUs) / 1000;
    return QDateTime::currentDateTime().addMSecs(-ageMs).toString(QStringLiteral("hh:mm:ss.zzz"));
}

QString TrafficMonitor::save(const QString &path) const {
    QSaveFile file(path);
    // A writable file in a folder where no file can be made is written in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return file.errorString();
    for (const TrafficFrame &frame : frames_) {
        file.write(trafficLine(frame, timeText(frame)).toUtf8() + '\n');
    }
    // A failed write leaves the error set, and commit() then refuses to replace the file.
    return file.commit() ? QString() : file.errorString();
}

QString TrafficMonitor::countersText() const {
    PondusLineStatistics line{};
    getLineStatistics(&line);
    return QStringLiteral(
               "Received: weight %1, replies %2, acks %3, other %4   "
               "Dropped: check byte %5, malformed %6, overlong %7, damaged %8   "
               "Reconnects: %9\n")
               .arg(line.weightFrames)
               .arg(line.readReplies)
               .arg(line.writeAcks)
               .arg(line.otherFrames)
               .arg(line.droppedCheckByte)
               .arg(line.droppedMalformed)
               .arg(line.droppedOverlong)
               .arg(line.droppedDamaged)
               .arg(line.reconnects) +
           QStringLiteral(
               "Sent: flow bytes %1, read requests %2, write commands %3   "
               "Not shown (monitor behind): %4")
               .arg(sentFlowBytes_)
               .arg(sentRequests_)
               .arg(sentCommands_)
               .arg(skipped_);
}

}  // namespace demojol
