/*
 * Decides from the Host and Origin headers whether a request is served, and which CORS headers go
 * with the answer. The constructor fixes two lists: host names, kept in lower case, and origins,
 * kept exactly as given. The refusal methods return a message to refuse and nothing to accept.
 * Host is judged first, because the origin check trusts it to recognise the service's own page.
 */
#include "access_policy.h"

#include <algorithm>
#include <cctype>

namespace pondus::serve {
namespace {

std::string lowered(std::string_view text) {
    std::string lower(text);
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool contains(const std::vector<std::string> &list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

std::string hostName(std::string_view hostHeader) {
    std::string host = lowered(hostHeader);
    // An IPv6 literal holds colons itself, so the cut is made after the bracket and not at the
    // first colon. Without a closing bracket the text is returned whole.
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        return close == std::string::npos ? host : host.substr(0, close + 1);
    }
    return host.substr(0, host.find(':'));
}

AccessPolicy::AccessPolicy(std::string listenAddress, std::vector<std::string> allowedHosts,
                           std::vector<std::string> allowedOrigins)
    : hosts_{"127.0.0.1", "localhost", "[::1]"}, origins_(std::move(allowedOrigins)) {
    // A wildcard address has no one name; the machine's names go in allowed_hosts.
    if (listenAddress != "0.0.0.0" && listenAddress != "::") {
        // hostName keeps the brackets of an IPv6 host, so a bare address such as fe80::1 is stored
        // as [fe80::1] to match it.
        hosts_.push_back(listenAddress.find(':') != std::string::npos
                             ? std::string("[").append(lowered(listenAddress)).append("]")
                             : lowered(listenAddress));
    }
    // Entries must be bare names: hostName drops the port before the lookup, so an entry with a
    // port would match nothing.
    for (std::string &host : allowedHosts) hosts_.push_back(lowered(host));
}

std::optional<std::string> AccessPolicy::hostRefusal(std::optional<std::string_view> host) const {
    // Browsers always send Host; only a hand-made HTTP/1.0 request lacks it, and that is no
    // page of a rebinding site.
    if (!host || contains(hosts_, hostName(*host))) return std::nullopt;
    return "this service answers requests for 127.0.0.1 or localhost, not for \"" +
           std::string(*host) + "\"; add the name to allowed_hosts in [serve] to serve it";
}

bool AccessPolicy::isOwnOrigin(std::string_view origin,
                               std::optional<std::string_view> host) const {
    // Appended, not "http://" + text: GCC 12 at -O3 warns of an overlapping copy there.
    return host && lowered(origin) == std::string("http://").append(lowered(*host));
}

std::optional<std::string> AccessPolicy::originRefusal(std::optional<std::string_view> origin,
                                                       std::optional<std::string_view> host) const {
    // Listed origins are compared exactly, letter case included.
    if (!origin || isOwnOrigin(*origin, host) || contains(origins_, *origin)) return std::nullopt;
    return "requests from origin " + std::string(*origin) +
           " are not allowed: add it to allowed_origins in [serve] of pondus.ini";
}

std::vector<std::pair<std::string, std::string>> AccessPolicy::corsHeaders(
    std::optional<std::string_view> origin, std::optional<std::string_view> host) const {
    if (!origin || isOwnOrigin(*origin, host) || !contains(origins_, *origin)) return {};
    // The one origin is echoed, so Vary keeps a cache from handing this answer to a page of
    // another origin.
    return {{"Access-Control-Allow-Origin", std::string(*origin)},
            {"Vary", "Origin"},
            {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
            {"Access-Control-Allow-Headers", "Authorization, Content-Type, Last-Event-ID"},
            {"Access-Control-Max-Age", "600"}};
}

}  // namespace pondus::serve
