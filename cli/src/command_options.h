// The operands and options of the commands that take any, declared on each command's own
// subcommand of the command line. What the words mean is checked by the command's run.
#pragma once

#include "arguments.h"

namespace CLI {
class App;
}

namespace pondus::cli {

// Declares a command's operands and options on its subcommand, bound to arguments.
using DeclareArguments = void (*)(CLI::App &command, CommandArguments &arguments);

void declareMonitor(CLI::App &command, CommandArguments &arguments);
void declareStats(CLI::App &command, CommandArguments &arguments);
void declareTareValue(CLI::App &command, CommandArguments &arguments);
void declareScale(CLI::App &command, CommandArguments &arguments);
void declareSpecRead(CLI::App &command, CommandArguments &arguments);
void declareSpecWrite(CLI::App &command, CommandArguments &arguments);
void declareSpanWrite(CLI::App &command, CommandArguments &arguments);
void declareChecksumWrite(CLI::App &command, CommandArguments &arguments);
void declareChecksumVerify(CLI::App &command, CommandArguments &arguments);

}  // namespace pondus::cli
