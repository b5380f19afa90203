// Where pondus-cli writes: results on standard output, errors as one line on standard
// error. Each line is flushed at once, so a script or a pipe sees it when it happens.
#pragma once

#include <string>

namespace pondus::cli {

void printResult(const std::string &line);
// Prints "pondus-cli: " and the line.
void printError(const std::string &line);
// Text that is already formatted (help): written as it stands.
void printText(const std::string &text);

}  // namespace pondus::cli
