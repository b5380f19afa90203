/*
 * Checks what callers see of the driver's state around an open that fails: the chosen family, the
 * last error text, the port name and the version. Settings come from a file in a temporary
 * directory, which has to be written before openScale reads it. The ports named there do not
 * exist, so each open ends with -1, and the error text shows how far it got. The driver is shared
 * by all tests and is reset after each one. Buffers are filled with a marker first, so that the
 * exact number of bytes written can be seen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/daily_log.h"
#include "pondus.h"
#include "support/driver_reset.h"
#include "support/temp_dir.h"

namespace pondus {
namespace {

class Lifecycle : public ::testing::Test {
protected:
    void TearDown() override { test::resetDriver(); }
};

TEST_F(Lifecycle, SetAdTypeIgnoresUnknownFamilies) {
    test::TempDir dir;
    // LogWrite=1 turns the log on, so the missing log file checked at the end means that there was
    // nothing to report and not that logging was off.
    dir.writeSettings("[config]\ncom_port=/dev/pondus-none\nStopBits=3\nLogWrite=1\n");
    EXPECT_EQ(setADtype(AD_TYPE_ORVEL), 2);
    // The return value is the argument even when it is ignored, so a caller cannot tell from it
    // whether the family changed.
    EXPECT_EQ(setADtype(5), 5);
    EXPECT_EQ(setADtype(-1), -1);
    // Still Orvel: the stop-bit key has no effect for it, so the open gets as far as the
    // device (which does not exist) and writes no log line.
    EXPECT_EQ(openScale(), -1);
    EXPECT_NE(std::string(getLastOpenError()).find("no such device"), std::string::npos);
    EXPECT_FALSE(dir.exists(dailyLogFileName()));
}

TEST_F(Lifecycle, ErrorMessages) {
    const char *expected[] = {"OK", "Checksum Error", "Command not support",
                              "Tare negative response", "ZeroReset negative response",
                              "Span switch OFF", "Other"};
    for (unsigned i = 0; i < 7; ++i) EXPECT_STREQ(getScaleErrorMessage(i), expected[i]);
    // Converts to the largest unsigned value, which has to fall to "Other" like any code past the
    // table.
    EXPECT_STREQ(getScaleErrorMessage(static_cast<unsigned>(-1)), "Other");
    EXPECT_STREQ(getScaleErrorMessage(1000), "Other");
}

TEST_F(Lifecycle, InformationalExportsRefuseNullAndKeepTheirSizes) {
    EXPECT_EQ(showVersion(nullptr), -1);
    EXPECT_EQ(getPort(nullptr), -1);
    EXPECT_EQ(getPortName(nullptr, 10), -1);
    char small[1];
    EXPECT_EQ(getPortName(small, 0), -1);

    unsigned char version[16];
    // The version is 15 characters and is written without a closing zero. Byte 15 must therefore
    // keep its 0xFF, and the text has to be read by its length.
    std::memset(version, 0xFF, sizeof version);
    ASSERT_EQ(showVersion(reinterpret_cast<char *>(version)), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(version), 15), "Zantor DLL v3.3");
    EXPECT_EQ(version[15], 0xFF);

    char port[8];
    // getPort fills six bytes with zeros when no name is known; the seventh has to stay 'x'.
    std::memset(port, 'x', sizeof port);
    ASSERT_EQ(getPort(port), 0);
    EXPECT_EQ(std::memcmp(port, "\0\0\0\0\0\0", 6), 0) << "empty before the first open";
    EXPECT_EQ(port[6], 'x');
}

TEST_F(Lifecycle, LongPortNamesAreKeptWhole) {
    test::TempDir dir;
    dir.writeSettings("[config]\ncom_port=COM12\n");
    EXPECT_EQ(openScale(), -1);  // this machine has no twelfth UART
    // COM numbers start at 1 and ttyS numbers at 0, so COM12 is looked up as ttyS11.
    EXPECT_NE(std::string(getLastOpenError()).find("/dev/ttyS11"), std::string::npos)
        << getLastOpenError();
    // Five characters and the zero just fill the six bytes that getPort writes.
    char port[6];
    ASSERT_EQ(getPort(port), 0);
    EXPECT_STREQ(port, "COM12");
    char name[4];
    // Returns the full length of 5 although only three characters and a zero fit. A result not
    // below the buffer size tells the caller that the name was cut.
    EXPECT_EQ(getPortName(name, sizeof name), 5);
    EXPECT_STREQ(name, "COM");
}

}  // namespace
}  // namespace pondus
