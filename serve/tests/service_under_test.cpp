/*
 * Runs the whole service inside the test process and lets tests reach it by JSON polling, by an
 * event stream and by raw bytes on a socket. The fixture starts the virtual board, writes a token
 * and an ini file beside its link, then builds hub, driver and HTTP service in turn and runs the
 * server on its own thread. A failed step there is recorded as a test failure and ends the setup
 * early, so tests check started() first. The stream client shares its events with its reader
 * thread under one mutex and a condition variable.
 */
#include "service_under_test.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <variant>

#include "service_config.h"

namespace pondus::serve::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pondus-serve-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real name only after the call.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string writeTokenFile(const std::string &path, unsigned mode) {
    // Different in every test, so that no test passes on a token another one used.
    std::string token = "T0k3n-" + std::to_string(getpid()) + "-";
    // Fills up to 43 characters whatever the length of the process id: with id 1234 the prefix has
    // 11, so 32 letters follow.
    for (int i = 0; token.size() < 43; ++i) token += static_cast<char>('a' + (rand() % 26));
    std::ofstream(path) << token << "\n";
    // The temporary stream has closed the file by now, and chmod, unlike a mode given at creation,
    // is not narrowed by the umask.
    chmod(path.c_str(), mode);
    return token;
}

// Each early return leaves port_ at -1, which is what makes started() false; the destructor copes
// with the parts that were never built.
ServiceUnderTest::ServiceUnderTest(const std::string &serveLines, board::Family family) {
    board::BoardOptions options;
    options.family = family;
    options.linkPath = dir_.file("scale");
    board_ = std::make_unique<board::PtyBoard>(options);
    std::string error;
    if (!board_->start(&error)) {
        ADD_FAILURE() << "the virtual board did not start: " << error;
        return;
    }
    token_ = writeTokenFile(dir_.file("token"));
    // serveLines comes last so that its lines fall into section [serve]. The token file is named
    // relative to the temporary directory, which becomes the working directory below.
    const std::string ini = "[config]\ncom_port=" + dir_.file("scale") +
                            "\n[serve]\nfamily=" + familyName(static_cast<int>(family)) +
                            "\nport=0\ntoken_file=token\nunit=kg\n" + serveLines;
    std::ofstream(dir_.file("pondus.ini")) << ini;
    const auto parsed = parseServiceConfig(ini);
    if (const auto *message = std::get_if<std::string>(&parsed)) {
        ADD_FAILURE() << *message;
        return;
    }
    const ServiceConfig config = std::get<ServiceConfig>(parsed);

    // Kept before the change, for the destructor to restore; empty means the directory was never
    // changed. The working directory belongs to the whole process.
    previousDirectory_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir_.path());
    HubSettings settings;
    settings.family = familyName(config.family);
    settings.unit = config.unit;
    settings.staleAfter = std::chrono::milliseconds(config.staleMs);
    hub_ = std::make_unique<ScaleHub>(settings);
    driver_ = std::make_unique<DriverSession>(config.family);
    if (!driver_->start(hub_->window(), &error)) {
        ADD_FAILURE() << error;
        return;
    }
    auto token = BearerToken::load(config.tokenFile);
    if (const auto *message = std::get_if<std::string>(&token)) {
        ADD_FAILURE() << *message;
        return;
    }
    service_ = std::make_unique<HttpService>(
        *hub_, *driver_,
        ServiceOptions{AccessPolicy(config.address, config.allowedHosts, config.allowedOrigins),
                       std::get<BearerToken>(std::move(token)), config.maxStreams,
                       std::chrono::milliseconds(config.ackTimeoutMs), config.logRequests});
    // Port 0 lets the system choose a free port, and the return value is the one it chose.
    const int port = service_->bind(config.address, 0);
    if (port <= 0) {
        ADD_FAILURE() << "cannot bind a loopback port";
        return;
    }
    // Bound is listening: requests wait in the backlog until run() takes them.
    server_ = std::thread([this] { service_->run(); });
    // Set last, so started() turns true only after every step has succeeded.
    port_ = port;
}

// The server thread must have left run() before service_ goes, and service_ goes before the driver
// stops because it holds references to the driver and the hub. The working directory is restored
// before dir_, the first member and so the last destroyed, removes the temporary one.
ServiceUnderTest::~ServiceUnderTest() {
    if (driver_) driver_->interrupt();
    if (service_) service_->stop();
    if (server_.joinable()) server_.join();
    service_.reset();
    if (driver_) driver_->stop();
    if (!previousDirectory_.empty()) std::filesystem::current_path(previousDirectory_);
}

std::unique_ptr<httplib::Client> ServiceUnderTest::client() const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
    // Longer than the 60-second stable wait a test asks for, so the client does not give up before
    // the service answers.
    client->set_read_timeout(std::chrono::seconds(70));
    return client;
}

nlohmann::json ServiceUnderTest::waitForReading(
    const std::function<bool(const nlohmann::json &)> &want) {
    return waitForAnswer("/v1/weight", want);
}

nlohmann::json ServiceUnderTest::waitForStatus(
    const std::function<bool(const nlohmann::json &)> &want) {
    return waitForAnswer("/v1/status", want);
}

// Failed requests and statuses other than 200 are simply retried. On time-out the failure is
// recorded but the test goes on with the last answer, which is null if no 200 ever came.
nlohmann::json ServiceUnderTest::waitForAnswer(
    const std::string &path, const std::function<bool(const nlohmann::json &)> &want) {
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    auto http = client();
    nlohmann::json last;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto result = http->Get(path); result && result->status == 200) {
            last = nlohmann::json::parse(result->body);
            if (want(last)) return last;
        }
        // The board streams ten readings a second; asking much more often gains nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "no such answer to " << path
                  << " within the time-out; the last: " << last.dump();
    return last;
}

StreamClient::StreamClient(int port, httplib::Headers headers)
    : client_(std::make_unique<httplib::Client>("127.0.0.1", port)) {
    client_->set_read_timeout(std::chrono::seconds(70));
    // Started in the body, once all members exist, since the thread uses them at once; headers is
    // copied because the parameter dies with the constructor.
    thread_ = std::thread([this, headers] {
        auto result = client_->Get("/v1/stream", headers, [this](const char *data, size_t size) {
            std::lock_guard<std::mutex> lock(mutex_);
            buffer_.append(data, size);
            size_t end;
            // A chunk may end inside an event or carry several, so only blocks closed by a blank
            // line are taken and the rest stays in buffer_ for the next call.
            while ((end = buffer_.find("\n\n")) != std::string::npos) {
                StreamEvent event;
                std::string data;
                // Keeps the first of the two newlines, so every line in the block has an end and
                // find below cannot miss; the erase then drops both.
                const std::string block = buffer_.substr(0, end + 1);
                buffer_.erase(0, end + 2);
                size_t at = 0;
                while (at < block.size()) {
                    const size_t eol = block.find('\n', at);
                    const std::string line = block.substr(at, eol - at);
                    at = eol + 1;
                    if (line.rfind("event: ", 0) == 0) event.type = line.substr(7);
                    if (line.rfind("data: ", 0) == 0) data += line.substr(6);
                }
                // A block without data, such as a bare comment line, is not an event for the
                // tests.
                if (data.empty()) continue;
                event.data = nlohmann::json::parse(data);
                events_.push_back(std::move(event));
            }
            arrived_.notify_all();
            return !stopping_;
        });
        std::lock_guard<std::mutex> lock(mutex_);
        // 0 stands for a request that ended without a response, including one cancelled here; it
        // differs from -1 so that waitFor sees the end.
        status_ = result ? result->status : 0;
        arrived_.notify_all();
    });
}

StreamClient::~StreamClient() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    // Unblocks a read that is waiting for bytes; the flag alone is seen only when the next chunk
    // arrives.
    client_->stop();
    thread_.join();
}

std::optional<size_t> StreamClient::waitFor(const std::function<bool(const StreamEvent &)> &want,
                                            size_t from) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<size_t> found;
    // Every wake-up scans again from the index given, and events are checked before the end of the
    // stream, so one that came just before the end is still found. want runs with the mutex held
    // and must not call events() or status() on this client. To look past a match at 3, pass 4.
    arrived_.wait_for(lock, kGenerous, [&] {
        for (size_t i = from; i < events_.size(); ++i) {
            if (want(events_[i])) {
                found = i;
                return true;
            }
        }
        return status_ != -1;
    });
    return found;
}

std::vector<StreamEvent> StreamClient::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

int StreamClient::status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

bool isWeight(const nlohmann::json &reading, double weight) {
    // A missing or null weight is a plain false, not an exception; the tolerance absorbs rounding
    // in the double.
    return reading.contains("weight") && reading["weight"].is_number() &&
           std::fabs(reading["weight"].get<double>() - weight) < 1e-9;
}

RawConnection::RawConnection(int port, const char *source, int receiveBuffer) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && receiveBuffer > 0) {
        // Set before connect, because TCP settles the window scaling during the handshake.
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    if (fd_ >= 0 && source) {
        // The port stays 0, so the system picks one and only the source address is fixed.
        sockaddr_in from{};
        from.sin_family = AF_INET;
        if (inet_pton(AF_INET, source, &from.sin_addr) != 1 ||
            bind(fd_, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) close(fd_);
}

bool RawConnection::send(const std::string &bytes) {
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
        // connection closed by the service into an error return instead of a SIGPIPE that would
        // end the test process.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return fd_ >= 0;
}

void RawConnection::endSending() {
    // Closes only the sending half: the service sees the end of the input while its answer can
    // still be read.
    if (fd_ >= 0) shutdown(fd_, SHUT_WR);
}

// The limit covers the whole exchange, not each read, so a slow trickle of bytes cannot extend it.
// On time-out the result is false, but what has arrived stays in answer.
bool RawConnection::readToEnd(std::chrono::milliseconds limit, std::string *answer) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (fd_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{fd_, POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got <= 0) return true;  // closed (or reset)
        if (answer) answer->append(buffer, static_cast<size_t>(got));
    }
    return false;
}

std::string rawExchange(int port, const std::string &bytes) {
    RawConnection connection(port);
    std::string answer;
    // If sending fails nothing is read and the answer is empty; if the time-out passes, the part
    // received so far is returned.
    if (connection.send(bytes)) {
        connection.endSending();
        connection.readToEnd(kGenerous, &answer);
    }
    return answer;
}

}  // namespace pondus::serve::test
