// The span payload of the "D" command per board family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/span_layout.h"

namespace pondus {
namespace {

// A refused payload and a named misfit are separate expectations: an unknown board family is
// refused although no field is to blame, so both are null there.
struct SpanRow {
    const char *name;
    int adType;
    SpanData span;
    const char *payload;  // nullptr: refused
    const char *misfit;   // the caption named to the operator, nullptr when all fit
};

TEST(ProtocolSpanLayout, Payloads) {
    // Zantor sends widths 8, 8, 8, 2 and 2, 28 characters in all. Telvo sends 6, 6, 4 and 4, 20 in
    // all, and leaves out the second weight, so an eight-digit value there does no harm.
    const SpanData example{3000, 2000, 0, 5, 2};
    // clang-format off
    const std::vector<SpanRow> rows = {
        {"Zantor", AD_TYPE_ZANTOR, example, "0000300000002000000000000502", nullptr},
        {"Quavin as Zantor", AD_TYPE_QUAVIN, example, "0000300000002000000000000502", nullptr},
        {"Telvo: calibrate weight first, no second weight", AD_TYPE_TELVO, example,
         "00200000300000050002", nullptr},
        {"Orvel as Telvo", AD_TYPE_ORVEL, {1, 2, 99999999, 3, 4}, "00000200000100030004",
         nullptr},
        {"largest values", AD_TYPE_SIVRA, {99999999, 99999999, 99999999, 99, 99},
         "9999999999999999999999999999", nullptr},
        {"nine digits refused, not cut", AD_TYPE_ZANTOR, {100000000, 0, 0, 0, 0}, nullptr,
         "Full Weight"},
        {"e1 of three digits", AD_TYPE_ZANTOR, {0, 0, 0, 0, 100}, nullptr, "e1"},
        {"second weight negative", AD_TYPE_ZANTOR, {0, 0, -1, 0, 0}, nullptr, "2nd Weight"},
        {"Telvo names the first misfit in sending order", AD_TYPE_TELVO,
         {1000000, 1000000, 0, 0, 0}, nullptr, "Calibrate weight"},
        {"Telvo e2 of five digits", AD_TYPE_TELVO, {0, 0, 0, 10000, 0}, nullptr, "e2"},
        {"no board family", 5, example, nullptr, nullptr},
    };
    // clang-format on
    for (const SpanRow &row : rows) {
        SCOPED_TRACE(row.name);
        char out[kLongestSpanPayload + 1];
        // Fills the whole buffer without a terminator, so a refused build can be seen to have left
        // the first byte alone.
        std::string(sizeof out, '#').copy(out, sizeof out);
        const int length = buildSpanPayload(row.adType, &row.span, out, sizeof out);
        if (row.payload == nullptr) {
            EXPECT_EQ(length, -1);
            EXPECT_EQ(out[0], '#');
        } else {
            EXPECT_EQ(length, static_cast<int>(std::string(row.payload).size()));
            EXPECT_STREQ(out, row.payload);
        }
        const char *misfit = spanFieldThatDoesNotFit(row.adType, &row.span);
        // EXPECT_STREQ accepts null on both sides as equal, which covers the rows where every
        // field fits.
        EXPECT_STREQ(misfit, row.misfit);
    }
    char small[20];
    EXPECT_EQ(buildSpanPayload(AD_TYPE_ZANTOR, &example, small, sizeof small), -1);
    // Twenty characters fill the buffer exactly and leave no room for a terminator, which is why
    // the result is compared by length below. The 28 characters for Zantor are refused, not cut.
    EXPECT_EQ(buildSpanPayload(AD_TYPE_TELVO, &example, small, sizeof small), 20);
    EXPECT_EQ(std::string(small, sizeof small), "00200000300000050002");
    EXPECT_EQ(buildSpanPayload(AD_TYPE_ZANTOR, nullptr, small, sizeof small), -1);
}

}  // namespace
}  // namespace pondus
