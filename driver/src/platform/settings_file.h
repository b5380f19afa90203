// The settings file: an INI profile with the semantics the driver needs. Section and
// key names are compared without case, values are trimmed and lose a pair of double
// quotes around them, a UTF-8 byte order mark at the start of the file is skipped, a
// missing file, section or key gives the default, and a value is cut to the caller's
// buffer size less one.
// Writers in all threads and processes take turns on a lock of the file itself; each
// replaces the file atomically (temporary file and rename), and rewrites it in place only
// where its folder takes no new file. A symbolic link stays a link to the file it names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pondus {

inline constexpr const char *kSettingsPath = "./pondus.ini";
inline constexpr const char *kSettingsSection = "config";

std::string readProfileString(const std::string &path, const std::string &section,
                              const std::string &key, const std::string &defaultValue,
                              size_t bufferSize);

// The value of a key, cut to bufferSize - 1 characters; nothing when the file, section
// or key is missing.
std::optional<std::string> readProfileValue(const std::string &path, const std::string &section,
                                            const std::string &key, size_t bufferSize);

// Creates the file, section or key as needed, replaces the value in place and keeps
// every other line, the line ends and a byte order mark. A file that holds "CheckSumNum"
// is written owner-only (0600).
// False when the file could not be written, or when a name or the value would break the
// file's structure (a line break anywhere, ']' in the section, '=' in the key, a key that
// opens with '[', ';' or '#').
bool writeProfileString(const std::string &path, const std::string &section,
                        const std::string &key, const std::string &value);

// The leading decimal number of a text (an optional sign, then digits; leading blanks
// skipped); 0 when the text does not start with a number. Saturates at the int range.
int leadingDecimal(const std::string &text);

}  // namespace pondus
