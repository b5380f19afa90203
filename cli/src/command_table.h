// The commands of pondus-cli: names, help texts, the families each serves and what runs it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "command_line.h"
#include "command_options.h"

namespace pondus::cli {

struct Command;

// What --json prints for a command the board acknowledges.
inline constexpr const char *kJsonAccepted =
    "one JSON object instead of the line: {\"command\":\"<its name>\",\"accepted\":true}";

struct CommandContext {
    const Invocation &invocation;
    const Command &command;
};

using CommandRun = int (*)(const CommandContext &);

struct Command {
    const char *name;
    const char *section;       // the heading it is listed under in --help
    const char *synopsis;      // "digital-tare N"
    const char *summary;       // one line
    const char *details;       // for "help <command>": what is sent, what is printed
    unsigned families;         // one bit per AD type the command can be used with
    const char *notForOthers;  // for "help <command>": why not with the other families
    const char *whatTheyDo;    // "take a checksum number": what the families above can do
    CommandRun run;
    bool usesPort = true;                // false for ports
    DeclareArguments declare = nullptr;  // its operands and options; null: it takes none
    bool secretWords = false;            // its words may hold a checksum number
    const char *json = kJsonAccepted;    // what --json prints instead of its line
};

inline constexpr unsigned kAllFamilies = 0x1F;
constexpr unsigned familyBit(int family) {
    return 1u << family;
}

const std::vector<Command> &commandTable();
const Command *findCommand(std::string_view name);

// The line for a command that the family cannot do: "checksum-write: not available for the
// Orvel family (Telvo and Quavin boards take a checksum number)".
std::string familyRefusal(const Command &command, int family);

// The command line's view of the program and its commands; version is what --version prints.
ProgramSpec programSpec(const std::string &version);

}  // namespace pondus::cli
