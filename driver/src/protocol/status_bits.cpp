#include "protocol/status_bits.h"

#include <cstdint>

namespace pondus {

namespace {

char charAt(const char *status, size_t n, size_t index) {
    return status != nullptr && index < n ? status[index] : '\0';
}

// A pair is read like strtoul reads hexadecimal: its leading hexadecimal digits make the number
// and the first other character ends it, so "D?" gives 0x0D and "?D" or a missing pair give 0.
// Unlike strtoul, blanks, signs and a "0x" prefix are not accepted: the board sends exactly two
// digits, and anything else is line damage that should light as few flags as possible.
unsigned hexPair(const char *status, size_t n, size_t first) {
    unsigned value = 0;
    for (size_t i = first; i < first + 2; ++i) {
        int digit = hexDigit(static_cast<uint8_t>(charAt(status, n, i)));
        if (digit < 0) {
            break;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

}  // namespace

void applyStatusNibbles(const char *status, size_t n, ScaleData *record) {
    if (record == nullptr) {
        return;
    }
    // A zero byte ends the status text; what follows it is not a status character.
    size_t present = 0;
    while (present < 3 && charAt(status, n, present) != '\0') {
        ++present;
    }
    auto nibble = [&](size_t index) {
        return index < present ? static_cast<unsigned char>(status[index]) & 0x0Fu : 0u;
    };
    setNibbleFlags(nibble(0), nibble(1), nibble(2), record);
}

void applyStatusHexPairs(const char *status, size_t n, ScaleData *record) {
    if (record == nullptr) {
        return;
    }
    unsigned h1 = hexPair(status, n, 0);
    // A zero byte inside the first pair ends the text: the second pair is then absent.
    bool secondPresent = charAt(status, n, 0) != '\0' && charAt(status, n, 1) != '\0';
    unsigned h2 = secondPresent ? hexPair(status, n, 2) : 0;
    setHexPairFlags(h1, h2, record);
}

}  // namespace pondus
