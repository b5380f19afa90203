// The request target of a request line ("/v1/weight/stable?timeout_ms=500"): its path as sent
// and its query parameters, percent-decoded. Pure, so that a malformed target is refused without
// a socket.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pondus::serve {

struct RequestTarget {
    std::string path;  // percent escapes kept: a route matches only its own spelling
    std::multimap<std::string, std::string> params;
};

// Nothing when the target is not an origin-form path ("/..."), or a percent escape in it is not
// two hexadecimal digits. In the query, '+' stands for a space.
std::optional<RequestTarget> parseRequestTarget(std::string_view target);

// The text as a log line may show it: printable ASCII stays, every other byte (a newline, a
// control character, a byte of UTF-8) becomes %XX, so that no request can forge a log line.
// Only its first `most` bytes, then "... (8190 bytes)": a line is no bigger for a longer path.
std::string printableForLog(std::string_view text, size_t most = SIZE_MAX);

// The bytes of a request target a log line shows.
inline constexpr size_t kLoggedTarget = 100;

}  // namespace pondus::serve
