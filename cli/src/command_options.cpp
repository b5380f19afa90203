/*
 * Binds the words of a subcommand to CommandArguments through CLI11. The small helpers each attach
 * one kind of operand or option, and the declare functions combine them per command. CLI11 fills
 * the bound fields while parsing, so arguments must outlive the parse. Nothing is marked required
 * or range-checked here: the run functions read the fields and report what is missing or
 * contradictory.
 */
#include "command_options.h"

#include <CLI/CLI.hpp>

namespace pondus::cli {
namespace {

// One operand, taken in its turn: a word the command has no operand for is left over, and
// the command line names it as unexpected.
void operand(CLI::App &command, CommandArguments &arguments, const char *name,
             const char *description) {
    // Each operand takes one word and appends it to the shared list, so declaration order becomes
    // the index the run reads.
    command
        .add_option_function<std::string>(
            name, [&arguments](const std::string &word) { arguments.operands.push_back(word); },
            description)
        ->type_name("");
}

// arguments.file stays unset without --file, which specFile tells apart from an empty name, a
// usage error.
void fileOption(CLI::App &command, CommandArguments &arguments, const char *what) {
    command.add_option("--file", arguments.file, what)->type_name("F");
}

void fromFileOption(CLI::App &command, CommandArguments &arguments) {
    command
        .add_option("--from-file", arguments.fromFile,
                    "read the number from the first line of the file PATH, not standard input")
        ->type_name("PATH");
}

// A flag takes no value: "--stored=..." is refused rather than read as true or false.
void flag(CLI::App &command, const char *name, bool &value, const char *what) {
    command.add_flag(name, value, what)->disable_flag_override();
}

}  // namespace

void declareJson(CLI::App &command, CommandArguments &arguments, const std::string &what) {
    flag(command, "--json", arguments.json, what.c_str());
}

void declareMonitor(CLI::App &command, CommandArguments &arguments) {
    flag(command, "--changes", arguments.changes,
         "a reading only when the weight or the stable, zero, overflow or underflow state "
         "changes");
    flag(command, "--traffic", arguments.traffic,
         "also every frame sent and received, one line each: the bytes and what they are");
}

// Kept as text, since the limit depends on the run: tareArgument accepts up to 999999 for 6
// digits, 99999999 for 8.
void declareTareValue(CLI::App &command, CommandArguments &arguments) {
    operand(command, arguments, "N", "the tare in the board's smallest weight unit");
}

void declareScale(CLI::App &command, CommandArguments &arguments) {
    operand(command, arguments, "0|1", "the scale");
}

void declareSpecRead(CLI::App &command, CommandArguments &arguments) {
    fileOption(command, arguments, "save the 40 bytes to the SPEC file F instead");
}

void declareSpecWrite(CLI::App &command, CommandArguments &arguments) {
    // Bound to the whole vector, so the block may come as several words; runSpecWrite joins them.
    command
        .add_option("HEX40", arguments.operands,
                    "the block: 40 hexadecimal digits, blanks allowed between the items")
        ->type_name("");
    fileOption(command, arguments, "write the SPEC file F of exactly 40 bytes");
}

// runSpanWrite fills SpanData by position, so this order must match its names array.
void declareSpanWrite(CLI::App &command, CommandArguments &arguments) {
    operand(command, arguments, "FULL", "the full weight");
    operand(command, arguments, "CALIBRATE", "the calibration weight");
    operand(command, arguments, "SECOND", "the second weight (not sent to Telvo and Orvel)");
    operand(command, arguments, "E2", "e2");
    operand(command, arguments, "E1", "e1");
}

void declareChecksumWrite(CLI::App &command, CommandArguments &arguments) {
    fromFileOption(command, arguments);
}

// Both options parse together; secretSource then refuses the pair.
void declareChecksumVerify(CLI::App &command, CommandArguments &arguments) {
    fromFileOption(command, arguments);
    flag(command, "--stored", arguments.stored,
         "send the stored CheckSumNum of pondus.ini (Telvo); reads nothing");
}

}  // namespace pondus::cli
