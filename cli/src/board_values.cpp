/*
 * Checks values against the limits of a board family and words the refusal, without sending
 * anything. The two functions that explain a problem return an empty string when there is none,
 * while parseSpecDigits returns the cleaned digits or nullopt.
 */
#include "board_values.h"

#include <algorithm>
#include <cctype>

#include "arguments.h"

namespace pondus::cli {

bool isHexText(std::string_view text) {
    // The test for empty text is needed because std::all_of is true for an empty range. The cast
    // keeps a char with a negative value from reaching std::isxdigit, where it would be undefined
    // behaviour.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// Writing and verifying accept different lengths: 12 digits pass for writing to a Telvo board but
// not for verifying, and 16 digits pass for both, except when writing to Quavin. The family plays
// no part in verifying.
std::string checksumNumberProblem(int family, bool writing, std::string_view number) {
    const size_t length = number.size();
    if (writing) {
        const bool quavin = family == AD_TYPE_QUAVIN;
        if (isHexText(number) && length >= 8 && length <= 16 && (!quavin || length == 8)) {
            return "";
        }
        return std::string("the checksum number must be ") + (quavin ? "exactly 8" : "8 to 16") +
               " hexadecimal digits for a " + familyName(family) + " board";
    }
    if (isHexText(number) && (length == 8 || length == 16)) return "";
    return "the checksum number must be 8 or 16 hexadecimal digits";
}

std::optional<std::string> parseSpecDigits(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Each digit fills one byte of the block, so the digits are counted against the size of bytes,
    // not twice that size. Blanks were dropped before, so their placing does not matter.
    if (digits.size() != sizeof(ScaleSpec::bytes)) return std::nullopt;
    return digits;
}

std::string spanFieldProblem(int family, const SpanData &span) {
    struct Field {
        const char *name;
        int32_t value;
        int width;
    };
    // The layouts of sendDCmd: 8, 8, 8, 2, 2 digits for Zantor, Sivra and Quavin; Telvo and
    // Orvel take the calibration weight first, six digits each, four for the divisions, and
    // no second weight.
    const bool shortLayout = family == AD_TYPE_TELVO || family == AD_TYPE_ORVEL;
    // The order of the rows decides which value is reported when several do not fit. An E2 of 123
    // is refused here but fits the four digits of the narrow table, which has no row for the
    // second weight and so never complains about it.
    const Field wide[] = {{"FULL", span.fullWeight, 8},
                          {"CALIBRATE", span.calibrateWeight, 8},
                          {"SECOND", span.secondWeight, 8},
                          {"E2", span.e2, 2},
                          {"E1", span.e1, 2}};
    const Field narrow[] = {{"CALIBRATE", span.calibrateWeight, 6},
                            {"FULL", span.fullWeight, 6},
                            {"E2", span.e2, 4},
                            {"E1", span.e1, 4}};
    const Field *begin = shortLayout ? narrow : wide;
    const Field *end = shortLayout ? std::end(narrow) : std::end(wide);
    for (const Field *field = begin; field != end; ++field) {
        // Width 2 gives 1, 10, 100 and then 99, the largest number of two digits. Negative values
        // are refused as well.
        long long largest = 1;
        for (int i = 0; i < field->width; ++i) largest *= 10;
        --largest;
        if (field->value >= 0 && field->value <= largest) continue;
        return std::string(field->name) + " = " + std::to_string(field->value) +
               " does not fit the " + familyName(family) + " board's " +
               std::to_string(field->width) + "-digit field (0 to " + std::to_string(largest) + ")";
    }
    return "";
}

}  // namespace pondus::cli
