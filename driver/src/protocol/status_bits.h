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

// Telvo and Orvel: characters 1-2 are the hexadecimal number H1, characters 3-4 the number H2.
//   H1: bit 0 stable, bit 1 digTare, bit 2 zero, bit 3 span
//   H2: bit 0 underflow, bit 1 overflow
// Writes those six flags; net and presetTare are not reported by these boards and stay as they
// are.
void applyStatusHexPairs(const char *status, size_t n, ScaleData *record);

// One flag of a status number: its bit at `position`, as 0 or 1.
inline int32_t statusBit(unsigned value, unsigned position) {
    return static_cast<int32_t>((value >> position) & 1u);
}

// The flags of the three status nibbles, by the table above.
inline void setNibbleFlags(unsigned first, unsigned second, unsigned third, ScaleData *record) {
    record->stable = statusBit(first, 0);
    record->underflow = statusBit(first, 2);
    record->overflow = statusBit(first, 3);
    record->net = statusBit(second, 0);
    record->digTare = statusBit(second, 1);
    record->presetTare = statusBit(second, 2);
    record->zero = statusBit(second, 3);
    record->span = statusBit(third, 0);
}

// The flags of the two hexadecimal pairs, by the table above.
inline void setHexPairFlags(unsigned h1, unsigned h2, ScaleData *record) {
    record->stable = statusBit(h1, 0);
    record->digTare = statusBit(h1, 1);
    record->zero = statusBit(h1, 2);
    record->span = statusBit(h1, 3);
    record->underflow = statusBit(h2, 0);
    record->overflow = statusBit(h2, 1);
}

// The value of a hexadecimal digit, or -1 for any other character.
inline int hexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    const uint8_t lower = c | 0x20;
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

inline bool isHexDigit(uint8_t c) {
    return hexDigit(c) >= 0;
}

// applyStatusNibbles for three status characters known to be present (none a zero byte).
inline void applyStatusNibbles3(const uint8_t *status, ScaleData *record) {
    setNibbleFlags(status[0] & 0x0Fu, status[1] & 0x0Fu, status[2] & 0x0Fu, record);
}

// applyStatusHexPairs for four hexadecimal digits known to be present: the flags lie in the low
// digit of each pair.
inline void applyStatusHexPairs4(const uint8_t *status, ScaleData *record) {
    setHexPairFlags(static_cast<unsigned>(hexDigit(status[1])),
                    static_cast<unsigned>(hexDigit(status[3])), record);
}

}  // namespace pondus

#endif  // PONDUS_PROTOCOL_STATUS_BITS_H
