// Authentication through the fake port: the refusals and their order, the session wait,
// the digit mixing on the line and the settings it keeps.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <cstring>
#include <memory>
#include <string>

#include "driver_state.h"
#include "platform/posix/settings_lock.h"
#include "pondus.h"
#include "settings/settings_file.h"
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

int refuseEveryLock(int, int) {
    errno = ENOLCK;
    return -1;
}

TEST_F(Authentication, ANumberThatCannotBeStoredIsNotSent) {
    struct Row {
        const char *why;
        std::function<void()> prepare;
        std::function<void()> undo;
    };
    const Row rows[] = {
        // A settings "file" that is a folder takes no value.
        {"the file is a folder", [] { ASSERT_EQ(mkdir("pondus.ini", 0700), 0); }, [] {}},
        // Writing without the lock could undo another writer's keys.
        {"its lock is refused",
         [] { replaceSettingsLockFunction(refuseEveryLock); },
         [] { replaceSettingsLockFunction(nullptr); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        test::TempDir dir;
        port = std::make_shared<FakePort>();
        installPort(port);
        row.prepare();
        setADtype(AD_TYPE_QUAVIN);
        EXPECT_EQ(writeCheckSumToQuavin("12345678", 8), PONDUS_NOT_STORED);
        setADtype(AD_TYPE_TELVO);
        port->onWrite = [](const Bytes &bytes) {
            if (bytes.size() == 5 && bytes[1] == 'R' && bytes[2] == 's') {
                std::memcpy(driver().sessionNumber, "0A1B2C3D", 8);
                driver().sessionReady = true;
            }
        };
        EXPECT_EQ(writeCheckSumToAD("12345678", 8), PONDUS_NOT_STORED);
        row.undo();
        const Bytes line = port->written();
        EXPECT_EQ(std::count(line.begin(), line.end(), '*'), 0)
            << "the board got a number the file lacks";
        EXPECT_FALSE(dir.exists("pondus.ini") && readProfileValue("./pondus.ini", "config",
                                                                  "CheckSumNum", 64))
            << "the number is in the file";
    }
}

// The caller's text need not end with a zero byte: exactly `length` characters are the
// number, on the line and in the file, and nothing after them is read.
TEST_F(Authentication, TheNumberIsExactlyItsLength) {
    struct Row {
        const char *what;
        int adType;
        std::string buffer;  // exactly these bytes on the heap, no zero byte after them
        int length;
        int result;
        std::string stored;   // CheckSumNum afterwards ("-" none)
        std::string payload;  // the "*" frame's payload ("<none>" none)
    };
    const Row rows[] = {
        {"8 of 16 characters", AD_TYPE_TELVO, "0123ABCD77777777", 8, 0, "0123ABCD",
         // Mixed with the session "00000000": as typed, capitals, padded with "0".
         "0123ABCD00000000"},
        {"12 characters and no zero byte", AD_TYPE_TELVO, "0123456789ab", 12, 0, "0123456789ab",
         "0123456789AB0000"},
        {"16 characters and no zero byte", AD_TYPE_ORVEL, "0123456789abcdef", 16, 0,
         "0123456789abcdef", "0123456789ABCDEF"},
        {"Quavin, 8 of 12", AD_TYPE_QUAVIN, "89abcdefGGGG", 8, 0, "89abcdef", "89abcdef"},
        {"Quavin, 8 and no zero byte", AD_TYPE_QUAVIN, "89abcdef", 8, 0, "89abcdef", "89abcdef"},
        // A text that ends before its length is a wrong length: nothing is sent or stored.
        {"a zero byte within the length", AD_TYPE_TELVO, std::string("0123\0ABCDEF", 11), 8, -2,
         "-", "<none>"},
        {"Quavin, a zero byte within the length", AD_TYPE_QUAVIN, std::string("0123456\0", 8), 8,
         -2, "-", "<none>"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        test::TempDir dir;
        port = std::make_shared<FakePort>();
        installPort(port);
        answerSessionWith("00000000");
        setADtype(row.adType);
        const std::unique_ptr<char[]> text(new char[row.buffer.size()]);
        std::memcpy(text.get(), row.buffer.data(), row.buffer.size());
        const int result = row.adType == AD_TYPE_QUAVIN
                               ? writeCheckSumToQuavin(text.get(), row.length)
                               : writeCheckSumToAD(text.get(), row.length);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(readProfileString("./pondus.ini", "config", "CheckSumNum", "-", 255), row.stored);
        EXPECT_EQ(lastPayload(), row.payload);
        if (row.result != 0) {
            EXPECT_TRUE(port->written().empty());
        }
    }
}

// Only hexadecimal digits: a blank or a quote would go to the board as given but come back
// from the file trimmed or unquoted, and never verify.
TEST_F(Authentication, ANumberOfOtherCharactersIsRefused) {
    answerSessionWith("00000000");
    for (const int adType : {AD_TYPE_TELVO, AD_TYPE_QUAVIN}) {
        for (const char *number : {" 1234567", "\"123456\"", "1234567 ", "zzzzzzzz", "1234-678"}) {
            SCOPED_TRACE(std::to_string(adType) + " '" + number + "'");
            setADtype(adType);
            EXPECT_EQ(adType == AD_TYPE_QUAVIN ? writeCheckSumToQuavin(number, 8)
                                               : writeCheckSumToAD(number, 8),
                      -2);
            EXPECT_TRUE(port->written().empty());
            EXPECT_FALSE(dir.exists("pondus.ini"));
        }
    }
}

// A number whose frame did not reach the line is not in the board, so the file keeps the
// values that go with the number the board holds.
TEST_F(Authentication, AFrameNotWrittenLeavesTheFileAsItWas) {
    struct Row {
        const char *what;
        int adType;
        std::string settings;
    };
    const Row rows[] = {
        {"Telvo, numbers stored before", AD_TYPE_TELVO,
         "[config]\ncom_port=COM2\nSessionNum=11112222\nCheckSumNum=AAAABBBB\nLogWrite=0\n"},
        {"Telvo, none stored before", AD_TYPE_TELVO, "[config]\ncom_port=COM2\n"},
        {"Quavin, a number stored before", AD_TYPE_QUAVIN,
         "[config]\nCheckSumNum=AAAABBBB\n\n[other]\nx=1\n"},
        {"Quavin, none stored before", AD_TYPE_QUAVIN, "[config]\ncom_port=COM2\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        test::TempDir dir;
        dir.writeSettings(row.settings);
        // The till's user reads the file; a technician may write it as root.
        ASSERT_EQ(chmod("pondus.ini", 0640), 0);
        const bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(chown("pondus.ini", 4321, 4322), 0);
        }
        port = std::make_shared<FakePort>();
        installPort(port);
        setADtype(row.adType);
        int result = 0;
        if (row.adType == AD_TYPE_QUAVIN) {
            port->failWrites = true;
            result = writeCheckSumToQuavin("12345678", 8);
        } else {
            // The session request goes out and is answered; every write after it fails.
            answerSessionWith("0A1B2C3D");
            const auto answer = port->onWrite;
            port->onWrite = [this, answer](const Bytes &bytes) {
                answer(bytes);
                if (driver().sessionReady) port->failWrites = true;
            };
            result = writeCheckSumToAD("12345678", 8);
        }
        EXPECT_EQ(result, -1);
        const Bytes line = port->written();
        EXPECT_EQ(std::count(line.begin(), line.end(), '*'), 0);
        EXPECT_EQ(dir.readFile("pondus.ini"), row.settings);
        struct stat after {};
        ASSERT_EQ(stat("pondus.ini", &after), 0);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        if (root) {
            EXPECT_EQ(after.st_uid, 4321u);
            EXPECT_EQ(after.st_gid, 4322u);
        }
    }
}

}  // namespace
}  // namespace pondus
