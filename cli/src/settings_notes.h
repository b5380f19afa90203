// What to tell about ./pondus.ini before the driver opens the port. The driver takes a
// missing file, section or key silently as its default, so a misspelt key or section ends
// as an open of COM1 (/dev/ttyS0) that nobody asked for; these notes name the file, the
// port that is used instead and why. Pure text functions, no I/O.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pondus::cli {

inline constexpr const char *kDefaultPortNote =
    "the driver uses its default port COM1 (/dev/ttyS0)";

// The notes for the settings file at path (as shown to the user), whose text is the file's
// contents, or nothing when it does not exist. Empty when com_port is set and every key of
// section [config] is one the driver reads. Each note is one line without "pondus-cli: ".
std::vector<std::string> settingsNotes(const std::string &path,
                                       const std::optional<std::string> &text);

// The key of section [config] that the driver reads and that key was most likely meant to
// be ("comport" gives "com_port"), compared without case; empty when none is close.
std::string nearestSettingsKey(std::string_view key);

}  // namespace pondus::cli
