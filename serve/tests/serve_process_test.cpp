// The program itself: what it refuses to start with, and a clean stop on SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "http_service.h"
#include "service_under_test.h"

namespace pondus::serve::test {
namespace {

// Waits until the last byte the board has received is the one given: bytes written by a
// program that has ended may still be on their way through the pseudo-terminal.
bool waitForLastByte(const board::PtyBoard &board, uint8_t byte) {
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    for (;;) {
        const std::vector<uint8_t> sent = board.received();
        if (!sent.empty() && sent.back() == byte) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        board.waitForReceived(sent.size() + 1, std::chrono::milliseconds(100));
    }
}

// pondus-serve as a child in dir, its standard error collected.
class ServeProcess {
  public:
    // files: the limit of open files the child starts with.
    explicit ServeProcess(const std::string &dir, std::vector<std::string> args = {},
                          std::optional<rlimit> files = std::nullopt) {
        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        args.insert(args.begin(), {PONDUS_SERVE_PROGRAM, "-C", dir});
        std::vector<char *> argv;
        for (std::string &word : args) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            if (files) setrlimit(RLIMIT_NOFILE, &*files);
            dup2(err[1], STDERR_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(err[1]);
        err_ = err[0];
    }
    ~ServeProcess() {
        if (pid_ > 0 && exitCode_ < -1) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(err_);
    }
    pid_t pid() const { return pid_; }
    // Standard error until it matches the pattern, or until the child ends or time runs out.
    bool waitForLog(const std::string &text) { return readLog(&text); }
    // The exit status (-1 for a signal) after the rest of the log.
    int finish() {
        readLog(nullptr);
        int status = 0;
        waitpid(pid_, &status, 0);
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitCode_;
    }
    const std::string &log() const { return log_; }

  private:
    // Until the log holds text, or (text null) to the end of the pipe.
    bool readLog(const std::string *text) {
        const auto deadline = std::chrono::steady_clock::now() + kGenerous;
        while (!text || log_.find(*text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd wait{err_, POLLIN, 0};
            if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char buffer[4096];
            const ssize_t got = read(err_, buffer, sizeof buffer);
            if (got <= 0) return false;
            log_.append(buffer, static_cast<size_t>(got));
        }
        return true;
    }

    pid_t pid_ = -1;
    int err_ = -1;
    int exitCode_ = -2;
    std::string log_;
};

// A virtual board and pondus-serve on it as a child, listening on a free port.
struct BoardAndService {
    TempDir dir;
    std::unique_ptr<board::PtyBoard> board;
    std::string token;
    std::unique_ptr<ServeProcess> serve;
    int port = -1;

    // Reports a failure and leaves port at -1 when either does not start.
    explicit BoardAndService(const std::string &serveLines = "",
                             std::optional<rlimit> files = std::nullopt) {
        board::BoardOptions options;
        options.linkPath = dir.file("scale");
        board = std::make_unique<board::PtyBoard>(options);
        std::string error;
        if (!board->start(&error)) {
            ADD_FAILURE() << error;
            return;
        }
        token = writeTokenFile(dir.file("token"));
        std::ofstream(dir.file("pondus.ini")) << "[config]\ncom_port=" << dir.file("scale")
                                              << "\n[serve]\nport=0\ntoken_file=token\n"
                                              << serveLines;
        serve = std::make_unique<ServeProcess>(dir.path(), std::vector<std::string>{}, files);
        if (!serve->waitForLog("listening on http://127.0.0.1:") || !serve->waitForLog("/\n")) {
            ADD_FAILURE() << serve->log();
            return;
        }
        port = std::stoi(serve->log().substr(serve->log().find("127.0.0.1:") + 10));
    }
};

TEST(ServeProgram, RefusesToStartWithoutASafeToken) {
    struct Case {
        const char *name;
        const char *serve;  // section [serve]
        const char *token;  // content of ./token; null: no file
        unsigned mode;
        const char *message;
    };
    const Case cases[] = {
        {"no token file", "token_file=token\n", nullptr, 0600, "does not exist"},
        {"readable by others", "token_file=token\n", "0123456789abcdefghij\n", 0644, "chmod 600"},
        {"empty", "token_file=token\n", "", 0600, "is empty"},
        {"not configured", "port=0\n", "0123456789abcdefghij\n", 0600, "token_file is missing"},
        {"unknown key", "token_file=token\nprot=80\n", "0123456789abcdefghij\n", 0600,
         "no key \"prot\""},
        {"a FIFO", "token_file=fifo\n", nullptr, 0600, "is not a regular file"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        std::ofstream(dir.file("pondus.ini"))
            << "[config]\ncom_port=/dev/pondus-test-no-such-port\n[serve]\n"
            << c.serve;
        if (c.token) {
            std::ofstream(dir.file("token")) << c.token;
            chmod(dir.file("token").c_str(), c.mode);
        }
        mkfifo(dir.file("fifo").c_str(), 0600);
        ServeProcess serve(dir.path());
        EXPECT_EQ(serve.finish(), 1) << c.name << ": " << serve.log();
        EXPECT_NE(serve.log().find(c.message), std::string::npos) << c.name << ": " << serve.log();
        if (c.token && *c.token) {
            EXPECT_EQ(serve.log().find(c.token), std::string::npos) << "the log shows the token";
        }
    }
}

// max_streams=2000 under the usual soft limit of 1024 open files: the service raises its soft limit
// when the hard one allows, and otherwise does not start, naming the limit.
TEST(ServeProgram, RaisesTheLimitOfOpenFilesOrRefusesTheSetting) {
    BoardAndService raised("max_streams=2000\n", rlimit{1024, 8192});
    ASSERT_GT(raised.port, 0);
    std::ifstream limits("/proc/" + std::to_string(raised.serve->pid()) + "/limits");
    const std::string text{std::istreambuf_iterator<char>(limits), {}};
    const size_t line = text.find("Max open files");
    ASSERT_NE(line, std::string::npos) << text;
    EXPECT_GE(std::stol(text.substr(line + 14)), 2000 + kOtherConnections) << text;
    EXPECT_NE(raised.serve->log().find("limit raised from 1024"), std::string::npos);
    kill(raised.serve->pid(), SIGTERM);
    EXPECT_EQ(raised.serve->finish(), 0);

    TempDir dir;
    std::ofstream(dir.file("pondus.ini"))
        << "[config]\ncom_port=/dev/pondus-test-no-such-port\n[serve]\ntoken_file=token\n"
           "max_streams=2000\n";
    writeTokenFile(dir.file("token"));
    ServeProcess refused(dir.path(), {}, rlimit{1024, 1024});
    EXPECT_EQ(refused.finish(), 1);
    EXPECT_NE(refused.log().find("max_streams=2000: the limit of open files is 1024"),
              std::string::npos)
        << refused.log();
}

// The stop requests: systemd's SIGTERM, and SIGHUP (a closed terminal), which must not end the
// process at once.
class ServeStop : public ::testing::TestWithParam<int> {};

std::string signalName(const ::testing::TestParamInfo<int> &info) {
    return info.param == SIGHUP ? "SIGHUP" : "SIGTERM";
}

// A stop while a stream is open and a stable wait is pending: both are answered (the stream with
// its last chunk), the program ends with status 0 and leaves the board streaming (XON last).
TEST_P(ServeStop, StopsCleanlyWithAStreamAndAWaitOpen) {
    BoardAndService both;
    ASSERT_GT(both.port, 0);
    board::PtyBoard &board = *both.board;
    ServeProcess &serve = *both.serve;
    const int port = both.port;
    board.command("unstable on");

    StreamClient stream(port);
    // The readings from before "unstable on" are gone: the wait cannot be answered at once.
    ASSERT_TRUE(stream.waitFor([](const StreamEvent &e) {
        return e.type == "reading" && !e.data["stable"].get<bool>();
    }));
    int pendingStatus = -1;
    std::thread waiter([&] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(std::chrono::seconds(70));
        if (auto result = client.Get("/v1/weight/stable?timeout_ms=60000")) {
            pendingStatus = result->status;
        }
    });
    httplib::Client status("127.0.0.1", port);
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    bool began = false;
    std::string seen;
    while (!began && std::chrono::steady_clock::now() < deadline) {
        auto result = status.Get("/v1/status");
        seen = result ? result->body : "no answer: " + httplib::to_string(result.error());
        began = result && nlohmann::json::parse(result->body)["stableWaits"] == 1;
        if (!began) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!began) {
        // The waiter's connection ends with the program.
        kill(serve.pid(), SIGKILL);
        waiter.join();
        FAIL() << "the stable wait never began (answered " << pendingStatus << "); status: "
               << seen << "\n" << serve.log();
    }
    board.clearReceived();
    const auto signalled = std::chrono::steady_clock::now();
    kill(serve.pid(), GetParam());
    EXPECT_EQ(serve.finish(), 0) << serve.log();
    waiter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(20));
    EXPECT_EQ(pendingStatus, 503);
    // The client's read ends with the stream; a stream cut without its last chunk is an error.
    stream.waitFor([](const StreamEvent &) { return false; });
    EXPECT_EQ(stream.status(), 200) << "the stream ended without its last chunk";
    EXPECT_NE(serve.log().find("stopping (" + signalName({GetParam(), 0}) + ")"),
              std::string::npos);
    EXPECT_NE(serve.log().find("stopped"), std::string::npos);
    ASSERT_TRUE(board.waitForReceived(2, kGenerous));
    const std::vector<uint8_t> sent = board.received();
    EXPECT_EQ(sent.back(), 0x11) << "the board is left without XON";
}

// A stop while a tare is on the line and a client trickles its request: the tare gets the
// board's answer, the trickler is closed at once, and the board is left streaming.
TEST_P(ServeStop, AStopLetsARunningTareHaveItsAnswerAndClosesTheRest) {
    BoardAndService both;
    ASSERT_GT(both.port, 0);
    board::PtyBoard &board = *both.board;
    ServeProcess &serve = *both.serve;
    const int port = both.port;
    const std::string token = both.token;
    httplib::Client http("127.0.0.1", port);
    for (auto until = std::chrono::steady_clock::now() + kGenerous;;) {
        auto result = http.Get("/v1/weight");
        if (result && result->status == 200) break;
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "no reading";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    RawConnection trickler(port);
    ASSERT_TRUE(trickler.send("GET /v1/weight HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    board.command("delay 500");  // the board answers while the driver's pause runs
    board.clearReceived();
    int tareStatus = -1;
    std::thread tare([&] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(std::chrono::seconds(30));
        auto result = client.Post("/v1/tare", {{"Authorization", "Bearer " + token}}, "",
                                  "text/plain");
        if (result) tareStatus = result->status;
    });
    ASSERT_TRUE(board.waitForReceived(4, kGenerous));  // XOFF and the tare's frame
    const auto signalled = std::chrono::steady_clock::now();
    kill(serve.pid(), GetParam());
    EXPECT_TRUE(trickler.readToEnd(kGenerous, nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(2))
        << "the trickling client held the stop";
    tare.join();
    EXPECT_EQ(serve.finish(), 0) << serve.log();
    EXPECT_EQ(tareStatus, 200) << serve.log();
    // The service's last XON left with the process, but the board's thread may not have read
    // it from the pseudo-terminal yet: wait for the line to end in it.
    EXPECT_TRUE(waitForLastByte(board, 0x11)) << "the board is left without XON";
}

// A flood of refused requests with long paths (a foreign page's images ask for them, and send no
// Origin): the log gets a bounded number of short lines, and one line for the rest.
TEST(ServeProgram, AFloodOfRefusalsWritesABoundedLog) {
    BoardAndService both;
    ASSERT_GT(both.port, 0);
    const int count = 500;
    std::string pipeline;
    const std::string request =
        "GET /" + std::string(4000, 'p') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < count - 1; ++i) pipeline += request + "\r\n";
    pipeline += request + "Connection: close\r\n\r\n";
    RawConnection connection(both.port);
    ASSERT_TRUE(connection.send(pipeline));
    std::string answers;
    ASSERT_TRUE(connection.readToEnd(kGenerous, &answers));
    kill(both.serve->pid(), SIGTERM);
    EXPECT_EQ(both.serve->finish(), 0);
    const std::string &log = both.serve->log();
    size_t lines = 0;
    size_t refusals = 0;
    size_t longest = 0;
    for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
        ++lines;
        refusals += log.compare(end - 5, 5, ": 404") == 0 ? 1 : 0;
        longest = std::max(longest, end - at);
    }
    EXPECT_LT(lines, 40u) << log.substr(0, 2000);
    EXPECT_LT(longest, 300u) << log.substr(0, 2000);
    // Each refusal is either a line of its own or counted in the summary.
    EXPECT_NE(log.find("... " + std::to_string(count - refusals) +
                       " more refused requests in the last "),
              std::string::npos)
        << log.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Signals, ServeStop, ::testing::Values(SIGTERM, SIGHUP), signalName);

}  // namespace
}  // namespace pondus::serve::test
