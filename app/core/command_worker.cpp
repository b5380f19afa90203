#include "command_worker.h"

#include <memory>
#include <system_error>

#include "main_page_commands.h"

namespace demojol {

namespace {

using Icon = OperatorInterface::Icon;

constexpr int kXon = 0x11;

struct Step {
    char letter;
    int (*send)(const SpanData &span);
    // The operator is asked for this first, and the wait box stays up while the board works.
    const char *prompt;
    Icon promptIcon;
    // The weight the prompt names after "%1": 1 the run's first, 2 its second, 0 none.
    int weight = 0;
    // An adjustment: without an answer the board may still have carried it out.
    bool adjusts = false;
};

const Step kSteps[] = {
    {'C', [](const SpanData &) { return readScaleConfiguration(); }, nullptr, Icon::None},
    {'D', [](const SpanData &span) { return sendDCmd(&span); }, nullptr, Icon::None},
    {'f', [](const SpanData &) { return setDefaultSetting(); }, nullptr, Icon::None},
    {'I', [](const SpanData &) { return sendICmd(); }, nullptr, Icon::None},
    {'N', [](const SpanData &) { return sendNCmd(); }, nullptr, Icon::None},
    {'X', [](const SpanData &) { return sendXCmd(); },
     "Please remove everything from the platter and press [OK].", Icon::None, 0, true},
    {'P', [](const SpanData &) { return sendPCmd(); },
     "Please upload calibration weight%1 on the scale and press [OK].", Icon::None, 1, true},
    {'q', [](const SpanData &) { return sendqCmd(); },
     "Please UPLOAD 1st scale WEIGHT%1 and press [OK]", Icon::Information, 1, true},
    {'Q', [](const SpanData &) { return sendQCmd(); },
     "Please UPLOAD 2nd scale WEIGHT%1 and press [OK]", Icon::Information, 2, true},
};

QString promptOf(const Step &step, const CommandWorker::Run &run) {
    const QString prompt = QString::fromLatin1(step.prompt);
    if (step.weight == 0) return prompt;
    const QString &weight = step.weight == 1 ? run.firstWeight : run.secondWeight;
    return prompt.arg(weight.isEmpty() ? QString() : QLatin1Char(' ') + weight);
}

// Gives null for a letter without a table entry, which carryOut then skips without sending
// anything.
const Step *stepOf(char letter) {
    for (const Step &step : kSteps) {
        if (step.letter == letter) return &step;
    }
    return nullptr;
}

const QString kSpanAdjusted = QStringLiteral("Congratulations,SPAN ADJUST Successful!!");
const QString kSomethingWrong = QStringLiteral("Something wrong...return");

}  // namespace

CommandWorker::CommandWorker(std::atomic<int> &lastReplyStatus,
                             OperatorInterface &operatorInterface,
                             OutputModeChanged outputModeChanged, ToUiThread toUiThread)
    : lastReplyStatus_(lastReplyStatus),
      operator_(operatorInterface),
      outputModeChanged_(std::move(outputModeChanged)),
      toUiThread_(std::move(toUiThread)) {}

CommandWorker::~CommandWorker() {
    {
        // Set under the lock so that a worker about to sleep cannot miss both the flag and the
        // wake-up. The join below comes after the lock is released, since drain needs the mutex to
        // see cancel_.
        std::lock_guard<std::mutex> lock(mutex_);
        cancel_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool CommandWorker::request(Run run) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastLetters_ = run.letters;
    queue_.push_back(std::move(run));
    if (running_) return true;
    // The thread of the previous runs has found the queue empty and is ending: it touches
    // nothing under the lock any more.
    if (thread_.joinable()) thread_.join();
    running_ = true;
    try {
        thread_ = std::thread(&CommandWorker::drain, this);
    } catch (const std::system_error &) {
        running_ = false;
        // The lock has been held since the push, so the last entry is still this run. lastLetters_
        // keeps its letters all the same.
        queue_.pop_back();
        return false;
    }
    return true;
}

bool CommandWorker::idle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !running_;
}

std::string CommandWorker::lastLetters() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastLetters_;
}

void CommandWorker::drain() {
    for (;;) {
        Run run;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The empty check and the clearing of running_ share one lock: a request either queues
            // its run before the check or finds running_ false and starts a new thread, so no run
            // is left lying in the queue.
            if (queue_.empty() || cancel_) {
                running_ = false;
                return;
            }
            run = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs without the lock, so that further requests can be queued while the board is busy.
        carryOut(run);
    }
}

void CommandWorker::carryOut(const Run &run) {
    if (run.call) {
        const int result = run.call();
        if (run.done) onUiThread([done = run.done, result] { done(result); }, false);
        return;
    }
    // The block's own command pauses and resumes the stream; its answer is logged like any
    // write acknowledgement and is not waited for.
    if (run.specToSave) setScaleConfiguration(&*run.specToSave);
    if (run.delay.count() > 0 && !pause(run.delay)) return;
    if (run.letters.empty()) return;

    int polls = 0;  // shared by all steps of the run
    for (const char letter : run.letters) {
        const Step *step = stepOf(letter);
        if (!step) continue;
        if (step->prompt) {
            if (!tell(promptOf(*step, run), step->promptIcon)) return;
            // The line may have gone while the operator loaded the platter.
            if (lineLost()) {
                tell(MainPageCommands::lineLostText(), Icon::Warning);
                return;
            }
            if (!showWaitBox(true)) return;
        }
        // Cleared before the command, not after: a board that answers while the command's
        // own pause is still running must not have its answer wiped out.
        lastReplyStatus_ = 0;
        if (step->send(run.span) != 0) {
            // The frame never left (the port is gone): nothing to wait for, nobody to resume.
            if (step->prompt) showWaitBox(false);
            return;
        }
        const std::optional<int> status = awaitAnswer(polls);
        if (!status) return;
        if (*status == 1) {
            if (!succeeded(letter)) return;
        } else if (*status == 0 && step->adjusts) {
            // The frame went out: the board may have adjusted and its answer been lost.
            if (showWaitBox(false)) tell(noAnswerText(), Icon::Warning);
            if (lineLost()) return;  // nobody to resume
            break;
        } else {
            if (!failed(letter, *status)) return;
            break;
        }
    }
    if (!pause(kPollPeriod)) return;
    ScaleXonOff(kXon);
}

std::optional<int> CommandWorker::awaitAnswer(int &polls) {
    for (;;) {
        if (!pause(kPollPeriod)) return std::nullopt;
        if (polls > kPollBudget) return 0;
        ++polls;
        if (const int status = lastReplyStatus_; status != 0) return status;
        // A lost line brings no answer; the board's reply to a frame it got is lost with it.
        if (lineLost()) return 0;
    }
}

bool CommandWorker::succeeded(char letter) {
    switch (letter) {
        case 'I':
        case 'N': {
            const bool counts = letter == 'I';
            return onUiThread([this, counts] { outputModeChanged_(counts ? 1 : 0); }, false);
        }
        case 'X':
        case 'q':
            return showWaitBox(false);
        case 'P':
        case 'Q':
            return showWaitBox(false) && tell(kSpanAdjusted, Icon::Information);
        default:
            return true;
    }
}

// The status arrives negated: the character '5' has code 53 and comes in as -53. Failures without
// a message here still return true, because false is kept for cancellation.
bool CommandWorker::failed(char letter, int status) {
    switch (letter) {
        case 'I':
            // Status "5": the span switch is off.
            if (status == -'5')
                return tell(QStringLiteral("Please Open Span Switch"), Icon::Warning);
            return true;
        case 'X':
            return showWaitBox(false) &&
                   tell(QStringLiteral("Zero point adjust error...return"), Icon::Error);
        case 'P':
            return showWaitBox(false) &&
                   tell(QStringLiteral("Full weight adjust error...return"), Icon::None);
        case 'q':
        case 'Q':
            return showWaitBox(false) && tell(kSomethingWrong, Icon::Error);
        default:
            return true;
    }
}

bool CommandWorker::onUiThread(std::function<void()> call, bool wait) {
    if (!wait) {
        // Not waited for: the call may still be pending on return, and the result tells only
        // whether the worker was cancelled.
        toUiThread_(std::move(call));
        std::lock_guard<std::mutex> lock(mutex_);
        return !cancel_;
    }
    // Shared with the handed-over call, because a cancelled worker leaves this function before
    // that call has run and the flag must outlive the frame.
    auto done = std::make_shared<bool>(false);
    toUiThread_([this, call = std::move(call), done] {
        // Runs before the mutex is taken, so an open message box does not block request or idle.
        call();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            *done = true;
        }
        wake_.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return *done || cancel_; });
    return !cancel_;
}

bool CommandWorker::tell(const QString &text, OperatorInterface::Icon icon) {
    return onUiThread([this, text, icon] { operator_.tell(text, icon); }, true);
}

bool CommandWorker::showWaitBox(bool visible) {
    return onUiThread([this, visible] { operator_.setWaitBoxVisible(visible); }, false);
}

bool CommandWorker::pause(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A finished call also signals wake_, but the predicate sends the wait back for the remaining
    // time; only cancellation cuts the pause short and gives false.
    return !wake_.wait_for(lock, duration, [this] { return cancel_; });
}

}  // namespace demojol
