// The service's paths and what each accepts: the method, the query parameters. Pure, so that
// a wrong method, an unknown path or a bad parameter is decided without a socket.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace pondus::serve {

enum class Endpoint {
    Page,
    PageScript,
    PageStyle,
    Weight,
    StableWeight,
    Stream,
    Tare,
    Zero,
    Xon,
    Xoff,
    Status
};

struct RouteError {
    int status;           // 404, 405 or 400
    std::string message;  // what the developer should do instead
    std::string allow;    // for 405: the Allow header
};

// GET (and HEAD) for the readings, the stream and the page, POST for the commands. OPTIONS is
// the browser's preflight and never reaches this table.
std::variant<Endpoint, RouteError> route(std::string_view method, std::string_view path,
                                         const std::multimap<std::string, std::string> &params);

// The commands that change the scale, and so need the token.
bool changesScale(Endpoint endpoint);
// "tare", "zero", "xon", "xoff".
const char *commandName(Endpoint endpoint);

inline constexpr int kDefaultStableTimeoutMs = 5000;
inline constexpr int kLongestStableTimeoutMs = 60000;
// The timeout_ms of /v1/weight/stable: kDefaultStableTimeoutMs when absent; a message when it
// is not a whole number of 0 to kLongestStableTimeoutMs.
std::variant<int, std::string> stableTimeoutMs(
    const std::multimap<std::string, std::string> &params);

}  // namespace pondus::serve
