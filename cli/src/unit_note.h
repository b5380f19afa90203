// The weighing unit that pondus-cli last switched a board to (kg, lb), kept beside
// pondus.ini for the port it was sent on. The board reports no unit in its readings, and the
// SPEC block, which monitor reads otherwise, does not follow the unit commands.
#pragma once

#include <optional>
#include <string>

namespace pondus::cli {

// Notes unit for port in ./pondus-cli.unit; an empty unit forgets it (the board went back to
// its factory unit). A note that cannot be written is no failure of the command.
void rememberUnit(const std::string &port, const std::string &unit);
// The unit noted for port, if any.
std::optional<std::string> rememberedUnit(const std::string &port);

// The port of the open driver, as pondus.ini names it.
std::string openPortName();

}  // namespace pondus::cli
