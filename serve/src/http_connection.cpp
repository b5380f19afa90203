#include "http_connection.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <cstdio>

#include "platform/stream_socket.h"
#include "request_framing.h"
#include "request_target.h"
#include "service_log.h"
#include "sse_text.h"

namespace pondus::serve {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

Answer errorAnswer(int status, const std::string &message) {
    Answer answer;
    answer.status = status;
    answer.body = jsonText({{"error", message}});
    return answer;
}

}  // namespace

HttpConnection::HttpConnection(asio::ip::tcp::socket socket, int lane, ConnectionOwner &owner,
                               ScaleHub &hub)
    : socket_(std::move(socket)),
      lane_(lane),
      owner_(owner),
      hub_(hub),
      buffer_(kLargestHeader + kLargestBody + 1024),
      delay_(socket_.get_executor()) {
    beast::error_code error;
    const auto endpoint = socket_.remote_endpoint(error);
    remote_ = error ? "?" : endpoint.address().to_string();
    // Small answers and events go out at once rather than waiting for the peer's ACK.
    socket_.set_option(asio::ip::tcp::no_delay(true), error);
    // The stream's writes and the look at a waiting client are direct calls that must not block
    // the lane; the asynchronous operations do not mind.
    socket_.non_blocking(true, error);
}

void HttpConnection::start() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
        self->owner_.opened(self);
        self->readRequest();
    });
}

void HttpConnection::pumpHere(const ScaleHub::Events &batch, uint64_t after,
                              Clock::time_point now) {
    if (phase_ != Phase::Streaming || ending_ || !out_.empty()) return;
    // Most streams of a lane are at the same event: they share the lane's read of the log.
    if (after == lastId_ && !stopping_) return take(batch, now);
    pump();
}

void HttpConnection::stopServing() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
        self->stopping_ = true;
        if (self->phase_ == Phase::Reading) self->close();
        if (self->phase_ == Phase::Streaming) self->pump();
    });
}

void HttpConnection::closeNow() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->close(); });
}

void HttpConnection::afterDelay(std::chrono::milliseconds delay, std::function<void()> then) {
    asio::post(socket_.get_executor(), [self = shared_from_this(), delay,
                                        then = std::move(then)]() mutable {
        if (self->phase_ == Phase::Closed) return then();
        if (self->phase_ != Phase::Answering) return;
        self->delayed_ = std::move(then);
        self->setStanding(Standing::Waiting);
        self->watchWaitingClient();
        self->delay_.expires_after(delay);
        self->delay_.async_wait([self](beast::error_code error) {
            if (error || !self->delayed_) return;
            const auto delayed = std::move(self->delayed_);
            self->delayed_ = nullptr;
            delayed();
        });
    });
}

void HttpConnection::evict(Clock::rep since) {
    // Chosen once: the next connection accepted before this one has closed chooses another.
    evicting_.store(true, std::memory_order_relaxed);
    asio::post(socket_.get_executor(), [self = shared_from_this(), since] {
        const Standing standing = self->standing();
        if ((standing == Standing::Idle || standing == Standing::Waiting) &&
            self->standingSince() == since) {
            return self->close();
        }
        self->evicting_.store(false, std::memory_order_relaxed);
    });
}

void HttpConnection::setStanding(Standing standing) {
    standing_.store(standing, std::memory_order_relaxed);
    standingSince_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

void HttpConnection::watchWaitingClient() {
    // Nothing reads the socket while an answer is worked out: without this, a client that
    // leaves during a stable wait would keep its wait and its connection until the deadline.
    // Its end makes the socket readable.
    socket_.async_wait(
        asio::ip::tcp::socket::wait_read, [self = shared_from_this()](beast::error_code error) {
            // Answered meanwhile: the next request's read takes over.
            if (self->phase_ != Phase::Answering || !self->delayed_) return;
            if (error) return self->close();
            char byte;
            beast::error_code peekError;
            const size_t got = self->socket_.receive(asio::buffer(&byte, 1),
                                                     asio::socket_base::message_peek, peekError);
            if (peekError == asio::error::would_block || peekError == asio::error::try_again) {
                return self->watchWaitingClient();
            }
            if (peekError || got == 0) return self->close();
            // Else the next request came ahead of this answer: it waits its turn.
        });
}

void HttpConnection::readRequest() {
    if (stopping_) return close();
    phase_ = Phase::Reading;
    setStanding(Standing::Idle);
    parser_.emplace();
    // Beast's limit only backs ours up (see onHeader): where the reads end must not matter.
    parser_->header_limit(kLargestHeader + 1024);
    parser_->body_limit(kLargestBody);
    // One deadline for the whole request, not one per read: a client that trickles a byte at a
    // time gets no more time than one that sends it at once.
    since_ = Clock::now();
    if (buffer_.size() > 0) return readMore();
    // Waits for the next request before reading: a read tried at once would mostly find
    // nothing and cost a system call for every request on a kept-alive connection.
    socket_.async_wait(asio::ip::tcp::socket::wait_read,
                       [self = shared_from_this()](beast::error_code error) {
                           if (self->phase_ == Phase::Closed) return;
                           if (error) return self->close();
                           self->readMore();
                       });
}

void HttpConnection::readMore() {
    // The header first, on its own: its size is counted exactly, and its framing judged before
    // a byte of the body is read.
    http::async_read_header(socket_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code error, size_t size) {
                                self->onHeader(error, size);
                            });
}

void HttpConnection::onHeader(beast::error_code error, size_t size) {
    if (phase_ == Phase::Closed) return;
    if (error) return onRead(error);
    // Beast's own limit counts the request line or not, depending on where the reads happened
    // to end: a request under the limit could be refused, one above it taken. `size` is the
    // whole header, request line and empty line included.
    if (size > kLargestHeader) return onRead(http::error::header_limit);
    const HttpRequest &header = parser_->get();
    std::vector<std::string_view> codings;
    const auto encodings = header.equal_range(http::field::transfer_encoding);
    for (auto field = encodings.first; field != encodings.second; ++field) {
        codings.emplace_back(field->value().data(), field->value().size());
    }
    if (const auto why = framingRefusal(header.version(), codings)) {
        return refuseUnread(400, *why);
    }
    // Fields after a chunked body (trailers) are dropped: Beast adds them to the header, where
    // a token sent only after the body would count as sent with the request.
    headerFields_ = static_cast<size_t>(std::distance(header.begin(), header.end()));
    if (parser_->is_done()) return onRead({});
    http::async_read(socket_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, size_t) {
                         self->onRead(error);
                     });
}

void HttpConnection::onRead(beast::error_code error) {
    if (phase_ == Phase::Closed) return;
    if (error == http::error::end_of_stream || error == asio::error::eof ||
        error == asio::error::operation_aborted || error == asio::error::connection_reset) {
        return close();
    }
    if (error == http::error::header_limit) {
        return refuseUnread(431, "the request's headers are larger than " +
                                     std::to_string(kLargestHeader) + " bytes");
    }
    if (error == http::error::body_limit) {
        return refuseUnread(413, "the request body is larger than " +
                                     std::to_string(kLargestBody) + " bytes; no call takes a body");
    }
    if (error == http::error::buffer_overflow) {
        return refuseUnread(431, "the request is larger than the service takes");
    }
    if (error) return refuseUnread(400, "malformed request (" + error.message() + ")");

    HttpRequest request = parser_->release();
    parser_.reset();
    for (auto trailer = std::next(request.begin(), static_cast<std::ptrdiff_t>(headerFields_));
         trailer != request.end();) {
        trailer = request.erase(trailer);
    }
    version_ = request.version();
    keepAlive_ = request.keep_alive();
    headOnly_ = request.method() == http::verb::head;
    // An unknown method is a token of any length too.
    const std::string_view method(request.method_string().data(), request.method_string().size());
    const std::string_view target(request.target().data(), request.target().size());
    who_ = printableForLog(method, 16) + " " + printableForLog(target, kLoggedTarget) + " from " +
           remote_;
    if (version_ != 10 && version_ != 11) {
        keepAlive_ = false;
        version_ = 11;
        return writeAnswer(errorAnswer(400, "HTTP/1.0 or HTTP/1.1 only"));
    }
    size_t fields = 0;
    for (auto it = request.begin(); it != request.end(); ++it) ++fields;
    if (fields > kMostHeaderFields) {
        keepAlive_ = false;
        return writeAnswer(errorAnswer(
            431, "more than " + std::to_string(kMostHeaderFields) + " header fields"));
    }
    phase_ = Phase::Answering;
    setStanding(Standing::Busy);
    // The reply keeps the connection until the answer is out: nothing else may while it is
    // being worked out (a command, a stable wait, each bounded in time).
    owner_.handle(shared_from_this(), std::move(request),
                  [self = shared_from_this()](Answer answer) { self->deliver(std::move(answer)); });
}

void HttpConnection::refuseUnread(int status, const std::string &message) {
    // What is left of the request is not read: the connection closes after the answer.
    who_ = "request from " + remote_;
    // No request was parsed, so keepAlive_, version_ and who_ would still be those of the previous
    // request on this connection.
    keepAlive_ = false;
    version_ = 11;
    writeAnswer(errorAnswer(status, message));
}

void HttpConnection::deliver(Answer answer) {
    asio::post(socket_.get_executor(),
               [self = shared_from_this(), answer = std::move(answer)]() mutable {
                   // This is what makes a second reply, or one for a connection that has closed
                   // meanwhile, harmless: the first one moved the phase on.
                   if (self->phase_ != Phase::Answering) return;
                   // The delayed function is dropped without being called, since the answer it was
                   // waiting to replace is here.
                   self->delayed_ = nullptr;
                   self->delay_.cancel();
                   // A HEAD request has no body to stream, and a stopping service opens no new
                   // streams; both get an ordinary answer.
                   if (answer.stream && !self->headOnly_ && !self->stopping_) {
                       self->beginStream(std::move(answer));
                   } else {
                       answer.stream = false;
                       self->writeAnswer(std::move(answer));
                   }
               });
}

void HttpConnection::writeAnswer(Answer answer) {
    owner_.answered(who_, answer.status);
    phase_ = Phase::Writing;
    setStanding(Standing::Busy);
    auto response = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(answer.status), version_);
    for (const auto &[name, value] : answer.headers) response->set(name, value);
    response->set(http::field::content_type, answer.contentType);
    if (response->find(http::field::cache_control) == response->end()) {
        response->set(http::field::cache_control, "no-store");
    }
    const bool keepAlive = keepAlive_ && !stopping_;
    response->keep_alive(keepAlive);
    if (headOnly_) {
        // The length the body would have, and no body.
        response->content_length(answer.body.size());
    } else {
        response->body() = std::move(answer.body);
        response->prepare_payload();
    }
    response_ = response;
    since_ = Clock::now();
    http::async_write(socket_, *response,
                      [self = shared_from_this(), keepAlive](beast::error_code error, size_t) {
                          self->onWritten(error, keepAlive);
                      });
}

void HttpConnection::onWritten(beast::error_code error, bool keepAlive) {
    if (phase_ == Phase::Closed) return;
    response_.reset();
    if (error || !keepAlive || stopping_) return close();
    readRequest();
}

void HttpConnection::beginStream(Answer answer) {
    owner_.answered(who_, 200);
    phase_ = Phase::Streaming;
    setStanding(Standing::Streaming);
    chunked_ = version_ == 11;
    lastId_ = answer.streamLastId;
    // Left to itself the system lets a client that does not read take megabytes of its memory,
    // and what sits there is what the client is behind by.
    beast::error_code error;
    socket_.set_option(asio::socket_base::send_buffer_size(kStreamSendBuffer), error);
    asio::socket_base::send_buffer_size size;
    socket_.get_option(size, error);
    systemBuffer_ =
        static_cast<size_t>(error || size.value() <= 0 ? kStreamSendBuffer : size.value());
    std::string head = "HTTP/1." + std::to_string(version_ % 10) +
                       " 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
                       // Tells a buffering proxy in front of the service to pass events on.
                       "X-Accel-Buffering: no\r\n";
    for (const auto &[name, value] : answer.headers) {
        if (name != "Cache-Control") head += name + ": " + value + "\r\n";
    }
    head += chunked_ ? "Transfer-Encoding: chunked\r\n\r\n" : "Connection: close\r\n\r\n";
    owner_.streamOpened(shared_from_this());
    watchStreamClient();
    // A page that loses the stream tries again after a second.
    auto first =
        std::make_shared<const std::string>(head + framed("retry: 1000\n\n" + answer.body));
    const Clock::time_point now = Clock::now();
    queue(first, *first, answer.streamLastId, now);
    flush(now);
}

std::string HttpConnection::framed(const std::string &text) const {
    if (!chunked_ || text.empty()) return text;
    char line[24];
    std::snprintf(line, sizeof line, "%zx\r\n", text.size());
    return line + text + "\r\n";
}

void HttpConnection::watchStreamClient() {
    // The client says nothing on a stream: whatever it sends is dropped, and its end (or an
    // error) ends the stream at once instead of at the next write.
    socket_.async_read_some(asio::buffer(discard_),
                            [self = shared_from_this()](beast::error_code error, size_t) {
                                if (self->phase_ != Phase::Streaming) return;
                                if (error) return self->close();
                                self->watchStreamClient();
                            });
}

void HttpConnection::pump() {
    if (phase_ != Phase::Streaming || ending_ || !out_.empty()) return;
    if (stopping_) return endStream({});
    take(hub_.eventsSince(lastId_), Clock::now());
}

void HttpConnection::take(const ScaleHub::Events &events, Clock::time_point now) {
    if (events.closed) return endStream({});
    if (events.missed) return endStream(eventsBehind());
    if (events.texts.empty()) return;
    uint64_t id = lastId_;
    for (const auto &event : events.texts) {
        const std::string_view bytes = chunked_ ? std::string_view(event->chunk) : event->text();
        queue(event, bytes, ++id, event->at);
    }
    lastId_ = events.lastId;
    flush(now);
}

std::string HttpConnection::eventsBehind() const {
    return "this client is more than " + std::to_string(hub_.settings().eventLogSize) +
           " events behind";
}

void HttpConnection::queue(std::shared_ptr<const void> owner, std::string_view bytes,
                           uint64_t event, Clock::time_point at) {
    if (bytes.empty()) return;
    out_.push_back({std::move(owner), asio::buffer(bytes.data(), bytes.size())});
    queued_ += bytes.size();
    if (event != 0) unreceived_.push_back({queued_, event, at});
}

void HttpConnection::flush(Clock::time_point now) {
    if (phase_ != Phase::Streaming || socketFull_) return;
    while (!out_.empty()) {
        gather_.clear();
        for (auto it = out_.begin(); it != out_.end() && gather_.size() < 64; ++it) {
            gather_.push_back(it->bytes);
        }
        beast::error_code error;
        size_t sent = socket_.send(gather_, 0, error);
        if (error == asio::error::would_block || error == asio::error::try_again) {
            // Full: the rest goes when the client has taken some, or the lag check lets it go.
            socketFull_ = true;
            socket_.async_wait(asio::ip::tcp::socket::wait_write,
                               [self = shared_from_this()](beast::error_code error) {
                                   if (self->phase_ != Phase::Streaming) return;
                                   if (error) return self->close();
                                   self->socketFull_ = false;
                                   self->flush(Clock::now());
                                   self->pump();
                               });
            return;
        }
        if (error) return close();
        accepted_ += sent;
        since_ = now;
        while (sent > 0) {
            Piece &front = out_.front();
            if (sent < front.bytes.size()) {
                front.bytes += sent;
                partial_ = true;
                break;
            }
            sent -= front.bytes.size();
            out_.pop_front();
            partial_ = false;
        }
    }
    lastWriteAt_ = since_;
    // What is further back than the system can hold has been sent; the lag check asks the
    // system about the rest.
    const uint64_t surelySent = 2 * systemBuffer_ + 64 * 1024;
    while (!unreceived_.empty() && unreceived_.front().end + surelySent <= accepted_) {
        unreceived_.pop_front();
    }
    if (ending_) close();
}

void HttpConnection::endStream(const std::string &why) {
    if (ending_ || phase_ != Phase::Streaming) return;
    ending_ = true;
    since_ = Clock::now();
    if (!why.empty()) {
        logLine(who_ + ": " + why + "; closing its stream");
        // What the system has not taken would only come after the backlog the client cannot
        // catch up with: it is dropped (but for an event half sent), so that the client hears
        // why now, with an event it can show.
        while (out_.size() > (partial_ ? 1u : 0u)) out_.pop_back();
        static const std::string kBehind = "event: behind\ndata: ";
        auto goodbye = std::make_shared<const std::string>(framed(
            kBehind + jsonText({{"error", why + "; reconnect to start from the current reading"}}) +
            "\n\n"));
        queue(goodbye, *goodbye, 0, since_);
        // A client that does not read has filled the send buffer: a little more room lets these
        // last words wait in the system for it instead of in the service.
        beast::error_code ignored;
        socket_.set_option(asio::socket_base::send_buffer_size(kStreamSendBuffer + 16 * 1024),
                           ignored);
    }
    static const std::string kLastChunk = "0\r\n\r\n";
    if (chunked_) queue(nullptr, kLastChunk, 0, since_);
    // The new room is there now, though the wait for it (if any) has not said so.
    socketFull_ = false;
    flush(since_);
}

void HttpConnection::checkLag(Clock::time_point now) {
    if (unreceived_.empty()) return;
    // Where the system does not tell what it still holds, a full socket is taken to hold its
    // whole buffer.
    const size_t inSystem = bytesQueuedInSystem(socket_).value_or(socketFull_ ? systemBuffer_ : 0);
    const uint64_t received = accepted_ > inSystem ? accepted_ - inSystem : 0;
    while (!unreceived_.empty() && unreceived_.front().end <= received) unreceived_.pop_front();
    if (unreceived_.empty()) return;
    const Given &oldest = unreceived_.front();
    const HubSettings &settings = hub_.settings();
    if (hub_.lastEventNumber() - oldest.event + 1 > settings.eventLogSize) {
        return endStream(eventsBehind());
    }
    if (now - oldest.at > settings.staleAfter) {
        return endStream("this client gets the readings more than " +
                         std::to_string(settings.staleAfter.count()) +
                         " ms late (stale_ms), when they are no longer fresh");
    }
}

void HttpConnection::tick(Clock::time_point now) {
    const auto taken = now - since_;
    switch (phase_) {
        case Phase::Reading:
            if (taken > kRequestTime) close();
            break;
        case Phase::Writing:
            if (taken > kWriteTime) close();
            break;
        case Phase::Streaming:
            if (ending_) {
                // Its last words were not taken in time.
                if (taken > kGoodbyeTime) close();
                break;
            }
            if (socketFull_ && taken > kWriteTime) {
                endStream("this client took nothing for " + std::to_string(kWriteTime.count()) +
                          " s");
                break;
            }
            checkLag(now);
            if (!ending_ && out_.empty() && now - lastWriteAt_ >= kStreamHeartbeat) {
                static const auto kComment = std::make_shared<const std::string>(": keep-alive\n\n");
                auto comment = std::make_shared<const std::string>(framed(*kComment));
                queue(comment, *comment, 0, now);
                flush(now);
            }
            break;
        default:
            break;
    }
}

void HttpConnection::close() {
    if (phase_ == Phase::Closed) return;
    const bool wasStream = phase_ == Phase::Streaming;
    phase_ = Phase::Closed;
    setStanding(Standing::Busy);
    out_.clear();
    unreceived_.clear();
    beast::error_code ignored;
    delay_.cancel();
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    // A wait for a later answer is taken back now rather than at its deadline.
    if (delayed_) {
        const auto delayed = std::move(delayed_);
        delayed_ = nullptr;
        delayed();
    }
    owner_.closed(this, wasStream);
}

}  // namespace pondus::serve
