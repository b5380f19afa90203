/*
 * Hides hexadecimal text under the eight session digits by exclusive-or, turning each character
 * into a value and back into a capital digit.
 */
#include "protocol/auth_mixing.h"

namespace pondus {

uint8_t hexDigitValue(uint8_t c) {
    if (c > 0x60) {
        return static_cast<uint8_t>(c - 0x57);
    }
    if (c > 0x40) {
        return static_cast<uint8_t>(c - 0x37);
    }
    return static_cast<uint8_t>(c - 0x30);
}

uint8_t valueToHexDigit(uint8_t v) {
    return static_cast<uint8_t>(v > 9 ? v + 0x37 : v + 0x30);
}

void mixWithSession(char *digits, size_t n, const char session[8]) {
    if (digits == nullptr || session == nullptr) {
        return;
    }
    constexpr size_t kSessionDigits = 8;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t value = hexDigitValue(static_cast<uint8_t>(digits[i]));
        const uint8_t key = hexDigitValue(static_cast<uint8_t>(session[i % kSessionDigits]));
        // 'A' (10) with session digit '3' gives 9, so '9'. Mixing again with the same session
        // gives back 'A', as exclusive-or undoes itself.
        digits[i] = static_cast<char>(valueToHexDigit(static_cast<uint8_t>(value ^ key)));
    }
}

}  // namespace pondus
