#include "sse_text.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <random>

namespace pondus::serve {

std::string jsonText(const nlohmann::json &json) {
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string sseEvent(std::string_view run, uint64_t id, std::string_view type,
                     const nlohmann::json &data) {
    std::string text = "id: ";
    text.append(run).append("-").append(std::to_string(id)).append("\n");
    return text + sseEvent(type, data);
}

std::string sseEvent(std::string_view type, const nlohmann::json &data) {
    std::string text = "event: ";
    text.append(type).append("\ndata: ").append(jsonText(data)).append("\n\n");
    return text;
}

std::string newRunId() {
    std::random_device entropy;
    // The clock too, where random_device is weak: two runs never share a time.
    const auto now = static_cast<uint64_t>(
        std::chrono::system_clock::now().time_since_epoch().count());
    const uint64_t value = ((static_cast<uint64_t>(entropy()) << 32) | entropy()) ^ now;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::optional<uint64_t> lastEventId(std::string_view header, std::string_view run) {
    if (header.size() <= run.size() + 1 || header.substr(0, run.size()) != run ||
        header[run.size()] != '-') {
        return std::nullopt;
    }
    header.remove_prefix(run.size() + 1);
    uint64_t id = 0;
    const auto [end, error] = std::from_chars(header.data(), header.data() + header.size(), id);
    if (header.empty() || error != std::errc() || end != header.data() + header.size()) {
        return std::nullopt;
    }
    return id;
}

}  // namespace pondus::serve
