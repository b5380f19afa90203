// Weight frames of every family into ScaleData: Zantor/Sivra/Quavin, Telvo and Orvel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/orvel_frame.h"
#include "protocol/weight_frame_check.h"
#include "protocol/weight_parser.h"

namespace pondus {
namespace {

// The control characters are macros so that they join neighbouring literals at compile time.
// Keeping them apart matters for the hexadecimal ones: an escape such as \x02 takes in every
// hexadecimal digit after it, so "\x02a10" would be one oversized escape, while STX "a" "10" is
// the byte 2 followed by the text a10.
#define STX "\x02"
#define ETX "\x03"
#define CR "\r"
// Closes no field, unlike CR: in the Orvel rows it stands where the status begins.
#define LF "\n"

// Frames may hold zero bytes, so they are taken with their literal's full length.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
    // N counts the literal's terminating zero, which is no part of the frame: bytes(STX "0") has N
    // = 3 and gives 2 bytes. A string built from the pointer alone would also stop at a zero byte
    // inside the frame.
    return std::string(literal, N - 1);
}

// The bit order here, the names in flagNames(unsigned) and the values in flagNames(const ScaleData
// &) must stay the same; a flag moved in one place alone would be reported under another's name.
enum Flag : unsigned {
    kOverflow = 1u << 0,
    kUnderflow = 1u << 1,
    kStable = 1u << 2,
    kZero = 1u << 3,
    kDigTare = 1u << 4,
    kNet = 1u << 5,
    kSpan = 1u << 6,
    kPresetTare = 1u << 7,
    // The flags as previousReading() sets them, expected wherever a parse stops before it reaches
    // the status.
    kAll = 0xFFu,
};

// Spells the bits out so that a failed comparison prints words instead of a number: kStable |
// kZero is 0b1100, bits 2 and 3, and gives "stable zero". No flags give an empty text.
std::string flagNames(unsigned flags) {
    static const char *const names[] = {"overflow", "underflow", "stable", "zero",
                                        "digTare",  "net",       "span",   "presetTare"};
    std::string text;
    for (unsigned i = 0; i < 8; ++i) {
        if (flags & (1u << i)) {
            text += text.empty() ? names[i] : std::string(" ") + names[i];
        }
    }
    return text;
}

// Reduces the record's eight separate fields to the same text as the expected bits. A field
// holding something other than 0 or 1 gives, say, "flag value 2", which matches no list of names,
// so a raw masked bit stored by a parser fails the row instead of passing as true.
std::string flagNames(const ScaleData &r) {
    const int32_t values[] = {r.overflow, r.underflow, r.stable, r.zero,
                              r.digTare,  r.net,       r.span,   r.presetTare};
    std::string text;
    for (int32_t value : values) {
        if (value != 0 && value != 1) {
            return "flag value " + std::to_string(value);
        }
    }
    unsigned flags = 0;
    for (unsigned i = 0; i < 8; ++i) {
        // Bit i stands for values[i], so this array's order decides which Flag each field is
        // compared with.
        flags |= values[i] ? 1u << i : 0u;
    }
    return flagNames(flags);
}

// What the record held before the frame: every row can tell a field left alone from one written.
constexpr const char *kOldWeight = "9.99";
// The four old values differ from one another and from what the frames parsed over them carry, so
// a stale field cannot pass for a parsed one.
constexpr const char *kOldTare = "1.11";
constexpr int32_t kOldInner = 77;
constexpr int32_t kOldAd = 88;

// Starts from a zeroed record, so the reserved and filler fields are 0 as checkRows expects at the
// end.
ScaleData previousReading() {
    ScaleData r{};
    std::strcpy(r.weight, kOldWeight);
    std::strcpy(r.tare, kOldTare);
    r.innerCount = kOldInner;
    r.adCount = kOldAd;
    // Set to 1 so that a flag the status must clear is told apart from one the parser never wrote;
    // over a cleared record both would read 0.
    r.overflow = r.underflow = r.stable = r.zero = r.digTare = r.net = r.span = r.presetTare = 1;
    return r;
}

// One frame and the whole record expected after it, not only the return value. When the parse
// fails, the fields before the fault hold the frame's values and the later ones what the record
// held before.
struct ParseRow {
    const char *name;
    std::string frame;
    int result;
    const char *weight;
    const char *tare;
    int32_t innerCount;
    int32_t adCount;
    unsigned flags;
};

using Parser = int (*)(const uint8_t *, size_t, ScaleData *);

// Runs any function of the Parser shape, so the plain parsers and readOrvelAsTheLinkDoes share the
// same checks. The caller picks the starting record: previousReading() shows which fields are left
// alone, ScaleData{} shows what a frame gives by itself.
void checkRows(Parser parse, const ScaleData &before, const std::vector<ParseRow> &rows) {
    for (const ParseRow &row : rows) {
        // Names the row in failures raised inside parse as well, which readOrvelAsTheLinkDoes
        // relies on for its own expectations.
        SCOPED_TRACE(row.name);
        // Exactly the frame's bytes on the heap, so a read past its length is caught.
        const std::vector<uint8_t> frame(row.frame.begin(), row.frame.end());
        // A new copy for each row, so nothing one frame stored reaches the next.
        ScaleData record = before;
        // An expectation, not an assertion: the fields are still compared after a wrong result,
        // and they show how far the parse went.
        EXPECT_EQ(parse(frame.data(), frame.size(), &record), row.result);
        // Compares up to the terminating zero, so a text cut to 8 characters must also be closed
        // after the eighth.
        EXPECT_STREQ(record.weight, row.weight);
        EXPECT_STREQ(record.tare, row.tare);
        EXPECT_EQ(record.innerCount, row.innerCount);
        EXPECT_EQ(record.adCount, row.adCount);
        EXPECT_EQ(flagNames(record), flagNames(row.flags));
        // The OR is 0 only if all four are 0; a text or number written past its field into one of
        // these shows up here.
        EXPECT_EQ(record.reserved1 | record.reserved2 | record.filler[0] | record.filler[1], 0);
    }
}

// The negative results tell where the parse stopped: -2 at the weight, -3 at the tare, -4 and -5
// at the two counts, -6 at the status. With a counts block the result is 1, without one 0. An
// empty status still counts as a status and clears all eight flags, whereas a parse that fails
// leaves them at kAll.
TEST(ProtocolWeightParser, ZantorFamilyFrames) {
    // Only the first 31 characters of a count reach the conversion: the 5 is the 32nd.
    const std::string longCount = std::string(31, '0') + "5";
    // clang-format off
    checkRows(parseWeightReply, previousReading(), {
        {"short form", bytes(STX "0" "0012.5" CR "m" "0000.0" CR "m" "100" ETX),
         0, "12.5", "0.0", kOldInner, kOldAd, kStable},
        {"long form", bytes(STX "0" "0012.5" CR "m" "0000.0" CR "a123" CR "m4567" CR "m" "100" ETX),
         1, "12.5", "0.0", 123, 4567, kStable},
        {"count mode keeps weight and tare", bytes(STX "a" "10" CR "m" "20" CR "m" "100" ETX),
         0, kOldWeight, kOldTare, 10, 20, kStable},
        {"second and third status characters", bytes(STX "0" "1" CR "m" "2" CR "m" "091" ETX),
         0, "1", "2", kOldInner, kOldAd, kNet | kZero | kSpan},
        {"first two status characters, third absent", bytes(STX "0" "1" CR "m" "2" CR "m" "=6" ETX),
         0, "1", "2", kOldInner, kOldAd, kStable | kUnderflow | kOverflow | kDigTare | kPresetTare},
        {"no CR at all", bytes(STX "0" "0012.5" ETX),
         -2, kOldWeight, kOldTare, kOldInner, kOldAd, kAll},
        {"zero byte before the CR", bytes(STX "0" "12\0" "3" CR "m" "0" CR "m" "1" ETX),
         -2, kOldWeight, kOldTare, kOldInner, kOldAd, kAll},
        {"no CR after the tare", bytes(STX "0" "0012.5" CR "m" "0000.0" ETX),
         -3, "12.5", kOldTare, kOldInner, kOldAd, kAll},
        {"no CR after the first count", bytes(STX "0" "1.0" CR "m" "2.0" CR "a123" ETX),
         -4, "1.0", "2.0", kOldInner, kOldAd, kAll},
        {"no CR after the second count", bytes(STX "0" "1.0" CR "m" "2.0" CR "a123" CR "m4567" ETX),
         -5, "1.0", "2.0", 123, kOldAd, kAll},
        {"status would start past the end byte", bytes(STX "0" "5" CR "m" "6" CR ETX),
         -6, "5", "6", kOldInner, kOldAd, kAll},
        {"zeros stripped down to the separator",
         bytes(STX "0" "0001.50" CR "m" "0000.25" CR "m" ETX),
         0, "1.50", "0.25", kOldInner, kOldAd, 0},
        {"weight sign kept, tare sign not handled",
         bytes(STX "0" "-00012" CR "m" "-000" CR "m" ETX),
         0, "-12", "-000", kOldInner, kOldAd, 0},
        {"all zeros", bytes(STX "0" "000000" CR "m" "0000" CR "m" ETX),
         0, "0", "0", kOldInner, kOldAd, 0},
        {"sign and zeros, empty tare", bytes(STX "0" "-0000" CR "m" CR "m" ETX),
         0, "0", "0", kOldInner, kOldAd, 0},
        {"leading blanks copied whole", bytes(STX "0" "  12.5" CR "m" " 0,0" CR "m" ETX),
         0, "  12.5", " 0,0", kOldInner, kOldAd, 0},
        {"comma separator", bytes(STX "0" "-000,5" CR "m" "00,25" CR "m" ETX),
         0, "-0,5", "0,25", kOldInner, kOldAd, 0},
        {"separator first has no zero to keep", bytes(STX "0" "-.5" CR "m" ".5" CR "m" ETX),
         0, "-.5", ".5", kOldInner, kOldAd, 0},
        {"overlong texts cut to 8 characters",
         bytes(STX "0" "-0001234567890" CR "m" "1234567890" CR "m" ETX),
         0, "-1234567", "12345678", kOldInner, kOldAd, 0},
        {"counts read as leading numbers of at most 31 characters",
         std::string(bytes(STX "0" "1" CR "m" "2" CR "a" "  -12kg" CR "m")) + longCount +
             bytes(CR "m" ETX),
         1, "1", "2", -12, 0, 0},
    });
    // clang-format on
}

// The status is two hexadecimal pairs. By these rows the first gives stable (01), digTare (02) and
// zero with span (0C), the second underflow (01) and overflow (02): "0D02" is therefore stable,
// zero, span and overflow. In "1GZ2" the first pair reads as 1 and the second as 0, leaving only
// stable. Unlike the Zantor family, a counts block does not change the result from 0.
TEST(ProtocolWeightParser, TelvoFrames) {
    // No Telvo status writes these two, so they keep the 1 from previousReading() in every row.
    const unsigned untouched = kNet | kPresetTare;
    // clang-format off
    checkRows(parseTelvoWeightReply, previousReading(), {
        {"status 0D02", bytes(STX "0" "0012.5" CR "m" "0000.0" CR "m" "0D02" ETX),
         0, "12.5", "0.0", kOldInner, kOldAd, kStable | kZero | kSpan | kOverflow | untouched},
        {"counts block, lower-case digits",
         bytes(STX "0" "1" CR "m" "2" CR "a10" CR "m20" CR "m" "0c01" ETX),
         0, "1", "2", 10, 20, kZero | kSpan | kUnderflow | untouched},
        {"second pair absent", bytes(STX "0" "1" CR "m" "2" CR "m" "02" ETX),
         0, "1", "2", kOldInner, kOldAd, kDigTare | untouched},
        {"pairs read up to a character that is no digit",
         bytes(STX "0" "1" CR "m" "2" CR "m" "1GZ2" ETX),
         0, "1", "2", kOldInner, kOldAd, kStable | untouched},
        {"count-mode class still read as weight and tare",
         bytes(STX "a" "10" CR "m" "20" CR "m" "01" ETX),
         0, "10", "20", kOldInner, kOldAd, kStable | untouched},
        {"no CR at all", bytes(STX "a" "10" ETX),
         -2, kOldWeight, kOldTare, kOldInner, kOldAd, kAll},
        {"no CR after the tare", bytes(STX "0" "-0012.5" CR "m" "0.0" ETX),
         -3, "-12.5", kOldTare, kOldInner, kOldAd, kAll},
        {"no CR after the first count", bytes(STX "0" "1" CR "m" "2" CR "a10" ETX),
         -4, "1", "2", kOldInner, kOldAd, kAll},
        {"no end byte after the status", bytes(STX "0" "1" CR "m" "2" CR ETX),
         -6, "1", "2", kOldInner, kOldAd, kAll},
    });
    // clang-format on
}

// The link parses every checked frame into a cleared record.
TEST(ProtocolWeightParser, OrvelFrames) {
    // clang-format off
    checkRows(parseOrvelReply, ScaleData{}, {
        {"weight frame", bytes(STX "x" "12.5" CR "4" "0.0" CR LF "0D02" ETX),
         0, "12.5", "0.0", 0, 0, kStable | kZero | kSpan | kOverflow},
        {"texts kept as sent, counts, bytes between fields skipped",
         bytes(STX "x" "0012.50" CR "4" "-000" CR "zz" "a100" CR "i200" CR LF "01" ETX),
         0, "0012.50", "-000", 100, 200, kStable},
        {"status closed by CR stores nothing", bytes(STX "x" "1" CR LF "0D" CR ETX),
         0, "1", "", 0, 0, 0},
        {"end byte inside another field reads it as status", bytes(STX "x" "12" CR "a" "05" ETX),
         0, "12", "", 0, 0, kStable | kZero},
        {"zero byte ends the parse", bytes(STX "x" "12" CR "4" "3\0" "4" CR LF "01" ETX),
         0, "12", "", 0, 0, 0},
        {"overlong texts cut to 8 characters",
         bytes(STX "x" "123456789" CR "4" "abcdefghijk" CR ETX),
         0, "12345678", "abcdefgh", 0, 0, 0},
        {"weight field closed at once is empty", bytes(STX CR "4" "7" CR ETX),
         0, "", "7", 0, 0, 0},
    });
    // clang-format on
}

// The link checks and reads an Orvel weight frame in one pass (readOrvelWeightFrame); the
// check alone (orvelWeightFrameIsWellFormed) must say the same of every frame. -1: dropped.
int readOrvelAsTheLinkDoes(const uint8_t *frame, size_t length, ScaleData *record) {
    // A refused frame may already have filled part of the record: with the count "a1x" the weight
    // 12.5 is in it. The record counts as a reading only when this is true.
    const bool taken = readOrvelWeightFrame(frame, length, record);
    EXPECT_EQ(orvelWeightFrameIsWellFormed(frame, length), taken) << "check and read disagree";
    // Returns before the comparison below because the parser is more lenient: it cuts a weight of
    // 9 characters to 8 and returns 0, where the link drops the frame.
    if (!taken) return -1;
    // A frame the link takes reads exactly as the parser reads it.
    ScaleData parsed{};
    EXPECT_EQ(parseOrvelReply(frame, length, &parsed), 0);
    // Compares every byte, including those after a text's end, which works only if both records
    // started out cleared. Rows for this function must therefore start from ScaleData{}, not
    // previousReading().
    EXPECT_EQ(std::memcmp(&parsed, record, sizeof parsed), 0) << "the parser reads it otherwise";
    return 0;
}

// The parser passes over bytes between fields that open none, and the link keeps that
// tolerance (a board may pad its frames, and the block check covers the whole frame); the
// fields themselves and the status are checked all the same.
TEST(ProtocolWeightParser, OrvelLinkPassesOverBytesBetweenFields) {
    // clang-format off
    checkRows(readOrvelAsTheLinkDoes, ScaleData{}, {
        {"a byte between the counts", bytes(STX "x" "1.5" CR "i7" CR "Z" "a3" CR "40.50" CR LF "0d0f" ETX),
         0, "1.5", "0.50", 3, 7, kStable | kZero | kSpan | kUnderflow | kOverflow},
        {"blanks after the weight and before the status",
         bytes(STX "x" "12.5" CR "  " "4" "0.0" CR " " LF "0D02" ETX),
         0, "12.5", "0.0", 0, 0, kStable | kZero | kSpan | kOverflow},
        {"a CR between fields", bytes(STX "x" "12.5" CR CR "4" "0.0" CR LF "01" "00" ETX),
         0, "12.5", "0.0", 0, 0, kStable},
        {"a field of a marker the link does not know, passed over whole",
         bytes(STX "a" "12.5" CR "u" "kg" CR "4" "0.0" CR "a1" CR "i2" CR LF "0000" ETX),
         0, "12.5", "0.0", 1, 2, 0},
        // Dropped: a field or the status is not well formed, padding or not.
        {"then a count with a letter", bytes(STX "x" "12.5" CR "Z" "a1x" CR LF "0D02" ETX),
         -1, "12.5", "", 0, 0, 0},
        {"then a tare of 9 characters", bytes(STX "x" "12.5" CR "Z" "4" "123456789" CR LF "0D02" ETX),
         -1, "12.5", "", 0, 0, 0},
        {"a weight of 9 characters", bytes(STX "x" "123456789" CR "Z" LF "0D02" ETX),
         -1, "", "", 0, 0, 0},
        {"then a status not hexadecimal", bytes(STX "x" "12.5" CR "Z" LF "0G02" ETX),
         -1, "12.5", "", 0, 0, 0},
        {"then a status of five digits", bytes(STX "x" "12.5" CR "Z" LF "0D020" ETX),
         -1, "12.5", "", 0, 0, 0},
        {"padding up to the end byte: no status", bytes(STX "x" "12.5" CR "ZZ" ETX),
         -1, "12.5", "", 0, 0, 0},
        {"an end byte among the padding", bytes(STX "x" "12.5" CR "Z" ETX LF "0D02" ETX),
         -1, "12.5", "", 0, 0, 0},
        {"a zero byte among the padding", bytes(STX "x" "12.5" CR "\0" LF "0D02" ETX),
         -1, "", "", 0, 0, 0},
        {"a start byte between fields opens a second weight",
         bytes(STX "x" "12.5" CR STX "x" "1" CR LF "0D02" ETX),
         -1, "12.5", "", 0, 0, 0},
    });
    // clang-format on
}

// The result -1 is kept apart from the -2 to -6 of a frame that breaks off, so a caller's missing
// pointer is not mistaken for bad data.
TEST(ProtocolWeightParser, RefuseMissingFrameOrRecord) {
    // A short-form frame with weight 1, tare 2 and status 1, so that for parseWeightReply only the
    // null pointer can be the reason to refuse.
    const uint8_t frame[] = {0x02, '0', '1', 0x0D, 'm', '2', 0x0D, 'm', '1', 0x03};
    for (Parser parse : {parseWeightReply, parseTelvoWeightReply, parseOrvelReply}) {
        ScaleData record{};
        // The length is the real one, so the null frame must be noticed by itself and not through
        // a length of zero.
        EXPECT_EQ(parse(nullptr, sizeof frame, &record), -1);
        EXPECT_EQ(parse(frame, sizeof frame, nullptr), -1);
        // The refused calls must leave the weight empty, as the cleared record had it.
        EXPECT_STREQ(record.weight, "");
    }
}

}  // namespace
}  // namespace pondus
