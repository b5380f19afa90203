// The bash completion of pondus-cli, written from its command line as CLI11 holds it, so that
// it knows every command and option the program knows.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace pondus::cli {

// A script for bash-completion: the commands, each command's options and the program's,
// and the values they take. A value completes after its type name: alternatives
// ("zantor|telvo") as those words, F and PATH as file names, others (MS) not at all. An
// operand named COMMAND completes as a command name, one named "0|1" as those words.
std::string bashCompletion(const CLI::App &app);

}  // namespace pondus::cli
