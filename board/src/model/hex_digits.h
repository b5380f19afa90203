// Hexadecimal digit texts: session numbers and the digit mixing of the authentication.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pondus::board {

// The host's digit value of one character: 'a'..'f' and 'A'..'F' give 10..15, '0'..'9' give
// 0..9. Other characters give values outside 0..15 (modulo 256), exactly as the host's
// conversion does, so that mixing and unmixing stay each other's inverse for them too.
uint8_t digitValue(uint8_t c);

// Capital digit of a value: 10..15 give 'A'..'F', 0..9 give '0'..'9' (modulo 256).
uint8_t valueDigit(uint8_t value);

// The host mixes its checksum digits with the session number: digit i becomes
// valueDigit(digitValue(text[i]) ^ digitValue(session[i % 8])). The operation is its own
// inverse for hexadecimal digits, so the board unmixes with the same call.
std::string mixDigits(std::string_view text, std::string_view session);

bool isHexText(std::string_view text);
bool isDecimalText(std::string_view text);

// Case-insensitive comparison of two digit texts.
bool sameDigits(std::string_view a, std::string_view b);

}  // namespace pondus::board
