// The weighing mechanics: ranges, zero, tare and the adjustments.
#include "model/platter.h"

#include <gtest/gtest.h>

namespace pondus::board {
namespace {

TEST(Platter, FactoryCalibrationShowsTheLoadRoundedToTheDivision) {
    Platter p(1);
    const struct {
        int scale;
        int64_t load, shown, capacity;
    } cases[] = {
        {0, 1234, 1235, 15000}, {0, 1232, 1230, 15000}, {1, 1234, 1230, 30000},
        {1, 1236, 1240, 30000}, {0, -12, -10, 15000},
    };
    for (const auto &c : cases) {
        p.setScale(c.scale);
        p.setLoad(c.load, 0);
        EXPECT_EQ(p.read(0).weight, c.shown) << c.scale << "/" << c.load;
        EXPECT_EQ(p.capacity(), c.capacity);
    }
}

TEST(Platter, OverloadAndUnderloadLimits) {
    Platter p(1);
    const struct {
        int scale;
        int64_t load;
        bool over, under;
    } cases[] = {
        {0, 15045, false, false}, {0, 15050, true, false}, {1, 15050, false, false},
        {1, 30100, true, false},  {0, -100, false, false}, {0, -105, false, true},
    };
    for (const auto &c : cases) {
        p.setScale(c.scale);
        p.setLoad(c.load, 0);
        const Reading r = p.read(0);
        EXPECT_EQ(r.overflow, c.over) << c.load;
        EXPECT_EQ(r.underflow, c.under) << c.load;
    }
}

TEST(Platter, ZeroSettingMovesTheZeroWithinItsRange) {
    Platter p(1);
    p.setLoad(400, 0);
    ASSERT_TRUE(p.setZero(2, 0));
    EXPECT_EQ(p.read(0).weight, 0);
    EXPECT_TRUE(p.read(0).zero);
    p.setLoad(1400, 0);
    EXPECT_EQ(p.read(0).weight, 1000);
    // The range is measured from the calibrated zero, not from the last zero setting.
    p.setLoad(700, 0);
    EXPECT_FALSE(p.setZero(2, 0));
    EXPECT_TRUE(p.setZero(10, 0));
}

TEST(Platter, TareKinds) {
    Platter p(1);
    p.setLoad(2000, 0);
    ASSERT_TRUE(p.tareOneTouch(0));
    p.setLoad(2500, 0);
    Reading r = p.read(0);
    EXPECT_EQ(r.weight, 500);
    EXPECT_EQ(r.tare, 2000);
    EXPECT_EQ(r.tareKind, TareKind::OneTouch);

    p.setLoad(0, 0);
    ASSERT_TRUE(p.tareOneTouch(0));  // an empty platter clears the tare
    EXPECT_EQ(p.tareKind(), TareKind::None);

    EXPECT_TRUE(p.tareValue(1000, TareKind::Preset));
    EXPECT_EQ(p.read(0).weight, -1000);
    EXPECT_FALSE(p.tareValue(30001, TareKind::Digital));
    EXPECT_EQ(p.tareKind(), TareKind::Preset);
    EXPECT_TRUE(p.tareValue(0, TareKind::Digital));
    EXPECT_EQ(p.tareKind(), TareKind::None);
}

TEST(Platter, ReadingSettlesAfterALoadChange) {
    Platter p(7);
    p.setSettleMs(300);
    p.setLoad(1000, 1000);
    EXPECT_FALSE(p.stable(1299));
    EXPECT_FALSE(p.tareOneTouch(1299));
    EXPECT_FALSE(p.setZero(10, 1299));
    EXPECT_TRUE(p.stable(1300));
    EXPECT_EQ(p.read(1300).weight, 1000);
}

TEST(Platter, ZeroAndSpanAdjustment) {
    Platter p(1);
    // Zero point with 200 g on the platter: everything reads 200 g light afterwards.
    p.setLoad(200, 0);
    ASSERT_TRUE(p.adjustZero(0));
    p.setLoad(1200, 0);
    EXPECT_EQ(p.read(0).weight, 1000);

    // Span with half the calibration weight: everything reads double afterwards.
    p.setLoad(200 + 5000, 0);
    ASSERT_TRUE(p.adjustSpan(false, 0));
    EXPECT_EQ(p.read(0).weight, 10000);
    p.setLoad(200 + 1000, 0);
    EXPECT_EQ(p.read(0).weight, 2000);

    // The checked adjustment refuses a weight that is far off and takes one that is close.
    p.factoryCalibration();
    p.setLoad(5000, 0);
    EXPECT_FALSE(p.adjustSpan(true, 0));
    p.setLoad(10100, 0);
    EXPECT_TRUE(p.adjustSpan(true, 0));
    EXPECT_EQ(p.read(0).weight, 10000);

    // Nothing on the platter: no span can be taken.
    p.setLoad(0, 0);
    EXPECT_FALSE(p.adjustSpan(false, 0));
}

TEST(Platter, TwoWeightAdjustmentFixesGainAndZero) {
    Platter p(1);
    // Start from a board that reads 300 g heavy and 5 % strong.
    p.setLoad(-300, 0);
    ASSERT_TRUE(p.adjustZero(0));
    p.setLoad(10000 * 100 / 105 - 300, 0);
    ASSERT_TRUE(p.adjustSpan(false, 0));
    p.setLoad(7000, 0);
    ASSERT_NE(p.read(0).weight, 7000);

    EXPECT_FALSE(p.adjustSecondWeight(0)) << "the first weight comes first";
    p.setLoad(p.span().calibrateWeight, 0);
    ASSERT_TRUE(p.adjustFirstWeight(0));
    p.setLoad(p.span().secondWeight, 0);
    ASSERT_TRUE(p.adjustSecondWeight(0));
    for (int64_t load : {0, 5000, 7000, 25000}) {
        p.setLoad(load, 0);
        EXPECT_EQ(p.read(0).weight, load);
    }
}

}  // namespace
}  // namespace pondus::board
