// Mixing checksum digits with the session number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/auth_mixing.h"

namespace pondus {
namespace {

struct MixRow {
    const char *name;
    std::string digits;
    const char *session;
    std::string mixed;
};

TEST(ProtocolAuthMixing, Mix) {
    // clang-format off
    const std::vector<MixRow> rows = {
        {"zeros give the session digits, in capitals", "00000000", "1a2B3c4D", "1A2B3C4D"},
        {"sixteen characters use the session twice", std::string(16, '0'), "89abcdef",
         "89ABCDEF89ABCDEF"},
        {"lower-case digits", "abcdef12", "00000000", "ABCDEF12"},
        {"capital digits", "ABCDEF12", "00000000", "ABCDEF12"},
        {"exclusive-or per position", "FFFFFFFF", "0123abcd", "FEDC5432"},
        {"second half against the session again", "0000000011111111", "01234567",
         "0123456710325476"},
        // 'G' is 16, 16 ^ 1 = 17 gives 'H'; a zero byte is 0xD0 and comes back as 0x07.
        {"bytes that are no digits pass through the arithmetic", std::string("G\0" "000000", 8),
         "10000000", std::string("H\x07" "000000", 8)},
    };
    // clang-format on
    for (const MixRow &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<char> digits(row.digits.begin(), row.digits.end());
        mixWithSession(digits.data(), digits.size(), row.session);
        EXPECT_EQ(std::string(digits.begin(), digits.end()), row.mixed);
    }
}

}  // namespace
}  // namespace pondus
