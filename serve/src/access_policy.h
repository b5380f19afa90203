// Who may talk to the service, decided from a request's headers alone (no socket).
//
// Host: a page on any web site can make the browser send requests to 127.0.0.1 by pointing a
// name of its own at it (DNS rebinding); the browser then thinks the service is that site and
// sends that name as Host. Only the loopback names, the address listened on and allowed_hosts
// are served. Origin: a browser names the page's origin on cross-origin requests (and on every
// POST); only the service's own origin and allowed_origins get an answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pondus::serve {

class AccessPolicy {
  public:
    AccessPolicy(std::string listenAddress, std::vector<std::string> allowedHosts,
                 std::vector<std::string> allowedOrigins);

    // Why a request with this Host header (none: the header is absent) is refused, or nothing.
    std::optional<std::string> hostRefusal(std::optional<std::string_view> host) const;

    // Why a request from this Origin (none: no Origin header, not a cross-origin browser
    // request) is refused, or nothing. host is the request's Host header, already accepted.
    std::optional<std::string> originRefusal(std::optional<std::string_view> origin,
                                             std::optional<std::string_view> host) const;

    // The CORS headers for an accepted request from origin: empty for the service's own page.
    std::vector<std::pair<std::string, std::string>> corsHeaders(
        std::optional<std::string_view> origin, std::optional<std::string_view> host) const;

  private:
    bool isOwnOrigin(std::string_view origin, std::optional<std::string_view> host) const;

    std::vector<std::string> hosts_;
    std::vector<std::string> origins_;
};

// The host name of a Host header: "127.0.0.1:8180" -> "127.0.0.1", "[::1]:80" -> "[::1]",
// lowered.
std::string hostName(std::string_view hostHeader);

}  // namespace pondus::serve
