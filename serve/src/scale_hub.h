// Where the driver's notifications go, and where the HTTP side reads them.
//
// The notifications arrive through a notification window (common/notification_window.h), on
// the driver's receive thread (Linux) or the window's own thread (Windows). receive copies
// the payload, updates the current state under a short lock and turns a changed reading or a
// link change into a stream event, formatted once and kept in a numbered log that every
// stream client reads at its own pace; it never calls into the driver nor waits for anything
// but short locks. A publisher thread of the hub
// writes the log lines, says so when the reading goes stale (no reading within the stale time)
// and answers the stable waits: each as soon as the current reading is fresh and stable, or the
// line is lost, or the service stops. Readers of the current reading (GET /v1/weight) build it
// from the state with its age at that moment.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ack_ledger.h"
#include "notification_window.h"
#include "pondus.h"
#include "reading_json.h"

namespace pondus::serve {

using Clock = std::chrono::steady_clock;

struct HubSettings {
    std::string family = "Zantor";
    std::optional<std::string> unit;
    std::chrono::milliseconds staleAfter{2000};
    size_t eventLogSize = 4096;  // events a slow stream client may lag behind
    // How long a command that gave up waiting is still owed its acknowledgement.
    std::chrono::milliseconds ackGrace{2000};
};

// The state of the scale as the notifications left it.
struct ScaleView {
    bool hasReading = false;
    ScaleData reading{};
    Clock::time_point at{};  // when the last reading arrived (changed or not)
    bool linkOnline = true;
    bool lostSinceReading = false;  // the line was lost after the reading arrived
    bool notCurrent = false;        // the driver said no valid frame confirms it any more
    uint64_t readings = 0;          // weight notifications so far
};

class ScaleHub {
  public:
    explicit ScaleHub(HubSettings settings);
    ~ScaleHub();
    ScaleHub(const ScaleHub &) = delete;
    ScaleHub &operator=(const ScaleHub &) = delete;

    // What to give startScaleWnd. Valid as long as the hub; null when the system could not
    // make the window.
    PondusWindowHandle window() const { return window_.handle(); }
    // What a notification does; public so that a caller may wrap the window (the benchmark
    // times it).
    void receive(unsigned message, const void *payload, intptr_t lParam = 0);

    ScaleView view() const;
    bool linkOnline() const;
    // The reading of a view as JSON, its age and freshness as of now.
    nlohmann::json readingJson(const ScaleView &view, Clock::time_point now) const;
    // A record (the one readStableWeight gave) in the current view's context.
    nlohmann::json readingJson(const ScaleData &reading, const ScaleView &view,
                               Clock::time_point now) const;
    bool fresh(const ScaleView &view, Clock::time_point now) const;

    // Write acknowledgements, matched to the commands in the order sent (see AckLedger): a
    // command takes a ticket before it is sent, withdraws it when it could not be sent, and
    // waits for its answer until the deadline (after which its answer is dropped).
    uint64_t expectAcknowledgement();
    void withdrawAcknowledgement(uint64_t ticket);
    std::optional<uint8_t> waitForAcknowledgement(uint64_t ticket, Clock::time_point deadline);

    // A stable wait: `done` is called once, on the publisher's thread or the caller's, with a
    // reading that is fresh, stable and one readStableWeight gives (Stable), or when the line
    // is lost (LineLost) or the service stops (Stopping). Returns the wait's number, 0 when
    // `done` was called before the return. cancelStableWait() takes a wait back: true when it
    // had not ended, so that `done` will never be called.
    enum class StableEnd { Stable, LineLost, Stopping };
    using StableDone = std::function<void(StableEnd, const ScaleData &, const ScaleView &)>;
    uint64_t waitForStable(StableDone done);
    bool cancelStableWait(uint64_t wait);
    // The reading to sell by now, if there is one: fresh, stable and given by readStableWeight.
    std::optional<ScaleData> stableNow(ScaleView *view) const;

    // This run's identifier, the prefix of its event ids.
    const std::string &runId() const { return runId_; }
    // Called (on the publisher's thread) after every event appended and when the streams
    // close; it must return at once.
    void setEventListener(std::function<void()> listener);

    // The stream. A new client starts with start(): the current link and reading as events,
    // and the id to wait after; or, reconnecting with Last-Event-ID still in the log, the
    // events it missed.
    struct Start {
        std::string text;
        uint64_t lastId = 0;
    };
    Start start(std::optional<uint64_t> lastEventId) const;
    // One event of the log, framed once as an HTTP/1.1 chunk for every stream, and the moment
    // it was appended: a stream client still without it that long after has fallen behind.
    struct LoggedEvent {
        std::string chunk;  // "<size in hex>\r\n<event>\r\n"
        size_t head = 0;    // the size line's length
        Clock::time_point at;
        std::string_view text() const {
            return std::string_view(chunk).substr(head, chunk.size() - head - 2);
        }
    };
    struct Events {
        std::vector<std::shared_ptr<const LoggedEvent>> texts;
        uint64_t lastId = 0;
        bool missed = false;  // the client fell further behind than the log reaches
        bool closed = false;  // the service is stopping
    };
    // The events after `after` (none yet: texts is empty). setEventListener says when to look.
    Events eventsSince(uint64_t after) const;
    // The number of the last event appended.
    uint64_t lastEventNumber() const;
    const HubSettings &settings() const { return settings_; }
    // Ends every stream wait and stable wait (Stopping), now and later.
    void closeStreams();

  private:
    struct Change {
        bool link = false;  // a link change, else a reading
        bool online = true;
        ScaleData reading{};
        Clock::time_point at{};
        bool current = true;  // a reading valid frames still confirm
    };
    void publishLoop();
    void settleStableWaits();
    void tellListener();
    void endStableWaits(StableEnd end, const ScaleData &reading = ScaleData{});
    void publish(const Change &change);
    void append(std::string type, const nlohmann::json &data);
    std::string currentEvents(uint64_t id) const;

    const HubSettings settings_;

    mutable std::mutex stateMutex_;
    std::condition_variable changed_;  // the publisher's queue, or a stop
    std::condition_variable acknowledged_;
    ScaleView state_;
    std::vector<std::string> pendingLogs_;  // written by the publisher
    AckLedger acks_;
    bool stopping_ = false;
    bool waitsPoked_ = false;  // a reading came that did not change: stable waits look again
    std::map<uint64_t, StableDone> stableWaits_;
    uint64_t lastStableWait_ = 0;
    bool waitsClosed_ = false;
    const std::string runId_;

    // What the stream has told its clients, under publishMutex_ (the driver's thread publishes
    // readings and link changes, the publisher marks a reading stale).
    std::mutex publishMutex_;
    ScaleView published_;
    std::atomic<bool> publishedFresh_{false};

    mutable std::shared_mutex logMutex_;
    std::deque<std::shared_ptr<const LoggedEvent>> log_;
    uint64_t lastId_ = 0;
    ScaleView streamView_;  // published_, for new clients, under logMutex_
    bool closed_ = false;

    std::mutex listenerMutex_;
    std::function<void()> listener_;

    std::thread publisher_;

    // Last: made when everything receive touches is, and gone (its last notifications handed
    // over) before any of it goes.
    NotificationWindow window_;
};

}  // namespace pondus::serve
