/*
 * Assembles outgoing frames in fixed buffers and renders them as hexadecimal text for the log.
 * Both builders lay down the bytes through the end byte first, because the block check is computed
 * over them for the given AD type. The write log asks secretFrameByte about each position, so
 * masking is decided in one place.
 */
#include "protocol/frames.h"

#include <cstdio>
#include <cstring>

#include "protocol/bcc.h"

namespace pondus {

std::array<uint8_t, 5> buildReadRequest(int adType, uint8_t command) {
    std::array<uint8_t, 5> frame{kStartByte, 'R', command, kEndByte, 0};
    frame[4] = computeBcc(adType, frame.data(), 4);
    return frame;
}

size_t buildWriteFrame(int adType, uint8_t command, const uint8_t *payload, int length,
                       uint8_t (&out)[kWriteFrameCapacity]) {
    // At the limit of 43 payload bytes the end byte lands at index 46 and the check at 47, the
    // last place in out.
    if (length > static_cast<int>(kMaxPayload)) return 0;
    if (length < 1 || !payload) length = 0;
    out[0] = kStartByte;
    out[1] = 'W';
    out[2] = command;
    if (length > 0) std::memcpy(out + 3, payload, static_cast<size_t>(length));
    const size_t end = 3 + static_cast<size_t>(length);
    out[end] = kEndByte;
    out[end + 1] = computeBcc(adType, out, end + 1);
    return end + 2;
}

void formatDecimal(char *buffer, unsigned long long value, int count) {
    // Filled from the right: with count 3, 1234 gives 234 and 7 gives 007.
    for (int position = count - 1; position >= 0; --position) {
        buffer[position] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

std::string readRequestLogText(const std::array<uint8_t, 5> &frame) {
    char text[256];
    std::snprintf(text, sizeof text, "0x%x,0x%x,0x%x,0x%x,0x%x", frame[0], frame[1], frame[2],
                  frame[3], frame[4]);
    return text;
}

bool secretFrameByte(const uint8_t *frame, size_t length, size_t i) {
    // The length test comes first: it keeps frame[2] readable and length - 2 from wrapping.
    const bool secret = length >= 5 && (frame[2] == '*' || frame[2] == 'd');
    return secret && i >= 3 && i != length - 2 && i < length;
}

std::string writeFrameLogText(const uint8_t *frame, size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        if (secretFrameByte(frame, length, i)) {
            text += "0x**,";
        } else {
            char piece[8];
            std::snprintf(piece, sizeof piece, "0x%x,", frame[i]);
            text += piece;
        }
    }
    return text;
}

}  // namespace pondus
