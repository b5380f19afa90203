// What the receive thread hands a window: each weight payload is a record of its own that
// stays as it was posted for the stated number of later posts, and a readStableWeight from
// inside the post answers at once.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "support/board_fixture.h"

namespace pondus {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A window that keeps the payload pointers of weight notifications, and a copy of each as it
// was when posted, to read the pointers later, as a queued Windows message is read.
struct LateReader {
    static void post(void *context, unsigned message, uintptr_t wParam, intptr_t) {
        if (message != WM_SCALE_WEIGHT) return;
        auto *self = static_cast<LateReader *>(context);
        const auto *record = reinterpret_cast<const ScaleData *>(wParam);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->kept.push_back({record, *record});
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return kept.size();
    }
    std::mutex mutex;
    std::vector<std::pair<const ScaleData *, ScaleData>> kept;
    PondusWindow window{&LateReader::post, this};
};

TEST(WeightPayloads, StayAsPostedForTheStatedNumberOfPosts) {
    test::BoardFixture fixture(AD_TYPE_ZANTOR, [] {
        board::BoardOptions options;
        options.framesPerSecond = 1000;
        return options;
    }());
    setADtype(AD_TYPE_ZANTOR);
    ASSERT_EQ(openScale(), 0) << getLastOpenError();
    LateReader reader;
    ASSERT_EQ(startScaleWnd(&reader.window), 0);
    ASSERT_EQ(ScaleXonOff(17), 0);
    const char *loads[] = {"load 1", "load 1.5", "load 2", "load 2.5"};
    for (const char *load : loads) {
        fixture.board->command(load);
        std::this_thread::sleep_for(milliseconds(40));  // the weights differ along the stream
    }
    const auto deadline = steady_clock::now() + std::chrono::seconds(10);
    while (reader.count() < 200 && steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_EQ(stopScale(), 0);
    std::lock_guard<std::mutex> lock(reader.mutex);
    ASSERT_GE(reader.kept.size(), 200u);
    ASSERT_LE(reader.kept.size(), static_cast<size_t>(PONDUS_WEIGHT_POSTS_VALID));
    size_t changed = 0;
    for (const auto &[pointer, copy] : reader.kept) {
        changed += std::memcmp(pointer, &copy, sizeof copy) != 0;
    }
    EXPECT_EQ(changed, 0u) << "payloads rewritten under a late reader";
}

// readStableWeight called from the window's post: the readings it would wait for come from
// the thread it holds, so it answers from the current reading at once, stable or not, and
// the stream goes on.
TEST(WeightPayloads, AStableWeightReadInsideThePostAnswersAtOnce) {
    struct Seller {
        static void post(void *context, unsigned message, uintptr_t wParam, intptr_t) {
            auto *self = static_cast<Seller *>(context);
            if (message != WM_SCALE_WEIGHT || self->calls == 2) return;
            const bool stable = reinterpret_cast<const ScaleData *>(wParam)->stable == 1;
            if (stable != (self->calls == 1)) return;  // first an unstable reading, then a stable one
            const auto start = steady_clock::now();
            ScaleData data{};
            self->results[self->calls] = readStableWeight(&data, 5000);
            self->took[self->calls] = steady_clock::now() - start;
            ++self->calls;
        }
        std::atomic<int> calls{0};
        int results[2] = {99, 99};
        steady_clock::duration took[2]{};
        PondusWindow window{&Seller::post, this};
    } seller;
    test::BoardFixture fixture(AD_TYPE_ZANTOR);
    fixture.board->command("load 1");
    fixture.board->command("unstable on");
    setADtype(AD_TYPE_ZANTOR);
    ASSERT_EQ(openScale(), 0) << getLastOpenError();
    ASSERT_EQ(startScaleWnd(&seller.window), 0);
    ASSERT_EQ(ScaleXonOff(17), 0);
    const auto deadline = steady_clock::now() + std::chrono::seconds(10);
    while (seller.calls < 1 && steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    fixture.board->command("unstable off");
    while (seller.calls < 2 && steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_EQ(seller.calls, 2);
    EXPECT_EQ(seller.results[0], PONDUS_STABLE_TIMEOUT);
    EXPECT_EQ(seller.results[1], PONDUS_STABLE_OK);
    for (const auto took : seller.took) EXPECT_LT(took, milliseconds(500));
    const auto stopStart = steady_clock::now();
    EXPECT_EQ(stopScale(), 0);
    EXPECT_LT(steady_clock::now() - stopStart, std::chrono::seconds(1));
}

}  // namespace
}  // namespace pondus
