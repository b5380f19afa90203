/*
 * Maps a request's path, method and query parameters to an Endpoint, or to an error with its HTTP
 * status and a message. One table drives the matching; the timeout value itself is parsed
 * separately by stableTimeoutMs.
 */
#include "api_routes.h"

#include <charconv>
#include <iterator>

namespace pondus::serve {
namespace {

struct Route {
    const char *path;
    const char *method;
    Endpoint endpoint;
    const char *parameters;  // the query parameters it takes, blank-separated
};

// Paths match exactly, so /v1/weight/ with a trailing slash is a 404. A command that needs the
// token must also be named in changesScale.
constexpr Route kRoutes[] = {
    {"/", "GET", Endpoint::Page, ""},
    {"/page.js", "GET", Endpoint::PageScript, ""},
    {"/page.css", "GET", Endpoint::PageStyle, ""},
    {"/v1/weight", "GET", Endpoint::Weight, ""},
    {"/v1/weight/stable", "GET", Endpoint::StableWeight, "timeout_ms"},
    {"/v1/stream", "GET", Endpoint::Stream, ""},
    {"/v1/status", "GET", Endpoint::Status, ""},
    {"/v1/tare", "POST", Endpoint::Tare, ""},
    {"/v1/zero", "POST", Endpoint::Zero, ""},
    {"/v1/xon", "POST", Endpoint::Xon, ""},
    {"/v1/xoff", "POST", Endpoint::Xoff, ""},
};

// Only text for the 404 message; it is not built from kRoutes, so a new path has to be added in
// both.
constexpr const char *kPaths =
    "GET /v1/weight, GET /v1/weight/stable?timeout_ms=N, GET /v1/stream, GET /v1/status, "
    "POST /v1/tare, /v1/zero, /v1/xon, /v1/xoff";

// Compares whole words of the blank-separated list, so "timeout" does not pass for "timeout_ms".
// An empty list accepts no name.
bool takes(const Route &route, std::string_view name) {
    const std::string_view list = route.parameters;
    size_t at = 0;
    while (at < list.size()) {
        // At the last word find returns npos, which min turns into the list's end; for
        // "timeout_ms" that is 10, and at becomes 11, ending the loop.
        const size_t end = std::min(list.find(' ', at), list.size());
        if (list.substr(at, end - at) == name) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

std::variant<Endpoint, RouteError> route(std::string_view method, std::string_view path,
                                         const std::multimap<std::string, std::string> &params) {
    for (const Route &r : kRoutes) {
        if (path != r.path) continue;
        const std::string_view wanted = r.method;
        // The method is checked before the parameters, so a POST to /v1/weight?x=1 gets the 405,
        // not the 400. HEAD passes wherever GET does.
        if (method != wanted && !(wanted == "GET" && method == "HEAD")) {
            const std::string allow = wanted == "GET" ? "GET, HEAD" : wanted.data();
            return RouteError{
                405, std::string(path) + " takes " + r.method + ", not " + std::string(method),
                allow};
        }
        // Only names are checked here: a repeated timeout_ms gets through and is refused by
        // stableTimeoutMs.
        for (const auto &[name, value] : params) {
            if (!takes(r, name)) {
                const std::string_view accepted = r.parameters;
                return RouteError{
                    400,
                    std::string(path) + " has no parameter \"" + name + "\"" +
                        (accepted.empty() ? std::string(" (it takes none)")
                                          : " (it takes: " + std::string(accepted) + ")"),
                    ""};
            }
        }
        return r.endpoint;
    }
    return RouteError{404, "no such path: " + std::string(path) + " (the paths: " + kPaths + ")",
                      ""};
}

bool changesScale(Endpoint endpoint) {
    return endpoint == Endpoint::Tare || endpoint == Endpoint::Zero || endpoint == Endpoint::Xon ||
           endpoint == Endpoint::Xoff;
}

const char *commandName(Endpoint endpoint) {
    switch (endpoint) {
        case Endpoint::Tare:
            return "tare";
        case Endpoint::Zero:
            return "zero";
        case Endpoint::Xon:
            return "xon";
        case Endpoint::Xoff:
            return "xoff";
        // Endpoints that are not commands give an empty string, never null.
        default:
            return "";
    }
}

std::variant<int, std::string> stableTimeoutMs(
    const std::multimap<std::string, std::string> &params) {
    // Checked first, because find would return just one of several values.
    if (params.count("timeout_ms") > 1) return std::string("give timeout_ms once");
    const auto found = params.find("timeout_ms");
    if (found == params.end()) return kDefaultStableTimeoutMs;
    const std::string &text = found->second;
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "5s" is caught by end and
    // "99999999999" by error. "-1" parses and fails the range; "+5" fails, as from_chars takes no
    // plus sign.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > kLongestStableTimeoutMs) {
        return "timeout_ms=" + text + " is not a number of milliseconds from 0 to " +
               std::to_string(kLongestStableTimeoutMs);
    }
    return value;
}

}  // namespace pondus::serve
