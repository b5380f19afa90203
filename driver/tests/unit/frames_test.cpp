#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pondus.h"
#include "protocol/bcc.h"
#include "protocol/frames.h"

namespace pondus {
namespace {

struct BccRow {
    std::vector<uint8_t> frame;  // start byte through end byte
    uint8_t expected[5];         // by AD type 0..4
};

TEST(Frames, BlockCheckByFamily) {
    const BccRow rows[] = {
        {{0x02, 'R', 'F', 0x03}, {0x17, 0x17, 0x15, 0x14, 0x14}},
        // 'R' ^ 'C' is XON: the Sivra and Quavin rule moves it to 0x31.
        {{0x02, 'R', 'C', 0x03}, {0x12, 0x12, 0x10, 0x31, 0x31}},
        // 'W' ^ 'T' is 0x03, the end byte: moved to 0x23.
        {{0x02, 'W', 'T', 0x03}, {0x00, 0x00, 0x02, 0x23, 0x23}},
        // Sivra and Quavin: a raw 0x00 becomes 0x20 as well.
        {{0x02, 'W', 'W', 0x03}, {0x03, 0x03, 0x01, 0x20, 0x20}},
        // Two bytes or fewer.
        {{0x02, 0x03}, {0x03, 0x03, 0x01, 0x20, 0x20}},
    };
    for (const BccRow &row : rows) {
        for (int type = 0; type <= 4; ++type) {
            EXPECT_EQ(computeBcc(type, row.frame.data(), row.frame.size()), row.expected[type])
                << "type " << type << " frame byte 2 " << static_cast<int>(row.frame[1]);
        }
    }
}

TEST(Frames, ReadRequestAndWriteFrame) {
    EXPECT_EQ(buildReadRequest(AD_TYPE_SIVRA, 'C'),
              (std::array<uint8_t, 5>{0x02, 'R', 'C', 0x03, 0x31}));

    uint8_t frame[kWriteFrameCapacity];
    const uint8_t payload[] = {'0', '0', '2', '5', '0', '0'};
    ASSERT_EQ(buildWriteFrame(AD_TYPE_TELVO, 'U', payload, 6, frame), 11u);
    const std::vector<uint8_t> expected{0x02, 'W', 'U', '0', '0', '2', '5', '0', '0', 0x03};
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + 10), expected);
    EXPECT_EQ(frame[10], computeBcc(AD_TYPE_TELVO, frame, 10));

    // A length below 1 sends no payload; more than fits the frame is refused.
    EXPECT_EQ(buildWriteFrame(AD_TYPE_ZANTOR, 'T', payload, -3, frame), 5u);
    std::vector<uint8_t> big(44, '0');
    EXPECT_EQ(buildWriteFrame(AD_TYPE_ZANTOR, 'C', big.data(), 44, frame), 0u);
    EXPECT_EQ(buildWriteFrame(AD_TYPE_ZANTOR, 'C', big.data(), 43, frame), 48u);
}

TEST(Frames, FormatDecimal) {
    struct Row {
        unsigned long long value;
        int count;
        std::string expected;
    };
    const Row rows[] = {
        {2500, 8, "00002500"},
        {123456789, 8, "23456789"},  // the leading digit is dropped
        {2500, 6, "002500"},
        {7, 1, "7"},
        {0, 4, "0000"},
    };
    for (const Row &row : rows) {
        std::string buffer(static_cast<size_t>(row.count), '#');
        formatDecimal(buffer.data(), row.value, row.count);
        EXPECT_EQ(buffer, row.expected) << row.value;
    }
    char untouched[2] = {'#', '#'};
    formatDecimal(untouched, 5, 0);
    EXPECT_EQ(untouched[0], '#');
}

TEST(Frames, LogTexts) {
    EXPECT_EQ(readRequestLogText(buildReadRequest(AD_TYPE_ZANTOR, 'F')),
              "0x2,0x52,0x46,0x3,0x17");
    uint8_t frame[kWriteFrameCapacity];
    size_t size = buildWriteFrame(AD_TYPE_SIVRA, 'T', nullptr, 0, frame);
    EXPECT_EQ(writeFrameLogText(frame, size), "0x2,0x57,0x54,0x3,0x23,");

    // The checksum frames keep their command byte and length visible, nothing else.
    const uint8_t secret[] = {'1', '2', 'A', 'B'};
    size = buildWriteFrame(AD_TYPE_TELVO, '*', secret, 4, frame);
    EXPECT_EQ(writeFrameLogText(frame, size), "0x2,0x57,0x2a,0x**,0x**,0x**,0x**,0x3,0x**,");
    size = buildWriteFrame(AD_TYPE_TELVO, 'd', secret, 4, frame);
    EXPECT_EQ(writeFrameLogText(frame, size).substr(0, 15), "0x2,0x57,0x64,0");
    EXPECT_EQ(writeFrameLogText(frame, size).find("0x31"), std::string::npos);
}

}  // namespace
}  // namespace pondus
