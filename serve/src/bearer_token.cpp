#include "bearer_token.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pondus::serve {
namespace {

constexpr size_t kShortest = 16;
constexpr size_t kLongest = 4096;

std::string makeOne(const std::string &path) {
    return "create it with: head -c 32 /dev/urandom | base64 > " + path + " && chmod 600 " + path;
}

// RFC 6750's b64token: what a Bearer header carries unquoted.
bool isTokenCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-._~+/=", c) != nullptr;
}

}  // namespace

bool constantTimeEquals(std::string_view a, std::string_view b) {
    // Every byte of the longer text is looked at, whatever the other holds.
    const size_t length = a.size() > b.size() ? a.size() : b.size();
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}

std::variant<BearerToken, std::string> BearerToken::fromText(std::string_view text,
                                                             const std::string &path) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return "token file " + path + " is empty: " + makeOne(path);
    }
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    for (const char c : text) {
        if (!isTokenCharacter(c)) {
            return "token file " + path +
                   " must hold one token of letters, digits and -._~+/= only: " + makeOne(path);
        }
    }
    if (text.size() < kShortest) {
        return "the token in " + path + " has " + std::to_string(text.size()) +
               " characters; use at least " + std::to_string(kShortest) + ": " + makeOne(path);
    }
    return BearerToken(std::string(text));
}

std::variant<BearerToken, std::string> BearerToken::load(const std::string &path) {
    // Without blocking: opening a FIFO would otherwise wait for a writer, with nothing logged.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return "token file " + path + " does not exist: " + makeOne(path);
        return "cannot read token file " + path + ": " + std::strerror(error) +
               " (it must be readable by the service's user)";
    }
    struct stat status {};
    std::string text;
    std::string refusal;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        refusal = "token file " + path + " is not a regular file";
    } else if ((status.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        refusal = "token file " + path + " has mode " + mode +
                  ": group and others may not read or write it; fix with: chmod 600 " + path;
    } else {
        char buffer[kLongest + 1];
        ssize_t got = 0;
        while (text.size() <= kLongest && (got = read(fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(got));
        }
        if (got < 0) refusal = "cannot read token file " + path + ": " + std::strerror(errno);
        if (text.size() > kLongest) refusal = "token file " + path + " is too long for a token";
    }
    close(fd);
    if (!refusal.empty()) return refusal;
    return fromText(text, path);
}

bool BearerToken::authorizes(std::string_view authorization) const {
    // The scheme name is case-insensitive (RFC 7235); one space before the token.
    constexpr std::string_view kScheme = "bearer ";
    if (authorization.size() < kScheme.size()) return false;
    for (size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(authorization[i])) != kScheme[i]) return false;
    }
    return constantTimeEquals(authorization.substr(kScheme.size()), token_);
}

}  // namespace pondus::serve
