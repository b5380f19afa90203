// The power-on zero phase that follows every start of the scale.
//
// Its own thread asks the board once a second to take the present load as zero
// (zeroResetPowerOn) and keeps the box that asks the operator to empty the platter up,
// until a write acknowledgement with the success code arrives or the operator chooses to
// boot anyway. Then it asks for the configuration block of the families that have one (which
// gives the weight unit), resumes the board's weight stream and counts the scale as running.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "app_state.h"

namespace demojol {

class PowerOnZero {
  public:
    // The box's texts: the board refuses the zero (something on the platter), or says
    // nothing at all, when emptying the platter would not help.
    static QString removeItemText() {
        return QStringLiteral(
            "Please remove the item on the plate...\n"
            "if you choose 'Boot Scale Anyway',\n"
            "the scale maybe out of work!");
    }
    static QString noAnswerText() {
        return QStringLiteral(
            "No answer from the board: check the cable,\n"
            "the port and the AD-Type. If you choose\n"
            "'Boot Scale Anyway', the scale maybe out of work!");
    }

    // Hands a call to the user-interface thread (the thread shows and hides no window).
    using ToUiThread = std::function<void(std::function<void()>)>;
    // Shows or hides the power-on zero box; noAnswer while the board has answered none of
    // the zero commands so far. Called through ToUiThread.
    using ShowBox = std::function<void(bool visible, bool noAnswer)>;
    // Requests the read of the configuration block (called on the phase's thread).
    using RequestSpecRead = std::function<void()>;
    // The phase has ended and the scale runs (called on the phase's thread).
    using Running = std::function<void()>;

    // lastReplyStatus is set to 1 by a successful write acknowledgement; bootAnyway by the
    // operator's confirmation. Both outlive this object.
    PowerOnZero(AppState &state, std::atomic<int> &lastReplyStatus,
                const std::atomic<bool> &bootAnyway, ToUiThread toUiThread, ShowBox showBox,
                RequestSpecRead requestSpecRead, Running running);
    // Ends a phase still running at its next wait, without any further driver call, and
    // waits for its thread.
    ~PowerOnZero();
    PowerOnZero(const PowerOnZero &) = delete;
    PowerOnZero &operator=(const PowerOnZero &) = delete;

    // Starts the phase on a new thread. Returns false when the thread cannot be created.
    bool start();
    // True from start() until the phase has ended (scaleRunning is set before).
    bool active() const { return active_; }

  private:
    void run();
    // Waits for the given time; false when the object is being destroyed.
    bool pause(std::chrono::milliseconds duration);

    AppState &state_;
    std::atomic<int> &lastReplyStatus_;
    const std::atomic<bool> &bootAnyway_;
    ToUiThread toUiThread_;
    ShowBox showBox_;
    RequestSpecRead requestSpecRead_;
    Running running_;
    std::atomic<bool> active_{false};
    std::mutex mutex_;
    std::condition_variable cancelled_;
    bool cancel_ = false;  // under mutex_
    std::thread thread_;
};

}  // namespace demojol
