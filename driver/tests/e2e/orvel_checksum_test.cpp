// The checksum number written to an Orvel board and verified by it. Both ask the board for a
// fresh session number (read "s") and mix the digits with it, so both depend on the Orvel link
// taking the number from the board's reply.
#include <gtest/gtest.h>

#include <string>

#include "settings/settings_file.h"
#include "support/board_fixture.h"

namespace pondus {
namespace {

using test::BoardFixture;

TEST(OrvelChecksum, WriteAndVerifyWithTheBoardsSessionNumber) {
    BoardFixture fixture(AD_TYPE_ORVEL);
    fixture.openAndStart();

    size_t acks = fixture.acks();
    ASSERT_EQ(writeCheckSumToAD("0123456789abcdef", 16), 0) << "no session number from the link";
    EXPECT_EQ(fixture.ackAfter(acks), '0') << "the board took the number";
    // The board unmixed the digits with the session number it handed out, and the file keeps
    // that session number and the number as it was given.
    const std::string state = fixture.board->command("state");
    EXPECT_NE(state.find(" checksum=0123456789ABCDEF "), std::string::npos) << state;
    const std::string session = readProfileString(kSettingsPath, kSettingsSection, "SessionNum", "-", 64);
    EXPECT_NE(state.find(" session=" + session + " "), std::string::npos) << session << " / " << state;
    EXPECT_EQ(readProfileString(kSettingsPath, kSettingsSection, "CheckSumNum", "", 64),
              "0123456789abcdef");

    struct Row {
        const char *checksum;
        char verdict;  // the board's acknowledgement: '0' match, '1' no match
    };
    const Row rows[] = {
        {"", '0'},                  // the stored number
        {"0123456789ABCDEF", '0'},  // its first 8 digits are compared
        {"01234567", '0'},
        {"99999999", '1'},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.checksum);
        acks = fixture.acks();
        ASSERT_EQ(checkSumVerify(row.checksum), 0) << "no session number from the link";
        EXPECT_EQ(fixture.ackAfter(acks), row.verdict);
    }
}

}  // namespace
}  // namespace pondus
