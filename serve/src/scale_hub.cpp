#include "scale_hub.h"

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

ScaleHub::ScaleHub(HubSettings settings) : settings_(std::move(settings)) {
    window_.post = &ScaleHub::post;
    window_.context = this;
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

void ScaleHub::post(void *context, unsigned message, uintptr_t wParam, intptr_t) {
    static_cast<ScaleHub *>(context)->receive(message, reinterpret_cast<const void *>(wParam));
}

void ScaleHub::receive(unsigned message, const void *payload) {
    if (!payload) return;
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(stateMutex_);
    switch (message) {
        case WM_SCALE_WEIGHT: {
            ScaleData reading;
            std::memcpy(&reading, payload, sizeof reading);
            // A reading that repeats the last one is news only when the last one had gone
            // stale or came before a lost line: the stream says it is fresh again.
            const bool changed = !state_.hasReading || state_.lostSinceReading ||
                                 now - state_.at > settings_.staleAfter ||
                                 std::memcmp(&reading, &state_.reading, sizeof reading) != 0;
            state_.hasReading = true;
            state_.reading = reading;
            state_.at = now;
            state_.lostSinceReading = false;
            ++state_.readings;
            if (!changed) return;
            queue_.push_back({false, state_.linkOnline, reading, now});
            break;
        }
        case WM_SCALE_LINK: {
            int32_t online = 0;
            std::memcpy(&online, payload, sizeof online);
            state_.linkOnline = online != 0;
            if (!state_.linkOnline) state_.lostSinceReading = true;
            queue_.push_back({true, state_.linkOnline, {}, now});
            break;
        }
        case WM_SCALE_WRITEACK:
            lastAck_ = *static_cast<const uint8_t *>(payload);
            ++acks_;
            acknowledged_.notify_all();
            return;
        default:
            return;
    }
    changed_.notify_one();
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
    return view.hasReading && view.linkOnline && !view.lostSinceReading &&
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

uint64_t ScaleHub::acknowledgements() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return acks_;
}

std::optional<uint8_t> ScaleHub::waitForAcknowledgement(uint64_t after,
                                                        Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(stateMutex_);
    if (!acknowledged_.wait_until(lock, deadline, [&] { return acks_ > after; })) {
        return std::nullopt;
    }
    return lastAck_;
}

void ScaleHub::publishLoop() {
    std::unique_lock<std::mutex> lock(stateMutex_);
    while (!stopping_) {
        // Asleep until a change, or until the reading the stream showed as fresh goes stale.
        if (queue_.empty()) {
            if (publishedFresh_) {
                changed_.wait_until(
                    lock, state_.at + settings_.staleAfter + std::chrono::milliseconds(1));
            } else {
                changed_.wait(lock);
            }
        }
        std::deque<Change> changes;
        changes.swap(queue_);
        const ScaleView now = state_;
        lock.unlock();
        for (const Change &change : changes) publish(change);
        if (changes.empty() && publishedFresh_ && !fresh(now, Clock::now())) {
            // No reading since: the last one stands, marked stale.
            published_.at = now.at;
            publish({false, published_.linkOnline, published_.reading, now.at});
        }
        lock.lock();
    }
}

void ScaleHub::publish(const Change &change) {
    if (change.link) {
        // Logged here rather than in post, which must not wait for standard error.
        logLine(change.online ? "the line to the board is back"
                              : "the line to the board is lost; the driver is reopening the port");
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
    }
    const Clock::time_point now = Clock::now();
    publishedFresh_ = fresh(published_, now);
    append("reading", readingJson(published_, now));
}

void ScaleHub::append(std::string type, const nlohmann::json &data) {
    std::lock_guard<std::mutex> lock(logMutex_);
    ++lastId_;
    log_.push_back(std::make_shared<const std::string>(sseEvent(lastId_, type, data)));
    if (log_.size() > settings_.eventLogSize) log_.pop_front();
    streamView_ = published_;
    appended_.notify_all();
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
    std::string text = sseEvent(id, "link", linkJson(shown.linkOnline));
    if (shown.hasReading) text += sseEvent(id, "reading", readingJson(shown, Clock::now()));
    return text;
}

ScaleHub::Start ScaleHub::start(std::optional<uint64_t> lastEventId) const {
    std::lock_guard<std::mutex> lock(logMutex_);
    const uint64_t firstId = lastId_ - log_.size() + 1;
    if (lastEventId && *lastEventId <= lastId_ && *lastEventId + 1 >= firstId) {
        Start start{"", lastId_};
        for (uint64_t id = *lastEventId + 1; id <= lastId_; ++id) start.text += *log_[id - firstId];
        return start;
    }
    return {currentEvents(lastId_), lastId_};
}

ScaleHub::Events ScaleHub::eventsAfter(uint64_t after, Clock::time_point deadline) const {
    std::unique_lock<std::mutex> lock(logMutex_);
    appended_.wait_until(lock, deadline, [&] { return closed_ || lastId_ > after; });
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

void ScaleHub::closeStreams() {
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        closed_ = true;
    }
    appended_.notify_all();
}

}  // namespace pondus::serve
