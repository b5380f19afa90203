// The command line: global options, the command and its own arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pondus::cli {

inline constexpr int kDefaultTimeoutMs = 5000;

// Where the family of a run came from; monitor names it, so that a wrong one is noticed.
enum class FamilySource { Default, Option, Environment, Detected };

struct Invocation {
    int family = 0;  // AD type, Zantor unless --family or PONDUS_FAMILY says otherwise
    FamilySource familySource = FamilySource::Default;
    bool familyAuto = false;  // --family auto: the board's answers decide before the command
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
// The words --family and PONDUS_FAMILY take, for the message that refuses another.
inline constexpr const char *kFamilyChoices =
    "zantor, telvo, orvel, sivra, quavin, the AD type digits 0 to 4, or auto";
// "Zantor", "Telvo", ...; "?" outside 0..4.
const char *familyName(int family);

// Whether two names are the same, letters compared without case (as the driver compares
// the names in pondus.ini).
bool sameWithoutCase(std::string_view a, std::string_view b);

// A decimal integer within [low, high], nothing else in the text.
std::optional<long long> parseInteger(std::string_view text, long long low, long long high);

}  // namespace pondus::cli
