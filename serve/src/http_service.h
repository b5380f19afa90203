// The HTTP side: cpp-httplib's server, its limits, and one handler that checks Host, Origin
// and the token and then answers from the hub or through the driver session.
//
// Threads: cpp-httplib serves each connection on a thread of its pool, for as long as the
// connection lasts. A stream client keeps its thread (asleep on the hub's log) until it goes,
// so the pool holds maxStreams threads for the streams plus kRequestThreads for everything
// else, and a stream beyond maxStreams is refused with 503 instead of taking a thread that the
// readings and commands need.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "access_policy.h"
#include "bearer_token.h"
#include "driver_session.h"
#include "scale_hub.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace pondus::serve {

struct ServiceOptions {
    AccessPolicy access;
    BearerToken token;
    int maxStreams = 256;
    std::chrono::milliseconds ackTimeout{2000};
    bool logRequests = false;
};

inline constexpr int kRequestThreads = 16;
// The largest request body: no call takes one, so anything beyond a small form is refused.
inline constexpr size_t kLargestBody = 4096;
// A client has this long to send its request, or to take what is written to it.
inline constexpr int kIoTimeoutSeconds = 5;
// A stream writes a comment this often when there is no event: a client that went away is
// found, and proxies keep the connection.
inline constexpr std::chrono::seconds kStreamHeartbeat{15};

class HttpService {
  public:
    HttpService(ScaleHub &hub, DriverSession &driver, ServiceOptions options);
    ~HttpService();
    HttpService(const HttpService &) = delete;
    HttpService &operator=(const HttpService &) = delete;

    // Binds the listening socket; port 0 takes any free port. Returns the port, or -1.
    int bind(const std::string &address, int port);
    // Serves until stop(). Returns false when it could not listen.
    bool run();
    // Ends the streams and the server; run() returns once the connections are done.
    void stop();

    int streams() const { return streams_; }

  private:
    void handle(const httplib::Request &request, httplib::Response &response);
    void answerWeight(httplib::Response &response);
    void answerStableWeight(const httplib::Request &request, httplib::Response &response);
    void answerStream(const httplib::Request &request, httplib::Response &response);
    void answerCommand(const httplib::Request &request, httplib::Response &response, int endpoint);
    void answerStatus(httplib::Response &response);

    ScaleHub &hub_;
    DriverSession &driver_;
    ServiceOptions options_;
    std::unique_ptr<httplib::Server> server_;
    std::atomic<int> streams_{0};
    std::atomic<int> stableWaits_{0};
};

}  // namespace pondus::serve
