/*
 * Converts between digit characters and their values and builds the session mixing on that pair:
 * both texts become values, are XORed and are written back as capitals.
 */
#include "model/hex_digits.h"

#include <algorithm>
#include <cctype>

namespace pondus::board {

// 'b' gives 0x62 - 0x57 = 11 and 'B' gives 0x42 - 0x37 = 11; the higher range comes first because
// 'b' passes both tests.
uint8_t digitValue(uint8_t c) {
    if (c > 0x60) return static_cast<uint8_t>(c - 0x57);
    if (c > 0x40) return static_cast<uint8_t>(c - 0x37);
    return static_cast<uint8_t>(c - 0x30);
}

uint8_t valueDigit(uint8_t value) {
    return static_cast<uint8_t>(value > 9 ? value + 0x37 : value + 0x30);
}

// Text "3A" with session "5C" gives 3 ^ 5 = 6 and 10 ^ 12 = 6, so "66". An empty session leaves
// the values as they are.
std::string mixDigits(std::string_view text, std::string_view session) {
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t s = session.empty() ? 0 : digitValue(session[i % session.size()]);
        out[i] = static_cast<char>(valueDigit(digitValue(text[i]) ^ s));
    }
    return out;
}

// Empty text passes here but fails isDecimalText().
bool isHexText(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

bool isDecimalText(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

bool sameDigits(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace pondus::board
