// The lifecycle exports called where an application really calls them: from inside its
// notification handler on the driver's thread, during an outage, and after a reconnect
// that must give back the flow state the application chose.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>

#include "support/board_fixture.h"

namespace pondus {
namespace {

using std::chrono::milliseconds;
using test::BoardFixture;
using test::Notification;

// A window that records like RecordingWindow and, once, calls an export from inside post
// when a notification of the given kind arrives.
class CallingWindow {
  public:
    CallingWindow(unsigned trigger, std::function<int()> call)
        : trigger_(trigger), call_(std::move(call)), window_{&CallingWindow::post, this} {}
    PondusWindow *window() { return &window_; }
    test::RecordingWindow recorder;
    std::atomic<bool> called{false};
    std::atomic<int> result{999};

  private:
    static void post(void *context, unsigned message, uintptr_t wParam, intptr_t lParam) {
        auto *self = static_cast<CallingWindow *>(context);
        self->recorder.window()->post(self->recorder.window()->context, message, wParam, lParam);
        if (message == self->trigger_ && !self->called.exchange(true)) self->result = self->call_();
    }
    unsigned trigger_;
    std::function<int()> call_;
    PondusWindow window_;
};

struct InsidePostRow {
    const char *name;
    unsigned trigger;
    int call;  // 0 stopScale, 1 exitScale, 2 startScaleWnd (same window), 3 startScale
};

class InsidePost : public ::testing::TestWithParam<InsidePostRow> {};

TEST_P(InsidePost, NeitherAbortsNorDeadlocks) {
    const InsidePostRow row = GetParam();
    BoardFixture fixture(AD_TYPE_ZANTOR);
    CallingWindow *self = nullptr;
    CallingWindow window(row.trigger, [&self, &row]() -> int {
        switch (row.call) {
            case 0:
                return stopScale();
            case 1:
                return exitScale();
            case 2:
                return startScaleWnd(self->window());
            default:
                return startScale();
        }
    });
    self = &window;
    setADtype(AD_TYPE_ZANTOR);
    ASSERT_EQ(openScale(), 0) << getLastOpenError();
    ASSERT_EQ(startScaleWnd(window.window()), 0);
    ASSERT_EQ(ScaleXonOff(17), 0);
    if (row.trigger == WM_SCALE_LINK) {
        ASSERT_TRUE(window.recorder.waitForCount(WM_SCALE_WEIGHT, 1));
        fixture.board->command("drop");
    }
    ASSERT_TRUE(window.recorder.waitFor(row.trigger, [](const Notification &) { return true; }));
    // The call returned inside post; give the stream time to show what it does now.
    for (int i = 0; i < 100 && window.result == 999; ++i)
        std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(window.result, row.call == 1 ? 0 : (row.trigger == WM_SCALE_LINK ? -1 : 0))
        << "the call's own result";
    std::this_thread::sleep_for(milliseconds(300));
    const size_t weights = window.recorder.of(WM_SCALE_WEIGHT).size();
    std::this_thread::sleep_for(milliseconds(500));
    const size_t later = window.recorder.of(WM_SCALE_WEIGHT).size();
    if (row.call <= 1) {
        EXPECT_EQ(later, weights) << "the stream went on after the stop";
        if (row.trigger == WM_SCALE_LINK) {
            fixture.board->command("restore");
            std::this_thread::sleep_for(milliseconds(1500));
            EXPECT_EQ(window.recorder.of(WM_SCALE_LINK).size(), 1u)
                << "a stopped driver reconnected";
        }
    } else if (row.call == 2) {
        EXPECT_GT(later, weights) << "the new thread posts to the window";
    } else {
        ScaleData data{};
        EXPECT_EQ(readStableWeight(&data, 5000), PONDUS_STABLE_OK) << "the windowless stream runs";
    }
    // The application carries on from its own thread as after any call.
    const bool portGone = row.call == 1 || row.trigger == WM_SCALE_LINK;
    EXPECT_EQ(stopScale(), portGone ? -1 : 0) << "XOFF goes out only on an open port";
    EXPECT_EQ(exitScale(), 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, InsidePost,
                         ::testing::Values(InsidePostRow{"StopOnWeight", WM_SCALE_WEIGHT, 0},
                                           InsidePostRow{"ExitOnWeight", WM_SCALE_WEIGHT, 1},
                                           InsidePostRow{"StartWndOnWeight", WM_SCALE_WEIGHT, 2},
                                           InsidePostRow{"StartOnWeight", WM_SCALE_WEIGHT, 3},
                                           InsidePostRow{"StopOnLinkLost", WM_SCALE_LINK, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

class StartInOutage : public ::testing::TestWithParam<bool> {};

// A start while the port is lost keeps reconnecting, and the stream resumes on the same name.
TEST_P(StartInOutage, TheStreamResumesWhenThePortIsBack) {
    const bool withWindow = GetParam();
    test::RecordingWindow second;  // outlives the fixture, which stops the stream
    BoardFixture fixture(AD_TYPE_TELVO);
    fixture.openAndStart();
    fixture.board->command("drop");
    ASSERT_TRUE(fixture.recorder.waitFor(WM_SCALE_LINK, test::linkIs(0)));

    ASSERT_EQ(withWindow ? startScaleWnd(second.window()) : startScale(), 0);
    if (withWindow) {
        EXPECT_TRUE(second.waitFor(WM_SCALE_LINK, test::linkIs(0)))
            << "the new window learns the line is down";
    }
    fixture.board->command("load 3");
    fixture.board->command("restore");
    if (withWindow) {
        EXPECT_TRUE(second.waitFor(WM_SCALE_LINK, test::linkIs(1)));
    }
    ScaleData data{};
    ASSERT_EQ(readStableWeight(&data, 10000), PONDUS_STABLE_OK);
    EXPECT_DOUBLE_EQ(std::atof(data.weight), 3.0);
    PondusLineStatistics statistics{};
    ASSERT_EQ(getLineStatistics(&statistics), 0);
    EXPECT_EQ(statistics.reconnects, 1u);
}

INSTANTIATE_TEST_SUITE_P(Starts, StartInOutage, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Wnd" : "Windowless"; });

class FlowAfterReconnect : public ::testing::TestWithParam<int> {};

// After a reconnect the board gets the flow byte the application chose last, and only that.
TEST_P(FlowAfterReconnect, TheApplicationsLastFlowByteIsRestored) {
    const int chosen = GetParam();
    BoardFixture fixture(AD_TYPE_ZANTOR);
    fixture.openAndStart();
    ASSERT_EQ(ScaleXonOff(chosen), 0);
    fixture.board->command("drop");
    ASSERT_TRUE(fixture.recorder.waitFor(WM_SCALE_LINK, test::linkIs(0)));
    fixture.board->clearReceived();
    fixture.board->command("restore");
    ASSERT_TRUE(fixture.recorder.waitFor(WM_SCALE_LINK, test::linkIs(1)));
    ASSERT_TRUE(fixture.board->waitForReceived(1, std::chrono::seconds(5)));
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(fixture.board->received(), std::vector<uint8_t>{static_cast<uint8_t>(chosen)});
    const bool streaming = fixture.board->command("state").find(" XON ") != std::string::npos;
    EXPECT_EQ(streaming, chosen == 17);
}

INSTANTIATE_TEST_SUITE_P(Bytes, FlowAfterReconnect, ::testing::Values(17, 19),
                         [](const auto &info) { return info.param == 17 ? "Xon" : "Xoff"; });

// A weight notification comes after its frame was counted: the statistics read from inside
// the handler already include it, for a board whose frames come singly and for the Orvel link.
class CountedBeforePosted : public ::testing::TestWithParam<int> {
  public:
    static void post(void *context, unsigned message, uintptr_t wParam, intptr_t) {
        auto *self = static_cast<CountedBeforePosted *>(context);
        if (message != WM_SCALE_WEIGHT) return;
        const auto *data = reinterpret_cast<const ScaleData *>(wParam);
        if (data->weight[0] == '\0' || self->seen.load() != kNone) return;
        PondusLineStatistics statistics{};
        getLineStatistics(&statistics);
        self->seen = static_cast<int64_t>(statistics.weightFrames);
    }
    static constexpr int64_t kNone = -1;
    std::atomic<int64_t> seen{kNone};
};

TEST_P(CountedBeforePosted, TheFirstReadingIsAlreadyCounted) {
    BoardFixture fixture(GetParam());
    PondusWindow window{&CountedBeforePosted::post, this};
    setADtype(GetParam());
    ASSERT_EQ(openScale(), 0) << getLastOpenError();
    ASSERT_EQ(startScaleWnd(&window), 0);
    ASSERT_EQ(ScaleXonOff(17), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.load() == kNone && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_NE(seen.load(), kNone) << "no reading arrived";
    EXPECT_GT(seen.load(), 0);
    stopScale();
}

INSTANTIATE_TEST_SUITE_P(Families, CountedBeforePosted,
                         ::testing::Values(AD_TYPE_ZANTOR, AD_TYPE_ORVEL),
                         [](const auto &info) { return test::familyLabel(info.param); });

// When no wake-up descriptor can be made, a start fails and says why, instead of starting a
// thread that a stop could only end once line traffic wakes it.
TEST(StartWithoutDescriptors, FailsAndSaysWhy) {
#if defined(__SANITIZE_ADDRESS__)
    // UndefinedBehaviorSanitizer, built with AddressSanitizer here, checks object types by
    // reading memory through a pipe, which a process without descriptors cannot open.
    GTEST_SKIP() << "needs descriptors for the sanitizer itself";
#endif
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{64, 64};
        setrlimit(RLIMIT_NOFILE, &limit);
        while (dup(0) >= 0) {
        }
        const int result = startScaleWnd(nullptr);
        const std::string why = getLastOpenError();
        const bool said = result == -1 && why.find("wake-up") != std::string::npos;
        if (!said) std::fprintf(stderr, "startScaleWnd: %d, \"%s\"\n", result, why.c_str());
        _exit(said ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace pondus
