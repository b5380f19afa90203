// pondus-cli: the board's commands from a shell. Parses the command line, finds the
// command and runs it; everything else lives in the files beside this one.
#include <cstdlib>
#include <string>
#include <vector>

#include "arguments.h"
#include "command_line.h"
#include "command_runs.h"
#include "command_table.h"
#include "console.h"
#include "exit_codes.h"
#include "family_detection.h"
#include "pondus.h"

using namespace pondus::cli;

namespace {

// --family auto: the family the board's answers fit. Of two that answer alike (Sivra and
// Quavin), the first that can do the command, so that it is not refused for the family.
int takeDetectedFamily(const Command &command, Invocation *invocation) {
    const FamilyDetection detection = detectFamily(*invocation, "--family auto");
    if (detection.exitCode != kExitSuccess) {
        if (!detection.problem.empty()) printError("--family auto: " + detection.problem);
        return detection.exitCode;
    }
    int chosen = -1;
    for (int family = AD_TYPE_QUAVIN; family >= AD_TYPE_ZANTOR; --family) {
        const unsigned bit = familyBit(family);
        if ((detection.families & bit) && (chosen < 0 || (command.families & bit))) {
            chosen = family;
        }
    }
    invocation->family = chosen;
    invocation->familySource = FamilySource::Detected;
    const bool alone = detection.families == familyBit(chosen);
    printError("--family auto: " + detectionText(detection) +
               (alone ? "" : std::string("; taken as ") + familyName(chosen)));
    return kExitSuccess;
}

// "pondus-cli 3.3.0, driver Zantor DLL v3.3"
std::string versionText() {
    return std::string("pondus-cli ") + PONDUS_CLI_VERSION + ", driver " + driverVersionText();
}

}  // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    const ParsedCommandLine parsed =
        parseCommandLine(programSpec(versionText()), words, std::getenv("PONDUS_FAMILY"));
    switch (parsed.outcome) {
        case ParsedCommandLine::Outcome::Print:
            printText(parsed.text);
            return kExitSuccess;
        case ParsedCommandLine::Outcome::Refused:
            printError(parsed.text);
            return kExitUsage;
        case ParsedCommandLine::Outcome::Run:
            break;
    }
    Invocation invocation = parsed.invocation;
    const Command *command = findCommand(invocation.command);
    if (command->usesPort && invocation.familyAuto && command->run != runDetect) {
        const int status = takeDetectedFamily(*command, &invocation);
        if (status != kExitSuccess) return status;
    }
    if (command->usesPort && !(command->families & familyBit(invocation.family))) {
        printError(familyRefusal(*command, invocation.family));
        return kExitUsage;
    }
    return command->run(CommandContext{invocation, *command});
}
