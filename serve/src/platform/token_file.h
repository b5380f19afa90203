// The bearer token's file as the system protects it: only the service's user may read it.
#pragma once

#include <cstddef>
#include <string>

namespace pondus::serve {

struct TokenFileContents {
    std::string text;     // what the file holds, at most limit + 1 bytes
    std::string refusal;  // why the file is not used; empty when it is
};

// Reads the token file at path. Refused, with a message that says how to fix it: a missing or
// unreadable file, one that is not a regular file, one that others than the service's user
// may read or write (Linux: group or others in its mode; Windows: another account in its
// access list, beyond SYSTEM and the Administrators, who may read every file anyway). Never
// waits for a writer (a FIFO at path).
TokenFileContents readTokenFile(const std::string &path, size_t limit);

// How to make a token file that the service takes, as this system's commands.
std::string tokenFileRecipe(const std::string &path);

}  // namespace pondus::serve
