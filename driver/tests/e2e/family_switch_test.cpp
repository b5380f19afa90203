// setADtype during a stream: the next frames are read by the new family's rules, also when
// the new family needs the other kind of receive path (the Orvel link or the frame cutter).
#include <gtest/gtest.h>

#include "support/board_fixture.h"

namespace pondus {
namespace {

struct Switch {
    int board;      // the family the board speaks
    int startedAs;  // the family the stream started with
};

class FamilySwitch : public ::testing::TestWithParam<Switch> {};

TEST_P(FamilySwitch, TheStreamFollowsTheNewFamilysKind) {
    const Switch row = GetParam();
    test::BoardFixture fixture(row.board);
    fixture.board->command("load 1.5");
    setADtype(row.startedAs);
    ASSERT_EQ(openScale(), 0) << getLastOpenError();
    ASSERT_EQ(startScaleWnd(fixture.recorder.window()), 0);
    ASSERT_EQ(ScaleXonOff(17), 0);
    EXPECT_FALSE(fixture.waitForWeight(1.5, std::chrono::milliseconds(300)))
        << "read by the rules of a family the board does not speak";

    setADtype(row.board);
    EXPECT_TRUE(fixture.waitForWeight(1.5)) << "the stream did not follow the new family";
    ScaleData data{};
    EXPECT_EQ(readStableWeight(&data, 10000), PONDUS_STABLE_OK);
}

INSTANTIATE_TEST_SUITE_P(ToAndFromOrvel, FamilySwitch,
                         ::testing::Values(Switch{AD_TYPE_ORVEL, AD_TYPE_ZANTOR},
                                           Switch{AD_TYPE_ZANTOR, AD_TYPE_ORVEL}),
                         [](const auto &info) {
                             return std::string(test::familyLabel(info.param.startedAs)) + "To" +
                                    test::familyLabel(info.param.board);
                         });

}  // namespace
}  // namespace pondus
