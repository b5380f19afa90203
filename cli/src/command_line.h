// The command line of pondus-cli, on CLI11: the global options, one subcommand per command
// with its own operands and options, help, --version, and what is said about a wrong word
// (the nearest right one). Also the bash completion, made from the same definitions.
#pragma once

#include <string>
#include <vector>

#include "arguments.h"
#include "command_options.h"

namespace pondus::cli {

// What the command line knows of one command.
struct CommandSpec {
    std::string name;
    std::string section;                 // the heading it is listed under in the help
    std::string synopsis;                // "digital-tare N"
    std::string summary;                 // its line in the list
    std::string details;                 // the end of its own help page
    DeclareArguments declare = nullptr;  // its operands and options; null: it takes none
    // Its words may hold a checksum number: a word it does not take is never repeated.
    bool secretWords = false;
    // What --json prints for it; empty: it takes no --json.
    std::string json;
};

// What the command line knows of the program.
struct ProgramSpec {
    std::string synopsis;     // after "usage: "
    std::string description;  // under the usage line
    std::string footer;       // after the list of commands
    std::string version;      // what --version prints
    std::vector<CommandSpec> commands;
};

struct ParsedCommandLine {
    enum class Outcome {
        Run,      // run invocation.command
        Print,    // help or the version: print text, exit status 0
        Refused,  // a usage error: text is the line (without "pondus-cli: "), exit status 2
    };
    Outcome outcome = Outcome::Refused;
    Invocation invocation;
    std::string text;
};

// Parses the words after the program name. --family and --timeout may stand before or after
// the command; "--" ends the options of the command (what follows are its operands).
// familyFromEnvironment is the value of PONDUS_FAMILY or null.
ParsedCommandLine parseCommandLine(const ProgramSpec &program,
                                   const std::vector<std::string> &words,
                                   const char *familyFromEnvironment);

// A bash script that completes the commands, the options and their values
// (installed as share/bash-completion/completions/pondus-cli).
std::string bashCompletion(const ProgramSpec &program);

}  // namespace pondus::cli
