// The page in a real browser: Debian's chromium, headless, shows the weight the virtual board
// produced, live from the stream.
#include <gtest/gtest.h>

#include <thread>

#include "headless_browser.h"
#include "service_under_test.h"

namespace pondus::serve::test {
namespace {

TEST(ServeBrowser, PageShowsTheLiveWeight) {
    if (!HeadlessBrowser::program()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh)";
    ServiceUnderTest service;
    ASSERT_TRUE(service.started());
    service.board().command("load 1.250");
    service.waitForReading([](const nlohmann::json &r) { return isWeight(r, 1.25); });

    HeadlessBrowser browser;
    if (!browser.open("http://127.0.0.1:" + std::to_string(service.port()) + "/")) {
        // Chromium's own start-up, not the service, is what failed: say so and skip.
        GTEST_SKIP() << "chromium cannot run here: " << browser.error();
    }
    const std::string shown =
        "[document.getElementById('weight').textContent,"
        " document.getElementById('link').textContent,"
        " document.getElementById('stable').classList.contains('on')]";
    auto readShown = [&](const nlohmann::json &want) {
        const auto deadline = std::chrono::steady_clock::now() + kGenerous;
        std::optional<nlohmann::json> value;
        while (std::chrono::steady_clock::now() < deadline) {
            value = browser.evaluate(shown);
            if (value == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "the page shows " << (value ? value->dump() : browser.error()) << ", not "
                      << want.dump();
        return false;
    };
    ASSERT_TRUE(readShown({"1.250", "online", true}));
    // A change on the board reaches the open page without a reload.
    service.board().command("load 0.735");
    EXPECT_TRUE(readShown({"0.735", "online", true}));
}

}  // namespace
}  // namespace pondus::serve::test
