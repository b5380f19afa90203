// The service's settings: section [serve] of the pondus.ini whose section [config] the driver
// reads. Pure: text in, settings or a message out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pondus::serve {

struct ServiceConfig {
    int family = 0;  // AD type 0..4
    std::string address = "127.0.0.1";
    int port = 8180;  // 0: any free port (it is logged)
    std::string tokenFile;
    std::vector<std::string> allowedOrigins;  // "https://pos.example.com", "http://localhost:3000"
    std::vector<std::string> allowedHosts;    // Host names served beyond the loopback names
    int staleMs = 2000;                       // a reading older than this is no longer fresh
    int maxStreams = 256;                     // stream clients at once
    int ackTimeoutMs = 2000;  // wait for the board's acknowledgement after a command
    std::optional<std::string> unit;
    bool logRequests = false;  // also log requests that succeeded
};

// Section [serve] of an INI text (section and key names in any case, ";" and "#" comment
// lines, blanks around names and values, a pair of double quotes around a value removed).
// Every other section is the driver's business. Unknown keys and bad values are refused with
// a message naming the key.
std::variant<ServiceConfig, std::string> parseServiceConfig(std::string_view iniText);

// "zantor", "Telvo", "2" -> the AD type; none for anything else.
std::optional<int> familyFromName(std::string_view name);
// "Zantor" .. "Quavin".
const char *familyName(int family);

// An origin as a browser sends it: scheme "http" or "https", a host, an optional port, nothing
// after. Browsers send it without a trailing slash, so one is refused here to avoid a list
// entry that never matches.
bool isOrigin(std::string_view text);

}  // namespace pondus::serve
