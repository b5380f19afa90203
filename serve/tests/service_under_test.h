// pondus-serve's parts in the test's process, on the real driver, against the virtual board on
// a pseudo-terminal, listening on a free loopback port; and a stream client that collects the
// events. One driver per process: one service at a time.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver_session.h"
#include "http_service.h"
#include "pondus_board/pty_board.h"
#include "scale_hub.h"

namespace pondus::serve::test {

inline constexpr auto kGenerous = std::chrono::seconds(30);

// A temporary directory, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A token of 43 characters, and a file holding it with the given mode.
std::string writeTokenFile(const std::string &path, unsigned mode = 0600);

class ServiceUnderTest {
  public:
    // serveLines: more lines of section [serve] ("allowed_origins=...\n").
    explicit ServiceUnderTest(const std::string &serveLines = "",
                              board::Family family = board::Family::Zantor);
    ~ServiceUnderTest();

    bool started() const { return port_ > 0; }
    board::PtyBoard &board() { return *board_; }
    int port() const { return port_; }
    std::string linkPath() const { return dir_.file("scale"); }
    const std::string &token() const { return token_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    httplib::Headers bearer() const { return {{"Authorization", "Bearer " + token_}}; }
    std::unique_ptr<httplib::Client> client() const;

    // GET /v1/status until it satisfies want (generous time-out); the last status.
    nlohmann::json waitForStatus(const std::function<bool(const nlohmann::json &)> &want);
    // GET /v1/weight until the reading satisfies want (generous time-out); the last reading.
    nlohmann::json waitForReading(const std::function<bool(const nlohmann::json &)> &want);

  private:
    nlohmann::json waitForAnswer(const std::string &path,
                                 const std::function<bool(const nlohmann::json &)> &want);

    TempDir dir_;
    std::string previousDirectory_;
    std::unique_ptr<board::PtyBoard> board_;
    std::string token_;
    std::unique_ptr<ScaleHub> hub_;
    std::unique_ptr<DriverSession> driver_;
    std::unique_ptr<HttpService> service_;
    std::thread server_;
    int port_ = -1;
};

struct StreamEvent {
    std::string type;  // "reading", "link"
    nlohmann::json data;
};

// GET /v1/stream on its own thread, collecting the events.
class StreamClient {
  public:
    StreamClient(int port, httplib::Headers headers = {});
    ~StreamClient();  // ends the stream from the client's side

    // Waits until an event satisfies want, looking from event index `from` on; its index.
    std::optional<size_t> waitFor(const std::function<bool(const StreamEvent &)> &want,
                                  size_t from = 0);
    std::vector<StreamEvent> events() const;
    int status() const;  // the HTTP status once the stream ended, or -1

  private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<StreamEvent> events_;
    std::string buffer_;
    int status_ = -1;
    bool stopping_ = false;
    std::unique_ptr<httplib::Client> client_;
    std::thread thread_;
};

bool isWeight(const nlohmann::json &reading, double weight);

// A raw TCP connection to the service on the loopback, for what an HTTP client would not send.
class RawConnection {
  public:
    // From `source` (another loopback address stands for another machine), with a receive
    // buffer of `receiveBuffer` bytes when not 0 (a client that reads little).
    explicit RawConnection(int port, const char *source = nullptr, int receiveBuffer = 0);
    ~RawConnection();
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;
    bool connected() const { return fd_ >= 0; }
    bool send(const std::string &bytes);
    void endSending();
    // Everything the service writes until it closes the connection or `limit` passes; whether
    // it closed.
    bool readToEnd(std::chrono::milliseconds limit, std::string *answer);

  private:
    int fd_ = -1;
};

// Sends the bytes, ends sending and returns the whole answer (empty when none came).
std::string rawExchange(int port, const std::string &bytes);

}  // namespace pondus::serve::test
