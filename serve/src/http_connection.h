// One client connection, served without a thread of its own: every step is an asynchronous
// operation on the one I/O thread (lane) the connection was given when it was accepted.
//
// A request must arrive whole within kRequestTime of the moment the connection is ready for it
// (one deadline for the request line, every header and the body, however slowly they trickle),
// its headers within kLargestHeader bytes and kMostHeaderFields fields, its body within
// kLargestBody bytes however it is framed (a chunked body too, counted as it arrives). An
// answer must be taken within kWriteTime. The request goes to the service's handler, which
// answers at once or later (a stable wait, a command) through a Reply, or turns the connection
// into an event stream: from then on it writes the hub's events as they are appended, a comment
// after kStreamHeartbeat of silence, and ends when the client goes, falls behind or the service
// stops.
//
// A stream's socket has a small send buffer (kStreamSendBuffer), and what the system still
// holds for the client counts as not received: a client is behind when it lacks more events
// than the hub's log holds, or when the oldest event it lacks was appended longer ago than the
// readings stay fresh. It then gets a "behind" event that says so and the stream's end, and the
// connection closes; its EventSource reconnects and starts from the current reading.
#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scale_hub.h"

namespace pondus::serve {

inline constexpr size_t kLargestBody = 4096;  // no call takes a body: anything beyond a form
inline constexpr size_t kLargestHeader = 8192;  // the request line and every header
inline constexpr size_t kMostHeaderFields = 64;
inline constexpr std::chrono::seconds kRequestTime{5};
inline constexpr std::chrono::seconds kWriteTime{5};
// A stream writes a comment this often when there is no event: a client that went away is
// found, and proxies keep the connection.
inline constexpr std::chrono::seconds kStreamHeartbeat{15};
// What the system may hold for a stream client that does not read (Linux doubles it for its
// own bookkeeping): a second or two of events at 100 readings a second, not megabytes.
inline constexpr int kStreamSendBuffer = 32 * 1024;
// How long a stream that is ending has to take its last words.
inline constexpr std::chrono::seconds kGoodbyeTime{2};

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

// What the handler answers.
struct Answer {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // The connection becomes an event stream (status 200); `body` is its first text.
    bool stream = false;
    uint64_t streamLastId = 0;  // the hub's event after which the stream goes on
};

// Called once, from any thread.
using Reply = std::function<void(Answer)>;

class HttpConnection;

// The service's side of a connection.
class ConnectionOwner {
  public:
    virtual ~ConnectionOwner() = default;
    virtual void handle(const std::shared_ptr<HttpConnection> &connection, HttpRequest request,
                        Reply reply) = 0;
    // A request answered: for the log. `request` names method and target, printable.
    virtual void answered(const std::string &who, int status) = 0;
    // On the connection's lane, once it is served.
    virtual void opened(const std::shared_ptr<HttpConnection> &connection) = 0;
    virtual void streamOpened(const std::shared_ptr<HttpConnection> &connection) = 0;
    virtual void closed(HttpConnection *connection, bool wasStream) = 0;
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
  public:
    HttpConnection(boost::asio::ip::tcp::socket socket, int lane, ConnectionOwner &owner,
                   ScaleHub &hub);
    HttpConnection(const HttpConnection &) = delete;
    HttpConnection &operator=(const HttpConnection &) = delete;

    void start();
    // On the connection's lane: new events may be in the hub's log; `batch` is what the log
    // had after event `after` at `now` (the lane's clock, read once for all its streams).
    void pumpHere(const ScaleHub::Events &batch, uint64_t after, Clock::time_point now);
    int lane() const { return lane_; }
    // On the connection's lane, about once a second (one timer per lane rather than one per
    // connection, or one set and cancelled for every request and event): the deadlines, a
    // stream's lag and its heartbeat.
    void tick(Clock::time_point now);
    // From any thread: the service stops. A connection that waits for a request, or streams,
    // closes now; one whose answer is being worked out closes once it has been written.
    void stopServing();
    // From any thread: close now, whatever it is doing.
    void closeNow();

    // Runs `then` on the connection's lane after `delay`, or when the connection closes
    // first; never after an answer. One delay at a time (a stable wait's deadline).
    void afterDelay(std::chrono::milliseconds delay, std::function<void()> then);

    // "GET /v1/weight from 127.0.0.1", the target made printable.
    const std::string &who() const { return who_; }
    // The client's address, for the share of the connections one address may hold.
    const std::string &remote() const { return remote_; }

    // What the connection is doing, for the choice of one to close when the room is full; read
    // from any thread. Idle: waiting for a request or reading an incomplete one; Waiting: a
    // stable wait; Busy: anything else (being answered, a command).
    enum class Standing { Busy, Idle, Waiting, Streaming };
    Standing standing() const { return standing_.load(std::memory_order_relaxed); }
    // Since when (the steady clock's count): the oldest goes first.
    Clock::rep standingSince() const { return standingSince_.load(std::memory_order_relaxed); }
    // From any thread: closes the connection if it still stands as it did `since`.
    void evict(Clock::rep since);
    bool evicting() const { return evicting_.load(std::memory_order_relaxed); }

  private:
    enum class Phase { Reading, Answering, Writing, Streaming, Closed };

    void readRequest();
    void onHeader(boost::beast::error_code error, size_t size);
    void onRead(boost::beast::error_code error);
    void refuseUnread(int status, const std::string &message);
    void deliver(Answer answer);
    void writeAnswer(Answer answer);
    void onWritten(boost::beast::error_code error, bool keepAlive);
    void setStanding(Standing standing);
    void watchWaitingClient();
    void beginStream(Answer answer);
    void pump();
    void take(const ScaleHub::Events &events, Clock::time_point now);
    void queue(std::shared_ptr<const void> owner, std::string_view bytes, uint64_t event,
               Clock::time_point at);
    void flush(Clock::time_point now);
    void endStream(const std::string &why);
    std::string framed(const std::string &text) const;
    std::string eventsBehind() const;
    void checkLag(Clock::time_point now);
    void watchStreamClient();
    void readMore();
    void close();

    boost::asio::ip::tcp::socket socket_;
    int lane_;
    ConnectionOwner &owner_;
    ScaleHub &hub_;
    std::string remote_;
    std::string who_;
    Phase phase_ = Phase::Reading;
    bool stopping_ = false;
    bool keepAlive_ = false;
    bool headOnly_ = false;
    unsigned version_ = 11;

    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    size_t headerFields_ = 0;  // the request's own fields, before any trailer
    std::atomic<Standing> standing_{Standing::Busy};
    std::atomic<Clock::rep> standingSince_{0};
    std::atomic<bool> evicting_{false};
    std::shared_ptr<void> response_;  // the answer being written

    // The deadlines, looked at by tick(): a request not whole within kRequestTime of `since_`,
    // an answer or a stream's write not taken within kWriteTime, close the connection; a stream
    // silent for kStreamHeartbeat gets a comment.
    Clock::time_point since_{};  // when the phase (a stream's write) began
    Clock::time_point lastWriteAt_{};
    boost::asio::steady_timer delay_;
    std::function<void()> delayed_;

    // The stream. Its bytes go to the socket with a non-blocking send; what the system does not
    // take waits in out_ (and no more events are taken from the log meanwhile) until the socket
    // can take more.
    struct Piece {
        std::shared_ptr<const void> owner;
        boost::asio::const_buffer bytes;
    };
    // An event given to the socket, by the stream's byte count at its end: the client lacks it
    // until the system has sent that far.
    struct Given {
        uint64_t end;
        uint64_t event;
        Clock::time_point at;
    };
    bool chunked_ = true;
    bool socketFull_ = false;  // waiting until the socket takes more
    bool ending_ = false;      // the last chunk is queued
    bool partial_ = false;     // the first piece of out_ is partly sent
    uint64_t lastId_ = 0;
    uint64_t queued_ = 0;      // bytes of the stream queued so far
    uint64_t accepted_ = 0;    // of them, taken by the system
    size_t systemBuffer_ = 0;  // the send buffer's size as the system reports it
    std::deque<Piece> out_;
    std::deque<Given> unreceived_;
    std::vector<boost::asio::const_buffer> gather_;
    char discard_[256];
};

}  // namespace pondus::serve
