// How a writer of the settings file names the temporary file it writes beside its target:
// the target's name, ".tmp.", the writer's process number and a serial number of the process,
// both decimal. The stores of both systems name them so, and take away such files that a
// writer left behind, and nothing else.
#pragma once

#include <string>
#include <string_view>

namespace pondus {

std::string temporaryName(const std::string &target, unsigned long process, unsigned serial);

// Whether name (a file name without its folder) is one temporaryName gives for a target whose
// file name is base.
bool isTemporaryName(std::string_view name, std::string_view base);

}  // namespace pondus
