#include "arguments.h"

#include <cctype>
#include <charconv>

#include "pondus.h"

namespace pondus::cli {
namespace {

constexpr const char *kFamilyNames[] = {"Zantor", "Telvo", "Orvel", "Sivra", "Quavin"};
constexpr long long kLongestTimeoutMs = 24LL * 3600 * 1000;

// "--name value" or "--name=value". Returns false when word is not this option.
bool takeOption(const std::vector<std::string> &words, size_t &i, std::string_view name,
                std::optional<std::string> &value, std::string &error) {
    const std::string &word = words[i];
    if (word == name) {
        if (i + 1 >= words.size()) {
            error = std::string(name) + " needs a value";
        } else {
            value = words[++i];
        }
        return true;
    }
    if (word.size() > name.size() && word.compare(0, name.size(), name) == 0 &&
        word[name.size()] == '=') {
        value = word.substr(name.size() + 1);
        return true;
    }
    return false;
}

}  // namespace

bool sameWithoutCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::optional<int> parseFamily(std::string_view text) {
    for (int family = AD_TYPE_ZANTOR; family <= AD_TYPE_QUAVIN; ++family) {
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
    if (text.empty() || problem != std::errc() || stop != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

ParsedCommandLine parseCommandLine(const std::vector<std::string> &words,
                                   const char *familyFromEnvironment) {
    ParsedCommandLine parsed;
    Invocation invocation;
    std::optional<std::string> familyText;
    std::optional<std::string> timeoutText;
    bool optionsEnded = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        if (!optionsEnded) {
            if (word == "--") {
                optionsEnded = true;
                continue;
            }
            if (word == "--help" || word == "-h") {
                invocation.help = true;
                continue;
            }
            if (takeOption(words, i, "--family", familyText, parsed.error) ||
                takeOption(words, i, "--timeout", timeoutText, parsed.error)) {
                if (!parsed.error.empty()) return parsed;
                continue;
            }
        }
        if (invocation.command.empty()) {
            if (!optionsEnded && word.size() > 1 && word[0] == '-') {
                parsed.error = "unknown option '" + word + "' before the command";
                return parsed;
            }
            invocation.command = word;
        } else {
            invocation.arguments.push_back(word);
        }
    }

    // --family wins over PONDUS_FAMILY; "auto" leaves the family to the board's answers.
    const char *where = familyText ? "--family" : "PONDUS_FAMILY";
    const std::optional<std::string> chosen =
        familyText ? familyText
                   : (familyFromEnvironment && *familyFromEnvironment
                          ? std::optional<std::string>(familyFromEnvironment)
                          : std::nullopt);
    if (chosen) {
        invocation.familySource = familyText ? FamilySource::Option : FamilySource::Environment;
        if (sameWithoutCase(*chosen, "auto")) {
            invocation.familyAuto = true;
        } else if (const std::optional<int> family = parseFamily(*chosen)) {
            invocation.family = *family;
        } else {
            parsed.error = std::string(where) + " names no board family: '" + *chosen + "' (" +
                           kFamilyChoices + ")";
            return parsed;
        }
    }
    if (timeoutText) {
        const std::optional<long long> ms = parseInteger(*timeoutText, 1, kLongestTimeoutMs);
        if (!ms) {
            parsed.error = "--timeout takes milliseconds from 1 to " +
                           std::to_string(kLongestTimeoutMs) + ", not '" + *timeoutText + "'";
            return parsed;
        }
        invocation.timeoutMs = static_cast<int>(*ms);
        invocation.timeoutGiven = true;
    }
    parsed.invocation = std::move(invocation);
    return parsed;
}

}  // namespace pondus::cli
