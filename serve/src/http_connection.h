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
// after kStreamHeartbeat of silence, and ends when the client goes, falls behind the log or the
// service stops.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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
    // On the connection's lane: new events may be in the hub's log.
    void pumpHere();
    int lane() const { return lane_; }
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

  private:
    enum class Phase { Reading, Answering, Writing, Streaming, Closed };

    void readRequest();
    void onHeader(boost::beast::error_code error, size_t size);
    void onRead(boost::beast::error_code error);
    void refuseUnread(int status, const std::string &message);
    void deliver(Answer answer);
    void writeAnswer(Answer answer);
    void onWritten(boost::beast::error_code error, bool keepAlive);
    void beginStream(Answer answer);
    void pump();
    void writeStream(std::vector<std::shared_ptr<const std::string>> texts, bool last);
    void watchStreamClient();
    void readMore();
    void armWatchdog();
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
    std::shared_ptr<void> response_;  // the answer being written

    // The deadlines, looked at once a second (rather than a timer set and cancelled for every
    // request and event): a request not whole within kRequestTime of `since_`, an answer or a
    // stream's write not taken within kWriteTime, close the connection; a stream silent for
    // kStreamHeartbeat gets a comment.
    boost::asio::steady_timer watchdog_;
    Clock::time_point since_{};  // when the phase (a stream's write) began
    Clock::time_point lastWriteAt_{};
    boost::asio::steady_timer delay_;
    std::function<void()> delayed_;

    // The stream.
    bool chunked_ = true;
    bool streamWriting_ = false;
    uint64_t lastId_ = 0;
    std::vector<std::shared_ptr<const std::string>> inFlight_;
    std::string frame_;  // a chunk's size line, or the first text
    char discard_[256];
};

}  // namespace pondus::serve
