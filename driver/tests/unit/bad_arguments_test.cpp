// Every export called with bad arguments or in the wrong state gives a defined result and
// never crashes.
#include <gtest/gtest.h>

#include <functional>

#include "pondus.h"
#include "support/driver_reset.h"
#include "support/temp_dir.h"

namespace pondus {
namespace {

// The exports take no handle and share one driver, so the reset in TearDown, which also runs after
// a failed assertion, keeps one test's state out of the next.
class BadArguments : public ::testing::Test {
protected:
    void TearDown() override { test::resetDriver(); }
    test::TempDir dir;  // no settings file, no port
};

// The rows run in order against the same driver with no reset between them. "stopScale twice" and
// "exitScale twice" therefore depend on the row before each, and moving or removing a row can
// change what its neighbour tests.
TEST_F(BadArguments, NoPortNoStart) {
    struct Row {
        const char *name;
        std::function<int()> call;
        int expected;
    };
    const Row rows[] = {
        {"ScaleXonOff", [] { return ScaleXonOff(17); }, -1},
        {"stopScale before any start", stopScale, -1},
        {"stopScale twice", stopScale, -1},
        {"startScale without port", startScale, -1},
        {"setOneTouchTare", setOneTouchTare, -1},
        {"zeroResetPowerOn", zeroResetPowerOn, -1},
        {"readAdVersion", readAdVersion, -1},
        {"switchScaleOrvel", [] { return switchScaleOrvel(-7); }, -1},
        {"setDigitalTare negative", [] { return setDigitalTare(-1); }, -1},
        {"sendDCmd null", [] { return sendDCmd(nullptr); }, -1},
        {"getPort null", [] { return getPort(nullptr); }, -1},
        {"getPortName negative size", [] {
             // The buffer itself is valid, so only the negative size can be at fault here.
             char buffer[4];
             return getPortName(buffer, -5);
         }, -1},
        {"showVersion null", [] { return showVersion(nullptr); }, -1},
        {"readStableWeight null", [] { return readStableWeight(nullptr, 10); }, PONDUS_STABLE_BAD_ARGUMENT},
        {"readStableWeight not running", [] {
             // With a valid target the stopped state is what gets reported, even though the time
             // of -5 is odd too; the row above shows that a null target gives the other code.
             ScaleData data;
             return readStableWeight(&data, -5);
         }, PONDUS_STABLE_NOT_RUNNING},
        {"exitScale without open", exitScale, 0},
        {"exitScale twice", exitScale, 0},
        {"setADtype out of range", [] { return setADtype(99); }, 99},
        {"listPorts null", [] { return listPorts(nullptr, 10) > 0 ? 0 : -1; }, 0},
    };
    for (const Row &row : rows) EXPECT_EQ(row.call(), row.expected) << row.name;
    EXPECT_EQ(getScaleData(nullptr), nullptr);
    EXPECT_STREQ(getScaleErrorMessage(0xFFFFFFFFu), "Other");
}

TEST_F(BadArguments, StartTwiceAndStopTwice) {
    // Without a port the thread idles; a second start replaces the first.
    EXPECT_EQ(startScaleWnd(nullptr), 0);
    EXPECT_EQ(startScaleWnd(nullptr), 0);
    // The family changes while a started thread exists, so the next start has to replace a thread
    // begun under another family.
    setADtype(AD_TYPE_ORVEL);
    EXPECT_EQ(startScaleWnd(nullptr), 0);
    EXPECT_EQ(stopScale(), -1) << "the thread ends; the XOFF byte has no port";
    EXPECT_EQ(stopScale(), -1);
    PondusWindow empty{nullptr, nullptr};  // a window without a post function is silent
    // No stop comes before exitScale here, so the exit also has to deal with a start that is still
    // in effect.
    EXPECT_EQ(startScaleWnd(&empty), 0);
    EXPECT_EQ(exitScale(), 0);
}

}  // namespace
}  // namespace pondus
