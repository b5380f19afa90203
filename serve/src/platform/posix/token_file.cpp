/*
 * Reads the token file in one pass: open, check the opened file, then read it. Each failure puts a
 * message for the log into refusal, and the descriptor is closed on every path once it is open.
 */
#include "platform/token_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pondus::serve {

std::string tokenFileRecipe(const std::string &path) {
    return "create it with: head -c 32 /dev/urandom | base64 > " + path + " && chmod 600 " + path;
}

TokenFileContents readTokenFile(const std::string &path, size_t limit) {
    TokenFileContents contents;
    // Without blocking: opening a FIFO would otherwise wait for a writer, with nothing logged.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Saved at once, because the string work below may change errno.
        const int error = errno;
        if (error == ENOENT) {
            contents.refusal = "token file " + path + " does not exist: " + tokenFileRecipe(path);
        } else {
            contents.refusal = "cannot read token file " + path + ": " + std::strerror(error) +
                               " (it must be readable by the service's user)";
        }
        return contents;
    }
    struct stat status {};
    // Asks the descriptor, not the path, so the file checked is the very one read below.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        contents.refusal = "token file " + path + " is not a regular file";
    } else if ((status.st_mode & 077) != 0) {
        // Four octal digits and the final zero fit, as the mask leaves at most 07777.
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        contents.refusal = "token file " + path + " has mode " + mode +
                           ": group and others may not read or write it; fix with: chmod 600 " +
                           path;
    } else {
        std::string &text = contents.text;
        char buffer[4096];
        ssize_t got = 0;
        // Stops once text is longer than limit, so a longer file shows as text.size() > limit
        // without being read whole.
        while (text.size() <= limit && (got = read(fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(got));
        }
        if (got < 0) {
            contents.refusal = "cannot read token file " + path + ": " + std::strerror(errno);
        }
    }
    close(fd);
    return contents;
}

}  // namespace pondus::serve
