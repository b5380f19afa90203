// What the service answers when the board goes quiet, the line goes, or an answer comes late:
// never a stale weight to sell by, never one command's answer for another.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "service_under_test.h"

namespace pondus::serve::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The board stops streaming while the line stays up: the last stable reading goes stale and is
// not sold; the wait runs to its time-out and answers 504. Once the board streams again, a
// fresh stable reading is.
TEST(ServeWaits, AStaleStableReadingIsNotSold) {
    ServiceUnderTest service("stale_ms=300\n");
    ASSERT_TRUE(service.started());
    service.board().command("load 1.250");
    service.waitForReading([](const json &r) { return isWeight(r, 1.25) && r["stable"]; });
    service.board().command("xoff");  // the board's own pause: no byte from the host
    service.waitForReading([](const json &r) { return !r["fresh"].get<bool>(); });
    auto http = service.client();
    const auto asked = Clock::now();
    auto stale = http->Get("/v1/weight/stable?timeout_ms=1000");
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->status, 504) << stale->body;
    EXPECT_GE(Clock::now() - asked, milliseconds(900)) << "it did not wait";
    auto now = http->Get("/v1/weight/stable?timeout_ms=0");
    ASSERT_TRUE(now);
    EXPECT_EQ(now->status, 504) << now->body;

    service.board().command("xon");
    auto fresh = http->Get("/v1/weight/stable?timeout_ms=10000");
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->status, 200) << fresh->body;
    const json reading = json::parse(fresh->body);
    EXPECT_TRUE(reading["fresh"].get<bool>() && reading["sellable"].get<bool>()) << fresh->body;
}

// A stable wait that runs when the line is lost ends at once with 503, not at its deadline.
TEST(ServeWaits, AStableWaitEndsWhenTheLineIsLost) {
    ServiceUnderTest service;
    ASSERT_TRUE(service.started());
    service.board().command("unstable on");
    service.waitForReading([](const json &r) { return !r["stable"].get<bool>(); });
    int status = -1;
    Clock::time_point answered;
    std::thread waiter([&] {
        auto client = service.client();
        client->set_read_timeout(std::chrono::seconds(70));
        if (auto result = client->Get("/v1/weight/stable?timeout_ms=60000")) status = result->status;
        answered = Clock::now();
    });
    auto http = service.client();
    for (auto until = Clock::now() + kGenerous; Clock::now() < until;) {
        auto result = http->Get("/v1/status");
        if (result && json::parse(result->body)["stableWaits"] == 1) break;
        std::this_thread::sleep_for(milliseconds(20));
    }
    const auto dropped = Clock::now();
    service.board().command("drop");
    waiter.join();
    EXPECT_EQ(status, 503);
    EXPECT_LT(answered - dropped, std::chrono::seconds(10)) << "it waited for its deadline";
}

// The board answers a tare only after the service gave up on it (504). Its late refusal must
// not become the answer to the zero sent next, which the board accepts.
TEST(ServeWaits, ALateAcknowledgementIsNotCreditedToTheNextCommand) {
    ServiceUnderTest service("ack_timeout_ms=1000\n");
    ASSERT_TRUE(service.started());
    service.board().command("load 0");
    service.waitForReading([](const json &r) { return isWeight(r, 0) && r["stable"]; });
    service.board().command("unstable on");  // the tare is refused...
    service.board().command("delay 2600");   // ...after the service stopped waiting
    service.board().clearReceived();
    int tareStatus = -1;
    std::thread tare([&] {
        auto result = service.client()->Post("/v1/tare", service.bearer(), "", "text/plain");
        if (result) tareStatus = result->status;
    });
    // XOFF and the tare's frame are on the board's side: the refusal is decided.
    ASSERT_TRUE(service.board().waitForReceived(4, kGenerous));
    service.board().command("unstable off");
    service.board().command("delay 0");
    tare.join();
    ASSERT_EQ(tareStatus, 504);
    auto zero = service.client()->Post("/v1/zero", service.bearer(), "", "text/plain");
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->status, 200) << zero->body;
    EXPECT_EQ(json::parse(zero->body)["status"], "0") << zero->body;
}

}  // namespace
}  // namespace pondus::serve::test
