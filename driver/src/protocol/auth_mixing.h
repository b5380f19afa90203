// Mixing a checksum number with the board's session number, so that the characters on the line
// change with every session.
#ifndef PONDUS_PROTOCOL_AUTH_MIXING_H
#define PONDUS_PROTOCOL_AUTH_MIXING_H

#include <cstddef>
#include <cstdint>

namespace pondus {

// Value of a hexadecimal digit character, either case. No validation, arithmetic modulo 256:
// above 0x60 c - 0x57, above 0x40 c - 0x37, else c - 0x30. Other bytes give values outside 0..15,
// which the board expects to be carried through unchanged.
uint8_t hexDigitValue(uint8_t c);

// Character of a digit value, always a capital: above 9 v + 0x37, else v + 0x30 (modulo 256).
uint8_t valueToHexDigit(uint8_t v);

// Replaces each of the n characters of digits (8 or 16) by the capital hexadecimal digit of its
// value exclusive-or the value of session character i modulo 8; with 16 characters the session
// digits serve twice. digits must hold n characters; nothing happens for a null pointer.
void mixWithSession(char *digits, size_t n, const char session[8]);

}  // namespace pondus

#endif  // PONDUS_PROTOCOL_AUTH_MIXING_H
