// Weight frames as the host reads them.
#include <gtest/gtest.h>

#include "model/board_frames.h"
#include "model_bench.h"

namespace boardtest {
namespace {

using pondus::board::formatWeight;

// The value is a whole number of the last decimal place: 1250 reads 12.50 with two decimals and
// 1.250 with three. Zeros fill the text to seven characters, and a minus sign takes the place of
// one of them, so -5 with three decimals is "-00.005". Values that do not fit stop at the largest
// digits, "-999.999" or "9999.999", instead of losing leading ones.
TEST(WeightText, PaddedSignedAndBounded) {
    const struct {
        int64_t value;
        int decimals;
        const char *text;
    } cases[] = {
        {1250, 2, "0012.50"},       {-125, 2, "-001.25"},       {1250, 3, "001.250"},
        {0, 3, "000.000"},          {-5, 3, "-00.005"},         {125, 0, "0000125"},
        {-99999999, 3, "-999.999"}, {123456789, 3, "9999.999"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(formatWeight(c.value, c.decimals), c.text) << c.value << "/" << c.decimals;
    }
}

TEST(WeightFrames, EveryFamilyInBothForms) {
    for (Family family : kAllFamilies) {
        for (const char *form : {"long", "short"}) {
            SCOPED_TRACE(std::string(familyName(family)) + " " + form);
            Bench bench(family);
            bench.op(std::string("form ") + form);
            bench.op("load 1.250");
            BoardFrame frame;
            // weightFrame builds a frame on request, without the clock and without sending it.
            // Splitting it must give exactly one frame, or a byte inside would look like a frame
            // limit.
            frame.bytes = bench.model.weightFrame(0);
            const std::vector<BoardFrame> split = splitFrames(family, frame.bytes);
            ASSERT_EQ(split.size(), 1u);
            EXPECT_TRUE(split[0].bccOk);
            EXPECT_LE(split[0].endIndex() + 1, 127u);
            const Weight w = decodeWeight(family, split[0]);
            ASSERT_TRUE(w.ok);
            EXPECT_TRUE(w.hasWeight);
            EXPECT_EQ(w.weight, "001.250");
            EXPECT_EQ(w.tare, "000.000");
            // Only the long form carries the two counts; the short one ends with the weights.
            EXPECT_EQ(w.hasCounts, std::string(form) == "long");
            if (w.hasCounts) {
                // A load of 1.250 is 1250 thousandths at 20 counts each, so 25000 here. The next
                // value has the same counts on top of an offset of 120000 for the empty platter:
                // 145000.
                EXPECT_EQ(w.innerCount, 1250 * 20);
                EXPECT_EQ(w.adCount, 120000 + 1250 * 20);
            }
            EXPECT_TRUE(w.stable);
            EXPECT_FALSE(w.zero);
        }
    }
}

// The flags of a decoded frame as letters: Stable, Zero, Over, Under, Net, Digital tare,
// Preset tare, span sWitch.
std::string flagLetters(const Weight &w) {
    std::string letters;
    // The letters come out in the order of this table, so expected strings must be written in it
    // too: "SND", not "SDN".
    const std::pair<bool, char> flags[] = {
        {w.stable, 'S'}, {w.zero, 'Z'},        {w.overflow, 'O'},   {w.underflow, 'U'},
        {w.net, 'N'},    {w.digitalTare, 'D'}, {w.presetTare, 'P'}, {w.span, 'W'},
    };
    for (const auto &[on, letter] : flags) {
        if (on) letters += letter;
    }
    return letters;
}

// Each case runs its setup, then at most one host write, and compares the flags as letters. The
// forced overload leaves the platter empty and so keeps Z, while a real load of 15.050 raises O
// without Z.
TEST(WeightFrames, StatusBitsOfEachFamily) {
    struct Case {
        const char *name;
        std::vector<std::string> setup;
        char command;  // a host write before the frame, 0 for none
        const char *flags;
        const char *weight = nullptr;  // and tare, when the case is about them
        const char *tare = nullptr;
    };
    // clang-format off
    const Case cases[] = {
        {"empty platter",    {},                        0,   "SZ"},
        {"moving",           {"load 2", "unstable on"}, 0,   ""},
        {"one-touch tare",   {"load 2"},                'T', "SN",  "000.000", "002.000"},
        {"digital tare",     {"load 2"},                'U', "SND", "001.500", "000.500"},
        {"preset tare",      {"load 2"},                'u', "SNP", "001.500", "000.500"},
        {"overload",         {"overload"},              0,   "SZO"},
        {"natural overload", {"load 15.050"},           0,   "SO"},
        {"underload",        {"underload"},             0,   "SZU"},
        {"span switch",      {"span on"},               0,   "SZW"},
    };
    // clang-format on
    for (Family family : kAllFamilies) {
        // These two families send their status in hexadecimal, with fewer flags than the others.
        const bool hex = family == Family::Telvo || family == Family::Orvel;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(familyName(family)) + ": " + c.name);
            // A new bench for each case, so no tare or fault is carried over. The setup comes
            // before the command because the one-touch tare takes the load of that moment: 2.000
            // becomes the tare and the weight falls to zero.
            Bench bench(family);
            for (const std::string &line : c.setup) bench.op(line);
            if (c.command == 'u' && hex) continue;  // no preset tare on these families
            if (c.command != 0) {
                // A one-touch tare has no payload. The others name 500 thousandths, in six digits
                // for Telvo and eight elsewhere, which leaves 2.000 - 0.500 = 1.500 as the weight.
                const std::string payload = c.command == 'T'          ? ""
                                            : family == Family::Telvo ? "000500"
                                                                      : "00000500";
                ASSERT_EQ(bench.write(c.command, payload), '0');
            }
            const Weight w = bench.weight();
            ASSERT_TRUE(w.ok);
            std::string expected = c.flags;
            // "SND" becomes "SD" here. The weights are still compared in full, so the tare itself
            // is tested even where no flag tells of it.
            if (hex) {  // the hexadecimal status has no net and no preset tare bit
                std::erase(expected, 'N');
                std::erase(expected, 'P');
            }
            EXPECT_EQ(flagLetters(w), expected);
            if (c.weight) {
                EXPECT_EQ(w.weight, c.weight);
                EXPECT_EQ(w.tare, c.tare);
            }
        }
    }
}

TEST(WeightFrames, CountModeFrames) {
    for (Family family : kAllFamilies) {
        SCOPED_TRACE(familyName(family));
        Bench bench(family);
        bench.op("span on");
        bench.op("form short");  // count mode carries the counts whatever the form
        bench.op("load 0.500");
        ASSERT_EQ(bench.write('I'), '0');
        const std::vector<uint8_t> bytes = bench.model.weightFrame(0);
        // The kind of a frame is the byte after its start byte: 'a' in count mode, '0' otherwise.
        EXPECT_EQ(bytes[1], 'a');
        const Weight w = bench.weight();
        ASSERT_TRUE(w.ok);
        EXPECT_TRUE(w.hasCounts);
        // 500 thousandths at 20 counts give 10000, and 130000 with the offset.
        EXPECT_EQ(w.innerCount, 500 * 20);
        EXPECT_EQ(w.adCount, 120000 + 500 * 20);
        // Telvo and Orvel hosts take weight and tare from the first fields in every frame.
        const bool keepsWeight = family == Family::Telvo || family == Family::Orvel;
        EXPECT_EQ(w.hasWeight, keepsWeight);
        if (keepsWeight) {
            EXPECT_EQ(w.weight, "000.500");
        }

        ASSERT_EQ(bench.write('N'), '0');
        EXPECT_EQ(bench.model.weightFrame(0)[1], '0');
        // The form is still short, so the counts disappear again with count mode.
        EXPECT_FALSE(bench.weight().hasCounts);
    }
}

TEST(WeightFrames, ScalesUnitsAndNegativeWeights) {
    Bench bench(Family::Zantor);
    bench.op("load 1.234");
    // The load is kept as given and rounded only for display: 1.234 lies nearer to 1.235 than to
    // 1.230 in steps of 0.005.
    EXPECT_EQ(bench.weight().weight, "001.235") << "scale 0 counts in fives";
    EXPECT_EQ(bench.write('S', "1"), '0');
    EXPECT_EQ(bench.weight().weight, "001.230") << "scale 1 counts in tens";
    EXPECT_EQ(bench.write('L'), '0');
    // 1.234 kg are about 2.7205 lb, shown as 2.720 in steps of 0.010. Converting the already
    // rounded 1.230 would give 2.710, so this also proves that the unit is applied before the
    // rounding.
    EXPECT_EQ(bench.weight().weight, "002.720") << "pounds";
    EXPECT_EQ(bench.write('G'), '0');
    bench.op("load -0.250");
    EXPECT_EQ(bench.weight().weight, "-00.250");
}

}  // namespace
}  // namespace boardtest
