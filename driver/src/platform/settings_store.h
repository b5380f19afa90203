// The settings file on disk: the platform's part of the settings layer (posix/ and win32/
// each have a settings_store.cpp). It moves the file's whole text in and out and knows nothing
// of INI; what a writer makes of the text is the caller's.
//
// Writers in all threads and processes take turns, so that none works from an outdated copy
// and undoes another's keys; a writer that cannot have its turn writes nothing. On POSIX the
// turn is a lock of the file itself, which a folder where nothing can be created still allows;
// on Windows, where a file that anyone holds open cannot be renamed over, it is a named mutex
// per file together with a lock of the file (see win32/settings_store.cpp). Each writer
// replaces the file atomically with a temporary file written beside it (a crash leaves the old
// file or the new one, never a mix), and rewrites it in place only where the folder takes no
// new file. A symbolic link stays a link to the file it names. Temporary files that a writer
// killed before its replacement left beside the target go with the next write.
#pragma once

#include <functional>
#include <string>

namespace pondus {

// How long a reader waits for its turn while another program holds the file locked, and a
// writer for its own; a writer of this software holds it for the moments of one write.
inline constexpr int kSettingsReadWaitMs = 2000;
inline constexpr int kSettingsWriteWaitMs = 10000;

enum class SettingsRead {
    found,    // the text is the file's
    missing,  // nothing is at the path: the settings' defaults apply
    failed,   // something is there that cannot be read as a settings file
};

// The file's whole text into *text. Read in its turn (a shared lock) where one can be had, so
// that a reader never sees a rewrite in place half done; on a file system without locks it is
// read without one. Failed, with the reason in *why (a short phrase such as "it is a folder"),
// for a folder, a FIFO, socket or device (never opened so that it could block), a file the
// user may not read, and a file another program keeps locked for kSettingsReadWaitMs.
SettingsRead readSettingsFile(const std::string &path, std::string *text, std::string *why);

// The file's whole text; empty when it is missing or cannot be read.
std::string readSettingsText(const std::string &path);

// Who may read the file and whose it is: on POSIX its mode, owner and group; on Windows, where
// a file keeps its access list through a write, known stays false.
struct FileAccess {
    bool known = false;
    unsigned mode = 0;
    long long owner = -1;
    long long group = -1;
};

// What a writer makes of the file's text.
struct SettingsReplacement {
    std::string text;
    // The text holds a secret: the file is readable and writable by its owner only before any
    // of the text reaches it. Otherwise the file keeps the permissions and owner it had.
    bool ownerOnly = false;
    // An undo: the file gets back exactly this access, which it had before an earlier write
    // (a secret that never reached the board leaves the file as readable as it was).
    FileAccess restore;
    // Not empty: the edit is refused, for this reason, and the file stays as it is (a text the
    // editor could not read is never written over).
    std::string refusal;
};

// Given the text the file holds (empty for a file the writer just created) and its access.
using SettingsEditor =
    std::function<SettingsReplacement(const std::string &current, const FileAccess &access)>;

// Opens the file for reading and writing (creating it empty when missing), takes the writer's
// turn, reads the file and stores the text edit makes of it, all in that one turn. False, with the
// reason in *why when why is not null, when the file could not be opened, locked, read or stored; a
// file the writer may not write is left alone, even where its folder would take a new one.
bool editSettingsFile(const std::string &path, const SettingsEditor &edit, std::string *why);

}  // namespace pondus
