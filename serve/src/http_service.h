// The HTTP side: a listener on Boost.Asio, connections served by Boost.Beast (see
// http_connection.h), and one handler that checks Host, Origin and the token and then answers
// from the hub or through the driver session.
//
// Threads: kIoThreads lanes, each an io_context run by one thread, serve every connection,
// streams included, with asynchronous operations; a connection stays on the lane it was
// accepted on, and nothing on a lane blocks. Commands (about a second each on the line, then
// the wait for the board's acknowledgement) run one at a time on a command thread of their
// own; a stable wait is a registration with the hub and a timer, not a blocked thread.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "access_policy.h"
#include "bearer_token.h"
#include "driver_session.h"
#include "scale_hub.h"

namespace pondus::serve {

struct ServiceOptions {
    AccessPolicy access;
    BearerToken token;
    int maxStreams = 256;
    std::chrono::milliseconds ackTimeout{2000};
    bool logRequests = false;
};

inline constexpr int kIoThreads = 2;
// Connections besides the streams that may be open at once. One more closes the oldest idle
// one (or stable wait) of the address that holds the most, or is closed itself when all are
// busy.
inline constexpr int kOtherConnections = 512;
// Refused and closed connections are logged once this often, then counted.
inline constexpr std::chrono::seconds kRefusalLogEvery{10};
// A stop answers and closes every connection at once, but lets a running command have its
// board's answer first: its frame is on the line, and the board will act on it.
inline constexpr std::chrono::seconds kStopGrace{2};

class HttpService {
  public:
    HttpService(ScaleHub &hub, DriverSession &driver, ServiceOptions options);
    ~HttpService();
    HttpService(const HttpService &) = delete;
    HttpService &operator=(const HttpService &) = delete;

    // Binds the listening socket (with the system's largest backlog); port 0 takes any free
    // port. Returns the port, or -1 with errno set and, when problem is given, the system's
    // text for the error in *problem (Windows' socket errors are no errno values).
    int bind(const std::string &address, int port, std::string *problem = nullptr);
    // Serves until stop(). Returns false when it could not listen.
    bool run();
    // From any thread: refuses new connections, answers every stable wait and ends every
    // stream at once, lets a running command finish (its acknowledgement wait bounds it) and
    // closes every connection; run() returns then. Returns when run() may return.
    void stop();

    int streams() const;

    class Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace pondus::serve
