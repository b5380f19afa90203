#include "http_connection.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <cstdio>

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
      watchdog_(socket_.get_executor()),
      delay_(socket_.get_executor()) {
    beast::error_code error;
    const auto endpoint = socket_.remote_endpoint(error);
    remote_ = error ? "?" : endpoint.address().to_string();
    // Small answers and events go out at once rather than waiting for the peer's ACK.
    socket_.set_option(asio::ip::tcp::no_delay(true), error);
}

void HttpConnection::start() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
        self->armWatchdog();
        self->readRequest();
    });
}

void HttpConnection::pumpHere() {
    if (phase_ == Phase::Streaming && !streamWriting_) pump();
}

void HttpConnection::stopServing() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
        self->stopping_ = true;
        if (self->phase_ == Phase::Reading) self->close();
        if (self->phase_ == Phase::Streaming && !self->streamWriting_) self->pump();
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
        self->delay_.expires_after(delay);
        self->delay_.async_wait([self](beast::error_code error) {
            if (error || !self->delayed_) return;
            const auto delayed = std::move(self->delayed_);
            self->delayed_ = nullptr;
            delayed();
        });
    });
}

void HttpConnection::readRequest() {
    if (stopping_) return close();
    phase_ = Phase::Reading;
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
    // The reply keeps the connection until the answer is out: nothing else may while it is
    // being worked out (a command, a stable wait, each bounded in time).
    owner_.handle(shared_from_this(), std::move(request),
                  [self = shared_from_this()](Answer answer) { self->deliver(std::move(answer)); });
}

void HttpConnection::refuseUnread(int status, const std::string &message) {
    // What is left of the request is not read: the connection closes after the answer.
    who_ = "request from " + remote_;
    keepAlive_ = false;
    version_ = 11;
    writeAnswer(errorAnswer(status, message));
}

void HttpConnection::deliver(Answer answer) {
    asio::post(socket_.get_executor(),
               [self = shared_from_this(), answer = std::move(answer)]() mutable {
                   if (self->phase_ != Phase::Answering) return;
                   self->delayed_ = nullptr;
                   self->delay_.cancel();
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
    chunked_ = version_ == 11;
    lastId_ = answer.streamLastId;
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
    const std::string first = "retry: 1000\n\n" + answer.body;
    frame_ = std::move(head);
    writeStream({std::make_shared<const std::string>(first)}, false);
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
    if (phase_ != Phase::Streaming || streamWriting_) return;
    if (stopping_) return writeStream({}, true);
    ScaleHub::Events events = hub_.eventsSince(lastId_);
    if (events.closed) return writeStream({}, true);
    if (events.missed) {
        // Its EventSource reconnects and starts from the current reading.
        logLine(who_ + ": stream client fell behind the event log; closing it");
        return close();
    }
    if (events.texts.empty()) return;
    lastId_ = events.lastId;
    writeStream(std::move(events.texts), false);
}

void HttpConnection::writeStream(std::vector<std::shared_ptr<const std::string>> texts,
                                 bool last) {
    static const std::string kCrlf = "\r\n";
    static const std::string kLastChunk = "0\r\n\r\n";
    size_t size = 0;
    for (const auto &text : texts) size += text->size();
    if (size > 0 && chunked_) {
        char line[24];
        std::snprintf(line, sizeof line, "%zx\r\n", size);
        frame_ += line;
    }
    inFlight_ = std::move(texts);
    std::vector<asio::const_buffer> buffers;
    buffers.reserve(inFlight_.size() + 3);
    buffers.push_back(asio::buffer(frame_));
    for (const auto &text : inFlight_) buffers.push_back(asio::buffer(*text));
    if (size > 0 && chunked_) buffers.push_back(asio::buffer(kCrlf));
    if (last && chunked_) buffers.push_back(asio::buffer(kLastChunk));
    streamWriting_ = true;
    since_ = Clock::now();
    asio::async_write(socket_, buffers,
                      [self = shared_from_this(), last](beast::error_code error, size_t) {
                          self->streamWriting_ = false;
                          self->inFlight_.clear();
                          self->frame_.clear();
                          if (self->phase_ != Phase::Streaming) return;
                          if (error || last) return self->close();
                          self->lastWriteAt_ = Clock::now();
                          self->pump();
                      });
}

void HttpConnection::armWatchdog() {
    watchdog_.expires_after(std::chrono::seconds(1));
    watchdog_.async_wait([self = shared_from_this()](beast::error_code error) {
        if (error || self->phase_ == Phase::Closed) return;
        const Clock::time_point now = Clock::now();
        const auto taken = now - self->since_;
        switch (self->phase_) {
            case Phase::Reading:
                if (taken > kRequestTime) return self->close();
                break;
            case Phase::Writing:
                if (taken > kWriteTime) return self->close();
                break;
            case Phase::Streaming:
                if (self->streamWriting_) {
                    // A client that does not read: its socket's buffers are full.
                    if (taken > kWriteTime) return self->close();
                } else if (now - self->lastWriteAt_ >= kStreamHeartbeat) {
                    static const auto kComment =
                        std::make_shared<const std::string>(": keep-alive\n\n");
                    self->writeStream({kComment}, false);
                }
                break;
            default:
                break;
        }
        self->armWatchdog();
    });
}

void HttpConnection::close() {
    if (phase_ == Phase::Closed) return;
    const bool wasStream = phase_ == Phase::Streaming;
    phase_ = Phase::Closed;
    beast::error_code ignored;
    watchdog_.cancel();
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
