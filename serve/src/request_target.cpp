/*
 * Splits a request target at its first '?' into a raw path and decoded query parameters, and
 * separately turns arbitrary bytes into text for a log line. One bad escape anywhere in the target
 * rejects it whole.
 */
#include "request_target.h"

namespace pondus::serve {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text, bool plusIsSpace) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // "%2F" gives 2 * 16 + 15 = 47, the slash.
            decoded.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            decoded.push_back(' ');
        } else {
            decoded.push_back(c);
        }
    }
    return decoded;
}

}  // namespace

std::optional<RequestTarget> parseRequestTarget(std::string_view target) {
    if (target.empty() || target.front() != '/') return std::nullopt;
    const size_t question = target.find('?');
    RequestTarget parsed;
    // Routed as sent, not decoded: "/v1/%74are" or "/v1%2Ftare" is no path of the service, as
    // for a proxy in front of it that matches the raw path.
    const std::string_view path = target.substr(0, question);
    // Decoded only to check the escapes; the result is dropped.
    if (!percentDecoded(path, false)) return std::nullopt;
    parsed.path = std::string(path);
    if (question == std::string_view::npos) return parsed;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const size_t equals = pair.find('=');
        // Split first, decoded after, so an escaped '&' or '=' stays part of its name or value:
        // "a%3Db=c" is the name "a=b" with the value "c".
        auto name = percentDecoded(pair.substr(0, equals), true);
        auto value = percentDecoded(
            equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), true);
        if (!name || !value) return std::nullopt;
        // A repeated name keeps each of its values.
        parsed.params.emplace(std::move(*name), std::move(*value));
    }
    return parsed;
}

std::string printableForLog(std::string_view text, size_t most) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(std::min(text.size(), most) + 24);
    for (const char c : text.substr(0, most)) {
        const auto byte = static_cast<unsigned char>(c);
        // '%' is escaped as well, so a sent "%0A" shows as "%250A" and cannot be mistaken for a
        // real newline, shown as "%0A".
        if (byte >= 0x20 && byte < 0x7f && byte != '%') {
            shown.push_back(c);
        } else {
            shown.push_back('%');
            shown.push_back(kDigits[byte >> 4]);
            shown.push_back(kDigits[byte & 15]);
        }
    }
    // The cut counts bytes of the input, not characters shown: 100 escaped bytes take 300
    // characters.
    if (text.size() > most) shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

}  // namespace pondus::serve
