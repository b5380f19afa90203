// The command line: global options, the command and its own arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pondus::cli {

inline constexpr int kDefaultTimeoutMs = 5000;

struct Invocation {
    int family = 0;  // AD type, Zantor unless --family or PONDUS_FAMILY says otherwise
    int timeoutMs = kDefaultTimeoutMs;
    bool timeoutGiven = false;  // --timeout was on the line (stats listens a second without it)
    bool help = false;          // --help or -h was given
    std::string command;
    std::vector<std::string> arguments;  // the command's own, global options removed
};

struct ParsedCommandLine {
    std::optional<Invocation> invocation;
    std::string error;  // one line when invocation is empty
};

// Parses the words after the program name. --family, --timeout and --help are taken
// wherever they stand before a "--"; the first other word is the command, and every word
// after it that is not a global option belongs to the command. familyFromEnvironment is
// the value of PONDUS_FAMILY or null; --family wins over it.
ParsedCommandLine parseCommandLine(const std::vector<std::string> &words,
                                   const char *familyFromEnvironment);

// "zantor", "Telvo", ... in any case, or the AD type digit "0".."4".
std::optional<int> parseFamily(std::string_view text);
// "Zantor", "Telvo", ...; "?" outside 0..4.
const char *familyName(int family);

// A decimal integer within [low, high], nothing else in the text.
std::optional<long long> parseInteger(std::string_view text, long long low, long long high);

}  // namespace pondus::cli
