/*
 * Serves the scale's readings and commands over HTTP, with a fixed set of I/O threads, each
 * running the connections of its own lane. Lane 0 accepts connections and deals them out in turn;
 * a connection hands its request to route(), whose answer goes back through a Reply, at once or
 * later from the hub or the command thread. New hub events are posted to each lane, which writes
 * them to its own streams without a lock. Connections are counted and closed for room under one
 * mutex, and commands are queued under another. The order of calls is bind(), run(), which blocks,
 * then stop() from a thread that is not a lane's.
 */
#include "http_service.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "api_routes.h"
#include "http_connection.h"
#include "log_throttle.h"
#include "page_assets.h"
#include "platform/listening_socket.h"
#include "request_target.h"
#include "service_log.h"
#include "sse_text.h"

namespace pondus::serve {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Leaves contentType at its default, application/json, so a caller with another kind of body has
// to build its Answer itself.
Answer jsonAnswer(int status, const nlohmann::json &body) {
    Answer answer;
    answer.status = status;
    answer.body = jsonText(body);
    return answer;
}

Answer refusal(int status, const std::string &message) {
    return jsonAnswer(status, {{"error", message}});
}

// These texts are shared so that a stable wait and a command report the same condition in the same
// words.
const std::string kLineLost = "the line to the board is lost; the driver is reopening the port";
const std::string kPaused = "the board's stream is paused: POST /v1/xon resumes it";
const std::string kStopping = "the service is stopping";

// Refusals logged in a row before the rest are only counted, and how long the count runs.
constexpr size_t kRefusalLines = 20;
constexpr std::chrono::seconds kRefusalWindow{10};

// The value of a header that may appear once; nothing when absent, and `twice` set when it
// appears more than once.
template <class Name>
std::optional<std::string_view> single(const HttpRequest &request, Name name, bool *twice) {
    // Field names are compared without regard to case. The view that is returned points into the
    // request, so it must be copied by anything that outlives the request.
    const auto range = request.equal_range(name);
    // `twice` is not written on this path, so the caller has to set it to false beforehand.
    if (range.first == range.second) return std::nullopt;
    *twice = std::next(range.first) != range.second;
    // With a repeated header this is the first value; the caller decides by `twice` whether that
    // is acceptable.
    return std::string_view(range.first->value().data(), range.first->value().size());
}

}  // namespace

// The connections call in on their lanes, the hub on its publisher thread, and commands run on a
// thread of their own. What belongs to a Lane is touched on that lane once run() has begun; the
// rest is atomic, constant or under one of the two mutexes.
class HttpService::Impl : public ConnectionOwner {
  public:
    Impl(ScaleHub &hub, DriverSession &driver, ServiceOptions options)
        : hub_(hub), driver_(driver), options_(std::move(options)) {
        // The lanes come first because the acceptor and the timer below are bound to lane 0. The
        // listener and the command thread come last, as either may start using the members at
        // once.
        for (int i = 0; i < kIoThreads; ++i) lanes_.push_back(std::make_unique<Lane>());
        acceptor_ = std::make_unique<tcp::acceptor>(lanes_[0]->ioc);
        refusalSummary_ = std::make_unique<asio::steady_timer>(lanes_[0]->ioc);
        hub_.setEventListener([this] { wakeStreams(); });
        commandThread_ = std::thread([this] { commandLoop(); });
    }

    // stop() does nothing here if it was already called. run() must have returned before the
    // object goes, since its threads work on the lanes that are destroyed with it.
    ~Impl() override {
        stop();
        hub_.setEventListener(nullptr);
        {
            std::lock_guard<std::mutex> lock(commandMutex_);
            // Set under the mutex, so that commandLoop() cannot test its condition just before the
            // change and then sleep through the notification.
            commandsEnd_ = true;
        }
        commandChanged_.notify_all();
        commandThread_.join();
    }

    // Tries `address` as a literal IP address first and resolves it as a name only if that fails.
    // On failure it returns -1, sets errno and, when `problem` is not null, puts the reason there.
    int bind(const std::string &address, int port, std::string *problem) {
        beast::error_code error;
        tcp::endpoint endpoint;
        const auto ip = asio::ip::make_address(address, error);
        if (!error) {
            endpoint = tcp::endpoint(ip, static_cast<unsigned short>(port));
        } else {
            tcp::resolver resolver(lanes_[0]->ioc);
            const auto found = resolver.resolve(address, std::to_string(port), error);
            if (error || found.empty()) {
                errno = EADDRNOTAVAIL;
                if (problem) *problem = error ? error.message() : "the name has no address";
                return -1;
            }
            // Only the first address of the name is used; a host with several is not listened to
            // on the others.
            endpoint = found.begin()->endpoint();
        }
        // One error code runs through the chain: after a failure the later steps are skipped, so
        // the reported reason is that of the first step that failed.
        acceptor_->open(endpoint.protocol(), error);
        if (!error) setListeningOptions(*acceptor_, error);
        if (!error) acceptor_->bind(endpoint, error);
        // When every page's EventSource reconnects at once after a restart, a short backlog
        // drops their SYNs and each waits a second for its retransmission.
        if (!error) acceptor_->listen(asio::socket_base::max_listen_connections, error);
        if (error) {
            errno = error.value();
            if (problem) *problem = error.message();
            beast::error_code ignored;
            // Closing it makes run() return false after a failed bind() and lets bind() be tried
            // again, as an acceptor that is already open cannot be opened a second time.
            acceptor_->close(ignored);
            return -1;
        }
        // The port is read back from the socket: asked for port 0, the system picks a free one,
        // and this is how the caller learns which.
        return acceptor_->local_endpoint().port();
    }

    // Blocks until stop() has stopped the lanes; false means that nothing is bound. The calling
    // thread becomes lane 0, so kIoThreads - 1 further threads are started.
    bool run() {
        if (!acceptor_->is_open()) return false;
        // The tickers and the first accept are set up before any lane runs, so this thread can
        // touch all the lanes here without racing with theirs.
        for (auto &lane : lanes_) tick(*lane);
        accept();
        std::vector<std::thread> others;
        for (int i = 1; i < kIoThreads; ++i) others.emplace_back([this, i] { serve(*lanes_[i]); });
        serve(*lanes_[0]);
        for (std::thread &thread : others) thread.join();
        return true;
    }

    void stop() {
        // The first caller does the work. A second call returns at once, without waiting for the
        // first to finish.
        if (stopping_.exchange(true)) return;
        // The acceptor belongs to lane 0, so it is closed there. That ends the pending accept with
        // operation_aborted, on which accept() does not start another.
        asio::post(lanes_[0]->ioc, [this] {
            beast::error_code ignored;
            acceptor_->close(ignored);
        });
        // Stable waits are answered and streams end now.
        hub_.closeStreams();
        forEachConnection([](HttpConnection &c) { c.stopServing(); });
        // A running command has its answer first; queued ones are refused.
        {
            // Waits on both conditions because a running command has already left the queue.
            // Queued ones go quickly, as runCommand() refuses them once stopping_ is set.
            std::unique_lock<std::mutex> lock(commandMutex_);
            commandChanged_.wait_for(lock, options_.ackTimeout + std::chrono::seconds(3),
                                     [&] { return !commandBusy_ && commandQueue_.empty(); });
        }
        // Every connection has been told to close once its answer is out; one that does not
        // take its answer is closed when the grace time is up.
        std::unique_lock<std::mutex> lock(connectionsMutex_);
        // closed() removes each connection under this mutex and then notifies. The lanes must
        // still be running here, or no connection could finish its answer and leave the map.
        if (!connectionsChanged_.wait_for(lock, kStopGrace, [&] { return connections_.empty(); })) {
            for (auto &[raw, weak] : connections_) {
                if (const auto connection = weak.lock()) connection->closeNow();
            }
            // Gives the lanes a moment to carry out the closings and call closed() before they are
            // stopped.
            connectionsChanged_.wait_for(lock, std::chrono::milliseconds(500),
                                         [&] { return connections_.empty(); });
        }
        lock.unlock();
        // Whatever is left (nothing, unless a client would not take its answer) is dropped.
        for (auto &lane : lanes_) {
            // Stopping the context is what makes run() return in serve(); handlers still queued
            // are not called any more.
            lane->work.reset();
            lane->ioc.stop();
        }
        // The timer that would log the count of unlogged refusals runs on lane 0, which has just
        // been stopped, so the remainder is logged here.
        const std::string summary = refusals_.summarize(Clock::now());
        if (!summary.empty()) logLine(summary);
    }

    int streams() const { return streamCount_; }

    // ConnectionOwner
    void handle(const std::shared_ptr<HttpConnection> &connection, HttpRequest request,
                Reply reply) override {
        // Without this catch an exception would travel up to serve(), which only logs it, and the
        // client would get no answer. The answer below goes through the plain `reply`, so it lacks
        // the CORS headers that route() adds.
        try {
            route(connection, request, reply);
        } catch (const std::exception &e) {
            logLine(connection->who() + ": internal error: " + e.what());
            reply(refusal(500, std::string("internal error: ") + e.what()));
        }
    }

    void answered(const std::string &who, int status) override {
        // Refusals and failures always (the commands log their outcome themselves), as many as
        // the throttle lets through; the rest (thousands a second for a polling till) only when
        // asked for.
        if (status < 400) {
            if (options_.logRequests) logLine(who + ": " + std::to_string(status));
            return;
        }
        // The throttle may hand back the count of an earlier window together with its decision on
        // this line, so the count is logged first.
        const LogThrottle::Decision decision = refusals_.admit(Clock::now());
        if (!decision.summary.empty()) logLine(decision.summary);
        if (decision.write) logLine(who + ": " + std::to_string(status));
        // The throttle asks for a timer here, so that the count of what was left out is logged at
        // the window's end even when no further refusal comes along to bring it out.
        if (decision.watch) {
            // Refusals are reported from several lanes but the timer belongs to lane 0, hence the
            // post.
            asio::post(lanes_[0]->ioc, [this] {
                refusalSummary_->expires_at(refusals_.windowEnd());
                refusalSummary_->async_wait([this](beast::error_code error) {
                    // Setting a new expiry cancels a wait still pending, which then arrives here
                    // with an error and must not log a count.
                    if (error) return;
                    const std::string summary = refusals_.summarize(Clock::now());
                    if (!summary.empty()) logLine(summary);
                });
            });
        }
    }

    void opened(const std::shared_ptr<HttpConnection> &connection) override {
        // The map holds a weak pointer, so being listed does not keep a connection alive. No lock
        // is needed, because this is called on the connection's own lane.
        lanes_[connection->lane()]->all[connection.get()] = connection;
    }

    void streamOpened(const std::shared_ptr<HttpConnection> &connection) override {
        // The value is taken from the increment itself: reading the counter again for the log line
        // could show a change made by another lane.
        const int open = ++streamCount_;
        // On the connection's lane, the only thread that touches its streams.
        lanes_[connection->lane()]->streams[connection.get()] = connection;
        logLine(connection->who() + ": stream opened (" + std::to_string(open) + " open)");
    }

    void closed(HttpConnection *connection, bool wasStream) override {
        {
            // The shared map needs the mutex, whereas the lane's maps below do not, provided this
            // runs on the connection's lane. All the entries go by address, so they have to be
            // gone before the object is freed and its address can be used again.
            std::lock_guard<std::mutex> lock(connectionsMutex_);
            connections_.erase(connection);
        }
        lanes_[connection->lane()]->all.erase(connection);
        if (wasStream) lanes_[connection->lane()]->streams.erase(connection);
        // Wakes stop(), which waits for the map to become empty.
        connectionsChanged_.notify_all();
        if (wasStream) {
            const int open = --streamCount_;
            logLine(connection->who() + ": stream closed (" + std::to_string(open) + " open)");
        }
    }

  private:
    // Each lane is one io_context run by one thread: its connections never need a lock or a
    // hand-over between threads.
    struct Lane {
        // The 1 tells asio that a single thread runs this context; other threads may still post to
        // it. It is declared first so that it is destroyed after the work guard and the ticker,
        // which refer to it.
        asio::io_context ioc{1};
        // Keeps run() going until stop() is done, even when no connection waits on a socket
        // (an answer still being worked out is posted to the lane later).
        asio::executor_work_guard<asio::io_context::executor_type> work{ioc.get_executor()};
        std::unordered_map<HttpConnection *, std::weak_ptr<HttpConnection>> streams;
        uint64_t readUpTo = 0;  // the event up to which the lane last read the log
        // Strong references for the length of one pass, so that a connection closing in the middle
        // is not destroyed under the loop. As a member rather than a local it keeps its storage
        // from one pass to the next; `ticking` does the same for tick().
        std::vector<std::shared_ptr<HttpConnection>> pumping;
        // Every connection of the lane, ticked once a second by one timer.
        std::unordered_map<HttpConnection *, std::weak_ptr<HttpConnection>> all;
        asio::steady_timer ticker{ioc};
        std::vector<std::shared_ptr<HttpConnection>> ticking;
    };

    // Sets the timer again after each pass, so the interval is one second plus the time the pass
    // took: with a pass of 20 ms, 1.02 s. The deadlines that connections check here are therefore
    // accurate to about a second.
    void tick(Lane &lane) {
        lane.ticker.expires_after(std::chrono::seconds(1));
        lane.ticker.async_wait([this, &lane](beast::error_code error) {
            if (error) return;
            // Read once, so that every connection of the pass is judged by the same moment.
            const Clock::time_point now = Clock::now();
            // A connection that closes leaves the map meanwhile.
            lane.ticking.clear();
            for (auto &[raw, weak] : lane.all) {
                if (auto connection = weak.lock()) lane.ticking.push_back(std::move(connection));
            }
            for (const auto &connection : lane.ticking) connection->tick(now);
            lane.ticking.clear();
            tick(lane);
        });
    }

    // An exception from a handler leaves run(), but the context keeps its pending work and may be
    // run again without a restart. Without the loop, one throwing handler would end the thread and
    // strand every connection of the lane. A normal return means that the context was stopped.
    void serve(Lane &lane) {
        for (;;) {
            try {
                lane.ioc.run();
                return;
            } catch (const std::exception &e) {
                logLine(std::string("internal error: ") + e.what());
            }
        }
    }

    // Runs on lane 0, with one accept pending at a time. With three lanes the connections would go
    // to 0, 1, 2, 0 and so on.
    void accept() {
        const int lane = nextLane_;
        nextLane_ = (nextLane_ + 1) % kIoThreads;
        // The new socket is tied to the chosen lane's context, so its later operations complete
        // there, while this handler itself still runs on lane 0.
        acceptor_->async_accept(lanes_[lane]->ioc,
                               [this, lane](beast::error_code error, tcp::socket socket) {
                                   // The flag is tested as well as the error because an accept may
                                   // have succeeded just before the acceptor was closed; that
                                   // socket is closed as it goes out of scope.
                                   if (error == asio::error::operation_aborted || stopping_) return;
                                   if (error) {
                                       // Out of descriptors, say: a moment later, not a spin.
                                       logLine("cannot accept a connection: " + error.message());
                                       retryAccept();
                                       return;
                                   }
                                   admit(std::move(socket), lane);
                                   accept();
                               });
    }

    void retryAccept() {
        auto timer = std::make_shared<asio::steady_timer>(lanes_[0]->ioc,
                                                          std::chrono::milliseconds(100));
        // The handler holds a copy of the pointer, which keeps the timer alive until it fires.
        timer->async_wait([this, timer](beast::error_code error) {
            if (!error && !stopping_) accept();
        });
    }

    void admit(tcp::socket socket, int lane) {
        // Made before the room is checked, because the choice of a victim and the log lines need
        // its remote address.
        auto connection = std::make_shared<HttpConnection>(std::move(socket), lane, *this, hub_);
        {
            std::lock_guard<std::mutex> lock(connectionsMutex_);
            // The streams have their own room (max_streams, refused with 503 beyond): the cap
            // counts the other connections.
            const size_t others =
                connections_.size() -
                std::min<size_t>(connections_.size(), static_cast<size_t>(streamCount_));
            // streamCount_ changes outside this mutex, so for a moment it can exceed the size of
            // the map. The minimum above keeps the subtraction at zero then: with 5 connections
            // and a count of 6 the result is 0, where 5 - 6 would wrap to a huge number.
            if (others >= static_cast<size_t>(kOtherConnections)) {
                const auto victim = connectionToClose(connection->remote());
                if (!victim) {
                    // The connection was not put in the map and start() is not called, so it needs
                    // no closed() either.
                    ++refusedConnections_;
                    tellRefused("refused a connection from " + connection->remote() + ": " +
                                std::to_string(kOtherConnections) +
                                " connections besides the streams are open, all busy");
                    return;  // the socket closes with the connection object
                }
                ++closedForRoom_;
                tellRefused("closed " +
                            std::string(victim->standing() == HttpConnection::Standing::Idle
                                            ? "an idle connection"
                                            : "a stable wait") +
                            " from " + victim->remote() +
                            " to make room: " + std::to_string(kOtherConnections) +
                            " connections besides the streams are open");
                // The victim is on another thread and may have got busy since it was chosen;
                // passing the time makes evict() leave it alone then. The newcomer is admitted
                // without waiting, so the cap can be exceeded for a while.
                victim->evict(victim->standingSince());
            }
            // Entered before start(), so that a connection that ends at once is found and removed
            // by closed().
            connections_[connection.get()] = connection;
        }
        // Called after the mutex is released: closed() takes the same mutex, which cannot be
        // locked twice by one thread.
        connection->start();
    }

    // Under connectionsMutex_: the connection to close for a new one when the room is full.
    // First one that is idle or still sending its request, then a stable wait; of those, one of
    // the address holding the most connections (so that one address cannot keep every slot
    // from the others, a till among them), the oldest first. Busy ones (an answer being
    // written, a command) are never closed for room.
    std::shared_ptr<HttpConnection> connectionToClose(const std::string &newcomer) {
        using Standing = HttpConnection::Standing;
        // Connections per address, without streams, as these do not count towards the cap.
        std::unordered_map<std::string, size_t> held;
        std::vector<std::shared_ptr<HttpConnection>> open;
        open.reserve(connections_.size());
        for (auto &[raw, weak] : connections_) {
            auto connection = weak.lock();
            if (!connection || connection->standing() == Standing::Streaming) continue;
            ++held[connection->remote()];
            open.push_back(std::move(connection));
        }
        // The newcomer counts for its own address. If A and B hold 3 each and the new one comes
        // from A, A stands at 4, and one of A's own makes room.
        ++held[newcomer];
        std::shared_ptr<HttpConnection> best;
        // Smallest first: idle before waiting, the most held, the oldest.
        auto rank = [&](const HttpConnection &c) {
            // The count is turned round so that the largest holder sorts first. With 10
            // connections, A holding 7 and B 4 including the newcomer, A gets 11 - 7 = 4 and B 11
            // - 4 = 7, so A gives way. The + 1 stands for the newcomer and keeps the result from
            // going below zero when one address holds everything.
            return std::make_tuple(c.standing() == Standing::Idle ? 0 : 1,
                                   connections_.size() + 1 - held[c.remote()], c.standingSince());
        };
        for (auto &connection : open) {
            const Standing standing = connection->standing();
            // A connection already being evicted makes room for an earlier newcomer, so it is
            // passed over and this one gets a different victim.
            if ((standing != Standing::Idle && standing != Standing::Waiting) ||
                connection->evicting()) {
                continue;
            }
            if (!best || rank(*connection) < rank(*best)) best = connection;
        }
        // Null when no connection is idle or waiting; admit() then refuses the newcomer.
        return best;
    }

    // Refusals and closings for room are logged, at most one line each kRefusalLogEvery and
    // then a count: a client that opens thousands of connections a second cannot flood the log.
    void tellRefused(const std::string &line) {
        // Must be called with connectionsMutex_ held, which guards both the time of the last line
        // and the count.
        const Clock::time_point now = Clock::now();
        if (now - refusalLoggedAt_ >= kRefusalLogEvery) {
            refusalLoggedAt_ = now;
            logLine(line);
            return;
        }
        // The old value decides: 0 means that this is the first line held back and a timer has to
        // be set; above 0 one is already running. If three are held back, the first sets the timer
        // and its line reports 3.
        if (refusalsUnlogged_++ > 0) return;
        // The first one left out: a count of them once the time is up.
        auto timer = std::make_shared<asio::steady_timer>(lanes_[0]->ioc,
                                                          refusalLoggedAt_ + kRefusalLogEvery);
        timer->async_wait([this, timer](beast::error_code error) {
            if (error) return;
            std::lock_guard<std::mutex> lock(connectionsMutex_);
            logLine("... " + std::to_string(refusalsUnlogged_) +
                    " more connections refused or closed to make room in the last " +
                    std::to_string(kRefusalLogEvery.count()) + " s");
            refusalsUnlogged_ = 0;
            // The count is itself a log line, so the interval starts anew and a refusal right
            // after it is counted rather than logged.
            refusalLoggedAt_ = Clock::now();
        });
    }

    // Copies the connections under the lock and acts on them after it is released, so that an
    // action leading to closed() can take the mutex. Connections admitted after the copy are not
    // visited.
    void forEachConnection(const std::function<void(HttpConnection &)> &action) {
        std::vector<std::shared_ptr<HttpConnection>> all;
        {
            std::lock_guard<std::mutex> lock(connectionsMutex_);
            for (auto &[raw, weak] : connections_) {
                if (auto connection = weak.lock()) all.push_back(std::move(connection));
            }
        }
        for (const auto &connection : all) action(*connection);
    }

    // On the hub's publisher thread: one hand-over to each lane, which then reads the log once
    // and writes to its streams itself.
    void wakeStreams() {
        for (auto &lane : lanes_) {
            asio::post(lane->ioc, [this, lane = lane.get()] {
                // readUpTo stays where it was while the lane has no streams, so the next batch can
                // reach back to events older than a new stream. pumpHere() is therefore told by
                // `after` where the batch begins.
                if (lane->streams.empty()) return;
                const uint64_t after = lane->readUpTo;
                // Read once for the whole lane: 40 streams on it share one batch instead of
                // reading the log 40 times.
                const ScaleHub::Events batch = hub_.eventsSince(after);
                const Clock::time_point now = Clock::now();
                lane->readUpTo = batch.lastId;
                // A stream that closes leaves the map meanwhile.
                lane->pumping.clear();
                for (auto &[raw, weak] : lane->streams) {
                    if (auto connection = weak.lock()) lane->pumping.push_back(std::move(connection));
                }
                for (const auto &connection : lane->pumping) connection->pumpHere(batch, after, now);
                lane->pumping.clear();
            });
        }
    }

    // Checks in a fixed order: Host, Origin, target, route, token, and then the endpoint. Each
    // path either replies and returns or hands the reply to something that answers later, so no
    // second answer follows.
    void route(const std::shared_ptr<HttpConnection> &connection, const HttpRequest &request,
               const Reply &reply) {
        bool twoHosts = false;
        bool twoOrigins = false;
        const auto host = single(request, http::field::host, &twoHosts);
        const auto origin = single(request, http::field::origin, &twoOrigins);
        // HTTP/1.1 requires exactly one Host; which of two to believe is anybody's guess.
        if (twoHosts || (request.version() == 11 && (!host || host->empty()))) {
            return reply(refusal(400, "a request needs exactly one Host header, not empty"));
        }
        if (twoOrigins) return reply(refusal(400, "a request has at most one Origin header"));
        // An HTTP/1.0 request may have no Host, in which case hostRefusal() gets an empty optional
        // and decides.
        if (const auto why = options_.access.hostRefusal(host)) return reply(refusal(403, *why));
        if (const auto why = options_.access.originRefusal(origin, host)) {
            return reply(refusal(403, *why));
        }
        const auto cors = options_.access.corsHeaders(origin, host);
        // `reply` and `cors` are captured by copy because a stable wait or a command answers after
        // this call has returned. Refusals made above this line go out without the CORS headers.
        const Reply withCors = [reply, cors](Answer answer) {
            answer.headers.insert(answer.headers.end(), cors.begin(), cors.end());
            reply(std::move(answer));
        };

        const auto target = parseRequestTarget(
            std::string_view(request.target().data(), request.target().size()));
        if (!target) return withCors(refusal(400, "malformed request target"));
        const std::string method(request.method_string());
        // Comes before the token check because browsers send a preflight without the Authorization
        // header; asking for it here would block every command from an allowed page.
        if (request.method() == http::verb::options) {
            // A preflight: which method the real request will use is the browser's business.
            const auto routed = pondus::serve::route("GET", target->path, {});
            if (const auto *error = std::get_if<RouteError>(&routed); error && error->status == 404)
                return withCors(refusal(404, error->message));
            Answer noContent;
            noContent.status = 204;
            return withCors(std::move(noContent));
        }
        const auto routed = pondus::serve::route(method, target->path, target->params);
        if (const auto *error = std::get_if<RouteError>(&routed)) {
            Answer answer = refusal(error->status, error->message);
            if (!error->allow.empty()) answer.headers.emplace_back("Allow", error->allow);
            return withCors(std::move(answer));
        }
        const Endpoint endpoint = std::get<Endpoint>(routed);
        if (changesScale(endpoint)) {
            bool twice = false;
            const auto authorization = single(request, http::field::authorization, &twice);
            // A missing header is tested first, as the value is dereferenced after it. A repeated
            // Authorization header is refused even if one of the two is right.
            if (!authorization || twice || !options_.token.authorizes(*authorization)) {
                Answer answer = refusal(
                    401, std::string(authorization ? "the token is wrong"
                                                   : "this command needs the token") +
                             ": send the header \"Authorization: Bearer <token>\" with the "
                             "token from the service's token_file");
                // HTTP requires a 401 to name the scheme that it expects.
                answer.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"pondus-serve\"");
                return withCors(std::move(answer));
            }
        }
        switch (endpoint) {
            case Endpoint::Page:
            case Endpoint::PageScript:
            case Endpoint::PageStyle: {
                const PageAsset asset = endpoint == Endpoint::Page         ? pageHtml()
                                        : endpoint == Endpoint::PageScript ? pageScript()
                                                                           : pageStyle();
                Answer answer;
                answer.contentType = std::string(asset.contentType);
                answer.body = std::string(asset.body.data(), asset.body.size());
                // No other site may show the page in a frame and click its buttons.
                answer.headers.emplace_back("Content-Security-Policy", "frame-ancestors 'none'");
                answer.headers.emplace_back("X-Frame-Options", "DENY");
                // The browser may keep a copy but has to ask again before using it, so a page from
                // before an update is not shown unchecked.
                answer.headers.emplace_back("Cache-Control", "no-cache");
                return withCors(std::move(answer));
            }
            case Endpoint::Weight:
                return withCors(answerWeight());
            case Endpoint::StableWeight:
                return waitForStable(connection, target->params, withCors);
            case Endpoint::Stream:
                return withCors(answerStream(request));
            case Endpoint::Status:
                return withCors(answerStatus());
            // What is left are the commands. A new endpoint that is not a command needs its own
            // case above, since anything arriving here is queued for the board.
            default:
                return queueCommand(endpoint, connection->who(), withCors);
        }
    }

    Answer answerWeight() {
        // One view serves for both the test and the answer, so they cannot disagree. The test is
        // for having a reading at all: an unstable or old one is answered with 200 too.
        const ScaleView view = hub_.view();
        if (!view.hasReading) {
            return refusal(503,
                           "no reading from the board yet: is it streaming? (POST /v1/xon starts "
                           "its stream; GET /v1/status shows the line)");
        }
        return jsonAnswer(200, hub_.readingJson(view, Clock::now()));
    }

    // The answer of a stable wait that got no stable reading in time.
    Answer stableTimeout(int timeoutMs) {
        // Both causes are looked at again, because the stream may have been paused or the line
        // lost since the wait began. A 504 is left for the case where readings could come but none
        // qualified.
        if (driver_.streamPaused()) return refusal(503, kPaused);
        const ScaleView view = hub_.view();
        if (!view.linkOnline) return refusal(503, kLineLost);
        nlohmann::json body = {{"error", "no fresh stable reading within " +
                                             std::to_string(timeoutMs) +
                                             " ms: the reading is not stable, stale, over- or "
                                             "underflowed, or not a weight"}};
        if (view.hasReading) body["reading"] = hub_.readingJson(view, Clock::now());
        return jsonAnswer(504, body);
    }

    void waitForStable(const std::shared_ptr<HttpConnection> &connection,
                       const std::multimap<std::string, std::string> &params, const Reply &reply) {
        // Holds either the timeout in milliseconds or, as a string, the reason why the parameter
        // is refused.
        const auto timeout = stableTimeoutMs(params);
        if (const auto *message = std::get_if<std::string>(&timeout)) {
            return reply(refusal(400, *message));
        }
        const int timeoutMs = std::get<int>(timeout);
        if (driver_.streamPaused()) return reply(refusal(503, kPaused));
        if (!hub_.linkOnline()) return reply(refusal(503, kLineLost));
        // A timeout of 0 asks once and answers straight away, without registering a wait or a
        // delay.
        if (timeoutMs == 0) {
            ScaleView view;
            if (const auto reading = hub_.stableNow(&view)) {
                return reply(jsonAnswer(200, hub_.readingJson(*reading, view, Clock::now())));
            }
            return reply(stableTimeout(0));
        }
        // Counted before the wait is registered, so that a callback that comes at once cannot take
        // the count below zero.
        ++stableWaits_;
        // Shared through a pointer because `finish` is copied into two callbacks, and both copies
        // have to see the same flag.
        const auto answeredOnce = std::make_shared<std::atomic<bool>>(false);
        const Reply finish = [this, reply, answeredOnce](Answer answer) {
            if (answeredOnce->exchange(true)) return;
            --stableWaits_;
            reply(std::move(answer));
        };
        // The callback can end the wait on another thread, even before this call returns. The
        // delay set below then finds nothing to cancel and does nothing.
        const uint64_t wait = hub_.waitForStable(
            [this, finish](ScaleHub::StableEnd end, const ScaleData &reading,
                           const ScaleView &view) {
                switch (end) {
                    case ScaleHub::StableEnd::Stable:
                        return finish(jsonAnswer(200, hub_.readingJson(reading, view, Clock::now())));
                    case ScaleHub::StableEnd::LineLost:
                        return finish(refusal(503, kLineLost));
                    case ScaleHub::StableEnd::Stopping:
                        return finish(refusal(503, kStopping));
                }
            });
        // At the deadline, or when the client goes first, the wait is taken back; whoever ends
        // it first answers.
        connection->afterDelay(std::chrono::milliseconds(timeoutMs),
                               [this, wait, finish, timeoutMs] {
                                   // True means that the wait was still open and is now this
                                   // side's to answer; false means that the hub's callback has it.
                                   // When the client went first, finish() still runs, which keeps
                                   // stableWaits_ right.
                                   if (hub_.cancelStableWait(wait)) finish(stableTimeout(timeoutMs));
                               });
    }

    Answer answerStream(const HttpRequest &request) {
        // Only streams already opened count here: streamCount_ goes up in streamOpened(), after
        // this answer has been delivered.
        if (streamCount_ >= options_.maxStreams) {
            return refusal(503, "too many stream clients (max_streams=" +
                                    std::to_string(options_.maxStreams) +
                                    "): close one, or raise it");
        }
        bool twice = false;
        std::optional<uint64_t> resume;
        if (const auto id = single(request, beast::string_view("Last-Event-ID"), &twice)) {
            // An id of another run (the service restarted) gets the current state.
            resume = lastEventId(*id, hub_.runId());
        }
        // The first text and lastId come from one call, so the stream goes on right after what the
        // text covers. Without a usable id `resume` is empty and the text is the current state.
        const ScaleHub::Start start = hub_.start(resume);
        Answer answer;
        answer.stream = true;
        answer.contentType = "text/event-stream";
        answer.body = start.text;
        answer.streamLastId = start.lastId;
        return answer;
    }

    Answer answerStatus() {
        const ScaleView view = hub_.view();
        const Clock::time_point now = Clock::now();
        // The driver's fields form the base; a field set below replaces one of the same name.
        nlohmann::json body = driver_.status();
        body["service"] = "pondus-serve";
        body["version"] = PONDUS_SERVE_VERSION;
        body["link"] = view.linkOnline ? "online" : "offline";
        body["fresh"] = hub_.fresh(view, now);
        body["readings"] = view.readings;
        // Null rather than 0 when there is no reading, as 0 would look like one that has just
        // arrived.
        body["lastReadingAgeMs"] =
            view.hasReading ? nlohmann::json(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 now - view.at)
                                                 .count())
                            : nlohmann::json(nullptr);
        body["streams"] = streamCount_.load();
        body["stableWaits"] = stableWaits_.load();
        {
            std::lock_guard<std::mutex> lock(connectionsMutex_);
            // Includes the streams, unlike the number that admit() holds against the cap.
            body["connections"] = connections_.size();
            body["refusedConnections"] = refusedConnections_;
            body["closedForRoom"] = closedForRoom_;
        }
        return jsonAnswer(200, body);
    }

    // Commands run one at a time on the command thread, in the order they came.
    struct Job {
        // Owns copies of all it needs, because it outlives the call that queued it. queuedAt lets
        // runCommand() drop one that waited too long.
        Endpoint endpoint;
        std::string who;
        Reply reply;
        Clock::time_point queuedAt;
    };

    void queueCommand(Endpoint endpoint, const std::string &who, const Reply &reply) {
        {
            std::lock_guard<std::mutex> lock(commandMutex_);
            commandQueue_.push_back({endpoint, who, reply, Clock::now()});
        }
        // Both commandLoop() and stop() wait on this condition variable; notifying just one could
        // wake stop() and leave the command lying.
        commandChanged_.notify_all();
    }

    void commandLoop() {
        std::unique_lock<std::mutex> lock(commandMutex_);
        for (;;) {
            commandChanged_.wait(lock, [&] { return commandsEnd_ || !commandQueue_.empty(); });
            // Reached with an empty queue only when commandsEnd_ is set. Jobs still queued at the
            // end are taken first, so each of their clients gets an answer.
            if (commandQueue_.empty()) return;
            Job job = std::move(commandQueue_.front());
            commandQueue_.pop_front();
            // Set under the same lock as the removal from the queue, so stop() cannot find the
            // queue empty and the thread idle while a job is in hand.
            commandBusy_ = true;
            // Unlocked while the command runs, as waiting for the board may take the whole
            // ackTimeout and lanes must be able to queue more meanwhile.
            lock.unlock();
            job.reply(runCommand(job));
            lock.lock();
            // Cleared only after the reply has been called, so that stop() waits for the answer to
            // be handed over and not just for the board.
            commandBusy_ = false;
            commandChanged_.notify_all();
        }
    }

    Answer runCommand(const Job &job) {
        const std::string name = commandName(job.endpoint);
        if (stopping_) return refusal(503, name + " not sent: " + kStopping);
        // A command takes about a second on the line; one waiting behind others waits so long.
        if (Clock::now() - job.queuedAt > options_.ackTimeout + std::chrono::seconds(3)) {
            // The command is dropped unsent: with an ackTimeout of 2 s, one that waited more than
            // 5 s in the queue is not carried out late.
            return refusal(503, "another command is still running; try again");
        }
        if (!hub_.linkOnline()) return refusal(503, name + " not sent: " + kLineLost);
        // Whatever is not Tare, Zero or Xon becomes Xoff, so a new command has to be added here as
        // well as in the routes.
        const DriverSession::Command command =
            job.endpoint == Endpoint::Tare   ? DriverSession::Command::Tare
            : job.endpoint == Endpoint::Zero ? DriverSession::Command::Zero
            : job.endpoint == Endpoint::Xon  ? DriverSession::Command::Xon
                                             : DriverSession::Command::Xoff;
        const bool acknowledged = job.endpoint == Endpoint::Tare || job.endpoint == Endpoint::Zero;
        // Registered before sending, or a quick acknowledgement could arrive while nobody expects
        // it. Xon and Xoff get none, and their ticket of 0 is not used.
        const uint64_t ticket = acknowledged ? hub_.expectAcknowledgement() : 0;
        if (driver_.send(command) != 0) {
            // Nothing was sent, so the hub must stop expecting an answer that cannot come.
            if (acknowledged) hub_.withdrawAcknowledgement(ticket);
            logLine(job.who + ": " + name + " could not be written to the port");
            return refusal(503, name + " could not be written to the port");
        }
        if (!acknowledged) {
            // The board does not acknowledge flow bytes: the readings show whether it streams.
            logLine(job.who + ": " + name + " sent");
            return jsonAnswer(200, {{"command", name}, {"sent", true}});
        }
        const auto status =
            hub_.waitForAcknowledgement(ticket, Clock::now() + options_.ackTimeout);
        // The command was written to the port, so the board may have carried it out all the same;
        // a 504 leaves the outcome open, unlike the 503 answers above.
        if (!status) {
            logLine(job.who + ": " + name + " sent, no acknowledgement");
            return refusal(504, "the board did not acknowledge " + name + " within " +
                                    std::to_string(options_.ackTimeout.count()) + " ms");
        }
        // A digit becomes its value, '3' giving 3. Any other character gives the largest unsigned
        // number, so it cannot be mistaken for one of the ten digit codes.
        const unsigned index = *status >= '0' && *status <= '9' ? *status - '0' : ~0u;
        const bool accepted = *status == '0';
        nlohmann::json body = {{"command", name},
                               {"accepted", accepted},
                               {"status", std::string(1, static_cast<char>(*status))},
                               {"statusText", getScaleErrorMessage(index)}};
        if (!accepted) {
            body["error"] = "the board refused " + name + ": " + getScaleErrorMessage(index);
        }
        logLine(job.who + ": " + name + " status " + body["status"].get<std::string>() + " " +
                getScaleErrorMessage(index));
        // 409 says that the board received the command and declined it, for any status but '0'.
        return jsonAnswer(accepted ? 200 : 409, body);
    }

    // The hub and the driver are held by reference and must outlive the service.
    ScaleHub &hub_;
    DriverSession &driver_;
    const ServiceOptions options_;

    // Declared before the acceptor and the timer, which are bound to lane 0, so that these are
    // destroyed first.
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::unique_ptr<tcp::acceptor> acceptor_;
    LogThrottle refusals_{"refused requests", kRefusalLines, kRefusalWindow};
    std::unique_ptr<asio::steady_timer> refusalSummary_;  // on lane 0
    int nextLane_ = 0;  // on lane 0
    // Goes to true once and is not reset, so a stopped service cannot be run again.
    std::atomic<bool> stopping_{false};

    // Guards the map, the two totals and the two fields used by tellRefused().
    mutable std::mutex connectionsMutex_;
    std::condition_variable connectionsChanged_;
    std::unordered_map<HttpConnection *, std::weak_ptr<HttpConnection>> connections_;
    uint64_t refusedConnections_ = 0;
    uint64_t closedForRoom_ = 0;
    Clock::time_point refusalLoggedAt_{};
    uint64_t refusalsUnlogged_ = 0;
    // Atomic because the lanes change it while lane 0 compares it with the cap and other threads
    // read it for the status.
    std::atomic<int> streamCount_{0};
    std::atomic<int> stableWaits_{0};

    // Guards the queue and both flags, which commandLoop() and stop() test together with it.
    std::mutex commandMutex_;
    std::condition_variable commandChanged_;
    std::deque<Job> commandQueue_;
    bool commandBusy_ = false;
    bool commandsEnd_ = false;
    std::thread commandThread_;
};

HttpService::HttpService(ScaleHub &hub, DriverSession &driver, ServiceOptions options)
    : impl_(std::make_unique<Impl>(hub, driver, std::move(options))) {}

// Defined here, where Impl is a complete type; in the header the unique_ptr could not delete it.
HttpService::~HttpService() = default;

int HttpService::bind(const std::string &address, int port, std::string *problem) {
    return impl_->bind(address, port, problem);
}

bool HttpService::run() {
    return impl_->run();
}

// Returns after the connections have closed or their grace time is up, so it can block for several
// seconds.
void HttpService::stop() {
    impl_->stop();
}

int HttpService::streams() const {
    return impl_->streams();
}

}  // namespace pondus::serve
