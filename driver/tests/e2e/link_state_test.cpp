// The link state follows whichever port is the driver's, also one the application opened
// during an outage, and each WM_SCALE_LINK says its state by value.
#include <gtest/gtest.h>

#include "support/board_fixture.h"

namespace pondus {
namespace {

using test::BoardFixture;
using test::Notification;

auto linkValueIs(intptr_t state) {
    return [state](const Notification &n) { return n.value == state; };
}

TEST(LinkState, APortTheApplicationOpensInAnOutageIsAnnouncedAndSoIsItsLoss) {
    BoardFixture fixture(AD_TYPE_ZANTOR);
    fixture.openAndStart();
    fixture.board->command("load 1");
    ASSERT_TRUE(fixture.waitForWeight(1.0));
    fixture.board->command("drop");
    ASSERT_TRUE(fixture.recorder.waitFor(WM_SCALE_LINK, linkValueIs(0)));

    // The application opens another board while the first one is gone.
    board::BoardOptions options;
    options.framesPerSecond = 50;
    options.linkPath = fixture.dir.path() + "/second-tty";
    board::PtyBoard second(options);
    ASSERT_TRUE(second.start());
    fixture.dir.writeSettings("[config]\ncom_port=" + options.linkPath + "\n");
    second.command("load 3");
    ASSERT_EQ(openScale(), 0) << getLastOpenError();
    ASSERT_TRUE(fixture.recorder.waitFor(WM_SCALE_LINK, linkValueIs(1))) << "the new port is up";
    ASSERT_TRUE(fixture.waitForWeight(3.0));
    ScaleData data{};
    ASSERT_EQ(readStableWeight(&data, 10000), PONDUS_STABLE_OK);

    second.command("drop");
    ASSERT_TRUE(fixture.recorder.waitForCount(WM_SCALE_LINK, 3)) << "its loss is not announced";
    const auto links = fixture.recorder.of(WM_SCALE_LINK);
    ASSERT_EQ(links.size(), 3u);
    for (size_t i = 0; i < links.size(); ++i) {
        const intptr_t expected = i == 1 ? 1 : 0;
        EXPECT_EQ(links[i].value, expected) << "notification " << i;
        EXPECT_EQ(links[i].as<int32_t>(), expected) << "payload of notification " << i;
    }
    EXPECT_EQ(readStableWeight(&data, 0), PONDUS_STABLE_TIMEOUT)
        << "the weight from before the loss is sold while the line is down";
    EXPECT_EQ(isReadingCurrent(), 0);
}

}  // namespace
}  // namespace pondus
