// The serial ports of the machine, as listPorts reports them: one line each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pondus {

// The machine's serial ports in listing order, from the system's own records: on Linux the
// device tree (see platform/posix/port_discovery.h), on Windows the COM ports the system
// registered, each with its friendly name.
std::vector<std::string> machineSerialPorts();

// "a" before "b" when a sorts first with runs of digits compared as numbers.
bool naturalLess(std::string_view a, std::string_view b);

// The entries as "\n"-terminated lines.
std::string portListText(const std::vector<std::string> &ports);

// Copies text as listPorts promises: at most size-1 characters and a zero when buffer is not
// null and size >= 1. Returns the size a buffer needs for the whole text: its length plus one.
int copyPortListText(const std::string &text, char *buffer, int size);

}  // namespace pondus
