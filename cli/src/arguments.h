// What a run of pondus-cli was asked to do (the command line, checked), and the names and
// numbers it takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pondus::cli {

inline constexpr int kDefaultTimeoutMs = 5000;

// Where the family of a run came from; monitor names it, so that a wrong one is noticed.
enum class FamilySource { Default, Option, Environment, Detected };

// The words a command takes beyond the global options. Each command declares those it has on
// the command line (command_options); the others stay empty.
struct CommandArguments {
    std::vector<std::string> operands;    // in order: N, 0|1, the SPEC items, the span values
    std::optional<std::string> file;      // --file F
    std::optional<std::string> fromFile;  // --from-file PATH
    bool stored = false;                  // --stored
    bool json = false;                    // --json
    bool changes = false;                 // --changes
    bool traffic = false;                 // --traffic
};

struct Invocation {
    int family = 0;  // AD type, Zantor unless --family or PONDUS_FAMILY says otherwise
    FamilySource familySource = FamilySource::Default;
    bool familyAuto = false;  // --family auto: the board's answers decide before the command
    int timeoutMs = kDefaultTimeoutMs;
    bool timeoutGiven = false;  // --timeout was on the line (stats listens a second without it)
    std::string command;
    CommandArguments arguments;
};

// Sets the family and the time-out of invocation from the values of --family and --timeout
// (none when not given) and PONDUS_FAMILY (null when not set; --family wins over it).
// Returns why a value is refused ("--timeout takes milliseconds from 1 to ..."), or "".
std::string takeGlobalOptions(const std::optional<std::string> &familyText,
                              const std::optional<std::string> &timeoutText,
                              const char *familyFromEnvironment, Invocation *invocation);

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
