#include <gtest/gtest.h>

#include <string>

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
    };
    for (const Row &row : rows) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(row.frame.data());
        EXPECT_EQ(weightFrameIsWellFormed(row.adType, bytes, row.frame.size() - 1), row.wellFormed)
            << row.name;
    }
}

}  // namespace
}  // namespace pondus
