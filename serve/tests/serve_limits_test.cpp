// What no client may do to the service: hold its threads by trickling, make it buffer a body or
// headers without bound, be served with a Host it cannot check, frame its page.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http_connection.h"
#include "service_under_test.h"

namespace pondus::serve::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

std::string statusLine(const std::string &answer) {
    return answer.substr(0, answer.find("\r\n"));
}

std::string chunked(size_t size) {
    char head[32];
    std::snprintf(head, sizeof head, "%zx\r\n", size);
    return head + std::string(size, 'x') + "\r\n0\r\n\r\n";
}

TEST(ServeLimits, HeadersBodiesAndHostAreCheckedBeforeAnythingIsServed) {
    ServiceUnderTest service;
    ASSERT_TRUE(service.started());
    service.waitForReading([](const json &) { return true; });
    service.board().clearReceived();
    const std::string host = "Host: 127.0.0.1\r\n";
    std::string manyFields;
    for (size_t i = 0; i <= kMostHeaderFields; ++i) manyFields += "X-" + std::to_string(i) + ": 1\r\n";
    const std::string bearer = "Authorization: Bearer " + service.token() + "\r\n";
    struct Case {
        const char *name;
        std::string request;
        const char *status;
    };
    const Case cases[] = {
        {"a chunked body beyond the limit, without the token",
         "POST /v1/tare HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n" +
             chunked(kLargestBody + 1000),
         "413"},
        {"a chunked body beyond the limit, with the token",
         "POST /v1/xoff HTTP/1.1\r\n" + host + bearer + "Transfer-Encoding: chunked\r\n\r\n" +
             chunked(kLargestBody + 1000),
         "413"},
        {"a body announced beyond the limit",
         "POST /v1/tare HTTP/1.1\r\n" + host + "Content-Length: 100000\r\n\r\n", "413"},
        {"headers beyond the size limit",
         "GET /v1/weight HTTP/1.1\r\n" + host + "X: " + std::string(kLargestHeader, 'a') +
             "\r\n\r\n",
         "431"},
        {"too many header fields", "GET /v1/weight HTTP/1.1\r\n" + host + manyFields + "\r\n",
         "431"},
        {"no Host", "GET /v1/weight HTTP/1.1\r\n\r\n", "400"},
        {"an empty Host", "GET /v1/weight HTTP/1.1\r\nHost:\r\n\r\n", "400"},
        {"two Hosts",
         "GET /v1/weight HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: rebound.example\r\n\r\n", "400"},
        {"HTTP/1.0 without Host is served", "GET /v1/status HTTP/1.0\r\n\r\n", "200"},
    };
    for (const Case &c : cases) {
        const std::string answer = rawExchange(service.port(), c.request);
        EXPECT_EQ(statusLine(answer).substr(9, 3), c.status) << c.name << ": " << statusLine(answer);
    }
    // None of them reached the board.
    EXPECT_TRUE(service.board().received().empty());

    // The page: no other site may frame it.
    auto page = service.client()->Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->get_header_value("Content-Security-Policy"), "frame-ancestors 'none'");
    EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
}

// Hundreds of clients that send their request a line at a time hold nothing: everybody else is
// served meanwhile, and each trickler is cut off once its whole request is overdue, however
// steadily it sends.
TEST(ServeLimits, TricklingClientsNeitherBlockOthersNorStayForever) {
    ServiceUnderTest service;
    ASSERT_TRUE(service.started());
    service.waitForReading([](const json &) { return true; });
    std::vector<std::unique_ptr<RawConnection>> tricklers;
    for (int i = 0; i < 300; ++i) {
        tricklers.push_back(std::make_unique<RawConnection>(service.port()));
        ASSERT_TRUE(tricklers.back()->send("GET /v1/weight HTTP/1.1\r\n"));
    }
    const auto began = std::chrono::steady_clock::now();
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        for (int line = 0; trickling && line < 60; ++line) {
            for (auto &t : tricklers) t->send("X-Line-" + std::to_string(line) + ": 1\r\n");
            std::this_thread::sleep_for(milliseconds(500));
        }
    });
    auto http = service.client();
    for (int i = 0; i < 20; ++i) {
        auto result = http->Get("/v1/weight");
        ASSERT_TRUE(result) << "request " << i << " was not served while 300 clients trickle";
        EXPECT_EQ(result->status, 200);
    }
    // Every trickler is closed (with or without an answer) long before its 60 lines are sent.
    int closed = 0;
    for (auto &t : tricklers) closed += t->readToEnd(milliseconds(20000), nullptr) ? 1 : 0;
    const auto took = std::chrono::steady_clock::now() - began;
    trickling = false;
    trickle.join();
    EXPECT_EQ(closed, 300);
    EXPECT_LT(took, std::chrono::seconds(25));
}

// The listening socket's backlog is the system's, not a handful: when every page reconnects at
// once after a restart, no SYN is dropped.
TEST(ServeLimits, ListensWithTheSystemsBacklog) {
    ServiceUnderTest service;
    ASSERT_TRUE(service.started());
    const std::string command = "ss -ltnH 'sport = :" + std::to_string(service.port()) + "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    char line[512] = {};
    const bool got = fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    if (!got || std::string(line).find("LISTEN") == std::string::npos) {
        GTEST_SKIP() << "ss (iproute2) gives no listening socket: " << line;
    }
    // State, Recv-Q, Send-Q (the backlog of a listening socket), ...
    char state[32];
    long queued = 0;
    long backlog = 0;
    ASSERT_EQ(std::sscanf(line, "%31s %ld %ld", state, &queued, &backlog), 3) << line;
    EXPECT_GE(backlog, 128) << line;
}

}  // namespace
}  // namespace pondus::serve::test
