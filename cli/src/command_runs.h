// What each command does: argument checks first (nothing is sent for a wrong command
// line), then the driver calls and the wait for the board's answer.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "command_table.h"
#include "pondus.h"

namespace pondus::cli {

// A write command without arguments that the board acknowledges.
int runAcknowledged(const CommandContext &context, int (*send)());

// kg, lb and factory-default, which change the board's unit: the unit is noted for monitor
// ("" forgets it: the factory setting holds its own).
int runUnitCommand(const CommandContext &context, int (*send)(), const char *unit);
int runDigitalTare(const CommandContext &context);
int runPresetTare(const CommandContext &context);
int runSwitch(const CommandContext &context);
int runSpecRead(const CommandContext &context);
int runSpecWrite(const CommandContext &context);
int runSpanRead(const CommandContext &context);
int runSpanWrite(const CommandContext &context);
int runVersion(const CommandContext &context);
int runSession(const CommandContext &context);
int runChecksumWrite(const CommandContext &context);
int runChecksumVerify(const CommandContext &context);
int runOrvelVerify(const CommandContext &context);
int runOrvelStop(const CommandContext &context);
int runOrvelSwitch(const CommandContext &context);
int runOrvelStatus(const CommandContext &context);
int runXon(const CommandContext &context);
int runXoff(const CommandContext &context);
int runPorts(const CommandContext &context);
int runDetect(const CommandContext &context);

// In monitor.cpp: the commands that watch the weight stream.
int runMonitor(const CommandContext &context);
int runStable(const CommandContext &context);
int runStats(const CommandContext &context);

// What --json prints for one reading that a command waited for: the object of monitor --json,
// with the unit of the last kg or lb (this run reads no SPEC block for it).
nlohmann::json readingResultJson(const CommandContext &context, const ScaleData &reading);

// The driver's version text, "Zantor DLL v3.3" whatever the family.
std::string driverVersionText();

// Shared by the runs: "<command>: <problem> (usage: pondus-cli <synopsis>)", exit status 2.
int usageError(const CommandContext &context, const std::string &problem);

}  // namespace pondus::cli
