// The command worker: carries out the board operations whose answer the program waits for,
// and those that need the operator's hands on the platter, on a thread of its own, so that
// the window stays responsive while the board is busy.
//
// A run is a string of letters, each one board command followed by a wait for the board's
// answer, which the notification handlers put into lastReplyStatus on the user-interface
// thread. Runs are carried out one at a time, in the order requested: a request that comes
// while a run is under way waits for it, so two runs never share lastReplyStatus.
//
// Every prompt, message, wait box change and caption change is handed to the user-interface
// thread in order; the worker waits for every message box to be closed before it goes on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "operator_interface.h"
#include "pondus.h"

namespace demojol {

class CommandWorker {
  public:
    using ToUiThread = std::function<void(std::function<void()>)>;

    struct Run {
        // "C" read the configuration block, "D" write span data, "f" factory default,
        // "I" inner-count output, "N" weight output, "X" zero adjustment, "P" span adjustment,
        // "q" and "Q" the first and second weight of the two-weight span adjustment.
        std::string letters;
        SpanData span{};                      // what "D" writes, as it was when requested
        std::optional<ScaleSpec> specToSave;  // written first, when set
        std::chrono::milliseconds delay{0};   // then this pause before the first letter
        // The weights the prompts of "P" and "q" (first) and "Q" (second) name, as the
        // display shows them ("10.000 kg"); empty when not known.
        QString firstWeight;
        QString secondWeight;
        // Instead of letters: one driver call that waits for no answer (a Main page
        // command), carried out in turn; done gets its result on the user-interface thread.
        std::function<int()> call;
        std::function<void(int)> done;
    };

    // The worker polls the board's answer every 100 ms; a run may look at it 101 times in all
    // its steps together before its step fails.
    static constexpr std::chrono::milliseconds kPollPeriod{100};
    static constexpr int kPollBudget = 100;

    // The board acknowledged its output mode: 1 counts, 0 weights (user-interface thread).
    using OutputModeChanged = std::function<void(int)>;

    // lastReplyStatus: 0 no answer yet, 1 success, otherwise minus the board's status code;
    // it outlives the worker.
    CommandWorker(std::atomic<int> &lastReplyStatus, OperatorInterface &operatorInterface,
                  OutputModeChanged outputModeChanged, ToUiThread toUiThread);
    // Ends the run under way at its next wait, without further driver calls, drops the runs
    // still queued, and waits for the thread.
    ~CommandWorker();
    CommandWorker(const CommandWorker &) = delete;
    CommandWorker &operator=(const CommandWorker &) = delete;

    // Queues a run. False when no thread could be created for it: the run is dropped.
    bool request(Run run);
    // The line state the user-interface thread keeps: while it is lost a step is not sent,
    // and a step already sent is not waited for.
    void watchLine(const std::atomic<bool> *lineLost) { lineLost_ = lineLost; }
    // What an adjustment that got no answer says: the board may have carried it out.
    static QString noAnswerText() {
        return QStringLiteral(
            "No answer from the board: the adjustment may have been applied; ReadSpan "
            "shows the board's values.");
    }
    // True while no run is under way or queued.
    bool idle() const;
    // The letters of the run requested last.
    std::string lastLetters() const;

  private:
    void drain();
    void carryOut(const Run &run);
    // The board's answer to the step just sent: its status, 0 when the run's poll budget ran
    // out first; nothing when the worker is being destroyed.
    std::optional<int> awaitAnswer(int &polls);
    // The step's success or failure actions; false when the worker is being destroyed.
    bool succeeded(char letter);
    bool failed(char letter, int status);
    // Hands call to the user-interface thread; with wait, returns once it has run. False
    // when the worker is being destroyed.
    bool onUiThread(std::function<void()> call, bool wait);
    bool tell(const QString &text, OperatorInterface::Icon icon);
    bool showWaitBox(bool visible);
    bool lineLost() const { return lineLost_ && *lineLost_; }
    bool pause(std::chrono::milliseconds duration);

    std::atomic<int> &lastReplyStatus_;
    OperatorInterface &operator_;
    OutputModeChanged outputModeChanged_;
    ToUiThread toUiThread_;
    const std::atomic<bool> *lineLost_ = nullptr;

    mutable std::mutex mutex_;
    std::condition_variable wake_;  // a handed-over call has run, or the worker is cancelled
    std::deque<Run> queue_;         // under mutex_
    bool running_ = false;          // under mutex_: a thread is draining the queue
    bool cancel_ = false;           // under mutex_
    std::string lastLetters_;       // under mutex_
    std::thread thread_;
};

}  // namespace demojol
