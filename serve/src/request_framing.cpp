/*
 * Walks the comma-separated codings of all Transfer-Encoding values as one list, counting them and
 * noting whether the latest is chunked. The verdict rests on both results together, so it does not
 * matter how the codings are spread over the fields.
 */
#include "request_framing.h"

namespace pondus::serve {
namespace {

// Ignores ASCII case but wants the whole name: "Chunked" matches, "chunked;q=1" does not.
bool isChunked(std::string_view coding) {
    static constexpr std::string_view kChunked = "chunked";
    if (coding.size() != kChunked.size()) return false;
    for (size_t i = 0; i < coding.size(); ++i) {
        const char c =
            coding[i] >= 'A' && coding[i] <= 'Z' ? char(coding[i] - 'A' + 'a') : coding[i];
        if (c != kChunked[i]) return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::string> framingRefusal(unsigned version,
                                          const std::vector<std::string_view> &values) {
    if (values.empty()) return std::nullopt;
    if (version < 11) {
        return std::string("HTTP/1.0 has no Transfer-Encoding: send the body with Content-Length");
    }
    size_t codings = 0;
    bool chunked = false;
    for (std::string_view value : values) {
        while (!value.empty()) {
            const size_t comma = value.find(',');
            const std::string_view coding = trimmed(value.substr(0, comma));
            value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
            // A list may hold empty elements ("chunked, ,").
            if (coding.empty()) continue;
            ++codings;
            // Holds for the last coding only, which is enough beside the count: "gzip, chunked"
            // ends with true but two codings, and is refused.
            chunked = isChunked(coding);
        }
    }
    // A field that is present but names nothing leaves the count at 0 and is refused too.
    if (codings == 1 && chunked) return std::nullopt;
    return std::string(
        "a body is framed by Content-Length, or by \"Transfer-Encoding: chunked\" alone (no other "
        "coding, chunked once)");
}

}  // namespace pondus::serve
