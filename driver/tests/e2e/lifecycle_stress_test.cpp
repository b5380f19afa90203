// Start, stop, open and exit from several threads at once while the board streams: nothing
// crashes, nothing deadlocks, no data race (run under ThreadSanitizer), and the driver is
// usable afterwards.
#include <gtest/gtest.h>

#include <future>
#include <random>

#include "support/board_fixture.h"

namespace pondus {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(LifecycleStress, CallsFromSeveralThreadsWhileTheBoardStreams) {
    test::BoardFixture fixture(AD_TYPE_SIVRA);
    fixture.board->command("rate 500");
    fixture.openAndStart();
    const auto end = std::chrono::steady_clock::now() + seconds(3);
    auto worker = [&fixture, end](unsigned seed) {
        std::mt19937 random(seed);
        while (std::chrono::steady_clock::now() < end) {
            switch (random() % 9) {
                case 0:
                    startScaleWnd(fixture.recorder.window());
                    break;
                case 1:
                    startScale();
                    break;
                case 2:
                    stopScale();
                    break;
                case 3:
                    openScale();
                    break;
                case 4:
                    exitScale();
                    break;
                case 5:
                    ScaleXonOff(random() % 2 ? 17 : 19);
                    break;
                case 6: {
                    ScaleData data{};
                    readStableWeight(&data, 20);
                    break;
                }
                case 7: {
                    PondusLineStatistics statistics{};
                    getLineStatistics(&statistics);
                    break;
                }
                default:
                    std::this_thread::sleep_for(milliseconds(random() % 20));
                    break;
            }
        }
    };
    std::vector<std::future<void>> workers;
    for (unsigned i = 0; i < 4; ++i)
        workers.push_back(std::async(std::launch::async, worker, i + 1));
    for (auto &w : workers) {
        ASSERT_EQ(w.wait_for(seconds(60)), std::future_status::ready) << "a call deadlocked";
    }
    test::resetDriver();

    // The driver works as after any stop.
    fixture.recorder.clear();
    fixture.openAndStart();
    fixture.board->command("load 2.5");
    EXPECT_TRUE(fixture.waitForWeight(2.5));
}

}  // namespace
}  // namespace pondus
