// A peer that stops taking bytes (a stalled USB device, a pseudo-terminal nobody reads): a
// write fails after a bounded wait, and nothing else in the driver waits for it meanwhile.
#include <gtest/gtest.h>

#include <future>

#include "pondus.h"
#include "support/driver_reset.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace pondus {
namespace {

using std::chrono::seconds;

TEST(StalledPeer, AWriteFailsInBoundedTimeAndBlocksNoOtherExport) {
    test::TempDir dir;
    test::PtyPair pty;  // the test never reads what the driver writes
    dir.writeSettings("[config]\ncom_port=" + pty.slavePath() + "\n");
    ASSERT_EQ(openScale(), 0) << getLastOpenError();
    ASSERT_EQ(startScaleWnd(nullptr), 0);

    // Fill the line until a write is refused: that one waited its bounded time and failed.
    auto fill = std::async(std::launch::async, [] {
        for (int i = 0; i < 10'000'000; ++i) {
            if (ScaleXonOff(17) != 0) return true;
        }
        return false;
    });
    ASSERT_EQ(fill.wait_for(seconds(60)), std::future_status::ready) << "a write hangs";
    ASSERT_TRUE(fill.get());

    // Another write stalls; meanwhile the other exports answer.
    auto stalled = std::async(std::launch::async, [] { return ScaleXonOff(17); });
    auto port = std::async(std::launch::async, [] {
        char name[6];
        return getPort(name);
    });
    ASSERT_EQ(port.wait_for(seconds(10)), std::future_status::ready)
        << "getPort waits for the write";
    EXPECT_EQ(port.get(), 0);
    ScaleData data{};
    EXPECT_EQ(getScaleData(&data), &data);
    // A stop ends the stalled write and does not wait out its own XOFF's full bound either.
    auto stop = std::async(std::launch::async, [] { return stopScale(); });
    ASSERT_EQ(stop.wait_for(seconds(1)), std::future_status::ready)
        << "stopScale waits for the peer";
    EXPECT_EQ(stop.get(), -1) << "its own XOFF cannot be written either";
    ASSERT_EQ(stalled.wait_for(seconds(10)), std::future_status::ready);
    EXPECT_EQ(stalled.get(), -1);
    test::resetDriver();
}

}  // namespace
}  // namespace pondus
