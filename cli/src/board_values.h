// Checks of the values a command sends, against the fields the board family has for them,
// so that a refusal can name the value at fault.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pondus.h"

namespace pondus::cli {

// Hexadecimal digit characters only (0-9, A-F, a-f), at least one.
bool isHexText(std::string_view text);

// Why a checksum number cannot go to a board of the family, or "" when it can. writing: for
// checksum-write (8 to 16 hexadecimal digits mixed with a session number on Telvo, exactly 8
// on Quavin); else for checksum-verify (8 or 16, of which the board compares the first 8).
// The text never holds the number: it is a secret.
std::string checksumNumberProblem(int family, bool writing, std::string_view number);

// A SPEC block written as 40 hexadecimal digits, with blanks allowed between them
// ("01 03 0A 00 ..." as spec-read prints it). Returns the 40 digits in capitals.
std::optional<std::string> parseSpecDigits(std::string_view text);

// Why sendDCmd refuses this span data for the family: the first value that does not fit its
// field, as "E2 = 123 does not fit the Zantor board's 2-digit field (0 to 99)". Empty when
// every value that the family's layout sends fits.
std::string spanFieldProblem(int family, const SpanData &span);

}  // namespace pondus::cli
