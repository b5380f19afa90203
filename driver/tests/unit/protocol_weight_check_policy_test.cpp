// The check byte after a weight frame: verified always, never, or once the board has shown
// that it follows the family's rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pondus.h"
#include "protocol/bcc.h"
#include "protocol/frame_cutter.h"

namespace pondus {
namespace {

// A Telvo board sends two hexadecimal pairs of status, the others three characters.
std::string frameWithWeight(int adType, int weight) {
    const std::string status = adType == AD_TYPE_TELVO ? "0100" : "100";
    return std::string("\x02") + "0" + std::to_string(weight) + "\rm0\rm" + status + "\x03";
}

// The frame followed by its check byte (good) or by a byte that is not its check.
std::string sent(int adType, int weight, bool good) {
    const std::string frame = frameWithWeight(adType, weight);
    const uint8_t check =
        computeBcc(adType, reinterpret_cast<const uint8_t *>(frame.data()), frame.size());
    return frame + static_cast<char>(good ? check : check ^ 0x40);
}

TEST(WeightCheckPolicy, TheCheckByteCountsOnceTheBoardHasShownItsRule) {
    struct Row {
        const char *name;
        WeightCheck policy;
        std::string goodAndBad;  // one letter per frame: g good check byte, b bad
        std::string read;        // one letter per frame: r read, - dropped
        bool checkingAfter;
    };
    const Row rows[] = {
        {"auto: a board that never follows the rule is read", WeightCheck::Auto, "bbbbbbbbbbbb",
         "rrrrrrrrrrrr", false},
        {"auto: after eight good frames a bad one is dropped", WeightCheck::Auto, "ggggggggbgb",
         "rrrrrrrr-r-", true},
        {"auto: a bad frame among the first eight starts the count afresh", WeightCheck::Auto,
         "gggggggbggggggggb", "rrrrrrrrrrrrrrrr-", true},
        {"on: checked from the first frame", WeightCheck::On, "bgbg", "-r-r", true},
        {"off: never checked", WeightCheck::Off, "ggggggggggbb", "rrrrrrrrrrrr", false},
    };
    for (int adType : {AD_TYPE_ZANTOR, AD_TYPE_TELVO, AD_TYPE_SIVRA, AD_TYPE_QUAVIN}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", AD type " + std::to_string(adType));
            std::string stream;
            for (size_t i = 0; i < row.goodAndBad.size(); ++i) {
                stream += sent(adType, static_cast<int>(i) + 1, row.goodAndBad[i] == 'g');
            }
            FrameCutter cutter(adType, row.policy);
            std::string read(row.goodAndBad.size(), '-');
            // Byte by byte, so that a check byte always arrives in a later read.
            // From the stream itself: a one-byte object fed as a run sends the optimiser's bounds
            // analysis down paths the run's length rules out.
            const auto *bytes = reinterpret_cast<const uint8_t *>(stream.data());
            for (size_t i = 0; i < stream.size(); ++i) {
                cutter.feed(bytes + i, 1, [&](const uint8_t *frame, size_t, FrameClass) {
                    read[static_cast<size_t>(std::atoi(reinterpret_cast<const char *>(frame) + 2)) -
                         1] = 'r';
                });
            }
            EXPECT_EQ(read, row.read);
            EXPECT_EQ(cutter.checking(), row.checkingAfter);
            const size_t bad = row.read.size() - static_cast<size_t>(std::count(
                                                     row.read.begin(), row.read.end(), 'r'));
            EXPECT_EQ(cutter.counts().droppedCheckByte, bad);
        }
    }
}

TEST(WeightCheckPolicy, ANewPortLearnsAfresh) {
    FrameCutter cutter(AD_TYPE_ZANTOR, WeightCheck::Auto);
    std::string stream;
    for (int i = 1; i <= 8; ++i) stream += sent(AD_TYPE_ZANTOR, i, true);
    int read = 0;
    auto count = [&](const uint8_t *, size_t, FrameClass) { ++read; };
    cutter.feed(reinterpret_cast<const uint8_t *>(stream.data()), stream.size(), count);
    ASSERT_TRUE(cutter.checking());
    cutter.startAfresh(WeightCheck::Auto);
    EXPECT_FALSE(cutter.checking());
    const std::string other = sent(AD_TYPE_ZANTOR, 9, false);
    cutter.feed(reinterpret_cast<const uint8_t *>(other.data()), other.size(), count);
    EXPECT_EQ(read, 9) << "a board on the new port that computes the byte another way is read";
}

TEST(WeightCheckPolicy, BytesAfterACheckByteThatIsAStartByteCostNoFrame) {
    // A check byte that happens to be the start byte, then bytes between frames: the next frame
    // is read whether the check byte is verified yet or not.
    // Only some families' rules can give the start byte as a check byte.
    int families = 0;
    for (int adType : {AD_TYPE_ZANTOR, AD_TYPE_TELVO, AD_TYPE_SIVRA, AD_TYPE_QUAVIN}) {
        int weight = 1;
        while (weight < 5000 && sent(adType, weight, true).back() != '\x02') ++weight;
        if (weight == 5000) continue;
        ++families;
        for (WeightCheck policy : {WeightCheck::Auto, WeightCheck::On}) {
            SCOPED_TRACE("AD type " + std::to_string(adType) +
                         (policy == WeightCheck::Auto ? ", auto" : ", on"));
            const std::string stream =
                sent(adType, weight, true) + std::string("\x00\x11\x7f", 3) + sent(adType, 7, true);
            FrameCutter cutter(adType, policy);
            std::vector<int> read;
            // From the stream itself: a one-byte object fed as a run sends the optimiser's bounds
            // analysis down paths the run's length rules out.
            const auto *bytes = reinterpret_cast<const uint8_t *>(stream.data());
            for (size_t i = 0; i < stream.size(); ++i) {
                cutter.feed(bytes + i, 1, [&](const uint8_t *frame, size_t, FrameClass) {
                    read.push_back(std::atoi(reinterpret_cast<const char *>(frame) + 2));
                });
            }
            EXPECT_EQ(read, (std::vector<int>{weight, 7}));
            EXPECT_EQ(cutter.counts().droppedMalformed, 0u);
        }
    }
    EXPECT_GT(families, 0);
}

TEST(WeightCheckPolicy, AFieldThatDoesNotFitIsNeverCutIntoAReading) {
    for (WeightCheck policy : {WeightCheck::Auto, WeightCheck::On, WeightCheck::Off}) {
        FrameCutter cutter(AD_TYPE_ZANTOR, policy);
        const std::string frame =
            "\x02"
            "0-12345678\rm0\rm100\x03";
        const std::string stream =
            frame +
            static_cast<char>(computeBcc(
                AD_TYPE_ZANTOR, reinterpret_cast<const uint8_t *>(frame.data()), frame.size()));
        int read = 0;
        cutter.feed(reinterpret_cast<const uint8_t *>(stream.data()), stream.size(),
                    [&](const uint8_t *, size_t, FrameClass) { ++read; });
        EXPECT_EQ(read, 0);
        EXPECT_EQ(cutter.counts().droppedMalformed, 1u);
    }
}

TEST(WeightCheckPolicy, NoiseCostsNoFrameAndATailIsNeverAReading) {
    // A frame is whole after line noise, start bytes and all; where a damaged byte became a start
    // byte, the tail of the frame is no reading, though it is well formed and, its bytes before
    // cancelling out, its check byte matches.
    auto framed = [](int adType, const std::string &body) {
        const std::string frame = "\x02" + body + "\x03";
        return frame + static_cast<char>(computeBcc(
                           adType, reinterpret_cast<const uint8_t *>(frame.data()), frame.size()));
    };
    struct Row {
        const char *name;
        std::string before;  // the line before the frame "4321"
        std::vector<WeightCheck> policies;
        std::vector<std::string> read;  // the weight texts read
    };
    const std::vector<WeightCheck> all = {WeightCheck::Auto, WeightCheck::On, WeightCheck::Off};
    for (int adType : {AD_TYPE_ZANTOR, AD_TYPE_TELVO, AD_TYPE_SIVRA, AD_TYPE_QUAVIN}) {
        const std::string status = adType == AD_TYPE_TELVO ? "0100" : "100";
        const std::string damaged = framed(adType, "000012.5\rm0.0\rm" + status);
        // Its byte after the class byte became a start byte: the rest reads "0012.5".
        const std::string tail = "\x02" + damaged.substr(3);
        // clang-format off
        const std::vector<Row> rows = {
            {"noise with a start byte", std::string("\x17\x02\xf7\x81", 4), all, {"4321"}},
            {"a start byte and a letter", "\x02x", all, {"4321"}},
            {"a start byte and what no field holds", "\x02" "0 1.5\r m\x9c", all, {"4321"}},
            {"two start bytes in the noise", std::string("\x02\xfe\x02\x7f\x03\x02", 6), all,
             {"4321"}},
            {"a start byte and a reply's class: the frame's check byte decides", "\x02R0",
             {WeightCheck::Auto, WeightCheck::On}, {"4321"}},
            {"the tail of a damaged frame", damaged.substr(0, 2) + tail, all, {"4321"}},
            {"the tail of a damaged count-mode frame",
             "\x02" "a12" + tail, all, {"4321"}},
        };
        // clang-format on
        for (const Row &row : rows) {
            for (WeightCheck policy : row.policies) {
                for (bool byteByByte : {false, true}) {
                    SCOPED_TRACE(std::string(row.name) + ", AD type " + std::to_string(adType) +
                                 ", policy " + std::to_string(static_cast<int>(policy)) +
                                 (byteByByte ? ", byte by byte" : ""));
                    const std::string stream =
                        row.before + framed(adType, "04321\rm0.0\rm" + status);
                    FrameCutter cutter(adType, policy);
                    std::vector<std::string> read;
                    auto onFrame = [&](const uint8_t *frame, size_t, FrameClass cls) {
                        if (cls != FrameClass::WeightMode) return;
                        const char *text = reinterpret_cast<const char *>(frame) + 2;
                        const char *end = std::strchr(text, '\r');
                        read.emplace_back(text, end);
                    };
                    const auto *bytes = reinterpret_cast<const uint8_t *>(stream.data());
                    if (byteByByte) {
                        for (size_t i = 0; i < stream.size(); ++i) cutter.feed(bytes + i, 1, onFrame);
                    } else {
                        cutter.feed(bytes, stream.size(), onFrame);
                    }
                    EXPECT_EQ(read, row.read);
                }
            }
        }
        // The tail alone would be read: the case above is the cut that keeps it out.
        FrameCutter cutter(adType, WeightCheck::On);
        int read = 0;
        cutter.feed(reinterpret_cast<const uint8_t *>(tail.data()), tail.size(),
                    [&](const uint8_t *, size_t, FrameClass) { ++read; });
        EXPECT_EQ(read, 1) << "AD type " << adType;
    }
}

}  // namespace
}  // namespace pondus
