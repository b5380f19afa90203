// HTTP as the standard frames it, with raw sockets: what a request's framing, its trailers or an
// encoded path may not smuggle past the checks, the header limit wherever the reads end, and the
// stream's ids.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "http_connection.h"
#include "service_under_test.h"

namespace pondus::serve::test {
namespace {

using nlohmann::json;

std::vector<std::string> statusCodes(const std::string &answers) {
    std::vector<std::string> codes;
    for (size_t at = answers.find("HTTP/1.1 "); at != std::string::npos;
         at = answers.find("HTTP/1.1 ", at + 1)) {
        codes.push_back(answers.substr(at + 9, 3));
    }
    return codes;
}

// A request of exactly `size` bytes from its request line to its empty line.
std::string requestOfSize(size_t size, const std::string &more = "") {
    std::string request = "GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\n" + more + "X-Pad: ";
    request += std::string(size - request.size() - 4, 'a') + "\r\n\r\n";
    return request;
}

TEST(ServeProtocol, NoFramingTrailerOrEncodedPathCarriesACommandPastTheChecks) {
    ServiceUnderTest service;
    ASSERT_TRUE(service.started());
    service.waitForReading([](const json &) { return true; });
    service.board().clearReceived();
    const std::string host = "Host: 127.0.0.1\r\n";
    const std::string bearer = "Authorization: Bearer " + service.token() + "\r\n";
    // Sent where a body would be: a command that runs if the body is read as a request.
    const std::string smuggled = "POST /v1/xoff HTTP/1.1\r\n" + host + bearer + "\r\n";
    struct Case {
        const char *name;
        std::string bytes;
        const char *status;  // the one answer
    };
    const auto framed = [&](const std::string &version, const std::string &encoding) {
        return "POST /v1/zero " + version + "\r\n" + host + "Transfer-Encoding: " + encoding +
               "\r\n\r\n" + smuggled;
    };
    const Case cases[] = {
        {"an unknown coding", framed("HTTP/1.1", "xchunked"), "400"},
        {"chunked twice", framed("HTTP/1.1", "chunked, chunked"), "400"},
        {"chunked not last", framed("HTTP/1.1", "chunked, gzip"), "400"},
        {"chunked after another coding", framed("HTTP/1.1", "gzip, chunked"), "400"},
        {"chunked in HTTP/1.0", framed("HTTP/1.0", "chunked") + "0\r\n\r\n", "400"},
        {"the token only in a trailer",
         "POST /v1/xoff HTTP/1.1\r\n" + host +
             "Connection: close\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n" + bearer + "\r\n",
         "401"},
        {"an encoded letter",
         "POST /v1/%78off HTTP/1.1\r\n" + host + bearer + "Connection: close\r\n\r\n", "404"},
        {"an encoded slash",
         "POST /v1%2Fxoff HTTP/1.1\r\n" + host + bearer + "Connection: close\r\n\r\n", "404"},
    };
    for (const Case &c : cases) {
        RawConnection connection(service.port());
        ASSERT_TRUE(connection.send(c.bytes)) << c.name;
        std::string answers;
        EXPECT_TRUE(connection.readToEnd(kGenerous, &answers)) << c.name << ": not closed";
        EXPECT_EQ(statusCodes(answers), std::vector<std::string>{c.status}) << c.name << ":\n"
                                                                            << answers;
    }
    // An accepted XOFF after them is the only byte the board got.
    auto http = service.client();
    auto xoff = http->Post("/v1/xoff", service.bearer(), "", "text/plain");
    ASSERT_TRUE(xoff);
    EXPECT_EQ(xoff->status, 200);
    ASSERT_TRUE(service.board().waitForReceived(1, kGenerous));
    EXPECT_EQ(service.board().received(), std::vector<uint8_t>{0x13});
}

// The request line and headers may have kLargestHeader bytes, however the reads split them:
// pipelined requests end reads at every offset.
TEST(ServeProtocol, TheHeaderLimitIsExactWhereverTheReadsEnd) {
    ServiceUnderTest service;
    ASSERT_TRUE(service.started());
    std::string pipeline;
    const int count = 40;
    for (int i = 0; i < count - 1; ++i) pipeline += requestOfSize(i % 2 ? 8045 : kLargestHeader);
    pipeline += requestOfSize(kLargestHeader, "Connection: close\r\n");
    RawConnection connection(service.port());
    ASSERT_TRUE(connection.send(pipeline));
    std::string answers;
    EXPECT_TRUE(connection.readToEnd(kGenerous, &answers));
    EXPECT_EQ(statusCodes(answers), std::vector<std::string>(count, "200"));

    for (const size_t size : {kLargestHeader + 1, kLargestHeader + 40}) {
        EXPECT_EQ(statusCodes(rawExchange(service.port(), requestOfSize(size))),
                  std::vector<std::string>{"431"})
            << size << " bytes";
    }
}

// The opening events (the current link and reading) and every later one: no id twice.
TEST(ServeProtocol, NoEventIdIsGivenTwiceInAStream) {
    ServiceUnderTest service;
    ASSERT_TRUE(service.started());
    service.waitForReading([](const json &) { return true; });
    auto http = service.client();
    std::string text;
    bool loaded = false;
    std::vector<std::string> ids;
    http->Get("/v1/stream", [&](const char *data, size_t size) {
        text.append(data, size);
        ids.clear();
        for (size_t at = text.find("id: "); at != std::string::npos;
             at = text.find("id: ", at + 1)) {
            if (at == 0 || text[at - 1] == '\n')
                ids.push_back(text.substr(at, text.find('\n', at) - at));
        }
        if (!loaded && text.find("event: reading") != std::string::npos) {
            loaded = true;
            service.board().command("load 1.5");
        }
        return text.find("\"weightText\":\"1.500\"") == std::string::npos;
    });
    ASSERT_GE(ids.size(), 2u) << text;
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << text;
}

}  // namespace
}  // namespace pondus::serve::test
