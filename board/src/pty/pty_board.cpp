/*
 * Runs the board model behind a pseudo-terminal. A background thread sleeps in poll until the host
 * sends bytes, a frame is due or another thread wakes it through an event descriptor; it then
 * feeds the model and writes the answers. Operator commands run on the caller's thread under the
 * same mutex, but dropping, restoring or querying the line is handed to the background thread, and
 * the caller waits for its answer. Received bytes are also logged under a mutex of their own.
 * start() must succeed before line requests work, and stop() joins the thread before it releases
 * the descriptors.
 */
#include "pondus_board/pty_board.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "model/board_model.h"
#include "model/operator_console.h"
#include "pty/pty_line.h"

namespace pondus::board {
namespace {

using Clock = std::chrono::steady_clock;
using Action = ConsoleResult::LineAction;

// Bytes on their way to the host beyond which nobody can be reading: about two seconds of
// weight frames. They are thrown away as a line without a listener would lose them, so a host
// that opens the line later is not served stale readings first.
constexpr int kStaleBytes = 1024;
// How long a write waits for room before the rest of it is lost.
constexpr int kWriteWaitMs = 100;

}  // namespace

struct PtyBoard::Impl {
    // The model is built from the options member, not from the moved-from parameter, so options
    // must stay declared before model.
    explicit Impl(BoardOptions o) : options(std::move(o)), model(options), epoch(Clock::now()) {}

    int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - epoch).count();
    }

    // Adds to the event counter, which makes the poll in run() return. The count stays until it is
    // read, so a wake sent just before the thread enters poll is not lost.
    void wake() const {
        if (wakeFd < 0) return;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wakeFd, &one, sizeof one);
    }

    void run();
    void writeOut(const std::vector<uint8_t> &bytes);
    std::string lineAction(Action action);  // with mutex held

    BoardOptions options;

    // Guards the model, the line, the path, the queued output and the line requests.
    mutable std::mutex mutex;
    BoardModel model;
    PtyLine line;
    std::string path;
    std::vector<uint8_t> queuedOutput;  // from operator commands, written by the thread
    Action request = Action::None;
    // Each request gets the next number, and doneSerial catches up once the thread has carried it
    // out. A waiter compares against its own number, so a spurious wakeup does not end the wait.
    uint64_t requestSerial = 0;
    uint64_t doneSerial = 0;
    std::string requestAnswer;
    std::condition_variable requestDone;
    bool running = false;

    // Times given to the model count from here on the steady clock, so changes of the system time
    // do not disturb frame timing.
    const Clock::time_point epoch;
    std::thread thread;
    std::atomic<bool> stopping{false};
    int wakeFd = -1;
    // Copied from the model by the thread, so that framesSent() can read it without the mutex.
    std::atomic<int> frames{0};
    std::atomic<bool> quit{false};

    // Separate from the main mutex, so waiting for bytes does not hold up the board. run() takes
    // it while holding the main one; code that needs both must keep that order.
    mutable std::mutex receivedMutex;
    mutable std::condition_variable receivedChanged;
    std::vector<std::pair<Clock::time_point, uint8_t>> receivedBytes;
};

std::string PtyBoard::Impl::lineAction(Action action) {
    const int64_t now = nowMs();
    switch (action) {
        case Action::Drop:
            if (!line.isOpen()) return "line already dropped";
            // Must come before path is cleared: the link is removed only while it still points to
            // that path.
            if (!options.linkPath.empty()) removeLink(options.linkPath, path);
            line.close();
            path.clear();
            return "line dropped";
        case Action::Restore: {
            if (line.isOpen()) return "line already up on " + path;
            std::string error;
            if (!line.open(&error)) return "error: " + error;
            path = line.slavePath();
            model.lineReplaced(now);
            // Unlike in start(), a link that cannot be made does not undo the open: the line stays
            // up and the answer carries the error.
            if (!options.linkPath.empty() && !pointLink(options.linkPath, path, &error)) {
                return "line restored on " + path + ", but " + error;
            }
            return "line restored on " + path +
                   (options.linkPath.empty() ? "" : " (link " + options.linkPath + ")");
        }
        case Action::ShowExclusive: {
            const std::optional<bool> on = line.exclusive();
            if (!on) return "error: no line";
            return *on ? "exclusive on" : "exclusive off";
        }
        case Action::ClearExclusive:
            return line.clearExclusive() ? "exclusive off" : "error: no line";
        default:
            return "";
    }
}

// Writes as much as the host side takes. The call is made with the mutex held, so each wait for
// room is bounded and the remainder is given up rather than blocking the board.
void PtyBoard::Impl::writeOut(const std::vector<uint8_t> &bytes) {
    const int fd = line.master();
    if (bytes.empty() || fd < 0) return;
    if (line.unreadByHost() > kStaleBytes) line.discardUnread();
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, kWriteWaitMs) <= 0) return;  // no room: the rest is lost
        } else {
            return;
        }
    }
}

void PtyBoard::Impl::run() {
    std::vector<uint8_t> buffer(4096);
    while (!stopping.load()) {
        int timeout = -1;
        int master = -1;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The descriptor and the due time are read under the lock, but poll runs without it,
            // so commands get through while the thread sleeps.
            master = line.master();
            const std::optional<int64_t> due = model.nextDueMs();
            if (master >= 0 && due) {
                // A frame due at 1500 ms seen at 1480 ms gives a timeout of 20. One already
                // overdue gives 0, since a negative timeout would mean waiting forever.
                timeout = static_cast<int>(std::max<int64_t>(0, *due - nowMs()));
            }
        }
        // poll skips a negative descriptor, so with the line dropped the thread sleeps until it is
        // woken.
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {master, POLLIN, 0}};
        if (poll(fds, 2, timeout) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            // Reading resets the counter to zero, so several wakes are answered by one pass. Left
            // unread, it would make the next poll return at once.
            uint64_t count;
            [[maybe_unused]] const ssize_t n = read(wakeFd, &count, sizeof count);
        }

        std::vector<uint8_t> out;
        std::vector<std::string> trace;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Events count only if the polled descriptor is still the one in use.
            if (master >= 0 && master == line.master() && (fds[1].revents & POLLIN)) {
                const ssize_t n = read(master, buffer.data(), buffer.size());
                if (n > 0) {
                    const Clock::time_point at = Clock::now();
                    {
                        std::lock_guard<std::mutex> received(receivedMutex);
                        for (ssize_t i = 0; i < n; ++i) receivedBytes.emplace_back(at, buffer[i]);
                    }
                    receivedChanged.notify_all();
                    out = model.receive(std::span<const uint8_t>(buffer.data(), n), nowMs());
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    lineAction(Action::Drop);  // the line broke under us: do not spin on it
                }
            } else if (master >= 0 && master == line.master() &&
                       (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
                // A hang-up would be reported by each following poll, so the line is closed and
                // its descriptor becomes -1.
                lineAction(Action::Drop);
            }
            if (request != Action::None) {
                // Comes after the host's bytes are taken in and before output is written, so after
                // a drop the bytes collected in this pass go nowhere.
                requestAnswer = lineAction(request);
                request = Action::None;
                doneSerial = requestSerial;
                requestDone.notify_all();
            }
            // Output of operator commands goes ahead of the answers to the host, and due frames
            // follow last.
            out.insert(out.begin(), queuedOutput.begin(), queuedOutput.end());
            queuedOutput.clear();
            if (line.isOpen()) {
                const std::vector<uint8_t> due = model.tick(nowMs());
                out.insert(out.end(), due.begin(), due.end());
                frames = model.framesSent();
            }
            trace = model.takeTrace();
            writeOut(out);
        }
        // Called without the mutex, so the callback may use functions such as path() that lock it.
        if (options.trace) {
            for (const std::string &lineText : trace) options.trace(lineText);
        }
    }
}

PtyBoard::PtyBoard(BoardOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

PtyBoard::~PtyBoard() {
    stop();
}

bool PtyBoard::start(std::string *error) {
    Impl &d = *impl_;
    std::lock_guard<std::mutex> lock(d.mutex);
    if (d.running) {
        if (error) *error = "the board is already running";
        return false;
    }
    if (!d.line.open(error)) return false;
    d.path = d.line.slavePath();
    // Each failing step undoes the ones before it, so a failed start leaves no line, link or path
    // behind and can be tried again.
    if (!d.options.linkPath.empty() && !pointLink(d.options.linkPath, d.path, error)) {
        d.line.close();
        d.path.clear();
        return false;
    }
    d.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d.wakeFd < 0) {
        if (error) *error = "cannot create an event descriptor";
        if (!d.options.linkPath.empty()) removeLink(d.options.linkPath, d.path);
        d.line.close();
        d.path.clear();
        return false;
    }
    d.model.lineReplaced(d.nowMs());
    d.queuedOutput.clear();
    d.stopping = false;
    d.running = true;
    // The new thread blocks on the mutex until start() returns, so it sees the finished setup.
    d.thread = std::thread([&d] { d.run(); });
    return true;
}

void PtyBoard::stop() {
    Impl &d = *impl_;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (!d.running) return;
        d.stopping = true;
        d.wake();
    }
    // The lock must be released here: run() needs it to finish its pass, and joining while holding
    // it would deadlock.
    d.thread.join();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.running = false;
    // Releases callers still waiting in command(), which then see that the board no longer runs.
    d.requestDone.notify_all();
    if (!d.options.linkPath.empty() && !d.path.empty()) removeLink(d.options.linkPath, d.path);
    d.line.close();
    d.path.clear();
    // Closed only after the join, so the thread cannot poll a descriptor number that has been
    // reused.
    close(d.wakeFd);
    d.wakeFd = -1;
}

std::string PtyBoard::path() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->path;
}

std::string PtyBoard::command(const std::string &line) {
    Impl &d = *impl_;
    std::unique_lock<std::mutex> lock(d.mutex);
    ConsoleResult result = runOperatorCommand(d.model, line, d.nowMs());
    switch (result.action) {
        case Action::None:
            if (!result.output.empty()) {
                d.queuedOutput.insert(d.queuedOutput.end(), result.output.begin(),
                                      result.output.end());
            }
            d.wake();  // settings such as the rate change when the next frame is due
            return result.text;
        case Action::Quit:
            // Nothing is stopped here: the flag is for the owner, who reads it through
            // quitRequested().
            d.quit = true;
            return result.text;
        default:
            break;
    }
    if (!d.running) return "error: the board is not running";
    // The line belongs to the board's thread: hand the request over and wait for it.
    d.request = result.action;
    const uint64_t serial = ++d.requestSerial;
    d.wake();
    // The wait releases the mutex, without which the thread could not carry out the request.
    d.requestDone.wait(lock, [&] { return d.doneSerial >= serial || !d.running; });
    return d.doneSerial >= serial ? d.requestAnswer : "error: the board stopped";
}

bool PtyBoard::quitRequested() const {
    return impl_->quit.load();
}

std::vector<uint8_t> PtyBoard::received() const {
    std::lock_guard<std::mutex> lock(impl_->receivedMutex);
    std::vector<uint8_t> bytes;
    bytes.reserve(impl_->receivedBytes.size());
    for (const auto &entry : impl_->receivedBytes) bytes.push_back(entry.second);
    return bytes;
}

std::vector<std::pair<std::chrono::steady_clock::time_point, uint8_t>> PtyBoard::receivedTimed()
    const {
    std::lock_guard<std::mutex> lock(impl_->receivedMutex);
    // Bytes that arrived in one read share the same time stamp.
    return impl_->receivedBytes;
}

void PtyBoard::clearReceived() {
    std::lock_guard<std::mutex> lock(impl_->receivedMutex);
    impl_->receivedBytes.clear();
}

bool PtyBoard::waitForReceived(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(impl_->receivedMutex);
    // Counts all bytes logged since the last clearReceived(), not just new ones. On a timeout the
    // result is whether the count has been reached by then.
    return impl_->receivedChanged.wait_for(lock, timeout,
                                           [&] { return impl_->receivedBytes.size() >= count; });
}

int PtyBoard::framesSent() const {
    return impl_->frames.load();
}

}  // namespace pondus::board
