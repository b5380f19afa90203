// pondus-cli: the board's commands from a shell. Parses the command line, finds the
// command and runs it; everything else lives in the files beside this one.
#include <cstdlib>
#include <string>
#include <vector>

#include "arguments.h"
#include "command_table.h"
#include "console.h"
#include "exit_codes.h"

using namespace pondus::cli;

int main(int argc, char **argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    const ParsedCommandLine parsed = parseCommandLine(words, std::getenv("PONDUS_FAMILY"));
    if (!parsed.invocation) {
        printError(parsed.error + " (see pondus-cli --help)");
        return kExitUsage;
    }
    const Invocation &invocation = *parsed.invocation;
    if (invocation.command.empty()) {
        if (invocation.help) {
            printText(overviewHelp());
            return kExitSuccess;
        }
        printError("no command given (see pondus-cli --help)");
        return kExitUsage;
    }
    const Command *command = findCommand(invocation.command);
    if (!command) {
        printError("unknown command '" + invocation.command + "' (see pondus-cli --help)");
        return kExitUsage;
    }
    if (invocation.help) {
        printText(commandHelp(*command));
        return kExitSuccess;
    }
    if (command->usesPort && !(command->families & familyBit(invocation.family))) {
        printError(familyRefusal(*command, invocation.family));
        return kExitUsage;
    }
    return command->run(CommandContext{invocation, *command});
}
