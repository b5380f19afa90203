// Start, stop, open and exit from several threads at once while the board streams, and from
// inside both receivers' posts: nothing crashes, nothing deadlocks, no data race (run under
// ThreadSanitizer), and the driver is usable afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <random>

#include "support/board_fixture.h"

namespace pondus {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Four threads draw from the same nine choices for three seconds. Return values are ignored
// because a call may rightly fail after what another thread just did, such as a start after an
// exit; what counts is that each worker ends and that a normal start works afterwards.
TEST(LifecycleStress, CallsFromSeveralThreadsWhileTheBoardStreams) {
    test::BoardFixture fixture(AD_TYPE_SIVRA);
    fixture.board->command("rate 500");
    fixture.openAndStart();
    const auto end = std::chrono::steady_clock::now() + seconds(3);
    auto worker = [&fixture, end](unsigned seed) {
        // Fixed seeds 1 to 4 give each worker the same sequence of draws in each run; only the
        // interleaving and the number of draws vary.
        std::mt19937 random(seed);
        while (std::chrono::steady_clock::now() < end) {
            // The draw is 0 to 8: eight values make a call and 8 falls to the default, a pause of
            // 0 to 19 ms that shifts the threads against each other.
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
                    // The short limit of 20 ms brings the worker back to the lifecycle calls soon,
                    // even when no stable reading comes.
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
    // Declared after the fixture, so destroyed before it: on an early return the futures from
    // std::async first wait for their threads, which still use the fixture by reference.
    std::vector<std::future<void>> workers;
    for (unsigned i = 0; i < 4; ++i)
        workers.push_back(std::async(std::launch::async, worker, i + 1));
    for (auto &w : workers) {
        ASSERT_EQ(w.wait_for(seconds(60)), std::future_status::ready) << "a call deadlocked";
    }
    // The last draws can leave the port open or closed and the stream running or stopped, so the
    // driver is reset before the ordinary start.
    test::resetDriver();

    // The driver works as after any stop.
    fixture.recorder.clear();
    fixture.openAndStart();
    fixture.board->command("load 2.5");
    EXPECT_TRUE(fixture.waitForWeight(2.5));
}

// A receiver whose post now and then calls a lifecycle export, on the driver's thread.
class CallingReceiver {
  public:
    // The window carries this object's address as its context, so the receiver must outlive the
    // last post to it.
    explicit CallingReceiver(unsigned seed) : random_(seed), window_{&CallingReceiver::post, this} {}
    PondusWindow *window() { return &window_; }
    // Plain pointers that post reads without the lock: set both before the driver gets the window,
    // and leave them alone afterwards.
    PondusWindow *mainWindow = nullptr;
    PondusWindow *trafficWindow = nullptr;
    std::atomic<int> calls{0};

  private:
    static void post(void *context, unsigned, uintptr_t, intptr_t) {
        auto *self = static_cast<CallingReceiver *>(context);
        unsigned choice;
        {
            // Guards only the generator and is released before the export runs. Held across that
            // call, it would block a post to this receiver from another thread, and a nested post
            // on the same thread would lock it twice.
            std::lock_guard<std::mutex> lock(self->mutex_);
            choice = self->random_() % 40;
        }
        // Of 40 values, 0 to 7 make a call, about one post in five; a draw of 23, for example,
        // just returns, so the stream gets time to run between calls.
        if (choice >= 8) return;
        ++self->calls;
        switch (choice) {
            case 0: stopScale(); break;
            case 1: startScaleWnd(self->mainWindow); break;
            case 2: setTrafficWindow(nullptr); break;
            case 3: setTrafficWindow(self->trafficWindow); break;
            case 4: exitScale(); break;
            case 5: openScale(); break;
            case 6: ScaleXonOff(17); break;
            default: startScale(); break;
        }
    }
    std::mutex mutex_;
    std::mt19937 random_;
    PondusWindow window_;
};

TEST(LifecycleStress, BothReceiversCallExportsWhileANoisyBoardStreams) {
    test::BoardFixture fixture(AD_TYPE_ZANTOR);
    fixture.board->command("rate 200");
    fixture.board->command("noise on");
    CallingReceiver mainReceiver(11);
    CallingReceiver traffic(12);
    // Each receiver knows both windows, so a post to one can restart the stream or replace the
    // traffic window of the other as well as its own.
    mainReceiver.mainWindow = traffic.mainWindow = mainReceiver.window();
    mainReceiver.trafficWindow = traffic.trafficWindow = traffic.window();
    setADtype(AD_TYPE_ZANTOR);
    ASSERT_EQ(openScale(), 0) << getLastOpenError();
    ASSERT_EQ(setTrafficWindow(traffic.window()), 0);
    ASSERT_EQ(startScaleWnd(mainReceiver.window()), 0);
    ASSERT_EQ(ScaleXonOff(17), 0);
    // The application keeps both receivers going from its own thread meanwhile.
    const auto end = std::chrono::steady_clock::now() + seconds(3);
    auto application = std::async(std::launch::async, [&] {
        std::mt19937 random(5);
        while (std::chrono::steady_clock::now() < end) {
            switch (random() % 4) {
                // Goes through the whole sequence because a post may have closed the port or
                // stopped the stream; without a restart from outside, no further post would come
                // to make calls.
                case 0: openScale(); startScaleWnd(mainReceiver.window()); ScaleXonOff(17); break;
                case 1: setTrafficWindow(traffic.window()); break;
                case 2: {
                    ScaleData data{};
                    readStableWeight(&data, 20);
                    break;
                }
                default: std::this_thread::sleep_for(milliseconds(random() % 30)); break;
            }
        }
    });
    ASSERT_EQ(application.wait_for(seconds(60)), std::future_status::ready) << "a call deadlocked";
    EXPECT_GT(mainReceiver.calls + traffic.calls, 0) << "no call came from inside a post";
    // Runs on its own thread so that the wait can time out and report a hang, which a direct call
    // could not.
    auto reset = std::async(std::launch::async, [] { test::resetDriver(); });
    ASSERT_EQ(reset.wait_for(seconds(60)), std::future_status::ready) << "the reset deadlocked";

    // Drops what was recorded so far, so that only a reading from the new start can satisfy the
    // wait for 2.5.
    fixture.recorder.clear();
    fixture.board->command("noise off");
    fixture.openAndStart();
    fixture.board->command("load 2.5");
    EXPECT_TRUE(fixture.waitForWeight(2.5));
}

}  // namespace
}  // namespace pondus
