/*
 * Searches, copies and parses text in frames without reading past the given length. The search
 * ends at a zero byte, copies are always terminated, and numbers saturate at the 32-bit limits.
 */
#include "protocol/frame_text.h"

#include <cstring>
#include <limits>

namespace pondus {

size_t findByte(const uint8_t *frame, size_t length, size_t from, uint8_t wanted) {
    if (frame == nullptr) {
        return kNotFound;
    }
    // A zero byte ends the text even before length, so searching for zero itself finds nothing.
    for (size_t i = from; i < length && frame[i] != 0; ++i) {
        if (frame[i] == wanted) {
            return i;
        }
    }
    return kNotFound;
}

size_t copyText(const uint8_t *frame, size_t length, size_t from, size_t to, char *out,
                size_t capacity) {
    if (out == nullptr || capacity == 0) {
        return 0;
    }
    std::memset(out, 0, capacity);
    size_t copied = 0;
    // The last place stays zero as terminator: a capacity of 4 takes at most 3 characters.
    for (size_t i = from; i < to && copied + 1 < capacity; ++i) {
        out[copied++] = static_cast<char>(byteAt(frame, length, i));
    }
    return copied;
}

int32_t leadingDecimal(const char *text, size_t n) {
    if (text == nullptr) {
        return 0;
    }
    size_t i = 0;
    // Reading past n yields a null character, which ends each loop below, so text needs no
    // terminator.
    auto at = [&](size_t index) { return index < n ? text[index] : '\0'; };
    while (at(i) == ' ' || (at(i) >= '\t' && at(i) <= '\r')) {
        ++i;
    }
    bool negative = false;
    if (at(i) == '+' || at(i) == '-') {
        negative = at(i) == '-';
        ++i;
    }
    // Accumulate in 64 bits and stop growing once past the 32-bit range: a long run of digits
    // cannot overflow, and the result saturates.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    for (; at(i) >= '0' && at(i) <= '9'; ++i) {
        // The limit is one above the largest positive result, so that "-2147483648" comes out
        // exactly, while "2147483648" is cut to 2147483647.
        if (value <= kLimit) {
            value = value * 10 + (at(i) - '0');
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

}  // namespace pondus
