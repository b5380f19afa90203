#include "model/board_frames.h"

#include <cstdio>
#include <cstdlib>
#include <span>

#include "model/block_check.h"

namespace pondus::board {
namespace {

// Byte by byte: GCC 12 at -O3 reads a range insert into these short vectors as a write out
// of bounds (-Warray-bounds), and a Release build must stay free of warnings.
void append(std::vector<uint8_t> &frame, std::string_view text) {
    for (const char c : text) frame.push_back(static_cast<uint8_t>(c));
}

}  // namespace

void sealFrame(Family family, std::vector<uint8_t> &frame) {
    frame.push_back(kEtx);
    frame.push_back(blockCheck(family, std::span<const uint8_t>(frame)));
}

std::vector<uint8_t> buildAck(Family family, char status) {
    std::vector<uint8_t> frame{kStx, 'W', static_cast<uint8_t>(status)};
    sealFrame(family, frame);
    return frame;
}

std::vector<uint8_t> buildReply(Family family, char status, std::string_view data) {
    std::vector<uint8_t> frame{kStx, 'R', static_cast<uint8_t>(status)};
    append(frame, data);
    sealFrame(family, frame);
    return frame;
}

std::string statusText(Family family, const WeightFlags &f) {
    if (family == Family::Telvo || family == Family::Orvel) {
        const int h1 =
            (f.stable ? 1 : 0) | (f.digitalTare ? 2 : 0) | (f.zero ? 4 : 0) | (f.span ? 8 : 0);
        const int h2 = (f.underflow ? 1 : 0) | (f.overflow ? 2 : 0);
        char text[8];
        std::snprintf(text, sizeof text, "%02X%02X", h1, h2);
        return text;
    }
    const int s1 = (f.stable ? 1 : 0) | (f.underflow ? 4 : 0) | (f.overflow ? 8 : 0);
    const int s2 =
        (f.net ? 1 : 0) | (f.digitalTare ? 2 : 0) | (f.presetTare ? 4 : 0) | (f.zero ? 8 : 0);
    const int s3 = f.span ? 1 : 0;
    return {static_cast<char>(0x30 | s1), static_cast<char>(0x30 | s2),
            static_cast<char>(0x30 | s3)};
}

std::vector<uint8_t> buildWeightFrame(Family family, const WeightFrameData &d) {
    const std::string inner = std::to_string(d.innerCount);
    const std::string ad = std::to_string(d.adCount);
    std::vector<uint8_t> frame{kStx};

    if (family == Family::Orvel) {
        // The host skips the byte after the start byte; the fields follow their markers.
        frame.push_back(d.countMode ? 'a' : '0');
        append(frame, d.weight);
        frame.push_back(kCr);
        frame.push_back('4');
        append(frame, d.tare);
        frame.push_back(kCr);
        if (d.longForm || d.countMode) {
            frame.push_back('a');
            append(frame, inner);
            frame.push_back(kCr);
            frame.push_back('i');
            append(frame, ad);
            frame.push_back(kCr);
        }
        frame.push_back(kLf);
        append(frame, statusText(family, d.flags));
        sealFrame(family, frame);
        return frame;
    }

    // Zantor, Sivra and Quavin send a count-mode frame without the weight block. The Telvo
    // host takes weight and tare from the first two fields whatever the class byte, so a Telvo
    // board keeps them and sends the counts block in count mode.
    const bool countsOnly = d.countMode && family != Family::Telvo;
    const bool counts = d.longForm || d.countMode;
    frame.push_back(d.countMode ? 'a' : '0');
    if (!countsOnly) {
        append(frame, d.weight);
        frame.push_back(kCr);
        frame.push_back(static_cast<uint8_t>(d.unitMarker));
        append(frame, d.tare);
        frame.push_back(kCr);
        if (counts) frame.push_back('a');
    }
    if (counts) {
        append(frame, inner);
        frame.push_back(kCr);
        frame.push_back('i');
        append(frame, ad);
        frame.push_back(kCr);
    }
    frame.push_back(' ');
    append(frame, statusText(family, d.flags));
    sealFrame(family, frame);
    return frame;
}

std::string formatWeight(int64_t value, int decimals) {
    constexpr size_t kWidth = 7;
    constexpr size_t kMaxWidth = 8;
    const bool negative = value < 0;
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (digits.size() < static_cast<size_t>(decimals) + 1) {
        digits.insert(0, decimals + 1 - digits.size(), '0');
    }
    if (decimals > 0) digits.insert(digits.size() - decimals, 1, '.');
    const size_t sign = negative ? 1 : 0;
    if (digits.size() + sign < kWidth) digits.insert(0, kWidth - sign - digits.size(), '0');
    if (digits.size() + sign > kMaxWidth) {
        // Far beyond any capacity: show the largest text that fits, the overflow flag says why.
        digits.assign(kMaxWidth - sign, '9');
        if (decimals > 0) digits[digits.size() - decimals - 1] = '.';
    }
    return negative ? "-" + digits : digits;
}

}  // namespace pondus::board
