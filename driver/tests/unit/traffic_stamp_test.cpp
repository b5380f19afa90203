// A sent frame in the traffic is stamped when the port took it, not when its write began:
// a port that takes its time (a stalled USB adapter) moves the stamp with it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "driver_state.h"
#include "pondus.h"
#include "support/driver_reset.h"
#include "support/fake_port.h"
#include "support/recording_window.h"

namespace pondus {
namespace {

using std::chrono::milliseconds;

uint64_t nowUs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

TEST(TrafficStamp, ASentFrameIsStampedWhenThePortTookIt) {
    auto port = std::make_shared<test::FakePort>();
    port->onWrite = [](const std::vector<uint8_t> &) {
        std::this_thread::sleep_for(milliseconds(300));  // the port takes the bytes late
    };
    installPort(port);
    test::RecordingWindow traffic;
    ASSERT_EQ(setTrafficWindow(traffic.window()), 0);
    const uint64_t began = nowUs();
    ASSERT_EQ(ScaleXonOff(17), 0);
    ASSERT_TRUE(traffic.waitForCount(WM_SCALE_TRAFFIC, 1));
    const PondusTraffic sent = traffic.of(WM_SCALE_TRAFFIC)[0].as<PondusTraffic>();
    EXPECT_EQ(sent.direction, PONDUS_TRAFFIC_SENT);
    EXPECT_GE(sent.timeUs, began + 290000) << "stamped before the port took it";
    test::resetDriver();
}

}  // namespace
}  // namespace pondus
