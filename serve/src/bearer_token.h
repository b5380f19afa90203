// The token that the commands changing the scale need. Read once at start from a file that
// only the service's user may read; compared in constant time; never logged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace pondus::serve {

class BearerToken {
  public:
    // The file's one line (blanks and the line end around it dropped). Refused, with a message
    // that says how to fix it: a missing or unreadable file, one that is not a regular file,
    // one that others than the service's user may read or write (see platform/token_file.h),
    // an empty token, one shorter than 16 characters, or one with characters an Authorization
    // header cannot carry.
    static std::variant<BearerToken, std::string> load(const std::string &path);
    // The same checks on a token's text, for the tests and for load.
    static std::variant<BearerToken, std::string> fromText(std::string_view text,
                                                           const std::string &path);

    // Whether an Authorization header value is "Bearer <this token>". The time taken does not
    // depend on where a wrong token differs.
    bool authorizes(std::string_view authorization) const;

  private:
    explicit BearerToken(std::string token) : token_(std::move(token)) {}
    std::string token_;
};

// Whether a and b are equal, in a time that depends only on their lengths.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace pondus::serve
