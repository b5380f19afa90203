#include "protocol/orvel_frame.h"

#include <algorithm>
#include <cstring>

#include "protocol/bcc.h"
#include "protocol/frame_text.h"
#include "protocol/status_bits.h"

namespace pondus {

namespace {

constexpr uint8_t kLineFeed = 0x0A;

bool isFieldMarker(uint8_t byte) {
    return byte == kStartByte || byte == '4' || byte == 'a' || byte == 'i' || byte == kLineFeed;
}

// The weight field's marker is the start byte, and the byte after it is not part of the text.
size_t textStart(uint8_t marker, size_t markerPos) {
    return marker == kStartByte ? markerPos + 2 : markerPos + 1;
}

void storeField(const uint8_t *frame, size_t length, uint8_t marker, size_t markerPos, size_t cr,
                ScaleData *record) {
    char text[kFieldTextBuffer];
    copyText(frame, length, textStart(marker, markerPos), cr, text, sizeof text);
    switch (marker) {
        case kStartByte:
            std::memset(record->weight, 0, sizeof record->weight);
            std::memcpy(record->weight, text, sizeof record->weight - 1);
            break;
        case '4':
            std::memset(record->tare, 0, sizeof record->tare);
            std::memcpy(record->tare, text, sizeof record->tare - 1);
            break;
        case 'a':
            record->innerCount = leadingDecimal(text, sizeof text);
            break;
        case 'i':
            record->adCount = leadingDecimal(text, sizeof text);
            break;
        default:  // a status field closed by CR carries nothing the board means
            break;
    }
}

}  // namespace

int parseOrvelReply(const uint8_t *frame, size_t length, ScaleData *record) {
    if (frame == nullptr || record == nullptr) {
        return -1;
    }
    bool inField = false;
    uint8_t marker = 0;
    size_t markerPos = 0;
    // Ends at the end byte or a zero byte, and byteAt gives zero from length on.
    for (size_t i = 0;; ++i) {
        const uint8_t byte = byteAt(frame, length, i);
        if (byte == 0) {
            return 0;
        }
        if (!inField) {
            if (byte == kEndByte) {
                return 0;
            }
            if (isFieldMarker(byte)) {
                inField = true;
                marker = byte;
                markerPos = i;
            }
            continue;
        }
        if (byte == kEndByte) {
            // The board's last field runs into the end byte without a CR: that is the status.
            char status[kFieldTextBuffer];
            copyText(frame, length, markerPos + 1, i, status, sizeof status);
            applyStatusHexPairs(status, sizeof status, record);
            return 0;
        }
        if (byte == kCarriageReturn) {
            storeField(frame, length, marker, markerPos, i, record);
            inField = false;
        }
    }
}

OrvelFrameKind classifyOrvelFrame(const uint8_t *frame, size_t length) {
    const uint8_t kind = frame == nullptr ? 0 : byteAt(frame, length, 1);
    if (kind == 'W') {
        return OrvelFrameKind::WriteAck;
    }
    if (kind == 'R') {
        return OrvelFrameKind::ReadReply;
    }
    return OrvelFrameKind::Weight;
}

bool readOrvelSessionReply(const uint8_t *frame, size_t length, char (&number)[9]) {
    constexpr size_t kDigits = 8;
    constexpr size_t kReplyLength = 3 + kDigits + 1;  // start, 'R', result, digits, end
    if (frame == nullptr || length != kReplyLength || frame[0] != kStartByte ||
        frame[1] != 'R' || frame[2] != '0' || frame[length - 1] != kEndByte) {
        return false;
    }
    const uint8_t *digits = frame + 3;
    if (!std::all_of(digits, digits + kDigits, isHexDigit)) return false;
    std::memcpy(number, digits, kDigits);
    number[kDigits] = '\0';
    return true;
}

void OrvelAssembler::reset() {
    length_ = 0;
    state_ = State::Hunting;
}

size_t OrvelAssembler::push(uint8_t byte) {
    switch (state_) {
        case State::Hunting:
            if (byte == kStartByte) {
                // Only the bytes of earlier frames need clearing: the rest is zero already.
                std::fill(buffer_.begin(), buffer_.begin() + written_, 0);
                buffer_[0] = byte;
                length_ = 1;
                written_ = 1;
                state_ = State::Collecting;
            }
            return 0;
        case State::Collecting:
            buffer_[length_++] = byte;
            written_ = std::max(written_, length_);
            if (length_ == buffer_.size()) {
                // No room left for the block check: the frame is too long for the board.
                ++counts_.droppedOverlong;
                reset();
            } else if (byte == kEndByte) {
                state_ = State::ExpectingCheck;
            }
            return 0;
        case State::ExpectingCheck: {
            // Zeros follow the frame to the buffer's end.
            const uint8_t check = xorOfZeroPadded(buffer_.data(), length_);
            const size_t frameLength = check == byte ? length_ : 0;
            if (frameLength == 0) {
                ++counts_.droppedCheckByte;
                if (dropObserver_) dropObserver_(dropContext_, buffer_.data(), length_);
            }
            reset();
            return frameLength;
        }
    }
    return 0;
}

}  // namespace pondus
