// Noise on the line: random bytes between and inside weight frames. Once the check byte is
// verified (from the first frame with WeightCheck=on; with auto, after the board has sent
// eight frames that follow the rule), every intact frame becomes its reading, no damaged
// frame becomes one, and the outcome does not depend on how the bytes are split into reads.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "pondus.h"
#include "protocol/bcc.h"
#include "support/driver_reset.h"
#include "support/pty_pair.h"
#include "support/recording_window.h"
#include "support/temp_dir.h"

namespace pondus {
namespace {

using Bytes = std::vector<uint8_t>;

struct NoisyStream {
    Bytes bytes;
    std::vector<std::string> intact;  // weights of the frames noise did not touch, in order
    std::set<std::string> all;        // weights of every frame sent
};

// Whether a start byte after these bytes would cut a frame short: the bytes leave a frame open
// with something in it.
bool beginsInsideAFrame(const Bytes &before) {
    bool inFrame = false;
    size_t collected = 0;
    for (const uint8_t byte : before) {
        if (byte == 0x02) {
            inFrame = true;
            collected = 0;
        } else if (inFrame && (byte == 0x03 || ++collected == 127)) {
            inFrame = false;
        }
    }
    return inFrame && collected > 0;
}

// Frames with the weights 1 to count and the line's faults around them: random bytes
// between frames, a bit flipped inside a frame or its check byte, a byte lost inside a
// frame, random bytes between a frame's end byte and its check byte.
NoisyStream makeStream(int adType, int count, uint32_t seed) {
    std::mt19937 random(seed);
    const std::string status = adType == AD_TYPE_TELVO ? "0100" : "100";  // stable
    NoisyStream stream;
    for (int i = 1; i <= count; ++i) {
        char weight[16];
        std::snprintf(weight, sizeof weight, "%06d", i);
        const std::string body = std::string("\x02") + "0" + weight + "\rm0000.0\ra" +
                                 std::to_string(i) + "\rm" + std::to_string(i * 7) + "\rm" +
                                 status + "\x03";
        Bytes frame(body.begin(), body.end());
        frame.push_back(computeBcc(adType, frame.data(), frame.size()));
        stream.all.insert(std::to_string(i));

        Bytes noise(1 + random() % 6);
        for (uint8_t &b : noise) b = static_cast<uint8_t>(random());
        bool intact = true;
        switch (random() % 5) {
            case 1:  // noise before the frame: its own start byte follows
                stream.bytes.insert(stream.bytes.end(), noise.begin(), noise.end());
                break;
            case 2:  // a bit flipped anywhere after the start byte
                frame[1 + random() % (frame.size() - 1)] ^= static_cast<uint8_t>(1u << (random() % 8));
                intact = false;
                break;
            case 3:  // a byte lost between start and end byte
                frame.erase(frame.begin() + static_cast<long>(1 + random() % (frame.size() - 3)));
                intact = false;
                break;
            case 4:  // noise where the check byte belongs
                intact = noise[0] == frame.back();  // the byte after the end byte is its check
                frame.insert(frame.end() - 1, noise.begin(), noise.end());
                break;
            default:
                break;
        }
        // A frame whose start byte lands inside another frame (noise that began one, or a
        // frame whose end byte was lost) is no reading either: the driver cannot tell it from
        // the tail of a frame in which a damaged byte became a start byte.
        if (intact && !beginsInsideAFrame(stream.bytes)) stream.intact.push_back(std::to_string(i));
        stream.bytes.insert(stream.bytes.end(), frame.begin(), frame.end());
    }
    return stream;
}

// A clean stable frame with this weight text.
Bytes cleanFrame(int adType, const std::string &weight) {
    const std::string body = std::string("\x02") + "0" + weight + "\rm0000.0\rm" +
                             (adType == AD_TYPE_TELVO ? "0100" : "100") + "\x03";
    Bytes frame(body.begin(), body.end());
    frame.push_back(computeBcc(adType, frame.data(), frame.size()));
    return frame;
}

class Noise : public ::testing::TestWithParam<std::tuple<int, const char *>> {};

TEST_P(Noise, OnlyIntactFramesBecomeReadings) {
    const int adType = std::get<0>(GetParam());
    const std::string policy = std::get<1>(GetParam());
    NoisyStream stream = makeStream(adType, 300, 1234 + adType);
    const std::string learning = "888888";
    if (policy == "auto") {
        // The board shows that it follows the rule before the noise begins.
        Bytes clean;
        for (int i = 0; i < 8; ++i) {
            const Bytes frame = cleanFrame(adType, learning);
            clean.insert(clean.end(), frame.begin(), frame.end());
        }
        stream.bytes.insert(stream.bytes.begin(), clean.begin(), clean.end());
    }
    std::vector<std::vector<std::string>> outcomes;
    for (int split = 0; split < 2; ++split) {
        test::TempDir dir;
        test::PtyPair pty;
        test::RecordingWindow recorder;
        dir.writeSettings("[config]\ncom_port=" + pty.slavePath() + "\nWeightCheck=" + policy +
                          "\n");
        setADtype(adType);
        ASSERT_EQ(openScale(), 0);
        ASSERT_EQ(startScaleWnd(recorder.window()), 0);
        if (split == 0) {
            pty.writeToDriver(stream.bytes);
        } else {
            // Small pieces with pauses, so the driver reads them one by one.
            std::mt19937 random(7);
            for (size_t at = 0; at < stream.bytes.size();) {
                const size_t n = std::min<size_t>(1 + random() % 9, stream.bytes.size() - at);
                pty.writeToDriver(Bytes(stream.bytes.begin() + static_cast<long>(at),
                                        stream.bytes.begin() + static_cast<long>(at + n)));
                at += n;
                if (random() % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // A final clean frame marks the end of the stream.
        pty.writeToDriver(cleanFrame(adType, "999999"));
        ASSERT_TRUE(recorder.waitFor(WM_SCALE_WEIGHT, [](const test::Notification &n) {
            return std::string(n.as<ScaleData>().weight) == "999999";
        }));

        std::vector<std::string> seen;
        for (const auto &n : recorder.readings()) {
            const ScaleData d = n.as<ScaleData>();
            const std::string weight = d.weight;
            if (weight == "999999") break;
            if (weight == learning) continue;
            ASSERT_TRUE(stream.all.count(weight)) << "a reading no frame carried: " << weight;
            // The record is the frame's own: counts and flags match its weight.
            EXPECT_EQ(d.innerCount, std::stoi(weight));
            EXPECT_EQ(d.adCount, std::stoi(weight) * 7);
            EXPECT_EQ(d.stable, 1);
            EXPECT_STREQ(d.tare, "0.0");
            seen.push_back(weight);
        }
        EXPECT_EQ(seen, stream.intact) << "every intact frame, and no damaged one";
        outcomes.push_back(seen);
        test::resetDriver();
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << "the outcome depends on how the bytes were read";
}

INSTANTIATE_TEST_SUITE_P(WeightFamilies, Noise,
                         ::testing::Combine(::testing::Values(AD_TYPE_ZANTOR, AD_TYPE_TELVO,
                                                              AD_TYPE_SIVRA),
                                            ::testing::Values("on", "auto")),
                         [](const auto &info) {
                             return std::to_string(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param);
                         });

}  // namespace
}  // namespace pondus
