// The operands and options of the commands that take any, declared on each command's own
// subcommand of the command line. What the words mean is checked by the command's run.
#pragma once

#include <string>

#include "arguments.h"

namespace CLI {
class App;
}

namespace pondus::cli {

// Declares a command's operands and options on its subcommand, bound to arguments.
using DeclareArguments = void (*)(CLI::App &command, CommandArguments &arguments);

// --json, which every command that prints a result takes; what says what it prints.
void declareJson(CLI::App &command, CommandArguments &arguments, const std::string &what);
void declareMonitor(CLI::App &command, CommandArguments &arguments);
void declareTareValue(CLI::App &command, CommandArguments &arguments);
void declareScale(CLI::App &command, CommandArguments &arguments);
void declareSpecRead(CLI::App &command, CommandArguments &arguments);
void declareSpecWrite(CLI::App &command, CommandArguments &arguments);
void declareSpanWrite(CLI::App &command, CommandArguments &arguments);
void declareChecksumWrite(CLI::App &command, CommandArguments &arguments);
void declareChecksumVerify(CLI::App &command, CommandArguments &arguments);

}  // namespace pondus::cli
