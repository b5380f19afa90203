/*
 * Turns the text of the global options into checked values for the rest of the command line tool.
 * takeGlobalOptions picks the family from the option or the environment, reads it with parseFamily
 * and the timeout with parseInteger, and writes the results into the caller's Invocation. Failures
 * are returned, not thrown: the parsers give an empty optional, and takeGlobalOptions gives a
 * message for the user, or an empty string when all is well.
 */
#include "arguments.h"

#include <cctype>
#include <charconv>

#include "pondus.h"

namespace pondus::cli {
namespace {

// Indexed by the family code, so the order must follow the AD_TYPE_ constants.
constexpr const char *kFamilyNames[] = {"Zantor", "Telvo", "Orvel", "Sivra", "Quavin"};
// One day, 86400000 ms. It fits an int, which the cast of the timeout below relies on.
constexpr long long kLongestTimeoutMs = 24LL * 3600 * 1000;

}  // namespace

bool sameWithoutCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values, and a plain char may be negative, hence the
        // casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::optional<int> parseFamily(std::string_view text) {
    for (int family = AD_TYPE_ZANTOR; family <= AD_TYPE_QUAVIN; ++family) {
        // Takes the name in any case or the code as a single digit, so "telvo" and "1" mean the
        // same family.
        if (sameWithoutCase(text, kFamilyNames[family]) ||
            (text.size() == 1 && text[0] == '0' + family)) {
            return family;
        }
    }
    return std::nullopt;
}

const char *familyName(int family) {
    return family >= AD_TYPE_ZANTOR && family <= AD_TYPE_QUAVIN ? kFamilyNames[family] : "?";
}

std::optional<long long> parseInteger(std::string_view text, long long low, long long high) {
    long long value = 0;
    const char *begin = text.data();
    const char *end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;  // from_chars takes no plus sign
    const auto [stop, problem] = std::from_chars(begin, end, value);
    // from_chars stops at the first character it cannot use, so "10x" is caught only by comparing
    // stop with end. A number too large for long long comes back as a problem, not as a wrapped
    // value.
    if (text.empty() || problem != std::errc() || stop != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::string takeGlobalOptions(const std::optional<std::string> &familyText,
                              const std::optional<std::string> &timeoutText,
                              const char *familyFromEnvironment, Invocation *invocation) {
    // --family wins over PONDUS_FAMILY; "auto" leaves the family to the board's answers.
    const char *where = familyText ? "--family" : "PONDUS_FAMILY";
    // An empty environment variable counts as not set. An empty --family does not: it was given,
    // so it goes to parseFamily and is refused.
    const std::optional<std::string> chosen =
        familyText ? familyText
                   : (familyFromEnvironment && *familyFromEnvironment
                          ? std::optional<std::string>(familyFromEnvironment)
                          : std::nullopt);
    if (chosen) {
        // Noted for "auto" as well, so the caller can tell an explicit "auto" from no choice at
        // all.
        invocation->familySource = familyText ? FamilySource::Option : FamilySource::Environment;
        if (sameWithoutCase(*chosen, "auto")) {
            invocation->familyAuto = true;
        } else if (const std::optional<int> family = parseFamily(*chosen)) {
            invocation->family = *family;
        } else {
            return std::string(where) + " names no board family: '" + *chosen + "' (" +
                   kFamilyChoices + ")";
        }
    }
    if (timeoutText) {
        const std::optional<long long> ms = parseInteger(*timeoutText, 1, kLongestTimeoutMs);
        if (!ms) {
            return "--timeout takes milliseconds from 1 to " + std::to_string(kLongestTimeoutMs) +
                   ", not '" + *timeoutText + "'";
        }
        invocation->timeoutMs = static_cast<int>(*ms);
        invocation->timeoutGiven = true;
    }
    return "";
}

}  // namespace pondus::cli
