/*
 * Maps each board family to its display name and back. Parsing compares against the names produced
 * here, so the two directions cannot drift apart.
 */
#include <cctype>
#include <string>

#include "pondus_board/board_options.h"

namespace pondus::board {

const char *familyName(Family family) {
    switch (family) {
        case Family::Zantor:
            return "Zantor";
        case Family::Telvo:
            return "Telvo";
        case Family::Orvel:
            return "Orvel";
        case Family::Sivra:
            return "Sivra";
        case Family::Quavin:
            return "Quavin";
    }
    return "?";
}

// Takes a name in any letter case or the enum value as a plain number: "ZANTOR" matches, "01" does
// not match 1. The loop bound 4 must grow with a family of higher value.
std::optional<Family> parseFamily(std::string_view text) {
    std::string lower;
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int code = 0; code <= 4; ++code) {
        const Family family = static_cast<Family>(code);
        std::string name = familyName(family);
        for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == name || lower == std::to_string(code)) return family;
    }
    return std::nullopt;
}

}  // namespace pondus::board
