// Authentication through the fake port: the refusals and their order, the session wait,
// the digit mixing on the line and the settings it keeps.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "driver_state.h"
#include "platform/settings_file.h"
#include "pondus.h"
#include "support/driver_reset.h"
#include "support/fake_port.h"
#include "support/temp_dir.h"

namespace pondus {
namespace {

using test::FakePort;
using Bytes = std::vector<uint8_t>;

class Authentication : public ::testing::Test {
protected:
    void SetUp() override { installPort(port); }
    void TearDown() override { test::resetDriver(); }

    // Plays the receive thread: a read request "s" is answered with this session number.
    void answerSessionWith(const char *session) {
        port->onWrite = [session](const Bytes &bytes) {
            if (bytes.size() == 5 && bytes[1] == 'R' && bytes[2] == 's') {
                std::memcpy(driver().sessionNumber, session, 8);
                driver().sessionReady = true;
            }
        };
    }
    // The payload of the last write frame on the line.
    std::string lastPayload() {
        const Bytes line = port->written();
        for (size_t i = line.size(); i-- > 0;) {
            if (line[i] == 0x02 && i + 1 < line.size() && line[i + 1] == 'W') {
                size_t end = i + 3;
                while (end < line.size() && line[end] != 0x03) ++end;
                return std::string(line.begin() + static_cast<long>(i) + 3,
                                   line.begin() + static_cast<long>(end));
            }
        }
        return "<none>";
    }
    test::TempDir dir;
    std::shared_ptr<FakePort> port = std::make_shared<FakePort>();
};

TEST_F(Authentication, RefusalsComeInOrderAndSendNothing) {
    struct Row {
        int adType;
        std::function<int()> call;
        int expected;
    };
    const Row rows[] = {
        {AD_TYPE_ZANTOR, readSessionNumber, -1},
        {AD_TYPE_SIVRA, readSessionNumber, -1},
        {AD_TYPE_QUAVIN, readSessionNumber, -1},
        {AD_TYPE_ZANTOR, [] { return writeCheckSumToAD(nullptr, 3); }, -1},  // the family first
        {AD_TYPE_TELVO, [] { return writeCheckSumToAD("1234567", 7); }, -2},
        {AD_TYPE_TELVO, [] { return writeCheckSumToAD("12345678901234567", 17); }, -2},
        {AD_TYPE_ORVEL, [] { return writeCheckSumToAD(nullptr, 8); }, -2},
        {AD_TYPE_TELVO, [] { return writeCheckSumToQuavin("12345678", 8); }, -1},
        {AD_TYPE_QUAVIN, [] { return writeCheckSumToQuavin("1234567890123456", 16); }, -2},
        {AD_TYPE_QUAVIN, [] { return checkSumVerify("12345678"); }, -1},
        {AD_TYPE_TELVO, [] { return checkSumVerify(nullptr); }, -2},
        {AD_TYPE_TELVO, [] { return checkSumVerify("12345"); }, -3},
        {AD_TYPE_TELVO, [] { return checkSumVerify(""); }, -2},  // nothing stored, no default
        {AD_TYPE_TELVO, [] { return checkSumVerifyQuavin(""); }, -1},
        {AD_TYPE_QUAVIN, [] { return checkSumVerifyQuavin(nullptr); }, -2},
        {AD_TYPE_QUAVIN, [] { return checkSumVerifyQuavin("123456789"); }, -3},
        {AD_TYPE_ZANTOR, checkSumVerifyOrvel, -2},  // no code configured
    };
    int index = 0;
    for (const Row &row : rows) {
        setADtype(row.adType);
        EXPECT_EQ(row.call(), row.expected) << "row " << index;
        EXPECT_TRUE(port->written().empty()) << "row " << index;
        ++index;
    }
}

TEST_F(Authentication, GivesUpWhenNoSessionNumberArrives) {
    setADtype(AD_TYPE_TELVO);
    EXPECT_EQ(checkSumVerify("0123456789abcdef"), -2);
    // XOFF, the request "s", XON after the pause, and nothing after the wait.
    EXPECT_EQ(port->written(), (Bytes{0x13, 0x02, 'R', 's', 0x03, 0x22, 0x11}));
}

TEST_F(Authentication, WriteMixesWithTheSessionAndKeepsTheNumber) {
    setADtype(AD_TYPE_TELVO);
    answerSessionWith("0A1B2C3D");
    ASSERT_EQ(writeCheckSumToAD("1234abcd", 8), 0);
    // 1^0 2^A 3^1 4^B a^2 b^C c^3 d^D, then "0" mixed with each session digit is that digit.
    EXPECT_EQ(lastPayload(), "182F87F0" "0A1B2C3D");
    EXPECT_EQ(readProfileString("./pondus.ini", "config", "SessionNum", "", 255), "0A1B2C3D");
    EXPECT_EQ(readProfileString("./pondus.ini", "config", "CheckSumNum", "", 255), "1234abcd");

    // Verifying with the stored number sends what the same 8 digits give: capitals,
    // whatever case they were written in.
    answerSessionWith("FFFFFFFF");
    ASSERT_EQ(checkSumVerify(""), 0);
    const std::string stored = lastPayload();
    ASSERT_EQ(checkSumVerify("1234ABCD"), 0);
    EXPECT_EQ(lastPayload(), stored);
    EXPECT_EQ(stored, "EDCB5432");
    ASSERT_EQ(checkSumVerify("1234ABCD99999999"), 0);
    EXPECT_EQ(lastPayload(), stored) << "16 digits send the same 8 as their first 8";
}

TEST_F(Authentication, QuavinNumbersTravelUnchanged) {
    setADtype(AD_TYPE_QUAVIN);
    ASSERT_EQ(writeCheckSumToQuavin("89abcdef", 8), 0);
    EXPECT_EQ(lastPayload(), "89abcdef");
    EXPECT_EQ(readProfileString("./pondus.ini", "config", "CheckSumNum", "", 255), "89abcdef");
    EXPECT_EQ(readProfileString("./pondus.ini", "config", "SessionNum", "none", 255), "none");
    ASSERT_EQ(checkSumVerifyQuavin(""), 0);
    EXPECT_EQ(lastPayload(), std::string(8, '\0'));
}

TEST_F(Authentication, SecretsComeFromTheSettings) {
    dir.writeSettings("[config]\nOrvelVerifyCode=C0FFEE42\nDefaultCheckSumNum=00112233\n");
    setADtype(AD_TYPE_SIVRA);
    ASSERT_EQ(checkSumVerifyOrvel(), 0);
    EXPECT_EQ(lastPayload(), "C0FFEE42");
    EXPECT_NE(port->written().back(), 0x11) << "the stream stays stopped";

    setADtype(AD_TYPE_TELVO);
    answerSessionWith("00000000");
    ASSERT_EQ(checkSumVerify(""), 0);
    EXPECT_EQ(lastPayload(), "00112233");
}

TEST_F(Authentication, AMisconfiguredSecretSendsNothing) {
    setADtype(AD_TYPE_TELVO);
    answerSessionWith("00000000");
    for (const char *value : {"C0FFEE4", "C0FFEE423", "C0FFEE4G", ""}) {
        dir.writeSettings(std::string("[config]\nOrvelVerifyCode=") + value +
                          "\nDefaultCheckSumNum=" + value + "\n");
        EXPECT_EQ(checkSumVerifyOrvel(), -2) << value;
        EXPECT_EQ(checkSumVerify(""), -2) << value;
    }
    EXPECT_TRUE(port->written().empty());
}

TEST_F(Authentication, ANumberThatCannotBeStoredIsNotSent) {
    test::TempDir dir;
    // A settings "file" that is a folder takes no value.
    ASSERT_EQ(mkdir("pondus.ini", 0700), 0);
    setADtype(AD_TYPE_QUAVIN);
    EXPECT_EQ(writeCheckSumToQuavin("12345678", 8), PONDUS_NOT_STORED);
    setADtype(AD_TYPE_TELVO);
    answerSessionWith("0A1B2C3D");
    EXPECT_EQ(writeCheckSumToAD("12345678", 8), PONDUS_NOT_STORED);
    const Bytes line = port->written();
    EXPECT_EQ(std::count(line.begin(), line.end(), '*'), 0) << "the board got a number the file lacks";
}

}  // namespace
}  // namespace pondus
