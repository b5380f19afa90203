// The traffic monitor without its widgets: receives every frame the driver reads or writes
// (setTrafficWindow), keeps the latest ones for the view, and counts what the line carried.
//
// The driver posts from a thread of its own; post copies the frame into a queue and hands
// the queue to the user-interface thread in batches, in the driver's order.
#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "pondus.h"
#include "traffic_frame.h"

namespace demojol {

class TrafficMonitor : public QObject {
  public:
    // Frames kept for the view and for saving; older ones are let go.
    static constexpr std::size_t kKeptFrames = 5000;
    // How long frames gather before they are handed to the user-interface thread.
    static constexpr int kBatchMs = 100;
    // Told on the user-interface thread of frames added (not while paused).
    using FramesAdded = std::function<void(const std::vector<TrafficFrame> &frames)>;

    explicit TrafficMonitor(QObject *parent = nullptr);
    // Stops the driver's posts before anything of the monitor goes.
    ~TrafficMonitor() override;

    // Makes the monitor the driver's traffic receiver.
    void attach();
    void setFramesAdded(FramesAdded framesAdded) { framesAdded_ = std::move(framesAdded); }

    // While paused, frames are counted but neither kept nor shown.
    void setPaused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }
    void clear();
    const std::deque<TrafficFrame> &frames() const { return frames_; }

    // The wall-clock time of a frame, "hh:mm:ss.zzz".
    QString timeText(const TrafficFrame &frame) const;
    // Writes the kept frames, one line each, to a file that appears whole or not at all (unless
    // only the file itself is writable, not its folder). Returns the empty text, or why the
    // file could not be written.
    QString save(const QString &path) const;

    // The counters: the driver's line statistics and the frames sent, by kind.
    QString countersText() const;
    std::uint64_t sentFlowBytes() const { return sentFlowBytes_; }
    std::uint64_t sentRequests() const { return sentRequests_; }
    std::uint64_t sentCommands() const { return sentCommands_; }
    std::uint64_t skipped() const { return skipped_; }
    // The letter of the last write command sent, taken as the driver posts it (before the
    // board can answer it); 0 before any.
    char lastWriteCommand() const { return lastWriteCommand_; }

  private:
    static void post(void *monitor, unsigned message, std::uintptr_t wParam, std::intptr_t);
    void takeQueued();
    void count(const TrafficFrame &frame);

    PondusWindow window_;
    std::atomic<char> lastWriteCommand_{0};
    std::mutex mutex_;  // post runs on the driver's thread
    std::vector<TrafficFrame> queue_;
    bool attached_ = false;

    FramesAdded framesAdded_;
    bool paused_ = false;
    std::deque<TrafficFrame> frames_;
    std::uint64_t sentFlowBytes_ = 0;
    std::uint64_t sentRequests_ = 0;
    std::uint64_t sentCommands_ = 0;
    std::uint64_t skipped_ = 0;
};

}  // namespace demojol
