#include "http_service.h"

#include <httplib.h>

#include <map>

#include "api_routes.h"
#include "page_assets.h"
#include "service_log.h"
#include "sse_text.h"

namespace pondus::serve {
namespace {

std::optional<std::string_view> header(const httplib::Request &request, const char *name) {
    if (!request.has_header(name)) return std::nullopt;
    // has_header held: the value lives in request.headers as long as the request.
    const auto found = request.headers.find(name);
    return std::string_view(found->second);
}

void reply(httplib::Response &response, int status, const nlohmann::json &body) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(jsonText(body), "application/json");
}

void refuse(httplib::Response &response, int status, const std::string &message) {
    reply(response, status, {{"error", message}});
}

std::string who(const httplib::Request &request) {
    return request.method + " " + request.path + " from " + request.remote_addr;
}

// The texts cpp-httplib leaves empty: the requests it refuses before any handler.
std::string errorText(int status) {
    switch (status) {
        case 400:
            return "malformed request";
        case 413:
            return "the request body is larger than " + std::to_string(kLargestBody) +
                   " bytes; no call takes a body";
        case 414:
            return "the request line is too long";
        case 404:
            return "no such path";
        default:
            return "HTTP status " + std::to_string(status);
    }
}

}  // namespace

HttpService::HttpService(ScaleHub &hub, DriverSession &driver, ServiceOptions options)
    : hub_(hub),
      driver_(driver),
      options_(std::move(options)),
      server_(std::make_unique<httplib::Server>()) {
    httplib::Server &server = *server_;
    const size_t threads = static_cast<size_t>(options_.maxStreams) + kRequestThreads;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_payload_max_length(kLargestBody);
    server.set_read_timeout(kIoTimeoutSeconds, 0);
    server.set_write_timeout(kIoTimeoutSeconds, 0);
    server.set_keep_alive_timeout(kIoTimeoutSeconds);
    server.set_keep_alive_max_count(1000);
    // Small answers and events go out at once rather than waiting for the peer's ACK.
    server.set_tcp_nodelay(true);

    // Every method on every path comes to one handler, so that a wrong method gets 405 and an
    // unknown path 404, both in JSON. A body, when there is one, has been read by then.
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        handle(request, response);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
    // A request with neither Content-Length nor Transfer-Encoding has no body (RFC 9112), but
    // cpp-httplib 0.11 waits for one on a POST until its read time-out and then answers 400:
    // such requests (curl -X POST, most commands) are answered here, before that wait.
    server.set_pre_routing_handler(
        [this](const httplib::Request &request, httplib::Response &response) {
            if (request.has_header("Content-Length") || request.has_header("Transfer-Encoding")) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            handle(request, response);
            return httplib::Server::HandlerResponse::Handled;
        });

    server.set_error_handler([](const httplib::Request &, httplib::Response &response) {
        if (response.body.empty() && !response.is_chunked_content_provider_) {
            refuse(response, response.status, errorText(response.status));
        }
    });
    server.set_exception_handler(
        [](const httplib::Request &request, httplib::Response &response, std::exception_ptr ep) {
            std::string what = "unknown exception";
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception &e) {
                what = e.what();
            } catch (...) {
            }
            logLine(who(request) + ": internal error: " + what);
            refuse(response, 500, "internal error: " + what);
        });
    server.set_logger([this](const httplib::Request &request, const httplib::Response &response) {
        // Refusals and failures always (the commands log their outcome themselves); the rest
        // (thousands a second for a polling till) only when asked for.
        if (options_.logRequests || response.status >= 400) {
            logLine(who(request) + ": " + std::to_string(response.status));
        }
    });
}

HttpService::~HttpService() {
    stop();
}

int HttpService::bind(const std::string &address, int port) {
    if (port == 0) return server_->bind_to_any_port(address);
    return server_->bind_to_port(address, port) ? port : -1;
}

bool HttpService::run() {
    return server_->listen_after_bind();
}

void HttpService::stop() {
    hub_.closeStreams();
    server_->stop();
}

void HttpService::handle(const httplib::Request &request, httplib::Response &response) {
    const std::optional<std::string_view> host = header(request, "Host");
    const std::optional<std::string_view> origin = header(request, "Origin");
    if (const auto refusal = options_.access.hostRefusal(host))
        return refuse(response, 403, *refusal);
    if (const auto refusal = options_.access.originRefusal(origin, host)) {
        return refuse(response, 403, *refusal);
    }
    for (const auto &[name, value] : options_.access.corsHeaders(origin, host)) {
        response.set_header(name, value);
    }

    std::multimap<std::string, std::string> params(request.params.begin(), request.params.end());
    if (request.method == "OPTIONS") {
        // A preflight: which method the real request will use is the browser's business.
        const auto routed = route("GET", request.path, {});
        if (const auto *error = std::get_if<RouteError>(&routed); error && error->status == 404) {
            return refuse(response, 404, error->message);
        }
        response.status = 204;
        return;
    }
    const auto routed = route(request.method, request.path, params);
    if (const auto *error = std::get_if<RouteError>(&routed)) {
        if (!error->allow.empty()) response.set_header("Allow", error->allow);
        return refuse(response, error->status, error->message);
    }
    const Endpoint endpoint = std::get<Endpoint>(routed);
    if (changesScale(endpoint)) {
        const std::optional<std::string_view> authorization = header(request, "Authorization");
        if (!authorization || !options_.token.authorizes(*authorization)) {
            response.set_header("WWW-Authenticate", "Bearer realm=\"pondus-serve\"");
            return refuse(
                response, 401,
                std::string(authorization ? "the token is wrong" : "this command needs the token") +
                    ": send the header \"Authorization: Bearer <token>\" with the "
                    "token from the service's token_file");
        }
    }
    switch (endpoint) {
        case Endpoint::Page:
        case Endpoint::PageScript:
        case Endpoint::PageStyle: {
            const PageAsset asset = endpoint == Endpoint::Page         ? pageHtml()
                                    : endpoint == Endpoint::PageScript ? pageScript()
                                                                       : pageStyle();
            response.set_content(asset.body.data(), asset.body.size(), asset.contentType.data());
            return;
        }
        case Endpoint::Weight:
            return answerWeight(response);
        case Endpoint::StableWeight:
            return answerStableWeight(request, response);
        case Endpoint::Stream:
            return answerStream(request, response);
        case Endpoint::Status:
            return answerStatus(response);
        default:
            return answerCommand(request, response, static_cast<int>(endpoint));
    }
}

void HttpService::answerWeight(httplib::Response &response) {
    const ScaleView view = hub_.view();
    if (!view.hasReading) {
        return refuse(response, 503,
                      "no reading from the board yet: is it streaming? (POST /v1/xon starts "
                      "its stream; GET /v1/status shows the line)");
    }
    reply(response, 200, hub_.readingJson(view, Clock::now()));
}

void HttpService::answerStableWeight(const httplib::Request &request, httplib::Response &response) {
    const std::multimap<std::string, std::string> params(request.params.begin(),
                                                         request.params.end());
    const auto timeout = stableTimeoutMs(params);
    if (const auto *message = std::get_if<std::string>(&timeout)) {
        return refuse(response, 400, *message);
    }
    const int timeoutMs = std::get<int>(timeout);
    const std::string lost = "the line to the board is lost; the driver is reopening the port";
    if (driver_.streamPaused()) {
        return refuse(response, 503, "the board's stream is paused: POST /v1/xon resumes it");
    }
    if (!hub_.linkOnline()) return refuse(response, 503, lost);
    ScaleData reading{};
    ++stableWaits_;
    const int result = readStableWeight(&reading, timeoutMs);
    --stableWaits_;
    const ScaleView view = hub_.view();
    if (result == PONDUS_STABLE_OK)
        return reply(response, 200, hub_.readingJson(reading, view, Clock::now()));
    if (!view.linkOnline) return refuse(response, 503, lost);
    if (result == PONDUS_STABLE_NOT_RUNNING) {
        return refuse(response, 503, "no weight stream runs (the service is stopping)");
    }
    nlohmann::json body = {{"error", "no stable reading within " + std::to_string(timeoutMs) +
                                         " ms: the reading is not stable, over- or "
                                         "underflowed, or not a weight"}};
    if (view.hasReading) body["reading"] = hub_.readingJson(view, Clock::now());
    reply(response, 504, body);
}

void HttpService::answerStream(const httplib::Request &request, httplib::Response &response) {
    if (streams_.fetch_add(1) >= options_.maxStreams) {
        streams_.fetch_sub(1);
        return refuse(response, 503,
                      "too many stream clients (max_streams=" +
                          std::to_string(options_.maxStreams) + "): close one, or raise it");
    }
    struct Client {
        std::optional<uint64_t> resume;
        bool started = false;
        uint64_t lastId = 0;
    };
    auto client = std::make_shared<Client>();
    if (const auto id = header(request, "Last-Event-ID")) client->resume = lastEventId(*id);
    const std::string name = who(request);
    logLine(name + ": stream opened (" + std::to_string(streams_.load()) + " open)");

    response.set_header("Cache-Control", "no-store");
    // Tells a buffering proxy in front of the service to pass events on at once.
    response.set_header("X-Accel-Buffering", "no");
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, client, name](size_t, httplib::DataSink &sink) {
            if (!client->started) {
                client->started = true;
                const ScaleHub::Start start = hub_.start(client->resume);
                client->lastId = start.lastId;
                // A page that loses the stream tries again after a second.
                const std::string text = "retry: 1000\n\n" + start.text;
                return sink.write(text.data(), text.size());
            }
            const ScaleHub::Events events =
                hub_.eventsAfter(client->lastId, Clock::now() + kStreamHeartbeat);
            if (events.closed) {
                sink.done();
                return true;
            }
            if (events.missed) {
                // Its EventSource reconnects and starts from the current reading.
                logLine(name + ": stream client fell behind the event log; closing it");
                return false;
            }
            if (events.texts.empty()) {
                static constexpr std::string_view kComment = ": keep-alive\n\n";
                return sink.write(kComment.data(), kComment.size());
            }
            std::string text;
            for (const auto &event : events.texts) text += *event;
            client->lastId = events.lastId;
            return sink.write(text.data(), text.size());
        },
        [this, name](bool) {
            const int open = streams_.fetch_sub(1) - 1;
            logLine(name + ": stream closed (" + std::to_string(open) + " open)");
        });
}

void HttpService::answerCommand(const httplib::Request &request, httplib::Response &response,
                                int endpointNumber) {
    const auto endpoint = static_cast<Endpoint>(endpointNumber);
    const std::string name = commandName(endpoint);
    const DriverSession::Command command =
        endpoint == Endpoint::Tare   ? DriverSession::Command::Tare
        : endpoint == Endpoint::Zero ? DriverSession::Command::Zero
        : endpoint == Endpoint::Xon  ? DriverSession::Command::Xon
                                     : DriverSession::Command::Xoff;
    // A command takes about a second on the line; one waiting behind another waits for it.
    const DriverSession::Turn turn =
        driver_.commandTurn(options_.ackTimeout + std::chrono::seconds(3));
    if (!turn.owns()) {
        return refuse(response, 503, "another command is still running; try again");
    }
    if (!hub_.linkOnline()) {
        return refuse(response, 503,
                      name +
                          " not sent: the line to the board is lost; the driver is "
                          "reopening the port");
    }
    const uint64_t acksBefore = hub_.acknowledgements();
    if (driver_.send(command) != 0) {
        logLine(who(request) + ": " + name + " could not be written to the port");
        return refuse(response, 503, name + " could not be written to the port");
    }
    if (endpoint == Endpoint::Xon || endpoint == Endpoint::Xoff) {
        // The board does not acknowledge flow bytes: the readings show whether it streams.
        logLine(who(request) + ": " + name + " sent");
        return reply(response, 200, {{"command", name}, {"sent", true}});
    }
    const auto status = hub_.waitForAcknowledgement(acksBefore, Clock::now() + options_.ackTimeout);
    if (!status) {
        logLine(who(request) + ": " + name + " sent, no acknowledgement");
        return refuse(response, 504,
                      "the board did not acknowledge " + name + " within " +
                          std::to_string(options_.ackTimeout.count()) + " ms");
    }
    const unsigned index = *status >= '0' && *status <= '9' ? *status - '0' : ~0u;
    const bool accepted = *status == '0';
    nlohmann::json body = {{"command", name},
                           {"accepted", accepted},
                           {"status", std::string(1, static_cast<char>(*status))},
                           {"statusText", getScaleErrorMessage(index)}};
    if (!accepted) {
        body["error"] = "the board refused " + name + ": " + getScaleErrorMessage(index);
    }
    logLine(who(request) + ": " + name + " status " + body["status"].get<std::string>() + " " +
            getScaleErrorMessage(index));
    reply(response, accepted ? 200 : 409, body);
}

void HttpService::answerStatus(httplib::Response &response) {
    const ScaleView view = hub_.view();
    const Clock::time_point now = Clock::now();
    nlohmann::json body = driver_.status();
    body["service"] = "pondus-serve";
    body["version"] = PONDUS_SERVE_VERSION;
    body["link"] = view.linkOnline ? "online" : "offline";
    body["fresh"] = hub_.fresh(view, now);
    body["readings"] = view.readings;
    body["lastReadingAgeMs"] =
        view.hasReading
            ? nlohmann::json(
                  std::chrono::duration_cast<std::chrono::milliseconds>(now - view.at).count())
            : nlohmann::json(nullptr);
    body["streams"] = streams_.load();
    body["stableWaits"] = stableWaits_.load();
    reply(response, 200, body);
}

}  // namespace pondus::serve
