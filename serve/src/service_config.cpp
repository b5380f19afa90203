#include "service_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

namespace pondus::serve {
namespace {

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string lowered(std::string_view text) {
    std::string lower(text);
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> list;
    std::string word;
    for (const char c : text) {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!word.empty()) list.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) list.push_back(word);
    return list;
}

std::optional<int> integer(std::string_view text, int lowest, int highest) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < lowest || value > highest) return std::nullopt;
    return value;
}

std::optional<bool> flag(std::string_view text) {
    const std::string lower = lowered(text);
    if (lower == "1" || lower == "on" || lower == "yes" || lower == "true") return true;
    if (lower == "0" || lower == "off" || lower == "no" || lower == "false") return false;
    return std::nullopt;
}

// The [serve] lines in file order, keys lowered; a key given twice takes the last value, as
// the driver's own reading of its section does.
std::map<std::string, std::string> serveSection(std::string_view text) {
    std::map<std::string, std::string> keys;
    bool inServe = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            inServe = close != std::string_view::npos &&
                      lowered(trimmed(line.substr(1, close - 1))) == "serve";
            continue;
        }
        const size_t equals = line.find('=');
        if (!inServe || equals == std::string_view::npos) continue;
        std::string_view value = trimmed(line.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        keys[lowered(trimmed(line.substr(0, equals)))] = std::string(value);
    }
    return keys;
}

constexpr const char *kFamilies[] = {"Zantor", "Telvo", "Orvel", "Sivra", "Quavin"};

}  // namespace

std::optional<int> familyFromName(std::string_view name) {
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '4') return name[0] - '0';
    for (int family = 0; family < 5; ++family) {
        if (lowered(name) == lowered(kFamilies[family])) return family;
    }
    return std::nullopt;
}

const char *familyName(int family) {
    return family >= 0 && family < 5 ? kFamilies[family] : "unknown";
}

bool isOrigin(std::string_view text) {
    std::string_view rest;
    if (text.rfind("http://", 0) == 0) {
        rest = text.substr(7);
    } else if (text.rfind("https://", 0) == 0) {
        rest = text.substr(8);
    } else {
        return false;
    }
    if (rest.empty()) return false;
    return std::all_of(rest.begin(), rest.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
               c == '[' || c == ']';
    });
}

std::variant<ServiceConfig, std::string> parseServiceConfig(std::string_view iniText) {
    ServiceConfig config;
    for (const auto &[key, value] : serveSection(iniText)) {
        const std::string bad = "[serve] " + key + "=" + value + ": ";
        if (key == "family") {
            const std::optional<int> family = familyFromName(value);
            if (!family) return bad + "a family is zantor, telvo, orvel, sivra or quavin";
            config.family = *family;
        } else if (key == "address") {
            if (value.empty()) return bad + "give an address to listen on, e.g. 127.0.0.1";
            config.address = value;
        } else if (key == "port") {
            const std::optional<int> port = integer(value, 0, 65535);
            if (!port) return bad + "a port is 1 to 65535 (0: any free port)";
            config.port = *port;
        } else if (key == "token_file") {
            config.tokenFile = value;
        } else if (key == "allowed_origins") {
            for (const std::string &origin : words(value)) {
                if (!isOrigin(origin)) {
                    return bad + "\"" + origin +
                           "\" is not an origin: write scheme and host as the browser sends "
                           "them, e.g. https://pos.example.com or http://localhost:3000 (no "
                           "path, no trailing slash, no wildcard)";
                }
                config.allowedOrigins.push_back(origin);
            }
        } else if (key == "allowed_hosts") {
            config.allowedHosts = words(lowered(value));
        } else if (key == "stale_ms") {
            const std::optional<int> ms = integer(value, 100, 60000);
            if (!ms) return bad + "stale_ms is 100 to 60000";
            config.staleMs = *ms;
        } else if (key == "max_streams") {
            const std::optional<int> streams = integer(value, 1, 2000);
            if (!streams) return bad + "max_streams is 1 to 2000";
            config.maxStreams = *streams;
        } else if (key == "ack_timeout_ms") {
            const std::optional<int> ms = integer(value, 100, 60000);
            if (!ms) return bad + "ack_timeout_ms is 100 to 60000";
            config.ackTimeoutMs = *ms;
        } else if (key == "unit") {
            if (!value.empty()) config.unit = value;
        } else if (key == "log_requests") {
            const std::optional<bool> on = flag(value);
            if (!on) return bad + "log_requests is 0 or 1";
            config.logRequests = *on;
        } else {
            return "[serve] has no key \"" + key +
                   "\" (the keys: family, address, port, token_file, allowed_origins, "
                   "allowed_hosts, stale_ms, max_streams, ack_timeout_ms, unit, log_requests)";
        }
    }
    if (config.tokenFile.empty()) {
        return "[serve] token_file is missing: the commands that change the scale need a "
               "token; write one to a file only the service can read (head -c 32 /dev/urandom "
               "| base64 > token && chmod 600 token) and name it in token_file";
    }
    return config;
}

}  // namespace pondus::serve
