// No local process keeps the till from its scale: idle and half-sent connections make room for
// new ones, one address cannot keep every slot from another, a client that leaves a stable wait
// gives its slot back at once, and a stream client that does not read is told why and let go.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "http_service.h"
#include "service_under_test.h"

namespace pondus::serve::test {
namespace {

using nlohmann::json;

// The test holds both ends of every connection.
void allowDescriptors(rlim_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < wanted) {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::string get(const std::string &path) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

TEST(ServeRoom, ConnectionsHeldIdleDoNotDenyTheTill) {
    allowDescriptors(4096);
    ServiceUnderTest service("max_streams=4\n");
    ASSERT_TRUE(service.started());
    service.waitForReading([](const json &) { return true; });
    // The till's connections came first and wait for their next request.
    std::vector<std::unique_ptr<RawConnection>> till;
    for (int i = 0; i < 8; ++i) till.push_back(std::make_unique<RawConnection>(service.port()));
    service.waitForStatus([](const json &status) { return status["connections"] == 9; });
    // Another address opens more connections than there is room for besides the streams, some
    // silent, some with half a request.
    std::vector<std::unique_ptr<RawConnection>> holder;
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < kOtherConnections + 60; ++i) {
        holder.push_back(std::make_unique<RawConnection>(service.port(), "127.0.0.2"));
        ASSERT_TRUE(holder.back()->connected()) << "connection " << i;
        if (i % 2 == 1) holder.back()->send("GET /v1/weight HTTP/1.1\r\n");
    }
    // The page, the weight and a stream are served.
    auto http = service.client();
    for (const char *path : {"/", "/v1/weight"}) {
        auto result = http->Get(path);
        ASSERT_TRUE(result) << path << " was not served";
        EXPECT_EQ(result->status, 200) << path;
    }
    StreamClient stream(service.port());
    EXPECT_TRUE(stream.waitFor([](const StreamEvent &e) { return e.type == "reading"; }));
    // The address that held the most gave up its oldest; the till's older ones were kept.
    for (auto &connection : till) {
        std::string answer;
        ASSERT_TRUE(connection->send(get("/v1/weight")));
        EXPECT_TRUE(connection->readToEnd(kGenerous, &answer));
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer;
    }
    const json status = service.waitForStatus([](const json &) { return true; });
    EXPECT_GE(status["closedForRoom"].get<int>(), 60);
    // Logged, but once: the rest are counted in a line to come.
    const std::string log = ::testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = log.find("to make room"); at != std::string::npos;
         at = log.find("to make room", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u) << log;
}

TEST(ServeRoom, AClientLeavingAStableWaitFreesItsSlotAtOnce) {
    ServiceUnderTest service;
    ASSERT_TRUE(service.started());
    service.board().command("unstable on");
    service.waitForReading([](const json &reading) { return reading["stable"] == false; });
    auto waiter = std::make_unique<RawConnection>(service.port());
    ASSERT_TRUE(
        waiter->send("GET /v1/weight/stable?timeout_ms=60000 HTTP/1.1\r\n"
                     "Host: 127.0.0.1\r\n\r\n"));
    service.waitForStatus([](const json &status) { return status["stableWaits"] == 1; });
    waiter.reset();
    const auto left = std::chrono::steady_clock::now();
    // The wait is taken back and only the status's own connection is left.
    service.waitForStatus([](const json &status) {
        return status["stableWaits"] == 0 && status["connections"] == 1;
    });
    EXPECT_LT(std::chrono::steady_clock::now() - left, std::chrono::seconds(2));
}

struct SlowReader {
    const char *name;
    const char *serveLines;
    const char *rate;
    const char *why;  // in the event that tells the client
};

class ServeSlowReader : public ::testing::TestWithParam<SlowReader> {};

TEST_P(ServeSlowReader, IsToldWhyAndLetGo) {
    const SlowReader &c = GetParam();
    ServiceUnderTest service(c.serveLines);
    ASSERT_TRUE(service.started());
    service.waitForReading([](const json &) { return true; });
    service.board().command(c.rate);
    service.board().command("unstable on");  // a new reading, so an event, at nearly every frame
    // A client that never reads, with a small buffer of its own.
    RawConnection reader(service.port(), nullptr, 4096);
    ASSERT_TRUE(reader.send("GET /v1/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    service.waitForStatus([](const json &status) { return status["streams"] == 1; });
    service.waitForStatus([](const json &status) { return status["streams"] == 0; });
    // What the service held for it ends with why, then the stream's end.
    std::string received;
    ASSERT_TRUE(reader.readToEnd(kGenerous, &received));
    const size_t behind = received.rfind("event: behind\ndata: ");
    ASSERT_NE(behind, std::string::npos) << received.substr(received.size() - 300);
    const std::string rest = received.substr(behind);
    EXPECT_NE(rest.find(c.why), std::string::npos) << rest;
    EXPECT_EQ(rest.find("event: reading"), std::string::npos) << rest;
    EXPECT_EQ(received.substr(received.size() - 7), "\r\n0\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Stream, ServeSlowReader,
    ::testing::Values(SlowReader{"ReadingsLate", "stale_ms=500\n", "rate 200", "ms late"},
                      SlowReader{"EventsBehind", "stale_ms=60000\n", "rate 1000",
                                 "more than 4096 events behind"}),
    [](const ::testing::TestParamInfo<SlowReader> &info) { return info.param.name; });

}  // namespace
}  // namespace pondus::serve::test
