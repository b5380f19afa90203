// The settings file: an INI profile with the semantics the driver needs (ini_text.h), read
// and written through the platform's store (platform/settings_store.h). Section and key names
// are compared without case, values are trimmed and lose a pair of double quotes around them,
// a UTF-8 byte order mark at the start of the file is skipped, a missing file, section or key
// gives the default, and a value is cut to the caller's buffer size less one.
// Writers in all threads and processes take turns (a lock of the file itself on POSIX); a
// writer that cannot have its turn writes nothing. Each replaces the file atomically, and
// rewrites it in place only where its folder takes no new file. A symbolic link stays a link
// to the file it names. The driver and DemoJol both use these functions, so that the two never
// disagree on the file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "settings/ini_text.h"

namespace pondus {

inline constexpr const char *kSettingsPath = "./pondus.ini";
inline constexpr const char *kSettingsSection = "config";

std::string readProfileString(const std::string &path, const std::string &section,
                              const std::string &key, const std::string &defaultValue,
                              size_t bufferSize);

// The settings file's text for the functions below: true with *text, empty for a file that
// does not exist (whose keys all take their defaults). False, with a line for the operator in
// *why that names the file by its full path and says why, when something is at the path that
// cannot be read as a settings file: a folder, a FIFO or a device, a file the user may not
// read, one that another program keeps locked (for at most kSettingsReadWaitMs), UTF-16 text
// that is not well formed.
bool loadSettingsText(const std::string &path, std::string *text, std::string *why);

// readProfileString on a text loadSettingsText gave.
std::string profileString(const std::string &text, const std::string &section,
                          const std::string &key, const std::string &defaultValue,
                          size_t bufferSize);

// The value of a key, cut to bufferSize - 1 characters; nothing when the file, section
// or key is missing.
std::optional<std::string> readProfileValue(const std::string &path, const std::string &section,
                                            const std::string &key, size_t bufferSize);

// Creates the file, section or key as needed, replaces the value in place and keeps
// every other line, the line ends and a byte order mark. A file that holds "CheckSumNum"
// is written owner-only (0600 on POSIX; on Windows an access list for the current user).
// False when the file could not be written, or when a name or the value would break the
// file's structure (a line break anywhere, ']' in the section, '=' in the key, a key that
// opens with '[', ';' or '#').
// A file the writer may not write is left alone, even where its folder would take a new
// one: the writer opens it for writing before anything else.
bool writeProfileString(const std::string &path, const std::string &section, const std::string &key,
                        const std::string &value);

// Sets or removes the keys of one section in a single replacement of the file, under one hold
// of the lock, so that a reader or a crash sees all of them changed or none. When previous is
// not null it receives, for each key in order, the value the file held before (as written
// there, quotes kept; none for a key that was missing), read under the same lock: writing
// those back undoes the write. False, and the file unchanged, as for writeProfileString; then
// *why, when why is not null, says why in a line for the operator.
bool writeProfileEntries(const std::string &path, const std::string &section,
                         const std::vector<ProfileEntry> &entries,
                         std::vector<ProfileEntry> *previous = nullptr, std::string *why = nullptr);

// What an undo of a write puts back: the values the keys held and the file's access (its mode
// and owner on POSIX), read under the lock of the write.
struct ProfileUndo {
    std::vector<ProfileEntry> entries;
    FileAccess access;
};

// writeProfileEntries that also fills *undo (not null) when the file was written.
bool writeProfileEntriesUndoably(const std::string &path, const std::string &section,
                                 const std::vector<ProfileEntry> &entries, ProfileUndo *undo);

// Writes the values back and gives the file the access it had before the write.
bool undoProfileEntries(const std::string &path, const std::string &section,
                        const ProfileUndo &undo);

}  // namespace pondus
