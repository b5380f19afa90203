/*
 * Passes each string to C stdio by its length, so embedded zero bytes survive, and flushes before
 * returning.
 */
#include "console.h"

#include <cstdio>

namespace pondus::cli {

void printResult(const std::string &line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printError(const std::string &line) {
    // Joined first so prefix, line and newline go out in one fwrite.
    const std::string text = "pondus-cli: " + line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void printText(const std::string &text) {
    // No newline is added, so text must bring its own.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace pondus::cli
