// The two ways the boards pack their status flags into characters.
#ifndef PONDUS_PROTOCOL_STATUS_BITS_H
#define PONDUS_PROTOCOL_STATUS_BITS_H

#include <cstddef>
#include <cstdint>

#include "pondus.h"

namespace pondus {

// Zantor, Sivra and Quavin: each status character gives the low four bits of its code.
//   first:  bit 0 stable, bit 2 underflow, bit 3 overflow
//   second: bit 0 net, bit 1 digTare, bit 2 presetTare, bit 3 zero
//   third:  bit 0 span
// Characters past n (or past a zero byte) count as zero bits. Writes all eight flags.
void applyStatusNibbles(const char *status, size_t n, ScaleData *record);

// The same for three status characters known to be present (none of them a zero byte).
inline void applyStatusNibbles3(const uint8_t *status, ScaleData *record) {
    const unsigned first = status[0] & 0x0Fu;
    const unsigned second = status[1] & 0x0Fu;
    record->stable = static_cast<int32_t>(first & 1u);
    record->underflow = static_cast<int32_t>((first >> 2) & 1u);
    record->overflow = static_cast<int32_t>((first >> 3) & 1u);
    record->net = static_cast<int32_t>(second & 1u);
    record->digTare = static_cast<int32_t>((second >> 1) & 1u);
    record->presetTare = static_cast<int32_t>((second >> 2) & 1u);
    record->zero = static_cast<int32_t>((second >> 3) & 1u);
    record->span = static_cast<int32_t>(status[2] & 1u);
}

// Telvo and Orvel: characters 1-2 are the hexadecimal number H1, characters 3-4 the number H2.
//   H1: bit 0 stable, bit 1 digTare, bit 2 zero, bit 3 span
//   H2: bit 0 underflow, bit 1 overflow
// Writes those six flags; net and presetTare are not reported by these boards and stay as they
// are.
void applyStatusHexPairs(const char *status, size_t n, ScaleData *record);

inline bool isHexDigit(uint8_t c) {
    const uint8_t lower = c | 0x20;
    return (c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'f');
}

// The same for four hexadecimal digits known to be present: the flags lie in the low digit of
// each pair.
inline void applyStatusHexPairs4(const uint8_t *status, ScaleData *record) {
    auto value = [](uint8_t c) {
        return c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
    };
    const unsigned h1 = value(status[1]);
    const unsigned h2 = value(status[3]);
    record->stable = static_cast<int32_t>(h1 & 1u);
    record->digTare = static_cast<int32_t>((h1 >> 1) & 1u);
    record->zero = static_cast<int32_t>((h1 >> 2) & 1u);
    record->span = static_cast<int32_t>((h1 >> 3) & 1u);
    record->underflow = static_cast<int32_t>(h2 & 1u);
    record->overflow = static_cast<int32_t>((h2 >> 1) & 1u);
}

}  // namespace pondus

#endif  // PONDUS_PROTOCOL_STATUS_BITS_H
