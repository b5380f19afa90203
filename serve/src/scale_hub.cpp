#include "scale_hub.h"

#include <cstdio>
#include <cstring>

#include "service_log.h"
#include "sse_text.h"

namespace pondus::serve {
namespace {

int64_t milliseconds(Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

nlohmann::json linkJson(bool online) {
    return {{"link", online ? "online" : "offline"}};
}

}  // namespace

ScaleHub::ScaleHub(HubSettings settings)
    : settings_(std::move(settings)),
      acks_(settings_.ackGrace),
      runId_(newRunId()),
      window_([this](unsigned message, const void *payload, intptr_t lParam) {
          receive(message, payload, lParam);
      }) {
    publisher_ = std::thread([this] { publishLoop(); });
}

ScaleHub::~ScaleHub() {
    closeStreams();
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    publisher_.join();
}

void ScaleHub::receive(unsigned message, const void *payload, intptr_t lParam) {
    if (!payload) return;
    const Clock::time_point now = Clock::now();
    std::optional<Change> change;
    bool wakePublisher = false;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        switch (message) {
            case WM_SCALE_WEIGHT: {
                ScaleData reading;
                std::memcpy(&reading, payload, sizeof reading);
                if (lParam == PONDUS_READING_STALE) {
                    // The driver's word that no valid frame confirms the reading any more (one
                    // was dropped, or none came in time): stale at once, its age still that of
                    // the last frame that confirmed it.
                    const bool wasCurrent = !state_.notCurrent;
                    state_.reading = reading;
                    state_.notCurrent = true;
                    // Nothing new for the stream when its last event already said stale.
                    if (state_.hasReading && wasCurrent && publishedFresh_) {
                        change = Change{false, state_.linkOnline, reading, state_.at, false};
                    }
                    break;
                }
                // A reading that repeats the last one is news only when the last one had gone
                // stale or came before a lost line: the stream says it is fresh again.
                const bool changed = !state_.hasReading || state_.lostSinceReading ||
                                     state_.notCurrent ||
                                     now - state_.at > settings_.staleAfter ||
                                     std::memcmp(&reading, &state_.reading, sizeof reading) != 0;
                state_.hasReading = true;
                state_.reading = reading;
                state_.at = now;
                state_.lostSinceReading = false;
                state_.notCurrent = false;
                ++state_.readings;
                // A stable wait may now get what it waits for (the driver sells a repeated
                // frame whose check byte is good too).
                if (!stableWaits_.empty()) {
                    waitsPoked_ = true;
                    wakePublisher = true;
                }
                if (changed) change = Change{false, state_.linkOnline, reading, now};
                break;
            }
            case WM_SCALE_LINK: {
                int32_t online = 0;
                std::memcpy(&online, payload, sizeof online);
                state_.linkOnline = online != 0;
                if (!state_.linkOnline) state_.lostSinceReading = true;
                change = Change{true, state_.linkOnline, {}, now};
                // Logged by the publisher: receive must not wait for standard error.
                pendingLogs_.push_back(
                    state_.linkOnline
                        ? "the line to the board is back"
                        : "the line to the board is lost; the driver is reopening the port");
                waitsPoked_ = true;
                wakePublisher = true;
                break;
            }
            case WM_SCALE_WRITEACK:
                acks_.acknowledge(*static_cast<const uint8_t *>(payload), now);
                acknowledged_.notify_all();
                return;
            default:
                return;
        }
    }
    if (change) {
        // Published here, on the driver's thread, rather than handed to another thread first:
        // an event reaches the streams one thread switch sooner.
        std::lock_guard<std::mutex> lock(publishMutex_);
        const bool wasFresh = publishedFresh_;
        publish(*change);
        // The publisher watches a fresh reading go stale.
        if (publishedFresh_ && !wasFresh) wakePublisher = true;
    }
    if (wakePublisher) changed_.notify_one();
}

ScaleView ScaleHub::view() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return state_;
}

bool ScaleHub::linkOnline() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return state_.linkOnline;
}

bool ScaleHub::fresh(const ScaleView &view, Clock::time_point now) const {
    return view.hasReading && view.linkOnline && !view.lostSinceReading && !view.notCurrent &&
           now - view.at <= settings_.staleAfter;
}

nlohmann::json ScaleHub::readingJson(const ScaleData &reading, const ScaleView &view,
                                     Clock::time_point now) const {
    ReadingContext context;
    context.family = settings_.family;
    context.unit = settings_.unit;
    context.linkOnline = view.linkOnline;
    context.fresh = fresh(view, now);
    context.ageMs = view.hasReading ? milliseconds(now - view.at) : 0;
    return pondus::readingJson(reading, context);
}

nlohmann::json ScaleHub::readingJson(const ScaleView &view, Clock::time_point now) const {
    return readingJson(view.reading, view, now);
}

uint64_t ScaleHub::expectAcknowledgement() {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return acks_.expect();
}

void ScaleHub::withdrawAcknowledgement(uint64_t ticket) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    acks_.withdraw(ticket);
}

std::optional<uint8_t> ScaleHub::waitForAcknowledgement(uint64_t ticket,
                                                        Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(stateMutex_);
    std::optional<uint8_t> status;
    if (!acknowledged_.wait_until(lock, deadline,
                                  [&] { return (status = acks_.take(ticket)).has_value(); })) {
        acks_.abandon(ticket, Clock::now());
        return std::nullopt;
    }
    return status;
}

std::optional<ScaleData> ScaleHub::stableNow(ScaleView *view) const {
    *view = this->view();
    if (!fresh(*view, Clock::now()) || !view->reading.stable) return std::nullopt;
    // The driver decides what may be sold by (the check byte, over- and underflow, a weight);
    // called without the hub's lock, which the driver's own thread takes in receive (Linux).
    ScaleData reading{};
    if (readStableWeight(&reading, 0) != PONDUS_STABLE_OK) return std::nullopt;
    if (std::memcmp(&reading, &view->reading, sizeof reading) != 0) return std::nullopt;
    return reading;
}

uint64_t ScaleHub::waitForStable(StableDone done) {
    std::unique_lock<std::mutex> lock(stateMutex_);
    if (waitsClosed_ || !state_.linkOnline) {
        const ScaleView view = state_;
        lock.unlock();
        done(waitsClosed_ ? StableEnd::Stopping : StableEnd::LineLost, ScaleData{}, view);
        return 0;
    }
    const uint64_t wait = ++lastStableWait_;
    stableWaits_.emplace(wait, std::move(done));
    lock.unlock();
    // The current reading may already be the one.
    ScaleView view;
    if (const auto reading = stableNow(&view)) {
        lock.lock();
        const auto found = stableWaits_.find(wait);
        if (found == stableWaits_.end()) return wait;  // ended meanwhile
        StableDone mine = std::move(found->second);
        stableWaits_.erase(found);
        lock.unlock();
        mine(StableEnd::Stable, *reading, view);
    }
    return wait;
}

bool ScaleHub::cancelStableWait(uint64_t wait) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return stableWaits_.erase(wait) > 0;
}

void ScaleHub::endStableWaits(StableEnd end, const ScaleData &reading) {
    std::map<uint64_t, StableDone> ended;
    ScaleView view;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        ended.swap(stableWaits_);
        view = state_;
    }
    for (auto &[wait, done] : ended) done(end, reading, view);
}

void ScaleHub::settleStableWaits() {
    bool lineLost = false;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (stableWaits_.empty()) return;
        lineLost = !state_.linkOnline;
    }
    // A lost line ends them at once: no reading can come until the port is back.
    if (lineLost) return endStableWaits(StableEnd::LineLost);
    ScaleView view;
    if (const auto reading = stableNow(&view)) endStableWaits(StableEnd::Stable, *reading);
}

void ScaleHub::setEventListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> lock(listenerMutex_);
    listener_ = std::move(listener);
}

void ScaleHub::publishLoop() {
    std::unique_lock<std::mutex> lock(stateMutex_);
    while (!stopping_) {
        // Asleep until a log line, a stable wait to look at, or until the reading the stream
        // showed as fresh goes stale.
        if (pendingLogs_.empty() && !waitsPoked_) {
            if (publishedFresh_) {
                changed_.wait_until(
                    lock, state_.at + settings_.staleAfter + std::chrono::milliseconds(1));
            } else {
                changed_.wait(lock);
            }
        }
        std::vector<std::string> logs;
        logs.swap(pendingLogs_);
        const ScaleView now = state_;
        waitsPoked_ = false;
        lock.unlock();
        for (const std::string &line : logs) logLine(line);
        {
            std::lock_guard<std::mutex> publishing(publishMutex_);
            if (publishedFresh_ && !fresh(now, Clock::now())) {
                // No reading since: the last one stands, marked stale.
                published_.at = now.at;
                publish({false, published_.linkOnline, published_.reading, now.at,
                         !now.notCurrent});
            }
        }
        settleStableWaits();
        lock.lock();
    }
}

void ScaleHub::publish(const Change &change) {
    if (change.link) {
        published_.linkOnline = change.online;
        if (!change.online) published_.lostSinceReading = true;
        append("link", linkJson(change.online));
        if (!published_.hasReading) return;
    } else {
        published_.hasReading = true;
        published_.reading = change.reading;
        published_.at = change.at;
        published_.linkOnline = change.online;
        published_.lostSinceReading = false;
        published_.notCurrent = !change.current;
    }
    const Clock::time_point now = Clock::now();
    publishedFresh_ = fresh(published_, now);
    append("reading", readingJson(published_, now));
}

namespace {

ScaleHub::LoggedEvent loggedEvent(const std::string &text, Clock::time_point at) {
    char size[24];
    const int head = std::snprintf(size, sizeof size, "%zx\r\n", text.size());
    ScaleHub::LoggedEvent event;
    event.chunk.reserve(static_cast<size_t>(head) + text.size() + 2);
    event.chunk.append(size, static_cast<size_t>(head)).append(text).append("\r\n");
    event.head = static_cast<size_t>(head);
    event.at = at;
    return event;
}

}  // namespace

void ScaleHub::append(std::string type, const nlohmann::json &data) {
    {
        std::lock_guard<std::shared_mutex> lock(logMutex_);
        ++lastId_;
        log_.push_back(std::make_shared<const LoggedEvent>(
            loggedEvent(sseEvent(runId_, lastId_, type, data), Clock::now())));
        if (log_.size() > settings_.eventLogSize) log_.pop_front();
        streamView_ = published_;
    }
    tellListener();
}

void ScaleHub::tellListener() {
    std::lock_guard<std::mutex> lock(listenerMutex_);
    if (listener_) listener_();
}

std::string ScaleHub::currentEvents(uint64_t id) const {
    // Under logMutex_. The stream's last reading, with its age and freshness now: a reading
    // that repeats it arrives without an event, so the state knows the later time.
    ScaleView shown = streamView_;
    const ScaleView current = view();
    if (current.hasReading &&
        std::memcmp(&current.reading, &shown.reading, sizeof shown.reading) == 0) {
        shown.at = current.at;
        shown.lostSinceReading = current.lostSinceReading;
    }
    // Both events are the state as of event `id`: only the last one carries it, so that no id
    // is given twice in a stream.
    if (!shown.hasReading) return sseEvent(runId_, id, "link", linkJson(shown.linkOnline));
    return sseEvent("link", linkJson(shown.linkOnline)) +
           sseEvent(runId_, id, "reading", readingJson(shown, Clock::now()));
}

ScaleHub::Start ScaleHub::start(std::optional<uint64_t> lastEventId) const {
    std::lock_guard<std::shared_mutex> lock(logMutex_);
    const uint64_t firstId = lastId_ - log_.size() + 1;
    if (lastEventId && *lastEventId <= lastId_ && *lastEventId + 1 >= firstId) {
        Start start{"", lastId_};
        for (uint64_t id = *lastEventId + 1; id <= lastId_; ++id)
            start.text += log_[id - firstId]->text();
        return start;
    }
    return {currentEvents(lastId_), lastId_};
}

ScaleHub::Events ScaleHub::eventsSince(uint64_t after) const {
    // Shared: every stream of every I/O thread reads the log at the same moment, after each
    // event.
    std::shared_lock<std::shared_mutex> lock(logMutex_);
    Events events;
    events.lastId = lastId_;
    events.closed = closed_;
    const uint64_t firstId = lastId_ - log_.size() + 1;
    if (after + 1 < firstId) {
        events.missed = true;
        return events;
    }
    for (uint64_t id = after + 1; id <= lastId_; ++id) events.texts.push_back(log_[id - firstId]);
    return events;
}

uint64_t ScaleHub::lastEventNumber() const {
    std::shared_lock<std::shared_mutex> lock(logMutex_);
    return lastId_;
}

void ScaleHub::closeStreams() {
    {
        std::lock_guard<std::shared_mutex> lock(logMutex_);
        closed_ = true;
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        waitsClosed_ = true;
    }
    endStableWaits(StableEnd::Stopping);
    tellListener();
}

}  // namespace pondus::serve
