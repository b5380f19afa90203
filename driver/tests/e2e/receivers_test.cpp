// The two receivers, the main window and the traffic receiver, each call exports from inside
// their post while the other one is busy in its own: no combination may deadlock the driver,
// and the process may end from inside either post.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "support/board_fixture.h"

namespace pondus {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Ends the test process when the driver hangs, saying where: a deadlock is a failure, not a
// test that runs until CTest's time-out.
class Watchdog {
  public:
    explicit Watchdog(std::string what) : what_(std::move(what)), thread_([this] { watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

  private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, seconds(60), [this] { return done_; })) {
            std::fprintf(stderr, "deadlock: %s did not return within 60 s\n", what_.c_str());
            std::_Exit(1);
        }
    }
    std::string what_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;
};

// A window whose post, once armed, calls an action once, on the driver thread that posts to it.
class ActingWindow {
  public:
    ActingWindow() : window_{&ActingWindow::post, this} {}
    PondusWindow *window() { return &window_; }
    void arm(std::function<void()> action) {
        std::lock_guard<std::mutex> lock(mutex_);
        action_ = std::move(action);
    }
    bool acted(milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return acted_; });
    }

  private:
    static void post(void *context, unsigned, uintptr_t, intptr_t) {
        auto *self = static_cast<ActingWindow *>(context);
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            action = std::move(self->action_);
            self->action_ = nullptr;
        }
        if (!action) return;
        action();
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->acted_ = true;
        }
        self->changed_.notify_all();
    }
    PondusWindow window_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> action_;
    bool acted_ = false;
};

// Both receivers meet inside their posts, so each call runs while the other one is busy.
class Meeting {
  public:
    void arrive() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait_for(lock, seconds(5), [this] { return arrived_ >= 2; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
};

enum class Caller { Main, Traffic };
enum class Call { Stop, Exit, TrafficOff, TrafficOther, Start, Command };

struct Row {
    const char *name;
    Caller caller;
    Call call;
};

class BothReceivers : public ::testing::TestWithParam<Row> {};

TEST_P(BothReceivers, NoCallFromEitherPostDeadlocks) {
    const Row row = GetParam();
    test::BoardFixture fixture(AD_TYPE_ZANTOR);
    test::RecordingWindow otherTraffic;
    ActingWindow mainWindow;
    ActingWindow traffic;
    Meeting meeting;

    auto call = [&] {
        switch (row.call) {
            case Call::Stop: stopScale(); break;
            case Call::Exit: exitScale(); break;
            case Call::TrafficOff: setTrafficWindow(nullptr); break;
            case Call::TrafficOther: setTrafficWindow(otherTraffic.window()); break;
            case Call::Start: startScaleWnd(mainWindow.window()); break;
            case Call::Command: setOneTouchTare(); break;
        }
    };
    // The other receiver is busy with the call that deadlocked against this one's.
    std::function<void()> busyMain = [] { setTrafficWindow(nullptr); };
    std::function<void()> busyTraffic = [] { stopScale(); };
    const bool fromMain = row.caller == Caller::Main;

    setADtype(AD_TYPE_ZANTOR);
    ASSERT_EQ(openScale(), 0) << getLastOpenError();
    ASSERT_EQ(setTrafficWindow(traffic.window()), 0);
    ASSERT_EQ(startScaleWnd(mainWindow.window()), 0);
    ASSERT_EQ(ScaleXonOff(17), 0);
    mainWindow.arm([&] {
        meeting.arrive();
        fromMain ? call() : busyMain();
    });
    traffic.arm([&] {
        meeting.arrive();
        fromMain ? busyTraffic() : call();
    });
    {
        Watchdog watchdog(std::string(row.name) + " from inside the posts");
        EXPECT_TRUE(mainWindow.acted(seconds(30))) << "the main window's post never returned";
        EXPECT_TRUE(traffic.acted(seconds(30))) << "the traffic post never returned";
    }
    {
        // The application carries on from its own thread.
        Watchdog watchdog(std::string(row.name) + ": the application's exitScale");
        EXPECT_EQ(exitScale(), 0);
        setTrafficWindow(nullptr);
    }
    // The driver is whole: it opens and streams again.
    test::RecordingWindow recorder;
    ASSERT_EQ(openScale(), 0) << getLastOpenError();
    ASSERT_EQ(startScaleWnd(recorder.window()), 0);
    ASSERT_EQ(ScaleXonOff(17), 0);
    EXPECT_TRUE(recorder.waitForCount(WM_SCALE_WEIGHT, 3)) << "no stream after the calls";
    test::resetDriver();
}

INSTANTIATE_TEST_SUITE_P(
    Calls, BothReceivers,
    ::testing::Values(Row{"MainStop", Caller::Main, Call::Stop},
                      Row{"MainExit", Caller::Main, Call::Exit},
                      Row{"MainTrafficOff", Caller::Main, Call::TrafficOff},
                      Row{"MainTrafficOther", Caller::Main, Call::TrafficOther},
                      Row{"MainStart", Caller::Main, Call::Start},
                      Row{"MainCommand", Caller::Main, Call::Command},
                      Row{"TrafficStop", Caller::Traffic, Call::Stop},
                      Row{"TrafficExit", Caller::Traffic, Call::Exit},
                      Row{"TrafficTrafficOff", Caller::Traffic, Call::TrafficOff},
                      Row{"TrafficTrafficOther", Caller::Traffic, Call::TrafficOther},
                      Row{"TrafficStart", Caller::Traffic, Call::Start},
                      Row{"TrafficCommand", Caller::Traffic, Call::Command}),
    [](const auto &info) { return std::string(info.param.name); });

// exit() inside either post ends the process with its status, as from any other thread.
class ExitFromPost : public ::testing::TestWithParam<Caller> {};

TEST_P(ExitFromPost, EndsTheProcessWithItsStatus) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer reports the threads still running at exit as leaked and replaces the
    // status with its own; the plain and AddressSanitizer runs check the status.
    GTEST_SKIP() << "the exit status is ThreadSanitizer's under it";
#endif
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        test::BoardFixture fixture(AD_TYPE_ZANTOR);
        ActingWindow mainWindow;
        ActingWindow traffic;
        (GetParam() == Caller::Main ? mainWindow : traffic).arm([] { std::exit(7); });
        setADtype(AD_TYPE_ZANTOR);
        if (openScale() != 0) std::_Exit(2);
        setTrafficWindow(traffic.window());
        startScaleWnd(mainWindow.window());
        ScaleXonOff(17);
        std::this_thread::sleep_for(seconds(30));
        std::_Exit(3);  // the post never ran
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

INSTANTIATE_TEST_SUITE_P(Receivers, ExitFromPost, ::testing::Values(Caller::Main, Caller::Traffic),
                         [](const auto &info) {
                             return info.param == Caller::Main ? "MainWindow" : "Traffic";
                         });

}  // namespace
}  // namespace pondus
