// The service end to end: the virtual board on a pseudo-terminal, the real driver, the HTTP
// server on a loopback port and cpp-httplib's client.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "service_under_test.h"

namespace pondus::serve::test {
namespace {

using nlohmann::json;

constexpr uint8_t kXoff = 0x13;

bool isReading(const StreamEvent &event, double weight) {
    return event.type == "reading" && isWeight(event.data, weight);
}

TEST(ServeHttp, WeightStatusAndPage) {
    ServiceUnderTest service;
    ASSERT_TRUE(service.started());
    service.board().command("load 1.250");
    const json reading = service.waitForReading([](const json &r) { return isWeight(r, 1.25); });
    EXPECT_EQ(reading["weightText"], "1.250");
    EXPECT_EQ(reading["unit"], "kg");
    EXPECT_EQ(reading["family"], "Zantor");
    EXPECT_EQ(reading["link"], "online");
    EXPECT_TRUE(reading["fresh"].get<bool>());
    EXPECT_EQ(reading["sellable"], reading["stable"]);
    EXPECT_GE(reading["ageMs"].get<int64_t>(), 0);

    auto http = service.client();
    auto status = http->Get("/v1/status");
    ASSERT_TRUE(status);
    ASSERT_EQ(status->status, 200);
    const json body = json::parse(status->body);
    EXPECT_EQ(body["family"], "Zantor");
    EXPECT_EQ(body["port"], service.linkPath());
    EXPECT_EQ(body["link"], "online");
    EXPECT_GT(body["lineStatistics"]["weightFrames"].get<uint64_t>(), 0u);

    auto page = http->Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("/v1/stream"), std::string::npos);
}

// Weight changes arrive in the order the board made them, and a lost line and its return
// are events; meanwhile the commands and the stable wait say the line is lost.
TEST(ServeHttp, StreamCarriesChangesInOrderAndTheLink) {
    ServiceUnderTest service;
    ASSERT_TRUE(service.started());
    StreamClient stream(service.port());
    const std::vector<double> weights = {0.1, 0.25, 0.5, 1.0};
    size_t at = 0;
    for (const double weight : weights) {
        service.board().command("load " + std::to_string(weight));
        const auto found =
            stream.waitFor([&](const StreamEvent &e) { return isReading(e, weight); }, at);
        ASSERT_TRUE(found) << "no reading of " << weight;
        at = *found;
    }
    std::vector<double> seen;
    for (const StreamEvent &event : stream.events()) {
        if (event.type != "reading" || !event.data["weight"].is_number()) continue;
        const double weight = event.data["weight"];
        if (seen.empty() || seen.back() != weight) seen.push_back(weight);
    }
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << json(seen).dump();

    ASSERT_EQ(service.board().command("drop").rfind("error", 0), std::string::npos);
    const auto offline = stream.waitFor(
        [](const StreamEvent &e) { return e.type == "link" && e.data["link"] == "offline"; }, at);
    ASSERT_TRUE(offline);
    const auto marked = stream.waitFor(
        [](const StreamEvent &e) {
            return e.type == "reading" && e.data["link"] == "offline" && !e.data["sellable"];
        },
        *offline);
    EXPECT_TRUE(marked) << "the last reading is not marked as from a lost line";
    auto http = service.client();
    for (const auto &[method, path] : std::vector<std::pair<std::string, std::string>>{
             {"GET", "/v1/weight/stable?timeout_ms=5000"}, {"POST", "/v1/tare"}}) {
        auto result = method == "GET" ? http->Get(path.c_str())
                                      : http->Post(path.c_str(), service.bearer(), "", "");
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 503) << path << ": " << result->body;
    }
    auto weight = http->Get("/v1/weight");
    ASSERT_TRUE(weight);
    EXPECT_EQ(json::parse(weight->body)["link"], "offline");

    ASSERT_EQ(service.board().command("restore").rfind("error", 0), std::string::npos);
    const auto online = stream.waitFor(
        [](const StreamEvent &e) { return e.type == "link" && e.data["link"] == "online"; },
        *offline);
    ASSERT_TRUE(online);
    service.board().command("load 2");
    EXPECT_TRUE(stream.waitFor(
        [](const StreamEvent &e) { return isReading(e, 2.0) && e.data["fresh"].get<bool>(); },
        *online));
}

TEST(ServeHttp, StableWaitAnswersOnceTheBoardSettles) {
    ServiceUnderTest service;
    ASSERT_TRUE(service.started());
    service.waitForReading([](const json &r) { return r["stable"].get<bool>(); });
    service.board().command("settle 1500");
    service.board().command("load 2.000");
    // The next readings move: a stable answer must be the settled 2 kg.
    service.waitForReading([](const json &r) { return !r["stable"].get<bool>(); });
    auto result = service.client()->Get("/v1/weight/stable?timeout_ms=20000");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    const json reading = json::parse(result->body);
    EXPECT_TRUE(isWeight(reading, 2.0)) << reading.dump();
    EXPECT_TRUE(reading["stable"].get<bool>());
    EXPECT_TRUE(reading["sellable"].get<bool>());
}

TEST(ServeHttp, StableWaitTimesOutOnAnUnstableBoard) {
    ServiceUnderTest service;
    ASSERT_TRUE(service.started());
    service.board().command("unstable on");
    service.waitForReading([](const json &r) { return !r["stable"].get<bool>(); });
    auto result = service.client()->Get("/v1/weight/stable?timeout_ms=1500");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 504) << result->body;
    const json body = json::parse(result->body);
    EXPECT_NE(body["error"].get<std::string>().find("1500 ms"), std::string::npos);
    EXPECT_FALSE(body["reading"]["stable"].get<bool>());
}

struct CommandCase {
    const char *name;
    std::vector<std::string> board;  // operator commands first
    const char *path;
    int status;
    const char *boardStatus;  // the acknowledgement's status character, "" for none
};

void PrintTo(const CommandCase &c, std::ostream *os) {
    *os << c.name;
}

class ServeCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ServeCommand, AnswersWithTheBoardsAcknowledgement) {
    const CommandCase &c = GetParam();
    ServiceUnderTest service("ack_timeout_ms=1000\n");
    ASSERT_TRUE(service.started());
    service.board().command("load 0.500");
    service.waitForReading([](const json &r) { return isWeight(r, 0.5) && r["stable"]; });
    for (const std::string &line : c.board) service.board().command(line);
    auto result = service.client()->Post(c.path, service.bearer(), "", "text/plain");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << result->body;
    const json body = json::parse(result->body);
    if (*c.boardStatus) {
        EXPECT_EQ(body["status"], c.boardStatus) << body.dump();
        EXPECT_EQ(body["accepted"], std::string(c.boardStatus) == "0");
        EXPECT_FALSE(body["statusText"].get<std::string>().empty());
    } else {
        EXPECT_TRUE(body.contains("error") || body.contains("sent")) << body.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ServeCommand,
    ::testing::Values(CommandCase{"TareAccepted", {}, "/v1/tare", 200, "0"},
                      CommandCase{"ZeroRefusedOutOfRange", {"load 5"}, "/v1/zero", 409, "4"},
                      CommandCase{"TareRefusedWhileMoving", {"unstable on"}, "/v1/tare", 409, "3"},
                      CommandCase{"TareUnanswered", {"silent on"}, "/v1/tare", 504, ""},
                      CommandCase{"XoffSent", {}, "/v1/xoff", 200, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Refused commands put nothing on the line: after them an accepted XOFF is the only byte.
TEST(ServeHttp, CommandsWithoutTheTokenOrFromAForeignOriginSendNothing) {
    ServiceUnderTest service("allowed_origins=https://pos.example.com\n");
    ASSERT_TRUE(service.started());
    service.waitForReading([](const json &) { return true; });
    service.board().clearReceived();
    struct Refusal {
        httplib::Headers headers;
        int status;
    };
    const std::string token = service.token();
    const std::vector<Refusal> refusals = {
        {{}, 401},
        {{{"Authorization", "Bearer wrong-token-of-some-length-0123456789"}}, 401},
        {{{"Authorization", "Bearer " + token.substr(0, token.size() - 1)}}, 401},
        {{{"Authorization", "Bearer " + token + "x"}}, 401},
        {{{"Authorization", "Basic " + token}}, 401},
        {{{"Authorization", "Bearer " + token}, {"Origin", "https://evil.example"}}, 403},
        {{{"Authorization", "Bearer " + token}, {"Host", "rebound.example:80"}}, 403},
    };
    auto http = service.client();
    for (const char *path : {"/v1/tare", "/v1/zero", "/v1/xon", "/v1/xoff"}) {
        for (const Refusal &refusal : refusals) {
            auto result = http->Post(path, refusal.headers, "", "text/plain");
            ASSERT_TRUE(result) << path;
            EXPECT_EQ(result->status, refusal.status) << path << ": " << result->body;
            EXPECT_TRUE(json::parse(result->body).contains("error"));
        }
    }
    auto fence = http->Post("/v1/xoff", service.bearer(), "", "text/plain");
    ASSERT_TRUE(fence);
    ASSERT_EQ(fence->status, 200);
    ASSERT_TRUE(service.board().waitForReceived(1, kGenerous));
    EXPECT_EQ(service.board().received(), std::vector<uint8_t>{kXoff});
}

TEST(ServeHttp, CrossOriginOnlyFromTheConfiguredOrigins) {
    ServiceUnderTest service("allowed_origins=https://pos.example.com http://localhost:3000\n");
    ASSERT_TRUE(service.started());
    service.waitForReading([](const json &) { return true; });
    auto http = service.client();
    struct Case {
        std::string origin;
        int status;
        std::string allowOrigin;
    };
    const std::vector<Case> cases = {{"https://pos.example.com", 200, "https://pos.example.com"},
                                     {"http://localhost:3000", 200, "http://localhost:3000"},
                                     {service.origin(), 200, ""},
                                     {"https://pos.example.com.evil.example", 403, ""},
                                     {"null", 403, ""}};
    for (const Case &c : cases) {
        auto get = http->Get("/v1/weight", {{"Origin", c.origin}});
        ASSERT_TRUE(get);
        EXPECT_EQ(get->status, c.status) << c.origin << ": " << get->body;
        EXPECT_EQ(get->get_header_value("Access-Control-Allow-Origin"), c.allowOrigin) << c.origin;
        auto preflight = http->Options(
            "/v1/tare", {{"Origin", c.origin}, {"Access-Control-Request-Method", "POST"}});
        ASSERT_TRUE(preflight);
        EXPECT_EQ(preflight->status, c.status == 200 ? 204 : 403) << c.origin;
        if (!c.allowOrigin.empty()) {
            EXPECT_NE(
                preflight->get_header_value("Access-Control-Allow-Headers").find("Authorization"),
                std::string::npos);
        }
    }
}

// Sends raw bytes and returns the status line of the answer.
TEST(ServeHttp, MalformedAndOversizedRequestsGet4xx) {
    ServiceUnderTest service("max_streams=1\n");
    ASSERT_TRUE(service.started());
    auto http = service.client();
    struct Case {
        const char *method;
        const char *path;
        std::string body;
        int status;
    };
    const std::vector<Case> cases = {
        {"GET", "/v1/nothing", "", 404},
        {"GET", "/v1/weight/", "", 404},
        {"DELETE", "/v1/weight", "", 405},
        {"GET", "/v1/tare", "", 405},
        {"POST", "/v1/weight", "", 405},
        {"GET", "/v1/weight?verbose=1", "", 400},
        {"GET", "/v1/weight/stable?timeout_ms=-1", "", 400},
        {"GET", "/v1/weight/stable?timeout_ms=1e3", "", 400},
        {"GET", "/v1/weight/stable?timeout_ms=60001", "", 400},
        {"GET", "/v1/weight/stable?timeout_ms=5&timeout_ms=6", "", 400},
        {"POST", "/v1/tare", std::string(100000, 'x'), 413},
    };
    for (const Case &c : cases) {
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        request.body = c.body;
        if (!c.body.empty()) request.set_header("Content-Type", "text/plain");
        auto result = http->send(request);
        ASSERT_TRUE(result) << c.method << " " << c.path;
        EXPECT_EQ(result->status, c.status) << c.method << " " << c.path << ": " << result->body;
        EXPECT_TRUE(json::parse(result->body).contains("error")) << result->body;
        if (c.status == 405) {
            EXPECT_FALSE(result->get_header_value("Allow").empty());
        }
    }
    for (const std::string &bytes :
         {std::string("GARBAGE\r\n\r\n"), std::string("GET /v1/weight HTTP/9.9\r\n\r\n"),
          "GET /v1/weight HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n",
          std::string("POST /v1/tare HTTP/1.1\r\nContent-Length: nonsense\r\n\r\n")}) {
        const std::string answer = rawExchange(service.port(), bytes);
        const std::string statusLine = answer.substr(0, answer.find("\r\n"));
        EXPECT_TRUE(statusLine.rfind("HTTP/1.1 4", 0) == 0 || statusLine.empty())
            << bytes.substr(0, 40) << " -> " << statusLine;
    }
    // Still serving, and a second stream beyond max_streams is refused.
    StreamClient first(service.port());
    ASSERT_TRUE(first.waitFor([](const StreamEvent &e) { return e.type == "link"; }));
    auto second = http->Get("/v1/stream");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 503);
}

}  // namespace
}  // namespace pondus::serve::test
