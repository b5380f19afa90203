#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "pondus.h"
#include "protocol/weight_frame_check.h"

namespace pondus {
namespace {

TEST(ProtocolWeightFrameCheck, FieldsHoldOnlyWhatTheBoardWrites) {
    struct Row {
        const char *name;
        int adType;
        std::string frame;  // start byte through end byte
        bool wellFormed;
    };
    const Row rows[] = {
        {"short form", AD_TYPE_ZANTOR, "\x02" "0-0012.5\rm0000.0\rm100\x03", true},
        {"long form", AD_TYPE_SIVRA, "\x02" "00012.5\rm0.0\ra123\rm4567\rm1?0\x03", true},
        {"count mode", AD_TYPE_QUAVIN, "\x02" "a10\rm20\rm100\x03", true},
        {"Telvo hex status", AD_TYPE_TELVO, "\x02" "0  12,5\rm0\rm0d02\x03", true},
        {"letter in the weight", AD_TYPE_ZANTOR, "\x02" "0001x.5\rm0.0\rm100\x03", false},
        {"control byte in the tare", AD_TYPE_SIVRA, "\x02" "0001.5\rm\x10" "0.0\rm100\x03", false},
        {"a CR turned into '-' merges fields", AD_TYPE_SIVRA, "\x02" "00.5\rm0.0-a236\rm1\rm100\x03", false},
        {"status outside the table", AD_TYPE_ZANTOR, "\x02" "01.5\rm0.0\rm1\x11" "0\x03", false},
        {"Telvo status not hex", AD_TYPE_TELVO, "\x02" "01.5\rm0.0\rm0G02\x03", false},
        {"no CR after the weight", AD_TYPE_ZANTOR, "\x02" "01.5m0.0m100\x03", false},
        {"count text with a letter", AD_TYPE_ZANTOR, "\x02" "a1O\rm20\rm100\x03", false},
        // Fields must fit their place in the reading, as it shows them (leading zeros cut).
        {"weight of 8 characters", AD_TYPE_ZANTOR, "\x02" "0-1234567\rm0\rm100\x03", true},
        {"weight of 9 characters", AD_TYPE_ZANTOR, "\x02" "0-12345678\rm0\rm100\x03", false},
        {"leading zeros do not count", AD_TYPE_ZANTOR, "\x02" "0000012345.67\rm0\rm100\x03", true},
        {"tare of 9 characters", AD_TYPE_TELVO, "\x02" "01.5\rm123456.789\rm0100\x03", false},
        {"count beyond 32 bits", AD_TYPE_SIVRA, "\x02" "a2147483648\rm20\rm100\x03", false},
        {"largest count", AD_TYPE_SIVRA, "\x02" "a2147483647\rm-2147483648\rm100\x03", true},
        {"count with a decimal point", AD_TYPE_QUAVIN, "\x02" "a12.5\rm20\rm100\x03", false},
        {"status beyond its buffer", AD_TYPE_ZANTOR,
         "\x02" "01.5\rm0\rm" + std::string(32, '0') + "\x03", false},
    };
    for (const Row &row : rows) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(row.frame.data());
        EXPECT_EQ(weightFrameIsWellFormed(row.adType, bytes, row.frame.size() - 1), row.wellFormed)
            << row.name;
    }
}

TEST(ProtocolWeightFrameCheck, OrvelFramesHoldOnlyWhatTheBoardWrites) {
    const std::pair<std::string, bool> rows[] = {
        {"\x02" "x12.5\r" "40.0\r\n" "0D02\x03", true},
        {"\x02" "a-0001.50\r" "40.0\ra100\ri200\r\n" "0102\x03", true},
        {"\x02" "x00qr.500\r" "40.0\r\n" "0102\x03", false},      // letters in the weight
        {"\x02" "x123456789\r" "40.0\r\n" "0102\x03", false},     // 9 characters
        // A byte that opens no field is passed over up to the next marker, as the parser does:
        // here the status, so the frame has no tare. The block check covers the whole frame,
        // so the board sent it so.
        {"\x02" "x12.5\r" "5" "0.0\r\n" "0102\x03", true},
        {"\x02" "x12.5\r" "5" "0.0\r\n" "0102 \x03", false},     // status of five characters
        {"\x02" "x12.5\r" "40.0\r\n" "0G02\x03", false},          // status not hexadecimal
        {"\x02" "x12.5\r" "40.0\ra1x\r\n" "0102\x03", false},    // count with a letter
        {"\x02" "x12.5\x03", false},                                 // the weight never closed
        {"\x02" "x12.5\r" "40.0\r\x03", false},  // no status: an end byte came early
        {"\x02" "\x02" "12.5\r" "40.0\r\n" "0102\x03", false},  // joined to a stray start byte
        {"\x02" "x12.5\r" "40\x00" ".0\r\n" "0102\x03", false},  // a zero byte ends the parse
    };
    for (const auto &[frame, wellFormed] : rows) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(frame.data());
        EXPECT_EQ(orvelWeightFrameIsWellFormed(bytes, frame.size()), wellFormed) << frame;
    }
}

}  // namespace
}  // namespace pondus
